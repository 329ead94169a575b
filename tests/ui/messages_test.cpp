/*
 * Checks the bottom message line and the two screen frames by reading characters and colour
 * attributes back from the in-memory console. The message line is judged cell by cell; the frames
 * are judged by rows or against golden pictures. A test that needs another company changes the
 * session before it draws, since the frame takes the name, year and colour from there.
 */
#include "ui/messages.h"

#include <gtest/gtest.h>

#include "ui/prompts.h"
#include "ui_fixture.h"

using namespace bahi;
using namespace bahi::ui;
using namespace bahi::ui::testing;
using namespace bahi::console;

namespace {

class Messages : public UiTest {};

}  // namespace

TEST_F(Messages, MessageLineCentresCutsAndClearsInItsOwnColour) {
  con().SETCOLOR("+W/B");
  DISP_MESG("HELLO");
  // The line is 70 columns wide from column 5, so HELLO leaves 65 blanks: 32 before it and the odd
  // one among the 33 after it.
  EXPECT_EQ(row(24).substr(5, 70), std::string(32, ' ') + "HELLO" + std::string(33, ' '));
  for (int c = 5; c <= 74; ++c) EXPECT_EQ(con().screen().at(24, c).attr, con().attrOf("N/W")) << c;
  EXPECT_NE(con().screen().at(24, 4).attr, con().attrOf("N/W"));
  EXPECT_NE(con().screen().at(24, 75).attr, con().attrOf("N/W"));
  EXPECT_EQ(con().SETCOLOR(), "+W/B");
  // Longer than the line: cut to its 70 columns, nothing written past column 74.
  DISP_MESG(std::string(60, 'A') + std::string(20, 'B'));
  EXPECT_EQ(row(24).substr(5, 70), std::string(60, 'A') + std::string(10, 'B'));
  EXPECT_EQ(row(24).substr(75), std::string(5, ' '));
  DISP_MESG("");
  EXPECT_EQ(row(24).substr(5, 70), std::string(70, ' '));
}

TEST_F(Messages, EntryScreenFrame) {
  DEE_SCR("ACCOUNT MASTER");
  EXPECT_EQ(con().SETCOLOR(), S().OCOMPANY.XSCREENCOLOR);
  DISP_MESG("Ins: Add  **  Alt-E: Edit  **  Esc: Exit");
  EXPECT_GOLDEN("ui/golden/dee_scr.txt", screen(true));
}

TEST_F(Messages, EntryScreenFrameWithoutYearAndWithALongCompanyName) {
  S().OCOMPANY.XFYFROM = Date();
  S().OCOMPANY.XCONAME = "A VERY LONG COMPANY NAME THAT DOES NOT FIT";
  DEE_SCR("X");
  EXPECT_EQ(row(1).substr(1, 30), std::string(30, ' '));
  EXPECT_EQ(row(2).substr(1, 30), std::string(30, ' '));
  // Columns 54 to 78 take the first 25 characters of the name, and the frame edge in column 79
  // must survive.
  EXPECT_EQ(row(1).substr(54, 26), "A VERY LONG COMPANY NAME \xB3");
  EXPECT_EQ(row(0).substr(37, 5), "\xC2\xC4\xC4\xC4\xC2");
  EXPECT_EQ(row(1).substr(37, 5), "\xB3 X \xB3");
  EXPECT_EQ(row(2).substr(37, 5), "\xC0\xC4\xC4\xC4\xD9");
}

TEST_F(Messages, ReportSelectionFrameKeepsTheColour) {
  con().SETCOLOR("W/N, N/W");
  PRINT_TITLE("  ** PRINTING TRIAL BALANCE **  ");
  EXPECT_EQ(con().SETCOLOR(), "W/N, N/W");
  EXPECT_GOLDEN("ui/golden/print_title.txt", screen(true));
}
