// Bank reconciliation: clearing dates entered on the browse, cleared on the voucher date, removed,
// found by cheque number; a date before the voucher's refused; an edit of the voucher keeps its
// clearing date.
#include <gtest/gtest.h>

#include "base/text.h"
#include "console/keys.h"
#include "posting/posting_fixture.h"
#include "support/test_support.h"
#include "vouchers/bank_reco.h"
#include "vouchers/rp_vouchers.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using vouchers::TRP;

namespace {

posting::VoucherKey bankVoucher(char book, Date d, const char* amount, int64_t cheque) {
  TRP t;
  t.BOOK = book;
  t.NVDATE = d;
  t.BANKCASH = code5(kBank);
  t.ACCODE = code5(book == 'B' ? kSupplier1 : kParty1);
  t.AMOUNT = M(amount);
  t.CHEQUENO = cheque;
  auto saved = posting::saveVoucher(t.toVoucher());
  EXPECT_TRUE(saved.ok());
  return saved.ok() ? saved->key : posting::VoucherKey{};
}

// The bank's posting row of a voucher: its record number and clearing date.
std::pair<uint32_t, Date> bankRow(const posting::VoucherKey& k) {
  engine::Table& l = T("Ledger");
  EXPECT_TRUE(l.setOrder("VNo").ok());
  EXPECT_TRUE(l.seek(Value(k.text()), false).ok());
  while (!l.eof() && l.getStr("BOOK")[0] == k.book && l.getDate("VDATE") == k.date) {
    if (l.getStr("ACT1") == code5(kBank)) return {l.recNo(), l.getDate("CLDATE")};
    EXPECT_TRUE(l.skip(1).ok());
  }
  ADD_FAILURE() << "no bank row of " << k.text();
  return {};
}

class BankReco : public ::testing::Test {
 protected:
  AppFixture app;
  PostingCompany co{app};
};

}  // namespace

// The stored date: refused before the voucher's date; kept by an edit of the voucher.
TEST_F(BankReco, ClearingDatesAreCheckedAndSurviveAnEdit) {
  const auto k = bankVoucher('B', D(2026, 5, 10), "300", 101);
  EXPECT_EQ(vouchers::setClearingDate(bankRow(k).first, D(2026, 5, 9)).message(), vouchers::kClearedTooEarly);
  ASSERT_TRUE(vouchers::setClearingDate(bankRow(k).first, D(2026, 5, 12)).ok());
  EXPECT_EQ(bankRow(k).second, D(2026, 5, 12));
  auto stored = posting::loadVoucher(k);
  ASSERT_TRUE(stored.ok());
  auto t = TRP::fromVoucher(*stored);
  ASSERT_TRUE(t.ok());
  t->AMOUNT = M("350");
  ASSERT_TRUE(posting::editVoucher(k, t->toVoucher()).ok());
  EXPECT_EQ(bankRow(k).second, D(2026, 5, 12));
  ASSERT_TRUE(vouchers::setClearingDate(bankRow(k).first, Date()).ok());
  EXPECT_TRUE(bankRow(k).second.empty());
}

// On the browse of the bank's payments: a date typed on the first, the second cleared on its own
// date (F4), the first un-cleared again (F3), the third found by its cheque number (F7) and
// cleared; a receipt is not shown.
TEST_F(BankReco, PaymentsClearedOnTheBrowse) {
  const auto p1 = bankVoucher('B', D(2026, 5, 10), "300", 101);
  const auto p2 = bankVoucher('B', D(2026, 5, 11), "400", 102);
  const auto p3 = bankVoucher('B', D(2026, 5, 12), "500", 103);
  const auto r1 = bankVoucher('A', D(2026, 5, 11), "900", 0);
  std::vector<std::string> shots;
  S().con().SETKEY(console::K_F12, [&] { shots.push_back(S().con().snapshot()); });
  app.addKeys("{Down}{Down}{Enter}"           // "Payment"
              "01052026" "31052026"           // the period
              "{Enter}14052026"               // the first payment cleared on 14/05
              "{F4}"                          // the second on its own date
              "{Up}{Up}{F3}{Right}{Enter}"    // the first un-cleared again
              "{F7}103{Enter}{F4}"            // the third found by its cheque and cleared
              "{F12}{Esc}");
  EXPECT_FALSE(runUntilKeysRunOut([] { vouchers::SHOW_BANK(code5(kBank), "BANK", M("0"), M("500")); }));
  EXPECT_TRUE(bankRow(p1).second.empty());
  EXPECT_EQ(bankRow(p2).second, D(2026, 5, 11));
  EXPECT_EQ(bankRow(p3).second, D(2026, 5, 12));
  EXPECT_TRUE(bankRow(r1).second.empty());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(compareGolden("vouchers/golden/bank_reco_payments.txt", shots[0]), "");
}

// Without accounts in the bank groups there is nothing to reconcile.
TEST_F(BankReco, NoBankAccounts) {
  S().OCOMPANY.XBANK1 = "999";
  S().OCOMPANY.XBANK2 = "998";
  std::vector<std::string> shots;
  S().con().SETKEY(console::K_F12, [&] { shots.push_back(S().con().snapshot()); });
  app.addKeys("{F12}{Enter}");
  EXPECT_FALSE(runUntilKeysRunOut([] { vouchers::BANKRECO(); }));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find("No Bank Or Cash Account Defined"), std::string::npos);
}
