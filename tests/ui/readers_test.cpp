#include "ui/readers.h"

#include <gtest/gtest.h>

#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui_fixture.h"

using namespace bahi;
using namespace bahi::ui;
using namespace bahi::ui::testing;
using namespace bahi::console;

namespace {

class Readers : public UiTest {
 protected:
  // A one-field form with the financial-year date reader.
  Date readDate(Date start, std::string_view script) {
    Date d = start;
    GetList form(con());
    form.get(5, 20, d).reader(GETFADATE);
    keys(script);
    READMODAL(form);
    return d;
  }

  // The party field of a voucher: look-up, validation and the help reader.
  std::string readParty(std::string_view script, std::string start = std::string(5, ' ')) {
    std::string party = std::move(start);
    GetList form(con());
    form.get(11, 23, party, "99999")
        .when([](Get& g) { return TB_HELP(kAccountHelp, g); })
        .valid([](Get& g) { return VALID_FILE(g, "ACMAST", "ACNAME", "ACCODE", "Account Code.", 8); })
        .reader(HELPREADER);
    keys(script);
    READMODAL(form);
    return party;
  }

  bool alertShown(const std::string& text) const {
    for (const std::string& s : shots)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(Readers, FaDateStepsWithPlusAndMinus) {
  EXPECT_EQ(readDate(ymd(2023, 10, 15), "++-+{Enter}"), ymd(2023, 10, 17));
  EXPECT_EQ(readDate(ymd(2024, 3, 30), "+{Enter}"), ymd(2024, 3, 31));
  // Typed, then stepped.
  EXPECT_EQ(readDate(ymd(2023, 10, 15), "3112{Home}--{Enter}"), ymd(2023, 12, 29));
}

TEST_F(Readers, FaDateRefusesDatesOutsideTheFinancialYear) {
  // The day after the year: refused with the alert; the field stays until a date inside is typed.
  EXPECT_EQ(readDate(ymd(2023, 10, 15), "01042024{F12}{Enter}{Home}31032024"), ymd(2024, 3, 31));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find("Date falls outside Financial Year."), std::string::npos);
  EXPECT_NE(shots[0].find(" OK "), std::string::npos);
  // Stepping out of the year with "-" is refused as well.
  shots.clear();
  EXPECT_EQ(readDate(ymd(2023, 4, 1), "-{Enter}{F12}{Enter}+{Enter}"), ymd(2023, 4, 1));
  EXPECT_EQ(shots.size(), 1u);
  // An empty date is outside any year.
  shots.clear();
  EXPECT_EQ(readDate(Date(), "{Enter}{F12}{Enter}01042023"), ymd(2023, 4, 1));
  EXPECT_EQ(shots.size(), 1u);
  // Esc after a refused date leaves the variable as it was.
  EXPECT_EQ(readDate(ymd(2023, 10, 15), "31032023{Enter}{Esc}"), ymd(2023, 10, 15));
}

TEST_F(Readers, IncDays) {
  Date to;
  EXPECT_TRUE(INC_DAYS(ymd(2023, 5, 1), 30, to));
  EXPECT_EQ(to, ymd(2023, 5, 31));
  EXPECT_TRUE(INC_DAYS(ymd(2023, 5, 1), 0, to));
  EXPECT_EQ(to, ymd(2023, 5, 1));
  EXPECT_TRUE(INC_DAYS(ymd(2023, 5, 1), -1, to));
  EXPECT_EQ(to, ymd(2023, 10, 15));  // today, inside the year
  clock().set(ymd(2024, 6, 1));
  EXPECT_TRUE(INC_DAYS(ymd(2023, 5, 1), -1, to));
  EXPECT_EQ(to, ymd(2024, 3, 31));  // the year's end once today is past it
}

TEST_F(Readers, PeriodDefaultsToTheYearSoFar) {
  PRINT_TITLE("TRIAL BALANCE");
  Date from, to;
  keys("{F12}{Enter}{Enter}");
  EXPECT_TRUE(GET_PERIOD(from, to, -1));
  EXPECT_EQ(from, ymd(2023, 4, 1));
  EXPECT_EQ(to, ymd(2023, 10, 15));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/get_period.txt", shots[0]);
}

TEST_F(Readers, PeriodFromDateRecomputesTheToDate) {
  Date from, to;
  keys("01052023{Enter}");
  EXPECT_TRUE(GET_PERIOD(from, to, 30));
  EXPECT_EQ(from, ymd(2023, 5, 1));
  EXPECT_EQ(to, ymd(2023, 5, 31));
  // The to-date may not be before the from-date.
  keys("01092023{Home}01082023{Enter}{Home}01102023");
  EXPECT_TRUE(GET_PERIOD(from, to, -1, false));
  EXPECT_EQ(from, ymd(2023, 9, 1));
  EXPECT_EQ(to, ymd(2023, 10, 1));
}

TEST_F(Readers, PeriodStartedBeforeTheYearKeepsTheToDateUntilCorrected) {
  clock().set(ymd(2023, 3, 1));
  Date from, to;
  // Plain date fields: the proposed to-date (today) is before the from-date and is refused.
  keys("{Enter}{Enter}{Enter}30042023");
  EXPECT_TRUE(GET_PERIOD(from, to, -1, false));
  EXPECT_EQ(from, ymd(2023, 4, 1));
  EXPECT_EQ(to, ymd(2023, 4, 30));
  // With the financial-year reader the to-date is refused as outside the year first.
  keys("{Enter}{Enter}{F12}{Enter}30042023");
  EXPECT_TRUE(GET_PERIOD(from, to, -1));
  EXPECT_EQ(to, ymd(2023, 4, 30));
  EXPECT_TRUE(alertShown("Date falls outside Financial Year."));
}

TEST_F(Readers, PeriodEscKeepsWhatWasAccepted) {
  Date from, to;
  keys("{Esc}");
  EXPECT_FALSE(GET_PERIOD(from, to, -1));
  EXPECT_EQ(from, ymd(2023, 4, 1));
  EXPECT_EQ(to, ymd(2023, 10, 15));
  keys("01062023{Esc}");
  EXPECT_FALSE(GET_PERIOD(from, to, 10));
  EXPECT_EQ(from, ymd(2023, 6, 1));
  EXPECT_EQ(to, ymd(2023, 6, 11));
}

TEST_F(Readers, CodeTypedShortIsLookedUpRightAligned) {
  makeCompany();
  con().SETCOLOR(S().OCOMPANY.XENTCOLOR);
  EXPECT_EQ(readParty("12{Enter}"), "   12");
  EXPECT_EQ(row(11).substr(31, 14), "RAMESH TRADERS");
  EXPECT_EQ(row(12).substr(31, 27), "Bal. :       10,000.00 (Dr)");
  EXPECT_FALSE(con().SETKEY(K_F1));
  EXPECT_FALSE(con().SETKEY(K_F2));
  EXPECT_EQ(row(24).substr(5, 70), std::string(70, ' '));
}

TEST_F(Readers, EmptyCodeOpensThePickListAndEscLeavesItEmpty) {
  makeCompany();
  EXPECT_EQ(readParty("{Enter}{F12}{Esc}{F12}{Esc}"), "     ");
  ASSERT_EQ(shots.size(), 2u);
  // The list was open, with the look-up's message line.
  EXPECT_GOLDEN("ui/golden/sel_help_accounts.txt", shots[0]);
  // After Esc the list is gone and the field is still being edited.
  EXPECT_EQ(shots[1].find("Alt_E"), std::string::npos);
  EXPECT_NE(shots[1].find("cursor: row 11, col 23, normal"), std::string::npos);
}

TEST_F(Readers, PickListChoiceFillsTheFieldAndMovesOn) {
  makeCompany();
  EXPECT_EQ(readParty("{Enter}ZE{Enter}"), "   20");
  EXPECT_EQ(row(11).substr(31, 13), "ZENITH STORES");
  EXPECT_EQ(readParty("{F1}{Down}{Down}{Enter}"), "    1");  // third name: CASH
  EXPECT_EQ(row(11).substr(31, 4), "CASH");
}

TEST_F(Readers, UnknownCodeIsRefusedWithItsLabel) {
  makeCompany();
  EXPECT_EQ(readParty("99{Enter}{F12}{Enter}{Esc}"), "   99");
  EXPECT_TRUE(alertShown("Undefined Account Code."));
}

TEST_F(Readers, F2OpensTheMasterAddFormForTheField) {
  makeCompany();
  // Until the account master exists F2 says so.
  EXPECT_EQ(readParty("{F2}{F12}{Esc}"), "     ");
  EXPECT_TRUE(alertShown(kNotAvailable));
  setMasterForm("ACMAST", [](FormMode mode, Get* g) {
    ASSERT_EQ(mode, FormMode::Add);
    ASSERT_NE(g, nullptr);
    g->varPut(std::string("   21"));
    g->updateBuffer();
    g->setExitState(GetExit::Enter);
  });
  EXPECT_EQ(readParty("{F2}"), "   21");
  EXPECT_EQ(row(11).substr(31, 15), "KAVERI TEXTILES");
}
