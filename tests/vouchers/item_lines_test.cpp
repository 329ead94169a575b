/*
 * Pins down the arithmetic of a bill line and the two screens that edit such lines. A table of
 * cases feeds the calculation directly, without a company or a console, so each rounding rule is
 * checked on its own. The later tests open a posting company first, because VAT settings, tax
 * classes and item rates are looked up in its data. The screen tests queue their keystrokes before
 * calling the grid or form, which then runs on them until it is left, and check the lines it hands
 * back.
 */
#include <gtest/gtest.h>

#include "console/toolkit.h"
#include "posting/posting_fixture.h"
#include "vouchers/item_grid.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::posting;
using namespace bahi::test;
using posting::BillLine;
using posting::VatSettings;

namespace {

struct LineCase {
  const char* name;
  // The letter matters beyond the VAT settings: with quantity 4, no rate and a gross of 250, 'P'
  // derives a rate of 62.500 while 'S' leaves it at 0.000.
  char book;
  // True when the rate already contains the tax: 104 at 4% splits into 100.00 and 4.00 instead of
  // growing to 108.16.
  bool inclusive;
  // Places the tax is rounded to, not the other amounts: 4% of 122.50 is 4.90, which becomes 5.00
  // with 0 places.
  int decimals;
  const char* qty;
  const char* rate;
  const char* discRate;
  const char* taxRate;
  const char* presetNet;  // a value already in the "Amount" field ("" none)
  // expected
  const char* rateOut;
  // Before discount when tax is exclusive (125.00, less 2.50, gives 122.50). When inclusive it is
  // what remains after both: 104 less 10.40 is 93.60, of which 3.60 is tax, so 90.00.
  const char* net;
  const char* discount;
  const char* amount;
  const char* tax;
  const char* total;
};

// Half-away-from-zero where banker's rounding would go the other way is marked "half".
const LineCase kCases[] = {
    {"exclusive 0 decimals, 2% discount, 4%", 'T', false, 0, "10", "12.50", "2", "4", "", "12.500", "125.00", "2.50", "122.50", "5.00", "127.50"},
    {"inclusive 2 decimals, 4%", 'S', true, 2, "1", "104", "0", "4", "", "104.000", "100.00", "0.00", "100.00", "4.00", "104.00"},
    {"inclusive 2 decimals, 4%, 10% discount", 'S', true, 2, "1", "104", "10", "4", "", "104.000", "90.00", "10.40", "90.00", "3.60", "93.60"},
    {"exclusive 12.5%, 2 decimals", 'T', false, 2, "3", "33.333", "0", "12.5", "", "33.333", "100.00", "0.00", "100.00", "12.50", "112.50"},
    {"half: 4% of 12.50 to whole rupees", 'T', false, 0, "1", "12.50", "0", "4", "", "12.500", "12.50", "0.00", "12.50", "1.00", "13.50"},
    {"half: 4% of 26.25 to one decimal", 't', false, 1, "1", "26.25", "0", "4", "", "26.250", "26.25", "0.00", "26.25", "1.10", "27.35"},
    {"half: 12.5% of 0.20 to two decimals", 's', false, 2, "1", "0.20", "0", "12.5", "", "0.200", "0.20", "0.00", "0.20", "0.03", "0.23"},
    {"half: 10% discount of 10.25", 'T', false, 2, "1", "10.25", "10", "4", "", "10.250", "10.25", "1.03", "9.22", "0.37", "9.59"},
    {"half: inclusive 12.5% of 112.50 to whole rupees", 'S', true, 0, "1", "112.50", "0", "12.5", "", "112.500", "99.50", "0.00", "99.50", "13.00", "112.50"},
    {"half: quantity times rate", 'T', false, 2, "0.333", "1.5", "0", "0", "", "1.500", "0.50", "0.00", "0.50", "0.00", "0.50"},
    {"negative-free inclusive 4% to whole rupees", 'S', true, 0, "3", "17.30", "0", "4", "", "17.300", "49.90", "0.00", "49.90", "2.00", "51.90"},
    {"purchase back-calculates its rate", 'P', false, 0, "4", "0", "0", "4", "250", "62.500", "250.00", "0.00", "250.00", "10.00", "260.00"},
    {"retail sale never back-calculates", 'S', false, 0, "4", "0", "0", "4", "250", "0.000", "250.00", "0.00", "250.00", "10.00", "260.00"},
    {"a gross already there stays when the quantity changes", 'T', false, 2, "20", "12.50", "0", "4", "125", "12.500", "125.00", "0.00", "125.00", "5.00", "130.00"},
};

}  // namespace

TEST(BillLines, TableOfCalculations) {
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    BillLine l;
    l.item = code5(1);
    l.qty = Q(c.qty);
    l.rate = Q(c.rate);
    l.discRate = M(c.discRate);
    l.taxRate = M(c.taxRate);
    // A preset gross wins over quantity times rate: 20 at 12.50 would be 250, yet the 125 already
    // there stays.
    if (*c.presetNet) l.net = M(c.presetNet);
    posting::computeBillLine(l, c.book, VatSettings{c.inclusive, c.decimals});
    // Comparing text rather than values also fixes the number of places: three for the rate, two
    // for money.
    EXPECT_EQ(l.rate.toString(), c.rateOut);
    EXPECT_EQ(l.net.toString(), c.net);
    EXPECT_EQ(l.discount.toString(), c.discount);
    EXPECT_EQ(l.amount.toString(), c.amount);
    EXPECT_EQ(l.taxAmt.toString(), c.tax);
    EXPECT_EQ(l.total.toString(), c.total);
    EXPECT_EQ(l.amount + l.taxAmt, l.total) << "stored amount plus tax is the total";
  }
}

// The decimals differ between the books checked (2, 1 and 3), so reading another book's setting
// would show.
TEST(BillLines, SettingsPerBookAndDefaultTaxClass) {
  AppFixture app;
  PostingCompany co(app);
  TCompany& c = S().OCOMPANY;
  c.XSRETAILCALC = "Y";
  c.XSRETAILVAT = 2;
  c.XSTAXCALC = "N";
  c.XSTAXVAT = 1;
  c.XSRRETAILCALC = "N";
  c.XSRRETAILVAT = 0;
  c.XSRTAXCALC = "Y";
  c.XSRTAXVAT = 3;
  EXPECT_TRUE(posting::vatSettingsFor('S').inclusive);
  EXPECT_EQ(posting::vatSettingsFor('S').decimals, 2);
  EXPECT_FALSE(posting::vatSettingsFor('T').inclusive);
  EXPECT_EQ(posting::vatSettingsFor('T').decimals, 1);
  EXPECT_EQ(posting::vatSettingsFor('t').decimals, 3);
  // These books ignore the company's settings: exclusive and whole rupees, even with the nonzero
  // values set above.
  for (char b : std::string("PpGg")) {
    EXPECT_FALSE(posting::vatSettingsFor(b).inclusive);
    EXPECT_EQ(posting::vatSettingsFor(b).decimals, 0);
  }
  // Item 1 has VAT class 1 and other-states class 3.
  std::string tax = "     ";
  posting::DEFAULT_TAX_NO(code5(1), tax, code5(2));  // header of type V
  EXPECT_EQ(tax, code5(1));
  tax = "     ";
  posting::DEFAULT_TAX_NO(code5(1), tax, code5(3));  // header of type C
  EXPECT_EQ(tax, code5(3));
  tax = code5(2);
  posting::DEFAULT_TAX_NO(code5(1), tax, code5(3));  // already given: kept
  // Class 2 is neither of the item's own classes, 1 and 3, so an overwrite could not go unnoticed.
  EXPECT_EQ(tax, code5(2));
}

// Each line is 2 x 50 = 100 plus 4 tax, so deleting the second must bring the totals from 200 and
// 8 down to 100 and 4.
TEST(BillLines, GridDeleteUpdatesTheTotalsAndLinesBecomeMovements) {
  AppFixture app;
  PostingCompany co(app);
  std::vector<BillLine> lines(2);
  for (int i = 0; i < 2; ++i) {
    lines[i].item = code5(i + 1);
    lines[i].qty = Q("2");
    lines[i].rate = Q("50");
    lines[i].taxRate = M("4");
    posting::computeBillLine(lines[i], 'P', VatSettings{});
  }
  Decimal amount, tax, rate;
  std::string shots;
  // F12 is pressed twice in the script, so the golden text holds the grid before and after the
  // deletion.
  S().con().SETKEY(console::K_F12, [&] { shots += S().con().snapshot() + "\n"; });
  app.keys().addScript("{F12}{Down}{Del}Y{F12}{Esc}");
  bahi::vouchers::ITEM_DETAIL('P', lines, amount, tax, code5(1), rate, bahi::vouchers::EntryMode::New);
  EXPECT_GOLDEN("vouchers/golden/item_lines_grid.txt", shots);
  EXPECT_EQ(amount, M("100"));
  EXPECT_EQ(tax, M("4"));
  EXPECT_TRUE(lines[1].empty());
  // The grid pads the vector to its full size, so callers must expect empty entries after the two
  // lines passed in.
  EXPECT_EQ(lines.size(), posting::kMaxBillLines);
  // The save skips empty lines and keeps the line positions.
  auto mv = posting::toItemLine(lines[0], 1);
  EXPECT_EQ(mv.itemCode, code5(1));
  EXPECT_EQ(mv.qty, Q("2"));
}

// The line form as a user fills it: a purchase line whose rate comes from the item, tax class from
// the item by the header's tax type, gross and tax filled on arrival.
TEST(BillLines, LineFormFillsFieldsOnArrival) {
  AppFixture app;
  PostingCompany co(app);
  std::vector<BillLine> lines(1);
  // item, quantity, rate (10.000 from the item), tax class (defaulted), gross, discount %, discount,
  // tax, remarks.
  app.keys().addScript("1{Enter}4{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}");
  ASSERT_TRUE(bahi::vouchers::GET_IND_ITEM(0, lines, 'P', code5(1)));
  // Bound only after the form returns, since a reference into the vector would not survive a
  // reallocation.
  const BillLine& l = lines[0];
  EXPECT_EQ(l.item, code5(1));
  EXPECT_EQ(l.qty, Q("4"));
  EXPECT_EQ(l.rate, Q("10"));
  EXPECT_EQ(l.taxNo, code5(1));
  EXPECT_EQ(l.taxRate, M("12.5"));
  // 4 x 10 gives 40, and 12.5% of that is 5, for a total of 45.
  EXPECT_EQ(l.net, M("40"));
  EXPECT_EQ(l.amount, M("40"));
  EXPECT_EQ(l.taxAmt, M("5"));  // 5.00 to whole rupees for purchases
  EXPECT_EQ(l.total, M("45"));
  // Esc leaves the line as it was.
  app.keys().addScript("{Esc}");
  // The return value tells a completed line from an abandoned one.
  EXPECT_FALSE(bahi::vouchers::GET_IND_ITEM(0, lines, 'P', code5(1)));
  EXPECT_EQ(lines[0].total, M("45"));
}
