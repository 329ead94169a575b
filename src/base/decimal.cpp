/*
 * Does exact fixed-point arithmetic on a 64-bit unit count and a scale, computing in 128 bits and
 * squeezing results back through narrow(), which throws when they do not fit. Operands of
 * different scales are first brought to the larger one by powers of ten, and dropped digits go
 * through roundHalfAway(). Text comes in by parse() and goes out by formatPlain(), which
 * toString() and toField() share.
 */
#include "base/decimal.h"

#include <cstdlib>
#include <cstring>

namespace bahi {

__int128 pow10i128(int n) {
  __int128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

// Division truncates toward zero, so the size of the remainder alone decides whether q moves one
// further from zero: -2345 / 10 gives q -234 and r 5, 2 * 5 >= 10, hence -235.
__int128 roundHalfAway(__int128 num, __int128 den) {
  // With den positive, the sign of num is that of the quotient, even where q itself is 0 (-7 / 10
  // gives -1).
  if (den < 0) {
    num = -num;
    den = -den;
  }
  __int128 q = num / den;
  __int128 r = num % den;
  if (r < 0) r = -r;
  if (2 * r >= den) q += (num < 0 ? -1 : 1);
  return q;
}

int64_t Decimal::narrow(__int128 v) {
  if (v > INT64_MAX || v < INT64_MIN) throw DecimalOverflow();
  return static_cast<int64_t>(v);
}

Decimal Decimal::fromUnits(int64_t units, int scale) {
  if (scale < 0 || scale > kMaxScale) throw std::invalid_argument("decimal scale out of range");
  return Decimal(units, scale);
}

std::optional<Decimal> Decimal::parse(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  while (n > i && s[n - 1] == ' ') --n;
  if (i == n) return Decimal();
  bool neg = false;
  if (s[i] == '-' || s[i] == '+') {
    neg = s[i] == '-';
    ++i;
    while (i < n && s[i] == ' ') ++i;  // some writers leave blanks between sign and digits
  }
  __int128 v = 0;
  int scale = 0, ndigits = 0;
  bool point = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Leading zeros may run past 19 digits while v is still 0; digits after the point count as
    // well.
    if (++ndigits > 19 && v != 0) return std::nullopt;  // keeps v within 128 bits comfortably
    if (point) ++scale;
  }
  // A lone sign or point has no digit and is refused, not read as zero.
  if (ndigits == 0 || scale > kMaxScale) return std::nullopt;
  if (neg) v = -v;
  if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
  return Decimal(static_cast<int64_t>(v), scale);
}

Decimal Decimal::rescaled(int scale) const {
  if (scale < 0 || scale > kMaxScale) throw std::invalid_argument("decimal scale out of range");
  if (scale == scale_) return *this;
  if (scale > scale_) return Decimal(narrow(static_cast<__int128>(units_) * pow10i128(scale - scale_)), scale);
  return Decimal(narrow(roundHalfAway(units_, pow10i128(scale_ - scale))), scale);
}

Decimal Decimal::operator+(const Decimal& o) const {
  int s = scale_ > o.scale_ ? scale_ : o.scale_;
  __int128 a = static_cast<__int128>(units_) * pow10i128(s - scale_);
  __int128 b = static_cast<__int128>(o.units_) * pow10i128(s - o.scale_);
  return Decimal(narrow(a + b), s);
}

Decimal Decimal::operator-(const Decimal& o) const { return *this + (-o); }

Decimal Decimal::operator-() const {
  if (units_ == INT64_MIN) throw DecimalOverflow();
  return Decimal(-units_, scale_);
}

Decimal Decimal::operator*(const Decimal& o) const {
  __int128 p = static_cast<__int128>(units_) * o.units_;
  int s = scale_ + o.scale_;
  // Drop decimals beyond the largest scale rather than fail on an ordinary rate * quantity.
  if (s > kMaxScale) {
    p = roundHalfAway(p, pow10i128(s - kMaxScale));
    s = kMaxScale;
  }
  return Decimal(narrow(p), s);
}

// 1.00 / 3 at scale 2 has shift 2 + 0 - 2 = 0, so 100 / 3 rounds to 33, that is 0.33.
Decimal Decimal::divide(const Decimal& o, int scale) const {
  if (o.units_ == 0) throw std::domain_error("division by zero");
  if (scale < 0 || scale > kMaxScale) throw std::invalid_argument("decimal scale out of range");
  // (a / 10^sa) / (b / 10^sb) = a * 10^(sb - sa) / b; at result scale s multiply by 10^s.
  int shift = scale + o.scale_ - scale_;
  __int128 num = units_, den = o.units_;
  if (shift >= 0) {
    if (shift > 36) throw DecimalOverflow();
    num *= pow10i128(shift);
  } else {
    // A negative shift enlarges the divisor instead of cutting digits off num, so rounding happens
    // just once.
    den *= pow10i128(-shift);
  }
  return Decimal(narrow(roundHalfAway(num, den)), scale);
}

int Decimal::compare(const Decimal& o) const {
  int s = scale_ > o.scale_ ? scale_ : o.scale_;
  __int128 a = static_cast<__int128>(units_) * pow10i128(s - scale_);
  __int128 b = static_cast<__int128>(o.units_) * pow10i128(s - o.scale_);
  return a < b ? -1 : a > b ? 1 : 0;
}

namespace {
// Writes the plain text of units / 10^scale into the end of buf; returns where it starts.
char* formatPlain(int64_t units, int scale, char* end) {
  // Widened before negating, because -INT64_MIN does not fit in 64 bits.
  unsigned __int128 mag = units < 0 ? -static_cast<__int128>(units) : units;
  char* p = end;
  int digits = 0;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(mag % 10));
    mag /= 10;
    // Digits come out last first: 5 at scale 2 writes 5, 0 and the point, and the zero in front
    // follows after the loop, giving 0.05.
    if (++digits == scale) *--p = '.';
  } while (mag > 0 || digits < scale);
  if (scale > 0 && *p == '.') *--p = '0';
  if (units < 0) *--p = '-';
  return p;
}
}  // namespace

std::string Decimal::toString() const {
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = formatPlain(units_, scale_, end);
  return std::string(p, static_cast<size_t>(end - p));
}

std::optional<std::string> Decimal::toField(int width, int decimals) const {
  Decimal r = rescaled(decimals);
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = formatPlain(r.units_, r.scale_, end);
  int len = static_cast<int>(end - p);
  // Only a text too wide gives nullopt; a rescaling that overflows throws.
  if (len > width) return std::nullopt;
  std::string out(static_cast<size_t>(width), ' ');
  std::memcpy(out.data() + (width - len), p, static_cast<size_t>(len));
  return out;
}

double Decimal::toDouble() const {
  // strtod of the exact text gives the correctly rounded nearest double.
  return std::strtod(toString().c_str(), nullptr);
}

int64_t Decimal::truncated() const { return static_cast<int64_t>(units_ / pow10i128(scale_)); }

}  // namespace bahi
