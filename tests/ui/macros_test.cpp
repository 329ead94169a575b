#include "ui/macros.h"

#include <gtest/gtest.h>

#include "console/toolkit.h"
#include "store/params.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "support/app_fixture.h"

using namespace bahi;
using bahi::test::AppFixture;

namespace {

Date D(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

void openCompany() {
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  ASSERT_TRUE(GET_PARAM().ok());
  ASSERT_TRUE(OPEN_FILES());
  ui::SET_MACRO();
}

// Types the keys into a one-field form and returns what the field holds.
std::string typed(AppFixture& app, const std::string& keys) {
  std::string text(30, ' ');
  console::GetList form(S().con());
  form.get(5, 10, text);
  app.keys().addScript(keys + "{Ctrl+W}");
  console::READMODAL(form);
  return text;
}

template <class Fn>
std::string stopAndLook(AppFixture& app, Fn fn) {
  test::runUntilKeysRunOut(fn);
  return app.keys().presented().dumpText();
}

}  // namespace

TEST(Macros, AddedMacroPlaysInAFieldAndSurvivesReopening) {
  AppFixture app;
  openCompany();
  // The text, F2 to finish, the first free key (ALT-A) from the list, then "SAVE RECORD ?" yes.
  app.keys().addScript("Ravi Traders, Pune{F2}{Enter}{Enter}");
  ui::INS_MACRO(ui::FormMode::Add);
  EXPECT_EQ(ui::macroKeyName(286), "ALT-A");
  EXPECT_EQ(typed(app, "To {Alt+A}"), "To Ravi Traders, Pune" + std::string(9, ' '));
  // A second macro takes the next free key.
  app.keys().addScript("Cash{F2}{Enter}{Enter}");
  ui::INS_MACRO(ui::FormMode::Add);
  EXPECT_EQ(typed(app, "{Alt+B}"), "Cash" + std::string(26, ' '));

  // Closed and opened again, the company's macros are bound again.
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  S().con().SETKEY(286, {});
  S().con().SETKEY(304, {});
  EXPECT_EQ(typed(app, "{Alt+A}x"), "x" + std::string(29, ' '));
  ASSERT_TRUE(OPEN_FILES());
  ui::SET_MACRO();
  EXPECT_EQ(typed(app, "{Alt+A}"), "Ravi Traders, Pune" + std::string(12, ' '));

  // The maintenance screen lists both with their keys (looked at when it waits for a key).
  EXPECT_GOLDEN("ui/golden/macros_screen.txt", stopAndLook(app, [] { ui::DEFMACRO(); }));
}

TEST(Macros, StoredTextAndKeyNames) {
  struct Case {
    std::string edited, stored;
  } cases[] = {
      {"Line one\r\nLine two  \r\n\r\n", "Line one;Line two"},
      {"plain", "plain"},
      {std::string(200, 'x'), std::string(150, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::macroStoredText(c.edited), c.stored) << c.edited;
  EXPECT_EQ(ui::macroEditText("Line one;Line two"), "Line one\r\nLine two");
  // 25 keys, Alt+C left out, Alt+Z last but shared once all are taken.
  EXPECT_EQ(ui::macroKeys().size(), 25u);
  for (const auto& k : ui::macroKeys()) EXPECT_NE(std::string(k.name), "ALT-C");
  EXPECT_EQ(ui::macroKeyName(ui::kSharedMacroKey), "ALT-Z");
  EXPECT_EQ(ui::macroKeyName(46), "");
}
