// The pop-up tape calculator (F10 anywhere).
//
// A 25 x 13 panel at the bottom of the screen, on the side away from the cursor, with a display of
// at most 15 digits and a tape of the last 1000 operations growing above it. Arithmetic is exact
// decimal: every result is rounded half away from zero to what the display shows (the fixed
// decimals, or as many decimals as the 15 digits leave), and a result whose whole part needs more
// than 15 digits is an overflow.
//
// Operators act at once, left to right, as on an adding machine: 2 + 3 * 4 = gives 20; brackets
// (up to 16 open) group. Started from an entry field, the calculator begins with the field's
// value and decimals, and Ctrl+Enter types the result into the field.
//
//   Decimal v = CALCULATOR();   // the value on display when it is left
//
// The engine below holds the arithmetic and the tape without any screen, so that the key handling
// of CALCULATOR is all that the screen adds.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"

namespace bahi::ui {

// The calculator's keys and screen; returns the value on display.
Decimal CALCULATOR();

// The memory is kept for the whole run of the session; tests put it back to 0.
Decimal calculatorMemory();
void resetCalculatorMemory();

// ---- the engine

enum class CalcError { None, Overflow, DivideByZero, Internal };

// The error texts of the display row.
const char* calcErrorText(CalcError e);

struct TapeLine {
  std::string number;  // as the display shows it; empty for lines without a number
  std::string op;      // "+", "-", "*", "/", "=", "T", "%", "(", ")", "M+", "M-", "M*", "M/", "MR", "MC"
  // The line as the tape shows it: the number right-aligned in 19 columns, a blank, the operator;
  // an empty line is all blanks.
  std::string text() const;
};

class CalcEngine {
 public:
  static constexpr int kMaxDigits = 15;      // display digits
  static constexpr int kMaxEntry = 15;       // characters of a number being typed
  static constexpr int kMaxLevels = 16;      // open brackets
  static constexpr size_t kTapeLines = 1000;

  explicit CalcEngine(Decimal memory = Decimal()) : memory_(memory) {}

  // ---- keys; each returns the error it met (the display is then 0)
  // A digit or ".": false when the number being typed is full or has its point already.
  bool typeChar(char c);
  // Backspace: drops the last character typed.
  void backspace();
  // "+", "-", "*" or "/": applies the pending operator and sets this one.
  CalcError op(char o);
  // "=" or Enter: closes every open bracket and totals.
  CalcError total();
  // "%".
  CalcError percent();
  // "(": false at 16 open levels.
  bool open();
  // ")": false when none is open.
  CalcError close(bool* wasOpen = nullptr);
  // "C": the entry becomes 0.
  void clearEntry();
  // "A" "C": everything but the memory, tape included.
  void clearAll();
  // "M" followed by "+", "-", "*", "/", "R" or "C". Dividing the memory by 0 is refused (false).
  CalcError memory(char what, bool* done = nullptr);
  // Decimals: 0..9, or -1 for floating.
  void setFixed(int decimals);
  int fixed() const { return fixed_; }

  // Starts the display with a value (a form field's); false (display 0) when it does not fit.
  bool start(const Decimal& value);

  // ---- what the panel shows
  // The display's number (what is typed, or the value as formatted).
  std::string displayText() const;
  // The value on display.
  Decimal value() const;
  char pendingOp() const { return pendingOp_; }
  int openLevels() const { return static_cast<int>(stack_.size()); }
  Decimal memoryValue() const { return memory_; }
  bool entering() const { return entering_; }
  const std::deque<TapeLine>& tape() const { return tape_; }
  // Lines added to the tape since the engine was made (so that a printer can follow it).
  size_t linesWritten() const { return written_; }

  // The value formatted as the display shows it with these decimals (-1 floating).
  static std::string format(const Decimal& v, int fixed);

 private:
  struct Level {
    Decimal operand;
    char op = 0;
  };
  Decimal operand() const;  // the display's value, fitted
  std::optional<Decimal> fit(bool negative, unsigned __int128 units, int scale, CalcError& err) const;
  std::optional<Decimal> apply(const Decimal& a, char o, const Decimal& b, CalcError& err) const;
  CalcError fail(CalcError e);
  void show(const Decimal& v);
  void write(const std::string& number, const std::string& op);
  void writeTotal(const Decimal& v);
  // Applies every open sub-calculation to r (the result so far), then shows and writes the
  // total and clears what was pending.
  CalcError finishTotal(std::optional<Decimal> r, CalcError err);

  std::string entry_;
  bool entering_ = false;
  Decimal value_;
  Decimal pendingOperand_;
  char pendingOp_ = 0;
  bool afterOperator_ = false;  // the last key was an operator: another one replaces it
  bool totalled_ = false;       // nothing happened since the last total
  std::vector<Level> stack_;
  Decimal memory_;
  int fixed_ = -1;
  std::deque<TapeLine> tape_;
  size_t written_ = 0;
};

}  // namespace bahi::ui
