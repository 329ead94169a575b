/*
 * Builds small sample companies from fixed seeds and holds their books against figures worked out
 * a second way: by recomputing the balances, by computing bill lines afresh, by building the
 * company twice and by the ledger program. These tests share the session behind S(), so each sets
 * up its AppFixture before it makes a company and then reads the tables through that session. The
 * last test needs no company: it runs the demo tool as a separate process and looks at its exit
 * status and error text.
 */
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "sample/books.h"
#include "sample/journal.h"
#include "sample/sample_company.h"
#include "sample/sample_internal.h"
#include "session/session.h"
#include "store/catalogue.h"
#include "support/app_fixture.h"
#include "posting/item_lines.h"
#include "posting/posting.h"
#include "posting/recompute.h"

using namespace bahi;
using bahi::test::AppFixture;

namespace {

struct Snapshot {
  std::map<std::string, std::string> balances;  // "A<code>" CURBAL, "G<group>" GRPTOT, "I<item>" CLQTY
};

// Walks three tables from top to end and leaves each standing at its end. The one-letter prefix
// keeps an account, a group and an item with the same code apart in the single map.
Snapshot snapshot() {
  Snapshot s;
  auto read = [&](const char* alias, const char* key, const char* value, const char* prefix) {
    engine::Table* t = S().ws().area(alias);
    EXPECT_TRUE(t->setOrder("").ok());
    EXPECT_TRUE(t->goTop().ok());
    while (!t->eof()) {
      s.balances[prefix + t->getStr(key)] = t->getNum(value).toString();
      EXPECT_TRUE(t->skip().ok());
    }
  };
  read("Acmast", "ACCODE", "CURBAL", "A");
  read("Group", "GRPNO", "GRPTOT", "G");
  read("Item", "ITEMCODE", "CLQTY", "I");
  return s;
}

// Reads in binary, 64 KB at a time. A file that cannot be opened gives an empty string, so callers
// must check for content as well as equality.
std::string slurp(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The size is the same for all tests here and only the seed varies.
sample::Options small(uint64_t seed) {
  sample::Options o;
  o.vouchers = 600;
  o.parties = 40;
  o.items = 30;
  o.seed = seed;
  o.quiet = true;
  return o;
}

}  // namespace

TEST(SampleCompany, RecomputingFindsNoDifferenceAndTheBooksBalance) {
  AppFixture app;
  ASSERT_TRUE(sample::makeSampleCompany(small(3)).ok());
  // Must come before recomputeAll(); taken later, it would compare the recomputed balances with
  // themselves.
  const Snapshot before = snapshot();
  auto r = posting::recomputeAll();
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(snapshot().balances, before.balances);
  // The trial balance nets to zero and agrees with every account's current balance.
  auto tb = sample::trialBalance(S().OCOMPANY.XFYTO);
  ASSERT_TRUE(tb.ok());
  Decimal total;
  for (const auto& l : *tb) {
    total = total + l.balance;
    // at() throws for a code that the snapshot lacks, so an account known only to the trial
    // balance fails the test too.
    EXPECT_EQ(before.balances.at("A" + l.code), l.balance.toString()) << l.code;
    EXPECT_EQ(posting::AC_CL_BAL(l.code, S().OCOMPANY.XFYTO), l.balance) << l.code;
  }
  EXPECT_TRUE(total.isZero()) << total.toString();
  // An empty trial balance would also net to zero, so a minimum size is asked for.
  EXPECT_GT(tb->size(), 20u);
  // Every table and index of the company is sound.
  for (const auto& table : companyTables()) {
    engine::Table* t = S().ws().area(table.alias);
    ASSERT_NE(t, nullptr) << table.alias;
    EXPECT_TRUE(t->check().ok()) << table.alias << ": " << t->check().message();
  }
}

// Takes the inputs of each stored bill line, computes the line again and expects the four stored
// results to match.
TEST(SampleCompany, BillLinesAreWhatTheItemGridWouldMakeOfThem) {
  AppFixture app;
  ASSERT_TRUE(sample::makeSampleCompany(small(5)).ok());
  engine::Table* t = S().ws().area("ItmTr");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->setOrder("").ok());
  int lines = 0;
  for (Status st = t->goTop(); st.ok() && !t->eof(); st = t->skip()) {
    const char book = t->getStr("BOOK")[0];
    // Lines of other books are passed over, as computeBillLine() is tried here on these six only.
    if (std::string("STstPp").find(book) == std::string::npos) continue;
    ++lines;
    // The line as the grid sees it when the bill is opened again, worked out afresh.
    posting::BillLine l;
    // Only the inputs are filled in; amount, tax, net and total are left for computeBillLine() to
    // work out.
    l.item = t->getStr("ITEMCODE");
    l.qty = t->getNum("QTY");
    l.rate = t->getNum("RATE");
    l.taxNo = t->getStr("TAXNO");
    l.taxRate = t->getNum("TAXRATE");
    l.discRate = t->getNum("DISCRATE");
    posting::computeBillLine(l, book, posting::vatSettingsFor(book));
    SCOPED_TRACE(std::string(1, book) + " " + t->getDate("VDATE").dmy() + " line " + t->getNum("SRNO").toString());
    EXPECT_EQ(t->getNum("AMOUNT"), l.amount);
    EXPECT_EQ(t->getNum("TAXAMT"), l.taxAmt);
    EXPECT_EQ(t->getNum("NET"), l.net);
    EXPECT_EQ(t->getNum("TOTAMT"), l.total);
    // Stops at the first bad line, since one wrong rule would otherwise be reported for hundreds
    // of them.
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(lines, 50);
}

TEST(SampleCompany, SameSeedSameBooks) {
  std::string first, second;
  // Each round has its own AppFixture, so the second company is built in a new session and not on
  // top of the first.
  for (std::string* out : {&first, &second}) {
    AppFixture app;
    ASSERT_TRUE(sample::makeSampleCompany(small(11)).ok());
    ASSERT_TRUE(sample::exportJournal(app.file("books.journal")).ok());
    *out = slurp(app.file("books.journal"));
  }
  EXPECT_EQ(first, second);
  // Two empty exports would be equal as well; this shows that vouchers were really written.
  EXPECT_NE(first.find("Voucher T/"), std::string::npos);
}

// ledger-cli computes every account's balance from the exported journal; they must be ours.
TEST(SampleCompany, LedgerCliAgreesAccountByAccount) {
  if (std::system("command -v ledger >/dev/null 2>&1") != 0) {
    // With CI set, a lacking ledger is a failure, so the comparison cannot be skipped there
    // unnoticed.
    if (std::getenv("CI")) FAIL() << "ledger is not installed";
    GTEST_SKIP() << "ledger is not installed";
  }
  AppFixture app;
  ASSERT_TRUE(sample::makeSampleCompany(small(5)).ok());
  const std::string journal = app.file("books.journal"), out = app.file("balances.txt");
  ASSERT_TRUE(sample::exportJournal(journal).ok());
  // Prints one line per account: full name, tab, quantity. The doubled backslashes leave \t and \n
  // for ledger to interpret, and the single quotes keep the shell away from the format's
  // parentheses.
  const std::string cmd = "ledger -f '" + journal + "' balance --flat --no-total --balance-format '%(account)\\t%(quantity(display_total))\\n' > '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::map<std::string, std::string> theirs;  // code: balance
  std::istringstream in(slurp(out));
  std::string line;
  while (std::getline(in, line)) {
    // The search for the colon runs backwards from the tab and so finds the last part of the
    // account name, whose first five characters are the code. "A:B:00012 Cash", a tab and "150"
    // give 12, which code5() puts back into the books' form.
    const size_t tab = line.find('\t'), colon = line.rfind(':', tab);
    ASSERT_NE(tab, std::string::npos) << line;
    if (colon == std::string::npos) continue;  // "Opening difference" and the like
    const std::string code = sample::code5(std::atoll(line.substr(colon + 1, 5).c_str()));
    // Both sides are brought to two decimals before becoming text, so that 150 and 150.00 count as
    // equal.
    theirs[code] = Decimal::parse(line.substr(tab + 1))->rescaled(2).toString();
  }
  auto tb = sample::trialBalance(S().OCOMPANY.XFYTO);
  ASSERT_TRUE(tb.ok());
  std::map<std::string, std::string> ours;
  for (const auto& l : *tb) ours[l.code] = l.balance.rescaled(2).toString();
  // Comparing whole maps also catches an account that only one side has.
  EXPECT_EQ(ours, theirs);
}

#ifdef BAHI_DEMO_TOOL
TEST(SampleTool, MakingAndExportingInOneCallIsRefusedWithTheUsage) {
  test::TempDir dir;
  const std::string out = dir.path() + "/err.txt";
  auto run = [&](const std::string& args) {
    // Standard output is thrown away and only the error stream is kept, so the usage text must
    // arrive there. Each call overwrites err.txt, which is why it is read straight after the run.
    int st = std::system((std::string(BAHI_DEMO_TOOL) + " " + dir.path() + "/books " + args + " >/dev/null 2>" + out).c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  for (const char* args : {"--vouchers 5 --export-journal j.txt", "--seed 3 --export-journal j.txt", "--company 1"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(args), 2);
    EXPECT_NE(test::readFile(out).find("usage: bahi-demo DIR"), std::string::npos);
  }
}
#endif
