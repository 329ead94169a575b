// The VAT returns: Forms 201 A, 201 B and 201 C, the tax summaries, the tax discrepancy and the
// declaration-form register, on a month of bills of every kind saved as the bill screens save them;
// their rows checked by hand and against the books, their printed text against golden files,
// the upload workbooks read back by an independent reader, the screens keyed in and the
// command-line options.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "base/text.h"
#include "posting/posting_fixture.h"
#include "print/printers.h"
#include "print/printing.h"
#include "reports/report.h"
#include "reports/report_test_support.h"
#include "reports/stock_reports.h"
#include "reports/vat_returns.h"
#include "support/test_support.h"
#include "vouchers/bills.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using reports::Form201Bill;
using reports::Form201COptions;
using reports::Form201Options;
using reports::InvoiceKind;
using reports::PendingFormOptions;
using reports::TaxKind;
using reports::TaxSummaryOptions;
using reports::VatForm;
using vouchers::TPS;

namespace {

const Date kFrom = D(2026, 4, 1);
const Date kTo = D(2026, 4, 30);

// Accounts and tax classes added to the posting company's (classes 1 "VAT 12.5", 2 "VAT 4",
// 3 "CST 2" are there; class 3 is made to need the C form).
enum : int { kCstOut = 16, kCstIn = 17, kFreight = 18 };
enum : int { kVat1 = 4, kCst125 = 5 };

// A month of bills (April 2026), tax invoices exclusive of tax rounded to rupees, retail invoices
// inclusive of tax to the paisa:
//   T  02/04 TX/1  PARTY ONE     BASMATI RICE 10 @ 100 (12.5%: 125), SUGAR 5 @ 40 (4%: 8);
//                                 freight 50 before tax; other charges 20 (not on paper)
//   T  05/04 TX/2  cash, buyer "=1+1": TEA 2 @ 150 (1%: 3)
//   T  10/04 TX/3  PARTY TWO     COFFEE 20 @ 50 (CST 2%: 20), C form "C-778899" received
//   T  12/04 TX/4  PARTY TWO     SOAP 10 @ 30 (CST 2%: 6), C form pending; the bill's tax was typed 7
//   T  15/04 TX/5  PARTY ONE     OIL 4 @ 25 (CST 12.5% without form: 12.50 -> 13)
//   S  03/04 RT/1  PARTY ONE     BASMATI RICE 1 @ 112.50 incl. (100.00 + 12.50), SUGAR 2 @ 52 incl.
//                                 (100.00 + 4.00)
//   S  20/04 RT/2  cash, no buyer: OIL 1 @ 104 incl. (100.00 + 4.00)
//   t  25/04       PARTY ONE     returns BASMATI RICE 1 @ 100 (12.50 -> 13)
//   s  26/04       PARTY ONE     returns SUGAR 1 @ 52 (2.08 -> 2)
//   T  05/05 TX/6  PARTY ONE     BASMATI RICE 1 @ 100: after the period
//   P  01/04 SO/101 (30/03) SUPPLIER ONE, tax invoice: BASMATI RICE 50 @ 80 (500), SUGAR 20 @ 30 (24)
//   P  08/04 ST-9  SUPPLIER TWO, retail invoice: TEA 10 @ 100 (1%: 10)
//   P  09/04 SO/102 SUPPLIER ONE, tax invoice, CST 2% against C form (pending): COFFEE 10 @ 40 (8)
//   G  11/04 GP-5  SUPPLIER TWO, tax invoice: expenses 1,000, VAT 40, other charges 15; no items
//   p  18/04       SUPPLIER ONE  returns BASMATI RICE 5 @ 80 (50)
class VatReturns : public ::testing::Test {
 protected:
  VatReturns() : books(app) {}

  void SetUp() override {
    print::setPrintServer("127.0.0.1:1");
    TCompany& c = S().OCOMPANY;
    c.XCONAME = "SHREE GANESH TRADERS";
    c.XST_VATNO = "24076543210";
    c.XAUTHSIGN = "RAMESH PATEL";
    c.XPLACE = "AHMEDABAD";
    c.XSTATUS = "PROPRIETOR";
    c.XPGSIZE = 12;
    c.XCASHAC = code5(kCash);
    c.XSVATAC = code5(kVatOut);
    c.XPVATAC = code5(kVatIn);
    c.XSOGSAC = code5(kCstOut);
    c.XPOGSAC = code5(kCstIn);
    c.XSTAXCALC = "N";
    c.XSTAXVAT = 0;
    c.XSRETAILCALC = "Y";
    c.XSRETAILVAT = 2;
    c.XSRTAXCALC = "N";
    c.XSRTAXVAT = 0;
    c.XSRRETAILCALC = "N";
    c.XSRRETAILVAT = 0;
    books.account(kCstOut, "CST PAYABLE", "15", "0");
    books.account(kCstIn, "CST PAID", "15", "0");
    books.account(kFreight, "FREIGHT", "42", "0");
    PostingCompany::setGroupTotals();
    set("Acmast", "AcCode", code5(kParty1), {{"ST_VATNO", Value("24111111111")}, {"ADD1", Value("12 MAIN ROAD")},
                                             {"CITY", Value("SURAT")}, {"TELE1", Value("2612345")}, {"TELE3", Value("98250")}});
    set("Acmast", "AcCode", code5(kParty2), {{"ACNAME", Value("DELHI DISTRIBUTORS")}, {"ST_VATNO", Value("07999999999")}});
    set("Acmast", "AcCode", code5(kParty3), {{"ACNAME", Value("=1+1")}, {"ST_VATNO", Value("+91-22")}});
    set("Acmast", "AcCode", code5(kSupplier1), {{"ST_VATNO", Value("24222222222")}});
    set("Acmast", "AcCode", code5(kSupplier2), {{"ST_VATNO", Value("24333333333")}});
    set("Tax", "TaxNo", code5(3), {{"FORM", Value("Y")}, {"FORMNAME", Value("C FORM")}});
    appendRow("Tax", {{"TAXTYPE", Value("V")}, {"TAXNO", Value(code5(kVat1))}, {"TAXNAME", Value("VAT 1")},
                      {"TAXRATE", Value(M("1"))}});
    appendRow("Tax", {{"TAXTYPE", Value("C")}, {"TAXNO", Value(code5(kCst125))}, {"TAXNAME", Value("CST 12.5")},
                      {"TAXRATE", Value(M("12.5"))}});
    appendRow("ItGrp", {{"ITMGRPCODE", Value(code5(2))}, {"ITMGRPNAME", Value("BEVERAGES")},
                        {"PURCHAC", Value(code5(kPurchase))}, {"SALESAC", Value(code5(kSales))}});
    const struct {
      int code;
      const char* name;
      const char* hsn;
      int group;
      const char* opRate;
    } items[] = {{1, "BASMATI RICE", "1006", 1, "70"}, {2, "SUGAR", "1701", 1, "28"}, {3, "TEA", "0902", 2, "90"},
                 {4, "COFFEE", "0901", 2, "35"},      {5, "SOAP", "3401", 1, "20"},  {6, "OIL", "1507", 1, "18"}};
    for (const auto& i : items)
      set("Item", "ItemCode", code5(i.code), {{"ITEMNAME", Value(i.name)}, {"HSNCODE", Value(i.hsn)},
                                              {"ITMGRPCODE", Value(code5(i.group))}, {"OPRATE", Value(M(i.opRate))}});

    // Sales.
    TPS t1 = bill('T', D(2026, 4, 2), kParty1, 1, {{1, "10", "100", "12.5", 1}, {2, "5", "40", "4", 2}}, "TX", 1);
    t1.PRTAXAMT = M("50");
    t1.PRTAXACC = code5(kFreight);
    t1.OTHERAMT = M("20");
    save(t1);
    TPS t2 = bill('T', D(2026, 4, 5), kCash, kVat1, {{3, "2", "150", "1", kVat1}}, "TX", 2);
    t2.CASHDEBIT = "C";
    t2.OTHERCODE = code5(kParty3);
    save(t2);
    TPS t3 = bill('T', D(2026, 4, 10), kParty2, 3, {{4, "20", "50", "2", 3}}, "TX", 3);
    t3.FORMNO = "C-778899";
    save(t3);
    TPS t4 = bill('T', D(2026, 4, 12), kParty2, 3, {{5, "10", "30", "2", 3}}, "TX", 4);
    t4.TAXAMT = M("7");  // typed over the lines' 6
    save(t4);
    save(bill('T', D(2026, 4, 15), kParty1, kCst125, {{6, "4", "25", "12.5", kCst125}}, "TX", 5));
    save(bill('S', D(2026, 4, 3), kParty1, 1, {{1, "1", "112.50", "12.5", 1}, {2, "2", "52", "4", 2}}, "RT", 1));
    TPS s2 = bill('S', D(2026, 4, 20), kCash, 2, {{6, "1", "104", "4", 2}}, "RT", 2);
    s2.CASHDEBIT = "C";
    save(s2);
    save(bill('t', D(2026, 4, 25), kParty1, 1, {{1, "1", "100", "12.5", 1}}, "TR", 1));
    save(bill('s', D(2026, 4, 26), kParty1, 2, {{2, "1", "52", "4", 2}}, "SR", 1));
    save(bill('T', D(2026, 5, 5), kParty1, 1, {{1, "1", "100", "12.5", 1}}, "TX", 6));
    // Purchases.
    TPS p1 = bill('P', D(2026, 4, 1), kSupplier1, 1, {{1, "50", "80", "12.5", 1}, {2, "20", "30", "4", 2}});
    p1.PBILLNO = "SO/101";
    p1.PBILLDT = D(2026, 3, 30);
    p1.TAXRETAIL = "T";
    save(p1);
    TPS p2 = bill('P', D(2026, 4, 8), kSupplier2, kVat1, {{3, "10", "100", "1", kVat1}});
    p2.PBILLNO = "ST-9";
    p2.PBILLDT = D(2026, 4, 7);
    p2.TAXRETAIL = "R";
    save(p2);
    TPS p3 = bill('P', D(2026, 4, 9), kSupplier1, 3, {{4, "10", "40", "2", 3}});
    p3.PBILLNO = "SO/102";
    p3.PBILLDT = D(2026, 4, 9);
    p3.TAXRETAIL = "T";
    save(p3);
    TPS g;
    g.BOOK = 'G';
    g.NVDATE = D(2026, 4, 11);
    g.ACCODE = code5(kSupplier2);
    g.PBILLNO = "GP-5";
    g.PBILLDT = D(2026, 4, 11);
    g.TAXRETAIL = "T";
    g.TAXNO = code5(2);
    g.PSACC = code5(kExpense);
    g.AMOUNT = M("1000");
    g.TAXACC = code5(kVatIn);
    g.TAXAMT = M("40");
    g.OTHERACC = code5(kFreight);
    g.OTHERAMT = M("15");
    save(g);
    TPS pr = bill('p', D(2026, 4, 18), kSupplier1, 1, {{1, "5", "80", "12.5", 1}});
    pr.PBILLNO = "SO/101-R";
    pr.TAXRETAIL = "T";
    save(pr);
  }
  void TearDown() override { print::setPrintServer(""); }

  static void set(const char* alias, const char* tag, const std::string& key,
                  const std::vector<std::pair<const char*, Value>>& fields) {
    engine::Table& t = T(alias);
    ASSERT_TRUE(t.setOrder(tag).ok());
    ASSERT_TRUE(t.seek(Value(key), false).ok());
    ASSERT_TRUE(t.found()) << alias << " " << key;
    ASSERT_TRUE(t.lockRecord(t.recNo()).ok());
    for (const auto& [f, v] : fields) ASSERT_TRUE(t.put(f, v).ok()) << f;
    ASSERT_TRUE(t.flush().ok());
    ASSERT_TRUE(t.unlockAll().ok());
  }

  struct Line {
    int item;
    const char* qty;
    const char* rate;
    const char* taxRate;
    int taxNo;
  };
  // A bill as its entry screen leaves it: lines computed with the book's VAT settings, the
  // header's amount and tax summed from them, the tax account by the class.
  TPS bill(char book, Date date, int party, int taxNo, const std::vector<Line>& lines, const char* series = "  ",
           int64_t no = 0) {
    TPS t;
    t.BOOK = book;
    t.NVDATE = date;
    t.ACCODE = code5(party);
    t.TAXNO = code5(taxNo);
    t.BILLSERIES = series;
    t.BILLNO = no;
    for (const Line& l : lines) {
      posting::BillLine b;
      b.item = code5(l.item);
      b.qty = Q(l.qty);
      b.rate = Q(l.rate);
      b.taxRate = M(l.taxRate);
      b.taxNo = code5(l.taxNo);
      posting::computeBillLine(b, book, posting::vatSettingsFor(book));
      t.AMOUNT += b.amount;
      t.TAXAMT += b.taxAmt;
      t.aITEM.push_back(b);
    }
    t.TAXACC = t.taxAccountByClass();
    return t;
  }
  static void save(TPS t) {
    t.TOTAMT = t.total();
    auto v = t.toVoucher();
    ASSERT_TRUE(v.ok()) << v.status().message();
    auto saved = posting::saveVoucher(*v);
    ASSERT_TRUE(saved.ok()) << saved.status().message();
  }

  // The movement of accounts in the period on one side, from the posting rows.
  static Decimal movement(const std::vector<int>& accounts, char side) {
    engine::Table& t = T("Ledger");
    EXPECT_TRUE(t.setOrder("").ok());
    EXPECT_TRUE(t.goTop().ok());
    Decimal sum = M("0");
    while (!t.eof()) {
      const Date d = t.getDate("VDATE");
      const std::string act = t.getStr("ACT1");
      for (int a : accounts)
        if (act == code5(a) && t.getStr("DRCR") == std::string(1, side) && !(d < kFrom) && !(kTo < d))
          sum += t.getNum("AMOUNT");
      EXPECT_TRUE(t.skip(1).ok());
    }
    return sum;
  }

  std::string text(const std::string& report, const reports::OptionValues& given, const std::string& name) {
    return test::registeredText(app, report, given, name);
  }

  AppFixture app;
  PostingCompany books;
};

Decimal sumOf(const std::vector<Form201Bill>& bills, Decimal Form201Bill::*field) {
  Decimal s = M("0");
  for (const Form201Bill& b : bills) s += b.*field;
  return s;
}

std::vector<std::string> describe(const std::vector<Form201Bill>& bills) {
  std::vector<std::string> out;
  for (const Form201Bill& b : bills) {
    std::string items;
    for (const auto& i : b.items) items += (items.empty() ? "" : ",") + trimBoth(i.name) + "/" + trimBoth(i.hsn);
    out.push_back(trimBoth(b.billNo) + " " + trimBoth(b.partyName) + " " + trimBoth(b.partyVatNo) + " " +
                  b.value.toString() + " " + b.uploadValue.toString() + " " + b.tax.toString() + " [" + items + "]");
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- Forms 201 A and 201 B

// The tax invoices of the period in date order with their lines; the buyer of the cash sale named
// instead of the cash account; the freight before tax counted, the other charges only in the
// upload; the May bill and the returns left out.
TEST_F(VatReturns, Form201ARowsByHand) {
  auto tax = reports::form201Rows({VatForm::A, InvoiceKind::Tax, kFrom, kTo}, true);
  ASSERT_TRUE(tax.ok()) << tax.status().message();
  EXPECT_EQ(describe(*tax), (std::vector<std::string>{
                                "TX     1 PARTY ONE 24111111111 1250.00 1270.00 133.00 [BASMATI RICE/1006,SUGAR/1701]",
                                "TX     2 =1+1 +91-22 300.00 300.00 3.00 [TEA/0902]",
                                "TX     3 DELHI DISTRIBUTORS 07999999999 1000.00 1000.00 20.00 [COFFEE/0901]",
                                "TX     4 DELHI DISTRIBUTORS 07999999999 300.00 300.00 7.00 [SOAP/3401]",
                                "TX     5 PARTY ONE 24111111111 100.00 100.00 13.00 [OIL/1507]",
                            }));
  // Retail invoices: book S only; the cash sale without a buyer stands under the cash account.
  auto retail = reports::form201Rows({VatForm::A, InvoiceKind::Retail, kFrom, kTo}, false);
  ASSERT_TRUE(retail.ok());
  EXPECT_EQ(describe(*retail), (std::vector<std::string>{"RT     1 PARTY ONE 24111111111 200.00 200.00 16.50 []",
                                                         "RT     2 CASH  100.00 100.00 4.00 []"}));
}

// Form 201 B keeps the purchases whose invoice kind matches: the general purchase (no items,
// other charges in the value) among the tax invoices, the retail one apart; returns left out.
TEST_F(VatReturns, Form201BRowsByInvoiceKind) {
  auto tax = reports::form201Rows({VatForm::B, InvoiceKind::Tax, kFrom, kTo}, true);
  ASSERT_TRUE(tax.ok()) << tax.status().message();
  EXPECT_EQ(describe(*tax),
            (std::vector<std::string>{
                "SO/101 SUPPLIER ONE 24222222222 4600.00 4600.00 524.00 [BASMATI RICE/1006,SUGAR/1701]",
                "SO/102 SUPPLIER ONE 24222222222 400.00 400.00 8.00 [COFFEE/0901]",
                "GP-5 SUPPLIER TWO 24333333333 1015.00 1015.00 40.00 []",
            }));
  auto retail = reports::form201Rows({VatForm::B, InvoiceKind::Retail, kFrom, kTo}, true);
  ASSERT_TRUE(retail.ok());
  EXPECT_EQ(describe(*retail),
            (std::vector<std::string>{"ST-9 SUPPLIER TWO 24333333333 1000.00 1000.00 10.00 [TEA/0902]"}));
}

// The forms' tax is what the bills posted to the tax accounts: the credits of output VAT and CST
// by the sales of the period (the returns debit them), the debits of input VAT and CST by the
// purchases.
TEST_F(VatReturns, Form201TotalsAreTheTaxAccountsMovements) {
  Decimal sales = M("0"), purchases = M("0");
  for (InvoiceKind k : {InvoiceKind::Tax, InvoiceKind::Retail}) {
    auto a = reports::form201Rows({VatForm::A, k, kFrom, kTo}, false);
    auto b = reports::form201Rows({VatForm::B, k, kFrom, kTo}, false);
    ASSERT_TRUE(a.ok() && b.ok());
    sales += sumOf(*a, &Form201Bill::tax);
    purchases += sumOf(*b, &Form201Bill::tax);
  }
  EXPECT_EQ(sales, movement({kVatOut, kCstOut}, 'C'));
  EXPECT_EQ(purchases, movement({kVatIn, kCstIn}, 'D'));
  EXPECT_EQ(sales, M("196.50"));
  EXPECT_EQ(purchases, M("582.00"));
  // The goods' value of the sales on paper is what the sales and freight accounts were credited.
  Decimal value = M("0");
  for (InvoiceKind k : {InvoiceKind::Tax, InvoiceKind::Retail}) value += sumOf(*reports::form201Rows({VatForm::A, k, kFrom, kTo}, false), &Form201Bill::value);
  EXPECT_EQ(value, movement({kSales, kFreight}, 'C'));
}

TEST_F(VatReturns, Form201Texts) {
  const struct {
    const char* report;
    const char* form;
    const char* invoice;
    const char* golden;
  } cases[] = {
      {"F201AB", "A", "tax", "vat_201a_items.PRN"},   {"F201AB", "A", "retail", "vat_201a_items_retail.PRN"},
      {"F201AB", "B", "tax", "vat_201b_items.PRN"},   {"FRM201AB", "A", "tax", "vat_201a.PRN"},
      {"FRM201AB", "B", "retail", "vat_201b_retail.PRN"},
  };
  reports::registerVatReports();
  for (const auto& c : cases)
    EXPECT_GOLDEN(std::string("reports/golden/") + c.golden,
                  text(c.report, {{"form", c.form}, {"invoice", c.invoice}, {"from", "01/04/2026"}, {"to", "30/04/2026"}},
                       "F201"));
}

// On 4-inch stationery the form runs over pages, each under its heading with its number, the
// declaration kept whole on the last.
TEST_F(VatReturns, Form201BreaksPagesUnderItsHeading) {
  S().OCOMPANY.XPGSIZE = 4;
  reports::registerVatReports();
  const std::string bytes = text("F201AB", {{"from", "01/04/2026"}, {"to", "30/04/2026"}}, "PAGES");
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(bytes.substr(start, ff - start));
  ASSERT_GE(pages.size(), 3u);
  for (size_t p = 0; p + 1 < pages.size(); ++p) {
    if (pages[p].find("| Sr. |") == std::string::npos) continue;  // the declaration's page
    EXPECT_NE(pages[p].find("Page :   " + std::to_string(p + 1)), std::string::npos) << p;
  }
  const std::string all = bytes;
  EXPECT_NE(all.find("T O T A L"), std::string::npos);
  size_t decl = all.find("DECLARATION");
  ASSERT_NE(decl, std::string::npos);
  EXPECT_NE(all.find("Status : PROPRIETOR", decl), std::string::npos);
}

// Graphics printing draws the same forms on PDF pages, the declaration after the totals.
TEST_F(VatReturns, GraphicsPrinting) {
  BAHI_REQUIRE_ORACLE(haveProgram("pdftotext"), "poppler-utils (pdftotext)");
  auto pdfText = [&](const char* doc, const char* style, const std::function<void(PrintJob&)>& print) {
    app.addKeys("{Enter}");  // one copy on the PDF file
    PrintJob job(kGraphicsPrinting, style, doc);
    EXPECT_FALSE(START_PRINTER(job));
    print(job);
    app.addKeys("{Enter}");  // the saved file is told
    END_PRINTER(job);
    EXPECT_EQ(app.keys().pendingItems(), 0u);
    std::string text;
    EXPECT_EQ(run({"pdftotext", "-layout", app.file(std::string(doc) + ".PDF"), "-"}, &text), 0);
    return text;
  };
  const Form201Options o{VatForm::A, InvoiceKind::Tax, kFrom, kTo};
  auto bills = reports::form201Rows(o, true);
  ASSERT_TRUE(bills.ok());
  const std::string a = pdfText("Form201A", "B", [&](PrintJob& job) { reports::printForm201WithItems(job, o, *bills); });
  for (const char* want : {"FORM 201 A", "APPENDIX TO FORM 201", "BASMATI RICE", "T O T A L", "3,126.00", "DECLARATION",
                           "Status : PROPRIETOR"})
    EXPECT_NE(a.find(want), std::string::npos) << want << "\n" << a;
  EXPECT_LT(a.find("T O T A L"), a.find("DECLARATION"));
  Form201COptions c;
  c.from = kFrom;
  c.to = kTo;
  c.reportDate = D(2026, 5, 10);
  auto lines = reports::form201CRows(c);
  ASSERT_TRUE(lines.ok());
  const std::string inventory = pdfText("Form201C", "C", [&](PrintJob& job) { reports::FORM_201C(job, c, *lines); });
  for (const char* want : {"FORM 201 C", "(List of inventory)", "29,767.00", "Name RAMESH PATEL"})
    EXPECT_NE(inventory.find(want), std::string::npos) << want << "\n" << inventory;
}

// ---------------------------------------------------------------- the upload workbook

namespace {

std::string readBack(const std::string& path) {
  const char* script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets", wb.sheetnames)
ws = wb.worksheets[0]
print("merged", sorted(str(r) for r in ws.merged_cells.ranges))
print("widths", [ws.column_dimensions[c].width for c in "ABCDEFGH"])
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=8):
    cells = []
    for c in row:
        if c.value is None: cells.append("")
        elif c.is_date: cells.append("d:" + c.value.strftime("%d/%m/%Y"))
        elif c.data_type == "n": cells.append("%.3f" % c.value if isinstance(c.value, float) and round(c.value, 2) != c.value else "%.2f" % c.value)
        else: cells.append(c.data_type + ":" + str(c.value))
    print("row", row[0].row, "|".join(cells))
)PY";
  std::string out;
  const int rc = run({"/usr/bin/python3", "-c", script, path}, &out, true);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

std::vector<std::string> linesOf(const std::string& dump, const std::string& prefix) {
  std::vector<std::string> rows;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0) rows.push_back(l);
  return rows;
}

}  // namespace

// The template's sheet and heading rows kept, one row per bill from row 5, texts as strings (the
// buyer "=1+1" loses its "=" and "+" to the name cleaning and stays text; "+91-22" stays text), the
// dates as dates, the values with the other charges as numbers.
TEST_F(VatReturns, UploadWorkbookReadBack) {
  BAHI_REQUIRE_ORACLE(havePythonModule("openpyxl"), "python3-openpyxl");
  const Form201Options o{VatForm::A, InvoiceKind::Tax, kFrom, kTo};
  auto bills = reports::form201Rows(o, false);
  ASSERT_TRUE(bills.ok());
  const std::string path = app.file("upload.xlsx");
  Status st = reports::writeForm201Workbook(path, o, *bills);
  ASSERT_TRUE(st.ok()) << st.message();
  const std::string dump = readBack(path);
  EXPECT_NE(dump.find("sheets ['FORM201A']"), std::string::npos) << dump;
  EXPECT_EQ(linesOf(dump, "row "),
            (std::vector<std::string>{
                "row 1 s:FORM 201 A|||||||",
                "row 2 s:List of Sale of goods to registered dealers against tax invoice|||||||",
                "row 3 s:(See sub-rule (2) of rule 19)|||||||",
                "row 4 s:Invoice No.|s:Invoice Date|s:Name of the Registered Dealer|s:R.C. No.|s:Goods|s:Value of "
                "Goods|s:Tax|s:Total",
                "row 5 s:TX     1|d:02/04/2026|s:PARTY ONE|s:24111111111||1270.00|133.00|1403.00",
                "row 6 s:TX     2|d:05/04/2026|s: 1 1|s:+91-22||300.00|3.00|303.00",
                "row 7 s:TX     3|d:10/04/2026|s:DELHI DISTRIBUTORS|s:07999999999||1000.00|20.00|1020.00",
                "row 8 s:TX     4|d:12/04/2026|s:DELHI DISTRIBUTORS|s:07999999999||300.00|7.00|307.00",
                "row 9 s:TX     5|d:15/04/2026|s:PARTY ONE|s:24111111111||100.00|13.00|113.00",
            }))
      << dump;

  // Form 201 B's template, through the registry as `bahi report F201AB --format xlsx` writes it.
  reports::registerVatReports();
  const reports::ReportDef* def = reports::findReport("F201AB");
  ASSERT_TRUE(def && def->workbook);
  auto values = reports::withDefaults(*def, {{"form", "B"}, {"from", "01/04/2026"}, {"to", "30/04/2026"}});
  ASSERT_TRUE(values.ok());
  const std::string b = app.file("b.xlsx");
  ASSERT_TRUE(def->workbook(b, *values).ok());
  const std::string dumpB = readBack(b);
  EXPECT_NE(dumpB.find("sheets ['FORM201B']"), std::string::npos) << dumpB;
  EXPECT_NE(dumpB.find("row 7 s:GP-5|d:11/04/2026|s:SUPPLIER TWO|s:24333333333||1015.00|40.00|1055.00"), std::string::npos)
      << dumpB;
}

// "Excel Upload" from the menu: the workbook in the EReturn folder (made), named after the company
// and the month; a second one the same month gets a name of its own; a company name with a path
// in it stays inside the folder.
TEST_F(VatReturns, UploadFromTheMenuGoesToTheEReturnFolder) {
  ScreenShots shots;
  app.addKeys("{Enter}" "01042026" "30042026" "{Right}{Right}{Enter}" "{F12}{Enter}");
  reports::F201AB("T");
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  const std::string first = app.file("EReturn/SHREE GANESH TRADERS_Apr2026_201A.xlsx");
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_TRUE(shots.saw("Form 201 A Written To")) << (shots.shots.empty() ? "" : shots.shots.back());
  app.addKeys("{Enter}" "01042026" "30042026" "{Right}{Right}{Enter}" "{Enter}");
  reports::F201AB("T");
  EXPECT_TRUE(std::filesystem::exists(app.file("EReturn/SHREE GANESH TRADERS_Apr2026_201A_1.xlsx")));

  S().OCOMPANY.XCONAME = "../../etc/x";
  EXPECT_EQ(reports::form201WorkbookName({VatForm::B, InvoiceKind::Tax, kFrom, kTo}), "_._.._etc_x_Apr2026_201B.xlsx");
  app.addKeys("{Enter}" "01042026" "30042026" "{Right}{Right}{Enter}" "{Enter}");
  reports::F201AB("P");
  EXPECT_TRUE(std::filesystem::exists(app.file("EReturn/_._.._etc_x_Apr2026_201B.xlsx")));
}

// ---------------------------------------------------------------- Form 201 C

// The quantities of April (opening 100 of each item), the value at the first-in-first-out rate
// of the period's end, equal to the closing stock statement's; largest value first.
TEST_F(VatReturns, Form201CValuesEqualTheClosingStockStatement) {
  Form201COptions o;
  o.from = kFrom;
  o.to = kTo;
  o.reportDate = D(2026, 5, 10);
  auto lines = reports::form201CRows(o);
  ASSERT_TRUE(lines.ok()) << lines.status().message();
  std::vector<std::string> got;
  Decimal total = M("0");
  for (const auto& l : *lines) {
    got.push_back(l.name + " " + l.hsn + " " + l.opening.rescaled(0).toString() + " " + l.incoming.rescaled(0).toString() +
                  " " + l.outgoing.rescaled(0).toString() + " " + l.closing.rescaled(0).toString() + " " + l.value.toString());
    total += l.value;
  }
  // BASMATI RICE: 100 + 50 + 1 (return) - 10 - 1 - 5 (returned to the supplier) = 135; FIFO: 1 @
  // 100.00 (the sales return) + 50 @ 80 + 84 @ 70 = 9980.00 / 135 = 73.93 -> 9980.55 -> 9981. TEA:
  // 10 @ 100 + 98 @ 90 = 9820.00 / 108 = 90.93 -> 9820.44 -> 9820. SUGAR: 1 @ 52 (return) + 20 @ 30
  // + 93 @ 28 = 3256.00 / 114 = 28.56 -> 3255.84 -> 3256. COFFEE: 10 @ 40 + 80 @ 35 = 3200.00 / 90
  // = 35.56 -> 3200.40 -> 3200. SOAP and OIL received nothing: at their opening rates.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "BASMATI RICE 1006 100 51 16 135 9981.00",
                     "TEA 0902 100 10 2 108 9820.00",
                     "SUGAR 1701 100 21 7 114 3256.00",
                     "COFFEE 0901 100 10 20 90 3200.00",
                     "SOAP 3401 100 0 10 90 1800.00",
                     "OIL 1507 100 0 5 95 1710.00",
                 }));
  auto closing = reports::closingStockRows({kTo, reports::StockRate::Fifo, "", {}});
  ASSERT_TRUE(closing.ok());
  Decimal statement = M("0");
  for (const auto& l : *closing) statement += l.amount;
  EXPECT_EQ(total, statement.rescaled(2));

  // Groupwise: one line per group, named by it, no HSN, by value.
  o.groupwise = true;
  auto groups = reports::form201CRows(o);
  ASSERT_TRUE(groups.ok());
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ((*groups)[0].name, "GOODS");
  EXPECT_EQ((*groups)[0].value, M("16747"));
  EXPECT_EQ((*groups)[1].name, "BEVERAGES");
  EXPECT_EQ((*groups)[1].hsn, "");
  // Picks, and picks that do not exist.
  o.groupwise = false;
  o.groups = {code5(2)};
  auto bev = reports::form201CRows(o);
  ASSERT_TRUE(bev.ok());
  EXPECT_EQ(bev->size(), 2u);
  o.groups = {code5(9)};
  EXPECT_EQ(reports::form201CRows(o).status().code(), Code::Invalid);
  o.groups = {};
  o.items = {code5(77)};
  EXPECT_EQ(reports::form201CRows(o).status().code(), Code::Invalid);
}

TEST_F(VatReturns, Form201CTexts) {
  reports::registerVatReports();
  EXPECT_GOLDEN("reports/golden/vat_201c.PRN",
                text("FORM201C", {{"from", "01/04/2026"}, {"to", "30/04/2026"}, {"date", "10/05/2026"}}, "F201C"));
  EXPECT_GOLDEN("reports/golden/vat_201c_groups.PRN",
                text("FORM201C", {{"from", "01/04/2026"}, {"to", "30/04/2026"}, {"date", "10/05/2026"}, {"by", "group"}},
                     "F201CG"));
}

TEST_F(VatReturns, Form201CWorkbookReadBack) {
  BAHI_REQUIRE_ORACLE(havePythonModule("openpyxl"), "python3-openpyxl");
  set("Item", "ItemCode", code5(3), {{"ITEMNAME", Value("@TEA")}});
  reports::registerVatReports();
  const reports::ReportDef* def = reports::findReport("FORM201C");
  ASSERT_TRUE(def && def->workbook);
  auto values = reports::withDefaults(*def, {{"from", "01/04/2026"}, {"to", "30/04/2026"}, {"date", "10/05/2026"}});
  ASSERT_TRUE(values.ok());
  const std::string path = app.file("f201c.xlsx");
  ASSERT_TRUE(def->workbook(path, *values).ok());
  const std::string dump = readBack(path);
  EXPECT_NE(dump.find("sheets ['Form 201C']"), std::string::npos) << dump;
  for (const char* range : {"'A1:H1'", "'A9:A10'", "'D9:G9'", "'H9:H10'", "'E5:H5'"})
    EXPECT_NE(dump.find(range), std::string::npos) << range << "\n" << dump;
  EXPECT_NE(dump.find("row 9 s:Sr. No.|s:Name of Commodity|s:HSN Code|s:Quantity||||s:Approximate Value of Closing Stock"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("row 11 1.00|s:BASMATI RICE|s:1006|100.00|51.00|16.00|135.00|9981.00"), std::string::npos) << dump;
  EXPECT_NE(dump.find("s:@TEA|s:0902"), std::string::npos) << dump;
  EXPECT_NE(dump.find("row 17 ||||||s:TOTAL .....|f:=SUM(H11:H16)"), std::string::npos) << dump;
}

// ---------------------------------------------------------------- tax summaries

// Per class and item; each bill's additions and tax counted once, under the class of the line it
// was first met on (TX/1 has lines at 12.5% and 4%: its freight and 133 once).
TEST_F(VatReturns, TaxItemSummaryByHand) {
  auto rows = reports::taxItemSummaryRows({TaxKind::Sales, kFrom, kTo});
  ASSERT_TRUE(rows.ok()) << rows.status().message();
  std::vector<std::string> got;
  for (const auto& c : rows->classes) {
    std::string s = std::string(1, c.type) + " " + trimBoth(c.name) + " " + c.qty.rescaled(0).toString() + " " +
                    c.amount.toString() + " " + c.tax.toString();
    for (const auto& i : c.items) s += " [" + trimBoth(i.item) + " " + i.amount.toString() + "]";
    got.push_back(s);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "C CST 12.5 4 100.00 13.00 [OIL 100.00]",
                     "C CST 2 30 1300.00 26.00 [COFFEE 1000.00] [SOAP 300.00]",
                     "V VAT 1 2 300.00 3.00 [TEA 300.00]",
                     "V VAT 12.5 11 1100.00 137.50 [BASMATI RICE 1100.00]",
                     "V VAT 4 8 400.00 16.00 [OIL 100.00] [SUGAR 300.00]",
                 }));
  const auto& b = rows->bills;
  EXPECT_EQ(b.vatPre, M("70"));  // TX/1: freight 50 + other charges 20
  EXPECT_EQ(b.vatBilled, M("156.50"));  // 133 + 3 + 16.50 + 4
  EXPECT_EQ(b.cstBilled, M("40"));      // 20 + 7 (typed) + 13
  EXPECT_EQ(b.vatPost, M("0"));
}

TEST_F(VatReturns, TaxSummaryKeepsRetailAndTaxInvoicesApart) {
  auto sales = reports::taxSummaryRows({TaxKind::Sales, kFrom, kTo});
  auto purchases = reports::taxSummaryRows({TaxKind::Purchase, kFrom, kTo});
  ASSERT_TRUE(sales.ok() && purchases.ok());
  auto nonZero = [](const std::vector<reports::TaxClassSum>& v) {
    std::vector<std::string> out;
    for (const auto& c : v)
      if (!c.amount.isZero() || !c.tax.isZero()) out.push_back(trimBoth(c.name) + " " + c.amount.toString() + " " + c.tax.toString());
    return out;
  };
  EXPECT_EQ(nonZero(sales->retail), (std::vector<std::string>{"VAT 12.5 100.00 12.50", "VAT 4 200.00 8.00"}));
  EXPECT_EQ(nonZero(sales->tax), (std::vector<std::string>{"CST 12.5 100.00 13.00", "CST 2 1300.00 26.00", "VAT 1 300.00 3.00",
                                                           "VAT 12.5 1000.00 125.00", "VAT 4 200.00 8.00"}));
  // Purchases by their bill's kind; the general purchase has no lines to count.
  EXPECT_EQ(nonZero(purchases->retail), (std::vector<std::string>{"VAT 1 1000.00 10.00"}));
  EXPECT_EQ(nonZero(purchases->tax), (std::vector<std::string>{"CST 2 400.00 8.00", "VAT 12.5 4000.00 500.00",
                                                               "VAT 4 600.00 24.00"}));
}

TEST_F(VatReturns, TaxSummaryTexts) {
  reports::registerVatReports();
  const reports::OptionValues period = {{"from", "01/04/2026"}, {"to", "30/04/2026"}};
  auto with = [&](const char* kind) {
    reports::OptionValues v = period;
    v["kind"] = kind;
    return v;
  };
  EXPECT_GOLDEN("reports/golden/vat_taxsum_items_sales.PRN", text("SLTAXSUM", with("sales"), "S1"));
  EXPECT_GOLDEN("reports/golden/vat_taxsum_items_purchase.PRN", text("SLTAXSUM", with("purchase"), "S2"));
  EXPECT_GOLDEN("reports/golden/vat_taxsum_sales.PRN", text("TAXSUM2", with("sales"), "S3"));
  EXPECT_GOLDEN("reports/golden/vat_taxsum_sales_return.PRN", text("TAXSUM2", with("sales-return"), "S4"));
  EXPECT_GOLDEN("reports/golden/vat_taxdisc_sales.PRN", text("TAXDISC", with("sales"), "S5"));
}

// Only the bill whose tax was typed over its lines' differs; purchases agree to the paisa.
TEST_F(VatReturns, TaxDiscrepancy) {
  auto sales = reports::taxDiscrepancyRows({TaxKind::Sales, kFrom, kTo});
  ASSERT_TRUE(sales.ok());
  ASSERT_EQ(sales->size(), 1u);
  EXPECT_EQ((*sales)[0].billNo, "TX     4");
  EXPECT_EQ((*sales)[0].itemTax, M("6"));
  EXPECT_EQ((*sales)[0].billTax, M("7"));
  auto purchases = reports::taxDiscrepancyRows({TaxKind::Purchase, kFrom, kTo});
  ASSERT_TRUE(purchases.ok());
  EXPECT_TRUE(purchases->empty());
}

// ---------------------------------------------------------------- declaration forms

TEST_F(VatReturns, PendingFormRows) {
  PendingFormOptions o;
  o.from = kFrom;
  o.to = kTo;
  auto pending = reports::pendingFormRows(o);
  ASSERT_TRUE(pending.ok()) << pending.status().message();
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ(trimBoth((*pending)[0].name), "DELHI DISTRIBUTORS");
  ASSERT_EQ((*pending)[0].bills.size(), 1u);
  EXPECT_EQ((*pending)[0].bills[0].billNo, "TX -    4");
  o.received = true;
  auto received = reports::pendingFormRows(o);
  ASSERT_TRUE(received.ok());
  ASSERT_EQ(received->size(), 1u);
  EXPECT_EQ(trimBoth((*received)[0].bills[0].formNo), "C-778899");
  // Purchases: dated by the party's bill; a party without such bills prints nothing.
  o.received = false;
  o.purchase = true;
  auto purchases = reports::pendingFormRows(o);
  ASSERT_TRUE(purchases.ok());
  ASSERT_EQ(purchases->size(), 1u);
  EXPECT_EQ(trimBoth((*purchases)[0].bills[0].billNo), "SO/102");
  o.party = code5(kSupplier2);
  auto none = reports::pendingFormRows(o);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  o.party = code5(88);
  EXPECT_EQ(reports::pendingFormRows(o).status().code(), Code::Invalid);
}

TEST_F(VatReturns, PendingFormTexts) {
  reports::registerVatReports();
  EXPECT_GOLDEN("reports/golden/vat_pendform_sales.PRN",
                text("PENDFORM", {{"from", "01/04/2026"}, {"to", "30/04/2026"}, {"address", "yes"}}, "P1"));
  // Without page breaks, with the addresses: a second class needing a form brings PARTY ONE in.
  set("Tax", "TaxNo", code5(kCst125), {{"FORM", Value("Y")}});
  EXPECT_GOLDEN("reports/golden/vat_pendform_nobreak.PRN",
                text("PENDFORM", {{"from", "01/04/2026"}, {"to", "30/04/2026"}, {"page-break", "no"}, {"address", "yes"}},
                     "P2"));
}

// The form number stored against the bill, under its lock; the register then counts it received.
TEST_F(VatReturns, FormNumberEntry) {
  auto bills = reports::formEntryBills(code5(kParty2));
  ASSERT_TRUE(bills.ok()) << bills.status().message();
  ASSERT_EQ(bills->size(), 2u);
  EXPECT_EQ(reports::FORM_TOT(*bills), M("1020") + M("307"));
  EXPECT_EQ((*bills)[1].billNo, "TX-    4");
  ASSERT_TRUE(reports::storeFormNo((*bills)[1], "C-1001").ok());
  auto after = reports::formEntryBills(code5(kParty2));
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(trimBoth((*after)[1].formNo), "C-1001");
  // A record that is no longer the bill is refused.
  reports::FormEntryBill gone = (*after)[1];
  gone.no = 9;
  EXPECT_EQ(reports::storeFormNo(gone, "X").code(), Code::NotFound);
}

// The entry screen: the account, the browse, Enter on the second bill, the number, "Yes".
TEST_F(VatReturns, FillFormScreen) {
  ScreenShots shots;
  app.addKeys("12{Enter}" "{F12}{Down}{Enter}" "C-2002{Enter}" "{Enter}" "{F12}{Esc}" "{Esc}");
  reports::FILLFORM();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  auto bills = reports::formEntryBills(code5(kParty2));
  ASSERT_TRUE(bills.ok());
  EXPECT_EQ(trimBoth((*bills)[1].formNo), "C-2002");
  EXPECT_TRUE(shots.saw("Party Name : DELHI DISTRIBUTORS")) << (shots.shots.empty() ? "" : shots.shots.front());
  EXPECT_TRUE(shots.saw("1,327.00"));
}

// ---------------------------------------------------------------- screens and the command line

TEST_F(VatReturns, MenuScreensPrintWhatTheCommandLinePrints) {
  reports::registerVatReports();
  const reports::OptionValues period = {{"from", "01/04/2026"}, {"to", "30/04/2026"}};
  // Form 201 B with items, retail invoices, DOS printing to a file.
  app.addKeys("R{Enter}" "01042026" "30042026" "{Enter}" "{Right}{Enter}{Ctrl+Y}M1{Enter}");
  reports::F201AB("P");
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  auto want = period;
  want["form"] = "B";
  want["invoice"] = "retail";
  EXPECT_EQ(readFile(app.file("M1.PRN")), text("F201AB", want, "C1"));
  // Form 201 A without items.
  app.addKeys("{Enter}" "01042026" "30042026" "{Enter}" "{Right}{Enter}{Ctrl+Y}M2{Enter}");
  reports::FRM201AB("T");
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("M2.PRN")), text("FRM201AB", period, "C2"));
  // The tax summaries and the discrepancy, purchases.
  auto purchase = period;
  purchase["kind"] = "purchase";
  const struct {
    void (*screen)();
    const char* report;
  } summaries[] = {{reports::SLTAXSUM, "SLTAXSUM"}, {reports::TAXSUM2, "TAXSUM2"}, {reports::TAXDISC, "TAXDISC"}};
  for (const auto& s : summaries) {
    app.addKeys("P{Enter}" "01042026" "30042026" "{Enter}" "{Right}{Enter}{Ctrl+Y}M3{Enter}");
    s.screen();
    EXPECT_EQ(app.keys().pendingItems(), 0u) << s.report;
    EXPECT_EQ(readFile(app.file("M3.PRN")), text(s.report, purchase, "C3")) << s.report;
    std::filesystem::remove(app.file("M3.PRN"));
  }
  // Form 201 C, itemwise, report date typed.
  app.addKeys("{Enter}{Enter}{Enter}" "10052026" "01042026" "30042026" "{Enter}" "{Right}{Enter}{Ctrl+Y}M4{Enter}");
  reports::FORM201C();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("M4.PRN")), text("FORM201C", {{"from", "01/04/2026"}, {"to", "30/04/2026"}, {"date", "10/05/2026"}}, "C4"));
  // The register: purchases with general purchases, pending, every party.
  app.addKeys("P{Enter}{Enter}{Enter}{Enter}{Enter}" "{Enter}" "01042026" "30042026" "{Enter}"
              "{Right}{Enter}{Ctrl+Y}M5{Enter}");
  reports::PENDFORM();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("M5.PRN")), text("PENDFORM", {{"from", "01/04/2026"}, {"to", "30/04/2026"}, {"kind", "purchase"}}, "C5"));
}

TEST_F(VatReturns, RegisteredWithTheirOptions) {
  reports::registerVatReports();
  for (const char* name : {"F201AB", "FRM201AB", "FORM201C", "SLTAXSUM", "TAXSUM2", "TAXDISC", "PENDFORM"})
    EXPECT_NE(reports::findReport(name), nullptr) << name;
  EXPECT_EQ(reports::findReport("F201AB")->width, 158);
  EXPECT_EQ(reports::findReport("FRM201AB")->width, 125);
  EXPECT_EQ(reports::findReport("FORM201C")->width, 132);
  EXPECT_EQ(reports::findReport("SLTAXSUM")->width, 121);
  EXPECT_EQ(reports::findReport("TAXSUM2")->width, 76);
  EXPECT_EQ(reports::findReport("TAXDISC")->width, 78);
  EXPECT_EQ(reports::findReport("PENDFORM")->width, 79);
  const struct {
    const char* report;
    reports::OptionValues given;
    const char* says;
  } bad[] = {
      {"F201AB", {{"form", "C"}}, "--form"},
      {"F201AB", {{"invoice", "cash"}}, "--invoice"},
      {"FRM201AB", {{"from", "30/04/2026"}, {"to", "01/04/2026"}}, "--to"},
      {"FORM201C", {{"by", "party"}}, "--by"},
      {"FORM201C", {{"items", "1,x"}}, "--items"},
      {"FORM201C", {{"groups", "9"}}, "Item Group"},
      {"TAXSUM2", {{"kind", "returns"}}, "--kind"},
      {"PENDFORM", {{"forms", "lost"}}, "--forms"},
      {"PENDFORM", {{"party", "1,2"}}, "--party"},
      {"PENDFORM", {{"party", "88"}}, "Account Code"},
  };
  for (const auto& b : bad) {
    Status st = OkStatus();
    test::registeredText(app, b.report, b.given, "BAD", &st);
    EXPECT_EQ(st.code(), Code::Invalid) << b.report << " " << b.says;
    EXPECT_NE(st.message().find(b.says), std::string::npos) << st.message();
  }
}
