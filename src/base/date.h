// Calendar dates as day numbers.
//
// A Date is the Julian Day Number of a day of the proleptic Gregorian calendar (2000-01-01 is
// 2451545), which is also what compound index files store for date keys. Day number 0 is the empty
// date: it shows as "  /  /    ", is stored in a table as eight blanks and sorts before every real
// date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bahi {

class Date {
 public:
  Date() = default;  // the empty date

  // A valid day of the years 1..9999, or nullopt.
  static std::optional<Date> fromYmd(int year, int month, int day);
  static Date fromJulian(int32_t jdn) { return Date(jdn); }

  // "yyyymmdd" as a table stores it; eight blanks (or an empty text) give the empty date.
  static std::optional<Date> fromDtos(std::string_view text);
  // "dd/mm/yyyy", or "dd/mm/yy" with two-digit years pivoting at 1990 (90-99 are 1990-1999,
  // 00-89 are 2000-2089); "  /  /    " gives the empty date.
  static std::optional<Date> fromDmy(std::string_view text);

  // Expands a two-digit year with the process-wide epoch 1990.
  static int expandYear(int twoDigits) { return twoDigits >= 90 ? 1900 + twoDigits : 2000 + twoDigits; }

  bool empty() const { return jdn_ == 0; }
  int32_t julian() const { return jdn_; }
  int year() const;
  int month() const;
  int day() const;
  int dayOfWeek() const;  // 1 = Sunday .. 7 = Saturday, 0 for the empty date

  std::string dtos() const;  // "yyyymmdd", or eight blanks
  std::string dmy() const;   // "dd/mm/yyyy", or "  /  /    "

  Date operator+(int days) const { return empty() ? *this : Date(jdn_ + days); }
  Date operator-(int days) const { return empty() ? *this : Date(jdn_ - days); }
  int operator-(Date other) const { return jdn_ - other.jdn_; }
  Date& operator+=(int days) { return *this = *this + days; }
  auto operator<=>(const Date&) const = default;

  // Last day of a month, for a valid year and month.
  static int daysInMonth(int year, int month);

 private:
  explicit Date(int32_t jdn) : jdn_(jdn) {}
  void ymd(int& y, int& m, int& d) const;
  int32_t jdn_ = 0;
};

}  // namespace bahi
