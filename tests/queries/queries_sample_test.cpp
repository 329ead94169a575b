// The queries on the sample company: the trial balance shows no difference line and the balances
// add up to 0; the ledger query of the busiest account shows the rows, in order, with the running
// balances that the batch ledger prints.
#include <gtest/gtest.h>

#if BAHI_HAS_SAMPLE
#include <sstream>

#include "sample/books.h"
#include "sample/sample_company.h"
#include "base/text.h"
#include "posting/posting.h"
#include "posting/recompute.h"
#include "queries/queries.h"
#include "support/app_fixture.h"
#include "ui/browse_helpers.h"
#include "ui/formatters.h"
#include "ui/lookups.h"

using namespace bahi;
using namespace bahi::test;

TEST(QueriesOnTheSample, TrialBalanceAndLedgerAgreeWithTheBooks) {
  AppFixture app;
  sample::Options o;
  o.vouchers = 400;
  o.parties = 40;
  o.items = 20;
  o.quiet = true;
  ASSERT_TRUE(sample::makeSampleCompany(o).ok());
  posting::installPostingUi(std::make_unique<posting::QuietPostingUi>(nullptr));
  // Running balances in date order, as the batch ledger prints them.
  ASSERT_TRUE(posting::recomputeAll().ok());

  EXPECT_TRUE(ui::FIELD_TOT("Acmast", "CURBAL").isZero());
  std::string tb;
  S().con().SETKEY(console::K_F12, [&] { tb = S().con().snapshot(); });
  app.addKeys("{F12}{Esc}");
  EXPECT_FALSE(runUntilKeysRunOut([] { queries::QTB(); }));
  EXPECT_NE(tb.find("QUERY : TRIAL BALANCE"), std::string::npos) << tb;
  EXPECT_EQ(tb.find("Diff."), std::string::npos) << tb;

  auto busiest = sample::busiestAccount();
  ASSERT_TRUE(busiest.ok());
  std::ostringstream printed;
  ASSERT_TRUE(sample::writeLedger(*busiest, printed).ok());
  // The batch ledger's posting lines: "dd/mm/yyyy Book No Contra Dr|Cr Amount Balance".
  std::vector<std::string> expected;
  std::istringstream lines(printed.str());
  for (std::string l; std::getline(lines, l);) {
    std::istringstream words(l);
    std::string date, book, no, contra, side, amount, balance;
    if (!(words >> date >> book >> no >> contra >> side >> amount >> balance) || date.size() != 10 || date[2] != '/') continue;
    const Decimal b = *Decimal::parse(balance);
    expected.push_back(date.substr(0, 6) + date.substr(8, 2) + " " + amount + " " + trimBoth(ui::RET_BAL(b)));
  }
  ASSERT_GE(expected.size(), 3u);
  // The screen's first rows: date, the amount of its side, and (panned to it) the balance.
  std::vector<std::string> shots;
  S().con().SETKEY(console::K_F12, [&] { shots.push_back(S().con().snapshot()); });
  app.addKeys("{F12}{Right}{Right}{Right}{Right}{Right}{F12}{Esc}");
  const std::string code = std::string(5 - trimBoth(*busiest).size(), ' ') + trimBoth(*busiest);
  const Value name = ui::RET_FILE(Value(code), "Acmast", "AcCode", "ACNAME");
  EXPECT_FALSE(runUntilKeysRunOut([&] { queries::SHOW_LEDGER(code, name.str(), Decimal(), Decimal()); }));
  ASSERT_EQ(shots.size(), 2u);

  for (size_t i = 0; i < std::min<size_t>(expected.size(), 12); ++i) {
    std::istringstream e(expected[i]);
    std::string date, amount;
    e >> date >> amount;
    std::string balance;
    std::getline(e, balance);
    balance = trimBoth(balance);
    const std::string left = screenRow(shots[0], 8 + static_cast<int>(i)), right = screenRow(shots[1], 8 + static_cast<int>(i));
    EXPECT_NE(left.find(date), std::string::npos) << i << ": " << left;
    const std::string shown = console::TRANSFORM(Value(*Decimal::parse(amount)), "9999,99,999.99");
    EXPECT_NE(left.find(trimBoth(shown)), std::string::npos) << i << ": " << left << " / " << shown;
    EXPECT_NE(right.find(balance), std::string::npos) << i << ": " << right << " / " << balance;
  }
}
#endif
