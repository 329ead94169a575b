// Exact decimal numbers for money and quantities.
//
// A Decimal is an integer count of units of 10^-scale (paise for money at scale 2, thousandths for
// quantities at scale 3). Table fields N(w,d) convert straight from and to their ASCII text, so no
// binary floating point ever touches a stored or printed figure. All rounding goes through one
// function, roundHalfAway(), which rounds half away from zero as the books expect (2.345 -> 2.35,
// -2.345 -> -2.35).
//
// Arithmetic that would leave the 64-bit range throws DecimalOverflow: with 18 significant digits
// that means a broken input, never an ordinary amount.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bahi {

class DecimalOverflow : public std::overflow_error {
 public:
  DecimalOverflow() : std::overflow_error("number too large") {}
};

// num / den rounded half away from zero; den must not be 0.
__int128 roundHalfAway(__int128 num, __int128 den);

class Decimal {
 public:
  static constexpr int kMaxScale = 18;

  constexpr Decimal() = default;
  static Decimal fromUnits(int64_t units, int scale);
  static Decimal fromInt(int64_t value) { return fromUnits(value, 0); }

  // Parses "  -12.50", "12", ".5", "-0.125": optional blanks, optional sign, digits with at most one
  // point, optional blanks. An all-blank text is zero (an empty numeric field). nullopt for anything
  // else or for more digits than 64 bits hold.
  static std::optional<Decimal> parse(std::string_view text);

  int64_t units() const { return units_; }
  int scale() const { return scale_; }

  // The same value at another scale, rounded half away from zero when digits are dropped.
  Decimal rescaled(int scale) const;
  // The value rounded to `decimals` places, keeping at least that scale (ROUND(x, n)).
  Decimal rounded(int decimals) const { return rescaled(decimals).rescaled(scale_ > decimals ? scale_ : decimals); }

  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal operator-() const;
  Decimal operator*(const Decimal& o) const;  // exact: the scales add up
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
  // this / o rounded half away from zero to `scale` places; throws std::domain_error on o == 0.
  Decimal divide(const Decimal& o, int scale) const;
  // this * o rounded to `scale` places.
  Decimal times(const Decimal& o, int scale) const { return (*this * o).rescaled(scale); }

  bool isZero() const { return units_ == 0; }
  bool isNegative() const { return units_ < 0; }
  int sign() const { return units_ < 0 ? -1 : units_ > 0 ? 1 : 0; }
  Decimal abs() const { return units_ < 0 ? -*this : *this; }

  bool operator==(const Decimal& o) const { return compare(o) == 0; }
  std::strong_ordering operator<=>(const Decimal& o) const {
    int c = compare(o);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  int compare(const Decimal& o) const;

  // Plain text with exactly scale() decimals: "-12.50", "0", "0.125".
  std::string toString() const;
  // Text of a table field N(width, decimals): rounded to `decimals`, right-aligned in `width`,
  // "-" for negatives, a leading "0" before the point. nullopt when the value does not fit.
  std::optional<std::string> toField(int width, int decimals) const;
  // Nearest double, for keys of numeric index tags only (never for stored or printed figures).
  double toDouble() const;
  // Whole part, truncated toward zero.
  int64_t truncated() const;

 private:
  constexpr Decimal(int64_t units, int scale) : units_(units), scale_(static_cast<int8_t>(scale)) {}
  static int64_t narrow(__int128 v);
  int64_t units_ = 0;
  int8_t scale_ = 0;
};

// 10^n as a 128-bit integer, n in 0..36.
__int128 pow10i128(int n);

}  // namespace bahi
