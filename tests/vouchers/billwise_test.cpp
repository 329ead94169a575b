#include <gtest/gtest.h>

#include <algorithm>

#include "console/keys.h"
#include "posting/posting_fixture.h"
#include "posting/recompute.h"
#include "vouchers/bill_selection.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::posting;
using namespace bahi::test;
using engine::Value;
using posting::BillList;
using posting::Voucher;
using posting::VoucherKey;

namespace {

// A sales tax invoice of `total` to the party (no lines: the postings are what matters here).
Voucher salesBill(Date d, const char* total, int party, int billNo) {
  Voucher v;
  v.book = 'T';
  v.date = d;
  v.rows.push_back({{"ACCODE", Value(code5(party))}, {"TOTAMT", Value(M(total))}, {"AMOUNT", Value(M(total))},
                    {"BILLSERIES", Value("TX")}, {"BILLNO", Value::number(billNo)}});
  v.postings = {{code5(party), code5(kSales), 'D', M(total), true}, {code5(kSales), code5(party), 'C', M(total), false}};
  return v;
}

Voucher receipt(Date d, const char* amount, int party) {
  Voucher v;
  v.book = 'A';
  v.date = d;
  v.rows.push_back({{"BANKCASH", Value(code5(kCash))}, {"ACCODE", Value(code5(party))}, {"AMOUNT", Value(M(amount))},
                    {"DRCR", Value("C")}, {"DOCSERIES", Value("R")}, {"DOCNO", Value::number(7)}});
  v.postings = {{code5(kCash), code5(party), 'D', M(amount)}, {code5(party), code5(kCash), 'C', M(amount)}};
  return v;
}

// BALAMT and ADJAMT of the party's row of a voucher.
std::pair<Decimal, Decimal> open(const VoucherKey& k, int party) {
  engine::Table& l = T("Ledger");
  EXPECT_TRUE(l.setOrder("VNo").ok());
  EXPECT_TRUE(l.seek(Value(k.text()), false).ok());
  while (!l.eof() && l.getStr("BOOK")[0] == k.book && l.getNum("VNO").truncated() == k.no) {
    if (l.getStr("ACT1") == code5(party)) return {l.getNum("BALAMT"), l.getNum("ADJAMT")};
    EXPECT_TRUE(l.skip(1).ok());
  }
  ADD_FAILURE() << "no row of " << party << " in " << k.text();
  return {};
}

size_t bilslRows() { return snapshot().bilsl; }

}  // namespace

TEST(BillWise, BookSides) {
  EXPECT_EQ(posting::BOOK_DRCR('B'), "D");
  EXPECT_EQ(posting::BOOK_DRCR('S'), "D");
  EXPECT_EQ(posting::BOOK_DRCR('P'), "C");
  EXPECT_EQ(posting::BOOK_DRCR('A'), "C");
  EXPECT_EQ(posting::BOOK_DRCR('T'), "");
  EXPECT_EQ(posting::BOOK_DRCR('J'), "");
}

// A receipt of 1000 against bills of 600 and 700; its edit, an edit of a settled bill, its delete.
TEST(BillWise, ReceiptAgainstTwoBillsThroughEditAndDelete) {
  AppFixture app;
  PostingCompany co(app);
  auto b1 = posting::saveVoucher(salesBill(D(2026, 5, 1), "600", kParty2, 11));
  auto b2 = posting::saveVoucher(salesBill(D(2026, 5, 3), "700", kParty2, 12));
  ASSERT_TRUE(b1.ok() && b2.ok());
  Voucher r = receipt(D(2026, 5, 10), "1000", kParty2);
  BillList list = posting::buildBillList(code5(kParty2), 'A', r.date, 0, 'D');
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].other, b1->key);  // by date
  EXPECT_EQ(list[0].ref, "TX-   11");
  EXPECT_EQ(list[0].balance, M("600"));
  EXPECT_EQ(posting::toggleBillEntry(list, 0, M("1000")), "");
  EXPECT_EQ(posting::toggleBillEntry(list, 1, M("1000")), "");
  EXPECT_EQ(list[0].adjusted, M("600"));
  EXPECT_EQ(list[1].adjusted, M("400"));
  // The party has a third open item? no: the receipt is fully used.
  r.bills.push_back({code5(kParty2), list});
  auto saved = posting::saveVoucher(r);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(open(b1->key, kParty2), std::make_pair(M("0"), M("600")));
  EXPECT_EQ(open(b2->key, kParty2), std::make_pair(M("300"), M("400")));
  EXPECT_EQ(open(saved->key, kParty2), std::make_pair(M("0"), M("1000")));
  EXPECT_EQ(bilslRows(), 2u);
  expectBalancesConsistent("receipt saved");

  // Edit: both bills marked with the amounts given back; saved unchanged, nothing moves.
  BillList again = posting::buildBillList(code5(kParty2), 'A', saved->key.date, saved->key.no, 'D');
  ASSERT_EQ(again.size(), 2u);
  EXPECT_TRUE(again[0].marked && again[1].marked);
  EXPECT_EQ(again[0].balance, M("600"));
  EXPECT_EQ(again[1].balance, M("700"));
  EXPECT_EQ(again[1].adjusted, M("400"));
  Voucher same = receipt(saved->key.date, "1000", kParty2);
  same.bills.push_back({code5(kParty2), again});
  auto edited = posting::editVoucher(saved->key, same);
  ASSERT_TRUE(edited.ok());
  EXPECT_EQ(open(b1->key, kParty2), std::make_pair(M("0"), M("600")));
  EXPECT_EQ(open(b2->key, kParty2), std::make_pair(M("300"), M("400")));
  EXPECT_EQ(bilslRows(), 2u);

  // Editing the second bill: the receipt that settled it shows marked and stays when saved.
  BillList billList = posting::buildBillList(code5(kParty2), 'T', b2->key.date, b2->key.no, 'C');
  ASSERT_EQ(billList.size(), 1u);
  EXPECT_TRUE(billList[0].marked);
  EXPECT_EQ(billList[0].other, edited->key);
  EXPECT_EQ(billList[0].ref, "R-7");
  EXPECT_EQ(billList[0].adjusted, M("400"));
  Voucher bill2 = salesBill(b2->key.date, "700", kParty2, 12);
  bill2.bills.push_back({code5(kParty2), billList});
  auto b2e = posting::editVoucher(b2->key, bill2);
  ASSERT_TRUE(b2e.ok());
  EXPECT_EQ(open(b2e->key, kParty2), std::make_pair(M("300"), M("400")));
  EXPECT_EQ(open(edited->key, kParty2), std::make_pair(M("0"), M("1000")));
  EXPECT_EQ(bilslRows(), 2u);
  expectBalancesConsistent("bill edited");

  // Recomputing the open amounts changes nothing.
  const Snapshot before = snapshot();
  ASSERT_TRUE(posting::UPDATE_OS().ok());
  EXPECT_EQ(snapshot().ledger, before.ledger);

  // Delete: both bills fully open again, no adjustment rows left.
  ASSERT_TRUE(posting::deleteVoucher(edited->key).ok());
  EXPECT_EQ(open(b1->key, kParty2), std::make_pair(M("600"), M("0")));
  EXPECT_EQ(open(b2e->key, kParty2), std::make_pair(M("700"), M("0")));
  EXPECT_EQ(bilslRows(), 0u);
  expectBalancesConsistent("receipt deleted");
}

TEST(BillWise, CashAndBankAreNeverAdjusted) {
  AppFixture app;
  PostingCompany co(app);
  ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 5, 1), "50", kParty1)).ok());
  // The cash account has an open debit row from the receipt, but is never offered.
  EXPECT_TRUE(posting::buildBillList(code5(kCash), 'B', D(2026, 5, 2), 0, 'D').empty());
  EXPECT_TRUE(posting::buildBillList(code5(kBank), 'B', D(2026, 5, 2), 0, 'D').empty());
  BillList list;
  bahi::vouchers::SEL_RP_BILL(bahi::vouchers::EntryMode::New, code5(kCash), M("10"), list, 'B', D(2026, 5, 2), 1, 'D');  // no grid, no key needed
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(posting::buildBillList(code5(kParty1), 'B', D(2026, 5, 2), 0, 'C').size(), 1u);
}

// The grid: Enter marks, a second Enter unmarks, a zero amount selects nothing, too much selected
// cannot be left.
TEST(BillWise, SelectionGridKeysAndMessages) {
  AppFixture app;
  PostingCompany co(app);
  ASSERT_TRUE(posting::saveVoucher(salesBill(D(2026, 5, 1), "600", kParty2, 1)).ok());
  ASSERT_TRUE(posting::saveVoucher(salesBill(D(2026, 5, 2), "700", kParty2, 2)).ok());
  BillList list;
  // Mark the first, mark the second (only 100 left of 700), unmark the first, leave; the grid as
  // the user sees it with both marked.
  std::string shot;
  S().con().SETKEY(console::K_F12, [&] { shot += S().con().snapshot() + "\n"; });
  app.keys().addScript("{Enter}{Down}{Enter}{F12}{Right}{Right}{Right}{Right}{Right}{Right}{F12}{Up}{Enter}{Esc}");
  bahi::vouchers::SEL_RP_BILL(bahi::vouchers::EntryMode::New, code5(kParty2), M("700"), list, 'A', D(2026, 5, 9), 1, 'D');
  EXPECT_GOLDEN("vouchers/golden/bill_selection_grid.txt", shot);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].marked);
  EXPECT_TRUE(list[1].marked);
  EXPECT_EQ(list[1].adjusted, M("100"));
  // Amount 0: every Enter says the full amount is selected.
  app.keys().addScript("{Enter}{Enter}{Esc}");
  bahi::vouchers::SEL_RP_BILL(bahi::vouchers::EntryMode::New, code5(kParty2), M("0"), list, 'A', D(2026, 5, 9), 1, 'D');
  EXPECT_FALSE(list[0].marked || list[1].marked);
  EXPECT_EQ(posting::toggleBillEntry(list, 0, M("0")), "Full Bill Amount has been Selected.");
  // View mode changes nothing.
  app.keys().addScript("{Enter}{Esc}");
  bahi::vouchers::SEL_RP_BILL(bahi::vouchers::EntryMode::View, code5(kParty2), M("700"), list, 'A', D(2026, 5, 9), 1, 'D');
  EXPECT_FALSE(list[0].marked);
  // Over-selection (an edit that lowered the amount) cannot be left with Esc until undone.
  Voucher r = receipt(D(2026, 5, 9), "1000", kParty2);
  BillList full = posting::buildBillList(code5(kParty2), 'A', r.date, 0, 'D');
  posting::toggleBillEntry(full, 0, M("1000"));
  posting::toggleBillEntry(full, 1, M("1000"));
  r.bills.push_back({code5(kParty2), full});
  auto saved = posting::saveVoucher(r);
  ASSERT_TRUE(saved.ok());
  app.keys().addScript("{Esc}{Enter}{Enter}{Esc}");  // refused, OK, unmark the first, leave
  bahi::vouchers::SEL_RP_BILL(bahi::vouchers::EntryMode::Edit, code5(kParty2), M("500"), list, 'A', saved->key.date, saved->key.no, 'D');
  EXPECT_FALSE(list[0].marked);
  EXPECT_TRUE(list[1].marked);
  EXPECT_EQ(app.session().con().LASTKEY(), 0);
}

// A voucher read back and saved again keeps what it adjusted, on both sides: the receipt (which
// adjusted) and the bill (which was adjusted against) alike.
TEST(BillWise, LoadedAndSavedBackKeepsTheAdjustments) {
  AppFixture app;
  PostingCompany co(app);
  auto b1 = posting::saveVoucher(salesBill(D(2026, 5, 1), "600", kParty2, 11));
  ASSERT_TRUE(b1.ok());
  Voucher r = receipt(D(2026, 5, 10), "250", kParty2);
  BillList list = posting::buildBillList(code5(kParty2), 'A', r.date, 0, 'D');
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(posting::toggleBillEntry(list, 0, M("250")), "");
  r.bills.push_back({code5(kParty2), list});
  auto saved = posting::saveVoucher(r);
  ASSERT_TRUE(saved.ok());
  // The rows as a set: an edit writes its rows anew, at the end of the table.
  auto rows = [] {
    auto l = snapshot().ledger;
    std::sort(l.begin(), l.end());
    return l;
  };
  const auto before = rows();
  ASSERT_EQ(bilslRows(), 1u);
  for (const VoucherKey& k : {saved->key, b1->key}) {
    SCOPED_TRACE(k.text());
    auto loaded = posting::loadVoucher(k);
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(loaded->bills.size(), 1u);
    EXPECT_EQ(loaded->bills[0].party, code5(kParty2));
    auto again = posting::editVoucher(k, *loaded);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->key, k);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(bilslRows(), 1u);
  }
  EXPECT_EQ(open(b1->key, kParty2), std::make_pair(M("350"), M("250")));
  EXPECT_EQ(open(saved->key, kParty2), std::make_pair(M("0"), M("250")));
  // A voucher that adjusted nothing loads without lists.
  auto plain = posting::saveVoucher(receipt(D(2026, 5, 11), "5", kParty1));
  ASSERT_TRUE(plain.ok());
  auto loadedPlain = posting::loadVoucher(plain->key);
  ASSERT_TRUE(loadedPlain.ok());
  EXPECT_TRUE(loadedPlain->bills.empty());
}
