// The stock report and the closing stock statement: their rows, the stock figures (CUR_STOCK,
// FIFO_RATE) worked out by hand, the printed text, the menu screens and the command-line options.
#include <gtest/gtest.h>

#include <algorithm>

#include "posting/posting_fixture.h"
#include "print/printers.h"
#include "print/printing.h"
#include "reports/report.h"
#include "reports/report_test_support.h"
#include "reports/stock_reports.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using reports::ClosingStockLine;
using reports::ClosingStockOptions;
using reports::StockGroup;
using reports::StockItem;
using reports::StockOptions;
using reports::StockRate;

namespace {

const Date kFrom = D(2026, 5, 1);
const Date kTo = D(2026, 5, 31);

enum : int { kWidget = 1, kBolt = 2, kIdle = 3, kNut = 4, kNotStock = 5, kWasher = 6 };

// The posting company's six items made into a small stock:
//   GOODS (group 1):  WIDGET  no opening; bought 20 @ 10.00 (10 Apr), 30 @ 11.00 (5 May), sold 35
//                             (12 May), bought 40 @ 12.50 (20 May), produced 10 (25 May); CLRATE 13.00
//                     BOLT    opening 100 @ 2.00; bought 50 @ 3.00 (15 Apr), general sale 30 (8 May),
//                             purchase return 5 (10 May), sales return 4 @ 3.50 (18 May); CLRATE 2.50
//                     ITEM 5  opening 50, not a stock item
//   SPARES (group 2): NUT     opening 5 @ 3.60, no movement; CLRATE 4.00
//                     WASHER  opening 20 @ 1.10, 8 used in the production of 25 May; CLRATE 1.25
//   IDLE (group 3):   ITEM 3  no opening, no movement
class StockReports : public ::testing::Test {
 protected:
  StockReports() : books(app) {}

  void SetUp() override {
    print::setPrintServer("127.0.0.1:1");  // a refused port answers at once
    TCompany& co = S().OCOMPANY;
    co.XCONAME = "SHREE GANESH TRADERS";
    co.XPGSIZE = 12;
    appendRow("ItGrp", {{"ITMGRPCODE", Value(code5(3))}, {"ITMGRPNAME", Value("IDLE")}});
    appendRow("ItGrp", {{"ITMGRPCODE", Value(code5(2))}, {"ITMGRPNAME", Value("SPARES")}});
    item(kWidget, "WIDGET", 1, "NOS", "0", "8", "13");
    item(kBolt, "BOLT", 1, "KGS", "100", "2", "2.50");
    item(kIdle, "ITEM 3", 3, "NOS", "0", "0", "0");
    item(kNut, "NUT", 2, "NOS", "5", "3.60", "4");
    item(kNotStock, "ITEM 5", 1, "NOS", "50", "1", "1", "N");
    item(kWasher, "WASHER", 2, "NOS", "20", "1.10", "1.25");
    bill('P', D(2026, 4, 10), kWidget, "20", "10");
    bill('P', D(2026, 4, 15), kBolt, "50", "3");
    bill('P', D(2026, 5, 5), kWidget, "30", "11");
    bill('g', D(2026, 5, 8), kBolt, "30", "4");
    bill('p', D(2026, 5, 10), kBolt, "5", "3");
    bill('S', D(2026, 5, 12), kWidget, "35", "15");
    bill('s', D(2026, 5, 18), kBolt, "4", "3.50");
    bill('P', D(2026, 5, 20), kWidget, "40", "12.50");
    posting::Voucher y;
    y.book = 'Y';
    y.date = D(2026, 5, 25);
    posting::ItemLine out, in;
    out.itemCode = code5(kWidget);
    out.qty = Q("10");
    in.book = 'Z';
    in.itemCode = code5(kWasher);
    in.qty = Q("8");
    y.items = {out, in};
    ASSERT_TRUE(posting::saveVoucher(y).ok());
  }
  void TearDown() override { print::setPrintServer(""); }

  void item(int code, const char* name, int group, const char* unit, const char* opQty, const char* opRate,
            const char* clRate, const char* stock = "Y") {
    setFields("Item", "ItemCode", Value(code5(code)),
              {{"ITEMNAME", Value(name)}, {"ITMGRPCODE", Value(code5(group))}, {"UNIT", Value(unit)},
               {"OPQTY", Value(Q(opQty))}, {"CLQTY", Value(Q(opQty))}, {"OPRATE", Value(M(opRate))},
               {"CLRATE", Value(M(clRate))}, {"STOCKFLAG", Value(stock)}});
  }

  // A bill of one line, posted as the bill screens post it (tax class 2, VAT 4%).
  void bill(char book, Date date, int itemCode, const char* qty, const char* rate) {
    using posting::PostingLine;
    const bool sale = book == 'S' || book == 'T' || book == 'g' || book == 's' || book == 't';
    const bool isReturn = book == 's' || book == 't' || book == 'p';
    posting::BillLine l;
    l.item = code5(itemCode);
    l.qty = Q(qty);
    l.rate = Decimal::parse(rate)->rescaled(3);
    l.taxNo = code5(2);
    l.taxRate = M("4");
    posting::computeBillLine(l, book, posting::vatSettingsFor(book));
    posting::Voucher v;
    v.book = book;
    v.date = date;
    v.items.push_back(posting::toItemLine(l, 1));
    const Decimal total = l.amount + l.taxAmt;
    const std::string party = code5(sale ? kParty1 : kSupplier1);
    v.rows.push_back({{"ACCODE", Value(party)}, {"AMOUNT", Value(l.amount)}, {"TAXAMT", Value(l.taxAmt)},
                      {"TOTAMT", Value(total)}, {"BILLAMT", Value(total)}, {"BILLNO", Value::number(++billNo)},
                      {"CASHDEBIT", Value("D")}, {"TAXNO", Value(code5(2))}});
    const char ps = sale != isReturn ? 'D' : 'C', os = ps == 'D' ? 'C' : 'D';
    const std::string goods = code5(sale ? kSales : kPurchase), vat = code5(sale ? kVatOut : kVatIn);
    v.postings = {PostingLine{party, goods, ps, total, true}, PostingLine{goods, party, os, l.amount, false},
                  PostingLine{vat, party, os, l.taxAmt, false}};
    auto saved = posting::saveVoucher(v);
    ASSERT_TRUE(saved.ok()) << saved.status().message();
  }

  template <class Print>
  std::string printToFile(const std::string& name, const char* style, Print print) {
    return test::printToFile(app, name, style, print);
  }
  std::string stockText(const StockOptions& o, const std::string& name = "STOCK") {
    auto groups = reports::stockRows(o);
    EXPECT_TRUE(groups.ok()) << groups.status().message();
    if (!groups.ok()) return {};
    return printToFile(name, "B", [&](PrintJob& job) { reports::printStock(job, o, *groups); });
  }
  std::string closingText(const ClosingStockOptions& o, const std::string& name = "CLOSING") {
    auto lines = reports::closingStockRows(o);
    EXPECT_TRUE(lines.ok()) << lines.status().message();
    if (!lines.ok()) return {};
    return printToFile(name, "N", [&](PrintJob& job) { reports::printClosingStock(job, o, *lines); });
  }
  // Through the registry, as the command line prints.
  std::string registeredText(const char* report, const reports::OptionValues& given, const std::string& name,
                             Status* failure = nullptr) {
    return test::registeredText(app, report, given, name, failure);
  }

  AppFixture app;
  PostingCompany books;
  int billNo = 0;
};

// The figures of a stock line as text: opening, purchase, sale return, sales, purchase return,
// closing.
std::string figures(const reports::StockLine& l) {
  std::string s;
  for (const Decimal* d : {&l.opening, &l.purchase, &l.saleReturn, &l.sales, &l.purchaseReturn, &l.closing})
    s += (s.empty() ? "" : " ") + d->rescaled(0).toString();
  return s;
}

// Pages of a text report (split at form feeds).
std::vector<std::string> pagesOf(const std::string& bytes) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(bytes.substr(start, ff - start));
  return pages;
}

}  // namespace

// ---------------------------------------------------------------- the stock report

// Opening from the year's start to the day before the period (BOLT's April purchase is in its
// opening and in no column), each book in its column (the general sale among the sales),
// production left out (WIDGET closes at 55, WASHER at 20), the non-stock item and the group
// without movement or stock left out.
TEST_F(StockReports, StockRowsByGroupAndColumn) {
  auto groups = reports::stockRows({kFrom, kTo, ""});
  ASSERT_TRUE(groups.ok()) << groups.status().message();
  ASSERT_EQ(groups->size(), 2u);
  const StockGroup& goods = (*groups)[0];
  const StockGroup& spares = (*groups)[1];
  EXPECT_EQ(goods.name, "GOODS");
  ASSERT_EQ(goods.lines.size(), 2u);
  EXPECT_EQ(goods.lines[0].item, "BOLT");
  EXPECT_EQ(figures(goods.lines[0]), "150 0 4 30 5 119");
  EXPECT_EQ(goods.lines[1].item, "WIDGET");
  EXPECT_EQ(figures(goods.lines[1]), "20 70 0 35 0 55");
  EXPECT_EQ(figures(goods.total), "0 70 4 65 5 174");
  EXPECT_EQ(spares.name, "SPARES");
  ASSERT_EQ(spares.lines.size(), 2u);
  EXPECT_EQ(figures(spares.lines[0]), "5 0 0 0 0 5");
  EXPECT_EQ(figures(spares.lines[1]), "20 0 0 0 0 20");

  // One group only; a group unknown is refused.
  auto one = reports::stockRows({kFrom, kTo, code5(2)});
  ASSERT_TRUE(one.ok());
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].name, "SPARES");
  EXPECT_EQ(reports::stockRows({kFrom, kTo, code5(9)}).status().code(), Code::Invalid);
  // A period before any movement: only openings, nothing in the columns.
  auto april = reports::stockRows({D(2026, 4, 1), D(2026, 4, 9), ""});
  ASSERT_TRUE(april.ok());
  EXPECT_EQ(figures((*april)[0].lines[0]), "100 0 0 0 0 100");
}

TEST_F(StockReports, CurStockCountsTheFourBookGroupsOnly) {
  const struct {
    int item;
    Date date;
    const char* qty;
  } cases[] = {
      {kBolt, D(2026, 4, 14), "100"}, {kBolt, D(2026, 4, 30), "150"}, {kBolt, D(2026, 5, 8), "120"},
      {kBolt, kTo, "119"},            {kWidget, D(2026, 5, 12), "15"}, {kWidget, kTo, "55"},  // production left out
      {kWasher, kTo, "20"},
  };
  for (const auto& c : cases) {
    auto q = reports::CUR_STOCK(code5(c.item), c.date);
    ASSERT_TRUE(q.ok()) << q.status().message();
    EXPECT_EQ(*q, Q(c.qty)) << c.item << " on " << c.date.dmy();
  }
  EXPECT_EQ(reports::CUR_STOCK(code5(99), kTo).status().code(), Code::NotFound);
}

TEST_F(StockReports, StockReportText) {
  EXPECT_GOLDEN("reports/golden/stock_report.PRN", stockText({kFrom, kTo, ""}));
}

// On 4-inch stationery (24 lines, 8 in reserve) the body has rows 13 to 16: the page closes with a
// rule before the second group and the heading comes again with the next page number.
TEST_F(StockReports, StockReportBreaksPagesUnderItsHeading) {
  S().OCOMPANY.XPGSIZE = 4;
  const std::string bytes = stockText({kFrom, kTo, ""});
  const std::vector<std::string> pages = pagesOf(bytes);
  ASSERT_EQ(pages.size(), 2u);
  const std::string dashes(158, '-');
  for (size_t p = 0; p < pages.size(); ++p) {
    EXPECT_NE(pages[p].find("Page :   " + std::to_string(p + 1)), std::string::npos) << p;
    EXPECT_NE(pages[p].find("|       Item Group Name        |"), std::string::npos) << p;
  }
  EXPECT_NE(pages[0].find("| GOODS"), std::string::npos);
  EXPECT_EQ(pages[0].find("| SPARES"), std::string::npos);
  // The first page closes with the rule.
  const std::string first = pages[0].substr(0, pages[0].find_last_not_of("\r\n") + 1);
  EXPECT_TRUE(first.ends_with("|\r\n" + dashes)) << first.substr(first.size() - 200);
  EXPECT_NE(pages[1].find("| SPARES"), std::string::npos);
  EXPECT_NE(pages[1].find("G R A N D"), std::string::npos);
}

// ---------------------------------------------------------------- the closing stock statement

// First in, first out, by hand. WIDGET on 31 May holds 65: the production of 25 May (10 at CLRATE
// 13.00 = 130.00), the purchase of 20 May (40 x 12.50 = 500.00) and 15 of the 30 bought on 5 May
// (x 11.00 = 165.00): 795.00 / 65 = 12.2307 -> 12.23. The sale of 12 May took the first lot of 20
// whole and 15 of the second. BOLT on 31 May holds 119: the sales return (4 x 3.50 = 14.00), the
// purchase (50 x 3.00 = 150.00) and 65 of the opening at OPRATE 2.00 (130.00): 294.00 / 119 =
// 2.4705 -> 2.47. WASHER's issue to production is no receipt: its 12 are at OPRATE.
TEST_F(StockReports, FifoRateByHand) {
  const struct {
    int item;
    Date date;
    const char* qty;
    const char* rate;
  } cases[] = {
      {kWidget, kTo, "65", "12.23"},
      {kWidget, D(2026, 5, 24), "55", "12.09"},  // (40 x 12.50 + 15 x 11.00) / 55 = 665 / 55 = 12.0909
      {kWidget, D(2026, 5, 15), "15", "11.00"},  // what is left of the second lot
      {kWidget, D(2026, 4, 30), "20", "10.00"},
      {kBolt, kTo, "119", "2.47"},
      {kBolt, D(2026, 4, 30), "150", "2.33"},  // (50 x 3.00 + 100 x 2.00) / 150 = 2.3333
      {kWasher, kTo, "12", "1.10"},
      {kNut, kTo, "5", "3.60"},
  };
  for (const auto& c : cases) {
    auto r = reports::FIFO_RATE(code5(c.item), Q(c.qty), c.date);
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(*r, M(c.rate)) << c.item << " on " << c.date.dmy();
  }
}

// The plain figures: the textbook case, stock beyond the year's receipts, a row without quantity,
// no stock and a stock below zero.
TEST_F(StockReports, FifoRateOnPlainRows) {
  StockItem it;
  it.opRate = M("9");
  it.clRate = M("20");
  it.moves = {{'P', D(2026, 4, 5), Q("100"), Q("10")}, {'S', D(2026, 4, 6), Q("30"), Q("15")},
              {'P', D(2026, 4, 7), Q("50"), Q("12")},  {'P', D(2026, 4, 8), Q("0"), Q("99")}};
  EXPECT_EQ(reports::FIFO_RATE(it, Q("120"), D(2026, 4, 30)), M("10.83"));  // (50 x 12 + 70 x 10) / 120
  EXPECT_EQ(reports::FIFO_RATE(it, Q("200"), D(2026, 4, 30)), M("10.25"));  // (600 + 1000 + 50 x 9) / 200
  EXPECT_EQ(reports::FIFO_RATE(it, Q("0"), D(2026, 4, 30)), M("0"));
  EXPECT_EQ(reports::FIFO_RATE(it, Q("-5"), D(2026, 4, 30)), M("12"));  // the last receipt's rate
  EXPECT_EQ(reports::FIFO_RATE(it, Q("-5"), D(2026, 4, 6)), M("10"));
  EXPECT_EQ(reports::FIFO_RATE(StockItem{}, Q("-5"), D(2026, 4, 6)), M("0"));
}

// The quantity includes production (WIDGET 65, WASHER 12); ITEM 3 with no stock, and the item
// not kept in stock, are left out; amounts to whole rupees (BOLT 119 x 2.50 = 297.50 -> 298).
TEST_F(StockReports, ClosingStockRowsAtClosingRate) {
  auto lines = reports::closingStockRows({kTo, StockRate::Closing, "", {}});
  ASSERT_TRUE(lines.ok()) << lines.status().message();
  std::vector<std::string> got;
  for (const ClosingStockLine& l : *lines)
    got.push_back(l.name + " " + l.qty.rescaled(0).toString() + " " + l.rate.toString() + " " + l.amount.toString());
  EXPECT_EQ(got, (std::vector<std::string>{"BOLT 119 2.50 298", "NUT 5 4.00 20", "WASHER 12 1.25 15", "WIDGET 65 13.00 845"}));

  // A group; chosen items (the non-stock one among them stays out); unknown codes refused.
  auto spares = reports::closingStockRows({kTo, StockRate::Closing, code5(2), {}});
  ASSERT_TRUE(spares.ok());
  EXPECT_EQ(spares->size(), 2u);
  auto chosen = reports::closingStockRows({kTo, StockRate::Closing, "", {code5(kWidget), code5(kNotStock), code5(kNut)}});
  ASSERT_TRUE(chosen.ok());
  ASSERT_EQ(chosen->size(), 2u);
  EXPECT_EQ((*chosen)[0].name, "NUT");
  EXPECT_EQ((*chosen)[1].name, "WIDGET");
  EXPECT_EQ(reports::closingStockRows({kTo, StockRate::Closing, code5(9), {}}).status().code(), Code::Invalid);
  EXPECT_EQ(reports::closingStockRows({kTo, StockRate::Closing, "", {code5(99)}}).status().code(), Code::Invalid);
}

TEST_F(StockReports, ClosingStockText) {
  EXPECT_GOLDEN("reports/golden/stock_closing_fifo.PRN", closingText({kTo, StockRate::Fifo, "", {}}));
}

// ---------------------------------------------------------------- screens and the command line

TEST_F(StockReports, MenuScreensPrintTheChosenReports) {
  // All groups, the period typed, DOS printing to the file MENU.
  app.addKeys("A{Enter}" "01052026" "31052026" "{Enter}" "{Right}{Enter}{Ctrl+Y}MENU{Enter}");
  reports::STOCKREP();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("MENU.PRN")), stockText({kFrom, kTo, ""}, "CHECK"));

  // One group by its code.
  app.addKeys("{Enter}" "2{Enter}" "01052026" "31052026" "{Enter}" "{Right}{Enter}{Ctrl+Y}GROUP{Enter}");
  reports::STOCKREP();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("GROUP.PRN")), stockText({kFrom, kTo, code5(2)}, "CHECK2"));

  // FIFO rate, every item and group, as on 31 May.
  app.addKeys("F{Enter}" "{Enter}" "{Enter}" "31052026" "{Enter}" "{Right}{Enter}{Ctrl+Y}CLS{Enter}");
  reports::CLSSTOCK();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("CLS.PRN")), closingText({kTo, StockRate::Fifo, "", {}}, "CHECK3"));
}

TEST_F(StockReports, RegisteredWithTheirOptions) {
  reports::registerStockReports();
  const reports::ReportDef* stock = reports::findReport("stockrep");
  const reports::ReportDef* closing = reports::findReport("CLSSTOCK");
  ASSERT_NE(stock, nullptr);
  ASSERT_NE(closing, nullptr);
  auto names = [](const reports::ReportDef* d) {
    std::vector<std::string> n;
    for (const auto& o : d->options) n.push_back(o.name + "=" + o.def);
    return n;
  };
  EXPECT_EQ(names(stock), (std::vector<std::string>{"from=", "to=", "group="}));
  EXPECT_EQ(names(closing), (std::vector<std::string>{"date=", "rate=closing", "group=", "items="}));
  EXPECT_EQ(stock->width, 158);
  EXPECT_EQ(closing->width, 80);

  // The same text as from the rows; codes as typed; defaults from the year and today.
  EXPECT_EQ(registeredText("STOCKREP", {{"from", "01/05/2026"}, {"to", "2026-05-31"}, {"group", "2"}}, "CMD1"),
            stockText({kFrom, kTo, code5(2)}, "CHECK1"));
  EXPECT_EQ(registeredText("STOCKREP", {}, "CMD2"), stockText({S().OCOMPANY.XFYFROM, S().today(), ""}, "CHECK2"));
  EXPECT_EQ(registeredText("CLSSTOCK", {{"date", "31/05/2026"}, {"rate", "FIFO"}, {"items", "4, 1"}}, "CMD3"),
            closingText({kTo, StockRate::Fifo, "", {code5(kNut), code5(kWidget)}}, "CHECK3"));

  // Values it cannot take are refused, naming the option.
  const struct {
    const char* report;
    reports::OptionValues given;
    const char* says;
  } bad[] = {
      {"STOCKREP", {{"from", "31/05/2026"}, {"to", "01/05/2026"}}, "--to"},
      {"STOCKREP", {{"group", "9"}}, "Item Group"},
      {"STOCKREP", {{"group", "X1"}}, "--group"},
      {"CLSSTOCK", {{"rate", "average"}}, "--rate"},
      {"CLSSTOCK", {{"items", "1,abc"}}, "--items"},
      {"CLSSTOCK", {{"items", "77"}}, "Item Code"},
  };
  for (const auto& b : bad) {
    Status st = OkStatus();
    registeredText(b.report, b.given, "BAD", &st);
    EXPECT_EQ(st.code(), Code::Invalid) << b.says;
    EXPECT_NE(st.message().find(b.says), std::string::npos) << st.message();
  }
}
