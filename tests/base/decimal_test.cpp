/*
 * Pins down decimals held as whole units and a scale: parsing, rounding, arithmetic and
 * fixed-width field text. Results that do not fit must fail visibly instead of being cut short.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

using bahi::Decimal;

// Dereferences without a check, so it is only for text known to parse.
static Decimal D(const char* s) { return *Decimal::parse(s); }

// The scale is the number of decimals written, so "+7.0" is 70 units at scale 1. Blank text is
// zero, but a lone sign is refused, as are twenty digits, too many for 64-bit units.
TEST(Decimal, ParsesFieldText) {
  struct Case { const char* text; int64_t units; int scale; };
  for (auto c : {Case{"   -12.50", -1250, 2}, Case{"12", 12, 0}, Case{"", 0, 0}, Case{"     ", 0, 0},
                 Case{".5", 5, 1}, Case{"-0.125", -125, 3}, Case{"- 3", -3, 0}, Case{"+7.0", 70, 1}}) {
    auto d = Decimal::parse(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->units(), c.units) << c.text;
    EXPECT_EQ(d->scale(), c.scale) << c.text;
  }
  for (const char* bad : {"1.2.3", "12a", "*****", "-", "1e5", "99999999999999999999"})
    EXPECT_FALSE(Decimal::parse(bad)) << bad;
}

TEST(Decimal, RoundsHalfAwayFromZeroOnly) {
  struct Case { const char* in; int places; const char* out; };
  for (auto c : {Case{"2.345", 2, "2.35"}, Case{"-2.345", 2, "-2.35"}, Case{"2.344", 2, "2.34"},
                 Case{"0.125", 2, "0.13"}, Case{"0.135", 2, "0.14"},  // banker's rounding would give 0.12
                 Case{"-0.5", 0, "-1"}, Case{"1.5", 0, "2"}, Case{"2.5", 0, "3"}, Case{"-0.004", 2, "0.00"}})
    EXPECT_EQ(D(c.in).rescaled(c.places).toString(), c.out) << c.in;
}

// A product keeps the decimals of both factors, 2 + 3 = 5 here, while equality ignores scale. The
// last sum, 9.9e18, passes the 64-bit limit of about 9.22e18 and must throw.
TEST(Decimal, ExactArithmetic) {
  EXPECT_EQ((D("0.1") + D("0.2")).toString(), "0.3");
  EXPECT_EQ(D("0.3") - D("0.1") - D("0.2"), Decimal());
  EXPECT_EQ((D("12.50") * D("4.000")).toString(), "50.00000");
  EXPECT_EQ(D("100").divide(D("3"), 2).toString(), "33.33");
  EXPECT_EQ(D("-2").divide(D("3"), 2).toString(), "-0.67");
  EXPECT_EQ(D("112.5").times(D("12.5"), 2).toString(), "1406.25");
  EXPECT_EQ(D("1.00"), D("1"));
  EXPECT_LT(D("-0.01"), D("0"));
  EXPECT_THROW(D("1").divide(Decimal(), 2), std::domain_error);
  EXPECT_THROW(D("9000000000000000000") + D("900000000000000000"), bahi::DecimalOverflow);
}

TEST(Decimal, FieldTextAndOverflow) {
  EXPECT_EQ(*D("-12.5").toField(14, 2), "        -12.50");
  EXPECT_EQ(*D("0").toField(5, 2), " 0.00");
  EXPECT_EQ(*D("999").toField(3, 0), "999");
  EXPECT_FALSE(D("1000").toField(3, 0));
  EXPECT_FALSE(D("-99.99").toField(5, 2));  // six characters
  // Rounding comes before the width check: the value rounds up to fifteen characters, which fits
  // 15 but not 14.
  EXPECT_EQ(*D("99999999999.995").toField(15, 2), "100000000000.00");
  EXPECT_FALSE(D("99999999999.995").toField(14, 2));
  EXPECT_DOUBLE_EQ(D("-12.5").toDouble(), -12.5);
}
