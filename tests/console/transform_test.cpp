// Pictures: TRANSFORM for every picture the screens and reports use, MEMOLINE and MLCOUNT.
#include <gtest/gtest.h>

#include "console/picture.h"

using namespace bahi;
using namespace bahi::console;

namespace {

// The result is dereferenced without a check, so every literal passed in has to parse. Starting
// from text keeps values such as 2.345 exact; in a binary double that would not be a true half,
// and the rounding cases would prove nothing.
Decimal D(const char* s) { return *Decimal::parse(s); }

struct NumCase {
  const char* value;
  const char* picture;
  const char* expected;
};

}  // namespace

TEST(Transform, NumbersByPicture) {
  // The result is as wide as the template. In the first case the seven digits of 1234567 leave two
  // digit places and a comma empty, giving three blanks. Rounding comes before the width test:
  // 99999.995 becomes 100000.00, too wide for five places, so stars appear. A minus sign needs a
  // place too, which is why -100 does not fit 999.
  const NumCase cases[] = {
      // Indian grouping written into the template; commas show only with a digit to their left.
      {"1234567.5", "99,99,99,999.99", "   12,34,567.50"},
      {"123456789.12", "99,99,99,999.99", "12,34,56,789.12"},
      {"999.5", "99,99,99,999.99", "         999.50"},
      {"1000", "99,99,99,999.99", "       1,000.00"},
      {"0", "99,99,99,999.99", "           0.00"},
      {"0.004", "99,99,99,999.99", "           0.00"},
      {"-1234.5", "99,99,99,999.99", "      -1,234.50"},
      {"-99999", "99,99,99,999.99", "     -99,999.00"},
      {"1500", "99,99,99,999.99 |", "       1,500.00 |"},
      {"1500", "99,99,99,999.99 | ", "       1,500.00 | "},
      {"1234567.89", "9,99,99,999.99 |", "  12,34,567.89 |"},
      {"123456.789", "99,99,999.999 |", " 1,23,456.789 |"},
      {"1234567890.12", "999,99,99,999.99", "123,45,67,890.12"},
      {"1234567890.5", "9,99,99,99,999.99", "1,23,45,67,890.50"},
      {"5", "99,99,99,99,999.99 |", "              5.00 |"},
      {"1234.5", "999,99,99,999.99 ", "        1,234.50 "},
      // "@Z" blanks a value that shows as zero, the whole width.
      {"0", "@Z 99,99,99,999.99", "               "},
      {"0.001", "@Z 99,99,99,999.99", "               "},
      {"0", "@Z 99,99,99,999.99 ", "                "},
      {"0", "@Z 99,99,999.999", "             "},
      {"0", "@Z 9999 ", "     "},
      {"0", "@z 999999999999", "            "},
      {"12", "@Z 9999 ", "  12 "},
      {"-12.5", "@Z 99,99,99,999.99", "         -12.50"},
      {"12.5", "@Z 99.99 ", "12.50 "},
      {"1234.567", "@Z 99,99,999.999 ", "    1,234.567 "},
      // Plain templates, rounding half away from zero.
      {"12345.678", "99999.99", "12345.68"},
      {"2.345", "9.99", "2.35"},
      {"-2.345", "99.99", "-2.35"},
      {"0.5", "9999", "   1"},
      {"-5", "999999999.99", "       -5.00"},
      {"123", "99999", "  123"},
      {"7", "9999.", "   7."},
      {"12", "|999 |", "| 12 |"},
      {"3", "999", "  3"},
      {"12.3456", "999999.999", "    12.346"},
      // Too wide: asterisks in every digit and separator position.
      {"1000", "999", "***"},
      {"-100", "999", "***"},
      {"99999.995", "99999.99", "*****.**"},
      {"123456789012.5", "99,99,99,999.99", "************.**"},
      {"-123456789", "99,99,99,999.99", "************.**"},
      {"12345", "99,999.99 |", "12,345.00 |"},
      {"123456", "99,999.99 |", "******.** |"},
  };
  // The comparison takes in leading and trailing blanks. A blank at the end of a picture is part
  // of the template and adds a column, while the one after the @ functions only separates them and
  // adds none.
  for (const auto& c : cases) EXPECT_EQ(TRANSFORM(D(c.value), c.picture), c.expected) << c.value << " / " << c.picture;
}

TEST(Transform, IntegersAndDefaults) {
  EXPECT_EQ(TRANSFORM(int64_t{42}, "999"), " 42");
  EXPECT_EQ(TRANSFORM(7, "99999"), "    7");
  // With no template a number gets ten places for its whole part. Decimals come on top of that, so
  // 12.50 takes 10 + 3 = 13 columns.
  EXPECT_EQ(TRANSFORM(int64_t{42}, ""), "        42");
  EXPECT_EQ(TRANSFORM(D("12.50"), ""), "        12.50");
  EXPECT_EQ(TRANSFORM(D("0"), "@Z"), "          ");
  // The B function moves the number to the left and keeps the template's width of four.
  EXPECT_EQ(TRANSFORM(D("-3"), "@B 9999"), "-3  ");
}

TEST(Transform, TextDatesAndLogicals) {
  struct Case {
    Value value;
    const char* picture;
    const char* expected;
  };
  // S cuts text to its width, and an X template pads short text. With R, the dash is inserted
  // between the characters and uses none of them up. An empty date keeps its slashes, so it is as
  // wide as a real one.
  const Case cases[] = {
      {std::string("ashok traders"), "@!", "ASHOK TRADERS"},
      {std::string("abcdefghijklmnop"), "@S10", "abcdefghij"},
      {std::string("bank of india, main branch"), "@!S18", "BANK OF INDIA, MAI"},
      {std::string("ab"), "XXX", "ab "},
      {std::string("a1z"), "!!!", "A1Z"},
      {std::string("   12"), "99999", "   12"},
      {std::string("123456"), "@R 999-999", "123-456"},
      {std::string("Mixed"), "", "Mixed"},
      {Value(*Date::fromYmd(2007, 3, 31)), "", "31/03/2007"},
      {Value(Date()), "", "  /  /    "},
      {Value(true), "", "T"},
      {Value(false), "Y", "N"},
      {Value(true), "Y", "Y"},
  };
  for (const auto& c : cases) EXPECT_EQ(TRANSFORM(c.value, c.picture), c.expected) << c.picture;
}

TEST(Transform, PictureParts) {
  // The width after S goes into a field of its own and leaves the function letters. With no blank
  // after the functions there is no template at all.
  Picture p = Picture::parse("@!S18");
  EXPECT_EQ(p.functions, "!");
  EXPECT_EQ(p.scrollWidth, 18);
  EXPECT_EQ(p.tmpl, "");
  p = Picture::parse("@Z 99,99,99,999.99 |");
  EXPECT_TRUE(p.has('Z'));
  EXPECT_EQ(p.tmpl, "99,99,99,999.99 |");
  p = Picture::parse("99.99");
  EXPECT_EQ(p.functions, "");
  EXPECT_EQ(p.tmpl, "99.99");
}

TEST(MemoLines, WrapsAtBlanksAndCutsLongWords) {
  const char* text = "The quick brown fox jumps over the lazy dog";
  ASSERT_EQ(MLCOUNT(text, 10), 5);
  // "jumps over" fills the ten columns exactly and stays on one line. "The quick" would need 15
  // columns to take in "brown", so it is padded instead.
  const char* lines[] = {"The quick ", "brown fox ", "jumps over", "the lazy  ", "dog       "};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(MEMOLINE(text, 10, i + 1), lines[i]) << i;
  // Asking for a line past the end gives a full line of blanks, not an empty string.
  EXPECT_EQ(MEMOLINE(text, 10, 6), std::string(10, ' '));

  // A word with no blank to break at is cut at the width: 5 + 5 + 2 characters make three lines.
  EXPECT_EQ(MLCOUNT("abcdefghijkl", 5), 3);
  EXPECT_EQ(MEMOLINE("abcdefghijkl", 5, 3), "kl   ");
  EXPECT_EQ(MLCOUNT("", 10), 0);
}

TEST(MemoLines, HardBreaksSoftBreaksAndTabs) {
  EXPECT_EQ(MLCOUNT("Line one\r\nLine two", 20), 2);
  EXPECT_EQ(MEMOLINE("Line one\r\nLine two", 20, 2), "Line two            ");
  // A lone line feed ends a line just as CR LF does, and one at the very end does not open another
  // line. An empty line in the middle does count, as the next check shows.
  EXPECT_EQ(MLCOUNT("one\ntwo\n", 20), 2);
  EXPECT_EQ(MLCOUNT("one\r\n\r\nthree", 20), 3);
  // A soft break left by the editor is not a line end.
  std::string soft = std::string("Goods received in \x8D\ngood condition");
  EXPECT_EQ(MLCOUNT(soft, 79), 1);
  // The soft break disappears with nothing put in its place; the blank in front of it is what
  // keeps the two words apart.
  EXPECT_EQ(MEMOLINE(soft, 40, 1), "Goods received in good condition        ");
  // A tab fills up to the next tab stop. With stops every four columns, a sits in column 0 and b
  // in column 4, so three blanks go between them.
  EXPECT_EQ(MEMOLINE("a\tb", 10, 1, 4), "a   b     ");
  EXPECT_EQ(MLCOUNT("para one is long\r\nend", 8), 3);
}
