// The ledger and trial-balance queries on the fixture company: footings, the voucher behind a row
// opened and edited from the ledger, the recomputation of an account's running balances, the
// date jump, and the trial balance with its type-ahead.
#include <gtest/gtest.h>

#include "base/text.h"
#include "console/keys.h"
#include "posting/posting_fixture.h"
#include "queries/queries.h"
#include "support/test_support.h"
#include "vouchers/rp_vouchers.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using vouchers::TRP;

namespace {

posting::VoucherKey receipt(Date d, const char* amount) {
  TRP t;
  t.BOOK = 'A';
  t.NVDATE = d;
  t.BANKCASH = code5(kCash);
  t.ACCODE = code5(kParty1);
  t.AMOUNT = M(amount);
  t.cREM = "Cash received";
  auto saved = posting::saveVoucher(t.toVoucher());
  EXPECT_TRUE(saved.ok());
  return saved.ok() ? saved->key : posting::VoucherKey{};
}

class Queries : public ::testing::Test {
 protected:
  AppFixture app;
  PostingCompany co{app};
};

}  // namespace

// Totals of one side from the year's first day, or over a period; rows of other accounts and
// rows dated before the year (opening bills, already in the opening balance) do not count.
TEST_F(Queries, LedgerTotals) {
  receipt(D(2026, 5, 2), "100");
  receipt(D(2026, 7, 9), "250");
  appendRow("Ledger", {{"BOOK", Value("S")}, {"VDATE", Value(D(2026, 3, 1))}, {"VNO", Value::number(1)},
                       {"ACT1", Value(code5(kCash))}, {"DRCR", Value("D")}, {"AMOUNT", Value(M("999"))}});
  EXPECT_EQ(queries::LEGER_TOT(code5(kCash), 'D'), M("350"));
  EXPECT_EQ(queries::LEGER_TOT(code5(kCash), 'C'), M("0"));
  EXPECT_EQ(queries::LEGER_TOT(code5(kParty1), 'C'), M("350"));
  EXPECT_EQ(queries::LEGER_TOT(code5(kCash), 'D', D(2026, 6, 1), D(2026, 12, 31)), M("250"));
  EXPECT_EQ(queries::LEGER_TOT(code5(kBank), 'D'), M("0"));
}

// The ledger of the cash account; a receipt opened from it and edited to 900: on return the row,
// the footings and the closing balance show the new amount.
TEST_F(Queries, LedgerRowOpensItsVoucherForEditing) {
  receipt(D(2026, 5, 2), "100");
  receipt(D(2026, 7, 9), "250");
  std::vector<std::string> shots;
  S().con().SETKEY(console::K_F12, [&] { shots.push_back(S().con().snapshot()); });
  app.addKeys("{F12}{Enter}{Right}{Enter}"                 // the first row: EDIT
              "{Enter}{Enter}{Enter}{Enter}900{Enter}"      // date, cash (no cheque), bank name, party; amount
              "{F2}{Enter}"                                       // narration; SAVE RECORD ? YES
              "{F12}{Esc}");                                      // back in the ledger
  EXPECT_FALSE(runUntilKeysRunOut([] { queries::SHOW_LEDGER(code5(kCash), "CASH", M("1350"), M("1000")); }));
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(compareGolden("queries/golden/ledger_cash.txt", shots[0]), "");
  const std::string after = shots[1];
  EXPECT_NE(after.find("900.00"), std::string::npos) << after;
  EXPECT_NE(screenRow(after, 21).find("1,150.00"), std::string::npos) << after;  // footing: 900 + 250
  EXPECT_NE(after.find("Closing Balance:        2,150.00 (Dr)"), std::string::npos) << after;
}

// A voucher entered before existing ones shows stored balances out of sequence until F2 works
// the account out again; F1 to a date after the last row stays on the last row. An account
// without postings shows footings of 0.00.
TEST_F(Queries, RecomputeJumpAndEmptyLedger) {
  receipt(D(2026, 7, 9), "250");
  receipt(D(2026, 5, 2), "100");  // back-dated: its stored balance is 1,350
  std::vector<std::string> shots;
  S().con().SETKEY(console::K_F12, [&] { shots.push_back(S().con().snapshot()); });
  // F2, then the columns panned to the balance.
  app.addKeys("{F2}{Right}{Right}{Right}{Right}{Right}{F12}{F1}{Home}31122026{F12}{Esc}");
  EXPECT_FALSE(runUntilKeysRunOut([] { queries::SHOW_LEDGER(code5(kCash), "CASH", M("1350"), M("1000")); }));
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(screenRow(shots[0], 8).find("02/05/26 │           0.00 │        1,100.00 (Dr)"), std::string::npos) << shots[0];
  EXPECT_NE(screenRow(shots[0], 9).find("09/07/26 │           0.00 │        1,350.00 (Dr)"), std::string::npos) << shots[0];
  EXPECT_NE(shots[0].find("Closing Balance:        1,350.00 (Dr)"), std::string::npos);
  EXPECT_NE(screenRow(shots[1], 8).find("09/07/26"), std::string::npos) << shots[1];  // on the last row
  app.addKeys("{F12}{Esc}");
  shots.clear();
  EXPECT_FALSE(runUntilKeysRunOut([] { queries::SHOW_LEDGER(code5(kExpense), "EXPENSES", M("0"), M("0")); }));
  ASSERT_EQ(shots.size(), 1u);
  const std::string footing = screenRow(shots[0], 21);
  EXPECT_NE(footing.find("TOTAL.."), std::string::npos) << shots[0];
  EXPECT_EQ(footing.find_first_of("123456789"), std::string::npos) << footing;
  EXPECT_NE(footing.find("0.00"), footing.rfind("0.00")) << footing;  // both sides 0.00
}

// The trial balance of a balanced company has no difference line; typing a name's first letters
// moves to it, and Enter opens its ledger.
TEST_F(Queries, TrialBalanceWithTypeAhead) {
  receipt(D(2026, 5, 2), "100");
  std::vector<std::string> shots;
  S().con().SETKEY(console::K_F12, [&] { shots.push_back(S().con().snapshot()); });
  app.addKeys("{F12}PAR{F12}{Enter}{F12}{Esc}{Esc}");
  EXPECT_FALSE(runUntilKeysRunOut([] { queries::QTB(); }));
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(compareGolden("queries/golden/trial_balance.txt", shots[0]), "");
  EXPECT_EQ(shots[0].find("Diff."), std::string::npos);
  EXPECT_NE(shots[1].find("PAR            "), std::string::npos);
  EXPECT_NE(shots[2].find("Account : PARTY ONE"), std::string::npos) << shots[2];
}
