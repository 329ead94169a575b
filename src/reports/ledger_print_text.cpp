// The printed pages of the ledger (vertical and T layouts, the page index) and of the ledger
// summary.
#include <algorithm>

#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "reports/ledger_print.h"
#include "reports/report_print.h"
#include "session/session.h"
#include "ui/formatters.h"

namespace bahi::reports {

namespace {

using console::TRANSFORM;

// Zero with two decimals, the scale for which ledgerAmount and tAmount lay out figures themselves
// instead of going through TRANSFORM.
const Decimal kZero = Decimal::fromUnits(0, 2);

// ---------------------------------------------------------------- lines

// A line of print built column by column and sent to the job in one piece: the same bytes as
// printing each piece at its column, for a fraction of the work over a million rows.
class Line {
 public:
  // Grows the line with blanks up to the end of the text, then overwrites in place, so nothing to
  // the right shifts. Where two pieces overlap the later call wins. Thus at(0, "|").at(8, "|")
  // gives a bar, seven blanks and a bar.
  Line& at(size_t col, std::string_view text) {
    if (buf_.size() < col + text.size()) buf_.resize(col + text.size(), ' ');
    buf_.replace(col, text.size(), text);
    return *this;
  }
  const std::string& text() const { return buf_; }

 private:
  std::string buf_;
};

// Every column moves right by the run's offset on the graphics printer (the page index).
void say(LedgerRun& run, std::string_view text, bool bold = false) { COMM_PRN(run.job, 0, true, text, bold, run.offset); }
void say(LedgerRun& run, const Line& line) { say(run, line.text()); }

constexpr const char* kTAmountPicture = "9,99,99,999.99";

// A number wider than the field is returned whole, not cut, so it pushes the line out. 7 in a
// width of 4 gives three blanks and the digit.
std::string rightAligned(int n, size_t width) {
  std::string d = std::to_string(n);
  return d.size() >= width ? d : std::string(width - d.size(), ' ') + d;
}

// For these books LEGR_BODY prints the bill number where other books show the contra account.
bool salesBook(char b) { return b == 'S' || b == 'T' || b == 's' || b == 't'; }
// The books whose entries may carry a cheque number.
bool entryBook(char b) { return b == 'A' || b == 'B'; }

// "|99999 |" of the serial number.
std::string serialText(int serial) {
  // Numbers outside five digits go through the picture, which decides how they look; the usual
  // ones are built by hand at less cost.
  if (serial < 0 || serial > 99999) return TRANSFORM(serial, "|99999 |");
  return "|" + rightAligned(serial, 5) + " |";
}

// "9,99,99,999.99" of the T layout.
std::string tAmount(const Decimal& d) {
  // Below ten crore at most eight digits stand before the point, so the first of ledgerAmount's
  // fifteen characters is blank. Cutting it leaves the fourteen of the T picture. A ninth digit
  // would sit in that first place, hence the lower limit than in ledgerAmount.
  if (d.scale() == 2 && !d.isNegative() && d.units() < 10000000000LL) return ledgerAmount(d).substr(1);
  return TRANSFORM(d, kTAmountPicture);
}

std::string chequeText(int64_t cheque) { return trimBoth(TRANSFORM(cheque, "999999999999999")); }

std::string billNoText(const LedgerEntry& e) { return e.billSeries + TRANSFORM(e.billNo, "99999"); }

// The company's name emphasised, a blank line, its address lines, then "LEDGER".
void companyBlock(LedgerRun& run, int width) {
  // Blank address lines are skipped, so the heading's height differs from company to company and
  // page code must not count on a fixed number of rows.
  const TCompany& co = S().OCOMPANY;
  CENTRE_PRINT(run.job, trimBoth(co.XCONAME), width, true);
  BLANK_LINE(run.job);
  for (const std::string* line : {&co.XCONAME1, &co.XCONAME2, &co.XCONAME3})
    if (!trimBoth(*line).empty()) CENTRE_PRINT(run.job, trimBoth(*line), width, false);
  CENTRE_PRINT(run.job, "LEDGER", width, false);
  belowCentred(run.job);
}

// "Period From : ... TO ..." or "For The Year : 2026-2027".
std::string periodText(const LedgerOptions& o) {
  if (o.periodical) return "Period From : " + o.from.dmy() + " TO " + o.to.dmy();
  // The second year is taken as the one after the year in which the financial year starts.
  const int y = S().OCOMPANY.XFYFROM.year();
  return "For The Year : " + std::to_string(y) + "-" + std::to_string(y + 1);
}

// ---------------------------------------------------------------- the vertical layout's lines

constexpr int kPageReserve = 12;  // lines kept free at the foot of a page
// Rows that must remain on a text page for another account to start there. The tallest vertical
// heading takes 16: four blanks, the name, three address lines, the PAN, the period, a rule, four
// heading rows and an empty row. The opening balance adds two, making 18.
constexpr int kTextAccountReserve = 18;
constexpr int kGraphicsAccountReserve = 1650;   // device units above the bottom margin
constexpr int kGraphicsTAccountReserve = 1350;

// The bars stand at columns 0, 7, 17, 30, 75, 92, 109 and 131. LEGR_OPBAL, LEGR_BODY, LEGR_CLBAL
// and extraLine place their pieces by those numbers, so a column moved here must be moved in all
// of them.
constexpr const char* kHeads[] = {
    "|  Sr. |       Voucher        |                 Particulars                |     Debit      |     Credit     |      Opening /      |",
    "|  No. |----------------------|                                            |      Rs.       |      Rs.       |       Running       |",
    "|      |   Book  |    Date    |                                            |                |                |       Balance       |",
    "|------+---------+------------+--------------------------------------------+----------------+----------------+---------------------|",
};
constexpr const char* kEmptyRow =
    "|      |         |            |                                            |                |                |                     |";
constexpr const char* kOpeningCaption = "|        O P E N I N G   B A L A N C E...... |";
constexpr const char* kExtraLeft = "|      |         |            |";
constexpr const char* kExtraRight = "|                |                |                     |";
constexpr const char* kClosingRule =
    "|--------------------------------------------------------------------------+----------------+----------------+---------------------|";
constexpr const char* kAmountPicture = "|99,99,99,999.99 |";

// The address depends on the option but the PAN does not. Fifteen blanks put the address directly
// under the name, since "Account Name : " is fifteen characters long.
void addressLines(LedgerRun& run, const LedgerAccount& a, bool withAddress) {
  if (withAddress)
    for (const std::string* line : {&a.add1, &a.add2, &a.city})
      if (!line->empty()) say(run, std::string(15, ' ') + *line);
  if (!a.pan.empty()) say(run, "PAN.No. : " + a.pan);
}

void verticalHeads(LedgerRun& run) {
  say(run, std::string(kLedgerWidth, '-'));
  for (const char* line : kHeads) say(run, line);
  say(run, kEmptyRow);
}

// The account's name, its address on its first page, the period (and the page number).
void verticalAccountLines(LedgerRun& run, const LedgerAccount& a, bool page) {
  say(run, "Account Name : " + trimRight(a.name), true);
  // The serial stays 0 until LEGR_BODY takes up the account's first posting, so later pages of the
  // account leave out both the address and the PAN.
  if (run.serial == 0) addressLines(run, a, run.options.address);
  Line l;
  l.at(0, periodText(run.options));
  // Seven characters of caption and four of number from column 121 end exactly at the 132-column
  // edge.
  if (page) l.at(121, "Page : " + rightAligned(run.page, 4));
  say(run, l);
  verticalHeads(run);
}

// A new page under the account when few lines are left.
void verticalOverflow(LedgerRun& run, const LedgerAccount& a) {
  // Must be called before a line is printed, not after. LEGR_PGHDG repeats the account's name and
  // column heads so that the rows on the new page can be read by themselves.
  if (!RET_NEWPG(run.job, kPageReserve)) return;
  pageBreak(run.job, kLedgerWidth);
  LEGR_PGHDG(run, a);
}

void extraLine(LedgerRun& run, const LedgerAccount& a, std::string_view text) {
  // The page is tested for each extra line, so a long narration can run on to the next page.
  verticalOverflow(run, a);
  Line l;
  // Text from column 39 has room up to the bar at 75, which fits the 35-character lines of
  // narrationLines. The right-hand piece is placed last, so the bars overwrite any longer text.
  l.at(0, kExtraLeft).at(39, text).at(75, kExtraRight);
  say(run, l);
}

// ---------------------------------------------------------------- the T layout's lines

constexpr const char* kTHeads[] = {
    "|                                D E B I T                                    |                             C R E D I T                                     |",
    "|-----------------------------------------------------------------------------+-----------------------------------------------------------------------------|",
    "| Book |  Voucher   |                  Party                  |     Amount    | Book |  Voucher   |                  Party                  |     Amount    |",
    "|      |   Date     |                                         |               |      |   Date     |                                         |               |",
    "|------+------------+-----------------------------------------+---------------+------+------------+-----------------------------------------+---------------|",
    "|      |            |                                         |               |      |            |                                         |               |",
};
constexpr const char* kTOpeningCaption = "|     O P E N I N G   B A L A N C E  . . .|";
constexpr const char* kTEmptyLeft = "|      |            |                                         |               |";
constexpr const char* kTEmptyRight = "|            |                                         |               |";
constexpr const char* kTFootRule =
    "|-------------------------------------------------------------+---------------+-------------------------------------------------------------+---------------|";
constexpr const char* kTTotal = "|                                         T O T A L . . . . . |";
constexpr const char* kTTotalRight = "T O T A L . . . . . |";
constexpr const char* kTAmountBar = "9,99,99,999.99 |";

// Unlike the vertical heading, this one repeats the PAN on every page of the account and does not
// print the address.
void tAccountLines(LedgerRun& run, const LedgerAccount& a, bool page) {
  say(run, "Account Name : " + trimRight(a.name));
  if (!a.pan.empty()) say(run, "PAN.No. : " + a.pan);
  Line l;
  l.at(0, periodText(run.options));
  if (page) l.at(146, "Page : " + rightAligned(run.page, 4));
  say(run, l);
  say(run, std::string(kTLedgerWidth, '-'));
  for (const char* line : kTHeads) say(run, line);
}

// A row with text alone. TLEGR_BODY leaves the date and amount cells blank for an empty date and a
// zero amount, so the row carries no figure of its own.
TRecord remarkRecord(std::string party) { return {' ', Date(), 0, padRight(party, 40), kZero}; }

// ---------------------------------------------------------------- an account's start

// The heading an account starts with: a page heading (on a new page) or, when enough of the page is
// left and accounts may share pages, an account heading.
template <class PageHeading, class AccountHeading>
void accountStart(LedgerRun& run, int graphicsReserve, PageHeading pageHeading, AccountHeading accountHeading) {
  PrintJob& job = run.job;
  // The flag is read and cleared together, so it holds for one account in the whole run, whichever
  // branch is taken below.
  const bool first = run.firstAccount;
  run.firstAccount = false;
  // A graphics job without a printer object falls through to the row counting used for text.
  if (job.type == kGraphicsPrinting && job.printer) {
    WIN32PRN& p = *job.printer;
    if (run.options.pageBreak || first) {
      // The first account starts on the page the job already has; a new page here would leave a
      // blank sheet in front.
      if (!first) p.NEWPAGE();
      pageHeading();
    } else if (p.PosY() > p.BottomMargin() - graphicsReserve) {
      p.NEWPAGE();
      pageHeading();
    } else {
      accountHeading();
    }
    return;
  }
  // Row 0 means nothing has been printed on the page yet, so it needs the full heading. No page is
  // thrown here because in text printing the heading itself moves to a new one.
  if (run.options.pageBreak || job.row == 0 || job.row > job.pageLength - kTextAccountReserve)
    pageHeading();
  else
    accountHeading();
}

void indexEntry(LedgerRun& run, const LedgerAccount& a) {
  // Relies on being called after accountStart, when run.page is already the page on which the
  // account begins. With selected accounts nothing is recorded, as printLedger prints no index for
  // them.
  if (run.options.accounts != LedgerAccounts::Selected) run.pgind.push_back({a.code, a.name, run.page});
}

// The account's postings as they are read, each described and printed before the next is read.
Status printVertical(LedgerRun& run, LedgerAccount& a) {
  // The totals and the serial belong to one account. Left over from the last one, they would spoil
  // the running balance and suppress the address.
  run.debit = run.credit = kZero;
  run.serial = 0;
  accountStart(run, kGraphicsAccountReserve, [&] { LEGR_PGHDG(run, a); }, [&] { LEGR_ACHDG(run, a); });
  indexEntry(run, a);
  // An account heading may have used up much of the page, so the space is tested again before the
  // opening balance.
  verticalOverflow(run, a);
  LEGR_OPBAL(run, a);
  LedgerPosting p;
  LedgerEntry e;
  while (true) {
    // A failure while reading leaves at once, without totals, and the pages already printed stand.
    BAHI_ASSIGN_OR_RETURN(bool more, run.books.next(p));
    if (!more) break;
    BAHI_TRY(run.books.describe(p, e));
    verticalOverflow(run, a);
    LEGR_BODY(run, a, e);
  }
  LEGR_CLBAL(run, a);
  return OkStatus();
}

Status printT(LedgerRun& run, LedgerAccount& a) {
  // Both sides must be collected before the first row can be printed, because a debit and a credit
  // share each line. That is why this layout keeps an account's postings in memory while
  // printVertical does not.
  CREAT_DR(run);
  CREAT_CR(run);
  run.debit = run.credit = kZero;
  run.serial = 0;
  accountStart(run, kGraphicsTAccountReserve, [&] { TLEGR_PGHDG(run, a); }, [&] { TLEGR_ACHDG(run, a); });
  indexEntry(run, a);
  TLEGR_OPBAL(run, a);
  LedgerPosting p;
  while (true) {
    BAHI_ASSIGN_OR_RETURN(bool more, run.books.next(p));
    if (!more) break;
    TLEGR_DRCR(run, p);
  }
  // The postings are still undescribed here; TLEGR_BODY describes them as it reaches them.
  // TLEGR_FOOT must come after it and once only, since it adds the opening balance to the totals.
  BAHI_TRY(TLEGR_BODY(run, a));
  TLEGR_FOOT(run, a);
  // The two sides are the account's alone.
  CREAT_DR(run);
  CREAT_CR(run);
  return OkStatus();
}

// One side of the T layout as its rows are printed: each posting described and made into its rows
// when the side reaches it.
class TSide {
 public:
  TSide(LedgerRun& run, const std::vector<LedgerPosting>& postings) : run_(run), postings_(postings) {}
  // True while rows of the current posting remain or a posting has not been taken yet.
  bool more() const { return at_ < rows_.size() || next_ < postings_.size(); }
  // The side's next row; more() must hold.
  Result<const TRecord*> take() {
    if (at_ >= rows_.size()) {
      // The posting after the last one printed is described and split into rows. tRecords gives at
      // least two rows, the entry and its spacer, so the row returned below exists.
      BAHI_TRY(run_.books.describe(postings_[next_++], entry_));
      rows_ = tRecords(run_.options, entry_);
      at_ = 0;
    }
    // The pointer leads into rows_, which is replaced when the next posting is loaded. Use the row
    // before calling take() on this side again.
    return &rows_[at_++];
  }

 private:
  LedgerRun& run_;
  // Refers to run.dr or run.cr, which must not be changed while the side is being printed.
  const std::vector<LedgerPosting>& postings_;
  size_t next_ = 0;
  LedgerEntry entry_;
  std::vector<TRecord> rows_;
  size_t at_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- figures

std::string ledgerAmount(const Decimal& d) {
  // The general picture code costs more than the rest of a printed row; the figures of the books
  // (two decimals, not negative, below a hundred crore) are laid out here the same way.
  if (d.scale() != 2 || d.isNegative() || d.units() >= 100000000000LL) return TRANSFORM(d, "99,99,99,999.99");
  // Exactly the picture's fifteen characters with no terminating zero, so the string at the end is
  // built with an explicit length.
  char buf[15];
  std::fill(std::begin(buf), std::end(buf), ' ');
  int64_t u = d.units();
  buf[14] = static_cast<char>('0' + u % 10);
  u /= 10;
  buf[13] = static_cast<char>('0' + u % 10);
  u /= 10;
  buf[12] = '.';
  // Places for the rupee digits from the right, skipping 8, 5 and 2 where the commas go. Nine
  // places are enough for any amount below a hundred crore, which the test above guarantees.
  static constexpr int kSlots[] = {11, 10, 9, 7, 6, 4, 3, 1, 0};
  int digits = 0;
  // Runs at least once, so an amount under one rupee still shows a 0 before the point.
  do {
    buf[kSlots[digits++]] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  // A comma only where a digit stands to its left.
  if (digits > 3) buf[8] = ',';
  // For 12,34,567.89 seven rupee digits were placed, so commas go in at 8 and 5 but not at 2, and
  // the first three characters stay blank.
  if (digits > 5) buf[5] = ',';
  if (digits > 7) buf[2] = ',';
  return std::string(buf, sizeof buf);
}

std::string ledgerBalance(const Decimal& d) {
  // Figures of another scale are left to RET_BAL, as ledgerAmount leaves them to TRANSFORM.
  if (d.scale() != 2) return ui::RET_BAL(d);
  // Zero is neither debit nor credit. Five blanks replace the mark so that the text stays as wide
  // as the others and the column does not move.
  if (d.isZero()) return ledgerAmount(d) + "     ";
  return ledgerAmount(d.abs()) + (d.isNegative() ? " (Cr)" : " (Dr)");
}

// ---------------------------------------------------------------- narration

std::vector<std::string> narrationLines(const std::string& prefix, const std::string& narration) {
  // The prefix is joined before wrapping, so the narration goes on along the cheque's line where
  // there is room. Lines are numbered from 1, and a text that counts no lines gives an empty list.
  const std::string text = prefix.empty() ? narration : prefix + "  " + narration;
  std::vector<std::string> lines;
  const int n = console::MLCOUNT(text, 35);
  for (int i = 1; i <= n; ++i) lines.push_back(console::MEMOLINE(text, 35, i));
  return lines;
}

// ---------------------------------------------------------------- the vertical layout

void LEGR_PGHDG(LedgerRun& run, const LedgerAccount& a) {
  // Counted up before the heading is printed, so the first page is 1. The count runs through the
  // whole ledger, not per account, which is what the index needs.
  ++run.page;
  START_PAGE(run.job);
  companyBlock(run, kLedgerWidth);
  BLANK_LINE(run.job);
  verticalAccountLines(run, a, true);
}

// Used when an account starts further down a page in use: four blank lines set it apart, and
// run.page stays as it is, with no page number printed.
void LEGR_ACHDG(LedgerRun& run, const LedgerAccount& a) {
  for (int i = 0; i < 4; ++i) BLANK_LINE(run.job);
  verticalAccountLines(run, a, false);
}

void LEGR_OPBAL(LedgerRun& run, const LedgerAccount& a) {
  Line l;
  l.at(0, "|      |         | ").at(19, a.openingDate.dmy()).at(30, kOpeningCaption).at(92, "|").at(109, "|");
  l.at(110, ui::RET_BAL(a.opening)).at(131, "|");
  say(run, l);
  say(run, kEmptyRow);
}

void LEGR_BODY(LedgerRun& run, const LedgerAccount& a, const LedgerEntry& e) {
  // Raised before any line is printed, so numbering starts at 1 and a page break among this
  // posting's extra lines already counts as a later page of the account.
  ++run.serial;
  Line l;
  l.at(0, serialText(run.serial)).at(10, posting::RET_BOOK(e.book)).at(17, "|").at(19, e.date.dmy());
  l.at(30, "|").at(32, e.drcr == 'D' ? "To" : "By");
  // For the sales books the bill number takes the place of the contra account; without a bill or
  // with number 0 the cell stays blank.
  if (!salesBook(e.book))
    l.at(35, e.contra);
  else if (e.bill && e.billNo != 0)
    l.at(35, "Bill No. : " + billNoText(e));
  // Whatever is not 'D' is treated as a credit, here and in TLEGR_DRCR.
  if (e.drcr == 'D') {
    l.at(75, "|").at(76, ledgerAmount(e.amount)).at(91, " |").at(109, "|");
    run.debit += e.amount;
  } else {
    l.at(75, "|").at(92, "|").at(93, ledgerAmount(e.amount)).at(108, " |");
    run.credit += e.amount;
  }
  // Must follow the addition above, as the balance includes this posting. With an opening of
  // 1,000.00 debit, debits of 500.00 and credits of 2,000.00, the sum is -500.00 and is shown as
  // 500.00 (Cr).
  l.at(110, ledgerBalance(a.opening + run.debit - run.credit)).at(131, "|");
  say(run, l);
  if (run.options.remarks) {
    if ((e.book == 'P' || e.book == 'G') && e.bill && !e.partyBillNo.empty())
      extraLine(run, a, "Bill No. : " + e.partyBillNo);
    if (e.hasNarration) {
      std::string prefix;
      // Cheque and bank go in front of the narration and are wrapped with it, as in "Chq.No : 123
      // Bank : ..." followed by the text.
      if (entryBook(e.book) && e.voucher && e.chequeNo != 0) {
        prefix = "Chq.No : " + chequeText(e.chequeNo) + "  ";
        if (!e.bankName.empty()) prefix += "Bank : " + e.bankName;
      }
      for (const std::string& text : narrationLines(prefix, e.narration)) extraLine(run, a, text);
    }
  }
  say(run, kEmptyRow);
}

void LEGR_CLBAL(LedgerRun& run, const LedgerAccount& a) {
  // No page test is made here. After the last one in the account, at most two lines are printed
  // before these four, six in all, within the twelve that kPageReserve keeps free.
  say(run, kClosingRule);
  Line total;
  // These totals are of the postings alone. The opening balance comes in only with the closing
  // balance below, unlike the T layout, where TLEGR_FOOT adds it to a side.
  total.at(0, "|                         T O T A L..............").at(75, TRANSFORM(run.debit, "|99,99,99,999.99"));
  total.at(92, TRANSFORM(run.credit, kAmountPicture)).at(131, "|");
  say(run, total);
  Line closing;
  closing.at(0, "|                  C L O S I N G  B A L A N C E.........").at(75, "|                |                |");
  closing.at(110, ui::RET_BAL(a.opening + run.debit - run.credit)).at(131, "|");
  say(run, closing);
  say(run, std::string(kLedgerWidth, '-'));
}

// ---------------------------------------------------------------- the T layout

void CREAT_DR(LedgerRun& run) { run.dr.clear(); }
void CREAT_CR(LedgerRun& run) { run.cr.clear(); }

void TLEGR_PGHDG(LedgerRun& run, const LedgerAccount& a) {
  ++run.page;
  START_PAGE(run.job);
  companyBlock(run, kTLedgerWidth);
  BLANK_LINE(run.job);
  BLANK_LINE(run.job);
  tAccountLines(run, a, true);
}

void TLEGR_ACHDG(LedgerRun& run, const LedgerAccount& a) {
  for (int i = 0; i < 4; ++i) BLANK_LINE(run.job);
  tAccountLines(run, a, false);
}

void TLEGR_OPBAL(LedgerRun& run, const LedgerAccount& a) {
  const std::string date = a.openingDate.dmy();
  Line l;
  l.at(0, "|      |").at(9, date).at(20, kTOpeningCaption);
  // A positive opening is a debit and stands on the left, a negative one is a credit and stands on
  // the right without its sign. The other side shows 0.00, as do both when the opening is zero.
  if (a.opening.sign() > 0)
    l.at(63, TRANSFORM(a.opening, kTAmountBar));
  else
    l.at(73, "0.00 |");
  l.at(85, "|").at(87, date).at(98, kTOpeningCaption);
  if (a.opening.isNegative())
    l.at(141, TRANSFORM(a.opening.abs(), kTAmountBar));
  else
    l.at(151, "0.00 |");
  say(run, l);
  say(run, kTHeads[5]);
}

// Keeps the bare posting and adds its amount to the side's total. The costlier description is put
// off until TSide reaches the row, so the totals are complete before any row is printed.
void TLEGR_DRCR(LedgerRun& run, const LedgerPosting& p) {
  const bool debit = p.drcr == 'D';
  (debit ? run.dr : run.cr).push_back(p);
  (debit ? run.debit : run.credit) += p.amount;
}

std::vector<TRecord> tRecords(const LedgerOptions& o, const LedgerEntry& e) {
  std::vector<TRecord> side;
  // The first row alone carries book, date and amount; those after it are text rows. With remarks
  // on, an entry with a cheque and a two-line narration makes five rows: the entry, the cheque,
  // two of narration and the spacer.
  side.push_back({e.book, e.date, e.vno, padRight(e.contra, 40), e.amount});
  if (o.remarks) {
    if (e.book == 'S' && e.bill && e.billNo != 0)
      side.push_back(remarkRecord(std::string(8, ' ') + "Bill No. : " + billNoText(e) + std::string(10, ' ')));
    if (e.book == 'P' && e.bill && !e.partyBillNo.empty())
      side.push_back(remarkRecord(std::string(8, ' ') + "Bill No. : " + padRight(e.partyBillNo, 10) + std::string(6, ' ')));
    if (entryBook(e.book) && e.voucher && e.chequeNo != 0) side.push_back(remarkRecord("Chq.No : " + chequeText(e.chequeNo)));
    if (e.hasNarration)
      for (std::string& text : narrationLines("", e.narration)) side.push_back(remarkRecord(std::move(text)));
  }
  side.push_back(remarkRecord(""));  // a spacer under the entry
  return side;
}

Status TLEGR_BODY(LedgerRun& run, const LedgerAccount& a) {
  // The sides advance independently. What stands next to each other on a line has no connection
  // beyond its position, and the shorter side is filled with empty cells to the end.
  TSide dr(run, run.dr), cr(run, run.cr);
  while (dr.more() || cr.more()) {
    // Tested before a line is composed, so the rows of one posting may be parted by a page break
    // and simply continue under the new heading.
    if (RET_NEWPG(run.job, kPageReserve)) {
      pageBreak(run.job, kTLedgerWidth);
      TLEGR_PGHDG(run, a);
    }
    Line l;
    if (dr.more()) {
      BAHI_ASSIGN_OR_RETURN(const TRecord* r, dr.take());
      l.at(0, "|").at(2, posting::RET_BOOK(r->book)).at(7, "|");
      // Text rows have an empty date and a zero amount, and both cells are then left blank.
      if (!r->date.empty()) l.at(9, r->date.dmy());
      l.at(20, "|").at(22, r->party).at(62, "|");
      if (!r->amount.isZero()) l.at(63, tAmount(r->amount));
      l.at(78, "|");
    } else {
      l.at(0, kTEmptyLeft);
    }
    if (cr.more()) {
      BAHI_ASSIGN_OR_RETURN(const TRecord* r, cr.take());
      l.at(80, posting::RET_BOOK(r->book)).at(85, "|");
      if (!r->date.empty()) l.at(87, r->date.dmy());
      l.at(98, "|").at(100, r->party).at(140, "|");
      if (!r->amount.isZero()) l.at(141, tAmount(r->amount));
      l.at(156, "|");
    } else {
      // Starts at column 85 because the bar at 78 has already been drawn by the left half.
      l.at(85, kTEmptyRight);
    }
    say(run, l);
  }
  return OkStatus();
}

void TLEGR_FOOT(LedgerRun& run, const LedgerAccount& a) {
  // The opening balance stands on its side, so that the difference of the totals is the closing
  // balance.
  if (a.opening.sign() > 0) run.debit += a.opening;
  if (a.opening.isNegative()) run.credit += a.opening.abs();
  say(run, kTFootRule);
  Line l;
  l.at(0, kTTotal).at(63, TRANSFORM(run.debit, kTAmountBar)).at(120, kTTotalRight).at(141, TRANSFORM(run.credit, kTAmountBar));
  say(run, l);
  say(run, std::string(kTLedgerWidth, '-'));
}

// ---------------------------------------------------------------- the page index

void CREATE_PGIND(LedgerRun& run) { run.pgind.clear(); }

// Does not raise run.page, so the index pages stay outside the ledger's numbering. Uses say, and
// so needs run.offset set beforehand.
void INDEX_HEADING(LedgerRun& run) {
  START_PAGE(run.job);
  CENTRE_PRINT(run.job, "PAGE INDEX OF LEDGER", kIndexWidth, true);
  belowCentred(run.job);
  BLANK_LINE(run.job);
  for (const char* line : {"-----------------------------------------------------------",
                           "|Account|                   Name                   | Page |",
                           "| Code  |                                          |  No. |",
                           "|-------+------------------------------------------+------|",
                           "|       |                                          |      |"})
    say(run, line);
}

void PRINT_INDEX(LedgerRun& run) {
  PrintJob& job = run.job;
  // Null for text printing, where the offset stays 0 and START_PAGE in the heading sees to new
  // pages.
  WIN32PRN* prn = job.type == kGraphicsPrinting ? job.printer.get() : nullptr;
  // Ten columns in from the margin on the graphics printer.
  run.offset = prn ? 10 * prn->CharWidth() : 0;
  // In account-name order; accounts of one name in the order they were printed.
  std::stable_sort(run.pgind.begin(), run.pgind.end(),
                   [](const PageIndexEntry& x, const PageIndexEntry& y) { return x.name < y.name; });
  // The index starts on a page of its own (text printing moves to a new page with the heading).
  if (prn && run.page > 0) prn->NEWPAGE();
  INDEX_HEADING(run);
  const std::string rule(kIndexWidth, '-');
  for (const PageIndexEntry& e : run.pgind) {
    // The table is closed with a rule before the page is left. On the graphics printer the new
    // page has to be asked for here, ahead of the heading.
    if (RET_NEWPG(job, kPageReserve)) {
      say(run, rule);
      if (prn) prn->NEWPAGE();
      INDEX_HEADING(run);
    }
    Line l;
    l.at(0, "|").at(2, e.code).at(8, "|").at(10, e.name).at(51, TRANSFORM(e.page, "| 9999 |"));
    say(run, l);
    say(run, "|       |                                          |      |");
  }
  say(run, rule);
  // Cleared so that anything sent through this run afterwards starts at the margin again.
  run.offset = 0;
}

// ---------------------------------------------------------------- the whole run

Status printLedger(PrintJob& job, const LedgerOptions& options) {
  LedgerBooks books(options);
  // The order matters: the books are opened, the sequence finds the first account, and prepare
  // gets the sequence's codes before any account is started.
  BAHI_TRY(books.open());
  LedgerRun run(job, options, books);
  const bool index = options.accounts != LedgerAccounts::Selected;
  if (index) CREATE_PGIND(run);
  const bool vertical = options.layout == LedgerLayout::Vertical;
  LedgerSequence sequence(options);
  BAHI_ASSIGN_OR_RETURN(std::string code, sequence.START_LEGER());
  BAHI_TRY(books.prepare(sequence.codes()));
  LedgerAccount a;
  // An empty code marks the end of the sequence. If the first one is already empty, no account is
  // printed, though an index that was asked for still gets its heading.
  while (!code.empty()) {
    BAHI_TRY(books.start(code, a));
    // Each account is finished before the next is fetched, and both layouts set their totals to
    // zero at the start, so one LedgerRun serves them all.
    BAHI_TRY(vertical ? printVertical(run, a) : printT(run, a));
    BAHI_ASSIGN_OR_RETURN(code, sequence.SKIP_LEGER());
  }
  // Back to elite for the index (and whatever the printer does next).
  if (job.type == kGraphicsPrinting) {
    if (job.printer) job.printer->SETFONT("Lucida Console", 8, {40, 3});
    job.style = "E";
  } else {
    PRINTCODES(job, print::escp::CANCEL_CONDENSED);
    PRINTCODES(job, print::escp::PICA);
    PRINTCODES(job, print::escp::ELITE);
  }
  // Comes last because the page numbers are known only after all accounts are printed.
  if (index) PRINT_INDEX(run);
  return OkStatus();
}

// ---------------------------------------------------------------- the ledger summary

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kSumEmpty = "|            |                |                |                     |";
constexpr const char* kSumPicture = "99,99,99,999.99 |";
// Lines kept free on a summary page. After the last test a month takes two lines and the foot
// four, so the foot stays with its table.
constexpr int kSumReserve = 10;

}  // namespace

// The year text is sent without ending its line, so that the page number can follow at column 60
// on the same one.
void ACHD_SUMLEGER(PrintJob& job, const SummaryAccount& a, int page) {
  COMM_PRN(job, 0, true, "Account Name : " + trimRight(a.name));
  const int y = S().OCOMPANY.XFYFROM.year();
  COMM_PRN(job, 0, false, "F.Y.         : " + std::to_string(y) + "-" + std::to_string(y + 1));
  COMM_PRN(job, 60, true, "Page : " + rightAligned(page, 3));
  COMM_PRN(job, 0, true, std::string(kSummaryWidth, '-'));
  for (const char* line : {"|    Month   |     Debit      |     Credit     |       Balance       |",
                           "|------------+----------------+----------------+---------------------|", kSumEmpty})
    COMM_PRN(job, 0, true, line);
}

// Takes the page count by reference and raises it; ACHD_SUMLEGER merely prints the number it is
// given.
void PGHD_SUMLEGER(PrintJob& job, const SummaryAccount& a, int& page) {
  ++page;
  START_PAGE(job);
  CENTRE_PRINT(job, trimBoth(S().OCOMPANY.XCONAME), kSummaryWidth, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, kSummaryTitle, kSummaryWidth, true);
  belowCentred(job);
  BLANK_LINE(job);
  ACHD_SUMLEGER(job, a, page);
}

void PRINT_SUMLEGER(PrintJob& job, const SummaryAccount& a, int& page, bool first) {
  // Three ways to start an account: a new page when little room is left, the first page of the
  // job, or two blank lines further down a page in use. In the last case the heading repeats the
  // current page number.
  if (RET_NEWPG(job, kSumReserve)) {
    pageBreak(job, kSummaryWidth);
    PGHD_SUMLEGER(job, a, page);
  } else if (first) {
    PGHD_SUMLEGER(job, a, page);
  } else {
    BLANK_LINE(job);
    BLANK_LINE(job);
    ACHD_SUMLEGER(job, a, page);
  }
  COMM_PRN(job, 0, true, "|            |           Opening Balance ..... |" + ui::RET_BAL(a.opening) + " |");
  COMM_PRN(job, 0, true, kSumEmpty);
  for (const SummaryMonth& m : a.months) {
    // Tested before each month so that its row and the empty row under it stay together; the new
    // page repeats the account's heading.
    if (RET_NEWPG(job, kSumReserve)) {
      pageBreak(job, kSummaryWidth);
      PGHD_SUMLEGER(job, a, page);
    }
    // The month must be from 1 to 12, as it picks the name by month - 1. Debit, credit and balance
    // come ready from summaryLedgerRows; nothing is added up here.
    COMM_PRN(job, 0, true,
             std::string("| ") + kMonths[m.month - 1] + " - " + std::to_string(m.year) + " |" + TRANSFORM(m.debit, kSumPicture) +
                 TRANSFORM(m.credit, kSumPicture) + ui::RET_BAL(m.balance) + " |");
    COMM_PRN(job, 0, true, kSumEmpty);
  }
  COMM_PRN(job, 0, true, "|------------+----------------+----------------+---------------------|");
  COMM_PRN(job, 0, true, "|      Total |" + TRANSFORM(a.debit, kSumPicture) + TRANSFORM(a.credit, kSumPicture) + "                     |");
  COMM_PRN(job, 0, true, "|Closing Bal.|                |                |" + ui::RET_BAL(a.closing) + " |");
  COMM_PRN(job, 0, true, std::string(kSummaryWidth, '-'));
}

void printSummaryLedger(PrintJob& job, const std::vector<SummaryAccount>& accounts) {
  // One count runs through all accounts, starting at 0 so that the first heading shows 1. An empty
  // list prints nothing.
  int page = 0;
  for (size_t i = 0; i < accounts.size(); ++i) PRINT_SUMLEGER(job, accounts[i], page, i == 0);
}

}  // namespace bahi::reports
