/*
 * Pins down how dates are numbered, read, written and compared, including the blank date, which is
 * a valid value of its own and not an error.
 */
#include "base/date.h"

#include <gtest/gtest.h>

using bahi::Date;

// Day numbers count on without gaps: 1970 to 2000 is 10957 days. Year 1 follows the Gregorian
// rules carried backwards.
TEST(Date, JulianNumbersMatchTheIndexConvention) {
  EXPECT_EQ(Date::fromYmd(2000, 1, 1)->julian(), 2451545);
  EXPECT_EQ(Date::fromYmd(1970, 1, 1)->julian(), 2440588);
  EXPECT_EQ(Date::fromYmd(2024, 2, 29)->julian(), 2460370);
  EXPECT_EQ(Date::fromYmd(1, 1, 1)->julian(), 1721426);
}

TEST(Date, TextFormsRoundTrip) {
  struct Case { const char* dmy; const char* dtos; };
  for (auto c : {Case{"01/04/2026", "20260401"}, Case{"29/02/2024", "20240229"}, Case{"31/12/1999", "19991231"},
                 Case{"01/01/1900", "19000101"}}) {
    // A failed parse ends the test here, before `d` is dereferenced.
    auto d = Date::fromDmy(c.dmy);
    ASSERT_TRUE(d) << c.dmy;
    EXPECT_EQ(d->dtos(), c.dtos);
    EXPECT_EQ(d->dmy(), c.dmy);
    EXPECT_EQ(Date::fromDtos(c.dtos), d);
  }
}

// Years 90 to 99 belong to the 1900s and 00 to 89 to the 2000s.
TEST(Date, TwoDigitYearsPivotAt1990) {
  EXPECT_EQ(Date::fromDmy("01/04/90")->year(), 1990);
  EXPECT_EQ(Date::fromDmy("01/04/99")->year(), 1999);
  EXPECT_EQ(Date::fromDmy("01/04/00")->year(), 2000);
  EXPECT_EQ(Date::fromDmy("31/03/89")->year(), 2089);
}

TEST(Date, EmptyAndInvalid) {
  EXPECT_TRUE(Date::fromDtos("        ")->empty());
  EXPECT_TRUE(Date::fromDmy("  /  /    ")->empty());
  EXPECT_EQ(Date().dtos(), "        ");
  EXPECT_EQ(Date().dmy(), "  /  /    ");
  EXPECT_LT(Date(), *Date::fromYmd(1, 1, 1));
  for (const char* bad : {"29/02/2023", "31/04/2026", "00/01/2026", "1/1/2026", "ab/cd/efgh", "32/01/2026"})
    EXPECT_FALSE(Date::fromDmy(bad)) << bad;
  // "2026-4-1" is eight characters long, so the right length alone must not be enough.
  for (const char* bad : {"20230229", "2026041", "2026-4-1", "20261301"}) EXPECT_FALSE(Date::fromDtos(bad)) << bad;
}

TEST(Date, ArithmeticAndWeekday) {
  Date d = *Date::fromYmd(2026, 3, 31);
  EXPECT_EQ((d + 1).dmy(), "01/04/2026");
  EXPECT_EQ(*Date::fromYmd(2027, 3, 31) - d, 365);
  // Sunday counts as 1, so Tuesday the 15th is 3.
  EXPECT_EQ(Date::fromYmd(2026, 12, 13)->dayOfWeek(), 1);  // a Sunday
  EXPECT_EQ(Date::fromYmd(2026, 12, 15)->dayOfWeek(), 3);
  // Adding days must not turn a blank date into a real one.
  EXPECT_TRUE((Date() + 5).empty());
}
