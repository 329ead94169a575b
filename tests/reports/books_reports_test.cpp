// The ledgers, trial balances and final accounts of one year of books worked out by hand
// (books_fixture.h): every report and option against its golden text, and the figures that must
// agree across reports.
#include <gtest/gtest.h>

#include "print/printers.h"
#include "print/printing.h"
#include "reports/books_fixture.h"
#include "reports/final_accounts.h"
#include "reports/report.h"
#include "reports/report_test_support.h"
#include "reports/trial_balance.h"

using namespace bahi;
using namespace bahi::test;

namespace {

class BooksReports : public ::testing::Test {
 protected:
  BooksReports() : books(app) {}

  void SetUp() override {
    print::setPrintServer("127.0.0.1:1");  // a refused port answers at once
    reports::registerFinalAccountReports();
    reports::registerTrialBalanceReports();
  }
  void TearDown() override { print::setPrintServer(""); }

  // A registered report as `bahi report` prints it, as text.
  std::string printed(const std::string& report, const reports::OptionValues& given) {
    return registeredText(app, report, given, "OUT");
  }

  AppFixture app;
  BooksCompany books;
};

struct Printing {
  const char* golden;
  const char* report;
  reports::OptionValues options;
};

}  // namespace

// The closing balances of the fixture's comment, and a trial balance of 48,100.00 a side.
TEST_F(BooksReports, ClosingBalancesAsWorkedOut) {
  const std::vector<std::pair<int, const char*>> expected = {
      {kCash, "1000"},       {kBank, "-200"},       {kParty1, "5900"},    {kParty2, "5200"},
      {kSupplier1, "-500"},  {kSales, "-34500"},    {kPurchase, "20000"}, {kVatIn, "800"},
      {kVatOut, "-1400"},    {kRent, "6000"},       {kElectricity, "1200"}, {kDepreciation, "800"},
      {kInterest, "-1500"},  {kDiscount, "-300"},   {kFurniture, "7200"}, {kLoan, "-8000"},
      {kCapital, "-1700"},   {kExpense, "0"},       {kSupplier2, "0"},    {kParty3, "0"}};
  Decimal debit = M("0"), credit = M("0");
  for (auto [account, balance] : expected) {
    const Decimal b = curBal(account);
    EXPECT_EQ(b, M(balance)) << code5(account);
    (b.isNegative() ? credit : debit) += b.abs();
  }
  EXPECT_EQ(debit, M("48100"));
  EXPECT_EQ(credit, M("48100"));
}

// The final accounts with a closing stock of 5,000.00: the figures of the fixture's comment, in
// both balance modes (no voucher is dated after the year end), with the balance sheet balancing
// and the profit it carries equal to the profit and loss account's.
TEST_F(BooksReports, FinalAccountFiguresAsWorkedOut) {
  for (auto mode : {reports::BalanceMode::UpToDate, reports::BalanceMode::AsOn}) {
    reports::FinalOptions o;
    o.mode = mode;
    o.date = D(2027, 3, 31);
    o.closingStock = M("5000");
    auto f = reports::finalFigures(o);
    ASSERT_TRUE(f.ok()) << f.status().message();
    EXPECT_EQ(f->tradingBalance, M("-14500"));
    EXPECT_EQ(f->gross, M("19500"));
    EXPECT_EQ(f->net, M("13300"));
    EXPECT_EQ(f->result, -f->net);
    EXPECT_EQ(f->liabilityTotal, M("24100"));
    EXPECT_EQ(f->assetTotal, M("24100"));
  }
  // As on the last day of September: the year's first half.
  reports::FinalOptions half;
  half.mode = reports::BalanceMode::AsOn;
  half.date = D(2026, 9, 30);
  auto f = reports::finalFigures(half);
  ASSERT_TRUE(f.ok()) << f.status().message();
  // Sales 30,000 less purchases 20,000; rent, electricity and depreciation 8,000.
  EXPECT_EQ(f->tradingBalance, M("-10000"));
  EXPECT_EQ(f->net, M("2000"));
  EXPECT_EQ(f->liabilityTotal, f->assetTotal);
}

// Every final-account statement and layout of the books, printed as the command line prints it.
TEST_F(BooksReports, FinalAccountTexts) {
  const reports::OptionValues yearEnd = {{"date", "31/03/2027"}, {"stock", "5000"}};
  auto with = [&](reports::OptionValues more) {
    more.insert(yearEnd.begin(), yearEnd.end());
    return more;
  };
  const std::vector<Printing> cases = {
      {"books_tradeac.PRN", "TRADEAC", yearEnd},
      {"books_pl_vertical.PRN", "PL", with({{"schedules", "yes"}})},
      {"books_pl_t.PRN", "PL", with({{"layout", "t"}})},
      {"books_pl_detail.PRN", "PL2", yearEnd},
      {"books_bs_vertical.PRN", "BS", with({{"schedules", "yes"}})},
      {"books_bs_t.PRN", "BS", with({{"layout", "t"}, {"mode", "ason"}})},
      {"books_bs_detail.PRN", "BS2", yearEnd},
  };
  for (const Printing& c : cases) {
    SCOPED_TRACE(c.golden);
    EXPECT_GOLDEN(std::string("reports/golden/") + c.golden, printed(c.report, c.options));
  }
}

// The trial balances and group reports of the books. The trial balance as on the year end totals
// 48,100.00 a side, as worked out; the opening one 9,700.00 (cash, bank, party one, furniture
// against capital and the loan); the one as on 30/09/2026 leaves out the vouchers from October on,
// the back-dated payment of June included.
TEST_F(BooksReports, TrialBalanceAndGroupReportTexts) {
  const std::vector<Printing> cases = {
      {"books_tb_ason.PRN", "TB", {{"mode", "ason"}, {"date", "31/03/2027"}}},
      {"books_tb_half.PRN", "TB", {{"mode", "ason"}, {"date", "30/09/2026"}}},
      {"books_tb_opening.PRN", "TB", {{"mode", "opening"}, {"date", "31/03/2027"}}},
      {"books_tb2_second_half.PRN", "TB2", {{"from", "01/10/2026"}, {"to", "31/03/2027"}}},
      {"books_grpprn_past.PRN", "GRPPRN", {{"groups", "234,151,42"}, {"mode", "past"}, {"date", "30/09/2026"}}},
      {"books_grpprn_period.PRN", "GRPPRN", {{"groups", "232"}, {"mode", "period"}, {"from", "01/06/2026"}, {"to", "30/06/2026"}}},
      {"books_grpprn2_bank.PRN", "GRPPRN2", {{"group", "232"}, {"from", "01/04/2026"}, {"to", "31/03/2027"}}},
  };
  for (const Printing& c : cases) {
    SCOPED_TRACE(c.golden);
    EXPECT_GOLDEN(std::string("reports/golden/") + c.golden, printed(c.report, c.options));
  }
  const std::string tb = printed("TB", {{"mode", "ason"}, {"date", "31/03/2027"}});
  EXPECT_NE(tb.find("G R A N D    T O T A L........|       48,100.00 |       48,100.00 |"), std::string::npos) << tb;
  EXPECT_EQ(tb.find("Difference"), std::string::npos);
  const std::string opening = printed("TB", {{"mode", "opening"}, {"date", "31/03/2027"}});
  EXPECT_NE(opening.find("T O T A L........|        9,700.00 |        9,700.00 |"), std::string::npos) << opening;
}
