#include "ui/prompts.h"

#include <gtest/gtest.h>

#include "ui/messages.h"
#include "ui_fixture.h"

using namespace bahi;
using namespace bahi::ui;
using namespace bahi::ui::testing;
using namespace bahi::console;

namespace {

class Prompts : public UiTest {
 protected:
  // An entry screen with something in the areas the prompts cover.
  void background() {
    DEE_SCR("RECEIPT ENTRY");
    con().SAY(21, 64, "UNDER THE SAVE BOX");
    DISP_MESG("Esc: Exit");
  }
};

}  // namespace

TEST_F(Prompts, SaveRecordCannotBeEscapedAndRestoresTheScreen) {
  background();
  con().SETCOLOR("GR+/B");
  const std::string before = screen(true);
  // A key typed ahead of the question does not answer it.
  con().pushKeys({K_RIGHT});
  keys("{F12}{Esc}{Esc}{Enter}");
  EXPECT_EQ(SAVE_RECORD(), 1);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/save_record.txt", shots[0]);
  EXPECT_EQ(screen(true), before);
  EXPECT_EQ(con().SETCOLOR(), "GR+/B");
  keys("{Right}{Enter}");
  EXPECT_EQ(SAVE_RECORD(), 2);
  keys("{Esc}N");  // the first letter of " NO " chooses it
  EXPECT_EQ(SAVE_RECORD(), 2);
}

TEST_F(Prompts, DeleteAsksTwiceAndTakesOnlyYOrN) {
  struct Case {
    const char* keys;
    const char* answer;
  };
  const Case cases[] = {
      {"YY", "Y"},          {"yy", "Y"},           {"YN", "N"}, {"N", "N"}, {"{Enter}", "N"},
      {"Y{Enter}", "N"},    {"{Esc}", "N"},        {"Y{Esc}", "N"},
      {"X{Enter}Y{Home}Y", "Y"},  // X is refused and the field stays until Y or N is given
  };
  for (const Case& c : cases) {
    background();
    keys(c.keys);
    EXPECT_EQ(DELETE_OPT(), c.answer) << c.keys;
    EXPECT_EQ(row(24).substr(5, 70), std::string(70, ' ')) << c.keys;
    EXPECT_EQ(row(24).substr(0, 5), "\xC0\xC4\xC4\xC4\xD9") << c.keys;
  }
}

TEST_F(Prompts, DeleteConfirmationScreen) {
  background();
  keys("Y{F12}Y");
  EXPECT_EQ(DELETE_OPT(), "Y");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/delete_opt.txt", shots[0]);
}

TEST_F(Prompts, RecordExistsOffersViewEditDeleteAndQuitOrPrint) {
  background();
  std::vector<std::string> before;
  for (int r = 8; r <= 12; ++r) before.push_back(row(r));
  keys("{F12}{Right}{Right}{Enter}");
  EXPECT_EQ(GET_ALTOPT(8, 20), 3);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/get_altopt.txt", shots[0]);
  // The screen comes back and the message line is left empty.
  EXPECT_EQ(row(24).substr(5, 70), std::string(70, ' '));
  for (int r = 8; r <= 12; ++r) EXPECT_EQ(row(r), before[static_cast<size_t>(r - 8)]) << r;
  keys("{Esc}");
  EXPECT_EQ(GET_ALTOPT(8, 20), 0);
  keys("{F12}{End}{Enter}");
  EXPECT_EQ(PRINT_ALTOPT(8, 20), 4);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_GOLDEN("ui/golden/print_altopt.txt", shots[1]);
  keys("E");
  EXPECT_EQ(PRINT_ALTOPT(8, 20), 2);
}
