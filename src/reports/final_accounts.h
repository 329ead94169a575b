// The final accounts: the trading account (TRADEAC), the profit and loss account by group (PL) and
// account by account (PL2), the balance sheet by group (BS) and account by account (BS2), with the
// grouping discrepancies printed below the last four (DISCREP).
//
// Nothing is stored: every statement is worked out from the account balances when it is printed,
// with the closing stock typed in each time. The profit carried into the balance sheet is worked
// out again from the income, expense and trading accounts, so a balance sheet printed alone is
// complete.
//
// Each is options -> rows -> printed text, as the other reports:
//
//   FinalOptions o{BalanceMode::AsOn, asOn, stock};
//   auto pl = profitAndLoss(o);                 // read from the books
//   printProfitAndLoss(job, o, *pl);            // between START_PRINTER and END_PRINTER
//
// Classes are the first character of a group code: "1" liabilities, "2" assets, "3" income, "4"
// expenses, "5" trading. A two-character code is a major group; a three-character code starting
// with a major group's code is one of its sub-groups.
//
// Balances are signed, debit positive. Mode 1 ("UP-TO-DATE") takes CURBAL; mode 2 ("AS ON PAST
// DATE") the balance as on the date: YROPBAL plus the postings from XFYFROM up to the date, the
// figure posting::AC_CL_BAL gives (GET_BALANCE).
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "print/printing.h"

namespace bahi::reports {

enum class BalanceMode { UpToDate = 1, AsOn = 2 };
enum class FinalLayout { Vertical, TFormat };

struct FinalOptions {
  BalanceMode mode = BalanceMode::UpToDate;
  Date date;             // printed; in mode 2 also the date of the balances
  Decimal closingStock;  // the value of the closing stock, typed in
  bool schedules = false;                      // summary forms: a schedule per group shown
  FinalLayout layout = FinalLayout::Vertical;  // summary forms
};

// ---------------------------------------------------------------- the books as read

struct FinalGroup {
  std::string code;  // three characters, as stored ("15 ")
  std::string desc;  // thirty characters, as stored
};

struct FinalAccount {
  std::string code;   // five characters
  std::string name;   // forty characters, as stored
  std::string group;  // three characters, as stored
  Decimal balance;    // by the balance mode
};

struct FinalBooks {
  std::vector<FinalGroup> groups;      // the group master in code order
  std::vector<FinalAccount> accounts;  // every account in group and name order
};

// The group master and every account with its balance by the mode. In mode 2 the postings are
// read in one pass over the Ledger (the same sums as GET_BALANCE account by account).
Result<FinalBooks> readFinalBooks(BalanceMode mode, Date date);

// The balance of the account as on the date: YROPBAL plus its postings from XFYFROM up to the
// date (posting::AC_CL_BAL).
Decimal GET_BALANCE(const std::string& account, Date date);

// ---------------------------------------------------------------- group lines (summary forms)

struct GroupLine {
  std::string code;  // as stored
  std::string desc;  // as stored
  bool own = true;   // shown with its own amount; false once it heads its sub-groups
  Decimal amount;    // the balances of the accounts of exactly this group (0 once it heads)
  Decimal subTotal;  // the sum of its sub-groups' amounts when it heads them

  // What the line shows: its own amount, or its sub-groups' total when that is 0.
  Decimal shown() const { return amount.isZero() ? subTotal : amount; }
  // A sub-group (a code of three characters) shows its amount in the inner column.
  bool subGroup() const;
};

// The groups of a class in code order with their own amounts (not yet consolidated).
std::vector<GroupLine> groupLinesOf(const FinalBooks& books, char cls);
// A major group whose sub-groups come to something other than 0 heads them: it shows their total
// in the outer column and its own amount is no longer shown; the sub-groups show theirs in the
// inner column. A major group whose sub-groups come to 0 keeps its own amount.
void CONSOLIDATE(std::vector<GroupLine>& lines);

// An account of a schedule and the schedule of a group.
struct ScheduleLine {
  std::string name;  // as stored
  Decimal balance;
};
struct Schedule {
  std::string desc;  // the group's description, as stored
  std::vector<ScheduleLine> lines;  // accounts of exactly the group with a balance, in name order
};

// ---------------------------------------------------------------- grouping discrepancies

struct Discrepancies {
  std::vector<std::string> nonExisting;  // accounts whose group is not in the master (names)
  // Accounts directly under a major group that has sub-groups: account name, group description.
  std::vector<std::pair<std::string, std::string>> underMajor;
  std::vector<FinalGroup> withoutMajor;  // sub-groups whose major group does not exist
  bool empty() const { return nonExisting.empty() && underMajor.empty() && withoutMajor.empty(); }
};
// For the accounts and groups whose codes begin with either class character.
Discrepancies discrepanciesOf(const FinalBooks& books, char class1, char class2);

// ---------------------------------------------------------------- the trading account

struct TradingAccount {
  std::string title;                  // group "5"'s description, or "TRADING ACCOUNT"
  std::vector<FinalAccount> credits;  // trading accounts with a credit balance
  std::vector<FinalAccount> debits;   // with a debit balance
  Decimal income;                     // the credits (as positive figures) plus the closing stock
  Decimal expense;                    // the debits
  Decimal gross;                      // income - expense: a profit when positive
};
Result<TradingAccount> tradingAccount(const FinalOptions& options);
Result<TradingAccount> tradingAccount(const FinalOptions& options, const FinalBooks& books);

// ---------------------------------------------------------------- profit and loss, by group

struct ProfitAndLoss {
  std::vector<GroupLine> income;   // class 3, consolidated
  std::vector<GroupLine> expense;  // class 4, consolidated
  Decimal tradingBalance;          // the trading accounts together (debit positive)
  Decimal gross;                   // tradingBalance - closing stock (debit positive: a loss)
  bool grossLine = false;          // the trading balance is not 0: "Gross Profit" is shown
  bool stockLine = false;          // no trading balance but a closing stock: it is shown instead
  Decimal incomeTotal;             // credit positive
  Decimal expenseTotal;            // debit positive
  Decimal net;                     // incomeTotal - expenseTotal: a profit when positive
  std::vector<Schedule> schedules;  // when asked: income groups then expense groups
  Discrepancies discrepancies;      // classes 3 and 4
};
// "No Income Account Defined" / "No Expense Account Defined" (Code::NotFound) when a class has no
// group.
Result<ProfitAndLoss> profitAndLoss(const FinalOptions& options);
Result<ProfitAndLoss> profitAndLoss(const FinalOptions& options, const FinalBooks& books);

// ---------------------------------------------------------------- balance sheet, by group

struct BalanceSheet {
  std::vector<GroupLine> liabilities;  // class 1, consolidated
  std::vector<GroupLine> assets;       // class 2, consolidated
  Decimal resultBalance;               // every income, expense and trading account (debit positive)
  Decimal result;                      // resultBalance - closing stock: the year's loss when positive
  Decimal liabilityTotal;              // credit positive, the result included
  Decimal assetTotal;                  // debit positive, the closing stock included
  std::vector<Schedule> schedules;     // when asked: liability groups then asset groups
  Discrepancies discrepancies;         // classes 1 and 2
};
// "No Liability Account Defined" / "No Assets Account Defined" (Code::NotFound).
Result<BalanceSheet> balanceSheet(const FinalOptions& options);
Result<BalanceSheet> balanceSheet(const FinalOptions& options, const FinalBooks& books);

// The figures of the final accounts for the options, read once: what the year end and the tests
// check the statements by.
struct FinalFigures {
  Decimal tradingBalance;  // debit positive
  Decimal gross;           // the trading account's gross profit (positive: a profit)
  Decimal net;             // the summary profit and loss account's net profit (positive: a profit)
  Decimal result;          // carried into the balance sheet (debit positive: a loss)
  Decimal liabilityTotal;
  Decimal assetTotal;
};
Result<FinalFigures> finalFigures(const FinalOptions& options);

// ---------------------------------------------------------------- detailed statements

struct LineRecord {
  std::string code;  // the group's code, as stored
  std::string text;  // the group's description or the account's name, as stored
  Decimal amount;    // an account's balance (debit positive); 0 on a group line
  char kind = 'G';   // 'G' group, 'A' account
};

struct DetailedStatement {
  bool profitAndLoss = true;    // or the balance sheet
  std::vector<LineRecord> left;   // class 3 or 1
  std::vector<LineRecord> right;  // class 4 or 2
  // Profit and loss: the gross (trading balance - closing stock) when the trading balance is not
  // 0, else the closing stock as "Inventory". Balance sheet: the result on the left, the closing
  // stock on the right.
  Decimal tradingBalance;
  Decimal first;  // gross or result, debit positive
  Decimal leftTotal;   // credit positive
  Decimal rightTotal;  // debit positive
  Discrepancies discrepancies;
};
Result<DetailedStatement> detailedProfitAndLoss(const FinalOptions& options);
Result<DetailedStatement> detailedBalanceSheet(const FinalOptions& options);

// ---------------------------------------------------------------- printing

inline constexpr int kTradingWidth = 65;
inline constexpr int kVerticalWidth = 80;
inline constexpr int kTFormatWidth = 153;
inline constexpr int kDetailedFinalWidth = 157;
inline constexpr int kScheduleWidth = 67;
inline constexpr const char* kProfitLossTitle = "Profit & Loss";
inline constexpr const char* kBalanceSheetTitle = "Balance Sheet";

// The statements on a started print job (the trading account 65 columns, style "N"; the summary
// forms 80 columns "N" or 153 "B" by layout; the detailed forms 157 "B").
void printTrading(PrintJob& job, const FinalOptions& options, const TradingAccount& t);
void printProfitAndLoss(PrintJob& job, const FinalOptions& options, const ProfitAndLoss& pl);
void printBalanceSheet(PrintJob& job, const FinalOptions& options, const BalanceSheet& bs);
void printDetailed(PrintJob& job, const FinalOptions& options, const DetailedStatement& d);

// Headings and pieces of the statements.
void TRADESC_HDG(PrintJob& job, const FinalOptions& options, const std::string& title);
void PL_HEADING(PrintJob& job, const FinalOptions& options);
void TPL_HEADING(PrintJob& job, const FinalOptions& options);
void BS_HEADING(PrintJob& job, const FinalOptions& options);
void TBS_HEAD(PrintJob& job, const FinalOptions& options);
void PL2_HEAD(PrintJob& job, const FinalOptions& options, int& page);
void BS2_HEAD(PrintJob& job, const FinalOptions& options, int& page);
void SCH_HEADING(PrintJob& job, const Schedule& s);
void BSSCH_HEADING(PrintJob& job, const Schedule& s);
void PRINT_SCH(PrintJob& job, const Schedule& s);
void PRINT_BSSCH(PrintJob& job, const Schedule& s);
// The grouping discrepancies at the current row, a new page (at row 3) when the row passes the
// page length less 8.
void DISCREP(PrintJob& job, const Discrepancies& d, int pageLength);

// ---------------------------------------------------------------- screens

// The balance-mode chooser: 1 up to date, 2 as on a past date, 0 on Esc.
void GET_AODATE(int& mode);

// From the menu: balance mode, date, closing stock (and for the summary forms the schedules and
// the layout), printing type; then the statement.
void TRADEAC();
void PL();
void PL2();
void BS();
void BS2();
// The same once the balance mode is chosen.
void PL1(int mode);
void PLNEW(int mode);
void BS1(int mode);
void BSNEW(int mode);

// Registers TRADEAC (mode, date, stock), PL and BS (mode, date, stock, schedules, layout), PL2 and
// BS2 (mode, date, stock).
void registerFinalAccountReports();

}  // namespace bahi::reports
