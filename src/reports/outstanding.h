// The outstanding statements: what parties owe (receivable, the accounts of the sundry-debtors
// group XDEBIT, their debit postings) and what is owed to them (payable, the accounts of the two
// creditors groups XCREDIT1 and XCREDIT2, their credit postings), as on a date.
//
// Two methods:
//   - bill-wise: each posting of the party on its side is an open item, open by its amount less
//     what the bill-wise adjustments (BilSl) of that party settled against it with vouchers dated
//     up to the date: OSREPOI (one party a block), OSREPOII (a register of all parties), BILLOS
//     (the bills of a period);
//   - first in, first out: the party's balance on the date is spread over its latest postings on
//     its side, newest first, so that the oldest count as paid: OSFIFO and OSFIFO2.
//
// Each is options -> rows -> printed text, so that its menu screen and `bahi report` print alike:
//
//   BillwiseOptions o{OsSide::Receivable, false, "", true, asOn};
//   auto parties = billwiseRows(o);          // read from the books
//   printPartyWise(job, o, *parties);        // between START_PRINTER and END_PRINTER
//
// The statements only read the books.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "print/printing.h"

namespace bahi::reports {

enum class OsSide { Receivable, Payable };

// ---------------------------------------------------------------- helpers

// The voucher's outstanding flag: OSFLAG of its bill (books S, P, T, G) or of its voucher rows
// (other books), "O" when blank or when the voucher has no such row.
std::string OUTSTANDING_FLAG(char book, Date date, int no);

// YROPBAL plus debits less credits of the account's postings dated from XFYFROM up to the date.
Decimal AS_ON_BAL(const std::string& account, Date date);

// For the bill books S, T, P, s, t, p, G: the due date (bill date + its credit days) and the bill
// number (sales-type books S, s, T, t: series, the number in five places and three blanks;
// purchase-type books: the party's bill number PBILLNO). Otherwise an empty date and ten blanks.
struct BillDetail {
  Date due;
  std::string billNo;  // ten characters
};
BillDetail LEG_BILL_DETL(char book, Date date, int no);

// ---------------------------------------------------------------- bill-wise (OSREPOI, OSREPOII)

struct BillwiseOptions {
  OsSide side = OsSide::Receivable;
  bool dueOnly = false;   // leave out postings not yet due on the date
  std::string party;      // one account code (five characters, as stored); "" for every party
  bool pageBreak = true;  // OSREPOI: each party on its own pages
  Date asOn;
};

struct OsRow {
  char book = 0;
  Date date;
  int no = 0;
  std::string docNo;  // ten characters
  Decimal amount;
  Decimal outstanding;
  Date due;
  int daysLate = 0;  // as-on date less the due date
};

struct OsParty {
  std::string code;
  std::string name;  // as stored (40)
  std::vector<OsRow> rows;
  Decimal total;     // of the outstanding amounts
};

// The parties of the side in name order (the chosen one only when given), each with its postings
// that are outstanding on the date, in the order of tag Act1Drcr; parties with none are kept with
// no rows. An unknown party is Code::Invalid; a failure to read the books is returned.
Result<std::vector<OsParty>> billwiseRows(const BillwiseOptions& options);

// OSREPOI: 96 columns, style "E".
void printPartyWise(PrintJob& job, const BillwiseOptions& options, const std::vector<OsParty>& parties);
// OSREPOII: 132 columns, style "C".
void printBillwiseRegister(PrintJob& job, const BillwiseOptions& options, const std::vector<OsParty>& parties);

inline constexpr int kPartyWiseWidth = 96;
inline constexpr int kRegisterWidth = 132;
std::string partyWiseTitle(OsSide side);
std::string registerTitle(OsSide side);

// ---------------------------------------------------------------- first in, first out (OSFIFO, OSFIFO2)

struct FifoOptions {
  OsSide side = OsSide::Receivable;
  std::string party;  // one account code; "" for every party
  Date asOn;
};

struct FifoRow {
  char book = 0;  // 0 for the opening balance
  Date date;
  int no = 0;
  Date due;
  std::string billNo;  // ten characters; "Op.Bal.   " for the opening balance
  Decimal amount;
  Decimal outstanding;
  int overDue = 0;  // as-on date less the date less the bill's credit days
};

struct FifoParty {
  std::string code;
  std::string name;
  std::string phones;  // "Tele : " and the telephone numbers; "" when none is filled in
  std::vector<FifoRow> rows;  // oldest first
  Decimal amountTotal;
  Decimal outstandingTotal;
};

// The parties of the side in name order (the chosen one only, of whatever group) whose balance on
// the date is not 0, each with the postings that balance is spread over. Postings dated before the
// year take part.
Result<std::vector<FifoParty>> fifoRows(const FifoOptions& options);

// OSFIFO: 132 columns, style "C"; OSFIFO2: 96 columns, style "E".
void printFifo(PrintJob& job, const FifoOptions& options, const std::vector<FifoParty>& parties);
void printFifo2(PrintJob& job, const FifoOptions& options, const std::vector<FifoParty>& parties);

inline constexpr const char* kFifoTitle = "OUTSTANDIGN REPORT (FIFO)";
inline constexpr int kFifoWidth = 132;
inline constexpr int kFifo2Width = 96;

// ---------------------------------------------------------------- bills of a period (BILLOS)

struct BillOsOptions {
  OsSide side = OsSide::Receivable;
  std::vector<std::string> parties;  // account codes; empty for every party
  Date asOn;
  Date from;
  Date to;
};

struct BillOsRow {
  Date date;
  std::string billNo;  // eleven characters
  std::string party;   // the party's name (40)
  Decimal outstanding;
  Date due;
};

// The bills of the side's books (receivable S, T, p, g; payable P, s, t, G) dated in the period, in
// date order, that are outstanding on the as-on date; bills of cash-group parties left out.
Result<std::vector<BillOsRow>> billOsRows(const BillOsOptions& options);

// 95 columns, style "E".
void printBillOs(PrintJob& job, const BillOsOptions& options, const std::vector<BillOsRow>& rows);

inline constexpr int kBillOsWidth = 95;
std::string billOsTitle(OsSide side);

// ---------------------------------------------------------------- menu routines and the registry

void OSREPOI();
void OSREPOII();
void OSFIFO();
void OSFIFO2();
void BILLOS();

// Registers OSREPOI, OSREPOII, OSFIFO, OSFIFO2 and BILLOS.
void registerOutstandingReports();

// ---------------------------------------------------------------- opening balances to opening bills

// The masters utility: under the company lock, turns the opening balance of every debtor and
// creditor into one opening bill (see posting::transferOpeningBalances), then opens the books again.
void OPBALOS();

// Whether the company list holds an earlier year of the open company (same name, another code,
// an earlier first day).
bool AVAIL_PRYEAR();

}  // namespace bahi::reports
