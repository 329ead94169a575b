// The printed pages of Forms 201 A, 201 B and 201 C, the tax summaries, the tax discrepancy and the
// declaration-form register, their selection screens, and their entries in the registry.
#include <algorithm>
#include <optional>
#include <tuple>

#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "reports/report.h"
#include "reports/report_print.h"
#include "reports/vat_returns.h"
#include "session/session.h"
#include "ui/formatters.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi::reports {

using console::Console;

namespace {

// ---------------------------------------------------------------- common pieces

constexpr const char* kAmount14 = "999,99,999.99 ";   // Forms 201 A/B
// The blank at the end of a picture is part of its column: 15 places of figure and one blank fill
// the 16 dashes between two bars. Changing a picture's length shifts the bars after it away from
// those of the heading texts.
constexpr const char* kAmount16 = "99,99,99,999.99 "; // the other reports
// Fifteen places, three of them decimals, for the four quantity columns of Form 201 C.
constexpr const char* kQty15 = "999,99,999.999 ";

// Shorthand for a figure in one of the pictures here; the result's width comes from the picture,
// so the line builders below add it without padding.
std::string fmt(const Decimal& d, const char* picture) { return console::TRANSFORM(d, picture); }
// Cuts first and pads second, so the result has exactly `width` bytes whatever comes in: with
// width 5, "ABCDEFG" gives "ABCDE" and "AB" gives "AB" and three blanks. The table lines count on
// this to keep their bars under those of the headings.
std::string fit(std::string_view s, size_t width) { return padRight(s.substr(0, std::min(s.size(), width)), width); }
// The zero that money totals start from, with two decimals.
Decimal z2() { return Decimal::fromUnits(0, 2); }
// The same for quantities, with three decimals.
Decimal z3() { return Decimal::fromUnits(0, 3); }
// The company name without its outer blanks, so that centring counts the name alone.
std::string coName() { return trimBoth(S().OCOMPANY.XCONAME); }

// A centred line; consecutive ones follow each other, and belowCentred ends the last of them
// before other lines.
void centred(PrintJob& job, const std::string& text, int width, bool emphasised) {
  CENTRE_PRINT(job, text, width, emphasised);
}

// A centred line straight after other lines: text printing centres on the line after the row it
// is on (the graphics printer writes where it stands).
void aboveCentred(PrintJob& job) {
  // Taking back one row makes the next centred line land directly under the last plain one.
  // Callers leave this out when roomFor has just begun a page, since no plain line stands above
  // the heading there.
  if (job.type != kGraphicsPrinting) --job.row;
}

// Before the declaration: a new page when fewer than `reserved` lines are left (two blank lines
// at the top of a graphics page). True when a page was begun.
bool roomFor(PrintJob& job, int reserved) {
  // False means that the lines fit and the job still stands below the last line printed. A caller
  // that goes on with a centred line must then call aboveCentred itself.
  if (!RET_NEWPG(job, reserved)) return false;
  newPage(job);
  if (job.type == kGraphicsPrinting) {
    BLANK_LINE(job);
    BLANK_LINE(job);
  }
  return true;
}

// ---------------------------------------------------------------- Forms 201 A and 201 B

constexpr const char* kSrTax = "| Sr. |   Tax  |  Date  |";
// Must stay as long as kSrTax, 25 characters, because kindHeads puts it in place of that many
// characters of a finished heading line.
constexpr const char* kSrRetail = "| Sr. | Retail |  Date  |";

// The sale and purchase headings differ in wording but share one column grid of 158 places: 5, 8,
// 8, 31, 12, 31, 10 and three times 14, with eleven bars. A change of one column has to be made in
// all the kItems texts and in printForm201WithItems.
constexpr const char* kItemsSale1 =
    "| Sr. |   Tax  |  Date  |     Name with R.C.No.of the registered     |                           Turnover of sale of "
    "taxable goods                           |";
constexpr const char* kItemsSale2 =
    "| No. | Invoice|        |         dealer to whom goods sold          |                                                "
    "                                       |";
constexpr const char* kItemsPurchase1 =
    "| Sr. |   Tax  |  Date  |     Name with R.C.No.of the registered     |                           Turnover of Purchase "
    "of taxable goods                       |";
constexpr const char* kItemsPurchase2 =
    "| No. | Invoice|        |         dealer to whom goods Purchases     |                                                "
    "                                       |";
constexpr const char* kItemsHeads[] = {
    "|     |    No. |        |-------------------------------+------------+--------------------------------------------"
    "-------------------------------------------|",
    "|     |        |        |             Name              |  R.C.No.   |           Goods Name          |  H.S.N.  |Value "
    "of Goods|     Tax      |   Total      |",
    "|-----+--------+--------+-------------------------------+------------+-------------------------------+----------+----"
    "----------+--------------+--------------|",
};
// The grid without text, printed under the headings and after the last line of each bill.
constexpr const char* kItemsBlank =
    "|     |        |        |                               |            |                               |          |    "
    "          |              |              |";
// The start of a bill's second and later item lines: serial, bill number, date, party and
// registration number stay blank, and the text stops one blank into the goods column, where the
// item name is added.
constexpr const char* kItemsMore = "|     |        |        |                               |            | ";
// Closes such a line: the three figure columns are blank because the bill's figures stand on its
// first line alone. It begins with the bar that ends the H.S.N. column, unlike figures(), which
// expects that bar before it.
constexpr const char* kItemsEmptyFigures = "|              |              |              |";
constexpr const char* kItemsTotalRule =
    "|---------------------------------------------------------------------------------------------------------------+---"
    "-----------+--------------+--------------|";
// Takes the place of the columns from serial to H.S.N., so the text of figures() can be added
// straight behind it.
constexpr const char* kItemsTotal =
    "|                                                                                   T O T A L . . . . .         |";

// The grid of the form without items has 125 places: 5, 8, 8, 41, 12 and three times 14, with nine
// bars. Its first 25 characters match those of the form with items, so kindHeads and billColumns
// serve both.
constexpr const char* kBillsSale1 =
    "| Sr. |   Tax  |  Date  |           Name with R.C.No.of the registered         |     Turnover of sale of taxable "
    "goods      |";
constexpr const char* kBillsSale2 =
    "| No. | Invoice|        |                dealer to whom goods sold             |                                    "
    "        |";
constexpr const char* kBillsPurchase1 =
    "| Sr. |   Tax  |  Date  |           Name with R.C.No.of the registered         |   Turnover of Purchase of taxable "
    "goods    |";
constexpr const char* kBillsPurchase2 =
    "| No. | Invoice|        |              dealer to whom goods Purchased          |                                    "
    "        |";
constexpr const char* kBillsHeads[] = {
    "|     |    No. |        |------------------------------------------------------+--------------------------------------"
    "------|",
    "|     |        |        |                   Name                  |  R.C.No.   |Value of Goods|     Tax      |   Total "
    "     |",
    "|-----+--------+--------+-----------------------------------------+------------+--------------+--------------+--------"
    "------|",
};
constexpr const char* kBillsBlank =
    "|     |        |        |                                         |            |              |              |        "
    "      |";
constexpr const char* kBillsTotalRule =
    "|------------------------------------------------------------------------------+--------------+--------------+--------"
    "------|";
constexpr const char* kBillsTotal = "|                                                  T O T A L . . . . .         |";

// Used for the page banner, the screen title and the name of the print job, so the three agree.
std::string formTitle(const Form201Options& o) { return o.form == VatForm::A ? "FORM 201 A" : "FORM 201 B"; }

// The two column-heading lines of the kind of invoice, the first 25 columns naming a retail invoice
// for retail invoices.
void kindHeads(PrintJob& job, const Form201Options& o, const char* sale1, const char* sale2, const char* purchase1,
               const char* purchase2) {
  // Only the first heading line names the invoice kind, and its first 25 characters are the same
  // for sales and purchases. For retail they are cut off and replaced by kSrRetail, the rest of
  // the line staying as it was; the second heading line needs no change.
  std::string first = o.form == VatForm::A ? sale1 : purchase1;
  if (o.invoice == InvoiceKind::Retail) first = kSrRetail + first.substr(std::string(kSrTax).size());
  COMM_PRN(job, 0, true, first);
  COMM_PRN(job, 0, true, o.form == VatForm::A ? sale2 : purchase2);
}

// What both headings share down to the page number: `banner` is the form's centred first line.
void formHeading(PrintJob& job, const Form201Options& o, int& page, const std::string& banner, int width, int pageCol) {
  // Counted before printing, so a caller that starts with 0 gets page 1 on its first heading. The
  // caller owns the counter and passes the same one for each later page.
  ++page;
  const TCompany& co = S().OCOMPANY;
  const bool sales = o.form == VatForm::A;
  START_PAGE(job);
  centred(job, banner, width, true);
  centred(job, sales ? "(List of Sale)" : "(List of Purchase)", width, false);
  centred(job, "(See sub-rule (2) of rule 19)", width, false);
  // Ends the run of three centred lines; without it the plain line that follows would not start on
  // a row of its own.
  belowCentred(job);
  COMM_PRN(job, 0, true,
           sales ? "List of Sale of goods against tax invoice in the state"
                 : "List of Purchase of goods against tax invoice in the state");
  COMM_PRN(job, 0, true, "Registration Certificate No.  : " + co.XST_VATNO);
  COMM_PRN(job, 0, true, "Name and style of business    : " + coName());
  COMM_PRN(job, 0, true,
           std::string(o.invoice == InvoiceKind::Tax ? "Tax Period                    : From : "
                                                     : "Retail Period                 : From : ") +
               o.from.dmy() + " To " + o.to.dmy());
  // The line is left open here, and the page number is then written on the same row.
  COMM_PRN(job, 0, false,
           sales ? "A. List showing Sale of goods to registered dealers."
                 : "A. List showing Purchase of goods to registered dealers.");
  // `pageCol` is the form's width less 10: 148 of 158, or 115 of 125. "Page : " takes seven of
  // these places, which leaves three for the number.
  COMM_PRN(job, pageCol, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(static_cast<size_t>(width), '-'));
}

// The declaration under both forms; `rightCol` is where the signature texts stand.
void declaration(PrintJob& job, int width, int rightCol, bool splitAt80) {
  const TCompany& co = S().OCOMPANY;
  // The block is kept together by asking for 12 lines before its first one. When they are there,
  // the heading follows plain lines and the row is taken back; on a fresh page it is not.
  if (!roomFor(job, 12)) aboveCentred(job);
  centred(job, "DECLARATION", width, true);
  belowCentred(job);
  BLANK_LINE(job);
  // Without the name, the shorter first line has 84 characters and the longer one 103. On the form
  // of width 125 the shorter leaves 41 places for the signatory's name where the longer would
  // leave 22; the form of width 158 has 55 left with the longer.
  if (splitAt80) {
    COMM_PRN(job, 0, true,
             "        I, " + trimBoth(co.XAUTHSIGN) +
                 " (name in CAPITALS), hereby declare that the contents of the above lists ");
    COMM_PRN(job, 0, true, "and tables are true and correct and nothing has been concealed therein.");
  } else {
    COMM_PRN(job, 0, true,
             "        I, " + trimBoth(co.XAUTHSIGN) +
                 " (name in CAPITALS), hereby declare that the contents of the above lists and tables are true");
    COMM_PRN(job, 0, true, "and correct and nothing has been concealed therein.");
  }
  BLANK_LINE(job);
  BLANK_LINE(job);
  COMM_PRN(job, rightCol, true, "Full signature of the authorised signatory");
  BLANK_LINE(job);
  // Left open, so that the name of the signatory stands on the same row at `rightCol`. The date
  // line below works the same way.
  COMM_PRN(job, 0, false, "Place : " + co.XPLACE);
  COMM_PRN(job, rightCol, true, "Name   : " + co.XAUTHSIGN);
  BLANK_LINE(job);
  // Printed without a date: Form201Options carries the period but no report date, unlike
  // Form201COptions.
  COMM_PRN(job, 0, false, "Date  : ");
  COMM_PRN(job, rightCol, true, "Status : " + co.XSTATUS);
  // The closing stars are centred straight after a plain line, so the row is taken back once more.
  aboveCentred(job);
  centred(job, "*****", width, false);
  belowCentred(job);
}

// The columns both forms begin a bill's line with: serial, bill number, date.
std::string billColumns(int serial, const Form201Bill& b) {
  // A party's bill number keeps to the column: its first eight characters.
  // Picture "99999": stars when the count outgrows it.
  std::string no = serial > 99999 ? std::string("*****") : std::to_string(serial);
  // Sets the serial to the right in five places: 42 gets three blanks before it, while a number of
  // five digits or the five stars get none.
  no.insert(0, no.size() < 5 ? 5 - no.size() : 0, ' ');
  // The result is 26 characters long: bar, 5, bar, 8, bar, 8 for the date, bar and blank. Both
  // forms add the party name straight after it, so its length is part of both line layouts.
  return "|" + no + "|" + fit(b.billNo, 8) + "|" + ui::CTOD2(b.date) + "| ";
}

std::string figures(const Decimal& value, const Decimal& tax) {
  // The total is worked out here as value plus tax and is not a stored figure, so each line adds
  // up across. The text is three times 14 places with a bar after each, 45 characters, and it
  // needs a bar before it from the caller.
  return fmt(value, kAmount14) + "|" + fmt(tax, kAmount14) + "|" + fmt(value + tax, kAmount14) + "|";
}

}  // namespace

void F201AB_HEAD(PrintJob& job, const Form201Options& o, int& page) {
  // The blanks before the form name belong to the banner and are counted when it is centred, which
  // moves the visible words to the right.
  formHeading(job, o, page,
              std::string("                       ") + formTitle(o) + "      APPENDIX TO FORM 201", kForm201ItemsWidth,
              148);
  kindHeads(job, o, kItemsSale1, kItemsSale2, kItemsPurchase1, kItemsPurchase2);
  for (const char* line : kItemsHeads) COMM_PRN(job, 0, true, line);
  COMM_PRN(job, 0, true, kItemsBlank);
}

void FRM201AB_HEAD(PrintJob& job, const Form201Options& o, int& page) {
  formHeading(job, o, page, std::string("             ") + formTitle(o) + "      APPENDIX TO FORM 201", kForm201Width, 115);
  kindHeads(job, o, kBillsSale1, kBillsSale2, kBillsPurchase1, kBillsPurchase2);
  for (const char* line : kBillsHeads) COMM_PRN(job, 0, true, line);
  COMM_PRN(job, 0, true, kBillsBlank);
}

// Prints the bills in the order given and numbers them from 1. The first heading is printed before
// the loop, so an empty list still gives a complete form with totals of 0.00 and the declaration.
void printForm201WithItems(PrintJob& job, const Form201Options& o, const std::vector<Form201Bill>& bills) {
  constexpr int W = kForm201ItemsWidth;
  int page = 0;
  F201AB_HEAD(job, o, page);
  Decimal value = z2(), tax = z2();
  int serial = 0;
  auto pageCheck = [&] {
    // Asked before each line and not just before each bill, so a bill with many items can run over
    // onto the next page. Eight lines are enough for what may follow the last check: the line
    // itself, the blank grid line, the rule, the totals, the closing rule and an empty line make
    // six.
    if (!RET_NEWPG(job, 8)) return;
    // The old page is finished before the heading is printed, since the heading starts the new
    // page itself and counts `page` up.
    pageBreak(job, W);
    F201AB_HEAD(job, o, page);
  };
  for (const Form201Bill& b : bills) {
    ++serial;
    // Added once per bill, outside the item loop. Inside it, a bill with three items would count
    // three times in the totals.
    value += b.value;
    tax += b.tax;
    // A bill without item lines (a general purchase) still prints its line, the goods left
    // blank: the lines then add up to the totals beneath them.
    const size_t n = std::max<size_t>(b.items.size(), 1);
    for (size_t i = 0; i < n; ++i) {
      pageCheck();
      // For a bill without items the index is already past the end, and an empty item stands in;
      // its name and code are then filled up with blanks by fit().
      const Form201Item item = i < b.items.size() ? b.items[i] : Form201Item{};
      // The bill's columns and figures go on the first line alone. A bill with three items gives
      // one full line, two with just name and H.S.N. code, and one blank grid line.
      if (i == 0)
        COMM_PRN(job, 0, true,
                 billColumns(serial, b) + fit(b.partyName, 30) + "| " + fit(b.partyVatNo, 11) + "| " +
                     fit(item.name, 30) + "|" + fit(item.hsn, 10) + "|" + figures(b.value, b.tax));
      else
        COMM_PRN(job, 0, true, kItemsMore + fit(item.name, 30) + "|" + fit(item.hsn, 10) + kItemsEmptyFigures);
    }
    COMM_PRN(job, 0, true, kItemsBlank);
  }
  COMM_PRN(job, 0, true, kItemsTotalRule);
  // The totals come from the bill figures on paper, `value` and `tax`; `uploadValue` takes no part
  // in the printed forms.
  COMM_PRN(job, 0, true, kItemsTotal + figures(value, tax));
  COMM_PRN(job, 0, true, std::string(W, '-'));
  BLANK_LINE(job);
  // The signature texts stand at column 108 of 158 here, and at column 65 of 125 in the form
  // without items.
  declaration(job, W, 108, false);
}

// One line and one blank grid line a bill; the `items` of a bill are not looked at, so the rows
// may be read without them.
void printForm201(PrintJob& job, const Form201Options& o, const std::vector<Form201Bill>& bills) {
  constexpr int W = kForm201Width;
  int page = 0;
  FRM201AB_HEAD(job, o, page);
  Decimal value = z2(), tax = z2();
  int serial = 0;
  for (const Form201Bill& b : bills) {
    // One check covers the bill's line together with its blank grid line, so the two are not
    // parted by a page break.
    if (RET_NEWPG(job, 8)) {
      pageBreak(job, W);
      FRM201AB_HEAD(job, o, page);
    }
    ++serial;
    value += b.value;
    tax += b.tax;
    // The 26 characters of billColumns, 40 for the name, 2, 11 for the registration number, a bar
    // and the 45 of figures() make the 125 of the form. The registration column has its blank in
    // front only, hence the single bar after it.
    COMM_PRN(job, 0, true,
             billColumns(serial, b) + fit(b.partyName, 40) + "| " + fit(b.partyVatNo, 11) + "|" +
                 figures(b.value, b.tax));
    COMM_PRN(job, 0, true, kBillsBlank);
  }
  COMM_PRN(job, 0, true, kBillsTotalRule);
  COMM_PRN(job, 0, true, kBillsTotal + figures(value, tax));
  COMM_PRN(job, 0, true, std::string(W, '-'));
  BLANK_LINE(job);
  declaration(job, W, 65, true);
}

// ---------------------------------------------------------------- Form 201 C

namespace {

// The grid has 132 places: 5, 31, 11, four quantities of 15 and a value of 16, with eight bars.
// The last of these lines is the empty grid line that sets the heading off from the first item.
constexpr const char* k201CHeads[] = {
    "| Sr. |       Name of Commodity       |    HSN    |                         Q U A N T I T Y                       | "
    "  Approximate  |",
    "| No. |                               |    Code   |---------------------------------------------------------------| "
    "   Value of    |",
    "|     |                               |           |    Opening    |   Incoming    |   Outgoing    |    Closing    | "
    "   Closing     |",
    "|     |                               |           |    Balance    |  During The   |  During The   |    Balance    | "
    "   Balance     |",
    "|     |                               |           |               |  Tax Period   |  Tax Period   |               | "
    "               |",
    "|-----+-------------------------------+-----------+---------------+---------------+---------------+---------------+-"
    "---------------|",
    "|     |                               |           |               |               |               |               | "
    "               |",
};
constexpr const char* k201CTotalRule =
    "|-----------------------------------------------------------------------------------------------------------------+--"
    "--------------|";
// Spans everything left of the value column and ends with its own bar; quantities are not
// totalled, as the lines may be in different units.
constexpr const char* k201CTotal =
    "|                                                                                                     Total ..... |";

// The declaration's sentence cut into lines of at most `width` at blanks.
std::vector<std::string> wrapWords(const std::string& text, size_t width) {
  // Words are gathered in `line` until the next one would not fit. With width 10, "I, ab cde fgh"
  // gives "I, ab cde" and "fgh", since 9 + 1 + 3 is more than 10. An empty text gives no lines.
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 is the blank that joins the word to the line. The test for an empty line lets a word
    // longer than `width` stand on a line of its own, uncut, without an empty line being stored
    // before it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the blank. After the last word this lands beyond the end of the text, which ends
    // the loop.
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

void F201C_HEAD(PrintJob& job, int& page) {
  // Does not start the page, unlike the other headings: on page 1 the title block stands above the
  // table heading, so FORM_201C has to call START_PAGE first on each page.
  ++page;
  COMM_PRN(job, 122, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kForm201CWidth, '-'));
  for (const char* line : k201CHeads) COMM_PRN(job, 0, true, line);
}

void FORM_201C(PrintJob& job, const Form201COptions& o, const std::vector<Form201CLine>& lines) {
  constexpr int W = kForm201CWidth;
  const TCompany& co = S().OCOMPANY;
  int page = 0;
  // The title block below is printed on the first page alone; later pages carry just the heading
  // of F201C_HEAD.
  START_PAGE(job);
  centred(job, "FORM 201 C", W, true);
  belowCentred(job);
  COMM_PRN(job, 110, true, "APPENDIX TO FORM 201", true);
  // The appendix line was a plain one, so the centred run that follows needs the row taken back.
  aboveCentred(job);
  centred(job, "(List of inventory)", W, false);
  centred(job, "(See sub-rule (2) of rule 19)", W, false);
  belowCentred(job);
  COMM_PRN(job, 0, true, "Balance of stock at the end of the tax period ending on : " + o.to.dmy(), true);
  BLANK_LINE(job);
  // Label and value are printed in two steps on one row because the value alone is emphasised; the
  // label leaves the line open.
  COMM_PRN(job, 0, false, "Registration Certificate No.    :");
  COMM_PRN(job, 34, true, co.XST_VATNO, true);
  BLANK_LINE(job);
  COMM_PRN(job, 0, false, "Name and style of business      :");
  COMM_PRN(job, 34, true, coName(), true);
  BLANK_LINE(job);
  COMM_PRN(job, 0, false, "Tax period                      :");
  COMM_PRN(job, 34, true, o.from.dmy() + " To " + o.to.dmy(), true);
  BLANK_LINE(job);
  F201C_HEAD(job, page);
  Decimal total = z2();
  int serial = 0;
  for (const Form201CLine& l : lines) {
    if (RET_NEWPG(job, 8)) {
      pageBreak(job, W);
      // Needed here because F201C_HEAD leaves the start of the page to its caller.
      START_PAGE(job);
      F201C_HEAD(job, page);
    }
    ++serial;
    total += l.value;
    // The widths add up to 132: the serial with its bars and blanks takes 8, the name 30, then 2,
    // 10 for the code, a bar, four quantities of 16 with their bars, and 17 for the value. A
    // groupwise line has an empty code, which fit() turns into ten blanks.
    COMM_PRN(job, 0, true,
             "|" + console::TRANSFORM(serial, "9999") + " | " + fit(l.name, 30) + "| " + fit(l.hsn, 10) + "|" +
                 fmt(l.opening, kQty15) + "|" + fmt(l.incoming, kQty15) + "|" + fmt(l.outgoing, kQty15) + "|" +
                 fmt(l.closing, kQty15) + "|" + fmt(l.value, kAmount16) + "|");
  }
  COMM_PRN(job, 0, true, k201CTotalRule);
  // The sum of the values as printed, already in whole rupees, so the column adds up to it by
  // hand.
  COMM_PRN(job, 0, true, k201CTotal + fmt(total, kAmount16) + "|");
  COMM_PRN(job, 0, true, std::string(W, '-'));
  // More room is asked for than in declaration(), 20 lines against 12, since the sentence below is
  // wrapped and its number of lines depends on the signatory's name.
  if (!roomFor(job, 20)) aboveCentred(job);
  centred(job, "DECLARATION", W, true);
  belowCentred(job);
  BLANK_LINE(job);
  // Wrapped at the form's width because the name is put into the sentence; a fixed cut could run
  // past the right edge with a long name.
  for (const std::string& line :
       wrapWords("I, " + co.XAUTHSIGN +
                     "(name in CAPITALS), hereby declare that the contents of the above lists and tables are true and "
                     "correct and nothing has been concealed therein.",
                 W))
    COMM_PRN(job, 0, true, line);
  BLANK_LINE(job);
  // The result is not used in these three calls: plain lines follow, not centred ones, so no row
  // has to be taken back. Each call may begin a page of its own accord, which lets the signature
  // part move on without the sentence above it.
  roomFor(job, 12);
  COMM_PRN(job, 0, false, "Place : " + co.XPLACE);
  COMM_PRN(job, 87, true, "Full signature of the authorised signatory");
  BLANK_LINE(job);
  roomFor(job, 12);
  COMM_PRN(job, 0, false, "Date  : " + o.reportDate.dmy());
  COMM_PRN(job, 87, true, "Name " + co.XAUTHSIGN);
  BLANK_LINE(job);
  roomFor(job, 12);
  COMM_PRN(job, 87, true, "Status " + co.XSTATUS);
  BLANK_LINE(job);
}

// ---------------------------------------------------------------- tax summaries

namespace {

// The grid has 121 places: 11, 41, 14 and three times 16, with seven bars.
constexpr const char* kItemSumHeads[] = {
    "|    Tax    |               Item Name                 |   Quantity   |    Amount      |     V.A.T/     |      Total "
    "    |",
    "|    Name   |                                         |              |                |     C.S.T.     |            "
    "    |",
    "|-----------+-----------------------------------------+--------------+----------------+----------------+------------"
    "----|",
};
constexpr const char* kItemSumBlank =
    "|           |                                         |              |                |                |                |";
// These two stand as the first line of a group of classes: the blank grid line with the tax type
// written in the first column.
constexpr const char* kItemSumVat =
    "| VAT       |                                         |              |                |                |                |";
constexpr const char* kItemSumCst =
    "| C.S.T.    |                                         |              |                |                |                |";
// The class total, the sub total and the grand total have the same length up to the quantity
// column, 55 characters, so itemFigures() continues each of them.
constexpr const char* kItemSumClassTotal = "|           |                    Tax Wise Total ..... |";
constexpr const char* kItemSumSubTotal = "|           |                         Sub Total ..... |";
constexpr const char* kItemSumTotalRule =
    "|-----------------------------------------------------+--------------+----------------+----------------+------------"
    "----|";
constexpr const char* kItemSumTotal = "|                                         Total ..... |";

// The grid has 76 places: 11, 11 and three times 16, with six bars. There is no quantity column in
// this summary.
constexpr const char* kSumHeads[] = {
    "|    Tax    |    Tax    |    Amount      |     V.A.T/     |      Total     |",
    "|    Type   |    Name   |                |     C.S.T.     |                |",
    "|-----------+-----------+----------------+----------------+----------------|",
};
constexpr const char* kSumBlank = "|           |           |                |                |                |";
constexpr const char* kSumRetail = "| Retail Inv|           |                |                |                |";
constexpr const char* kSumTax = "| Tax Inv.  |           |                |                |                |";
constexpr const char* kSumTotalRule = "|-----------+-----------+----------------+----------------+----------------|";

// Fifteen places without a blank at the end; itemFigures() writes that blank itself, and
// billBlock() needs none.
constexpr const char* kZAmount = "@Z 99,99,99,999.99";
constexpr const char* kQty14 = "99,99,999.999 ";

// Quantity, amount, tax and total of a line ("@Z" blanks zeros) or of a total line.
std::string itemFigures(const Decimal& qty, const Decimal& amount, const Decimal& tax, bool blankZeros) {
  // Just the three money columns can be blanked; the quantity is printed with its zeros in both
  // cases. Item lines ask for blanks, total lines do not.
  const char* a = blankZeros ? kZAmount : "99,99,99,999.99";
  // 14 places and a bar for the quantity, then three times 15 places, a blank and a bar: 66
  // characters, which with the 55 in front of them make 121.
  return fmt(qty, kQty14) + "|" + fmt(amount, a) + " |" + fmt(tax, a) + " |" + fmt(amount + tax, a) + " |";
}
std::string sumFigures(const Decimal& amount, const Decimal& tax) {
  // The blank before each bar comes from kAmount16. Three times 17 characters follow the 25 of
  // type and name to make 76.
  return fmt(amount, kAmount16) + "|" + fmt(tax, kAmount16) + "|" + fmt(amount + tax, kAmount16) + "|";
}

// Decides whether a class appears in a summary at all. The rows hold every class, also those
// without a line in the period; a negative sum counts as a figure.
bool anyNonZero(const TaxClassSum& c) { return !c.qty.isZero() || !c.amount.isZero() || !c.tax.isZero(); }

// The bills' own additions and tax under the summaries; `col` is where "Billed" stands.
void billBlock(PrintJob& job, const BillTaxFigures& f, int col) {
  // Keeps the four lines of the block on one page. A page begun here carries no heading, since the
  // table above is already closed.
  if (RET_NEWPG(job, 6)) newPage(job);
  // Pre tax amount and billed tax share a row, so this part leaves the line open. An amount of 0
  // leaves its place blank.
  COMM_PRN(job, 0, false, "VAT : Pre Tax Amount  : " + fmt(f.vatPre, kZAmount), true);
  COMM_PRN(job, col, true, "Billed VAT Amount : " + fmt(f.vatBilled, kZAmount), true);
  COMM_PRN(job, 0, true, "      Post Tax Amount : " + fmt(f.vatPost, kZAmount), true);
  COMM_PRN(job, 0, false, "CST : Pre Tax Amount  : " + fmt(f.cstPre, kZAmount), true);
  COMM_PRN(job, col, true, "Billed CST Amount : " + fmt(f.cstBilled, kZAmount), true);
  COMM_PRN(job, 0, true, "      Post Tax Amount : " + fmt(f.cstPost, kZAmount), true);
}

// Running totals for a group of classes and for the whole report. The starting zeros have the
// decimals of their pictures, so a report without rows can print its totals too.
struct Sums {
  Decimal qty = z3(), amount = z2(), tax = z2();
  void add(const TaxClassSum& c) {
    qty += c.qty;
    amount += c.amount;
    tax += c.tax;
  }
};

}  // namespace

void TAX_ITEM_SUM_HEAD(PrintJob& job, const TaxSummaryOptions& o, int& page) {
  ++page;
  // titleBlock begins the page, so there is no START_PAGE here; TAX_SUM_HEAD spells out the same
  // steps because it wants plain width.
  titleBlock(job, taxSummaryTitle(o.kind), kTaxItemSummaryWidth);
  COMM_PRN(job, 0, false, "Period From : " + o.from.dmy() + " To " + o.to.dmy());
  COMM_PRN(job, 111, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kTaxItemSummaryWidth, '-'));
  for (const char* line : kItemSumHeads) COMM_PRN(job, 0, true, line);
  COMM_PRN(job, 0, true, kItemSumBlank);
}

// Works in three levels: items within a class, classes within a tax type, and the types within the
// report. Each level adds to the one above it, and the bills' own figures are printed last without
// entering any of the totals.
void printTaxItemSummary(PrintJob& job, const TaxSummaryOptions& o, const TaxItemSummary& rows) {
  constexpr int W = kTaxItemSummaryWidth;
  int page = 0;
  TAX_ITEM_SUM_HEAD(job, o, page);
  auto pageCheck = [&] {
    if (!RET_NEWPG(job, 8)) return;
    pageBreak(job, W);
    TAX_ITEM_SUM_HEAD(job, o, page);
  };
  Sums grand;
  // The classes come in type order: each run of one type is a group.
  for (size_t start = 0; start < rows.classes.size();) {
    // Finds the end of the run that begins at `start`. Types V, V, C give the runs 0 to 1 and 2 to
    // 2. The rows must come sorted by type: with V, C, V the report would show two VAT groups,
    // each with its own sub total.
    size_t end = start;
    while (end < rows.classes.size() && rows.classes[end].type == rows.classes[start].type) ++end;
    Sums group;
    // Holds back the group's heading line until a class with figures turns up, so a type without
    // any shows neither heading nor sub total.
    bool printed = false;
    for (size_t c = start; c < end; ++c) {
      const TaxClassSum& cls = rows.classes[c];
      if (!anyNonZero(cls)) continue;
      if (!printed) {
        pageCheck();
        COMM_PRN(job, 0, true, cls.type == 'V' ? kItemSumVat : kItemSumCst, true);
        printed = true;
      }
      for (size_t i = 0; i < cls.items.size(); ++i) {
        pageCheck();
        const TaxItemSum& it = cls.items[i];
        // The class name is printed at its first item and left blank for the others. It is not
        // repeated when the items run over onto a new page.
        COMM_PRN(job, 0, true,
                 "| " + (i == 0 ? fit(cls.name, 10) : std::string(10, ' ')) + "| " + fit(it.item, 40) + "|" +
                     itemFigures(it.qty, it.amount, it.tax, true));
      }
      // The total line needs at least one sum above 0. It is a matter of printing alone: the class
      // is added to the group below either way.
      if (cls.qty.sign() > 0 || cls.amount.sign() > 0 || cls.tax.sign() > 0) {
        pageCheck();
        COMM_PRN(job, 0, true, kItemSumClassTotal + itemFigures(cls.qty, cls.amount, cls.tax, false), true);
        COMM_PRN(job, 0, true, kItemSumBlank);
      }
      group.add(cls);
    }
    // The group is added to the grand total here and not class by class. Groups that were not
    // printed hold just zeros, so leaving them out changes nothing.
    if (printed) {
      pageCheck();
      COMM_PRN(job, 0, true, kItemSumSubTotal + itemFigures(group.qty, group.amount, group.tax, false), true);
      COMM_PRN(job, 0, true, kItemSumBlank);
      grand.qty += group.qty;
      grand.amount += group.amount;
      grand.tax += group.tax;
    }
    // The next run starts where this one ended. As a run has at least one class, the loop moves on
    // each time.
    start = end;
  }
  COMM_PRN(job, 0, true, kItemSumTotalRule);
  COMM_PRN(job, 0, true, kItemSumTotal + itemFigures(grand.qty, grand.amount, grand.tax, false), true);
  COMM_PRN(job, 0, true, std::string(W, '-'));
  billBlock(job, rows.bills, 80);
}

void TAX_SUM_HEAD(PrintJob& job, const TaxSummaryOptions& o, int& page) {
  // The same page opening as titleBlock, but with both centred lines in plain width. The order
  // matters: the page is started first, and belowCentred comes before the plain lines.
  ++page;
  START_PAGE(job);
  // As titleBlock, in plain width.
  centred(job, coName(), kTaxSummaryWidth, false);
  BLANK_LINE(job);
  centred(job, taxSummaryTitle(o.kind), kTaxSummaryWidth, false);
  belowCentred(job);
  BLANK_LINE(job);
  COMM_PRN(job, 0, false, "Period From : " + o.from.dmy() + " To " + o.to.dmy());
  COMM_PRN(job, 66, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kTaxSummaryWidth, '-'));
  for (const char* line : kSumHeads) COMM_PRN(job, 0, true, line);
  COMM_PRN(job, 0, true, kSumBlank);
}

void printTaxSummary(PrintJob& job, const TaxSummaryOptions& o, const TaxSummary& rows) {
  constexpr int W = kTaxSummaryWidth;
  int page = 0;
  TAX_SUM_HEAD(job, o, page);
  Sums grand;
  // Both passes use the same steps on different lists, and `grand` runs on across them, so the
  // last line covers retail and tax invoices together. Each pass has its own sub total for each
  // tax type.
  for (int pass = 1; pass <= 2; ++pass) {
    const std::vector<TaxClassSum>& classes = pass == 1 ? rows.retail : rows.tax;
    // The line naming the invoice kind is printed before the first class with figures. A pass
    // without any leaves no trace on the paper.
    bool passPrinted = false;
    for (size_t start = 0; start < classes.size();) {
      // The same run search as in the item summary; here too both lists must be in type order.
      size_t end = start;
      while (end < classes.size() && classes[end].type == classes[start].type) ++end;
      Sums group;
      bool printed = false;
      for (size_t c = start; c < end; ++c) {
        const TaxClassSum& cls = classes[c];
        if (!anyNonZero(cls)) continue;
        if (RET_NEWPG(job, 8)) {
          pageBreak(job, W);
          TAX_SUM_HEAD(job, o, page);
        }
        // Printed after the page check, so the line naming the invoice kind is not left alone at
        // the foot of a page.
        if (!passPrinted) COMM_PRN(job, 0, true, pass == 1 ? kSumRetail : kSumTax);
        passPrinted = true;
        // Names the type for the first class of a run and leaves the column blank for the rest;
        // any type other than 'V' reads C.S.T. Must be worked out before `printed` is set on the
        // next line.
        const std::string type = printed ? "|           " : cls.type == 'V' ? "| VAT       " : "| C.S.T.    ";
        printed = true;
        // A line needs an amount, a tax or a total above 0 to be printed.
        if (cls.amount.sign() > 0 || cls.tax.sign() > 0 || (cls.amount + cls.tax).sign() > 0)
          COMM_PRN(job, 0, true, type + "| " + fit(cls.name, 10) + "|" + sumFigures(cls.amount, cls.tax));
        group.add(cls);
      }
      if (printed) {
        // Printed if the run had at least one class with figures. Group.qty is added up as well,
        // but this summary has no column for it.
        COMM_PRN(job, 0, true, "|Sub Total..|           |" + sumFigures(group.amount, group.tax), true);
        COMM_PRN(job, 0, true, kSumBlank);
        grand.amount += group.amount;
        grand.tax += group.tax;
      }
      start = end;
    }
  }
  COMM_PRN(job, 0, true, kSumTotalRule);
  COMM_PRN(job, 0, true, "| Total ....|           |" + sumFigures(grand.amount, grand.tax), true);
  COMM_PRN(job, 0, true, std::string(W, '-'));
  billBlock(job, rows.bills, 40);
}

// ---------------------------------------------------------------- tax discrepancy

namespace {

// The grid has 78 places: 8, 4, 11 and three times 16, with seven bars.
constexpr const char* kDiscHeads[] = {
    "|  VDate |VNo.| Bill No.  | Item Wise Tax  | Total Bill Tax |   Discrepancy  |",
    "|--------+----+-----------+----------------+----------------+----------------|",
    "|        |    |           |                |                |                |",
};

const char* kindName(TaxKind k) {
  switch (k) {
    case TaxKind::Sales: return "Sales";
    case TaxKind::SalesReturn: return "Sales Return";
    case TaxKind::Purchase: return "Purchase";
    case TaxKind::PurchaseReturn: return "Purchase Return";
  }
  // Reached only by a value outside the four enumerators.
  return "";
}

}  // namespace

void TAX_DISC_HEAD(PrintJob& job, const TaxSummaryOptions& o, int& page) {
  ++page;
  titleBlock(job, "TAX DISCREPANCY", kTaxDiscrepancyWidth);
  // The title is the same for all four kinds, so the kind is named on a line of its own.
  COMM_PRN(job, 0, true, kindName(o.kind));
  COMM_PRN(job, 0, false, "Period : " + ui::CTOD2(o.from) + " To " + ui::CTOD2(o.to));
  COMM_PRN(job, 68, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kTaxDiscrepancyWidth, '-'));
  for (const char* line : kDiscHeads) COMM_PRN(job, 0, true, line);
}

void printTaxDiscrepancy(PrintJob& job, const TaxSummaryOptions& o, const std::vector<TaxDiscrepancy>& rows) {
  constexpr int W = kTaxDiscrepancyWidth;
  int page = 0;
  TAX_DISC_HEAD(job, o, page);
  // Kept apart and not as one difference, since both sums are printed in the total line.
  Decimal items = z2(), bills = z2();
  for (const TaxDiscrepancy& r : rows) {
    if (RET_NEWPG(job, 8)) {
      pageBreak(job, W);
      TAX_DISC_HEAD(job, o, page);
    }
    // The bill number keeps to its column (ten places).
    COMM_PRN(job, 0, true,
             "|" + ui::CTOD2(r.date) + "|" + console::TRANSFORM(r.no, "999") + " | " + fit(r.billNo, 10) + "|" +
                 fmt(r.itemTax, kAmount16) + "|" + fmt(r.billTax, kAmount16) + "|" + fmt(r.billTax - r.itemTax, kAmount16) +
                 "|");
    // The last column is bill tax less item tax: 105.00 against 100.00 shows 5.00, and it is
    // negative when the lines carry more tax than the bill.
    items += r.itemTax;
    bills += r.billTax;
  }
  COMM_PRN(job, 0, true, "|-------------------------+----------------+----------------+----------------|");
  // The total discrepancy is the difference of the two sums, which equals the sum of the column.
  // Bills off in opposite directions cancel out: 5.00 and -5.00 give 0.00 here although both are
  // listed.
  COMM_PRN(job, 0, true,
           "|      TOTAL. . . . . . . |" + fmt(items, kAmount16) + "|" + fmt(bills, kAmount16) + "|" +
               fmt(bills - items, kAmount16) + "|");
  COMM_PRN(job, 0, true, std::string(W, '-'));
}

// ---------------------------------------------------------------- declaration forms

namespace {

// The grid has 79 places: 5, 7, 10, 11, 16, 11 and 11, with eight bars.
constexpr const char* kPendHeads[] = {
    "| Sr. | Book  |   Bill   |    Bill   |      Total     |    Tax    |  Form No. |",
    "| No. |       |   Date   |    No.    |     Amount     |    Type   |           |",
    "|-----+-------+----------+-----------+----------------+-----------+-----------|",
    "|     |       |          |           |                |           |           |",
};

std::string pendingTitle(const PendingFormOptions& o) {
  return o.purchase ? "PENDING FORM REGISTER (PURCHASE)" : "PENDING FORM REGISTER (SALES)";
}

// The register's headings: the full heading (company and title) on a new page, or only the
// party's part.
struct PendingPages {
  // Held by reference, as are the options, so an object of this type must not outlive the call of
  // printPendingForms that made it.
  PrintJob& job;
  const PendingFormOptions& o;
  // Counted up by each full heading. The number runs on through all parties and does not restart
  // with a new one.
  int page = 0;

  void party(const PendingFormParty& p, bool full) {
    constexpr int W = kPendingFormWidth;
    // The full form begins a page through titleBlock. The short form carries on below the last
    // party's table with three empty lines between them, and neither title nor page number is
    // repeated.
    if (full) {
      ++page;
      titleBlock(job, pendingTitle(o), W);
    } else {
      BLANK_LINE(job);
      BLANK_LINE(job);
      BLANK_LINE(job);
    }
    COMM_PRN(job, 0, true, "Party Name  : " + trimRight(p.name));
    if (o.address) {
      // Fourteen blanks bring the address under the name, which stands behind a label of the same
      // length.
      for (const std::string& line : p.address) COMM_PRN(job, 0, true, std::string(14, ' ') + trimBoth(line));
      if (!p.phones.empty()) COMM_PRN(job, 0, true, "Tel/M. No.  : " + p.phones);
    }
    // With a full heading the line stays open for the page number that follows; with the short one
    // nothing follows, so it has to be ended here.
    COMM_PRN(job, 0, !full, "Period From : " + o.from.dmy() + " To " + o.to.dmy());
    if (full) COMM_PRN(job, 69, true, "Page : " + pageNo(page));
    COMM_PRN(job, 0, true, std::string(W, '-'));
    for (const char* line : kPendHeads) COMM_PRN(job, 0, true, line);
  }
};

}  // namespace

// Prints one table a party, each with its own serial numbers and total; there is no total over all
// parties. Without any parties nothing is printed, not even a heading.
void printPendingForms(PrintJob& job, const PendingFormOptions& o, const std::vector<PendingFormParty>& parties) {
  constexpr int W = kPendingFormWidth;
  PendingPages pages{job, o};
  bool first = true;
  for (const PendingFormParty& p : parties) {
    if (o.pageBreak) {
      // Leaves the page of the party before. For the first party nothing has been printed yet, and
      // a call here would put an empty page in front.
      if (!first) newPage(job);
      pages.party(p, true);
    } else if (first || RET_NEWPG(job, 8 + 6)) {
      // Reached for the first party, or when fewer than 14 lines are left. In the second case the
      // table starts on a new page under a full heading; otherwise the short heading below is
      // enough.
      if (!first) newPage(job);
      pages.party(p, true);
    } else {
      pages.party(p, false);
    }
    first = false;
    Decimal total = z2();
    int serial = 0;
    for (const PendingFormBill& b : p.bills) {
      // A party that runs over gets the full heading again, name included, so each page can be
      // read by itself. `serial` and `total` are not touched and run on.
      if (RET_NEWPG(job, 8)) {
        pageBreak(job, W);
        pages.party(p, true);
      }
      // Both cases must fill the same 12 characters with the blank before them. A purchase number
      // is cut or padded to 10 and closed by the bar; a sales number is taken as it is and needs
      // nine characters, followed by a blank and the bar.
      const std::string billNo = o.purchase ? fit(b.billNo, 10) + "|" : b.billNo + " |";
      // The column for the book is seven wide with a blank on each side, so the text from RET_BOOK
      // has to be five characters. The date takes all ten places of its column as dd/mm/yyyy.
      COMM_PRN(job, 0, true,
               "|" + console::TRANSFORM(++serial, "9999") + " | " + posting::RET_BOOK(b.book) + " |" + b.date.dmy() +
                   "| " + billNo + fmt(b.total, kAmount16) + "| " + fit(b.taxName, 10) + "| " + fit(b.formNo, 10) + "|");
      COMM_PRN(job, 0, true, "|     |       |          |           |                |           |           |");
      total += b.total;
    }
    COMM_PRN(job, 0, true, "|------------------------------------+----------------+-----------------------|");
    COMM_PRN(job, 0, true, "|                        Total ..... |" + fmt(total, kAmount16) + "|                       |");
    COMM_PRN(job, 0, true, std::string(W, '-'));
  }
}

// ---------------------------------------------------------------- option values

namespace {

// Shared by all the option readers below, so the defaults and the order check are the same for
// each report. A period of one day, with both dates equal, is accepted.
Result<std::pair<Date, Date>> periodOf(const OptionValues& v) {
  BAHI_ASSIGN_OR_RETURN(Date from, dateOption(v, "from", S().OCOMPANY.XFYFROM));
  BAHI_ASSIGN_OR_RETURN(Date to, dateOption(v, "to", proposedDate()));
  if (to < from) return Status(Code::Invalid, "--to may not be before --from");
  return std::make_pair(from, to);
}

Result<Form201Options> form201OptionsOf(const OptionValues& v) {
  Form201Options o;
  BAHI_ASSIGN_OR_RETURN(std::string form, choiceOption(v, "form", {"A", "B"}));
  BAHI_ASSIGN_OR_RETURN(std::string invoice, choiceOption(v, "invoice", {"tax", "retail"}));
  // Anything but "A" becomes form B, and anything but "tax" becomes retail. This holds as long as
  // the words listed for choiceOption are those tested here; a new word needs its own case.
  o.form = form == "A" ? VatForm::A : VatForm::B;
  o.invoice = invoice == "tax" ? InvoiceKind::Tax : InvoiceKind::Retail;
  BAHI_ASSIGN_OR_RETURN(auto period, periodOf(v));
  std::tie(o.from, o.to) = period;
  return o;
}

// Codes typed "4, 12" in the form the tables hold ("    4", "   12").
Result<std::vector<std::string>> codesOf(const OptionValues& v, const std::string& name) {
  // An option that was not given is treated like an empty text and yields an empty list, which the
  // row readers take as no restriction.
  auto it = v.find(name);
  const std::string text = it == v.end() ? std::string() : it->second;
  std::vector<std::string> out;
  // For "4, 12" the first turn takes "4" and sets `start` to 2; the second finds no comma, takes "
  // 12" trimmed to "12" and sets `start` to 6, past the length of 5, which ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string code = trimBoth(text.substr(start, comma - start));
    // Moved on before the test for an empty piece. Set after it, a text such as "4,,12" would keep
    // the loop at the same place for ever.
    start = comma + 1;
    // Empty pieces from doubled or closing commas are passed over, not refused.
    if (code.empty()) continue;
    // The first piece that is not a code of digits ends the reading with a message naming the
    // option and the piece; the codes read so far are dropped.
    if (!ui::isDigitsCode(console::Value(code)))
      return Status(Code::Invalid, "--" + name + " takes codes of digits, not \"" + code + "\"");
    out.push_back(ui::normaliseCode(console::Value(code), 5));
  }
  return out;
}

Result<Form201COptions> form201COptionsOf(const OptionValues& v) {
  Form201COptions o;
  BAHI_ASSIGN_OR_RETURN(auto period, periodOf(v));
  std::tie(o.from, o.to) = period;
  // The date printed in the declaration is apart from the period; today is used when none is
  // given.
  BAHI_ASSIGN_OR_RETURN(o.reportDate, dateOption(v, "date", S().today()));
  BAHI_ASSIGN_OR_RETURN(std::string by, choiceOption(v, "by", {"item", "group"}));
  // Grouping and the selection by group are independent: codes under "groups" may be given with a
  // line per item too.
  o.groupwise = by == "group";
  BAHI_ASSIGN_OR_RETURN(o.items, codesOf(v, "items"));
  BAHI_ASSIGN_OR_RETURN(o.groups, codesOf(v, "groups"));
  return o;
}

Result<TaxSummaryOptions> taxOptionsOf(const OptionValues& v) {
  TaxSummaryOptions o;
  BAHI_ASSIGN_OR_RETURN(std::string kind, choiceOption(v, "kind", {"sales", "sales-return", "purchase", "purchase-return"}));
  // The last case takes whatever is left, so the four words here must match the list passed to
  // choiceOption above.
  o.kind = kind == "sales" ? TaxKind::Sales
           : kind == "sales-return" ? TaxKind::SalesReturn
           : kind == "purchase" ? TaxKind::Purchase
                                : TaxKind::PurchaseReturn;
  BAHI_ASSIGN_OR_RETURN(auto period, periodOf(v));
  std::tie(o.from, o.to) = period;
  return o;
}

Result<PendingFormOptions> pendingOptionsOf(const OptionValues& v) {
  PendingFormOptions o;
  BAHI_ASSIGN_OR_RETURN(std::string kind, choiceOption(v, "kind", {"sales", "purchase"}));
  BAHI_ASSIGN_OR_RETURN(std::string forms, choiceOption(v, "forms", {"pending", "received"}));
  o.purchase = kind == "purchase";
  o.received = forms == "received";
  // Read through codesOf like a list, so that a single code gets the same check and the same five
  // places as the others. An empty list leaves `party` as "", which stands for every party.
  BAHI_ASSIGN_OR_RETURN(std::vector<std::string> party, codesOf(v, "party"));
  if (party.size() > 1) return Status(Code::Invalid, "--party takes one account code");
  if (!party.empty()) o.party = party.front();
  BAHI_ASSIGN_OR_RETURN(o.pageBreak, flagOption(v, "page-break"));
  BAHI_ASSIGN_OR_RETURN(o.address, flagOption(v, "address"));
  BAHI_ASSIGN_OR_RETURN(o.generalPurchase, flagOption(v, "general"));
  BAHI_ASSIGN_OR_RETURN(auto period, periodOf(v));
  std::tie(o.from, o.to) = period;
  return o;
}

// ---------------------------------------------------------------- the screens' common start

struct Screen {
  // Must stay before `saved`, which is built from it: members are set up in the order in which
  // they are declared.
  Console& con = S().con();
  // As a member it is built before the constructor's body runs, so it takes in the whole screen as
  // it stood before the title is drawn.
  console::ScreenState saved{con, 0, 0, console::kRows - 1, console::kCols - 1};
  explicit Screen(const std::string& title) {
    ui::PRINT_TITLE(title);
    con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  }
  // Looks at the last key pressed, so it has to be asked straight after READMODAL, before anything
  // else reads a key.
  bool escaped() const { return con.LASTKEY() == console::K_ESC; }
};

// The kind of tax summary from its list box; false on Esc.
bool askTaxKind(Screen& s, TaxSummaryOptions& o) {
  // The texts serve both as the list's lines and for telling the choice afterwards by position.
  // Their order must match the chain of cases below.
  static const std::vector<std::string> kinds = {"Sales", "Sales Return", "Purchase", "Purchase Return"};
  std::string kind = kinds[0];
  console::GetList form(s.con);
  form.listBox(15, 20, kind, kinds, "", 20, 40, S().OCOMPANY.XLISTCOLOR);
  console::READMODAL(form);
  if (s.escaped()) return false;
  o.kind = kind == kinds[0] ? TaxKind::Sales
           : kind == kinds[1] ? TaxKind::SalesReturn
           : kind == kinds[2] ? TaxKind::Purchase
                              : TaxKind::PurchaseReturn;
  return true;
}

// Form 201 A/B's screen down to the rows; false on Esc or a failure (told).
bool form201Screen(const std::string& kind, Form201Options& o, bool withItems, std::vector<Form201Bill>& bills, int& type) {
  // "P" gives Form 201 B; any other text gives Form 201 A. Set before the screen is built because
  // the title names the form.
  o.form = kind == "P" ? VatForm::B : VatForm::A;
  Screen s(std::string("PRINTING ") + formTitle(o));
  static const std::vector<std::string> kinds = {"Tax Invoice", "Retail Invoice"};
  std::string sel = kinds[0];
  {
    console::GetList form(s.con);
    form.listBox(14, 10, sel, kinds, "", 17, 30, S().OCOMPANY.XLISTCOLOR);
    console::READMODAL(form);
    if (s.escaped()) return false;
  }
  o.invoice = sel == kinds[0] ? InvoiceKind::Tax : InvoiceKind::Retail;
  // Ends the screen here when no period was settled, before any bills are read.
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return false;
  std::vector<std::string> buttons = {"DOS Printing", "Windows Printing"};
  // Offered just for the form with items, so `type` can be 3 only when the caller passed
  // `withItems`. FRM201AB therefore has no case for it.
  if (withItems) buttons.push_back("Excel Upload");
  // The answer is the number of the button counted from 1, or 0 when the box was left with Esc.
  // The order of the buttons is thus part of what F201AB tests.
  type = console::ALERT(s.con, "Select Printing Type", buttons, "N/W,W/N");
  if (type == 0) return false;
  // The upload has one row a bill and an empty goods cell, so the item lines are read for the two
  // kinds of printing alone.
  Result<std::vector<Form201Bill>> rows = form201Rows(o, withItems && type != 3);
  // Tells the user of a failure and gives false for it; the callers can simply return without a
  // message of their own.
  if (!ui::reportFailure(rows.status())) return false;
  bills = std::move(*rows);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the screens

void F201AB(const std::string& kind) {
  // Filled in by form201Screen through references: the options, the rows and the printing type are
  // all settled once it returns true.
  Form201Options o;
  std::vector<Form201Bill> bills;
  int type = 0;
  if (!form201Screen(kind, o, true, bills, type)) return;
  if (type == 3) {
    // The failure has been told.
    ignoreFailure(EXCEL_201AB(o, bills).status(), "told to the user by EXCEL_201AB");
    return;
  }
  printAs(type, "B", formTitle(o), [&](PrintJob& job) { printForm201WithItems(job, o, bills); });
}

void FRM201AB(const std::string& kind) {
  Form201Options o;
  std::vector<Form201Bill> bills;
  int type = 0;
  if (!form201Screen(kind, o, false, bills, type)) return;
  printAs(type, "C", formTitle(o), [&](PrintJob& job) { printForm201(job, o, bills); });
}

// Asks for everything first and reads the books last, so leaving any of the boxes costs no
// reading. The three list boxes and the date are one form and are left together.
void FORM201C() {
  Screen s("** PRINTING FORM 201 C **");
  static const std::vector<std::string> itemKinds = {"All Item", "Selected Item"};
  static const std::vector<std::string> groupKinds = {"All Item Group", "Selected Item Group"};
  static const std::vector<std::string> byKinds = {"Itemwise", "Groupwise"};
  std::string itemKind = itemKinds[0], groupKind = groupKinds[0], by = byKinds[0];
  Form201COptions o;
  o.reportDate = S().today();
  {
    const std::string& colour = S().OCOMPANY.XLISTCOLOR;
    console::GetList form(s.con);
    form.listBox(14, 10, itemKind, itemKinds, "", 17, 26, colour);
    form.listBox(14, 40, groupKind, groupKinds, "", 17, 62, colour);
    form.listBox(18, 10, by, byKinds, "", 21, 26, colour);
    s.con.SAY(20, 10, "Report Date : ");
    form.get(20, 24, o.reportDate);
    console::READMODAL(form);
    if (s.escaped()) return;
  }
  o.groupwise = by == byKinds[1];
  if (itemKind == itemKinds[1]) {
    for (const console::Value& code : ui::SEL_MULFILE("ITEM", "ITEMNAME", "ITEMCODE"))
      o.items.push_back(ui::normaliseCode(code, 5));
    // Nothing picked ends the screen. Going on would print every item, since an empty list means
    // no restriction to form201CRows. The groups below are handled in the same way.
    if (o.items.empty()) return;
  }
  if (groupKind == groupKinds[1]) {
    for (const console::Value& code : ui::SEL_MULFILE("ITGRP", "ITMGRPNAME", "ITMGRPCODE"))
      o.groups.push_back(ui::normaliseCode(code, 5));
    if (o.groups.empty()) return;
  }
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  // The argument adds the workbook to the choices, which makes 3 a possible answer here; the other
  // screens ask without it.
  const int type = printingType(true);
  if (type == 0) return;
  Result<std::vector<Form201CLine>> lines = form201CRows(o);
  if (!ui::reportFailure(lines.status())) return;
  // The workbook is made from the same rows as the printed form, so the two agree.
  if (type == 3) {
    ignoreFailure(form201CWorkbook(o, *lines).status(), "told to the user by form201CWorkbook");
    return;
  }
  printAs(type, "C", "FORM 201 C", [&](PrintJob& job) { FORM_201C(job, o, *lines); });
}

void SLTAXSUM() {
  Screen s("** PRINTING TAX SUMMARY **");
  TaxSummaryOptions o;
  if (!askTaxKind(s, o)) return;
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  const int type = printingType();
  // Anything but the two kinds of printing ends the screen, leaving the box without a choice
  // included. The rows are read after this, so a cancelled report does not touch the books.
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  Result<TaxItemSummary> rows = taxItemSummaryRows(o);
  if (!ui::reportFailure(rows.status())) return;
  printAs(type, "C", taxSummaryTitle(o.kind), [&](PrintJob& job) { printTaxItemSummary(job, o, *rows); });
}

void TAXSUM2() {
  Screen s("** PRINTING TAX SUMMARY **");
  TaxSummaryOptions o;
  if (!askTaxKind(s, o)) return;
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  const int type = printingType();
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  // The steps match SLTAXSUM; the difference is in the rows, which come in two lists and without
  // items.
  Result<TaxSummary> rows = taxSummaryRows(o);
  if (!ui::reportFailure(rows.status())) return;
  printAs(type, "N", taxSummaryTitle(o.kind), [&](PrintJob& job) { printTaxSummary(job, o, *rows); });
}

void TAXDISC() {
  Screen s("** PRINTING TAX DISCREPANCY **");
  TaxSummaryOptions o;
  if (!askTaxKind(s, o)) return;
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  const int type = printingType();
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  Result<std::vector<TaxDiscrepancy>> rows = taxDiscrepancyRows(o);
  if (!ui::reportFailure(rows.status())) return;
  printAs(type, "N", "TAX DISCREPANCY", [&](PrintJob& job) { printTaxDiscrepancy(job, o, *rows); });
}

void PENDFORM() {
  Screen s("** PRINTING PENDING FORM REGISTER **");
  static const std::vector<std::string> kinds = {"Sales", "Purchase"};
  static const std::vector<std::string> forms = {"Pending Form", "Received Form"};
  static const std::vector<std::string> parties = {"All Party", "Selected Party"};
  static const std::vector<std::string> breaks = {"With Page Break", "Without Page Break"};
  std::string kind = kinds[0], formKind = forms[0], party = parties[0], brk = breaks[0];
  PendingFormOptions o;
  {
    const std::string& colour = S().OCOMPANY.XLISTCOLOR;
    console::GetList form(s.con);
    form.listBox(10, 10, kind, kinds, "", 13, 26, colour);
    form.listBox(10, 40, formKind, forms, "", 13, 56, colour);
    form.listBox(14, 10, party, parties, "", 17, 26, colour);
    form.listBox(18, 10, brk, breaks, "", 21, 32, colour);
    form.checkBox(19, 40, o.address, "Print Party Address");
    console::READMODAL(form);
    if (s.escaped()) return;
  }
  o.purchase = kind == kinds[1];
  o.received = formKind == forms[1];
  o.pageBreak = brk == breaks[0];
  // A second form, shown for purchases only, because general purchases have no meaning for the
  // sales register. The first form has to be finished before the kind is known.
  if (o.purchase) {
    console::GetList form(s.con);
    form.checkBox(19, 40, o.generalPurchase, "Gen. Purchase");
    console::READMODAL(form);
    if (s.escaped()) return;
  }
  if (party == parties[1]) {
    std::optional<console::Value> code = ui::SEL_FILE("ACMAST", "ACNAME", "ACCODE");
    // Leaving the list without a pick must end the screen: with `party` still empty the register
    // would be printed for all parties.
    if (!code) return;
    o.party = ui::normaliseCode(*code, 5);
  }
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  const int type = printingType();
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  Result<std::vector<PendingFormParty>> rows = pendingFormRows(o);
  if (!ui::reportFailure(rows.status())) return;
  printAs(type, "N", pendingTitle(o), [&](PrintJob& job) { printPendingForms(job, o, *rows); });
}

// ---------------------------------------------------------------- the registry

void registerVatReports() {
  // Defined once and shared by the reports below. The third text is the default; where it is
  // empty, the option reader works out the value itself, as periodOf does for the two dates.
  const ReportOption from{"from", "first day of the period, dd/mm/yyyy (default: the year's first day)", ""};
  const ReportOption to{"to", "last day of the period (default: today, or the year's last day when today is later)", ""};
  const ReportOption form{"form", "A (sales, Form 201 A) or B (purchases, Form 201 B)", "A"};
  const ReportOption invoice{"invoice", "tax (tax invoices) or retail (retail invoices)", "tax"};
  const ReportOption kind{"kind", "sales, sales-return, purchase or purchase-return", "sales"};

  // Each report registered here runs through the same steps: values to options, options to rows,
  // rows to paper. A failure in the first two returns at once, before the printing function has
  // written a line.
  ReportDef withItems = reportDef("F201AB", "Form 201 A/B with items", {form, invoice, from, to}, kForm201ItemsWidth,
                                  [](PrintJob& job, const OptionValues& v) -> Status {
                                    BAHI_ASSIGN_OR_RETURN(Form201Options o, form201OptionsOf(v));
                                    BAHI_ASSIGN_OR_RETURN(auto bills, form201Rows(o, true));
                                    printForm201WithItems(job, o, bills);
                                    return OkStatus();
                                  });
  // The workbook is a second output of the same report with the same options. The rows are read
  // without items because it has one row a bill.
  withItems.workbook = [](const std::string& path, const OptionValues& v) -> Status {
    BAHI_ASSIGN_OR_RETURN(Form201Options o, form201OptionsOf(v));
    BAHI_ASSIGN_OR_RETURN(auto bills, form201Rows(o, false));
    return writeForm201Workbook(path, o, bills);
  };
  registerReport(std::move(withItems));
  registerReport(reportDef("FRM201AB", "Form 201 A/B without items", {form, invoice, from, to}, kForm201Width,
                           [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(Form201Options o, form201OptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(auto bills, form201Rows(o, false));
                             printForm201(job, o, bills);
                             return OkStatus();
                           }));

  ReportDef inventory = reportDef("FORM201C", "Form 201 C (list of inventory)",
                                  {from, to, {"date", "report date printed in the declaration (default: today)", ""},
                                   {"by", "item (a line per item) or group (a line per item group)", "item"},
                                   {"items", "item codes separated by commas (default: every item)", ""},
                                   {"groups", "item-group codes separated by commas (default: every group)", ""}},
                                  kForm201CWidth, [](PrintJob& job, const OptionValues& v) -> Status {
                                    BAHI_ASSIGN_OR_RETURN(Form201COptions o, form201COptionsOf(v));
                                    BAHI_ASSIGN_OR_RETURN(auto lines, form201CRows(o));
                                    FORM_201C(job, o, lines);
                                    return OkStatus();
                                  });
  // Unlike Form 201 A/B, this workbook takes the very rows that the printed form takes, with no
  // flag to tell them apart.
  inventory.workbook = [](const std::string& path, const OptionValues& v) -> Status {
    BAHI_ASSIGN_OR_RETURN(Form201COptions o, form201COptionsOf(v));
    BAHI_ASSIGN_OR_RETURN(auto lines, form201CRows(o));
    return F201C_EXCEL(path, o, lines);
  };
  registerReport(std::move(inventory));

  // The registered width is the same constant that the heading and the rules are built from, here
  // and for each report below.
  registerReport(reportDef("SLTAXSUM", "Tax summary by tax class and item", {kind, from, to}, kTaxItemSummaryWidth,
                           [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(TaxSummaryOptions o, taxOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(auto rows, taxItemSummaryRows(o));
                             printTaxItemSummary(job, o, rows);
                             return OkStatus();
                           }));
  registerReport(reportDef("TAXSUM2", "Tax summary by tax class, retail and tax invoices", {kind, from, to},
                           kTaxSummaryWidth, [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(TaxSummaryOptions o, taxOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(auto rows, taxSummaryRows(o));
                             printTaxSummary(job, o, rows);
                             return OkStatus();
                           }));
  registerReport(reportDef("TAXDISC", "Tax discrepancy (bill tax against its items' tax)", {kind, from, to},
                           kTaxDiscrepancyWidth, [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(TaxSummaryOptions o, taxOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(auto rows, taxDiscrepancyRows(o));
                             printTaxDiscrepancy(job, o, rows);
                             return OkStatus();
                           }));
  // Has its own `kind` and not the shared one, as the register knows sales and purchases but no
  // returns. Page breaks default to "yes", in line with the first choice on the screen.
  registerReport(reportDef("PENDFORM", "Pending or received declaration forms",
                           {{"kind", "sales or purchase", "sales"},
                            {"forms", "pending (no form number yet) or received", "pending"},
                            {"party", "one account code (default: every party)", ""},
                            {"page-break", "yes: each party on a page of its own", "yes"},
                            {"address", "yes: the party's address and telephones", "no"},
                            {"general", "yes: general purchases too (with --kind purchase)", "no"},
                            from,
                            to},
                           kPendingFormWidth, [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(PendingFormOptions o, pendingOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(auto rows, pendingFormRows(o));
                             printPendingForms(job, o, rows);
                             return OkStatus();
                           }));
}

}  // namespace bahi::reports
