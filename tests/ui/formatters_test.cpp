/*
 * Checks the functions that turn amounts, balances, dates and free text into the strings users
 * see. Most tests run a table of inputs against exact expected strings, so leading blanks, column
 * widths and the established spellings are part of what is pinned. Amounts enter as text and go
 * through one parsing helper, which keeps paise out of binary floating point. The functions are
 * called directly, without a console or tables.
 */
#include "ui/formatters.h"

#include <gtest/gtest.h>

#include "ui/messages.h"

using namespace bahi;
using namespace bahi::ui;

namespace {

// Dereferences the parse result unchecked, so the text must be a valid decimal number.
Decimal dec(const char* text) { return *Decimal::parse(text); }

}  // namespace

// Every word carries its own leading blank, which is why zero gives just " Only". 1050000 splits
// into 10 lakh and 50 thousand; groups that are zero, here the hundreds, add no word.
TEST(AmtWords, IndianNumberingFromPaiseToTheLargestFieldAmount) {
  struct Case {
    const char* amount;
    const char* words;
  };
  const Case cases[] = {
      {"0", " Only"},
      {"0.75", " And Paise Seventy Five Only"},
      {"0.29", " And Paise Twenty Nine Only"},
      {"0.05", " And Paise Five Only"},
      {"1", " One Only"},
      {"19", " Ninteen Only"},
      {"90", " Ninty Only"},
      {"100", " One Hundred Only"},
      {"110", " One Hundred Ten Only"},
      {"1234.50", " One Thousand Two Hundred Thirty Four And Paise Fifty Only"},
      {"100000", " One Lakh Only"},
      {"1050000", " Ten Lakh Fifty Thousand Only"},
      {"2000001", " Twenty Lakh One Only"},
      {"10000000", " One Crore Only"},
      {"999999999.99",
       " Ninty Nine Crore Ninty Nine Lakh Ninty Nine Thousand Nine Hundred Ninty Nine And Paise Ninty Nine Only"},
      // From 100 crore up the crore count is itself spelled in lakhs, thousands and hundreds.
      {"1000000000", " One Hundred Crore Only"},
      {"1200000000.01", " One Hundred Twenty Crore And Paise One Only"},
      {"12345678901.50",
       " One Thousand Two Hundred Thirty Four Crore Fifty Six Lakh Seventy Eight Thousand Nine Hundred One And Paise "
       "Fifty Only"},
      {"99999999999.99",
       " Nine Thousand Nine Hundred Ninty Nine Crore Ninty Nine Lakh Ninty Nine Thousand Nine Hundred Ninty Nine And "
       "Paise Ninty Nine Only"},
      // Beyond any field: the crore group repeats.
      {"100000000000000", " One Crore Crore Only"},
      // Paise are whole hundredths, rounded half away from zero; the sign is not spelled.
      {"10.005", " Ten And Paise One Only"},
      {"0.999", " One Only"},
      {"-42.10", " Forty Two And Paise Ten Only"},
  };
  for (const Case& c : cases) EXPECT_EQ(AMT_WORDS(dec(c.amount)), c.words) << c.amount;
}

TEST(AmtWords, NameProcCoversEveryNumberBelowHundred) {
  EXPECT_EQ(NAME_PROC(0), "");
  EXPECT_EQ(NAME_PROC(7), " Seven");
  EXPECT_EQ(NAME_PROC(40), " Forty");
  EXPECT_EQ(NAME_PROC(99), " Ninty Nine");
  // Blank in front and none behind is what lets the amount be built by plain joining, without
  // double or missing spaces.
  for (int n = 1; n < 100; ++n) {
    std::string w = NAME_PROC(n);
    ASSERT_FALSE(w.empty()) << n;
    EXPECT_EQ(w[0], ' ') << n;
    EXPECT_NE(w.back(), ' ') << n;
  }
}

// The sign never prints as a minus: positive is Dr, negative is Cr. The three results have fixed
// widths of 20, 21 and 15 characters, except that RET_TBAL gives an empty string for zero.
// RET_MBAL is one character wider, so it still has room for 100 crore where the other two
// overflow.
TEST(Balances, DebitCreditAndZero) {
  struct Case {
    const char* amount;
    const char* bal;
    const char* mbal;
    const char* tbal;
  };
  const Case cases[] = {
      {"1234.5", "       1,234.50 (Dr)", "        1,234.50 (Dr)", "     1234.50 Dr"},
      {"-1234.5", "       1,234.50 (Cr)", "        1,234.50 (Cr)", "     1234.50 Cr"},
      {"0", "           0.00     ", "            0.00     ", ""},
      {"-12345678.9", " 1,23,45,678.90 (Cr)", "  1,23,45,678.90 (Cr)", " 12345678.90 Cr"},
      {"999999999.99", "99,99,99,999.99 (Dr)", " 99,99,99,999.99 (Dr)", "999999999.99 Dr"},
      // From 100 crore up the pictures have no room: the figure shows as asterisks.
      {"-1000000000", "************.** (Cr)", "100,00,00,000.00 (Cr)", "*********.** Cr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RET_BAL(dec(c.amount)), c.bal) << c.amount;
    EXPECT_EQ(RET_MBAL(dec(c.amount)), c.mbal) << c.amount;
    EXPECT_EQ(RET_TBAL(dec(c.amount)), c.tbal) << c.amount;
  }
}

TEST(Formatters, ShortDatesSpreadsheetTextAndCentring) {
  EXPECT_EQ(CTOD2(*Date::fromYmd(2024, 3, 31)), "31/03/24");
  EXPECT_EQ(CTOD2(*Date::fromYmd(1999, 12, 1)), "01/12/99");
  EXPECT_EQ(CTOD2(Date()), "  /  /  ");
  // Replacement is one character for one blank, so the length stays the same; full stop and
  // ampersand survive. A leading equals sign goes too, so the cell text no longer starts like a
  // formula.
  EXPECT_EQ(REMOVE_SPCHAR("M/S. SHAH & SONS (P) LTD.-2"), "M S. SHAH & SONS  P  LTD. 2");
  EXPECT_EQ(REMOVE_SPCHAR("=SUM(A1)"), " SUM A1 ");
  EXPECT_EQ(REMOVE_SPCHAR("caf\x82"), "caf ");
  EXPECT_EQ(SP_CHAR('@'), ' ');
  EXPECT_EQ(SP_CHAR('z'), 'z');
  // The start column is half the free width: (80 - 4) / 2 = 38.
  EXPECT_EQ(CENTRE_STR("ABCD", 80), 38);
  EXPECT_EQ(CENTRE_STR("ABC", 80), 38);  // 38.5: the fraction is dropped
  EXPECT_EQ(CENTRE_STR("", 70), 35);
}
