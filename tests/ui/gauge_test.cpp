/*
 * Checks the progress gauge and the horizontal percentage indicator by reading back the characters
 * and colours they leave on the console's screen. A gauge is created first, then displayed, then
 * updated with a fraction or a step count; the last fraction is stored in the gauge, so a later
 * display can repaint it. Larger pictures are compared with golden files, while clamping, rounding
 * and narrow boxes are checked on single rows.
 */
#include "ui/gauge.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace bahi;
using namespace bahi::ui;
using namespace bahi::ui::testing;

namespace {

class GaugeTest : public UiTest {
 protected:
  // The utilities' gauge over a screen with something on it.
  Gauge utilities() {
    // The background is painted before the gauge is created, and creating it is not enough to show
    // it: callers still call GAUGEDISPLAY. The box spans columns 5 to 74, which leaves 68 interior
    // columns, 6 to 73, for the bar.
    con().SETCOLOR("W+/B");
    con().CLS();
    con().SAY(8, 10, "Checking Account Master");
    return GAUGENEW(9, 5, 11, 74, "W/B", "W+/B", console::cp437::SHADE_DARK);
  }
};

}  // namespace

TEST_F(GaugeTest, UtilitiesGaugeAtZeroHalfAndFull) {
  Gauge g = utilities();
  GAUGEDISPLAY(g);
  EXPECT_GOLDEN("ui/golden/gauge_0.txt", screen(true));
  GAUGEUPDATE(g, 0.5);
  EXPECT_GOLDEN("ui/golden/gauge_50.txt", screen(true));
  GAUGEUPDATE(g, 1.0);
  EXPECT_GOLDEN("ui/golden/gauge_100.txt", screen(true));
  // Drawing again shows the stored fraction.
  const std::string full = screen(true);
  // The screen is wiped and its text rewritten, so the bar and percentage can only come back from
  // the fraction kept in the gauge.
  con().CLS();
  con().SAY(8, 10, "Checking Account Master");
  GAUGEDISPLAY(g);
  EXPECT_EQ(screen(true), full);
}

TEST_F(GaugeTest, FractionsOutsideZeroToOneAreClamped) {
  Gauge g = utilities();
  GAUGEDISPLAY(g);
  GAUGEUPDATE(g, 1.0);
  const std::string full = screen(true);
  GAUGEUPDATE(g, 1.5);
  EXPECT_EQ(screen(true), full);
  EXPECT_EQ(row(9).substr(35, 8), "[ 100% ]");
  // The clamped value is what gets stored, not the 1.5 that was passed, so a later redraw stays in
  // range too.
  EXPECT_EQ(*g.fraction, 1.0);

  GAUGEDISPLAY(g);
  GAUGEUPDATE(g, 0.0);
  const std::string empty = screen(true);
  GAUGEUPDATE(g, -1);
  EXPECT_EQ(screen(true), empty);
  EXPECT_EQ(row(9).substr(35, 8), "[   0% ]");
  EXPECT_EQ(row(10).substr(6, 68), std::string(68, ' '));
  EXPECT_EQ(*g.fraction, 0.0);
}

// The two figures round differently: the percentage goes to the nearest whole, the bar drops its
// fraction. For 0.995 that is 99.5, shown as 100, but 67.66 columns, drawn as 67, so a full label
// does not imply a full bar.
TEST_F(GaugeTest, PercentageAndBarComeOutExact) {
  // 68 interior columns; fractions whose binary form is a hair below the decimal one.
  struct Case {
    double fraction;
    int percent;
    int bar;
  } cases[] = {{0.29, 29, 19}, {0.57, 57, 38}, {0.005, 1, 0}, {0.004, 0, 0}, {0.995, 100, 67}, {0.25, 25, 17}};
  for (const Case& c : cases) {
    EXPECT_EQ(gaugePercent(c.fraction), c.percent) << c.fraction;
    EXPECT_EQ(gaugeBarLength(68, c.fraction), c.bar) << c.fraction;
  }
  // Step counts: the last step is exactly full, a third is 33 % and 22 characters.
  Gauge g = utilities();
  GAUGEDISPLAY(g);
  // One step of three: 68 / 3 = 22.67, so 22 columns, and the blank after them proves the bar
  // stops there.
  GAUGEUPDATE(g, 1, 3);
  EXPECT_EQ(row(9).substr(35, 8), "[  33% ]");
  EXPECT_EQ(row(10).substr(6, 23), std::string(22, '\xB2') + " ");
  GAUGEUPDATE(g, 2, 3);
  EXPECT_EQ(row(9).substr(35, 8), "[  67% ]");
  EXPECT_EQ(row(10).substr(6, 46), std::string(45, '\xB2') + " ");
  GAUGEUPDATE(g, 7, 7);
  EXPECT_EQ(row(10).substr(6, 68), std::string(68, '\xB2'));
  // A total of zero steps must not divide by zero; the label stays at 100 %.
  GAUGEUPDATE(g, 0, 0);
  EXPECT_EQ(row(9).substr(35, 8), "[ 100% ]");
}

TEST_F(GaugeTest, NewGaugeDefaultsAndSmallestSize) {
  // The corners ask for a single cell. The size is raised to three rows and five columns by moving
  // the bottom and right edges: 5 + 2 = 7 and 10 + 4 = 14.
  Gauge g = GAUGENEW(5, 10, 5, 10);
  EXPECT_EQ(g.bottom, 7);
  EXPECT_EQ(g.right, 14);
  EXPECT_EQ(g.background, "W/N");
  EXPECT_EQ(g.barColour, "W+/N");
  EXPECT_EQ(g.barChar, 219);
  EXPECT_FALSE(g.fraction.has_value());
  EXPECT_FALSE(g.showPercent);  // 5 columns
  // Columns 0 to 7 make eight, exactly the width of the label "[ 100% ]", and that is still too
  // narrow; nine is the least that shows it.
  EXPECT_FALSE(GAUGENEW(0, 0, 2, 7).showPercent);
  EXPECT_TRUE(GAUGENEW(0, 0, 2, 8).showPercent);

  // A gauge too narrow for the percentage has no bracket; its bar still grows.
  con().CLS();
  GAUGEDISPLAY(g);
  EXPECT_EQ(row(5).substr(10, 5), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(row(6).substr(10, 5), "\xB3   \xB3");
  // Three interior columns times 0.7 is 2.1, so two are filled.
  GAUGEUPDATE(g, 0.7);
  EXPECT_EQ(row(6).substr(10, 5), "\xB3\xDB\xDB \xB3");
  EXPECT_EQ(con().screen().at(6, 11).attr, console::makeAttr(15, 0));
  EXPECT_EQ(con().screen().at(5, 10).attr, console::makeAttr(7, 0));
}

TEST_F(GaugeTest, DrawingLeavesColourAndCursorAlone) {
  con().SETCOLOR("GR+/R");
  con().DEVPOS(3, 4);
  Gauge g = utilities();
  // utilities() sets its own colour and writes to the screen, so both settings are made again just
  // before the drawing under test.
  con().SETCOLOR("GR+/R");
  con().DEVPOS(3, 4);
  GAUGEDISPLAY(g);
  GAUGEUPDATE(g, 0.3);
  EXPECT_EQ(con().SETCOLOR(), "GR+/R");
  EXPECT_EQ(con().ROW(), 3);
  EXPECT_EQ(con().COL(), 4);
}

TEST_F(GaugeTest, HorizontalIndicatorFrameAndBar) {
  con().SETCOLOR("W+/B");
  con().CLS();
  HORIZIND(0);
  EXPECT_GOLDEN("ui/golden/horizind_0.txt", screen());
  // The box has 50 interior columns, one for two percent: 37 / 2 = 18.5 fills 18 and leaves 32
  // blank.
  HORIZIND(37);
  EXPECT_EQ(row(21).substr(14, 52), "\xB3" + std::string(18, '\xDB') + std::string(32, ' ') + "\xB3");
  HORIZIND(100);
  EXPECT_EQ(row(21).substr(14, 52), "\xB3" + std::string(50, '\xDB') + "\xB3");
  // Past 100 the bar stays inside its box.
  HORIZIND(140);
  EXPECT_EQ(row(21).substr(14, 52), "\xB3" + std::string(50, '\xDB') + "\xB3");
  // The scale's tens sit over the ruler's marks.
  EXPECT_EQ(row(19).substr(15, 53), "1   10   20   30   40   50   60   70   80   90   100 ");
  // Column 20 lies under the last digit of the scale's 10, column 60 under that of 90, and the
  // corner at 65 under the middle digit of 100.
  EXPECT_EQ(row(20)[20], '\xB3');
  EXPECT_EQ(row(20)[60], '\xB3');
  EXPECT_EQ(row(20)[65], '\xBF');
}
