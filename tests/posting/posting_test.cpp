#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>

#include "engine/os.h"
#include "posting/posting_fixture.h"
#include "posting/recompute.h"
#include "store/catalogue.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using posting::PostingLine;
using posting::Voucher;
using posting::VoucherKey;

namespace {

Voucher receipt(Date d, const char* amount, int party = kParty1, int cash = kCash) {
  Voucher v;
  v.book = 'A';
  v.date = d;
  v.rows.push_back({{"BANKCASH", Value(code5(cash))}, {"ACCODE", Value(code5(party))}, {"AMOUNT", Value(M(amount))},
                    {"DRCR", Value("C")}});
  v.postings = {{code5(cash), code5(party), 'D', M(amount)}, {code5(party), code5(cash), 'C', M(amount)}};
  return v;
}

Decimal curbal(int code) {
  engine::Table& t = T("Acmast");
  EXPECT_TRUE(t.setOrder("AcCode").ok());
  EXPECT_TRUE(t.seek(Value(code5(code)), false).ok());
  return t.getNum("CURBAL");
}

size_t rowsOfKey(const char* alias, const VoucherKey& k) {
  engine::Table& t = T(alias);
  size_t n = 0;
  EXPECT_TRUE(t.setOrder("VNo").ok());
  if (t.seek(Value(k.text()), false).ok() && t.found())
    while (!t.eof() && t.getStr("BOOK")[0] == k.book && t.getDate("VDATE") == k.date && t.getNum("VNO").truncated() == k.no) {
      ++n;
      EXPECT_TRUE(t.skip(1).ok());
    }
  return n;
}

}  // namespace

TEST(PostingBooks, LabelsAndStockDirections) {
  const std::string books = "ABCDJSTstPpGgYZxQ";
  const std::vector<std::string> labels = {"Recpt", "Paymt", "CrNot", "DrNot", "Jrnl ", "RSale", "TSale", "SalRt", "TSlRt",
                                           "Purch", "PuRet", "GPurc", "GSale", "Prodn", "Input", "Consm", "     "};
  const std::string dirs = "-----MMPPPMPMPMM-";
  for (size_t i = 0; i < books.size(); ++i) {
    EXPECT_EQ(posting::RET_BOOK(books[i]), labels[i]) << books[i];
    EXPECT_EQ(posting::QTY_PM_FLAG(books[i]), dirs[i] == '-' ? "" : std::string(1, dirs[i])) << books[i];
  }
  Decimal running = Q("10");
  posting::COUNT_STOCK('P', Q("2.5"), running);
  posting::COUNT_STOCK('x', Q("1"), running);
  posting::COUNT_STOCK('A', Q("99"), running);
  EXPECT_EQ(running, Q("11.5"));
}

// Numbers: 1 on a new day, proposals, gaps filled, refusal beyond the proposal and beyond 999.
TEST(PostingNumbers, ProposalGapsAndTheLastNumberOfADay) {
  AppFixture app;
  PostingCompany co(app);
  const Date d1 = D(2026, 5, 1), d2 = D(2026, 5, 2);
  EXPECT_EQ(posting::nextVoucherNo('A', d1), 1);
  auto a = posting::saveVoucher(receipt(d1, "10"));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->key, (VoucherKey{'A', d1, 1}));
  EXPECT_EQ(posting::nextVoucherNo('A', d1), 2);
  EXPECT_EQ(posting::nextVoucherNo('B', d1), 1);  // numbers run per book
  EXPECT_EQ(posting::nextVoucherNo('A', d2), 1);  // and per day
  EXPECT_EQ(posting::checkVoucherNo('A', d1, 1), posting::NumberCheck::Existing);
  EXPECT_EQ(posting::checkVoucherNo('A', d1, 2), posting::NumberCheck::New);
  EXPECT_EQ(posting::checkVoucherNo('A', d1, 3), posting::NumberCheck::OutOfSequence);
  // A number beyond the proposal is refused and nothing is written.
  Voucher far = receipt(d1, "10");
  far.no = 5;
  auto refused = posting::saveVoucher(far);
  EXPECT_FALSE(refused.ok());
  ASSERT_FALSE(co.messages.empty());
  EXPECT_EQ(co.messages.back(), "You Cannot Go Out of Voucher No. Sequence.");
  // A gap left by a date change is filled by a new voucher of that number.
  auto b = posting::saveVoucher(receipt(d1, "20"));
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->key.no, 2);
  auto moved = posting::editVoucher(a->key, receipt(d2, "10"));
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved->key, (VoucherKey{'A', d2, 1}));
  EXPECT_EQ(posting::checkVoucherNo('A', d1, 1), posting::NumberCheck::New);
  Voucher gap = receipt(d1, "30");
  gap.no = 1;
  auto filled = posting::saveVoucher(gap);
  ASSERT_TRUE(filled.ok());
  EXPECT_EQ(filled->key, (VoucherKey{'A', d1, 1}));
  // A number taken meanwhile gives the next one.
  Voucher taken = receipt(d1, "40");
  taken.no = 2;
  auto renumbered = posting::saveVoucher(taken);
  ASSERT_TRUE(renumbered.ok());
  EXPECT_EQ(renumbered->key.no, 3);
  expectBalancesConsistent("numbers");
}

TEST(PostingNumbers, NineHundredNinetyNineIsTheLastAndTheThousandthIsRefused) {
  AppFixture app;
  PostingCompany co(app);
  const Date d = D(2026, 6, 1);
  // 998 vouchers through the fast way (no flush), the 999th normally.
  posting::SaveOptions quick;
  quick.commit = false;
  for (int i = 0; i < 998; ++i) ASSERT_TRUE(posting::saveVoucher(receipt(d, "1"), quick).ok()) << i;
  auto last = posting::saveVoucher(receipt(d, "1"));
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->key.no, 999);
  EXPECT_EQ(posting::nextVoucherNo('A', d), 1000);
  const Snapshot before = snapshot();
  auto refused = posting::saveVoucher(receipt(d, "1"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().code(), Code::Overflow);
  EXPECT_EQ(co.messages.back(), "You Cannot Go Out of Voucher No. Sequence.");
  const Snapshot after = snapshot();
  EXPECT_EQ(after.ledger, before.ledger);
  EXPECT_EQ(after.accounts, before.accounts);
  // An edit that moves another voucher onto the full day is refused before anything changes.
  auto other = posting::saveVoucher(receipt(D(2026, 6, 2), "5"));
  ASSERT_TRUE(other.ok());
  const Snapshot before2 = snapshot();
  EXPECT_FALSE(posting::editVoucher(other->key, receipt(d, "5")).ok());
  EXPECT_EQ(snapshot().ledger, before2.ledger);
  EXPECT_EQ(rowsOfKey("RPDee", other->key), 1u);
  expectBalancesConsistent("999");
}

// 100 -> 80: balances as if only 80 was ever posted; the clearing date of each account stays.
TEST(PostingEdit, AmountChangeKeepsEachAccountsClearingDate) {
  AppFixture app;
  PostingCompany co(app);
  // A contra voucher between two bank-like accounts; only the bank row is cleared.
  Voucher v = receipt(D(2026, 7, 1), "100", kParty2, kBank);
  auto s = posting::saveVoucher(v);
  ASSERT_TRUE(s.ok());
  engine::Table& l = T("Ledger");
  ASSERT_TRUE(l.setOrder("Act1").ok());
  ASSERT_TRUE(l.seek(Value(code5(kBank)), false).ok());
  ASSERT_TRUE(l.found());
  ASSERT_TRUE(l.lockRecord(l.recNo()).ok());
  ASSERT_TRUE(l.put("CLDATE", Value(D(2026, 7, 3))).ok());
  ASSERT_TRUE(l.unlockAll().ok());
  const Decimal bankBefore = curbal(kBank), partyBefore = curbal(kParty2);
  auto e = posting::editVoucher(s->key, receipt(D(2026, 7, 1), "80", kParty2, kBank));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->key, s->key);  // same date: same number
  EXPECT_EQ(curbal(kBank), bankBefore - M("20"));
  EXPECT_EQ(curbal(kParty2), partyBefore + M("20"));
  auto loaded = posting::loadVoucher(e->key);
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded->postings.size(), 2u);
  ASSERT_TRUE(l.setOrder("VNo").ok());
  ASSERT_TRUE(l.seek(Value(e->key.text()), false).ok());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(l.getNum("AMOUNT"), M("80"));
    if (l.getStr("ACT1") == code5(kBank)) EXPECT_EQ(l.getDate("CLDATE"), D(2026, 7, 3));
    else EXPECT_TRUE(l.getDate("CLDATE").empty()) << "the party's row was never cleared";
    ASSERT_TRUE(l.skip(1).ok());
  }
  expectBalancesConsistent("100 -> 80");
}

// Missing accounts and items: rows written, balances untouched, BALANCE 0; deleting them later
// removes the rows and changes nothing.
TEST(PostingEdit, MissingAccountAndItemPostNothingButKeepTheRows) {
  AppFixture app;
  PostingCompany co(app);
  Voucher v = receipt(D(2026, 8, 1), "50", 999);
  auto s = posting::saveVoucher(v);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(rowsOfKey("Ledger", s->key), 2u);
  engine::Table& l = T("Ledger");
  ASSERT_TRUE(l.setOrder("Act1").ok());
  ASSERT_TRUE(l.seek(Value(code5(999)), false).ok());
  ASSERT_TRUE(l.found());
  EXPECT_EQ(l.getNum("BALANCE"), Decimal());
  EXPECT_EQ(posting::UPDATE_BALANCE(999, M("5"), 'D'), Decimal());
  EXPECT_EQ(posting::UPDATE_STOCK('P', "  999", Q("5")), Decimal());
  auto del = posting::deleteVoucher(s->key);
  ASSERT_TRUE(del.ok());
  EXPECT_EQ(rowsOfKey("Ledger", s->key), 0u);
  EXPECT_EQ(curbal(kCash), M("1000"));
  expectBalancesConsistent("missing account");
}

TEST(PostingStock, CalStockCountsFromTheYearAndAcClBalStartsThere) {
  AppFixture app;
  PostingCompany co(app);
  EXPECT_EQ(posting::CAL_STOCK(code5(1), D(2027, 3, 31)), Decimal());  // only an opening stock
  Voucher x;
  x.book = 'x';
  x.date = D(2026, 9, 10);
  x.items.push_back({0, 0, code5(1), Q("4"), {}});
  ASSERT_TRUE(posting::saveVoucher(x).ok());
  EXPECT_EQ(posting::CAL_STOCK(code5(1), D(2026, 9, 9)), Decimal());
  EXPECT_EQ(posting::CAL_STOCK(code5(1), D(2026, 9, 10)), Q("-4"));
  // A posting dated before the year is part of the opening balance already.
  appendRow("Ledger", {{"BOOK", Value("A")}, {"VDATE", Value(D(2026, 3, 1))}, {"VNO", Value::number(1)},
                       {"ACT1", Value(code5(kCash))}, {"DRCR", Value("D")}, {"AMOUNT", Value(M("70"))}});
  ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 4, 5), "30")).ok());
  EXPECT_EQ(posting::AC_CL_BAL(code5(kCash), D(2026, 4, 4)), M("1000"));
  EXPECT_EQ(posting::AC_CL_BAL(code5(kCash), D(2026, 4, 5)), M("1030"));
  EXPECT_EQ(posting::RET_GROUP(code5(kCash)), "231");
  EXPECT_EQ(posting::RET_GROUP(code5(998)), "   ");
}

// Loading locks: a voucher held by another user cannot be opened; a save that meets a locked
// balance row is refused whole.
TEST(PostingLocks, LoadingLockAndRowsThatCannotBeLocked) {
  AppFixture app;
  PostingCompany co(app);
  auto s = posting::saveVoucher(receipt(D(2026, 10, 1), "10"));
  ASSERT_TRUE(s.ok());
  auto mine = posting::lockVoucher(s->key);
  ASSERT_TRUE(mine.ok());
  // Another user: the same table opened a second time is another holder of locks.
  auto other = engine::Table::open(T("RPDee").path());
  ASSERT_TRUE(other.ok());
  uint32_t rec = 0;
  {
    engine::Table& rp = T("RPDee");
    ASSERT_TRUE(rp.setOrder("VNo").ok());
    ASSERT_TRUE(rp.seek(Value(s->key.text()), false).ok());
    rec = rp.recNo();
  }
  EXPECT_EQ((*other)->lockRecord(rec).code(), Code::Locked);
  mine->release();
  ASSERT_TRUE((*other)->lockRecord(rec).ok());
  auto refused = posting::lockVoucher(s->key);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(co.messages.back(), "Failed To Obtain Record Lock;Another User Is Working On This Voucher");
  ASSERT_TRUE((*other)->unlockAll().ok());

  // The cash account's row held elsewhere while a receipt is saved: the user says "No" to the retry,
  // and the save is refused whole: no row of it stays, no balance moved.
  auto ac = engine::Table::open(T("Acmast").path());
  ASSERT_TRUE(ac.ok());
  ASSERT_TRUE((*ac)->setOrder("AcCode").ok());
  ASSERT_TRUE((*ac)->seek(Value(code5(kCash)), false).ok());
  ASSERT_TRUE((*ac)->lockRecord((*ac)->recNo()).ok());
  const Snapshot before = snapshot();
  app.keys().addScript("N");  // "Retry Lock For Editing ?" No
  auto refusedSave = posting::saveVoucher(receipt(D(2026, 10, 1), "25"));
  EXPECT_EQ(refusedSave.status().code(), Code::Locked);
  EXPECT_EQ(co.messages.back(), posting::kVoucherLocked);
  EXPECT_FALSE(posting::voucherExists({'A', D(2026, 10, 1), 2}));
  EXPECT_TRUE(sameBooks(snapshot(), before));
  // A save that tells nothing asks nothing either (no key waits for the question): it gives up the
  // locked row as "No" would and shows no message.
  const size_t shown = co.messages.size();
  posting::SaveOptions quiet;
  quiet.tell = false;
  auto batch = posting::saveVoucher(receipt(D(2026, 10, 1), "5"), quiet);
  EXPECT_EQ(batch.status().code(), Code::Locked);
  EXPECT_EQ(co.messages.size(), shown);
  EXPECT_TRUE(sameBooks(snapshot(), before));
  ASSERT_TRUE((*ac)->unlockAll().ok());
  // Once the row is free the same save goes through.
  ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 10, 1), "25")).ok());
  EXPECT_EQ(curbal(kCash), M("1035"));
  expectBalancesConsistent("after the refused saves");
}

// A save holds the balance rows it changed until it ends, but never while it waits for another
// one: two saves of different books that need the same two accounts in opposite orders would
// otherwise each wait for the other. The receipt changes the cash account (and its group) first;
// the party's row is held by another user. While the save waits for it, the cash row and its
// group's row are free; when it gives up, nothing of it stays locked or written.
TEST(PostingLocks, ASaveWaitingForABalanceRowHoldsNoOther) {
  AppFixture app;
  PostingCompany co(app);
  ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 10, 1), "10")).ok());
  auto rowOf = [](engine::Table& t, const char* tag, const std::string& key) {
    EXPECT_TRUE(t.setOrder(tag).ok());
    EXPECT_TRUE(t.seek(Value(key), false).ok());
    EXPECT_TRUE(t.found()) << key;
    return t.recNo();
  };
  auto ac = engine::Table::open(T("Acmast").path());
  auto grp = engine::Table::open(T("Group").path());
  ASSERT_TRUE(ac.ok() && grp.ok());
  const uint32_t party = rowOf(**ac, "AcCode", code5(kParty1)), cash = rowOf(**ac, "AcCode", code5(kCash));
  const uint32_t cashGroup = rowOf(**grp, "GrpNo", "231");
  ASSERT_TRUE((*ac)->lockRecord(party).ok());
  const Snapshot before = snapshot();
  int waits = 0;
  bool othersFree = true;
  app.session().hooks().retryWait = [&](double) {
    if (waits++ > 0) return;
    for (auto [t, r] : {std::pair{ac->get(), cash}, std::pair{grp->get(), cashGroup}}) {
      othersFree = othersFree && t->lockRecord(r).ok();
      EXPECT_TRUE(t->unlockRecord(r).ok());
    }
  };
  posting::SaveOptions quiet;
  quiet.tell = false;
  auto refused = posting::saveVoucher(receipt(D(2026, 10, 1), "25"), quiet);
  EXPECT_EQ(refused.status().code(), Code::Locked);
  ASSERT_GT(waits, 0) << "the save never waited for the party's row";
  EXPECT_TRUE(othersFree) << "the save held the cash account's rows while it waited";
  EXPECT_TRUE(sameBooks(snapshot(), before));
  ASSERT_TRUE((*ac)->lockRecord(cash).ok());
  ASSERT_TRUE((*grp)->lockRecord(cashGroup).ok());
  ASSERT_TRUE((*ac)->unlockAll().ok());
  ASSERT_TRUE((*grp)->unlockAll().ok());
  ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 10, 1), "25"), quiet).ok());
  EXPECT_EQ(curbal(kCash), M("1035"));
  expectBalancesConsistent("after the save that waited");
}

// The disk refuses one write or one sync at each point of a save, an edit and a delete in turn:
// each failure is told with the system's reason and leaves the books exactly as before; from the
// first point past the operation's last write (or sync) the operation goes through.
TEST(PostingDisk, AFailureAtAnyPointOfASaveLeavesTheBooksAsBefore) {
  AppFixture app;
  PostingCompany co(app);
  VoucherGenerator gen(7, D(2026, 6, 1), 1);
  auto first = posting::saveVoucher(gen.make('S', D(2026, 6, 1)));
  ASSERT_TRUE(first.ok());
  auto second = posting::saveVoucher(gen.make('A', D(2026, 6, 1)));
  ASSERT_TRUE(second.ok());
  struct Op {
    const char* what;
    std::function<Result<posting::SaveOutcome>()> run;
  };
  const posting::Voucher newBill = gen.make('S', D(2026, 6, 1));
  const posting::Voucher changed = gen.make('A', D(2026, 6, 1));
  const std::vector<Op> ops = {
      {"save", [&] { return posting::saveVoucher(newBill); }},
      {"edit", [&] { return posting::editVoucher(second->key, changed); }},
      {"delete", [&] { return posting::deleteVoucher(first->key); }},
  };
  for (const bool syncs : {false, true}) {
    for (const Op& op : ops) {
      SCOPED_TRACE(std::string(op.what) + (syncs ? " with a failing sync" : " with a failing write"));
      for (long at = 0;; ++at) {
        ASSERT_LT(at, 400) << "the operation never went through";
        const Snapshot before = snapshot();
        const size_t shown = co.messages.size();
        engine::os::FaultPlan plan;
        (syncs ? plan.failSyncAt : plan.failWriteAt) = at;
        Result<posting::SaveOutcome> r = Status(Code::Invalid, "not run");
        bool failed;
        {
          engine::os::FaultScope disk(plan);
          r = op.run();
          failed = syncs ? disk.syncsSeen() > at : disk.writesSeen() > at;
        }
        if (!failed) {
          ASSERT_TRUE(r.ok()) << at << ": " << r.status().message();
          break;
        }
        ASSERT_FALSE(r.ok()) << "point " << at << " failed and the operation reported success";
        ASSERT_EQ(co.messages.size(), shown + 1) << at;
        EXPECT_EQ(co.messages.back().rfind(std::string(posting::kSaveFailed) + ";", 0), 0u) << co.messages.back();
        EXPECT_NE(co.messages.back().find(syncs ? "sync" : "write"), std::string::npos) << co.messages.back();
        ASSERT_TRUE(sameBooks(snapshot(), before)) << "point " << at;
      }
    }
  }
  expectBalancesConsistent("after the failures");
}

// The disk refuses the writes of a recomputation: whichever kind of row had a figure to put right,
// the failure comes back to the caller with the system's reason instead of a count of rows
// rewritten, nothing is half written, and a recomputation once the disk is well puts the row right.
TEST(PostingDisk, AFailedWriteDuringTheRecomputationIsReported) {
  struct Case {
    const char* what;
    const char* alias;
    const char* field;
  };
  for (const Case& c : {Case{"running balance of a posting", "Ledger", "BALANCE"},
                        Case{"open amount of a posting", "Ledger", "BALAMT"},
                        Case{"running stock of a movement", "ItmTr", "BALANCE"}}) {
    SCOPED_TRACE(c.what);
    AppFixture app;
    PostingCompany co(app);
    ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 10, 1), "10")).ok());
    Voucher consumption;
    consumption.book = 'x';
    consumption.date = D(2026, 9, 10);
    consumption.items.push_back({0, 0, code5(1), Q("4"), {}});
    ASSERT_TRUE(posting::saveVoucher(consumption).ok());
    // The first row that holds a figure in the field gets a wrong one behind the posting core's back.
    engine::Table& t = T(c.alias);
    ASSERT_TRUE(t.setOrder("").ok());
    ASSERT_TRUE(t.goTop().ok());
    while (!t.eof() && t.getNum(c.field).isZero()) ASSERT_TRUE(t.skip(1).ok());
    ASSERT_FALSE(t.eof());
    const uint32_t recno = t.recNo();
    const Decimal right = t.getNum(c.field);
    ASSERT_TRUE(t.lockRecord(recno).ok());
    ASSERT_TRUE(t.put(c.field, Value(right + M("1"))).ok());
    ASSERT_TRUE(t.unlockAll().ok());
    auto stored = [&] {
      EXPECT_TRUE(t.goTo(recno).ok());
      return t.getNum(c.field);
    };
    const Snapshot spoilt = snapshot();

    Result<posting::RecomputeResult> failed = Status(Code::Invalid, "not run");
    {
      engine::os::FaultScope failingDisk(engine::os::FaultPlan::writesFailFrom(0));
      failed = posting::recomputeAll();
    }
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.status().message().find("write failed"), std::string::npos) << failed.status().message();
    const Snapshot after = snapshot();
    EXPECT_EQ(after.ledger, spoilt.ledger);
    EXPECT_EQ(after.ledgerBalance, spoilt.ledgerBalance);
    EXPECT_EQ(after.itmtrBalance, spoilt.itmtrBalance);
    EXPECT_EQ(stored(), right + M("1"));

    auto r = posting::recomputeAll();
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->rowsRewritten, 1u);
    EXPECT_EQ(stored(), right);
    expectBalancesConsistent("after the failed write");
  }
}

// Rows a crash or another program left with a blank or non-numeric account or item code belong to
// nobody: the recomputation passes them by and gets every owner's balance right, instead of
// failing or crashing on them.
TEST(Balances, RowsOfNoKnownCodeArePassedBy) {
  AppFixture app;
  PostingCompany co(app);
  ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 10, 1), "10")).ok());
  ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 10, 2), "20")).ok());
  for (const char* code : {"     ", "  ?x1"}) {
    SCOPED_TRACE(std::string("code '") + code + "'");
    engine::Table& led = T("Ledger");
    ASSERT_TRUE(led.setOrder("").ok());
    ASSERT_TRUE(led.goTop().ok());
    ASSERT_TRUE(led.lockRecord(led.recNo()).ok());
    ASSERT_TRUE(led.put("ACT1", Value(std::string(code))).ok());
    ASSERT_TRUE(led.unlockAll().ok());
    auto r = posting::recomputeAll();
    ASSERT_TRUE(r.ok()) << r.status().message();
    // The row counts for no account (the books are out by its amount, for the check to show), and
    // a second recomputation finds nothing more to change.
    EXPECT_EQ(r->netDifference.abs(), M("10")) << r->netDifference.toString();
    const Snapshot first = snapshot();
    auto again = posting::recomputeAll();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(snapshot().accounts, first.accounts);
    EXPECT_EQ(snapshot().ledger, first.ledger);
  }
}

// The save log lives beside the tables under the company's code, and it is one of the files the
// catalogue names as the company's (what backup, restore and deletion take): after a save every
// file of the company's folder but the company list and lock files is one of them.
TEST(PostingLog, TheSaveLogIsOneOfTheCompanysFiles) {
  AppFixture app;
  PostingCompany co(app);
  ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 10, 1), "10")).ok());
  const int code = S().OCOMPANY.XCMPCODE;
  const std::vector<std::string> files = companyFileNames(code);
  const std::string log = engine::baseName(posting::saveLogPathFor(T("Ledger").path()));
  EXPECT_EQ(log, tableFileName("SAVES", code, ".LOG"));
  EXPECT_NE(std::find(files.begin(), files.end(), log), files.end());
  for (const auto& e : std::filesystem::directory_iterator(app.dir())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("COFILE", 0) == 0 || e.path().extension() == ".LCK") continue;
    EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name << " is not among the company's files";
  }
}

// An index damaged behind the program's back (its last page cut off) that still opens: a save fails
// at once with a message naming the file, instead of retrying row after row.
TEST(PostingDisk, ADamagedIndexFailsASaveAtOnce) {
  AppFixture app;
  PostingCompany co(app);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(posting::saveVoucher(receipt(D(2026, 10, 1 + i % 20), "10")).ok());
  const std::string cdx = app.file(tableFileName("LEGER", S().OCOMPANY.XCMPCODE, ".CDX"));
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  std::filesystem::resize_file(cdx, std::filesystem::file_size(cdx) - 512);
  app.session().hooks().tell = [&](const std::string& m) { co.messages.push_back(m); };
  if (!OPEN_FILES()) GTEST_SKIP() << "the cut index is found at opening: " << co.messages.back();
  const size_t shown = co.messages.size();
  int waits = 0;
  app.session().hooks().retryWait = [&](double) { ++waits; };
  auto r = posting::saveVoucher(receipt(D(2026, 10, 25), "7"));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(waits, 0) << "a damaged index was retried";
  ASSERT_GT(co.messages.size(), shown);
  EXPECT_EQ(co.messages.back().rfind(std::string(posting::kSaveOnDamagedFile) + ";LEGER001", 0), 0u) << co.messages.back();
  EXPECT_NE(co.messages.back().find("Rebuild The Indexes (Re_index)"), std::string::npos) << co.messages.back();
}

// A balance or group total that would pass its field's width refuses the save with that reason,
// and the voucher is rolled back whole.
TEST(PostingBalances, ATotalPastItsFieldRefusesTheSaveWithTheReason) {
  AppFixture app;
  PostingCompany co(app);
  setFields("Group", "GrpNo", Value(std::string("231")), {{"GRPTOT", Value(M("99999999999.00"))}});
  const Decimal cash = curbal(kCash), party = curbal(kParty1);
  auto r = posting::saveVoucher(receipt(D(2026, 6, 1), "5000.00"));
  ASSERT_FALSE(r.ok());
  ASSERT_FALSE(co.messages.empty());
  EXPECT_NE(co.messages.back().find("GRPTOT"), std::string::npos) << co.messages.back();
  // Nothing of it stays (the rollback works every total out again from the rows, the planted one
  // too).
  const VoucherKey key{'A', D(2026, 6, 1), 1};
  EXPECT_EQ(rowsOfKey("RPDee", key) + rowsOfKey("Ledger", key), 0u);
  EXPECT_EQ(curbal(kCash), cash);
  EXPECT_EQ(curbal(kParty1), party);
  expectBalancesConsistent("after the refused save");
}
