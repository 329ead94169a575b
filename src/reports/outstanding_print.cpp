// The printed pages of the outstanding statements, their selection screens, and their entries in
// the registry of reports.
#include <algorithm>
#include <optional>

#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "reports/outstanding.h"
#include "reports/report.h"
#include "reports/report_print.h"
#include "session/session.h"
#include "ui/formatters.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi::reports {

using console::Console;

namespace {

// Both overloads hand the value to TRANSFORM, so the picture alone fixes the printed width. A
// blank or a bar at the end of a picture is printed as it stands, and the tables below count on
// that for their column widths.
std::string pic(const Decimal& d, const char* picture) { return console::TRANSFORM(d, picture); }
std::string pic(int64_t n, const char* picture) { return console::TRANSFORM(n, picture); }
// An empty date prints as ten blanks, so a row without a due date (vouchers of the books that are
// not bill books) still fills its ten-character column and the bars after it stay in line.
std::string dmy(const Date& d) { return d.empty() ? std::string(10, ' ') : d.dmy(); }
// Gives exactly n characters: a longer text is cut, a shorter one padded on the right. The opening
// balance's bill number "Op.Bal.   " cut to 7 is "Op.Bal.", which just fills the bill number
// column of the FIFO statements.
std::string cut(const std::string& s, size_t n) { return padRight(s.substr(0, std::min(s.size(), n)), n); }
std::string dashes(int width) { return std::string(static_cast<size_t>(width), '-'); }
std::string pendingText(bool dueOnly) { return dueOnly ? "Due Only" : "All Pending"; }

// "Total Outstanding : " with the total, and the closing stars.
void closingTotal(PrintJob& job, const Decimal& total, int width) {
  // The picture groups digits in lakhs and crores and has room for nine digits before the decimal
  // point. The stars are centred on the width passed in, so the caller must give the width its own
  // table is printed with.
  COMM_PRN(job, 0, true, "Total Outstanding : " + pic(total, "99,99,99,999.99"));
  CENTRE_PRINT(job, "*****", width, false);
  belowCentred(job);
}

// ---------------------------------------------------------------- party-wise (OSREPOI)

constexpr const char* kPwHeads = "|   Date   | Type |    No.   | Bill Amount |   Outstanding  |  Due Dt  |Late |     Remarks     |";
// The cells are 10, 6, 10, 13, 16, 10, 5 and 17 wide, which with nine bars makes the 96 of
// kPartyWiseWidth. The pictures and fills in printPartyWise are cut to these widths, so a changed
// column must be changed in the headings, the rules and the row together.
constexpr const char* kPwRule = "|----------+------+----------+-------------+----------------+----------+-----+-----------------|";
constexpr const char* kPwBlank = "|          |      |          |             |                |          |     |                 |";
// The first cell runs over the date, type, number and bill amount columns: 10 + 6 + 10 + 13 and
// the three bars between them are 42. That puts the party's total right under the Outstanding
// column.
constexpr const char* kPwTotalRule = "|------------------------------------------+----------------+----------+-----+-----------------|";
constexpr const char* kPwTotal = "|             T O T A L........            |";
constexpr const char* kPwTotalEnd = "|          |     |                 |";

// ---------------------------------------------------------------- register (OSREPOII)

constexpr const char* kRgHeads[] = {
    "|                Party Name             |   Date   | Doc  |    Doc   |    Bill     |  Outstanding | Due Date |Over |    Remarks    |",
    "|                                       |          | Type |    No.   |   Amount    |    Amount    |          | Due |               |",
    "|                                       |          |      |          |             |              |          |Days |               |",
    "|---------------------------------------+----------+------+----------+-------------+--------------+----------+-----+---------------|",
    "|                                       |          |      |          |             |              |          |     |               |",
};
// Keeps all the column bars, unlike the party-wise total line, and stops just before the
// Outstanding column. The 14-character total and kRgTotalEnd complete the 132 columns.
constexpr const char* kRgTotal = "|                           T O T A L...|          |      |          |             |";
constexpr const char* kRgTotalEnd = "|          |     |               |";
constexpr const char* kRgEmpty =
    "|                                       |          |      |          |             |              |          |     |               |";

// ---------------------------------------------------------------- FIFO (OSFIFO, OSFIFO2)

constexpr const char* kF1Heads[] = {
    "|               Party Name             | Book | Bill Date| Due Date |Bill No.|   Bill Amount  |   Amount O/s   |      Remarks      |",
    "|--------------------------------------+------+----------+----------+--------+----------------+----------------+-------------------|",
    "|                                      |      |          |          |        |                |                |                   |",
};
// Follows a 39-character start (bar, blank and 37 characters of telephone numbers). It ends in a
// bar and a blank because the caller still adds the 18 blanks of the remarks column and the last
// bar.
constexpr const char* kF1TeleEnd = "|      |          |          |        |                |                | ";
constexpr const char* kF1PartyRule =
    "|                                      |      |          |          |        |----------------+----------------|                   |";
constexpr const char* kF1PartyTotal = "|                                      |      |          |          | TOTAL. |";
// The first cell spans the five columns before the amounts: 38 + 6 + 10 + 10 + 8 and four bars are
// 76. The two grand totals then stand under the amount columns.
constexpr const char* kF1GrandRule =
    "|----------------------------------------------------------------------------+----------------+----------------+-------------------|";
constexpr const char* kF1GrandTotal = "|                                                          GRAND TOTAL ..... |";

// The narrow table has no book, due date or remarks column and shows the days over due instead.
// Its cells of 37, 8, 8, 16, 16 and 4 with seven bars make the 96 of kFifo2Width.
constexpr const char* kF2Heads[] = {
    "|               Party Name            |Bill Dt.|Bill No.|   Bill Amount  |   Amount O/s   |Over|",
    "|                                     |        |        |                |                |Due |",
    "|-------------------------------------+--------+--------+----------------+----------------+----|",
    "|                                     |        |        |                |                |    |",
};
// Closed with its own last bar, unlike kF1TeleEnd, so nothing may be added after it.
constexpr const char* kF2TeleEnd = "|        |        |                |                |    |";
constexpr const char* kF2PartyRule = "|                                     |        |        |----------------+----------------|    |";
constexpr const char* kF2PartyTotal = "|                                     |        | TOTAL. |";
constexpr const char* kF2GrandRule = "|-------------------------------------------------------+----------------+----------------+----|";
constexpr const char* kF2GrandTotal = "|                                     GRAND TOTAL ..... |";

// The picture includes the blank and the bar that close a 16-wide cell. A caller that uses it must
// not add a bar of its own: two amounts printed one after the other already make two closed
// columns.
constexpr const char* kAmt16 = "99,99,99,999.99 |";

// ---------------------------------------------------------------- bills of a period (BILLOS)

constexpr const char* kBoHeads[] = {
    "|   Date   |   Bill No. |                Party Name               |  O/S. Amount   | Due Date |",
    "|----------+------------+-----------------------------------------+----------------+----------|",
    "|          |            |                                         |                |          |",
};
constexpr const char* kBoEmpty = "|          |            |                                         |                |          |";
// The first cell covers date, bill number and party name (10 + 12 + 41 and two bars are 65), so
// that the total falls under the O/S. Amount column.
constexpr const char* kBoTotalRule = "|-----------------------------------------------------------------+----------------+----------|";
constexpr const char* kBoTotal = "|                                                     Total ..... |";

}  // namespace

std::string partyWiseTitle(OsSide side) {
  return side == OsSide::Receivable ? "Partywise Outstanding Receivable" : "Partywise Outstanding Payable";
}
std::string registerTitle(OsSide side) {
  return side == OsSide::Receivable ? "Billwise Outstanding Receivable" : "Billwise Outstanding Payable";
}
std::string billOsTitle(OsSide side) {
  return std::string("BILLWISE OUTSTANDING REPORT") + (side == OsSide::Receivable ? " (RECEIVABLE)" : " (PAYABLE)");
}

// ---------------------------------------------------------------- OSREPOI

void printPartyWise(PrintJob& job, const BillwiseOptions& o, const std::vector<OsParty>& parties) {
  // Goes through the parties once. The title goes on top of a page, while the block of date, party
  // name and column heads starts a party; without page breaks several blocks can follow one
  // another on one page under a single title.
  const int w = kPartyWiseWidth;
  const std::string title = partyWiseTitle(o.side);
  int page = 0;
  // Takes page by reference, so page must be set before the call. A null party prints a blank name
  // of the same width, which keeps the text after it in its place.
  auto block = [&](const OsParty* p) {
    COMM_PRN(job, 0, true, "As on Date : " + o.asOn.dmy());
    // The false flag leaves the line open, so that the page number of the next call lands at
    // column 86 of the same line, ten columns from the right edge.
    COMM_PRN(job, 0, false, "Party Name : " + padRight(p ? p->name : std::string(), 40) + "  " + pendingText(o.dueOnly));
    COMM_PRN(job, 86, true, "Page : " + pageNo(page));
    COMM_PRN(job, 0, true, dashes(w));
    for (const char* line : {kPwHeads, kPwRule, kPwBlank}) COMM_PRN(job, 0, true, line);
  };
  auto heading = [&](const OsParty* p) {
    titleBlock(job, title, w);
    block(p);
  };
  // Tells whether a party has been printed yet, which is not the same as being past the first
  // entry of the list: billwiseRows keeps parties that have no rows, and those are passed over
  // without touching the flag.
  bool any = false;
  Decimal grand = Decimal::fromUnits(0, 2);
  for (const OsParty& p : parties) {
    if (p.rows.empty()) continue;
    if (o.pageBreak) {
      // Each party on pages of its own, counted from 1.
      if (any) newPage(job);
      page = 1;
      heading(&p);
    } else if (!any) {
      // Without page breaks the first printed party still needs the title and page 1. Later ones
      // take one of the two branches below: a new page with title when 12 lines are not to be had,
      // otherwise only their block, under the same page number.
      page = 1;
      heading(&p);
    } else if (RET_NEWPG(job, 12)) {
      // newPage is enough here because the dashes after the previous party have already closed its
      // table. Inside a party pageBreak is used instead, which is given the width as the table is
      // still open at that point.
      newPage(job);
      ++page;
      heading(&p);
    } else {
      block(&p);
    }
    any = true;
    for (const OsRow& r : p.rows) {
      // This is the only page check within a party. The total rule, total, dashes and blank line
      // that follow the last row, and the closing total after the last party, are printed without
      // one, so the 8 lines asked for must leave room for them as well.
      if (RET_NEWPG(job, 8)) {
        pageBreak(job, w);
        ++page;
        heading(&p);
      }
      // The row follows the cells of kPwRule: the amount picture gives 13 characters, the
      // outstanding 16 and the days 5, each with its closing blank. The 17 blanks are the remarks
      // column, left free for writing by hand or otherwise.
      COMM_PRN(job, 0, true,
               "|" + dmy(r.date) + "| " + posting::RET_BOOK(r.book) + "|" + r.docNo + "|" + pic(r.amount, "99,99,999.99 ") +
                   "|" + pic(r.outstanding, "99,99,99,999.99 ") + "|" + dmy(r.due) + "|" + pic(r.daysLate, "9999 ") + "|" +
                   std::string(17, ' ') + "|");
    }
    COMM_PRN(job, 0, true, kPwTotalRule);
    COMM_PRN(job, 0, true, kPwTotal + pic(p.total, "99,99,99,999.99 ") + kPwTotalEnd);
    COMM_PRN(job, 0, true, dashes(w));
    BLANK_LINE(job);
    grand += p.total;
  }
  if (!any) {
    // Nothing outstanding: the heading alone (of the party asked for, when one was).
    page = 1;
    // With an empty list or several parties the name stays blank. A list of one is named even when
    // no party was asked for, since the side may simply hold a single account. No closing total is
    // printed in this case.
    heading(parties.size() == 1 ? &parties.front() : nullptr);
    return;
  }
  closingTotal(job, grand, w);
}

// ---------------------------------------------------------------- OSREPOII

void printBillwiseRegister(PrintJob& job, const BillwiseOptions& o, const std::vector<OsParty>& parties) {
  // Prints one table through all the parties, with the heading repeated on every new page. The
  // heading comes before the loop, so a register with nothing outstanding still shows its title,
  // date and column heads.
  const int w = kRegisterWidth;
  int page = 0;
  auto heading = [&] {
    // The heading counts the pages itself. It must therefore be called exactly once for each page;
    // starting from 0, the first call prints page 1.
    ++page;
    titleBlock(job, registerTitle(o.side), w);
    COMM_PRN(job, 0, true, "As On Date  : " + o.asOn.dmy());
    COMM_PRN(job, 0, false, pendingText(o.dueOnly));
    COMM_PRN(job, w - 10, true, "Page : " + pageNo(page));
    COMM_PRN(job, 0, true, dashes(w));
    for (const char* line : kRgHeads) COMM_PRN(job, 0, true, line);
  };
  heading();
  Decimal grand = Decimal::fromUnits(0, 2);
  for (const OsParty& p : parties) {
    if (p.rows.empty()) continue;
    for (size_t i = 0; i < p.rows.size(); ++i) {
      if (RET_NEWPG(job, 8)) {
        pageBreak(job, w);
        heading();
      }
      const OsRow& r = p.rows[i];
      // The name stands only on the party's first row; later rows get 39 blanks in its place. The
      // index runs on over a page break, so rows carried to the next page have no name there.
      const std::string name = i == 0 ? "| " + cut(p.name, 38) + "|" : "|" + std::string(39, ' ') + "|";
      COMM_PRN(job, 0, true,
               name + dmy(r.date) + "| " + posting::RET_BOOK(r.book) + "|" + r.docNo + "|" + pic(r.amount, "99,99,999.99 ") +
                   "|" + pic(r.outstanding, "999,99,999.99 ") + "|" + dmy(r.due) + "|" + pic(r.daysLate, "9999 ") + "|" +
                   std::string(15, ' ') + "|");
    }
    // With a single row the total would only repeat that row's outstanding amount, so the total
    // line is kept for parties with two or more rows. The blank table line after it separates the
    // parties in both cases.
    if (p.rows.size() > 1) COMM_PRN(job, 0, true, kRgTotal + pic(p.total, "999,99,999.99 ") + kRgTotalEnd);
    COMM_PRN(job, 0, true, kRgEmpty);
    grand += p.total;
  }
  COMM_PRN(job, 0, true, dashes(w));
  // A grand total of zero, as when no party has rows, ends the register at the dashes.
  if (!grand.isZero()) {
    BLANK_LINE(job);
    closingTotal(job, grand, w);
  }
}

// ---------------------------------------------------------------- OSFIFO, OSFIFO2

namespace {

// Shared by both FIFO statements: the width decides which column heads are printed, and any width
// other than kFifoWidth gets the narrow ones. The page counter belongs to the caller and goes up
// by one at each call.
void fifoHeading(PrintJob& job, const FifoOptions& o, int& page, int width) {
  ++page;
  titleBlock(job, kFifoTitle, width);
  COMM_PRN(job, 0, false, "As On Date : " + o.asOn.dmy());
  COMM_PRN(job, width - 10, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, dashes(width));
  if (width == kFifoWidth)
    for (const char* line : kF1Heads) COMM_PRN(job, 0, true, line);
  else
    for (const char* line : kF2Heads) COMM_PRN(job, 0, true, line);
}

}  // namespace

// Prints the postings each balance was spread over, as fifoRows worked them out; nothing is
// allocated here. Party totals are taken from the party and only the two grand totals are added
// up.
void printFifo(PrintJob& job, const FifoOptions& o, const std::vector<FifoParty>& parties) {
  const int w = kFifoWidth;
  // The remarks column is 19 wide. The blank that starts it is written separately in the rows and
  // totals and is part of kF1TeleEnd in the telephone line, hence 18 here.
  const std::string remarks(18, ' ');
  int page = 0;
  fifoHeading(job, o, page, w);
  Decimal grandAmount = Decimal::fromUnits(0, 2), grandOs = Decimal::fromUnits(0, 2);
  for (const FifoParty& p : parties) {
    for (size_t i = 0; i < p.rows.size(); ++i) {
      // Eight lines is what can follow without another check: the row, its telephone line, three
      // lines of party total and, after the last party, three closing lines.
      if (RET_NEWPG(job, 8)) {
        pageBreak(job, w);
        fifoHeading(job, o, page, w);
      }
      const FifoRow& r = p.rows[i];
      // There is no bar between the amounts because kAmt16 brings its own. The cells add up to
      // 132: 38, 6, 10, 10, 8, 16, 16 and 19 with nine bars.
      COMM_PRN(job, 0, true,
               "| " + (i == 0 ? cut(p.name, 37) : std::string(37, ' ')) + "| " + posting::RET_BOOK(r.book) + "|" +
                   dmy(r.date) + "|" + dmy(r.due) + "| " + cut(r.billNo, 7) + "|" + pic(r.amount, kAmt16) +
                   pic(r.outstanding, kAmt16) + " " + remarks + "|");
      // The telephone numbers go under the name, between the party's first and second row. A party
      // without any gets the line all the same, blank but for the bars.
      if (i == 0) COMM_PRN(job, 0, true, "| " + cut(p.phones, 37) + kF1TeleEnd + remarks + "|");
    }
    // Tested on both totals, so the lines are left out only when the amount and the outstanding
    // total are both zero.
    if (!p.amountTotal.isZero() || !p.outstandingTotal.isZero()) {
      COMM_PRN(job, 0, true, kF1PartyRule);
      COMM_PRN(job, 0, true,
               kF1PartyTotal + pic(p.amountTotal, kAmt16) + pic(p.outstandingTotal, kAmt16) + " " + remarks + "|");
      COMM_PRN(job, 0, true, kF1PartyRule);
    }
    grandAmount += p.amountTotal;
    grandOs += p.outstandingTotal;
  }
  COMM_PRN(job, 0, true, kF1GrandRule);
  COMM_PRN(job, 0, true, kF1GrandTotal + pic(grandAmount, kAmt16) + pic(grandOs, kAmt16) + " " + remarks + "|");
  COMM_PRN(job, 0, true, dashes(w));
}

// Works like printFifo on the same rows, in 96 columns: the voucher's book and due date are
// dropped and the days over due are added.
void printFifo2(PrintJob& job, const FifoOptions& o, const std::vector<FifoParty>& parties) {
  const int w = kFifo2Width;
  int page = 0;
  fifoHeading(job, o, page, w);
  Decimal grandAmount = Decimal::fromUnits(0, 2), grandOs = Decimal::fromUnits(0, 2);
  for (const FifoParty& p : parties) {
    for (size_t i = 0; i < p.rows.size(); ++i) {
      if (RET_NEWPG(job, 8)) {
        pageBreak(job, w);
        fifoHeading(job, o, page, w);
      }
      const FifoRow& r = p.rows[i];
      // The date column is 8 wide here, so the date comes from CTOD2 and not from dmy, whose ten
      // characters would push the rest of the row to the right.
      COMM_PRN(job, 0, true,
               "| " + (i == 0 ? cut(p.name, 36) : std::string(36, ' ')) + "|" + ui::CTOD2(r.date) + "| " +
                   cut(r.billNo, 7) + "|" + pic(r.amount, kAmt16) + pic(r.outstanding, kAmt16) +
                   pic(static_cast<int64_t>(r.overDue), "9999") + "|");
      // The line is printed only when there are telephone numbers, which is where this statement
      // differs from the wide one.
      if (i == 0 && !p.phones.empty()) COMM_PRN(job, 0, true, "| " + cut(p.phones, 36) + kF2TeleEnd);
    }
    if (!p.amountTotal.isZero() || !p.outstandingTotal.isZero()) {
      COMM_PRN(job, 0, true, kF2PartyRule);
      COMM_PRN(job, 0, true, kF2PartyTotal + pic(p.amountTotal, kAmt16) + pic(p.outstandingTotal, kAmt16) + "    |");
      COMM_PRN(job, 0, true, kF2PartyRule);
    }
    grandAmount += p.amountTotal;
    grandOs += p.outstandingTotal;
  }
  COMM_PRN(job, 0, true, kF2GrandRule);
  COMM_PRN(job, 0, true, kF2GrandTotal + pic(grandAmount, kAmt16) + pic(grandOs, kAmt16) + "    |");
  COMM_PRN(job, 0, true, dashes(w));
}

// ---------------------------------------------------------------- BILLOS

void printBillOs(PrintJob& job, const BillOsOptions& o, const std::vector<BillOsRow>& rows) {
  // One line a bill in the order received, with no party totals: the rows are in date order, so
  // the bills of one party need not stand together.
  const int w = kBillOsWidth;
  int page = 0;
  auto heading = [&] {
    ++page;
    titleBlock(job, billOsTitle(o.side), w);
    COMM_PRN(job, 0, true, "As On Date  : " + o.asOn.dmy());
    COMM_PRN(job, 0, false, "Period From : " + o.from.dmy() + " To " + o.to.dmy());
    COMM_PRN(job, w - 10, true, "Page : " + pageNo(page));
    COMM_PRN(job, 0, true, dashes(w));
    for (const char* line : kBoHeads) COMM_PRN(job, 0, true, line);
  };
  heading();
  Decimal total = Decimal::fromUnits(0, 2);
  for (const BillOsRow& r : rows) {
    if (RET_NEWPG(job, 8)) {
      pageBreak(job, w);
      heading();
    }
    COMM_PRN(job, 0, true,
             "|" + dmy(r.date) + "| " + cut(r.billNo, 11) + "| " + cut(r.party, 40) + "|" + pic(r.outstanding, kAmt16) +
                 dmy(r.due) + "|");
    // Each bill takes two lines, itself and this blank one. With the three closing lines that
    // makes five, within the 8 asked for before the bill.
    COMM_PRN(job, 0, true, kBoEmpty);
    total += r.outstanding;
  }
  COMM_PRN(job, 0, true, kBoTotalRule);
  COMM_PRN(job, 0, true, kBoTotal + pic(total, kAmt16) + "          |");
  COMM_PRN(job, 0, true, dashes(w));
}

// ---------------------------------------------------------------- option values

namespace {

// choiceOption is given the two words the option is registered with, and its failure goes back to
// the caller. A third side would need its word here, in the registration and in sideChoices.
Result<OsSide> sideOption(const OptionValues& v) {
  BAHI_ASSIGN_OR_RETURN(std::string s, choiceOption(v, "side", {"receivable", "payable"}));
  return s == "payable" ? OsSide::Payable : OsSide::Receivable;
}

// An account code as typed ("12") in the form the tables hold ("   12"); "" stays "".
Result<std::string> codeOption(const std::string& text, const std::string& name) {
  // Trimming comes first, so an option of blanks counts as not given. The digits are checked
  // before the code is brought to five places. The name serves only the message: "12a" in the list
  // of parties is refused as --parties takes account codes of digits, not "12a".
  const std::string t = trimBoth(text);
  if (t.empty()) return std::string();
  if (!ui::isDigitsCode(console::Value(t))) return Status(Code::Invalid, "--" + name + " takes account codes of digits, not \"" + t + "\"");
  return ui::normaliseCode(console::Value(t), 5);
}

// An option that is absent reads the same as an empty one, which codeOption and the list of
// parties both take as every party.
std::string valueOf(const OptionValues& v, const std::string& name) {
  auto it = v.find(name);
  return it == v.end() ? std::string() : it->second;
}

// The register is registered without party and pagebreak, so with partyWise false they are not
// read and keep their defaults: every party, and a page break setting that printBillwiseRegister
// does not use.
Result<BillwiseOptions> billwiseOptionsOf(const OptionValues& v, bool partyWise) {
  BillwiseOptions o;
  BAHI_ASSIGN_OR_RETURN(o.side, sideOption(v));
  BAHI_ASSIGN_OR_RETURN(std::string pending, choiceOption(v, "pending", {"all", "due"}));
  o.dueOnly = pending == "due";
  BAHI_ASSIGN_OR_RETURN(o.asOn, dateOption(v, "date", S().today()));
  if (partyWise) {
    BAHI_ASSIGN_OR_RETURN(o.party, codeOption(valueOf(v, "party"), "party"));
    BAHI_ASSIGN_OR_RETURN(o.pageBreak, flagOption(v, "pagebreak"));
  }
  return o;
}

Result<FifoOptions> fifoOptionsOf(const OptionValues& v) {
  FifoOptions o;
  BAHI_ASSIGN_OR_RETURN(o.side, sideOption(v));
  BAHI_ASSIGN_OR_RETURN(o.party, codeOption(valueOf(v, "party"), "party"));
  BAHI_ASSIGN_OR_RETURN(o.asOn, dateOption(v, "date", S().today()));
  return o;
}

Result<BillOsOptions> billOsOptionsOf(const OptionValues& v) {
  BillOsOptions o;
  BAHI_ASSIGN_OR_RETURN(o.side, sideOption(v));
  BAHI_ASSIGN_OR_RETURN(o.asOn, dateOption(v, "date", S().today()));
  BAHI_ASSIGN_OR_RETURN(o.from, dateOption(v, "from", S().OCOMPANY.XFYFROM));
  BAHI_ASSIGN_OR_RETURN(o.to, dateOption(v, "to", proposedDate()));
  // Equal dates pass and give a period of one day.
  if (o.to < o.from) return Status(Code::Invalid, "--to may not be before --from");
  const std::string parties = valueOf(v, "parties");
  // Splits at the commas and skips empty pieces. "12,,7" is 5 long: start 0 gives "   12", start 3
  // gives nothing, start 4 finds no comma and takes "7" up to the end as "    7", and start
  // becomes 6, which ends the loop. An empty text makes one pass and leaves the list empty,
  // meaning every party.
  for (size_t start = 0; start <= parties.size();) {
    size_t comma = parties.find(',', start);
    if (comma == std::string::npos) comma = parties.size();
    BAHI_ASSIGN_OR_RETURN(std::string code, codeOption(parties.substr(start, comma - start), "parties"));
    if (!code.empty()) o.parties.push_back(code);
    start = comma + 1;
  }
  return o;
}

// ---------------------------------------------------------------- the screens

const std::vector<std::string>& sideChoices() {
  // The screens compare the chosen text with these entries by position: the first is the starting
  // value and the second is tested for. The order here must therefore stay as it is, also in the
  // two lists below.
  static const std::vector<std::string> c = {"Receivable", "Payable"};
  return c;
}
const std::vector<std::string>& pendingChoices() {
  static const std::vector<std::string> c = {"All Pending", "Due Only"};
  return c;
}
const std::vector<std::string>& partyChoices() {
  static const std::vector<std::string> c = {"All Party", "Selected Party"};
  return c;
}

OsSide sideFrom(const std::string& chosen) { return chosen == sideChoices()[1] ? OsSide::Payable : OsSide::Receivable; }

// The party's code asked at (20, 20) with its look-up; "" on Esc or an empty code.
std::string askParty() {
  // Reads one code with a look-up on the account master. The empty result means the question was
  // given up, and the caller has to test for it, because an empty party in the options stands for
  // every party.
  Console& con = S().con();
  std::string code(5, ' ');
  con.SAY(20, 20, "Party : ");
  console::GetList form(con);
  form.get(20, 28, code, "99999")
      .when([](console::Get& g) { return ui::TB_HELP(ui::kAccountHelp, g); })
      .valid([](console::Get& g) { return ui::VALID_FILE(g, "ACMAST", "ACNAME", "ACCODE", "Account Code.", 8); })
      .reader(ui::HELPREADER);
  console::READMODAL(form);
  // The last key must be looked at straight after READMODAL. An Esc counts even when a code has
  // been typed.
  if (con.LASTKEY() == console::K_ESC || trimBoth(code).empty()) return {};
  return ui::normaliseCode(console::Value(code), 5);
}

// Reads the rows, asks the printing type and prints them.
template <class Rows, class Print>
void runReport(Rows rows, const std::string& style, const std::string& title, Print print) {
  // The rows were read while the arguments were evaluated, so a failure is reported before the
  // printing type is asked for. The print callbacks hold the options by reference, which is sound
  // because printing ends before this returns.
  if (!ui::reportFailure(rows.status())) return;
  const int type = printingType();
  printAs(type, style, title, [&](PrintJob& job) { print(job, *rows); });
}

// Serves OSREPOI and OSREPOII. The register's form does not ask for party or page break, so those
// two keep their starting values and no party is asked for later.
void billwiseScreen(bool partyWise) {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("Printing PartyWise OutStanding Report");
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  static const std::vector<std::string> breaks = {"With Page Break", "Without Page Break"};
  // The form writes the chosen texts into these strings, so they stand outside the block that
  // holds the form. Each starts as the first entry of its list.
  std::string side = sideChoices()[0], pending = pendingChoices()[0], who = partyChoices()[0], brk = breaks[0];
  BillwiseOptions o;
  o.asOn = S().today();
  {
    const std::string& colour = S().OCOMPANY.XLISTCOLOR;
    console::GetList form(con);
    if (partyWise) {
      form.listBox(12, 5, side, sideChoices(), "", 15, 16, colour);
      form.listBox(12, 20, pending, pendingChoices(), "", 15, 32, colour);
      form.listBox(12, 36, who, partyChoices(), "", 15, 51, colour);
      form.listBox(12, 55, brk, breaks, "", 15, 74, colour);
    } else {
      form.listBox(12, 20, side, sideChoices(), "", 15, 31, colour);
      form.listBox(12, 40, pending, pendingChoices(), "", 15, 53, colour);
    }
    con.SAY(18, 20, "As On Date : ");
    form.get(18, 33, o.asOn);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  o.side = sideFrom(side);
  o.dueOnly = pending == pendingChoices()[1];
  o.pageBreak = brk == breaks[0];
  if (partyWise && who == partyChoices()[1]) {
    o.party = askParty();
    // Leaving here matters: going on with an empty code would print every party after the user had
    // asked for one.
    if (o.party.empty()) return;
  }
  if (partyWise)
    runReport(billwiseRows(o), "E", partyWiseTitle(o.side),
              [&](PrintJob& job, const std::vector<OsParty>& p) { printPartyWise(job, o, p); });
  else
    runReport(billwiseRows(o), "C", registerTitle(o.side),
              [&](PrintJob& job, const std::vector<OsParty>& p) { printBillwiseRegister(job, o, p); });
}

// Both FIFO statements share this screen and the rows; wide chooses only the printed form and its
// style.
void fifoScreen(bool wide) {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE(std::string("** PRINTING ") + kFifoTitle + " **");
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  std::string side = sideChoices()[0], who = partyChoices()[0];
  FifoOptions o;
  o.asOn = S().today();
  {
    const std::string& colour = S().OCOMPANY.XDLISTCOLOR;
    console::GetList form(con);
    form.listBox(14, 10, side, sideChoices(), "", 18, 30, colour);
    form.listBox(14, 40, who, partyChoices(), "", 18, 60, colour);
    con.SAY(18, 10, "As On Date : ");
    form.get(18, 23, o.asOn);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  o.side = sideFrom(side);
  if (who == partyChoices()[1]) {
    std::optional<console::Value> party = ui::SEL_FILE("ACMAST", "ACNAME", "ACCODE");
    // No selection ends the routine, for otherwise the empty party in the options would mean a
    // statement of every party.
    if (!party) return;
    // Brings the picked value to the five-character form in which the tables hold account codes,
    // as codeOption does for a typed one.
    o.party = ui::normaliseCode(*party, 5);
  }
  if (wide)
    runReport(fifoRows(o), "C", kFifoTitle, [&](PrintJob& job, const std::vector<FifoParty>& p) { printFifo(job, o, p); });
  else
    runReport(fifoRows(o), "E", kFifoTitle, [&](PrintJob& job, const std::vector<FifoParty>& p) { printFifo2(job, o, p); });
}

}  // namespace

void OSREPOI() { billwiseScreen(true); }
void OSREPOII() { billwiseScreen(false); }
void OSFIFO() { fifoScreen(true); }
void OSFIFO2() { fifoScreen(false); }

// Asks in three steps: side, parties and as-on date in one form, then the accounts if selected
// ones are wanted, then the period. Giving up at any step leaves without reading the books.
void BILLOS() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING BILLWISE OUTSTANDING REPORT **");
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  std::string side = sideChoices()[0], who = partyChoices()[0];
  BillOsOptions o;
  o.asOn = S().today();
  {
    const std::string& colour = S().OCOMPANY.XLISTCOLOR;
    console::GetList form(con);
    form.listBox(14, 10, side, sideChoices(), "", 17, 30, colour);
    form.listBox(14, 40, who, partyChoices(), "", 17, 60, colour);
    con.SAY(18, 20, "As On Date : ");
    form.get(18, 33, o.asOn);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  o.side = sideFrom(side);
  if (who == partyChoices()[1]) {
    // Nothing picked is nothing to print.
    for (const console::Value& code : ui::SEL_MULFILE("ACMAST", "ACNAME", "ACCODE")) o.parties.push_back(ui::normaliseCode(code, 5));
    // An empty list in the options stands for every party, so an empty selection must stop here
    // and not reach billOsRows.
    if (o.parties.empty()) return;
  }
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  runReport(billOsRows(o), "E", billOsTitle(o.side), [&](PrintJob& job, const std::vector<BillOsRow>& rows) { printBillOs(job, o, rows); });
}

// ---------------------------------------------------------------- the registry

void registerOutstandingReports() {
  // The names are the keys under which the option functions above look up the values, and the
  // allowed words must match their lists. These four descriptions are shared by the reports below.
  const ReportOption side{"side", "receivable or payable", "receivable"};
  const ReportOption pending{"pending", "all (every pending posting) or due (only those due by the date)", "all"};
  const ReportOption date{"date", "as on, dd/mm/yyyy (default: today)", ""};
  const ReportOption party{"party", "account code of one party (default: every party of the side)", ""};
  // Options are read first, then the rows, then the text is printed. A failure in either of the
  // first two returns its status before this report has written a line to the job.
  registerReport(reportDef("OSREPOI", "Partywise Outstanding (bill-wise)",
                           {side, pending, party, {"pagebreak", "yes: each party on pages of its own; no", "yes"}, date},
                           kPartyWiseWidth, [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(BillwiseOptions o, billwiseOptionsOf(v, true));
                             BAHI_ASSIGN_OR_RETURN(std::vector<OsParty> p, billwiseRows(o));
                             printPartyWise(job, o, p);
                             return OkStatus();
                           }));
  registerReport(reportDef("OSREPOII", "Billwise Outstanding Register", {side, pending, date}, kRegisterWidth,
                           [](PrintJob& job, const OptionValues& v) -> Status {
                             // False goes with the option list of this report, which has neither
                             // party nor pagebreak.
                             BAHI_ASSIGN_OR_RETURN(BillwiseOptions o, billwiseOptionsOf(v, false));
                             BAHI_ASSIGN_OR_RETURN(std::vector<OsParty> p, billwiseRows(o));
                             printBillwiseRegister(job, o, p);
                             return OkStatus();
                           }));
  // The two FIFO registrations differ only in name, width and print function; options and rows
  // come from the same code, so both show the same figures for the same options.
  registerReport(reportDef("OSFIFO", "Outstanding (FIFO)", {side, party, date}, kFifoWidth,
                           [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(FifoOptions o, fifoOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(std::vector<FifoParty> p, fifoRows(o));
                             printFifo(job, o, p);
                             return OkStatus();
                           }));
  registerReport(reportDef("OSFIFO2", "Outstanding (FIFO) II", {side, party, date}, kFifo2Width,
                           [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(FifoOptions o, fifoOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(std::vector<FifoParty> p, fifoRows(o));
                             printFifo2(job, o, p);
                             return OkStatus();
                           }));
  // The empty defaults of the dates are filled in by billOsOptionsOf, and the descriptions here
  // have to agree with what it puts in.
  registerReport(reportDef("BILLOS", "Billwise Outstanding of a Period",
                           {side,
                            {"parties", "account codes separated by commas (default: every party)", ""},
                            date,
                            {"from", "first day of the period (default: the year's first day)", ""},
                            {"to", "last day of the period (default: today, or the year's last day when today is later)", ""}},
                           kBillOsWidth, [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(BillOsOptions o, billOsOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(std::vector<BillOsRow> rows, billOsRows(o));
                             printBillOs(job, o, rows);
                             return OkStatus();
                           }));
}

}  // namespace bahi::reports
