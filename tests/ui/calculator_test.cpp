#include "ui/calculator.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "console/toolkit.h"
#include "print/printers.h"
#include "ui/messages.h"
#include "ui_fixture.h"

using namespace bahi;
using namespace bahi::ui;
using namespace bahi::ui::testing;
using namespace bahi::console;

namespace {

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

class CalcTest : public UiTest {
 protected:
  CalcTest() {
    // F12 looks at the panel's display row (the panel stands at the right, rows 12-24, while
    // the cursor is in the left half) and takes a picture of the whole screen.
    con().SETKEY(K_F12, [this] {
      displayRow = row(13).substr(55, 25);
      shots.push_back(screen(true));
    });
  }

  // Runs the calculator over the keys, then looks at it and leaves with Esc.
  Decimal run(const std::string& script) {
    keys(script + "{F12} {Esc}");
    return CALCULATOR();
  }
  std::string number() const { return trimmed(displayRow.substr(5, 19)); }
  char pendingOp() const { return displayRow[1]; }
  char memoryMark() const { return displayRow[2]; }
  char fixedMark() const { return displayRow[3]; }

  std::string displayRow;
};

}  // namespace

// Key sequences and the display they leave (also the value returned), or the error the display
// row shows. Operators act at once, left to right.
TEST_F(CalcTest, KeySequences) {
  struct Case {
    const char* keys;
    const char* display;
    const char* error;
  } cases[] = {
      // chains, left to right
      {"2+3=", "5", ""},
      {"2+3*4=", "20", ""},
      {"10-4/3=", "2", ""},
      {"-5=", "-5", ""},
      {"2+*3=", "6", ""},  // a second operator replaces the first
      {"2+3=4*5=", "20", ""},
      {"2+3=*4=", "20", ""},
      {"2+3==", "5", ""},
      {"0.1+0.2=", "0.3", ""},
      {"1.005*1000=", "1005", ""},
      {"1/3=", "0.33333333333333", ""},
      {"2/3=", "0.66666666666667", ""},
      {"12345678.123456*1234.56789=", "15241577791.4942", ""},
      {".000001*.000001=", "0.000000000001", ""},
      {"2+3", "3", ""},  // the entry is on display until the total
      // percentages with each pending operator
      {"200+10%", "20", ""},
      {"200+10%=", "220", ""},
      {"200-10%=", "180", ""},
      {"200*10%", "20", ""},
      {"200/10%", "2000", ""},
      {"50%", "0.5", ""},
      {"200/0%", "0", "DIV BY ZERO ERR"},
      // brackets
      {"2*(3+4)=", "14", ""},
      {"2*(3+(4*5))=", "46", ""},
      {"(1+2)*(3+4)=", "21", ""},
      {"2*(3+4=", "14", ""},  // the total closes what is open
      {"10-(2*(1+1))=", "6", ""},
      // memory keys
      {"5M+3M+MR", "8", ""},
      {"10M+4M-MR", "6", ""},
      {"3M+4M*MR", "12", ""},
      {"8M+2M/MR", "4", ""},
      {"5M+MCMR", "0", ""},
      {"7M+CMR+1=", "8", ""},
      {"5m+mr", "5", ""},
      // fixed decimals
      {"F21/3=", "0.33", ""},
      {"F22/3=", "0.67", ""},
      {"F02.5*1=", "3", ""},
      {"F0-2.5*1=", "-3", ""},
      {"F310=", "10.000", ""},
      {"F2FX1/3=", "0.33333333333333", ""},
      {"F21.234+0=", "1.23", ""},
      {"F9123456789012*1=", "123456789012.000", ""},  // 15 digits: 3 of the 9 decimals
      // entering and clearing
      {"123\b=", "12", ""},
      {"5+9C3=", "8", ""},
      {"5+3AC7=", "7", ""},
      {"5A7=", "57", ""},  // "A" not followed by "C" does nothing
      {"1234567890123456=", "123456789012345", ""},
      {"1..5=", "1.5", ""},
      // overflow at 15 digits, division by zero
      {"999999999999999+1=", "0", "OVERFLOW ERR"},
      {"999999999999999*9=", "0", "OVERFLOW ERR"},
      {"999999999999999/.1=", "0", "OVERFLOW ERR"},
      {"999999999999999/2=", "500000000000000", ""},
      {"199999999999999/2=", "99999999999999.5", ""},
      {"999999999999999+0=", "999999999999999", ""},
      {"1/0=", "0", "DIV BY ZERO ERR"},
      {"1/(2-2)=", "0", "DIV BY ZERO ERR"},
      {"1/0= 5+1=", "6", ""},  // a key clears the error; then the calculator goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    resetCalculatorMemory();
    std::string script;
    for (const char* p = c.keys; *p; ++p) script += *p == '\b' ? std::string("{Backspace}") : std::string(1, *p);
    const Decimal result = run(script);
    EXPECT_EQ(result.toString(), c.display);
    if (*c.error) {
      // The error is on display until a key is pressed; then the display is 0.
      ASSERT_FALSE(shots.empty());
      EXPECT_EQ(trimmed(displayRow.substr(5, 19)), c.error);
    } else {
      EXPECT_EQ(number(), c.display);
    }
  }
}

TEST_F(CalcTest, TotalTwiceRepeatsNothing) {
  CalcEngine e;
  e.typeChar('5');
  e.op('+');
  e.typeChar('3');
  e.total();
  const size_t lines = e.tape().size();
  EXPECT_EQ(e.displayText(), "8");
  e.total();
  EXPECT_EQ(e.displayText(), "8");
  EXPECT_EQ(e.tape().size(), lines);
  // The tape: each number with the key that followed it, the total marked T, a blank line.
  std::vector<std::string> texts;
  for (const TapeLine& l : e.tape()) texts.push_back(l.text());
  EXPECT_EQ(texts, (std::vector<std::string>{std::string(18, ' ') + "5 +", std::string(18, ' ') + "3 =",
                                             std::string(18, ' ') + "8 T", ""}));
}

TEST_F(CalcTest, SixteenLevelsOfBrackets) {
  CalcEngine e;
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(e.open()) << i;
  EXPECT_FALSE(e.open());
  EXPECT_EQ(e.openLevels(), 16);
  e.typeChar('7');
  bool wasOpen = false;
  for (int i = 0; i < 16; ++i) {
    e.close(&wasOpen);
    EXPECT_TRUE(wasOpen);
  }
  e.close(&wasOpen);
  EXPECT_FALSE(wasOpen);
  EXPECT_EQ(e.displayText(), "7");
}

TEST_F(CalcTest, TapeKeepsTheLastThousandLines) {
  CalcEngine e;
  for (int i = 1; i <= 1005; ++i) {
    e.typeChar('1');
    e.op('+');
  }
  EXPECT_EQ(e.tape().size(), 1000u);
  EXPECT_EQ(e.linesWritten(), 1005u);
  EXPECT_EQ(e.displayText(), "1005");
  EXPECT_EQ(trimmed(e.tape().back().text()), "1 +");
}

TEST_F(CalcTest, MemoryIsKeptForTheRunAndMarked) {
  keys("25M+{Esc}");
  CALCULATOR();
  EXPECT_EQ(calculatorMemory().toString(), "25");
  // The next time the display starts at 0 and the memory mark shows.
  EXPECT_EQ(run("").toString(), "0");
  EXPECT_EQ(memoryMark(), 'M');
  EXPECT_EQ(run("MR").toString(), "25");
  run("MC");
  EXPECT_EQ(memoryMark(), ' ');
  EXPECT_TRUE(calculatorMemory().isZero());
  // Dividing the memory by 0 is refused and leaves it alone.
  run("4M+0M/");
  EXPECT_EQ(calculatorMemory().toString(), "4");
}

TEST_F(CalcTest, PanelWithATapeAndItsIndicators) {
  DEE_SCR("RECEIPT ENTRY");
  DISP_MESG("Esc: Exit");
  con().SETCOLOR("GR+/R");
  con().DEVPOS(10, 12);
  const std::string before = screen(true);
  keys("F2 1250+375.5-125*2={wait 300}{F12}M+4*{wait 300}{F12}{Esc}");
  const Decimal v = CALCULATOR();
  EXPECT_EQ(v.toString(), "4.00");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_GOLDEN("ui/golden/calculator_tape.txt", shots[0]);
  // Pending "*", memory and fixed decimals marked at the left of the display.
  EXPECT_EQ(displayRow.substr(0, 5), "\xB3*MF ");
  // Screen, colour and cursor come back.
  EXPECT_EQ(screen(true), before);
  EXPECT_EQ(con().SETCOLOR(), "GR+/R");
  EXPECT_EQ(con().ROW(), 10);
  EXPECT_EQ(con().COL(), 12);
}

TEST_F(CalcTest, PanelPositionsAndMoves) {
  // The cursor in the right half puts the panel at the left edge.
  con().DEVPOS(5, 60);
  std::vector<int> corners;
  con().SETKEY(K_F11, [&] {
    for (int c = 0; c < 80; ++c)
      if (row(12)[static_cast<size_t>(c)] == '\xDA') corners.push_back(c);
  });
  keys("{F11}{Ctrl+Right}{F11}{Ctrl+Right}{F11}{Ctrl+Right}{F11}{Ctrl+Left}{Ctrl+Left}{Ctrl+Left}{F11}{Esc}");
  CALCULATOR();
  EXPECT_EQ(corners, (std::vector<int>{0, 27, 55, 55, 0}));
}

TEST_F(CalcTest, TapeScrollsAboveThePanel) {
  // Twelve lines: the last ten show; Home shows the first ones, End the last again.
  std::vector<std::string> tops;
  con().SETKEY(K_F11, [&] { tops.push_back(trimmed(row(2).substr(56, 23))); });
  keys("1+2+3+4+5+6+7+8+9+10+11+12+{wait 300}{F11}{Home}{F11}{Down}{F11}{PgDn}{F11}{Up}{F11}{End}{F11}{Esc}");
  CALCULATOR();
  EXPECT_EQ(tops, (std::vector<std::string>{"3 +", "1 +", "2 +", "3 +", "2 +", "3 +"}));
  // Clear all takes the tape away and gives back the screen above the panel.
  con().CLS();
  const std::string blank = row(5);
  keys("1+2+{wait 300}AC{wait 300}{F12}{Esc}");
  CALCULATOR();
  EXPECT_EQ(row(5), blank);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.back().find("1 +"), std::string::npos);
}

TEST_F(CalcTest, HelpBox) {
  keys("H{F12}{Enter}{F12}{Esc}");
  CALCULATOR();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(shots[0].find("Calculator Help"), std::string::npos);
  EXPECT_NE(shots[0].find("Fix decimals"), std::string::npos);
  EXPECT_EQ(shots[1].find("Calculator Help"), std::string::npos);
  // The key that closed the help did nothing else.
  EXPECT_EQ(number(), "0");
}

TEST_F(CalcTest, KeyPressedWhileACellIsLitIsHandledNext) {
  // Without pauses every key arrives while the previous one's cell is lit.
  std::vector<Attr> lit;
  con().SETKEY(K_F11, [&] { lit.push_back(con().screen().at(12 + 5, 55 + 13).attr); });
  keys("7+{F11}{wait 300}{F11}8={Esc}");
  EXPECT_EQ(CALCULATOR().toString(), "15");
  // The "+" cell was lit in reverse while the key after it came, and normal afterwards.
  ASSERT_EQ(lit.size(), 2u);
  EXPECT_EQ(lit[0], con().attrOf("B/W"));
  EXPECT_EQ(lit[1], con().attrOf("W+/B"));
}

TEST_F(CalcTest, ErrorStaysUntilAKeyOrFifteenSeconds) {
  std::vector<std::string> rows;
  con().SETKEY(K_F11, [&] { rows.push_back(trimmed(row(13).substr(60, 19))); });
  keys("1/0={wait 14000}{F11}{wait 2000}{F11}{Esc}");
  CALCULATOR();
  EXPECT_EQ(rows, (std::vector<std::string>{"DIV BY ZERO ERR", "0"}));
}

// Ctrl+Enter completes the calculation and types the result into the field it was started from.
TEST_F(CalcTest, TransferIntoNumericFields) {
  con().SETKEY(K_F10, [] { CALCULATOR(); });
  struct Case {
    const char* picture;
    const char* start;
    const char* keys;
    bool confirm;
    const char* expected;
  } cases[] = {
      {"9999", "0", "12*3", false, "36"},          // shorter than the field: Enter follows
      {"9999", "0", "1234", false, "1234"},        // fills the field: no Enter
      {"9999", "0", "1234", true, "1234"},         // confirmation on: Enter after all
      {"99999.99", "0", "25/2", false, "12.50"},   // decimals fill the field's end
      {"99999.99", "0", "1/3", false, "0.33"},
      {"99,99,999.99", "0", "123456*10", false, "1234560.00"},
      {"9999", "0", "0-5", false, "-5"},
      {"9999", "0", "7/2", false, "4"},             // rounded half away to the field's decimals
      {"99999.99", "12.5", "*2", false, "25.00"},   // starts with the field's value
      {"9999", "0", "12345", false, "0"},           // too large: the field keeps its value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + c.keys);
    con().setConfirm(c.confirm);
    Decimal amount = *Decimal::parse(c.start);
    if (std::string(c.picture).find('.') != std::string::npos) amount = amount.rescaled(2);
    std::string second = "     ";
    GetList form(con());
    form.get(5, 10, amount, c.picture);
    form.get(6, 10, second, "@!");
    const bool tooLarge = std::string(c.expected) == "0" && std::string(c.start) == "0";
    // After the transfer the form must be in the second field, where "Z" lands.
    keys(std::string("{F10}") + c.keys + "{Ctrl+Enter}" + (tooLarge ? "{F12}{Enter}{Enter}" : "") + "Z{Enter}");
    shots.clear();
    READMODAL(form);
    EXPECT_EQ(amount.toString(), c.expected);
    EXPECT_EQ(second, "Z    ");
    if (tooLarge) {
      ASSERT_EQ(shots.size(), 1u);
      EXPECT_NE(shots[0].find("CALC: Result is too large to transfer."), std::string::npos);
    }
  }
  con().setConfirm(false);
}

TEST_F(CalcTest, TransferIntoCharacterFields) {
  con().SETKEY(K_F10, [] { CALCULATOR(); });
  struct Case {
    std::string start;
    const char* before;  // keys in the field before F10
    const char* keys;
    const char* expected;
  } cases[] = {
      {"        ", "", "12*3", "36      "},
      {"ABCDEFGH", "{End}", "25/2", "ABCD12.5"},   // moved left until the digits fit
      {"ABCDEFGH", "{Right}{Right}", "7", "AB7DEFGH"},
      {"ABCD", "", "12345", "ABCD"},               // too long for the field
      {"          ", "", "F21/8", "0.13      "},   // as the display shows it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string text = c.start;
    // A result that reaches the end of the field moves on to the next one, as typing does; the
    // second field keeps the form open for the Ctrl+W either way.
    std::string second = "  ";
    GetList form(con());
    form.get(5, 10, text);
    form.get(6, 10, second);
    const bool tooLarge = std::string(c.expected) == c.start;
    keys(std::string(c.before) + "{F10}" + c.keys + "{Ctrl+Enter}" + (tooLarge ? "{Enter}" : "") + "{Ctrl+W}");
    READMODAL(form);
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(CalcTest, StartedFromANumericFieldUsesItsValueAndDecimals) {
  con().SETKEY(K_F10, [] { CALCULATOR(); });
  Decimal amount = *Decimal::parse("1234.50");
  GetList form(con());
  form.get(5, 10, amount, "99999.99");
  keys("{F10}{F12}{Esc}{Enter}");
  READMODAL(form);
  EXPECT_EQ(number(), "1234.50");
  EXPECT_EQ(fixedMark(), 'F');
  // Leaving with Esc types nothing.
  EXPECT_EQ(amount.toString(), "1234.50");
}

TEST_F(CalcTest, TapePrintingGoesThroughThePrintingLayer) {
  // No print server: the tape stays in its report file and the user is told where.
  print::setPrintServer("127.0.0.1:1");
  S().OCOMPANY.XPRINTER = "TAPE";
  keys("5+P{wait 300}{F12}12+3=P7+{F12}{Esc}{F12}{Enter}");
  CALCULATOR();
  print::setPrintServer("");
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_NE(shots[0].find("> PRINTING <"), std::string::npos);
  EXPECT_EQ(shots[1].find("> PRINTING <"), std::string::npos);
  EXPECT_NE(shots[2].find("The Tape Is Kept In AAA"), std::string::npos);
  std::string name;
  if (DIR* d = ::opendir(S().dir().c_str())) {
    while (dirent* ent = ::readdir(d))
      if (std::string(ent->d_name).find(".PRN") != std::string::npos) name = ent->d_name;
    ::closedir(d);
  }
  ASSERT_FALSE(name.empty());
  const std::string pad(17, ' ');
  // Only the lines written while printing was on; the page is ejected at the end.
  EXPECT_EQ(test::readFile(S().path(name)), pad + "12 +\r\n" + pad + " 3 =\r\n" + pad + "20 T\r\n\r\n\f");
}
