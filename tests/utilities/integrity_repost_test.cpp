// The integrity check finds what was planted in the books, and the re-posting rebuilds the
// postings of receipts, payments and journals from their lines, keeping what the bank
// reconciliation and the bill-wise adjustments did.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/table.h"
#include "posting/posting_fixture.h"
#include "store/company_files.h"
#include "support/app_fixture.h"
#include "utilities/company_archive.h"
#include "utilities/integrity.h"
#include "utilities/repost.h"

namespace bahi::test {
namespace {

using namespace utilities;
using engine::Value;

// Runs the integrity check and the re-posting over books built partly through posting::saveVoucher
// and partly by raw appendRow calls, then compares the findings and tables with what went in.
// BooksTest gives its tests a PostingCompany on an AppFixture and helpers that save, check and
// list postings. Both utilities refuse to run while another handle holds a company file, and the
// tests call OPEN_FILES after a direct run before reading tables again. Snapshots taken before and
// after a re-posting show whether balances or postings moved. The last two tests drive the same
// work through the INTCHECK and REPOST screens with queued keys.
class BooksTest : public ::testing::Test {
 protected:
  void SetUp() override { company_ = std::make_unique<PostingCompany>(app_); }

  // Uses EXPECT because an ASSERT cannot stand in a function that returns a value; a failed save
  // is reported and yields an empty key, so the test runs on.
  posting::VoucherKey save(const posting::Voucher& v) {
    auto saved = posting::saveVoucher(v);
    EXPECT_TRUE(saved.ok());
    return saved.ok() ? saved->key : posting::VoucherKey{};
  }

  // A journal as its screen stores it: every line in RPDee, the first line's account the
  // counter-account of every other line.
  posting::Voucher journal(Date date, const std::vector<std::tuple<int, char, const char*>>& lines) {
    posting::Voucher v;
    v.book = 'J';
    v.date = date;
    // The list must hold at least one line, since front() of an empty vector is undefined.
    const std::string main = code5(std::get<0>(lines.front()));
    for (const auto& [account, side, amount] : lines) {
      v.rows.push_back({{"ACCODE", Value(code5(account))}, {"AMOUNT", Value(M(amount))}, {"DRCR", Value(std::string(1, side))}});
      // Lines on the main account get no postings of their own; the mirrored row of every other
      // line gives it its side. With expense D 300, cash C 100 and bank C 200, the result is cash
      // C 100, expense D 100, bank C 200 and expense D 200, so expense still totals 300.
      if (code5(account) == main) continue;
      v.postings.push_back({code5(account), main, side, M(amount)});
      v.postings.push_back({main, code5(account), side == 'C' ? 'D' : 'C', M(amount)});
    }
    return v;
  }

  // Reopens the tables after the run so that callers can go on reading them through T(). A failed
  // run returns an empty list, but the EXPECT has already failed the test, so it cannot pass for a
  // company without findings.
  std::vector<Finding> check() {
    auto findings = runIntegrityCheck();
    EXPECT_TRUE(findings.ok()) << findings.status().message();
    EXPECT_TRUE(OPEN_FILES());
    return findings.ok() ? *findings : std::vector<Finding>{};
  }

  // The live posting rows without their running balance, in a stable order.
  static std::vector<std::string> postings() {
    // Sorting makes two lists comparable even when re-posting has written the same rows back in
    // another record order.
    auto rows = snapshot().ledger;
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Must stay above company_: the company is built on it, and members are destroyed in reverse
  // order, so the company goes first.
  AppFixture app_;
  std::unique_ptr<PostingCompany> company_;
};

// Wraps the checked move in a function so that it fits the step of a for header, where an EXPECT
// statement cannot stand.
void next(engine::Table& t) { EXPECT_TRUE(t.skip().ok()); }
void top(engine::Table& t) { EXPECT_TRUE(t.goTop().ok()); }

// Compares the whole description, so a caller has to append the variable part, such as an account
// code or name, to the message constant.
bool has(const std::vector<Finding>& findings, const std::string& description) {
  return std::any_of(findings.begin(), findings.end(), [&](const Finding& f) { return f.description == description; });
}

TEST_F(BooksTest, ACleanCompanyHasNoFindings) {
  VoucherGenerator gen(5);
  for (int i = 0; i < 40; ++i) save(gen.makeAny(gen.date()));
  // An empty list also excludes kBalancesRecomputed, so vouchers saved the normal way must leave
  // nothing for the check to correct in the balances.
  EXPECT_TRUE(check().empty());
  expectBalancesConsistent("after a clean check");
}

TEST_F(BooksTest, TheIntegrityCheckFindsEachPlantedFault) {
  VoucherGenerator gen(6);
  const posting::VoucherKey receipt = save(gen.make('A', D(2026, 4, 5)));
  const posting::VoucherKey payment = save(gen.make('B', D(2026, 4, 6)));
  // An unbalanced voucher: one more debit in the receipt.
  appendRow("Ledger", {{"BOOK", Value("A")}, {"VDATE", Value(receipt.date)}, {"VNO", Value(receipt.no)},
                       {"ACT1", Value(code5(kCash))}, {"ACT2", Value(code5(kParty1))}, {"DRCR", Value("D")},
                       {"AMOUNT", Value(M("10.25"))}});
  // A posting to an account that does not exist.
  appendRow("Ledger", {{"BOOK", Value("J")}, {"VDATE", Value(D(2026, 4, 7))}, {"VNO", Value(1)},
                       {"ACT1", Value(code5(999))}, {"ACT2", Value(code5(kCash))}, {"DRCR", Value("D")},
                       {"AMOUNT", Value(M("50"))}});
  // The credit half makes this voucher tally at 50 a side, so it must not be reported as
  // unbalanced. Account 999 now stands once in ACT1 and once in ACT2, which is why two
  // missing-account findings are expected below.
  appendRow("Ledger", {{"BOOK", Value("J")}, {"VDATE", Value(D(2026, 4, 7))}, {"VNO", Value(1)},
                       {"ACT1", Value(code5(kCash))}, {"ACT2", Value(code5(999))}, {"DRCR", Value("C")},
                       {"AMOUNT", Value(M("50"))}});
  // An account without a code.
  appendRow("Acmast", {{"ACCODE", Value("     ")}, {"ACNAME", Value("GHOST")}, {"GRPNO", Value("231")},
                       {"YROPBAL", Value(M("5"))}, {"CURBAL", Value(M("5"))}});
  // The payment's party posting adjusted beyond its amount.
  engine::Table& ledger = T("Ledger");
  ASSERT_TRUE(ledger.setOrder("VNo").ok());
  // In VNo order the seek lands on the payment's first posting, and the loop walks on from there.
  // This test saves a single payment, so the book letter is enough to end the walk.
  ASSERT_TRUE(ledger.seek(Value(payment.text()), false).ok());
  Decimal partyAmount;
  std::string party;
  while (!ledger.eof() && ledger.getStr("BOOK") == "B") {
    if (ledger.getStr("DRCR") == "D") {
      partyAmount = ledger.getNum("AMOUNT");
      party = ledger.getStr("ACT1");
    }
    ASSERT_TRUE(ledger.skip().ok());
  }
  ASSERT_FALSE(party.empty());
  // The adjustment takes the posting's own amount plus 1, the smallest whole excess, so that the
  // check must compare the adjusted sum with the posting and not just look for a row.
  appendRow("BilSl", {{"DBOOK", Value("B")}, {"DVDATE", Value(payment.date)}, {"DVNO", Value(payment.no)},
                      {"CBOOK", Value("P")}, {"CVDATE", Value(D(2026, 4, 2))}, {"CVNO", Value(1)},
                      {"ACCODE", Value(party)}, {"AMOUNT", Value(partyAmount + M("1"))}});
  // A posting row and a movement row without a date.
  appendRow("Ledger", {{"BOOK", Value("A")}, {"VNO", Value(3)}, {"ACT1", Value(code5(kCash))},
                       {"ACT2", Value(code5(kBank))}, {"DRCR", Value("D")}, {"AMOUNT", Value(M("7"))}});
  appendRow("ItmTr", {{"BOOK", Value("S")}, {"VNO", Value(4)}, {"ITEMCODE", Value(code5(1))}, {"QTY", Value(Q("1"))}});

  const std::vector<Finding> findings = check();
  auto unbalanced = std::find_if(findings.begin(), findings.end(), [](const Finding& f) { return f.description == kUnbalanced; });
  ASSERT_NE(unbalanced, findings.end());
  EXPECT_EQ(unbalanced->book, "A");
  EXPECT_EQ(unbalanced->date, receipt.date);
  EXPECT_EQ(unbalanced->no, receipt.no);
  // The receipt tallied when it was saved, so the reported difference is exactly the one debit
  // added to it.
  EXPECT_EQ(unbalanced->amount, M("10.25"));
  EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                          [](const Finding& f) { return f.description == kMissingAccount + code5(999); }),
            2);
  EXPECT_TRUE(has(findings, kBlankAccountRemoved + std::string("GHOST")));
  EXPECT_TRUE(has(findings, kAdjustedBeyond + party));
  EXPECT_TRUE(has(findings, kBlankLedgerDateRemoved));
  EXPECT_TRUE(has(findings, kBlankStockDateRemoved));
  EXPECT_TRUE(has(findings, kBalancesRecomputed));
  // The unbalanced voucher is the only one (the missing account's voucher balances).
  EXPECT_EQ(std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.description == kUnbalanced; }), 1);

  // What it removed is gone, and the balances no longer count it.
  engine::Table& accounts = T("Acmast");
  ASSERT_TRUE(accounts.setOrder("AcCode").ok());
  ASSERT_TRUE(accounts.seek(Value("     "), false).ok());
  EXPECT_FALSE(accounts.found());
  // The second run asks after faults that the first one cured by deleting rows. The unbalanced
  // receipt and the missing account are not deleted, so nothing is asserted about them here.
  const std::vector<Finding> again = check();
  EXPECT_FALSE(has(again, kBlankLedgerDateRemoved));
  EXPECT_FALSE(has(again, kBlankAccountRemoved + std::string("GHOST")));
}

TEST_F(BooksTest, DuplicateAccountCodesAreListed) {
  // Reuses the cash code under another name; the expected finding carries the code, not the name.
  appendRow("Acmast", {{"ACCODE", Value(code5(kCash))}, {"ACNAME", Value("CASH AGAIN")}, {"GRPNO", Value("231")}});
  const std::vector<Finding> findings = check();
  EXPECT_TRUE(has(findings, kDuplicateAccount + code5(kCash)));
}

TEST_F(BooksTest, TheChecksAndTheRepostingWaitForTheCompanyToBeAlone) {
  // This second handle stays open to the end of the test, so both calls below meet a company in
  // use and must return Locked instead of starting work.
  auto other = engine::Table::open(app_.file("PARAM001.DBF"));
  ASSERT_TRUE(other.ok());
  auto findings = runIntegrityCheck();
  EXPECT_EQ(findings.status().code(), Code::Locked);
  EXPECT_EQ(findings.status().message(), kFileIsOpen);
  auto reposted = repostBooks({true, true, true});
  EXPECT_EQ(reposted.status().code(), Code::Locked);
}

TEST_F(BooksTest, RepostingRebuildsThePostingsKeepingClearingDatesAndOpenAmounts) {
  VoucherGenerator gen(8);
  std::vector<posting::VoucherKey> receipts;
  for (int i = 0; i < 12; ++i) {
    receipts.push_back(save(gen.make('A', gen.date())));
    save(gen.make('B', gen.date()));
  }
  save(journal(D(2026, 4, 9), {{kExpense, 'D', "300"}, {kCash, 'C', "100"}, {kBank, 'C', "200"}}));
  // A sales bill, and a receipt adjusted against it.
  posting::Voucher bill = gen.make('S', D(2026, 4, 3));
  // A sales bill is in none of the three re-posted books, so its postings have to come through
  // unchanged and still count in the balances.
  save(bill);
  // A cleared bank posting.
  engine::Table& ledger = T("Ledger");
  ASSERT_TRUE(ledger.setOrder("VNo").ok());
  ASSERT_TRUE(ledger.seek(Value(receipts.front().text()), false).ok());
  // The account is remembered, not the record number: re-posting removes and makes rows, so the
  // cleared posting is later found again by voucher and account.
  const std::string clearedAccount = ledger.getStr("ACT1");
  ASSERT_TRUE(ledger.lockRecord(ledger.recNo()).ok());
  ASSERT_TRUE(ledger.put("CLDATE", Value(D(2026, 5, 1))).ok());
  ASSERT_TRUE(ledger.unlockAll().ok());
  // Committed before the snapshot and the re-posting, so that both start from books that already
  // hold the clearing date.
  ASSERT_TRUE(S().ws().DBCOMMITALL().ok());

  const Snapshot before = snapshot();
  const std::vector<std::string> rowsBefore = postings();
  auto reposted = repostBooks({true, true, true});
  ASSERT_TRUE(reposted.ok()) << reposted.status().message();
  // Equal counts show that no posting was lost or added; the comparisons below show that the
  // contents match too.
  EXPECT_EQ(reposted->removed, reposted->made);
  ASSERT_TRUE(OPEN_FILES());
  const Snapshot after = snapshot();
  EXPECT_EQ(after.accounts, before.accounts);
  EXPECT_EQ(after.groups, before.groups);
  EXPECT_EQ(postings(), rowsBefore);  // clearing dates, open amounts and adjustments included
  expectBalancesConsistent("after re-posting");

  ASSERT_TRUE(T("Ledger").setOrder("VNo").ok());
  // The table is fetched through T() again because the company was closed and reopened since the
  // earlier reference was taken.
  ASSERT_TRUE(T("Ledger").seek(Value(receipts.front().text()), false).ok());
  bool seen = false;
  // Several receipts were saved, so the walk is bounded by book, date and number together; without
  // all three it could run on into the next receipt's rows.
  for (engine::Table& l = T("Ledger"); !l.eof() && l.getStr("BOOK") == "A" && l.getDate("VDATE") == receipts.front().date &&
                                       l.getNum("VNO").truncated() == receipts.front().no;
       next(l))
    if (l.getStr("ACT1") == clearedAccount) {
      EXPECT_EQ(l.getDate("CLDATE"), D(2026, 5, 1));
      seen = true;
    }
  // Without this flag a loop that met no matching row would check nothing and still pass.
  EXPECT_TRUE(seen);

  // Twice gives what once gave.
  ASSERT_TRUE(repostBooks({true, true, true}).ok());
  ASSERT_TRUE(OPEN_FILES());
  EXPECT_EQ(postings(), rowsBefore);
  EXPECT_EQ(snapshot().accounts, before.accounts);
}

TEST_F(BooksTest, RepostingAJournalNetsEachAccountAndSkipsTheCounterAccountAlone) {
  // The same account on two lines of one side: one posting of their sum.
  save(journal(D(2026, 4, 10), {{kExpense, 'D', "100"}, {kCash, 'C', "70"}, {kCash, 'C', "30"}}));
  const Snapshot before = snapshot();
  // The third flag alone is set, so journals are rebuilt while receipts and payments are left out.
  ASSERT_TRUE(repostBooks({false, false, true}).ok());
  ASSERT_TRUE(OPEN_FILES());
  // The journal went in as four postings, two of 70 and two of 30. Re-posting turns them into cash
  // C 100 and expense D 100, so the row count changes while the balances must not.
  EXPECT_EQ(snapshot().accounts, before.accounts);
  size_t journalRows = 0;
  engine::Table& ledger = T("Ledger");
  // No index is selected, as the count needs every row once and in no particular order.
  ASSERT_TRUE(ledger.setOrder("").ok());
  for (top(ledger); !ledger.eof(); next(ledger))
    if (ledger.getStr("BOOK") == "J") {
      ++journalRows;
      EXPECT_EQ(ledger.getNum("AMOUNT"), M("100"));
    }
  EXPECT_EQ(journalRows, 2u);

  // A journal stored with its counter-account's line alone makes nothing.
  appendRow("RPDee", {{"BOOK", Value("J")}, {"VDATE", Value(D(2026, 4, 12))}, {"VNO", Value(1)},
                      {"ACCODE", Value(code5(kExpense))}, {"AMOUNT", Value(M("40"))}, {"DRCR", Value("D")}});
  // The line was written to RPDee without a Ledger posting. Had the re-posting made one of 40, the
  // expense balance would differ from the earlier snapshot.
  ASSERT_TRUE(repostBooks({false, false, true}).ok());
  ASSERT_TRUE(OPEN_FILES());
  EXPECT_EQ(snapshot().accounts, before.accounts);
}

}  // namespace
}  // namespace bahi::test

namespace bahi::test {
namespace {

using namespace utilities;
using engine::Value;

TEST(UtilitiesScreens, TheIntegrityCheckShowsItsFindingsAndLeavesTheCompanyOpen) {
  AppFixture app;
  PostingCompany company(app);
  VoucherGenerator gen(3);
  const auto saved = posting::saveVoucher(gen.make('A', D(2026, 4, 5)));
  ASSERT_TRUE(saved.ok());
  appendRow("Ledger", {{"BOOK", Value("A")}, {"VDATE", Value(saved->key.date)}, {"VNO", Value(saved->key.no)},
                       {"ACT1", Value(code5(kCash))}, {"ACT2", Value(code5(kParty1))}, {"DRCR", Value("D")},
                       {"AMOUNT", Value(M("10"))}});
  // F12 takes the one screenshot expected below and Esc leaves the list. Keys are queued first
  // because INTCHECK reads them while it runs.
  app.addKeys("{F12}{Esc}");
  ScreenShots shots;
  INTCHECK();
  ASSERT_EQ(shots.shots.size(), 1u);
  const std::string& list = shots.shots.front();
  EXPECT_NE(list.find("Book"), std::string::npos) << list;
  EXPECT_NE(list.find("Voucher Dr and Cr Total Do Not Tally"), std::string::npos) << list;
  EXPECT_NE(list.find("Press Esc To Exit"), std::string::npos) << list;
  // The menu's company is open again.
  EXPECT_NE(S().ws().area("Ledger"), nullptr);
  EXPECT_GT(liveRows("Ledger"), 0u);
}

TEST(UtilitiesScreens, TheRepostingScreenRepostsTheTickedBooks) {
  AppFixture app;
  PostingCompany company(app);
  VoucherGenerator gen(4);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(posting::saveVoucher(gen.make('A', gen.date())).ok());
  const Snapshot before = snapshot();
  // Receipts ticked, payments and journals passed over, "SAVE RECORD ?" answered yes.
  app.addKeys(" {Enter}{Enter}{Enter}{Enter}{F12}{Enter}");
  ScreenShots shots;
  REPOST();
  EXPECT_TRUE(shots.saw("Re-Posting Is Over"));
  // Fatal, because the snapshot that follows reads the reopened Ledger.
  ASSERT_NE(S().ws().area("Ledger"), nullptr);
  const Snapshot after = snapshot();
  EXPECT_EQ(after.accounts, before.accounts);
  // Compared as sorted copies, since the rebuilt receipts may stand in a different record order.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(after.ledger), sorted(before.ledger));
}

}  // namespace
}  // namespace bahi::test
