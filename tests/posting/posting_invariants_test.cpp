// Generated sequences of saves, edits and deletes of every kind of voucher, checked after every
// step; recomputation against the running balances; two processes posting into one company.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "console/memory_backend.h"
#include "posting/posting_fixture.h"
#include "posting/recompute.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using posting::Voucher;
using posting::VoucherKey;

namespace {

// Runs `steps` random operations; returns the keys still stored.
std::vector<VoucherKey> runSequence(VoucherGenerator& gen, int steps, bool checkEachStep) {
  // The flush to disk after each voucher is left out: it changes nothing that is checked here.
  posting::SaveOptions opts;
  opts.commit = false;
  std::vector<VoucherKey> live;
  std::vector<char> liveBooks;
  for (int step = 0; step < steps; ++step) {
    const int op = live.empty() ? 0 : std::uniform_int_distribution<int>(0, 9)(gen.rng());
    std::string what;
    if (op < 6) {
      Voucher v = gen.makeAny(gen.date());
      gen.pickBills(v, nullptr);
      auto r = posting::saveVoucher(v, opts);
      EXPECT_TRUE(r.ok()) << r.status().message();
      if (!r.ok()) continue;
      live.push_back(r->key);
      what = "save " + r->key.text();
    } else {
      const size_t i = std::uniform_int_distribution<size_t>(0, live.size() - 1)(gen.rng());
      const VoucherKey k = live[i];
      if (op < 9) {
        // Same date or a new one.
        const Date d = std::uniform_int_distribution<int>(0, 1)(gen.rng()) ? k.date : gen.date();
        Voucher v = gen.make(k.book, d);
        gen.pickBills(v, &k);
        auto r = posting::editVoucher(k, v, opts);
        EXPECT_TRUE(r.ok()) << r.status().message();
        if (!r.ok()) continue;
          if (d == k.date) {
          EXPECT_EQ(r->key, k) << "an edit on the same date keeps the number";
        }
        live[i] = r->key;
        what = "edit " + k.text() + " -> " + r->key.text();
      } else {
        auto r = posting::deleteVoucher(k, opts);
        EXPECT_TRUE(r.ok()) << r.status().message();
        live.erase(live.begin() + static_cast<long>(i));
        what = "delete " + k.text();
      }
    }
    if (checkEachStep) {
      expectBalancesConsistent("step " + std::to_string(step) + " (" + what + ")");
      if (::testing::Test::HasFailure()) return live;
    }
  }
  return live;
}

}  // namespace

TEST(PostingInvariants, EveryStepKeepsBalancesAndRecomputingChangesOnlyRunningBalances) {
  for (uint32_t seed : {11u, 12u, 13u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    AppFixture app;
    PostingCompany co(app);
    VoucherGenerator gen(seed);
    auto live = runSequence(gen, 120, true);
    if (HasFailure()) return;
    const Snapshot before = snapshot();
    auto r = posting::recomputeAll();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->netDifference, Decimal());
    const Snapshot after = snapshot();
    EXPECT_EQ(after.accounts, before.accounts);
    EXPECT_EQ(after.groups, before.groups);
    EXPECT_EQ(after.items, before.items);
    EXPECT_EQ(after.ledger, before.ledger);  // everything but BALANCE
    EXPECT_EQ(after.itmtr, before.itmtr);
    // Recomputing again changes nothing at all.
    auto again = posting::recomputeAll();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->rowsRewritten, 0u);
    // Each account's recomputation by its tag agrees with the whole-company pass.
    for (int a : allAccounts()) {
      auto cur = posting::UPDATE_ACT(code5(a), posting::ShowProgress::No);
      ASSERT_TRUE(cur.ok()) << cur.status().message();
      EXPECT_EQ(cur->toString(), after.accounts.at(code5(a)));
    }
    for (int i = 1; i <= 6; ++i) {
      auto stock = posting::UPDATE_ITEM(code5(i), posting::ShowProgress::No);
      ASSERT_TRUE(stock.ok()) << stock.status().message();
      EXPECT_EQ(stock->toString(), after.items.at(code5(i)));
    }
    EXPECT_EQ(snapshot().ledgerBalance, after.ledgerBalance);
    EXPECT_EQ(snapshot().itmtrBalance, after.itmtrBalance);
    // Deleting every voucher brings every balance back to its opening.
    for (const auto& k : live) ASSERT_TRUE(posting::deleteVoucher(k).ok()) << k.text();
    expectBalancesConsistent("all deleted");
    const Snapshot empty = snapshot();
    EXPECT_TRUE(empty.ledger.empty());
    EXPECT_TRUE(empty.itmtr.empty());
    EXPECT_EQ(empty.bilsl, 0u);
    for (const auto& [code, bal] : empty.items) EXPECT_EQ(bal, "100.000") << code;
    EXPECT_EQ(empty.accounts.at(code5(kCash)), "1000.00");
    EXPECT_EQ(empty.accounts.at(code5(kCapital)), "-1700.00");
    EXPECT_EQ(empty.accounts.at(code5(kSales)), "0.00");
  }
}

// Open amounts and stock balances damaged behind the posting core's back (an adjustment's amounts
// lost, stock balances zeroed) are put back exactly by the recomputation of all balances.
TEST(PostingInvariants, RecomputingRepairsDamagedOpenAmountsAndStockBalances) {
  AppFixture app;
  PostingCompany co(app);
  VoucherGenerator gen(21);
  runSequence(gen, 150, false);
  ASSERT_TRUE(posting::recomputeAll().ok());
  const Snapshot good = snapshot();
  ASSERT_GT(good.bilsl, 0u) << "the sequence made no adjustment";

  size_t adjusted = 0, moves = 0;
  engine::Table& l = T("Ledger");
  ASSERT_TRUE(l.setOrder("").ok());
  ASSERT_TRUE(l.goTop().ok());
  for (Status moved; !l.eof(); moved = l.skip(1)) {
    ASSERT_TRUE(moved.ok());
    if (l.getNum("ADJAMT").isZero()) continue;
    ASSERT_TRUE(l.lockRecord(l.recNo()).ok());
    ASSERT_TRUE(l.put("ADJAMT", Value(M("0"))).ok());
    ASSERT_TRUE(l.put("BALAMT", Value(l.getNum("AMOUNT"))).ok());
    ++adjusted;
  }
  ASSERT_TRUE(l.unlockAll().ok());
  engine::Table& m = T("ItmTr");
  ASSERT_TRUE(m.setOrder("").ok());
  ASSERT_TRUE(m.goTop().ok());
  for (Status moved; !m.eof(); moved = m.skip(1)) {
    ASSERT_TRUE(moved.ok());
    if (m.recNo() % 2) continue;
    ASSERT_TRUE(m.lockRecord(m.recNo()).ok());
    ASSERT_TRUE(m.put("BALANCE", Value(M("0"))).ok());
    ++moves;
  }
  ASSERT_TRUE(m.unlockAll().ok());
  ASSERT_GT(adjusted, 0u);
  ASSERT_GT(moves, 0u);
  ASSERT_NE(snapshot().ledger, good.ledger);

  auto r = posting::recomputeAll();
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_GE(r->rowsRewritten, adjusted + moves / 2);
  const Snapshot after = snapshot();
  EXPECT_EQ(after.ledger, good.ledger);
  EXPECT_EQ(after.ledgerBalance, good.ledgerBalance);
  EXPECT_EQ(after.itmtr, good.itmtr);
  EXPECT_EQ(after.itmtrBalance, good.itmtrBalance);
  EXPECT_EQ(after.items, good.items);
  EXPECT_EQ(after.accounts, good.accounts);
}

// Vouchers saved in date order need no recomputation at all; one saved out of order changes only
// the running balances of later rows of its accounts, to what a walk in date order gives.
TEST(PostingInvariants, OnlyRowsEnteredOutOfDateOrderGetNewRunningBalances) {
  AppFixture app;
  PostingCompany co(app);
  VoucherGenerator gen(5);
  for (int day = 0; day < 30; ++day) {
    Voucher v = gen.make(day % 2 ? 'A' : 'B', D(2026, 4, 1) + day);
    ASSERT_TRUE(posting::saveVoucher(v).ok());
  }
  auto r = posting::recomputeAll();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->rowsRewritten, 0u);
  // A back-dated receipt into cash.
  Voucher late;
  late.book = 'A';
  late.date = D(2026, 4, 2);
  late.rows.push_back({{"BANKCASH", Value(code5(kCash))}, {"ACCODE", Value(code5(kExpense))}, {"AMOUNT", Value(M("1.25"))}});
  late.postings = {{code5(kCash), code5(kExpense), 'D', M("1.25")}, {code5(kExpense), code5(kCash), 'C', M("1.25")}};
  ASSERT_TRUE(posting::saveVoucher(late).ok());
  const Snapshot before = snapshot();
  r = posting::recomputeAll();
  ASSERT_TRUE(r.ok());
  const Snapshot after = snapshot();
  EXPECT_EQ(after.ledger, before.ledger);
  EXPECT_EQ(after.accounts, before.accounts);
  EXPECT_GT(r->rowsRewritten, 0u);
  // Every cash row now holds the running balance in date order.
  engine::Table& l = T("Ledger");
  ASSERT_TRUE(l.setOrder("Act1").ok());
  ASSERT_TRUE(l.seek(Value(code5(kCash)), false).ok());
  Decimal running = M("1000");
  Date last;
  while (!l.eof() && l.getStr("ACT1") == code5(kCash)) {
    EXPECT_GE(l.getDate("VDATE"), last);
    last = l.getDate("VDATE");
    running += l.getStr("DRCR") == "D" ? l.getNum("AMOUNT") : -l.getNum("AMOUNT");
    EXPECT_EQ(l.getNum("BALANCE"), running);
    ASSERT_TRUE(l.skip(1).ok());
  }
  EXPECT_EQ(running.toString(), after.accounts.at(code5(kCash)));
}


// Two processes post into one company at once, same books and dates.
TEST(PostingConcurrency, TwoProcessesNeverShareAKeyAndLoseNoRow) {
  AppFixture app;
  PostingCompany co(app);
  const int perChild = 150;
  const std::string dir = app.dir();
  const int code = S().OCOMPANY.XCMPCODE;
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());  // the children open the files for themselves
  std::vector<pid_t> kids;
  for (int child = 0; child < 2; ++child) {
    kids.push_back(spawnUser(dir, code, [child] {
      VoucherGenerator gen(100 + static_cast<uint32_t>(child), D(2026, 4, 1), 3);
      posting::SaveOptions opts;
      opts.commit = false;
      for (int i = 0; i < perChild; ++i) {
        const char books[] = "AABS";
        auto r = posting::saveVoucher(gen.make(books[i % 4], gen.date()), opts);
        if (!r.ok()) return 12;
      }
      return 0;
    }));
  }
  waitForUsers(kids);
  ASSERT_TRUE(OPEN_FILES());
  // Every voucher once: distinct keys, one RPDee row per receipt, one PSTrn row per bill.
  std::set<std::string> keys;
  size_t rows = 0;
  for (const char* alias : {"RPDee", "PSTrn"}) {
    engine::Table& t = T(alias);
    ASSERT_TRUE(t.setOrder("").ok());
    ASSERT_TRUE(t.goTop().ok());
    while (!t.eof()) {
      ++rows;
      keys.insert(t.getStr("BOOK") + t.getDate("VDATE").dtos() + t.getNum("VNO").toString());
      ASSERT_TRUE(t.skip(1).ok());
    }
  }
  EXPECT_EQ(rows, 2u * perChild);
  EXPECT_EQ(keys.size(), rows) << "two vouchers were stored under one key";
  // Numbers of each book and day run 1..n without holes.
  std::map<std::string, std::vector<int>> byDay;
  for (const auto& k : keys) byDay[k.substr(0, 9)].push_back(std::stoi(k.substr(9)));
  for (auto& [day, nos] : byDay) {
    std::sort(nos.begin(), nos.end());
    for (size_t i = 0; i < nos.size(); ++i) EXPECT_EQ(nos[i], static_cast<int>(i + 1)) << day;
  }
  expectBalancesConsistent("after two processes");
  const Snapshot before = snapshot();
  auto r = posting::recomputeAll();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->netDifference, Decimal());
  const Snapshot after = snapshot();
  EXPECT_EQ(after.accounts, before.accounts);
  EXPECT_EQ(after.groups, before.groups);
  EXPECT_EQ(after.items, before.items);
  EXPECT_EQ(after.ledger, before.ledger);
}


// Two copies save receipts on one date while two others save and at once delete theirs there: a
// delete frees its number while the savers take numbers, and must never touch what they saved.
TEST(PostingConcurrency, DeletesBesideSavesOnOneDateLeaveTheSavedVouchersWhole) {
  AppFixture app;
  PostingCompany co(app);
  const int perChild = 1000;
  const Date day = D(2026, 6, 1);
  const std::string dir = app.dir();
  const int code = S().OCOMPANY.XCMPCODE;
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  std::vector<pid_t> kids;
  for (int child = 0; child < 4; ++child) {
    const bool deletes = child >= 2;
    kids.push_back(spawnUser(dir, code, [&, child, deletes] {
      VoucherGenerator gen(300 + static_cast<uint32_t>(child), day, 1);
      posting::SaveOptions opts;
      opts.commit = false;
      for (int i = 0; i < perChild; ++i) {
        // Four books of one-row vouchers: a thousand saves of each saver fit one day's numbers.
        auto r = posting::saveVoucher(gen.make("ABCD"[i % 4], day), opts);
        if (!r.ok()) return 12;
        if (deletes) {
          auto d = posting::deleteVoucher(r->key, opts);
          if (!d.ok()) return 15;
        }
      }
      return 0;
    }));
  }
  waitForUsers(kids);
  ASSERT_TRUE(OPEN_FILES());
  // The savers' vouchers, each whole: one entry row and postings whose sides balance.
  std::map<std::string, int> entryRows;
  engine::Table& rp = T("RPDee");
  ASSERT_TRUE(rp.setOrder("").ok());
  for (Status st = rp.goTop(); st.ok() && !rp.eof(); st = rp.skip(1))
    ++entryRows[rp.getStr("BOOK") + rp.getDate("VDATE").dtos() + rp.getNum("VNO").toString()];
  EXPECT_EQ(entryRows.size(), 2u * perChild);
  std::map<std::string, Decimal> net;
  std::map<std::string, int> postings;
  engine::Table& led = T("Ledger");
  ASSERT_TRUE(led.setOrder("").ok());
  for (Status st = led.goTop(); st.ok() && !led.eof(); st = led.skip(1)) {
    if (led.getDate("VDATE") != day) continue;
    const std::string key = led.getStr("BOOK") + led.getDate("VDATE").dtos() + led.getNum("VNO").toString();
    ++postings[key];
    net[key] = net[key] + (led.getStr("DRCR") == "D" ? led.getNum("AMOUNT") : -led.getNum("AMOUNT"));
  }
  for (const auto& [key, n] : entryRows) {
    EXPECT_EQ(n, 1) << key;
    EXPECT_GE(postings[key], 2) << key << ": postings missing";
    EXPECT_EQ(net[key], Decimal()) << key << ": sides differ";
  }
  for (const auto& [key, n] : postings) EXPECT_TRUE(entryRows.count(key)) << key << ": postings of no voucher";
  expectBalancesConsistent("after saves beside deletes");
  auto r = posting::recomputeAll();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->netDifference, Decimal());
}
