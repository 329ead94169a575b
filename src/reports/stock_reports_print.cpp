// The printed pages of the stock report and of the closing stock statement, their selection
// screens, and their entries in the registry of reports.
#include <algorithm>

#include "base/text.h"
#include "console/toolkit.h"
#include "reports/report.h"
#include "reports/report_print.h"
#include "reports/stock_reports.h"
#include "session/session.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi::reports {

using console::Console;

namespace {

// ---------------------------------------------------------------- common to both

constexpr const char* kQty14 = "99,99,999.999 ";
// The number in the name is the printed width, trailing blank included: "9,99,999.999 " is 13
// characters, and the heading and rule strings leave exactly that between their bars. Changing a
// picture means changing each of those strings too, or the bars no longer line up. The commas
// group digits the Indian way, two at a time above the thousands.
constexpr const char* kQty13 = "9,99,999.999 ";
constexpr const char* kRate = "9,99,999.99 ";
// Whole rupees in 13 characters, the width of the Amount column; it has no decimal places because
// ClosingStockLine::amount is already rounded.
constexpr const char* kAmount = "99,99,99,999 ";

std::string qty(const Decimal& d, const char* picture) { return console::TRANSFORM(d, picture); }

// ---------------------------------------------------------------- the stock report's lines

constexpr const char* kStockHeads1 =
    "|       Item Group Name        |              Item Name             |   Opening    |   Purchase   | Sale Return  |"
    "    Sales     |  Purchase   |   Closing    |";
constexpr const char* kStockHeads2 =
    "|                              |                                    |     Qty.     |     Qty.     |     Qty.     |"
    "     Qty.     | Return Qty. |    Qty.      |";
// The column widths are 30, 36, four times 14, 13 and 14, which make 149; with the nine bars and
// crosses that is kStockWidth, 158. The other strings of this report keep the same total.
constexpr const char* kStockRule =
    "|------------------------------+------------------------------------+--------------+--------------+--------------+"
    "--------------+-------------+--------------|";
constexpr const char* kStockBlank =
    "|                              |                                    |              |              |              |"
    "              |             |              |";
constexpr const char* kStockGroupRule =
    "|                              |                                    |              |--------------+--------------+"
    "--------------+-------------+--------------|";
// The label fills the 14 characters of the Opening column, since a group's total has no opening
// quantity; totalColumns supplies the rest of the line from Purchase on.
constexpr const char* kStockGroupTotal = "|                              |                                    |  T O T A L ..|";
// The group, item and opening columns are merged here into one of 82 characters (30 + 1 + 36 + 1 +
// 14), so that the grand total's label can run across them.
constexpr const char* kStockGrandRule =
    "|----------------------------------------------------------------------------------+--------------+--------------+"
    "--------------+-------------+--------------|";
constexpr const char* kStockGrandTotal = "|                                                       G R A N D    T O T A L . . |";

// The four columns and the closing quantity of a total line, each closed by "|".
std::string totalColumns(const StockLine& t) {
  // The opening quantity of `t` is deliberately not read, as the label stands in its place.
  // Purchase returns take the narrower picture because their column is 13 wide, not 14.
  return qty(t.purchase, kQty14) + "|" + qty(t.saleReturn, kQty14) + "|" + qty(t.sales, kQty14) + "|" +
         qty(t.purchaseReturn, kQty13) + "|" + qty(t.closing, kQty14) + "|";
}

// ---------------------------------------------------------------- the closing stock statement's lines

constexpr const char* kClsHeads = "|           Item Name           | Unit|    Qty.     |    Rate    |   Amount    |";
constexpr const char* kClsRule = "|-------------------------------+-----+-------------+------------+-------------|";
constexpr const char* kClsBlank = "|                               |     |             |            |             |";
// The first column spans name and unit (31 + 1 + 5 = 37) and the last spans rate and amount (12 +
// 1 + 13 = 26), because a total has neither a unit nor a rate.
constexpr const char* kClsTotalRule = "|-------------------------------------+-------------+--------------------------|";
constexpr const char* kClsTotal = "|                     T O T A L.......|";

// ---------------------------------------------------------------- option values

// An item or item-group code as typed ("12") in the form the tables hold ("   12"); "" stays "".
Result<std::string> codeOption(const std::string& text, const std::string& name) {
  // Blanks around the code are dropped before the digit check, so "12, 15" works as a list of
  // items. An empty result means no restriction to the callers, so it is returned as a success and
  // not as an error.
  const std::string t = trimBoth(text);
  if (t.empty()) return std::string();
  if (!ui::isDigitsCode(console::Value(t))) return Status(Code::Invalid, "--" + name + " takes codes of digits, not \"" + t + "\"");
  return ui::normaliseCode(console::Value(t), 5);
}

// The last day the period proposes: today, or the year's last day when today is later.
Date proposedTo() {
  Date to;
  ui::INC_DAYS(S().OCOMPANY.XFYFROM, -1, to);
  return to;
}

// Turns the command line's options into the same StockOptions that the screen fills in. A missing
// date takes the default that the screen proposes, and a missing group becomes "", which stands
// for every group. The first bad value ends the conversion with its status.
Result<StockOptions> stockOptionsOf(const OptionValues& v) {
  StockOptions o;
  BAHI_ASSIGN_OR_RETURN(o.from, dateOption(v, "from", S().OCOMPANY.XFYFROM));
  BAHI_ASSIGN_OR_RETURN(o.to, dateOption(v, "to", proposedTo()));
  // The same rule as the check on the screen's second date; a period of a single day, with both
  // dates equal, is accepted.
  if (o.to < o.from) return Status(Code::Invalid, "--to may not be before --from");
  auto it = v.find("group");
  BAHI_ASSIGN_OR_RETURN(o.group, codeOption(it == v.end() ? std::string() : it->second, "group"));
  return o;
}

Result<ClosingStockOptions> closingOptionsOf(const OptionValues& v) {
  ClosingStockOptions o;
  BAHI_ASSIGN_OR_RETURN(o.asOn, dateOption(v, "date", S().today()));
  Result<std::string> rate = choiceOption(v, "rate", {"closing", "fifo"});
  if (!rate.ok()) return rate.status();
  o.rate = *rate == "fifo" ? StockRate::Fifo : StockRate::Closing;
  auto g = v.find("group");
  BAHI_ASSIGN_OR_RETURN(o.group, codeOption(g == v.end() ? std::string() : g->second, "group"));
  auto i = v.find("items");
  const std::string items = i == v.end() ? std::string() : i->second;
  // Splits at commas, with the end of the text serving as the last comma. For "12,,7" the pieces
  // are "12" (start 0), "" (start 3) and "7" (start 4); start then becomes 6, past the size of 5,
  // and the loop ends. The test is <= so that start may equal the size: an empty text gets one
  // pass, which yields an empty piece and adds nothing.
  for (size_t start = 0; start <= items.size();) {
    size_t comma = items.find(',', start);
    if (comma == std::string::npos) comma = items.size();
    BAHI_ASSIGN_OR_RETURN(std::string code, codeOption(items.substr(start, comma - start), "items"));
    // Empty pieces are dropped, so a doubled or trailing comma does no harm. A text of commas
    // alone leaves the list empty, which means every item.
    if (!code.empty()) o.items.push_back(code);
    start = comma + 1;
  }
  return o;
}

}  // namespace

// ---------------------------------------------------------------- the stock report

void STKRP_HEAD(PrintJob& job, const StockOptions& o, int& page) {
  // Counting here lets the callers start `page` at 0 and pass the same variable for each heading;
  // the first page is then numbered 1.
  ++page;
  titleBlock(job, kStockTitle, kStockWidth);
  // Passing false keeps the line open, so that the page number goes on the same line at column 148
  // (158 - 10).
  COMM_PRN(job, 0, false, "Period From : " + o.from.dmy() + " To " + o.to.dmy());
  COMM_PRN(job, kStockWidth - 10, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kStockWidth, '-'));
  for (const char* line : {kStockHeads1, kStockHeads2, kStockRule, kStockBlank}) COMM_PRN(job, 0, true, line);
}

// Prints what stockRows worked out and reads nothing from the books. The heading and the grand
// total stand outside the loop, so an empty `groups` still gives a complete page with zero totals.
void printStock(PrintJob& job, const StockOptions& o, const std::vector<StockGroup>& groups) {
  int page = 0;
  STKRP_HEAD(job, o, page);
  // Built up from the groups' totals, not from the item lines, so each StockGroup must arrive with
  // its `total` filled in. The opening stays at zero and is not printed.
  StockLine grand{"", {}, {}, {}, {}, {}, {}};
  for (const StockGroup& g : groups) {
    for (size_t i = 0; i < g.lines.size(); ++i) {
      // Room is tested before each item line and nowhere else. After the last item come three
      // lines for the group and three for the grand total without another test, so the number
      // passed has to leave space for them.
      if (RET_NEWPG(job, 8)) {
        pageBreak(job, kStockWidth);
        STKRP_HEAD(job, o, page);
      }
      const StockLine& l = g.lines[i];
      // The group's name is printed beside its first item and left blank for the others; it is not
      // repeated when a group runs on to a new page.
      COMM_PRN(job, 0, true,
               "| " + padRight(i == 0 ? g.name : std::string(), 29) + "| " + padRight(l.item, 35) + "|" +
                   qty(l.opening, kQty14) + "|" + qty(l.purchase, kQty14) + "|" + qty(l.saleReturn, kQty14) + "|" +
                   qty(l.sales, kQty14) + "|" + qty(l.purchaseReturn, kQty13) + "|" + qty(l.closing, kQty14) + "|");
    }
    // A group without lines gets no total either, and adds nothing to the grand total.
    if (g.lines.empty()) continue;
    COMM_PRN(job, 0, true, kStockGroupRule);
    COMM_PRN(job, 0, true, kStockGroupTotal + totalColumns(g.total));
    COMM_PRN(job, 0, true, kStockBlank);
    grand.purchase += g.total.purchase;
    grand.saleReturn += g.total.saleReturn;
    grand.sales += g.total.sales;
    grand.purchaseReturn += g.total.purchaseReturn;
    grand.closing += g.total.closing;
  }
  COMM_PRN(job, 0, true, kStockGrandRule);
  COMM_PRN(job, 0, true, kStockGrandTotal + totalColumns(grand));
  COMM_PRN(job, 0, true, std::string(kStockWidth, '-'));
}

namespace {

// The registry's way in: the job is handed over by the caller, so it is neither started nor ended
// here. The rows are read first, so a failure returns its status before a heading has been
// printed.
Status printStockFor(PrintJob& job, const StockOptions& o) {
  BAHI_ASSIGN_OR_RETURN(std::vector<StockGroup> groups, stockRows(o));
  printStock(job, o, groups);
  return OkStatus();
}

}  // namespace

// Asks for the kind, then the group if one is wanted, then the period; Esc at any of these forms
// returns with nothing printed. The rows are read before the printing type is asked, so an
// unreadable table is reported before a print job exists.
void STOCKREP() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE(std::string("PRINTING ") + kStockTitle);
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  static const std::vector<std::string> kinds = {"Selected Item Group", "All Item Group"};
  std::string kind = kinds[0];
  {
    console::GetList form(con);
    form.listBox(14, 18, kind, kinds, "", 17, 40, S().OCOMPANY.XLISTCOLOR);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  StockOptions o;
  // The list box writes the chosen text back into `kind`, so the choice is found by comparing with
  // the entry itself; reordering `kinds` changes what this test means.
  if (kind == kinds[0]) {
    std::string code = std::string(5, ' ');
    con.SAY(19, 23, "Item Group. :");
    console::GetList form(con);
    form.get(19, 37, code, "9999")
        .when([](console::Get& g) { return ui::TB_HELP(ui::kItemGroupHelp, g); })
        .valid([](console::Get& g) { return ui::VALID_FILE(g, "ITGRP", "ITMGRPNAME", "ITMGRPCODE", "Item Group Code.", 6, 0, "N"); })
        .reader(ui::HELPREADER);
    console::READMODAL(form);
    // A blank code must stop here: passed on, it would leave `o.group` empty, and stockRows would
    // take that as every group.
    if (con.LASTKEY() == console::K_ESC || trimBoth(code).empty()) return;
    // The code is typed into a field of digits, while the tables hold it right-aligned in five
    // characters; without this step "12" would not match "   12".
    o.group = ui::normaliseCode(console::Value(code), 5);
  }
  o.from = S().OCOMPANY.XFYFROM;
  o.to = proposedTo();
  {
    con.SAY(22, 23, "Period From :");
    con.SAY(22, 47, " TO");
    console::GetList form(con);
    form.get(22, 37, o.from);
    // The check holds `o` by reference, so it compares with the first date as it stands when the
    // second is left, not with the one proposed at the start.
    form.get(22, 51, o.to).valid([&o](console::Get&) { return !(o.to < o.from); });
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  Result<std::vector<StockGroup>> groups = stockRows(o);
  // False means the read failed and the user has been told; `*groups` below may be used only past
  // this point.
  if (!ui::reportFailure(groups.status())) return;
  const int type = printingType();
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  PrintJob job(type, "B", kStockTitle);
  // A true result means that printing did not start, so the pages and END_PRINTER are both
  // skipped.
  if (START_PRINTER(job)) return;
  printStock(job, o, *groups);
  END_PRINTER(job);
}

// ---------------------------------------------------------------- the closing stock statement

void CLSSTK_HDG(PrintJob& job, const ClosingStockOptions& o, int& page) {
  ++page;
  titleBlock(job, kClosingStockTitle, kClosingStockWidth);
  COMM_PRN(job, 0, false, "Stock As On : " + o.asOn.dmy());
  COMM_PRN(job, kClosingStockWidth - 10, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kClosingStockWidth, '-'));
  for (const char* line : {kClsHeads, kClsRule, kClsBlank}) COMM_PRN(job, 0, true, line);
}

// Prints each item followed by a blank ruled line, so an item takes two lines of the page. With no
// items the heading and a total of zero are still printed.
void printClosingStock(PrintJob& job, const ClosingStockOptions& o, const std::vector<ClosingStockLine>& lines) {
  int page = 0;
  CLSSTK_HDG(job, o, page);
  // The scales match the pictures: three decimals for quantities, none for amounts. The total adds
  // the rounded amounts, so it agrees with the printed column: two items worth 10.40 show 10 and
  // 10 and total 20, where rounding the exact sum would give 21.
  Decimal totalQty = Decimal::fromUnits(0, 3), totalAmount = Decimal::fromUnits(0, 0);
  for (const ClosingStockLine& l : lines) {
    if (RET_NEWPG(job, 8)) {
      pageBreak(job, kClosingStockWidth);
      CLSSTK_HDG(job, o, page);
    }
    COMM_PRN(job, 0, true,
             "| " + padRight(l.name, 30) + "|" + padRight(l.unit, 5) + "|" + qty(l.qty, kQty13) + "|" +
                 console::TRANSFORM(l.rate, kRate) + "|" + console::TRANSFORM(l.amount, kAmount) + "|");
    COMM_PRN(job, 0, true, kClsBlank);
    totalQty += l.qty;
    totalAmount += l.amount;
  }
  COMM_PRN(job, 0, true, kClsTotalRule);
  // Laid out to the rule above it: the quantity under the quantities, the amount under the amounts.
  COMM_PRN(job, 0, true,
           kClsTotal + qty(totalQty, kQty13) + "|" + std::string(13, ' ') + console::TRANSFORM(totalAmount, kAmount) + "|");
  COMM_PRN(job, 0, true, std::string(kClosingStockWidth, '-'));
  CENTRE_PRINT(job, "*****", kClosingStockWidth, false);
  belowCentred(job);
}

namespace {

// Same order as printStockFor: a failed read leaves the job without a line of this statement.
Status printClosingFor(PrintJob& job, const ClosingStockOptions& o) {
  BAHI_ASSIGN_OR_RETURN(std::vector<ClosingStockLine> lines, closingStockRows(o));
  printClosingStock(job, o, lines);
  return OkStatus();
}

}  // namespace

// One form takes the rate, both kinds of choice and the date; the pick lists for a group and for
// items open only afterwards, and only when asked for. Group and items can both be chosen, and
// both are then passed to closingStockRows.
void CLSSTOCK() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE(std::string("PRINTING ") + kClosingStockTitle);
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  static const std::vector<std::string> rates = {"Closing Rate", "FIFO Rate"};
  static const std::vector<std::string> itemKinds = {"All Item", "Selected Item"};
  static const std::vector<std::string> groupKinds = {"All Item Group", "Selected Item Group"};
  std::string rate = rates[0], itemKind = itemKinds[0], groupKind = groupKinds[0];
  ClosingStockOptions o;
  o.asOn = S().today();
  {
    const std::string& colour = S().OCOMPANY.XLISTCOLOR;
    console::GetList form(con);
    form.listBox(14, 10, rate, rates, "", 17, 25, colour);
    form.listBox(14, 40, itemKind, itemKinds, "", 17, 56, colour);
    form.listBox(18, 10, groupKind, groupKinds, "", 21, 32, colour);
    con.SAY(23, 23, "Stock As On :");
    form.get(23, 37, o.asOn);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  o.rate = rate == rates[1] ? StockRate::Fifo : StockRate::Closing;
  if (groupKind == groupKinds[1]) {
    std::optional<console::Value> group = ui::SEL_FILE("ITGRP", "ITMGRPNAME", "ITMGRPCODE");
    // Leaving the list without a choice ends the report, since an empty group would stand for all
    // of them.
    if (!group) return;
    o.group = ui::normaliseCode(*group, 5);
  }
  if (itemKind == itemKinds[1]) {
    // Nothing picked is nothing to print.
    for (const console::Value& code : ui::SEL_MULFILE("ITEM", "ITEMNAME", "ITEMCODE"))
      o.items.push_back(ui::normaliseCode(code, 5));
    // An empty list would reach closingStockRows as "every item", the opposite of what was asked
    // for.
    if (o.items.empty()) return;
  }
  Result<std::vector<ClosingStockLine>> lines = closingStockRows(o);
  if (!ui::reportFailure(lines.status())) return;
  const int type = printingType();
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  PrintJob job(type, "N", kClosingStockTitle);
  if (START_PRINTER(job)) return;
  printClosingStock(job, o, *lines);
  END_PRINTER(job);
}

// ---------------------------------------------------------------- the registry

void registerStockReports() {
  // The empty defaults of the dates and the group are filled in by stockOptionsOf, because they
  // depend on the open year and on today; the texts here only describe them and must be kept in
  // step with it.
  registerReport(reportDef("STOCKREP",
                  "Stock Report",
                  {{"from", "first day of the period, dd/mm/yyyy (default: the year's first day)", ""},
                   {"to", "last day of the period (default: today, or the year's last day when today is later)", ""},
                   {"group", "item-group code (default: every item group)", ""}},
                  kStockWidth,
                  [](PrintJob& job, const OptionValues& v) -> Status {
                    // Bad options return from the lambda here, before the books are read or
                    // anything is printed.
                    BAHI_ASSIGN_OR_RETURN(StockOptions o, stockOptionsOf(v));
                    return printStockFor(job, o);
                  }));
  // `rate` carries its default in the table itself, unlike the date, which closingOptionsOf sets
  // to today when it is not given.
  registerReport(reportDef("CLSSTOCK",
                  "Closing Stock Statement",
                  {{"date", "stock as on, dd/mm/yyyy (default: today)", ""},
                   {"rate", "closing or fifo", "closing"},
                   {"group", "item-group code (default: every item group)", ""},
                   {"items", "item codes separated by commas (default: every item)", ""}},
                  kClosingStockWidth,
                  [](PrintJob& job, const OptionValues& v) -> Status {
                    BAHI_ASSIGN_OR_RETURN(ClosingStockOptions o, closingOptionsOf(v));
                    return printClosingFor(job, o);
                  }));
}

}  // namespace bahi::reports
