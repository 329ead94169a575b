// The ledger (LEGERPRN) and the ledger summary (SUMLEGER).
//
// The ledger prints, for each chosen account, the opening balance, every posting of the year or of
// a period with its book, date, particulars and running balance, optional narration, cheque and
// bill-number lines, the totals and the closing balance: in a vertical layout of 132 columns or a
// two-sided T layout of 157 (debits left, credits right). When more than hand-picked accounts are
// printed a page index of the accounts follows.
//
//   LedgerOptions o;                                 // vertical, yearly, with remarks
//   o.accounts = LedgerAccounts::All;
//   printLedger(job, o);                             // between START_PRINTER and END_PRINTER
//
// The postings are read one at a time along tag Act1 (LedgerBooks) and printed as they are read,
// the bill, voucher and narration behind each looked up by key only when the layout shows them;
// the T layout keeps an account's postings in their bare form (no text) to print its two sides
// side by side.
//
// The ledger summary prints one line per month of the year with the month's debits, credits and
// the balance at its end:
//
//   auto rows = summaryLedgerRows({code, ""});
//   printSummaryLedger(job, *rows);
//
// Both start from the opening balance of the year (YROPBAL) and count postings from the year's
// first day (XFYFROM) on: rows dated before it are the opening bills already in YROPBAL.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "print/printing.h"

namespace bahi::reports {

// ---------------------------------------------------------------- options

enum class LedgerLayout { Vertical, T };
enum class LedgerAccounts { Selected, All, Group };

struct LedgerOptions {
  LedgerLayout layout = LedgerLayout::Vertical;
  LedgerAccounts accounts = LedgerAccounts::Selected;
  std::vector<std::string> codes;  // Selected: account codes (five characters) in the order picked
  std::string group;               // Group: the group code (three characters)
  bool periodical = false;         // false: the year
  Date from;                       // periodical: the period
  Date to;
  bool remarks = true;             // narration, cheque and bill-number lines
  bool pageBreak = false;          // each account on a page of its own
  bool address = false;            // the party's address under its name
};

inline constexpr const char* kLedgerTitle = "Ledger";
inline constexpr int kLedgerWidth = 132;   // vertical layout
inline constexpr int kTLedgerWidth = 157;  // T layout
inline constexpr int kIndexWidth = 59;

// ---------------------------------------------------------------- rows

// One posting of an account as stored (tag Act1 order: date, then voucher number).
struct LedgerPosting {
  char book = ' ';
  char drcr = 'D';
  int vno = 0;
  Date date;
  std::array<char, 5> act2{};  // the contra account's code
  Decimal amount;
};

// A posting with what the layout prints from the voucher behind it.
struct LedgerEntry {
  char book = ' ';
  Date date;
  int vno = 0;
  char drcr = 'D';
  Decimal amount;
  std::string contra;       // ACT2's name (forty characters; blanks when unknown)
  bool bill = false;        // a bill header was found
  std::string billSeries;   // BILLSERIES as stored
  int64_t billNo = 0;
  std::string partyBillNo;  // PBILLNO, trimmed
  bool voucher = false;     // a receipt or payment row was found
  int64_t chequeNo = 0;
  std::string bankName;     // trimmed
  bool hasNarration = false;
  std::string narration;
};

struct LedgerAccount {
  std::string code;
  std::string name;  // forty characters, as stored
  std::string group;
  std::string add1, add2, city, pan;  // trimmed
  Decimal opening;                    // at the first printed date
  Date openingDate;                   // the period's first day, or XFYFROM
  std::vector<LedgerEntry> entries;   // readLedgerAccount only: the printing reads them one by one
};

// The accounts a run prints, in order: the picked ones (unknown codes passed over); "All" in group
// and name order, leaving out after the first every account of the cash group or a bank group
// (XCASH, XBANK1, XBANK2); the group's accounts in name order.
class LedgerSequence {
 public:
  explicit LedgerSequence(const LedgerOptions& options) : options_(options) {}
  // The first account's code, "" when there is none.
  Result<std::string> START_LEGER();
  // The next account's code, "" when the run is over.
  Result<std::string> SKIP_LEGER();
  // Every account of the run in order (after START_LEGER).
  const std::vector<std::string>& codes() const { return codes_; }

 private:
  const LedgerOptions& options_;
  std::vector<std::string> codes_;
  size_t next_ = 0;
};

// The tables of a ledger run, held (selected, their positions kept) while it lives. An account is
// read from its start to its last posting, one posting at a time; the voucher behind a posting is
// read by key, and only where the options print something of it.
//
// A run told its accounts beforehand (prepare) reads them a batch at a time instead: the postings of
// as many accounts as fit a fixed number of rows, each table walked in record order with large
// reads, and what their vouchers print looked up once per voucher. Read account by account through
// the indexes, a large company's ledger visits its files all over, again for every account, and
// would keep most of them resident; this way the whole ledger reads each file a few times over in
// order and holds one batch.
class LedgerBooks {
 public:
  explicit LedgerBooks(const LedgerOptions& options);
  ~LedgerBooks();
  LedgerBooks(const LedgerBooks&) = delete;
  LedgerBooks& operator=(const LedgerBooks&) = delete;

  Status open();
  // The accounts the run will start, in that order. An account started out of this order is read
  // through the indexes as without it.
  Status prepare(const std::vector<std::string>& codes);
  // The postings a batch holds (65,536 unless set): tests make it small, so that their few accounts
  // fill several batches and the longer ones are read in parts.
  static void setBatchRows(uint32_t rows);
  // The account's master and its opening balance at the first printed date (YROPBAL, plus for a
  // period the postings from XFYFROM to the day before it): GET_LEGRBAL. Then next() gives the
  // postings to print. NotFound for an unknown account.
  Status start(const std::string& account, LedgerAccount& a);
  // The account's next posting to print; false after the last (or the period's end).
  Result<bool> next(LedgerPosting& p);
  // The posting with the contra account's name and what the options print of its voucher.
  Status describe(const LedgerPosting& p, LedgerEntry& e);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The opening balance of the account at the run's first date. NotFound for an unknown account.
Result<Decimal> GET_LEGRBAL(const std::string& account, const LedgerOptions& options);

// The account with its opening balance and all its postings described (for a look at one
// account; the printing never holds them all). NotFound for an unknown account.
Result<LedgerAccount> readLedgerAccount(const std::string& account, const LedgerOptions& options);

// ---------------------------------------------------------------- printing

// What one ledger run keeps while it prints.
struct PageIndexEntry {
  std::string code;
  std::string name;
  int page = 0;
};
// A printed row of the T layout's debit or credit side: a posting, or a remark or spacer row
// under it (party text only).
struct TRecord {
  char book = ' ';
  Date date;
  int vno = 0;
  std::string party;  // forty characters
  Decimal amount;     // 0 for the remark and spacer rows
};
struct LedgerRun {
  LedgerRun(PrintJob& j, const LedgerOptions& o, LedgerBooks& b) : job(j), options(o), books(b) {}
  PrintJob& job;
  const LedgerOptions& options;
  LedgerBooks& books;
  int page = 0;
  int serial = 0;          // entries printed of the current account
  int offset = 0;          // device units added to every column (the page index on graphics)
  bool firstAccount = true;
  Decimal debit, credit;   // the current account's totals
  std::vector<PageIndexEntry> pgind;    // "All" and "Group"
  std::vector<LedgerPosting> dr, cr;    // the T layout: the current account's two sides
};

// The whole ledger on a started print job (style "C" for the vertical layout, "B" for the T
// layout): every account of the sequence, then for "All" and "Group" the page index. A failure to
// read the books is returned (what was printed stays).
Status printLedger(PrintJob& job, const LedgerOptions& options);

// The vertical layout.
void LEGR_PGHDG(LedgerRun& run, const LedgerAccount& a);
void LEGR_ACHDG(LedgerRun& run, const LedgerAccount& a);
void LEGR_OPBAL(LedgerRun& run, const LedgerAccount& a);
void LEGR_BODY(LedgerRun& run, const LedgerAccount& a, const LedgerEntry& e);
void LEGR_CLBAL(LedgerRun& run, const LedgerAccount& a);
// The T layout.
void CREAT_DR(LedgerRun& run);
void CREAT_CR(LedgerRun& run);
void TLEGR_PGHDG(LedgerRun& run, const LedgerAccount& a);
void TLEGR_ACHDG(LedgerRun& run, const LedgerAccount& a);
void TLEGR_OPBAL(LedgerRun& run, const LedgerAccount& a);
// The posting to its side, its amount to that side's total.
void TLEGR_DRCR(LedgerRun& run, const LedgerPosting& p);
// The rows a posting prints on its side: itself, its remark rows (with remarks), a spacer.
std::vector<TRecord> tRecords(const LedgerOptions& options, const LedgerEntry& e);
// The two sides side by side, each posting described as its row comes.
Status TLEGR_BODY(LedgerRun& run, const LedgerAccount& a);
void TLEGR_FOOT(LedgerRun& run, const LedgerAccount& a);
// The page index.
void CREATE_PGIND(LedgerRun& run);
void INDEX_HEADING(LedgerRun& run);
void PRINT_INDEX(LedgerRun& run);

// A figure as the picture "99,99,99,999.99" shows it, and a balance as RET_BAL shows it, made
// without the general picture code for the figures of the books.
std::string ledgerAmount(const Decimal& amount);
std::string ledgerBalance(const Decimal& balance);

// The lines a narration prints as: the cheque prefix (when given) and the narration, wrapped at 35
// columns, each padded to 35.
std::vector<std::string> narrationLines(const std::string& prefix, const std::string& narration);

// ---------------------------------------------------------------- the ledger summary

inline constexpr const char* kSummaryTitle = "SUMMARY LEDGER";
inline constexpr int kSummaryWidth = 70;

struct SummaryMonth {
  int year = 0;
  int month = 0;
  Decimal debit, credit, balance;
};
struct SummaryAccount {
  std::string code;
  std::string name;
  Decimal opening;  // YROPBAL
  std::vector<SummaryMonth> months;
  Decimal debit, credit, closing;
};

// One account, or every account of a group in name order, month by month over the year. An unknown
// account or group is Code::Invalid.
struct SummaryOptions {
  std::string account;  // five characters; or
  std::string group;    // three characters
};
Result<std::vector<SummaryAccount>> summaryLedgerRows(const SummaryOptions& options);

// The summary on a started print job (style "N", 70 columns).
void printSummaryLedger(PrintJob& job, const std::vector<SummaryAccount>& accounts);
void PGHD_SUMLEGER(PrintJob& job, const SummaryAccount& a, int& page);
void ACHD_SUMLEGER(PrintJob& job, const SummaryAccount& a, int page);
void PRINT_SUMLEGER(PrintJob& job, const SummaryAccount& a, int& page, bool first);

// ---------------------------------------------------------------- screens and the registry

// The picked account codes in the order they were picked (the list of account names; Enter picks
// or drops, Esc ends).
std::vector<std::string> SEL_MULAC();
// A group code as typed (three characters), F1 listing the groups; "" on Esc.
std::string GET_GROUP();

// From the menu: the options form, the accounts, the period, the printing type; then the ledger.
void LEGERPRN();
// The ledger of one account: the form without the account choice.
void LEGERPRN(const std::string& account);
// From the menu: one account or one group, the printing type; then the summary.
void SUMLEGER();

// Registers LEGERPRN (options layout, accounts, account, group, from, to, remarks, pagebreak,
// address) and SUMLEGER (options account, group).
void registerLedgerReports();

}  // namespace bahi::reports
