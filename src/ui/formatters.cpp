#include "ui/formatters.h"

#include <cctype>

#include "console/picture.h"
#include "ui/values.h"

namespace bahi::ui {

namespace {

std::string balance(const Decimal& amount, std::string_view picture) {
  if (amount.isZero()) return console::TRANSFORM(amount, picture) + "     ";
  return console::TRANSFORM(amount.abs(), picture) + (amount.isNegative() ? " (Cr)" : " (Dr)");
}

// The unit words keep the spellings the printed cheques and letters have always carried.
constexpr const char* kUnits[20] = {"",         " One",      " Two",     " Three",    " Four",
                                    " Five",    " Six",      " Seven",   " Eight",    " Nine",
                                    " Ten",     " Eleven",   " Twelve",  " Thirteen", " Fourteen",
                                    " Fifteen", " Sixteen",  " Seventeen", " Eighteen", " Ninteen"};
constexpr const char* kTens[10] = {"", "", " Twenty", " Thirty", " Forty", " Fifty", " Sixty", " Seventy", " Eighty", " Ninty"};

// The words of a whole number of rupees, group by group; each group only when above zero.
std::string rupeeWords(int64_t rupees) {
  std::string out;
  auto group = [&](int64_t count, const char* name) {
    if (count <= 0) return;
    // Counts of 100 and more occur only for crores; they are spelled in the same numbering.
    out += count < 100 ? NAME_PROC(static_cast<int>(count)) : rupeeWords(count);
    out = trimRight(out) + name;
  };
  group(rupees / 10000000, " Crore");
  rupees %= 10000000;
  group(rupees / 100000, " Lakh");
  rupees %= 100000;
  group(rupees / 1000, " Thousand");
  rupees %= 1000;
  group(rupees / 100, " Hundred");
  rupees %= 100;
  if (rupees > 0) out += NAME_PROC(static_cast<int>(rupees));
  return out;
}

}  // namespace

std::string RET_BAL(const Decimal& amount) { return balance(amount, "99,99,99,999.99"); }

std::string RET_MBAL(const Decimal& amount) { return balance(amount, "999,99,99,999.99"); }

std::string totalBalance(const Decimal& amount) { return balance(amount, "99,99,99,99,999.99"); }

std::string RET_TBAL(const Decimal& amount) {
  if (amount.isZero()) return "";
  return console::TRANSFORM(amount.abs(), "999999999.99") + (amount.isNegative() ? " Cr" : " Dr");
}

std::string NAME_PROC(int n) {
  if (n <= 0 || n >= 100) return "";
  if (n < 20) return kUnits[n];
  return std::string(kTens[n / 10]) + kUnits[n % 10];
}

std::string AMT_WORDS(const Decimal& amount) {
  // Round to whole paise first, so 0.999 is one rupee and never "100 paise".
  const int64_t paiseTotal = amount.abs().rescaled(2).units();
  const int64_t rupees = paiseTotal / 100;
  const int paise = static_cast<int>(paiseTotal % 100);
  std::string out = rupeeWords(rupees);
  if (paise > 0) out = trimRight(out) + " And Paise" + NAME_PROC(paise);
  return trimRight(out) + " Only";
}

std::string CTOD2(const Date& date) {
  std::string t = date.dmy();  // dd/mm/yyyy
  return t.substr(0, 6) + t.substr(8, 2);
}

char SP_CHAR(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 128 && (std::isalnum(u) || c == '.' || c == '&' || c == ' ')) return c;
  return ' ';
}

std::string REMOVE_SPCHAR(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = SP_CHAR(c);
  return out;
}

}  // namespace bahi::ui
