// Purchase and sales bills: the postings of each kind worked out by hand, a bill's save, edit and
// delete against the stored rows and balances, and the entry screen as a user keys a bill in.
#include <gtest/gtest.h>

#include "base/text.h"
#include "console/keys.h"
#include "posting/posting_fixture.h"
#include "posting/recompute.h"
#include "support/test_support.h"
#include "vouchers/bills.h"
#include "vouchers/rp_vouchers.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using posting::BillLine;
using vouchers::TPS;

namespace {

constexpr int kOtherSales = 9;   // the sales account of the second item group
constexpr int kFreight = 10;     // additions before and after tax
constexpr int kServiceTax = 14;
constexpr int kCess = 15;

std::vector<std::string> lines(const posting::Voucher& v) {
  std::vector<std::string> out;
  for (const auto& p : v.postings)
    out.push_back(trimBoth(p.act1) + ">" + trimBoth(p.act2) + " " + p.drcr + " " + p.amount.toString() +
                  (p.adjustable ? " open" : ""));
  return out;
}

BillLine line(int item, const char* qty, const char* rate, const char* taxRate, char book) {
  BillLine l;
  l.item = code5(item);
  l.qty = Q(qty);
  l.rate = Q(rate);
  l.taxRate = M(taxRate);
  l.taxNo = code5(std::string(taxRate) == "4" ? 2 : 1);
  posting::computeBillLine(l, book, posting::vatSettingsFor(book));
  return l;
}

// The fixture company with the bills' set-up: VAT accounts, the cash account, a second item group
// whose sales account differs, and accounts for additions, service tax and cess.
class Bills : public ::testing::Test {
 protected:
  AppFixture app;
  PostingCompany co{app};

  void SetUp() override {
    TCompany& c = S().OCOMPANY;
    c.XSVATAC = code5(kVatOut);
    c.XPVATAC = code5(kVatIn);
    c.XSOGSAC = code5(kVatOut);
    c.XPOGSAC = code5(kVatIn);
    c.XCASHAC = code5(kCash);
    co.account(kOtherSales, "OTHER SALES", "31", "0");
    co.account(kFreight, "FREIGHT", "42", "0");
    co.account(kServiceTax, "SERVICE TAX", "15", "0");
    co.account(kCess, "CESS", "15", "0");
    PostingCompany::setGroupTotals();
    appendRow("ItGrp", {{"ITMGRPCODE", Value(code5(2))}, {"ITMGRPNAME", Value("SPARES")},
                        {"PURCHAC", Value(code5(kPurchase))}, {"SALESAC", Value(code5(kOtherSales))}});
    appendRow("ItGrp", {{"ITMGRPCODE", Value(code5(3))}, {"ITMGRPNAME", Value("SAMPLES")}});
    appendRow("Item", {{"ITEMCODE", Value(code5(7))}, {"ITEMNAME", Value("SPARE 7")}, {"ITMGRPCODE", Value(code5(2))},
                       {"OPQTY", Value(Q("50"))}, {"CLQTY", Value(Q("50"))}, {"SALERATE", Value(M("40"))},
                       {"VTAXNO", Value(code5(2))}, {"STOCKFLAG", Value("Y")}});
    appendRow("Item", {{"ITEMCODE", Value(code5(8))}, {"ITEMNAME", Value("SAMPLE 8")}, {"ITMGRPCODE", Value(code5(3))},
                       {"OPQTY", Value(Q("5"))}, {"CLQTY", Value(Q("5"))}});
  }

  // A tax invoice to party one of three lines at two VAT rates, two item groups.
  TPS taxInvoice() {
    TPS t;
    t.BOOK = 'T';
    t.NVDATE = D(2026, 6, 1);
    t.ACCODE = code5(kParty1);
    t.BILLSERIES = "TX";
    t.BILLNO = 1;
    t.TAXNO = code5(1);
    t.aITEM = {line(1, "2", "12.50", "12.5", 'T'), line(2, "10", "10", "4", 'T'), line(7, "1", "40", "4", 'T')};
    for (const auto& l : t.aITEM) {
      t.AMOUNT += l.amount;
      t.TAXAMT += l.taxAmt;
    }
    t.TAXACC = t.taxAccountByClass();
    t.TOTAMT = t.total();
    return t;
  }
};

}  // namespace

// The posting rows of every kind, worked out by hand.
TEST_F(Bills, PostingsOfEachKind) {
  // Tax invoice: 25 + 100 of GOODS to sales, 40 of SPARES to other sales; VAT 3 (12.5% of 25 to
  // whole rupees) + 4 + 2 = 9; a freight of 10 before tax and a discount of 5 after it.
  TPS t = taxInvoice();
  t.PRTAXAMT = M("10");
  t.PRTAXACC = code5(kFreight);
  t.POTAXAMT = M("-5");
  t.POTAXACC = code5(kFreight);
  auto v = t.toVoucher();
  ASSERT_TRUE(v.ok()) << v.status().message();
  EXPECT_EQ(t.total(), M("179"));
  EXPECT_EQ(lines(*v), (std::vector<std::string>{"11>3 D 179.00 open", "3>11 C 125.00", "9>11 C 40.00", "10>11 C 10.00",
                                                 "5>11 C 9.00", "10>11 D 5.00"}));
  EXPECT_EQ(v->items.size(), 3u);

  // A sales return turns every side; a purchase with a discount before tax credits it.
  t.BOOK = 't';
  EXPECT_EQ(lines(*t.toVoucher()), (std::vector<std::string>{"11>3 C 179.00 open", "3>11 D 125.00", "9>11 D 40.00",
                                                             "10>11 D 10.00", "5>11 D 9.00", "10>11 C 5.00"}));
  TPS p;
  p.BOOK = 'P';
  p.NVDATE = D(2026, 6, 1);
  p.ACCODE = code5(kSupplier1);
  p.TAXNO = code5(2);
  p.aITEM = {line(2, "10", "10", "4", 'P'), line(7, "5", "20", "4", 'P')};
  p.AMOUNT = M("200");
  p.TAXAMT = M("8");
  p.PRTAXAMT = M("-20");
  p.PRTAXACC = code5(kFreight);
  p.TAXACC = p.taxAccountByClass();
  EXPECT_EQ(lines(*p.toVoucher()),
            (std::vector<std::string>{"21>4 C 188.00 open", "4>21 D 200.00", "10>21 C 20.00", "6>21 D 8.00"}));
  // Its return debits the supplier and turns every other side; a retail sale and its return
  // post like the tax invoice.
  p.BOOK = 'p';
  EXPECT_EQ(lines(*p.toVoucher()),
            (std::vector<std::string>{"21>4 D 188.00 open", "4>21 C 200.00", "10>21 D 20.00", "6>21 C 8.00"}));
  TPS r = taxInvoice();
  r.BOOK = 'S';
  EXPECT_EQ(lines(*r.toVoucher()),
            (std::vector<std::string>{"11>3 D 174.00 open", "3>11 C 125.00", "9>11 C 40.00", "5>11 C 9.00"}));
  r.BOOK = 's';
  EXPECT_EQ(lines(*r.toVoucher()),
            (std::vector<std::string>{"11>3 C 174.00 open", "3>11 D 125.00", "9>11 D 40.00", "5>11 D 9.00"}));

  // General purchase: the entered accounts, all debited, a negative amount kept negative.
  TPS g;
  g.BOOK = 'G';
  g.NVDATE = D(2026, 6, 1);
  g.ACCODE = code5(kSupplier2);
  g.PSACC = code5(kExpense);
  g.AMOUNT = M("1000");
  g.TAXACC = code5(kVatIn);
  g.TAXAMT = M("40");
  g.OTHERACC = code5(kFreight);
  g.OTHERAMT = M("-10");
  g.SERTAXACC = code5(kServiceTax);
  g.SERTAXAMT = M("127");
  g.SERCESSACC = code5(kCess);
  g.SERCESSAMT = M("3");
  EXPECT_EQ(g.total(), M("1160"));
  EXPECT_EQ(lines(*g.toVoucher()), (std::vector<std::string>{"22>8 C 1160.00 open", "8>22 D 1000.00", "6>22 D 40.00",
                                                             "10>22 D -10.00", "14>22 D 127.00", "15>22 D 3.00"}));
  g.BOOK = 'g';
  g.ACCODE = code5(kParty2);
  g.PSACC = code5(kSales);
  EXPECT_EQ(lines(*g.toVoucher()), (std::vector<std::string>{"12>3 D 1160.00 open", "3>12 C 1000.00", "6>12 C 40.00",
                                                             "10>12 C -10.00", "14>12 C 127.00", "15>12 C 3.00"}));
}

// A line whose item group has no sales account refuses the bill, naming the group.
TEST_F(Bills, AnItemGroupWithoutItsAccountRefusesTheBill) {
  TPS t = taxInvoice();
  t.aITEM.push_back(line(8, "1", "5", "4", 'T'));
  auto v = t.toVoucher();
  ASSERT_FALSE(v.ok());
  EXPECT_NE(v.status().message().find("Item Group SAMPLES Has No Sales Account"), std::string::npos) << v.status().message();
}

// Save, edit (a line changed, one removed, one added, the date moved) and delete of a tax
// invoice: its rows, the balances and the stock at each step.
TEST_F(Bills, SaveEditAndDeleteMoveRowsBalancesAndStock) {
  const Snapshot before = snapshot();
  TPS t = taxInvoice();
  t.cREM = "Three items";
  auto saved = posting::saveVoucher(*t.toVoucher());
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(liveRows("PSTrn"), 1u);
  EXPECT_EQ(liveRows("ItmTr"), 3u);
  EXPECT_EQ(liveRows("Ledger"), 4u);
  EXPECT_EQ(curBal(kParty1), M("200") + M("174"));  // 165 of goods + 9 of VAT
  EXPECT_EQ(curBal(kSales), M("-125"));
  EXPECT_EQ(curBal(kOtherSales), M("-40"));
  EXPECT_EQ(curBal(kVatOut), M("-9"));
  EXPECT_EQ(clQty(1), Q("98"));
  EXPECT_EQ(clQty(2), Q("90"));
  EXPECT_EQ(clQty(7), Q("49"));

  // Stored and read back, it is the same bill.
  auto stored = posting::loadVoucher(saved->key);
  ASSERT_TRUE(stored.ok());
  auto back = TPS::fromVoucher(*stored);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->TOTAMT, M("174"));
  EXPECT_EQ(back->BILLSERIES, "TX");
  ASSERT_EQ(back->aITEM.size(), 3u);
  EXPECT_EQ(back->aITEM[1].qty, Q("10"));
  EXPECT_EQ(back->aITEM[1].taxAmt, M("4"));

  // Item 2 now 4 pieces, item 7 gone, item 3 added; a day later.
  TPS e = *back;
  e.NVDATE = D(2026, 6, 2);
  e.aITEM = {line(1, "2", "12.50", "12.5", 'T'), line(2, "4", "10", "4", 'T'), line(3, "1", "100", "12.5", 'T')};
  e.AMOUNT = e.TAXAMT = Decimal::fromUnits(0, 2);
  for (const auto& l : e.aITEM) {
    e.AMOUNT += l.amount;
    e.TAXAMT += l.taxAmt;
  }
  auto edited = posting::editVoucher(saved->key, *e.toVoucher());
  ASSERT_TRUE(edited.ok());
  EXPECT_EQ(edited->key, (posting::VoucherKey{'T', D(2026, 6, 2), 1}));
  EXPECT_EQ(e.total(), M("183"));  // 25 + 40 + 100, VAT 3 + 2 + 13 (12.50 rounded half away)
  EXPECT_EQ(curBal(kParty1), M("383"));
  EXPECT_EQ(curBal(kSales), M("-165"));
  EXPECT_EQ(curBal(kOtherSales), M("0"));
  EXPECT_EQ(curBal(kVatOut), M("-18"));
  EXPECT_EQ(clQty(2), Q("96"));
  EXPECT_EQ(clQty(7), Q("50"));
  EXPECT_EQ(clQty(3), Q("99"));
  EXPECT_EQ(liveRows("ItmTr"), 3u);
  EXPECT_EQ(liveRows("Ledger"), 3u);

  ASSERT_TRUE(posting::deleteVoucher(edited->key).ok());
  EXPECT_TRUE(sameBooks(snapshot(), before));
  EXPECT_EQ(liveRows("PSTrn"), 0u);
  EXPECT_EQ(liveRows("Remark"), 0u);
}

// Own bill numbers run per book and series whatever the date; a number another bill has is
// taken, the bill's own is not.
TEST_F(Bills, BillNumbersRunPerBookAndSeries) {
  EXPECT_EQ(vouchers::NEXT_BILLNO('T', "A "), 1);
  TPS a = taxInvoice();
  a.BILLSERIES = "A ";
  a.BILLNO = 7;
  auto saved = posting::saveVoucher(*a.toVoucher());
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(vouchers::NEXT_BILLNO('T', "A "), 8);
  EXPECT_EQ(vouchers::NEXT_BILLNO('T', "B "), 1);
  EXPECT_EQ(vouchers::NEXT_BILLNO('S', "A "), 1);
  EXPECT_TRUE(vouchers::billNumberTaken('T', "A ", 7, {'T', D(2026, 6, 2), 0}));
  EXPECT_FALSE(vouchers::billNumberTaken('T', "A ", 7, saved->key));
  EXPECT_FALSE(vouchers::billNumberTaken('T', "B ", 7, {'T', D(2026, 6, 2), 0}));
}

namespace {
// One line of the item grid: the line form's item and quantity, then its other fields as they
// come (rate from the item, tax class from the item, gross, discount %, discount, tax, remarks).
std::string itemLine(int item, const char* qty) {
  return "{Enter}" + std::to_string(item) + "{Enter}" + qty + "{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}";
}
}  // namespace

// A tax invoice of three items at two VAT rates keyed in for a debtor without a VAT number: the
// warning, the header form and item grid, the save and the print question; the rows it leaves.
TEST_F(Bills, TaxInvoiceKeyedIn) {
  ScreenShots shots;
  app.addKeys("01062026{Enter}"                         // date; the proposed number
              "TX{Enter}"                               // series; the next bill number, 1
              "{Enter}{Enter}{Enter}{Enter}"            // debit sale, vehicle, order number and date
              "11{Enter}{F12}{Enter}"                   // the party: no VAT number, a warning
              "{Enter}1{Enter}{Enter}" +                // no buyer account; tax class 1; credit days
              itemLine(1, "2") + itemLine(2, "10") + itemLine(7, "1") +
              "{F12}{Esc}"                              // the grid with its totals
              "{Enter}{Enter}{F12}{Enter}{Enter}"       // pre-tax rate and amount, tax, post-tax
              "Three items{F2}"                         // narration
              "{Enter}"                                 // SAVE RECORD ? YES
              "{F12}{Enter}");                          // Want To Print Invoice: No
  runUntilKeysRunOut([] { vouchers::PSTRNENT('T'); });
  EXPECT_TRUE(shots.saw("Plase Define Party Guj. TIN No."));
  EXPECT_TRUE(shots.saw("Want To Print Invoice"));
  ASSERT_GE(shots.shots.size(), 3u);
  EXPECT_EQ(compareGolden("vouchers/golden/bills_tax_invoice_grid.txt", shots.shots[1]), "");
  EXPECT_EQ(compareGolden("vouchers/golden/bills_tax_invoice_form.txt", shots.shots[2]), "");
  EXPECT_TRUE(co.messages.empty()) << co.messages.front();
  EXPECT_EQ(liveRows("PSTrn"), 1u);
  EXPECT_EQ(liveRows("ItmTr"), 3u);
  // At the items' sale rates: 25 + 125 + 40; VAT 3 + 5 + 2 (12.5% and 4%, whole rupees).
  EXPECT_EQ(curBal(kParty1), M("400"));
  EXPECT_EQ(curBal(kVatOut), M("-10"));
  EXPECT_EQ(clQty(2), Q("90"));
  auto stored = posting::loadVoucher({'T', D(2026, 6, 1), 1});
  ASSERT_TRUE(stored.ok());
  auto t = TPS::fromVoucher(*stored);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->BILLSERIES, "TX");
  EXPECT_EQ(t->BILLNO, 1);
  EXPECT_EQ(t->TAXRETAIL, "T");
  EXPECT_EQ(t->TAXACC, code5(kVatOut));
  EXPECT_EQ(t->TOTAMT, M("200"));
}

// A general purchase keyed in: the tax account and rate follow the tax class when the amount is
// reached; service tax and cess are worked out on arrival in whole rupees.
TEST_F(Bills, GeneralPurchaseKeyedIn) {
  ScreenShots shots;
  app.addKeys("01062026{Enter}"                     // date; the proposed number
              "{Enter}GP-77{Enter}{Enter}{Enter}"   // tax invoice; the supplier's bill, its date; vehicle
              "21{Enter}1{Enter}{Enter}"            // supplier, tax class 1, credit days
              "{Esc}"                               // no item lines
              "8{Enter}1000{Enter}"                 // the purchase account and amount
              "{Enter}{Enter}125{Enter}"            // no other account; the tax account from the class; tax
              "14{Enter}12{Enter}{Enter}"           // service tax 12%: 135
              "15{Enter}2{Enter}{F12}{Enter}"       // cess 2% of 135: 3
              "{F2}{Enter}");                       // narration; SAVE RECORD ? YES
  runUntilKeysRunOut([] { vouchers::PSTRNENT('G'); });
  ASSERT_EQ(shots.shots.size(), 1u);
  EXPECT_EQ(compareGolden("vouchers/golden/bills_general_purchase_form.txt", shots.shots[0]), "");
  EXPECT_TRUE(co.messages.empty()) << co.messages.front();
  auto stored = posting::loadVoucher({'G', D(2026, 6, 1), 1});
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(lines(*stored), (std::vector<std::string>{"21>8 C 1263.00 open", "8>21 D 1000.00", "6>21 D 125.00",
                                                      "14>21 D 135.00", "15>21 D 3.00"}));
  EXPECT_EQ(curBal(kSupplier1), M("-1263"));
}

// The browse of tax invoices, its search by bill number, and a cash retail sale: the cash
// account is the party, and no adjustment list is offered.
TEST_F(Bills, BrowseSearchAndCashSale) {
  TPS t = taxInvoice();
  ASSERT_TRUE(posting::saveVoucher(*t.toVoucher()).ok());
  app.addKeys("{Down}");
  runUntilKeysRunOut([] { vouchers::PSTRNDEE('T'); });
  EXPECT_EQ(compareGolden("vouchers/golden/bills_browse_tax_invoices.txt", app.screen()), "");
  app.addKeys("{F1}{Enter}{Enter}TX1{Enter}");  // no party, no period; series TX, number 1
  runUntilKeysRunOut([] { vouchers::PSTRNDEE('T'); });
  EXPECT_NE(app.screen().find("TX     1"), std::string::npos) << app.screen();

  TPS cash = taxInvoice();
  cash.BOOK = 'S';
  cash.CASHDEBIT = "C";
  cash.ACCODE = code5(kCash);
  auto v = cash.toVoucher();
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(lines(*v).front(), "1>3 D 174.00 open");
  ASSERT_TRUE(posting::saveVoucher(*v).ok());
  EXPECT_EQ(curBal(kCash), M("1174"));
}
