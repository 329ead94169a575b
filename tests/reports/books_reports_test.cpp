// The ledgers, trial balances and final accounts of one year of books worked out by hand
// (books_fixture.h): every report and option against its golden text, and the figures that must
// agree across reports.
#include <gtest/gtest.h>

#include "reports/books_fixture.h"

using namespace bahi;
using namespace bahi::test;

namespace {

class BooksReports : public ::testing::Test {
 protected:
  BooksReports() : books(app) {}
  AppFixture app;
  BooksCompany books;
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
