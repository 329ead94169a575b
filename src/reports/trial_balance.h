// The trial balance and the group reports of the final-accounts menu: the trial balance (TB) in
// three modes, also as a workbook (EXCEL_TB); the detailed trial balance (TB2) with each account's
// opening, period debits and credits and closing; group report I (GRPPRN), the balances or period
// figures of the accounts of chosen groups; group report II (GRPPRN2), the period figures of the
// accounts of one group.
//
// Each is options -> rows -> printed text, so that its menu screen and the command line print it
// alike:
//
//   TbOptions o{TbMode::AsOnDate, date};
//   auto rows = trialBalanceRows(o);                 // read from the books
//   printTrialBalance(job, o, *rows);                // between START_PRINTER and END_PRINTER
//   writeTrialBalanceWorkbook("TB.xlsx", *rows, o);  // or the workbook
//
// Balances are signed, debit positive. A balance as on a date, or before a period, is the
// account's YROPBAL plus its postings from XFYFROM on: rows dated before the year are in the
// opening balance already. A "D" posting adds, any other subtracts.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "print/printing.h"

namespace bahi::reports {

// ---------------------------------------------------------------- balances from the ledger

// The four figures of an account over a period: the balance at its start (YROPBAL and the
// postings from XFYFROM dated before the first day), the debits and the credits dated within it,
// and the closing = opening + debits - credits.
struct PeriodFigures {
  Decimal opening, debit, credit, closing;
  bool allZero() const { return opening.isZero() && debit.isZero() && credit.isZero() && closing.isZero(); }
  PeriodFigures& operator+=(const PeriodFigures& o);
};

// How the postings of many accounts are summed: by a walk of each account's rows in tag Act1, or
// by one pass over the whole posting file. Both give the same figures; Auto walks by account while
// the accounts own few rows and otherwise makes one pass.
enum class LedgerWalk { Auto, ByAccount, OnePass };

// The period figures of each account (codes as stored, five characters) in the order given;
// an account missing from the master has an opening of 0. A failure to read the books is returned.
Result<std::vector<PeriodFigures>> periodFigures(const std::vector<std::string>& accounts, Date from, Date to,
                                                 LedgerWalk walk = LedgerWalk::Auto);

// The balance of the account as on the date (end of day): YROPBAL and its postings from XFYFROM
// up to the date.
Result<Decimal> RET_CLBAL(const std::string& account, Date date);
// The four figures of the account for the period from..to.
Result<PeriodFigures> RET_DETCLBAL(const std::string& account, Date from, Date to);
// The period's debits and credits of the account alone.
Status GET_PRBAL(const std::string& account, Date from, Date to, Decimal& debit, Decimal& credit);

// ---------------------------------------------------------------- the trial balance

enum class TbMode { UpToDate = 1, AsOnDate = 2, Opening = 3 };

struct TbOptions {
  TbMode mode = TbMode::UpToDate;
  Date date;  // the balances' date in mode 2; only printed in modes 1 and 3
};

struct TbLine {
  std::string code;
  std::string name;    // ACNAME as stored (40 characters)
  Decimal balance;     // by the mode, rounded to 2 decimals; never 0
  Decimal previous;    // PREYRBAL
};

// The accounts of one group with a balance, in name order.
struct TbGroup {
  std::string code;  // GRPNO as stored
  std::string name;  // GRPDESC as stored (30 characters); blanks for a group not in the master
  std::vector<TbLine> lines;
};

struct TrialBalance {
  std::vector<TbGroup> groups;  // in tag GrpNo order; groups without a balance left out
  // The sums of YROPBAL and of CURBAL over every account, printed or not: not 0 when the books do
  // not balance.
  Decimal openingSum, currentSum;
};

// The accounts in tag GrpNo order with their balance by the mode. A failure to read is returned.
Result<TrialBalance> trialBalanceRows(const TbOptions& options);

inline constexpr const char* kTbTitle = "TRIAL BALANCE";
inline constexpr const char* kOpeningTbTitle = "OPENING TRIAL BALANCE";
inline constexpr int kTbWidth = 80;

// A column's debit and credit totals.
struct DrCrTotals {
  Decimal debit = Decimal::fromUnits(0, 2), credit = Decimal::fromUnits(0, 2);
};

// The page heading of the trial balance; `page` is counted up first.
void TBAL_HEAD(PrintJob& job, const TbOptions& options, int& page);
// One row: the name and the balance in the debit (0 or more) or the credit column (without sign);
// the amount is added to both totals.
void PRINT_TB(PrintJob& job, const std::string& name, const Decimal& balance, DrCrTotals& group, DrCrTotals& grand);
// The report on a started print job: 80 columns, style "N".
void printTrialBalance(PrintJob& job, const TbOptions& options, const TrialBalance& rows);

// The trial balance as a workbook at `path` (sheet "Trial Balance"): the balances of the rows and
// each account's previous-year balance, with Dr/Cr columns. Every text is a string cell.
Status writeTrialBalanceWorkbook(const std::string& path, const TrialBalance& rows, Date asOn);
// From the menu: the workbook of the balances as on the date, written in the working directory
// under a new name (TB + number + .xlsx), whose path is then shown; a failure is told.
void EXCEL_TB(Date asOn);

// From the menu: printing type, mode and date; then the report (or the workbook).
void TB();

// ---------------------------------------------------------------- the detailed trial balance

struct DetailedOptions {
  Date from, to;
};

struct DetailedLine {
  std::string code;
  std::string name;  // ACNAME as stored
  PeriodFigures figures;
};

struct DetailedGroup {
  std::string code;
  std::string name;  // GRPDESC as stored
  std::vector<DetailedLine> lines;
  PeriodFigures total;
};

struct DetailedTrialBalance {
  std::vector<DetailedGroup> groups;  // groups without figures left out
  PeriodFigures grand;
};

// Every account in tag GrpNo order with its period figures; accounts whose four figures are all 0
// are left out.
Result<DetailedTrialBalance> detailedTrialBalanceRows(const DetailedOptions& options);

inline constexpr int kDetailedTbWidth = 126;

void DETBAL_HEAD(PrintJob& job, const DetailedOptions& options, int& page);
// One row and the empty ruled line after it; the figures are added to both totals.
void PRINT_DETTB(PrintJob& job, const std::string& name, const PeriodFigures& figures, PeriodFigures& group,
                 PeriodFigures& grand);
// The report on a started print job: 126 columns, style "C".
void printDetailedTrialBalance(PrintJob& job, const DetailedOptions& options, const DetailedTrialBalance& rows);

// From the menu: the period and the printing type; then the report.
void TB2();

// ---------------------------------------------------------------- group report I

enum class GroupSelection { Today = 1, PastDate = 2, Periodical = 3 };

struct GroupReportOptions {
  std::vector<std::string> groups;  // GRPNO as stored, in the order picked
  GroupSelection selection = GroupSelection::Today;
  Date date;      // As On Today: the date printed; As On Past Date: the balances' date
  Date from, to;  // Periodical
};

struct GroupReportLine {
  std::string name;  // ACNAME as stored
  Decimal balance;   // As On Today / As On Past Date
  Decimal debit, credit;  // Periodical
};

struct GroupReportGroup {
  std::string code;
  std::string name;  // GRPDESC as stored
  std::vector<GroupReportLine> lines;
  DrCrTotals total;
};

// The picked groups in the order picked, each with its accounts in name order that have a balance
// (or period figures). An unknown group is Code::Invalid ("Undefined Group").
Result<std::vector<GroupReportGroup>> groupReportRows(const GroupReportOptions& options);

inline constexpr const char* kGroupReportTitle = "Group Report";
inline constexpr int kGroupReportWidth = 80;

// The heading of a group's page; `page` is counted up first.
void GRP_HEAD(PrintJob& job, const GroupReportOptions& options, const std::string& groupName, int& page);
// The report on a started print job: 80 columns, style "N", each group from a new page.
void printGroupReport(PrintJob& job, const GroupReportOptions& options, const std::vector<GroupReportGroup>& groups);

// From the menu: the groups, the selection, its date or period, the printing type.
void GRPPRN();

// ---------------------------------------------------------------- group report II

struct GroupPeriodOptions {
  std::string group;  // GRPNO as stored
  Date from, to;
};

struct GroupPeriodReport {
  std::string name;  // GRPDESC as stored
  std::vector<DetailedLine> lines;  // in name order; all-zero accounts left out
  PeriodFigures grand;
};

// An unknown group is Code::Invalid with kUndefinedGroup.
Result<GroupPeriodReport> groupPeriodRows(const GroupPeriodOptions& options);

inline constexpr const char* kUndefinedGroup = "Undefined Group";

void DETGRP_HEAD(PrintJob& job, const GroupPeriodOptions& options, const std::string& groupName, int& page);
// The report on a started print job: 126 columns, style "C".
void printGroupPeriodReport(PrintJob& job, const GroupPeriodOptions& options, const GroupPeriodReport& rows);

// From the menu: the group code (F1: the groups by name), the period, the printing type.
void GRPPRN2();

// ---------------------------------------------------------------- the registry

// Registers TB (mode, date; also a workbook), TB2 (from, to), GRPPRN (groups, mode, date, from,
// to) and GRPPRN2 (group, from, to).
void registerTrialBalanceReports();

}  // namespace bahi::reports
