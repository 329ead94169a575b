/*
 * Holds a date as one Julian Day Number and converts it to and from year, month and day, and the
 * texts yyyymmdd and dd/mm/yyyy. Text that is not blank is split into numbers and passed to
 * fromYmd, whose range check turns an impossible date into nullopt. Blank text gives the empty
 * date instead, which the formatters write as blanks again.
 */
#include "base/date.h"

#include <cstdio>

namespace bahi {
namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Fliegel & Van Flandern's conversions between Gregorian dates and Julian Day Numbers,
// in integer arithmetic (valid for every date of years 1..9999).
int32_t toJdn(int y, int m, int d) {
  // a is 1 for January and February, else 0, so the year counted here starts in March (mm 0) and a
  // leap day falls at its end.
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

bool digits(std::string_view s, int& out) {
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return !s.empty();
}

bool allBlank(std::string_view s) {
  for (char c : s)
    if (c != ' ') return false;
  return true;
}

}  // namespace

int Date::daysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeap(year)) return 29;
  return days[month - 1];
}

std::optional<Date> Date::fromYmd(int year, int month, int day) {
  // The month is tested before daysInMonth, which indexes its table with it unchecked.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
    return std::nullopt;
  return Date(toJdn(year, month, day));
}

std::optional<Date> Date::fromDtos(std::string_view text) {
  if (allBlank(text)) return Date();
  int y, m, d;
  if (text.size() != 8 || !digits(text.substr(0, 4), y) || !digits(text.substr(4, 2), m) ||
      !digits(text.substr(6, 2), d))
    return std::nullopt;
  return fromYmd(y, m, d);
}

std::optional<Date> Date::fromDmy(std::string_view text) {
  // Blank digits around the separators mean the empty date, as an untouched date field shows it.
  bool blank = true;
  for (char c : text)
    if (c != ' ' && c != '/') blank = false;
  if (blank) return Date();
  // The length must be settled before the separators are indexed and the parts cut out.
  if (text.size() != 10 && text.size() != 8) return std::nullopt;
  if (text[2] != '/' || text[5] != '/') return std::nullopt;
  int d, m, y;
  if (!digits(text.substr(0, 2), d) || !digits(text.substr(3, 2), m) || !digits(text.substr(6), y))
    return std::nullopt;
  if (text.size() == 8) y = expandYear(y);
  return fromYmd(y, m, d);
}

// Undoes toJdn; callers test empty() first, as an empty date has no parts.
void Date::ymd(int& y, int& m, int& d) const {
  int a = jdn_ + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int dd = (4 * c + 3) / 1461;
  int e = c - 1461 * dd / 4;
  int mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  // mm counts from March: 10 is January, so 10 + 3 - 12 = 1, and the year below goes up by one.
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

int Date::year() const {
  if (empty()) return 0;
  int y, m, d;
  ymd(y, m, d);
  return y;
}
int Date::month() const {
  if (empty()) return 0;
  int y, m, d;
  ymd(y, m, d);
  return m;
}
int Date::day() const {
  if (empty()) return 0;
  int y, m, d;
  ymd(y, m, d);
  return d;
}

int Date::dayOfWeek() const {
  if (empty()) return 0;
  return static_cast<int>((jdn_ + 1) % 7) + 1;  // JDN 0 was a Monday; +1 makes Sunday 1
}

namespace {
void put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}
void put4(char* p, int v) {
  // 2027 is written as 20, then 27.
  put2(p, v / 100);
  put2(p + 2, v % 100);
}
}  // namespace

std::string Date::dtos() const {
  if (empty()) return std::string(8, ' ');
  int y, m, d;
  ymd(y, m, d);
  std::string s(8, '0');
  put4(s.data(), y);
  put2(s.data() + 4, m);
  put2(s.data() + 6, d);
  return s;
}

std::string Date::dmy() const {
  if (empty()) return "  /  /    ";
  int y, m, d;
  ymd(y, m, d);
  std::string s = "00/00/0000";
  put2(s.data(), d);
  put2(s.data() + 3, m);
  put4(s.data() + 6, y);
  return s;
}

}  // namespace bahi
