/*
 * Runs a pop-up desk calculator over the current screen: CalcEngine does exact decimal arithmetic
 * on scaled integers and keeps a tape of lines, and the code after it draws, prints and transfers
 * the result. CALCULATOR is the modal loop that turns each key into an engine call, copies fresh
 * tape lines to the printer file and redraws. Engine results pass through fit(), which enforces
 * the digit limit, and failures come back as a CalcError instead of an exception. The memory value
 * lives in the session: the engine starts from it and it is written back on leaving. On Ctrl+Enter
 * the result reaches the entry field as simulated keystrokes, queued only after the caller's
 * screen has been restored.
 */
#include "ui/calculator.h"

#include <algorithm>
#include <stdexcept>

#include "console/toolkit.h"
#include "print/printers.h"
#include "print/printing.h"
#include "print/viewer.h"
#include "session/session.h"
#include "ui/macros.h"
#include "ui/remarks.h"

namespace bahi::ui {

using console::Console;
using console::Get;

// ---------------------------------------------------------------- the engine

namespace {

// Counts decimal digits, with 0 counting as one digit. The value must not be negative: the loop
// would stop at once and report 1.
int digitsOf(__int128 v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Widens to 128 bits before negating, because the most negative 64-bit value has no positive
// counterpart in 64 bits.
__int128 absUnits(const Decimal& d) { return d.units() < 0 ? -static_cast<__int128>(d.units()) : d.units(); }

// The operand of a key: the part of a display text that is a number ("12." reads as 12).
std::optional<Decimal> parseEntry(std::string text) {
  // An empty text, or a lone point, gives zero. No value comes back only when Decimal::parse
  // refuses the text.
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty()) return Decimal();
  return Decimal::parse(text);
}

}  // namespace

const char* calcErrorText(CalcError e) {
  switch (e) {
    case CalcError::Overflow: return "OVERFLOW ERR       ";
    case CalcError::DivideByZero: return "DIV BY ZERO ERR";
    case CalcError::Internal: return "CALC INTERNAL ERR  ";
    default: return "";
  }
}

std::string TapeLine::text() const {
  // An empty pair is the blank line that writeTotal() puts after a total.
  if (number.empty() && op.empty()) return "";
  // The number is right-aligned in 19 columns, so with the blank and an operator of up to two
  // characters a line stays within the 23 columns drawTape() has between its borders.
  std::string n = number.size() < 19 ? std::string(19 - number.size(), ' ') + number : number;
  return n + " " + op;
}

// Turns a value into display and tape text. A negative `fixed` means floating decimals, where
// trailing zeros go: 12.500 becomes "12.5" and 3.00 becomes "3".
std::string CalcEngine::format(const Decimal& v, int fixed) {
  const int whole = digitsOf(absUnits(v) / pow10i128(v.scale()));
  int decimals = v.scale();
  // Whole digits take precedence over fixed decimals: only the places left under kMaxDigits are
  // used, and none when the whole part fills them.
  if (fixed >= 0) decimals = std::min(fixed, std::max(kMaxDigits - whole, 0));
  std::string text = v.rescaled(decimals).toString();
  // Zeros are stripped only behind a point; without that check 100 would shrink to "1".
  if (fixed < 0 && text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// Turns magnitude / 10^scale into a Decimal of at most kMaxDigits digits, rounding half away from
// zero to the fixed or the available decimals. Too many whole digits set err to Overflow and
// return nothing; on success err is left alone.
std::optional<Decimal> CalcEngine::fit(bool negative, unsigned __int128 magnitude, int scale, CalcError& err) const {
  const __int128 units = static_cast<__int128>(magnitude);
  const int whole = digitsOf(units / pow10i128(scale));
  if (whole > kMaxDigits) {
    err = CalcError::Overflow;
    return std::nullopt;
  }
  int decimals = std::min(fixed_ >= 0 ? fixed_ : scale, kMaxDigits - whole);
  __int128 u = 0;
  int s = 0;
  while (true) {
    // Each pass starts again from the unrounded units, so a value is never rounded twice. If the
    // limit were 4 digits, 99.996 would first round to 100.00, which has 5 digits; decimals then
    // drops to 1 and the second pass gives 100.0.
    u = units;
    s = scale;
    if (s > decimals) {
      u = roundHalfAway(u, pow10i128(s - decimals));
      s = decimals;
    } else if (s < decimals) {
      u *= pow10i128(decimals - s);
      s = decimals;
    }
    const int w = digitsOf(u / pow10i128(s));
    if (w > kMaxDigits) {
      err = CalcError::Overflow;
      return std::nullopt;
    }
    if (w + s <= kMaxDigits) break;
    // Rounding carried into another whole digit: one decimal less.
    decimals = kMaxDigits - w;
  }
  // With floating decimals the value itself loses its trailing zeros, which keeps scales small for
  // the next operation: 1250 at scale 3 becomes 125 at scale 2.
  if (fixed_ < 0)
    while (s > 0 && u % 10 == 0) {
      u /= 10;
      --s;
    }
  const int64_t signedUnits = static_cast<int64_t>(negative && u != 0 ? -u : u);
  return Decimal::fromUnits(signedUnits, s);
}

// Computes a o b in 128-bit integers and leaves rounding to fit(). An empty result means err holds
// the reason.
std::optional<Decimal> CalcEngine::apply(const Decimal& a, char o, const Decimal& b, CalcError& err) const {
  const int sa = a.scale(), sb = b.scale();
  switch (o) {
    case '+':
    case '-': {
      const int s = std::max(sa, sb);
      // Both operands are brought to the larger scale first: 1.5 - 0.25 becomes 150 - 25 = 125 at
      // scale 2, which is 1.25.
      const __int128 x = static_cast<__int128>(a.units()) * pow10i128(s - sa);
      __int128 y = static_cast<__int128>(b.units()) * pow10i128(s - sb);
      if (o == '-') y = -y;
      const __int128 r = x + y;
      return fit(r < 0, static_cast<unsigned __int128>(r < 0 ? -r : r), s, err);
    }
    case '*': {
      // Units multiply and scales add: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, or 0.375.
      const __int128 r = static_cast<__int128>(a.units()) * b.units();
      return fit(r < 0, static_cast<unsigned __int128>(r < 0 ? -r : r), sa + sb, err);
    }
    case '/': {
      if (b.isZero()) {
        err = CalcError::DivideByZero;
        return std::nullopt;
      }
      // Long division of the magnitudes at a common scale: the whole part, then 16 decimals,
      // which is one more than the display can ever show, so the rounding is exact.
      const int s = std::max(sa, sb);
      const __int128 x = absUnits(a) * pow10i128(s - sa);
      const __int128 y = absUnits(b) * pow10i128(s - sb);
      const __int128 whole = x / y;
      // Checked before the loop, since each decimal makes q ten times larger and an oversized
      // whole part would only waste those steps.
      if (digitsOf(whole) > kMaxDigits) {
        err = CalcError::Overflow;
        return std::nullopt;
      }
      __int128 rest = x % y;
      __int128 q = whole;
      // Each pass appends one decimal digit. For 1 / 8 the whole part is 0 and the digits are 1,
      // 2, 5 and then zeros, so q ends as 1250000000000000 at scale 16. The sign is put back
      // afterwards from the signs of a and b.
      for (int i = 0; i < 16; ++i) {
        rest *= 10;
        q = q * 10 + rest / y;
        rest %= y;
      }
      return fit(a.isNegative() != b.isNegative(), static_cast<unsigned __int128>(q), 16, err);
    }
    default:
      err = CalcError::Internal;
      return std::nullopt;
  }
}

// The number the next operation works on: the text being typed, or else the value shown. Typed
// text goes through fit() as well, so with two fixed decimals an entry of 1.239 counts as 1.24.
// Text that cannot be parsed or does not fit counts as zero.
Decimal CalcEngine::operand() const {
  if (!entering_) return value_;
  auto parsed = parseEntry(entry_);
  if (!parsed) return Decimal();
  CalcError err = CalcError::None;
  auto fitted = fit(parsed->isNegative(), static_cast<unsigned __int128>(absUnits(*parsed)), parsed->scale(), err);
  return fitted ? *fitted : Decimal();
}

Decimal CalcEngine::value() const { return operand(); }

// Makes v the displayed value and ends typing, so the next digit starts a new number. The pending
// operation is not touched; callers set it themselves.
void CalcEngine::show(const Decimal& v) {
  value_ = v;
  entering_ = false;
  entry_.clear();
}

// Puts the calculation back to zero with nothing pending and hands the error back, so that callers
// can write `return fail(err)`. The memory and the tape keep their contents.
CalcError CalcEngine::fail(CalcError e) {
  show(Decimal());
  pendingOp_ = 0;
  pendingOperand_ = Decimal();
  afterOperator_ = false;
  totalled_ = false;
  return e;
}

// Appends a line and drops the oldest ones beyond kTapeLines. written_ keeps counting when the
// tape is full and its size no longer changes, which is how CALCULATOR recognises new lines.
void CalcEngine::write(const std::string& number, const std::string& op) {
  tape_.push_back({number, op});
  while (tape_.size() > kTapeLines) tape_.pop_front();
  ++written_;
}

void CalcEngine::writeTotal(const Decimal& v) {
  write(format(v, fixed_), "T");
  write("", "");
}

// Adds a digit or point to the entry and returns false when the key is refused. The first key
// after a result starts a new entry instead of extending the displayed number.
bool CalcEngine::typeChar(char c) {
  if (!entering_) {
    entry_.clear();
    entering_ = true;
  }
  totalled_ = false;
  if (c == '.') {
    // A point on an empty entry is stored as "0.", so it needs room for two characters instead of
    // one.
    if (entry_.find('.') != std::string::npos || entry_.size() + (entry_.empty() ? 2 : 1) > kMaxEntry) return false;
    entry_ += entry_.empty() ? "0." : ".";
    return true;
  }
  if (c < '0' || c > '9') return false;
  // A lone zero is replaced by the next digit: 0 then 5 gives "5", and 0 then 0 still gives "0".
  if (entry_ == "0") entry_.clear();
  if (entry_.size() >= static_cast<size_t>(kMaxEntry)) return false;
  entry_ += c;
  return true;
}

// Works only on digits being typed, so a computed result cannot be shortened. When the last digit
// goes, typing stays on and the display shows "0".
void CalcEngine::backspace() {
  if (!entering_ || entry_.empty()) return;
  entry_.pop_back();
}

// Completes the pending operation with the current number and makes o the new pending one. Work
// goes strictly left to right without precedence: for 2 + 3 * 4 the "*" first turns 2 + 3 into 5,
// and "=" then gives 20.
CalcError CalcEngine::op(char o) {
  // After an operator the display already holds the running result. Without this test 5 + * would
  // add 5 to itself and give 10. The entering_ check is needed because typing a number does not
  // clear afterOperator_.
  if (afterOperator_ && !entering_) {
    pendingOp_ = o;  // a second operator in a row corrects the first
    return CalcError::None;
  }
  const Decimal x = operand();
  write(format(x, fixed_), std::string(1, o));
  Decimal r = x;
  if (pendingOp_ != 0) {
    CalcError err = CalcError::None;
    auto done = apply(pendingOperand_, pendingOp_, x, err);
    if (!done) return fail(err);
    r = *done;
  }
  show(r);
  pendingOperand_ = r;
  pendingOp_ = o;
  afterOperator_ = true;
  totalled_ = false;
  return CalcError::None;
}

// Completes the pending operation and every open bracket. For 10 - ( 4 + 1 = the inner level gives
// 5, and finishTotal() then applies the saved "10 -" to it, giving 5.
CalcError CalcEngine::total() {
  // "=" again right after a total repeats nothing.
  if (!entering_ && pendingOp_ == 0 && stack_.empty() && totalled_) return CalcError::None;
  const Decimal x = operand();
  write(format(x, fixed_), "=");
  CalcError err = CalcError::None;
  std::optional<Decimal> r = x;
  if (pendingOp_ != 0) r = apply(pendingOperand_, pendingOp_, x, err);
  return finishTotal(r, err);
}

// Unwinds the open levels from the innermost outwards, feeding each result into the level around
// it, and stops at the first failure. Also used by percent(), so a percentage after * or / closes
// all brackets too.
CalcError CalcEngine::finishTotal(std::optional<Decimal> r, CalcError err) {
  while (r && !stack_.empty()) {
    const Level level = stack_.back();
    stack_.pop_back();
    // A bracket opened with no operation pending has op 0, and the result passes through it
    // unchanged.
    if (level.op != 0) r = apply(level.operand, level.op, *r, err);
  }
  if (!r) return fail(err);
  writeTotal(*r);
  show(*r);
  pendingOp_ = 0;
  pendingOperand_ = Decimal();
  afterOperator_ = false;
  // Lets total() ignore a repeated "=", which would otherwise write the same total to the tape
  // again.
  totalled_ = true;
  return CalcError::None;
}

// The meaning depends on the pending operator. 200 + 10 % shows 20 and leaves the addition
// pending, so "=" gives 220; 200 * 10 % finishes at once with 20; with nothing pending, 50 %
// becomes 0.5.
CalcError CalcEngine::percent() {
  const Decimal x = operand();
  write(format(x, fixed_), "%");
  CalcError err = CalcError::None;
  const __int128 hundredth = static_cast<__int128>(x.units());
  switch (pendingOp_) {
    case '+':
    case '-': {
      // The percentage of the pending operand; the operation itself stays pending.
      const __int128 r = static_cast<__int128>(pendingOperand_.units()) * x.units();
      // Adding 2 to the scale divides by 100 without losing digits: 200 * 10 = 2000 read at scale
      // 2 is 20.
      auto p = fit(r < 0, static_cast<unsigned __int128>(r < 0 ? -r : r), pendingOperand_.scale() + x.scale() + 2, err);
      if (!p) return fail(err);
      show(*p);
      // The percentage is now a real operand. If the flag stayed set, an operator pressed next
      // would only replace the pending one and the percentage would be lost.
      afterOperator_ = false;
      totalled_ = false;
      return CalcError::None;
    }
    case '*':
    case '/': {
      auto p = fit(hundredth < 0, static_cast<unsigned __int128>(hundredth < 0 ? -hundredth : hundredth), x.scale() + 2, err);
      if (!p) return fail(err);
      std::optional<Decimal> r = apply(pendingOperand_, pendingOp_, *p, err);
      return finishTotal(r, err);
    }
    default: {
      auto p = fit(hundredth < 0, static_cast<unsigned __int128>(hundredth < 0 ? -hundredth : hundredth), x.scale() + 2, err);
      if (!p) return fail(err);
      show(*p);
      afterOperator_ = false;
      totalled_ = false;
      return CalcError::None;
    }
  }
}

// Saves the pending operand and operator and starts an inner level with nothing pending. An entry
// still being typed is discarded. Returns false, with nothing changed, when kMaxLevels brackets
// are already open.
bool CalcEngine::open() {
  if (stack_.size() >= static_cast<size_t>(kMaxLevels)) return false;
  write("", "(");
  stack_.push_back({pendingOperand_, pendingOp_});
  pendingOperand_ = Decimal();
  pendingOp_ = 0;
  entering_ = false;
  entry_.clear();
  afterOperator_ = false;
  totalled_ = false;
  return true;
}

// Computes the innermost level and restores the operation that was waiting outside it. In 2 * ( 3
// + 4 ) the bracket gives 7 and "2 *" is pending again, so "=" gives 14. Without an open bracket
// nothing changes and *wasOpen is false.
CalcError CalcEngine::close(bool* wasOpen) {
  if (wasOpen) *wasOpen = !stack_.empty();
  if (stack_.empty()) return CalcError::None;
  const Decimal x = operand();
  write(format(x, fixed_), ")");
  CalcError err = CalcError::None;
  std::optional<Decimal> r = x;
  if (pendingOp_ != 0) r = apply(pendingOperand_, pendingOp_, x, err);
  const Level level = stack_.back();
  stack_.pop_back();
  if (!r) return fail(err);
  pendingOperand_ = level.operand;
  pendingOp_ = level.op;
  show(*r);
  afterOperator_ = false;
  totalled_ = false;
  return CalcError::None;
}

// Leaves an empty entry in typing state, which displays and counts as 0, while the pending
// operation and the brackets stay.
void CalcEngine::clearEntry() {
  entering_ = true;
  entry_.clear();
  totalled_ = false;
}

// Clears the calculation, the brackets and the tape, but not the memory, the decimals setting or
// the count of lines written.
void CalcEngine::clearAll() {
  show(Decimal());
  pendingOperand_ = Decimal();
  pendingOp_ = 0;
  afterOperator_ = false;
  totalled_ = false;
  stack_.clear();
  tape_.clear();
}

// Applies the key pressed after "M". *done becomes false for an unknown key and for a division of
// the memory by zero, which is refused without an error or a reset.
CalcError CalcEngine::memory(char what, bool* done) {
  if (done) *done = true;
  CalcError err = CalcError::None;
  switch (what) {
    case '+':
    case '-':
    case '*':
    case '/': {
      const Decimal x = operand();
      if (what == '/' && x.isZero()) {
        if (done) *done = false;
        return CalcError::None;
      }
      write(format(x, fixed_), std::string("M") + what);
      auto m = apply(memory_, what, x, err);
      if (!m) return fail(err);
      memory_ = *m;
      // The operand stays on display, but typing ends, so the next digit starts a new number.
      show(x);
      afterOperator_ = false;
      return CalcError::None;
    }
    case 'R':
      write(format(memory_, fixed_), "MR");
      show(memory_);
      afterOperator_ = false;
      totalled_ = false;
      return CalcError::None;
    case 'C':
      write("", "MC");
      memory_ = Decimal();
      return CalcError::None;
    default:
      if (done) *done = false;
      return CalcError::None;
  }
}

void CalcEngine::setFixed(int decimals) {
  fixed_ = std::clamp(decimals, -1, 9);
  if (entering_ || fixed_ < 0) return;
  CalcError err = CalcError::None;
  auto v = fit(value_.isNegative(), static_cast<unsigned __int128>(absUnits(value_)), value_.scale(), err);
  if (v) value_ = *v;
}

// Loads an initial value. Returns false and shows zero when it does not fit in the digit limit.
bool CalcEngine::start(const Decimal& v) {
  CalcError err = CalcError::None;
  auto fitted = fit(v.isNegative(), static_cast<unsigned __int128>(absUnits(v)), v.scale(), err);
  show(fitted ? *fitted : Decimal());
  return fitted.has_value();
}

std::string CalcEngine::displayText() const {
  // Typed text is shown as it stands, so a trailing point or zero stays visible while the number
  // is being entered.
  if (entering_) return entry_.empty() ? "0" : entry_;
  return format(value_, fixed_);
}

// ---------------------------------------------------------------- memory and hooks

namespace {

struct CalculatorMemory {
  Decimal value;
};

// Returns a reference, so that resetCalculatorMemory() and CALCULATOR can assign to the session's
// value through it.
Decimal& memoryCell() { return S().part<CalculatorMemory>().value; }

}  // namespace

void resetCalculatorMemory() { memoryCell() = Decimal(); }
Decimal calculatorMemory() { return memoryCell(); }


// ---------------------------------------------------------------- the screen

namespace {

constexpr const char* kPanelColour = "W+/B";
constexpr int kPanelWidth = 25;
// The top edge, the display row and the eleven rows of kPanelRows.
constexpr int kPanelHeight = 13;
constexpr int kTapeRows = 10;  // tape lines shown above the panel
// Left columns of the three places the panel can take: left edge, middle and right edge.
// CalculatorScreen::position_ is an index into this array.
constexpr int kPositions[] = {0, 27, console::kCols - kPanelWidth};

// The panel's rows below the display (rows 2 to 12 of the panel).
const char* const kPanelRows[] = {
    "\xC3\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xB4",
    "\xB3" "ESC" "\xB3" " / " "\xB3" " * " "\xB3" " - " "\xB3" " C " "\xB3" " AC" "\xB3",
    "\xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4",
    "\xB3" " 7 " "\xB3" " 8 " "\xB3" " 9 " "\xB3" " + " "\xB3" " M+" "\xB3" " MR" "\xB3",
    "\xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4   \xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4",
    "\xB3" " 4 " "\xB3" " 5 " "\xB3" " 6 " "\xB3" "   " "\xB3" " M-" "\xB3" " MC" "\xB3",
    "\xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4",
    "\xB3" " 1 " "\xB3" " 2 " "\xB3" " 3 " "\xB3" " =E" "\xB3" " % " "\xB3" " P " "\xB3",
    "\xC3\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4  n\xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4",
    "\xB3" "   0   " "\xB3" " . " "\xB3" "  t" "\xB3" " F " "\xB3" " H " "\xB3",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9",
};

// A key's cell on the panel: rows and columns relative to the panel's corner.
struct Cell {
  int top, bottom, left, right;
};

// Finds the cell by key name. "+" and "=" span three rows; keys without a cell, such as the
// brackets, give nothing and are not lit.
std::optional<Cell> cellOf(const std::string& key) {
  static const std::vector<std::pair<std::string, Cell>> cells = {
      {"ESC", {3, 3, 1, 3}},   {"/", {3, 3, 5, 7}},    {"*", {3, 3, 9, 11}},   {"-", {3, 3, 13, 15}},
      {"C", {3, 3, 17, 19}},   {"AC", {3, 3, 21, 23}}, {"7", {5, 5, 1, 3}},    {"8", {5, 5, 5, 7}},
      {"9", {5, 5, 9, 11}},    {"+", {5, 7, 13, 15}},  {"M+", {5, 5, 17, 19}}, {"MR", {5, 5, 21, 23}},
      {"4", {7, 7, 1, 3}},     {"5", {7, 7, 5, 7}},    {"6", {7, 7, 9, 11}},   {"M-", {7, 7, 17, 19}},
      {"MC", {7, 7, 21, 23}},  {"1", {9, 9, 1, 3}},    {"2", {9, 9, 5, 7}},    {"3", {9, 9, 9, 11}},
      {"=", {9, 11, 13, 15}},  {"%", {9, 9, 17, 19}},  {"P", {9, 9, 21, 23}},  {"0", {11, 11, 1, 7}},
      {".", {11, 11, 9, 11}},  {"F", {11, 11, 17, 19}}, {"H", {11, 11, 21, 23}},
  };
  for (const auto& [name, cell] : cells)
    if (name == key) return cell;
  return std::nullopt;
}

const char* const kHelpLines[] = {
    " 0-9 .       Enter a number",
    " + - * /     Operate",
    " = or Enter  Total",
    " %           Percentage",
    " ( )         Open/close bracket",
    " Backspace   Drop last digit",
    " C           Clear entry",
    " A C         Clear all",
    " M + - * /   Memory operate",
    " M R  M C    Memory recall/clear",
    " F digit     Fix decimals",
    " F other     Floating decimals",
    " P           Print tape on/off",
    " Ctrl+\x1B \x1A    Move calculator",
    " \x18 \x19 PgUp PgDn Scroll the tape",
    " Home End    First/last tape line",
    " Ctrl+Enter  Result to the field",
    " Esc         Leave",
};

// The text printer the tape goes to while printing is on: a report file that collects the lines
// and is sent raw to the printer when the calculator is left.
class TapePrinter {
 public:
  // Also closes and sends an open tape when CALCULATOR is left through an exception.
  ~TapePrinter() { finish(); }

  bool start() {
    // Switching printing off leaves the file open, so switching it on again continues the same
    // tape.
    if (out_.isOpen()) return true;
    file_ = GETTEMPFILENAME();
    if (file_.empty()) return false;
    Status st = out_.open(S().path(file_));
    if (!st.ok()) {
      print::tellUser(st.message());
      file_.clear();
      return false;
    }
    return true;
  }

  void line(const std::string& text) {
    if (out_.isOpen()) out_.PRINTCODES(text + "\r\n");
  }

  // Ejects the page and sends the file to the printer; it is kept (and the user told where) when
  // it cannot be printed.
  void finish() {
    if (!out_.isOpen()) return;
    out_.PRINTCODES(std::string(1, print::escp::FORM_FEED));
    Status st = out_.close();
    if (!st.ok()) {
      print::tellUser(st.message());
      return;
    }
    // The company's own printer is preferred; the default printer is used only when none is set.
    std::string printer = S().OCOMPANY.XPRINTER;
    if (printer.empty()) printer = GETDEFAULTPRINTER();
    if (printer.empty()) {
      print::tellUser("No Printer Is Available;The Tape Is Kept In " + file_);
      return;
    }
    st = PRINTFILERAW(printer, S().path(file_), "Calculator Tape");
    if (!st.ok()) {
      print::tellUser(st.message() + ";The Tape Is Kept In " + file_);
      return;
    }
    ::remove(S().path(file_).c_str());
  }

 private:
  std::string file_;
  print::TextOutput out_;
};

// The layout of an entry field that a result is typed into.
struct FieldShape {
  char type = 'U';
  int wholePositions = 0;  // digit positions before the point (numbers)
  int decimals = 0;
  std::vector<int> editable;  // positions of the edit text that take a character (text)
};

// Works out how many characters the field can take, from its picture and current value. For the
// template 999,999.99 it finds six whole positions and two decimals, since the comma is not a
// digit position.
FieldShape shapeOf(Get& g) {
  FieldShape f;
  const console::Value v = g.varGet();
  f.type = console::valueType(v);
  const console::Picture pic = console::Picture::parse(g.pictureText());
  std::string tmpl = pic.tmpl;
  if (f.type == 'N') {
    // Without a template the field is taken as ten whole digits plus as many decimals as its
    // current value has.
    if (tmpl.empty()) {
      const int scale = v.isNumber() ? v.num().scale() : 0;
      tmpl = "9999999999";
      if (scale > 0) tmpl += "." + std::string(static_cast<size_t>(scale), '9');
    }
    const size_t dp = tmpl.find('.');
    for (size_t i = 0; i < tmpl.size(); ++i) {
      if (tmpl[i] != '9' && tmpl[i] != '#') continue;
      if (dp == std::string::npos || i < dp)
        ++f.wholePositions;
      else
        ++f.decimals;
    }
  } else if (f.type == 'C') {
    // Positions holding fixed characters of the template are left out, since typed characters do
    // not land there. Without a template every position counts.
    const std::string& buffer = g.buffer();
    for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
      if (tmpl.empty() || (static_cast<size_t>(i) < tmpl.size() && console::Picture::isMaskChar(tmpl[static_cast<size_t>(i)])))
        f.editable.push_back(i);
  }
  return f;
}

// The number an entry field's edit text holds (what is typed so far counts).
Decimal numberInField(Get& g) {
  // Keeps the digits and the first point and drops blanks and separators, so " 1,234.50" is read
  // as 1234.50. A minus sign anywhere makes the number negative.
  std::string text;
  bool point = false, negative = false;
  for (char c : g.buffer()) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') text += c;
    if (c == '.' && !point) {
      text += c;
      point = true;
    }
  }
  auto d = parseEntry(text);
  if (!d) return Decimal();
  return negative ? -*d : *d;
}

// Draws the panel and the tape and holds their position and scroll state. It keeps references to
// the engine and the saved screen, so both must outlive it.
class CalculatorScreen {
 public:
  CalculatorScreen(Console& con, CalcEngine& engine, const console::SavedRegion& under, int position)
      : con_(con), e_(engine), under_(under), position_(position) {}

  int left() const { return kPositions[position_]; }
  int top() const { return console::kRows - kPanelHeight; }

  // Starts from the saved screen each time, because the panel can move and the tape can change
  // height; drawing over the old picture would leave remains behind.
  void drawAll() {
    con_.RESTSCREEN(under_);
    drawTape();
    drawPanel();
  }

  // Scrolls to the newest lines: with 23 lines on the tape the first one shown is at index 13.
  void followTape() {
    const int n = static_cast<int>(e_.tape().size());
    first_ = std::max(0, n - kTapeRows);
  }

  void scroll(int key) {
    const int n = static_cast<int>(e_.tape().size());
    const int last = std::max(0, n - kTapeRows);
    switch (key) {
      case console::K_UP: --first_; break;
      case console::K_DOWN: ++first_; break;
      case console::K_PGUP: first_ -= kTapeRows; break;
      case console::K_PGDN: first_ += kTapeRows; break;
      case console::K_HOME: first_ = 0; break;
      case console::K_END: first_ = last; break;
      default: break;
    }
    // One clamp covers all the keys, so the cases above may step past either end. With ten lines
    // or fewer the only valid start is 0.
    first_ = std::clamp(first_, 0, last);
  }

  void move(int step) { position_ = std::clamp(position_ + step, 0, 2); }

  void setPrinting(bool on) { printing_ = on; }
  bool printing() const { return printing_; }

  // Lights a key's cell for 0.2 seconds; a key typed meanwhile is returned to be handled next.
  int light(const std::string& name) {
    auto cell = cellOf(name);
    if (!cell) return 0;
    const console::Attr reverse = con_.attrOf("B/W");
    con_.screen().paint(top() + cell->top, left() + cell->left, top() + cell->bottom, left() + cell->right, reverse);
    bool hotKeyRan = false;
    const int key = con_.waitKey(0.2, true, &hotKeyRan);
    drawPanel();
    return key;
  }

  void showError(CalcError err) {
    // Blanks the whole number area first, because the error texts differ in length and digits
    // would remain beside a shorter one.
    con_.screen().put(top() + 1, left() + 5, std::string(19, ' '), con_.attrOf(kPanelColour));
    con_.screen().put(top() + 1, left() + 5, calcErrorText(err), con_.attrOf(kPanelColour));
    con_.refresh();
  }

  void showFix() {
    const std::string text = "FIX";
    con_.screen().put(top() + 1, left() + 5, std::string(19 - text.size(), ' ') + text, con_.attrOf(kPanelColour));
    con_.refresh();
  }

  void help() {
    // Puts the help on the side away from a panel at the left or right edge.
    const int helpLeft = left() >= 40 ? 2 : 43;
    const int rows = static_cast<int>(std::size(kHelpLines));
    const int helpTop = 2, helpBottom = helpTop + rows + 1, helpRight = helpLeft + 34;
    con_.DISPBOX(helpTop, helpLeft, helpBottom, helpRight, console::cp437::B_DOUBLE_FILL, kPanelColour);
    const std::string title = " Calculator Help ";
    con_.SAY(helpTop, helpLeft + (35 - static_cast<int>(title.size())) / 2, title, {}, kPanelColour);
    for (int i = 0; i < rows; ++i) con_.SAY(helpTop + 1 + i, helpLeft + 1, kHelpLines[i], {}, kPanelColour);
    // The help closes on a key or after 60 seconds, and the key that closes it is not passed on.
    con_.INKEY(60);
    drawAll();
  }

 private:
  void drawPanel() {
    const int t = top(), l = left();
    const console::Attr a = con_.attrOf(kPanelColour);
    console::Screen& s = con_.screen();
    s.put(t, l, "\xDA" + std::string(23, '\xC4') + "\xBF", a);
    std::string number = e_.displayText();
    if (number.size() < 19) number = std::string(19 - number.size(), ' ') + number;
    std::string row = "\xB3";
    // Four status columns stand before the number: the pending operator, M for a memory that is
    // not zero, F for fixed decimals, and a blank. With 19 columns for the number and two borders
    // this makes the panel's 25.
    row += e_.pendingOp() != 0 ? e_.pendingOp() : ' ';
    row += e_.memoryValue().isZero() ? ' ' : 'M';
    row += e_.fixed() >= 0 ? 'F' : ' ';
    row += ' ';
    row += number;
    row += "\xB3";
    s.put(t + 1, l, row, a);
    for (int i = 0; i < 11; ++i) s.put(t + 2 + i, l, kPanelRows[i], a);
    con_.refresh();
  }

  void drawTape() {
    const int n = static_cast<int>(e_.tape().size());
    const int shown = std::min(n, kTapeRows);
    // An empty tape is still drawn while printing is on, because its top border carries the
    // printing notice.
    if (shown == 0 && !printing_) return;
    const console::Attr a = con_.attrOf(kPanelColour);
    console::Screen& s = con_.screen();
    const int l = left();
    // The tape grows upwards from the panel, whose top edge closes the box: with three lines the
    // border is four rows above the panel.
    const int border = top() - 1 - shown;
    std::string edge(23, '\xC4');
    // The notice is exactly as long as the 12 characters it replaces, which keeps the edge at 23
    // columns.
    if (printing_) edge.replace(5, 12, "> PRINTING <");
    s.put(border, l, "\xDA" + edge + "\xBF", a);
    for (int i = 0; i < shown; ++i) {
      const size_t index = static_cast<size_t>(first_ + i);
      std::string text = index < e_.tape().size() ? e_.tape()[index].text() : std::string();
      text.resize(23, ' ');
      s.put(border + 1 + i, l, "\xB3" + text + "\xB3", a);
    }
  }

  Console& con_;
  CalcEngine& e_;
  const console::SavedRegion& under_;
  int position_;
  int first_ = 0;
  bool printing_ = false;
};

// The keys that type the result into the field, or nothing (after telling the user) when the
// result does not fit.
std::optional<std::vector<int>> transferKeys(Console& con, Get& g, const CalcEngine& e) {
  // No value means the result does not fit, and the caller tells the user; an empty list means the
  // field's type takes no result. Numbers replace the field's contents, while text is typed at the
  // cursor.
  const FieldShape f = shapeOf(g);
  std::vector<int> keys;
  if (f.type == 'N') {
    const std::string text = e.value().rescaled(f.decimals).toString();
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    // A minus sign is part of `whole` and uses up a position: -123 does not fit a field with three
    // whole positions.
    if (static_cast<int>(whole.size()) > f.wholePositions) return std::nullopt;
    keys = {console::K_HOME, console::K_CTRL_Y};
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
    // Enter is added when the console asks for confirmation or the text stops short of the field's
    // last position. A field with decimals counts as filled, because rescaled() supplies all of
    // them: 12.5 is typed as 12.50 into 999.99.
    const bool fills = f.decimals > 0 || static_cast<int>(whole.size()) == f.wholePositions;
    if (con.confirm() || !fills) keys.push_back(console::K_ENTER);
    return keys;
  }
  if (f.type == 'C') {
    const std::string text = e.displayText();
    const int total = static_cast<int>(f.editable.size());
    if (static_cast<int>(text.size()) > total) return std::nullopt;
    // Counts the editable positions from the cursor onwards. If ten positions are editable and the
    // cursor is on the eighth, there is room for 3; a text of 5 characters then needs two steps
    // left first.
    const int room = static_cast<int>(std::count_if(f.editable.begin(), f.editable.end(), [&](int p) { return p >= g.pos(); }));
    for (int i = room; i < static_cast<int>(text.size()); ++i) keys.push_back(console::K_LEFT);
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
    return keys;
  }
  return std::vector<int>{};
}

int upperKey(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

}  // namespace

// Runs until Esc or Ctrl+Enter and returns the number on display at that moment, whichever key
// ended it. Only an entry field that is active at the start can supply a first value or receive
// the result.
Decimal CALCULATOR() {
  Console& con = S().con();
  Get* field = con.activeGet();
  if (field && field->kind() != Get::Kind::Field) field = nullptr;
  console::ScreenState state(con);
  const console::SavedRegion under = con.SAVESCREEN();
  // Opens on the half of the screen away from the cursor, so that the field being edited stays in
  // view.
  const int position = con.COL() < console::kCols / 2 ? 2 : 0;

  CalcEngine e(memoryCell());
  if (field && console::valueType(field->varGet()) == 'N') {
    const FieldShape f = shapeOf(*field);
    // Must come before start(), which rounds the field's number to the decimals in force. Fields
    // without decimals keep floating decimals, so intermediate results are not cut to whole
    // numbers.
    if (f.decimals > 0) e.setFixed(f.decimals);
    e.start(numberInField(*field));
  }
  CalculatorScreen screen(con, e, under, position);
  TapePrinter printer;
  con.SETCURSOR(console::SC_NONE);
  con.SETCOLOR(kPanelColour);
  screen.drawAll();

  // Holds one key read too early: a key typed while a cell was lit, or the key after "A" or "M"
  // when it does not complete the pair. nextKey() delivers it before reading the keyboard.
  std::optional<int> pending;
  auto nextKey = [&](double seconds) {
    if (pending) {
      const int k = *pending;
      pending.reset();
      return k;
    }
    return con.INKEY(seconds);
  };

  std::optional<std::vector<int>> transfer;
  bool leave = false;
  while (!leave) {
    const int key = upperKey(nextKey(0));
    CalcError err = CalcError::None;
    std::string cell;  // the panel cell the key lights once its effect shows
    const size_t tapeBefore = e.linesWritten();
    try {
      if ((key >= '0' && key <= '9') || key == '.') {
        cell = std::string(1, static_cast<char>(key));
        if (!e.typeChar(static_cast<char>(key))) con.TONE(440, 1);
      } else {
        switch (key) {
          case console::K_BS:
            e.backspace();
            break;
          case '+':
          case '-':
          case '*':
          case '/':
            cell = std::string(1, static_cast<char>(key));
            err = e.op(static_cast<char>(key));
            break;
          case '=':
          case console::K_ENTER:
            cell = "=";
            err = e.total();
            break;
          case '%':
            cell = "%";
            err = e.percent();
            break;
          case '(':
            if (!e.open()) con.TONE(440, 1);
            break;
          case ')': {
            bool wasOpen = false;
            err = e.close(&wasOpen);
            if (!wasOpen) con.TONE(440, 1);
            break;
          }
          case 'C':
            cell = "C";
            e.clearEntry();
            break;
          case 'A': {
            // Clear all needs "C" within 30 seconds; another key is handled as itself.
            const int next = upperKey(nextKey(30));
            if (next == 'C') {
              cell = "AC";
              e.clearAll();
            } else if (next != 0) {
              pending = next;
            }
            break;
          }
          case 'M': {
            const int next = upperKey(nextKey(30));
            if (next == '+' || next == '-' || next == '*' || next == '/' || next == 'R' || next == 'C') {
              // M* and M/ have no cell on the panel, so nothing lights up for them.
              if (next != '*' && next != '/') cell = std::string("M") + static_cast<char>(next);
              bool done = true;
              err = e.memory(static_cast<char>(next), &done);
              if (!done) con.TONE(440, 1);
            } else if (next != 0) {
              pending = next;
            }
            break;
          }
          case 'F': {
            screen.showFix();
            // Unlike after "A" or "M", a key that is not a digit is used up here and selects
            // floating decimals. If no key comes within 30 seconds the setting stays as it was.
            const int next = nextKey(30);
            if (next >= '0' && next <= '9')
              e.setFixed(next - '0');
            else if (next != 0)
              e.setFixed(-1);
            cell = "F";
            break;
          }
          case 'P':
            cell = "P";
            if (screen.printing()) {
              screen.setPrinting(false);
            } else if (printer.start()) {
              screen.setPrinting(true);
            }
            break;
          case 'H':
            screen.help();
            break;
          case console::K_CTRL_LEFT:
            screen.move(-1);
            break;
          case console::K_CTRL_RIGHT:
            screen.move(1);
            break;
          case console::K_HOME:
          case console::K_END:
          case console::K_UP:
          case console::K_DOWN:
          case console::K_PGUP:
          case console::K_PGDN:
            screen.scroll(key);
            break;
          case console::K_CTRL_ENTER:
            // Completes the calculation first, so that the transferred value includes pending
            // operations and open brackets. The calculator closes even if this fails or the result
            // is too large for the field.
            err = e.total();
            if (err == CalcError::None && field) {
              transfer = transferKeys(con, *field, e);
              if (!transfer) console::ALERT(con, "CALC: Result is too large to transfer.", {}, "N/W, W/N");
            }
            leave = true;
            break;
          case console::K_ESC:
            leave = true;
            break;
          default:
            break;
        }
      }
    } catch (const std::exception&) {
      // Drops the entry that may have caused the exception and keeps the session running; the
      // error is shown below like any other.
      e.clearEntry();
      err = CalcError::Internal;
    }
    if (e.linesWritten() != tapeBefore) {
      // The lines of this key are the last ones of the tape.
      if (screen.printing()) {
        const auto& tape = e.tape();
        // One key can write several lines: "=" adds the operand, the total and a blank, so three
        // are fresh. The limit to tape.size() keeps the start index from going below zero.
        const size_t fresh = std::min(e.linesWritten() - tapeBefore, tape.size());
        for (size_t i = tape.size() - fresh; i < tape.size(); ++i) printer.line(tape[i].text());
      }
      screen.followTape();
    }
    screen.drawAll();
    if (err != CalcError::None) {
      // The error stays until a key is pressed (that key only clears it) or 15 seconds pass.
      screen.showError(err);
      nextKey(15);
      screen.drawAll();
    } else if (!cell.empty() && !leave) {
      // Cannot overwrite a waiting key: the branches that set `pending` leave `cell` empty, so
      // light() is not called after them.
      if (const int k = screen.light(cell)) pending = k;
    }
  }

  // Written back on Esc as well, so memory changes last even when the result is not used.
  memoryCell() = e.memoryValue();
  const Decimal result = e.value();
  con.RESTSCREEN(under);
  // Comes after the screen is restored, so a message about the printer appears over the caller's
  // screen and not over the calculator.
  printer.finish();
  if (transfer && !transfer->empty()) con.KEYBOARD(*transfer);
  return result;
}

}  // namespace bahi::ui
