/*
 * Checks a company's files on disk: the table catalogue, creating, opening, re-indexing and
 * upgrading them, the retry helpers, and how new companies get their codes. Most tests choose the
 * company in the session state with useCompany, call CREATE_FILES, and then OPEN_FILES, RE_INDEX
 * or CHECK_UPDATE, which take the company from that state and not from an argument. Damage is
 * staged by removing or replacing files between these calls, and the directory's bytes are often
 * compared before and after. Where a second user is needed, a forked child process plays that
 * part.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "store/params.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "store/retry.h"
#include "store/company_list.h"
#include "support/app_fixture.h"

using namespace bahi;
using bahi::test::AppFixture;

namespace {

// Fills in the session's current company, which CREATE_FILES, OPEN_FILES and RE_INDEX work on. It
// makes no files, and it is called after the AppFixture is built.
void useCompany(int code) {
  TCompany& c = S().OCOMPANY;
  c.XCMPCODE = code;
  c.XCONAME = "RAVI TRADERS";
  c.XFYFROM = *Date::fromYmd(2026, 4, 1);
  c.XFYTO = *Date::fromYmd(2027, 3, 31);
}

// Takes a snapshot of the directory as file name to whole contents. Names starting with a dot are
// left out, so hidden temporary files do not count as changes.
std::map<std::string, std::string> companyFiles(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string()[0] != '.') out[e.path().filename().string()] = test::readFile(e.path().string());
  return out;
}


}  // namespace

TEST(Catalogue, RecordLengthsAndTags) {
  // The record lengths every program that shares these files relies on.
  std::map<std::string, uint32_t> want = {
      {"PARAM", 156}, {"MACRO", 161}, {"GROUP", 82},  {"ACMST", 362}, {"AREA", 36},  {"TAX", 33},
      {"ITGRP", 46},  {"ITEM", 186},  {"GODWN", 25},  {"ITMOP", 24},  {"LEGER", 102}, {"ITMTR", 224},
      {"RPDEE", 133}, {"REMRK", 23},  {"PSTRN", 352}, {"BILSL", 44},  {"TRNAC", 39},  {"FORML", 20},
      {"FRMTR", 30},  {"F402", 613},  {"RFORM", 270}, {"CHQUE", 241}};
  ASSERT_EQ(companyTables().size(), 22u);
  for (const auto& t : companyTables()) {
    // A DBF record starts with one byte for the deletion mark, so the count begins at 1: GODWN's
    // 25 bytes are that mark and 24 bytes of fields.
    uint32_t len = 1;
    for (const auto& f : t.fields) len += static_cast<uint32_t>(f.len);
    // A prefix absent from the map reads as 0 here, so an unexpected table fails the comparison
    // and is not passed over.
    EXPECT_EQ(len, want[t.prefix]) << t.prefix;
  }
  // The company code is padded to three digits, which keeps 7 and 70 apart as 007 and 070.
  EXPECT_EQ(tableFileName("ACMST", 7), "ACMST007.DBF");
  EXPECT_EQ(tableFileName("ACMST", 70), "ACMST070.DBF");
  EXPECT_EQ(reindexOrder().size(), 20u);
}

TEST(CompanyFiles, CreateMakesEveryTableWithItsTagsAndTheGroupTemplate) {
  AppFixture app;
  // A group template in the working directory, in the case a user might give it.
  ASSERT_TRUE(engine::Table::create(app.file("Group.dbf"), findTable("GROUP")->fields).ok());
  {
    auto g = engine::Table::open(app.file("Group.dbf"));
    ASSERT_TRUE(g.ok());
    for (const char* no : {"1", "2", "23"}) {
      ASSERT_TRUE((*g)->append().ok());
      ASSERT_TRUE((*g)->put("GRPNO", engine::Value(no)).ok());
      ASSERT_TRUE((*g)->put("GRPDESC", engine::Value(std::string("GROUP ") + no)).ok());
    }
  }
  useCompany(12);
  ASSERT_TRUE(CREATE_FILES().ok());
  EXPECT_TRUE(std::filesystem::exists(app.file("PARAM012.INI")));
  EXPECT_TRUE(std::filesystem::exists(app.file("REMRK012.FPT")));
  EXPECT_FALSE(std::filesystem::exists(app.file("PARAM012.CDX")));
  EXPECT_FALSE(std::filesystem::exists(app.file("MACRO012.CDX")));  // its tags come at the first re-index
  for (const auto& spec : companyTables()) {
    engine::OpenOptions ro;
    // Opened read-only, so that looking at the tables cannot alter them before OPEN_FILES is
    // tried.
    ro.readOnly = true;
    auto t = engine::Table::open(companyFilePath(spec.prefix, 12), ro);
    ASSERT_TRUE(t.ok()) << spec.prefix << ": " << t.status().message();
    EXPECT_EQ((*t)->structure(), spec.fields) << spec.prefix;
    if (std::string(spec.prefix) != "MACRO") {
      std::vector<std::string> tags = (*t)->tagNames();
      ASSERT_EQ(tags.size(), spec.tags.size()) << spec.prefix;
      for (size_t i = 0; i < tags.size(); ++i) {
        std::string want = spec.tags[i].name;
        // The table reports its tag names in capitals while the catalogue may spell them
        // otherwise. The cast to unsigned char is needed because toupper is undefined for negative
        // char values.
        for (char& ch : want) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(tags[i], want) << spec.prefix;
        EXPECT_EQ((*t)->tagDef(tags[i])->keyExpr, spec.tags[i].key) << spec.prefix;
      }
    }
    Status st = (*t)->check();
    EXPECT_TRUE(st.ok()) << st.message();
  }
  ASSERT_TRUE(OPEN_FILES());
  EXPECT_EQ(S().ws().SELECT("Acmast"), 4);
  ASSERT_TRUE(S().ws().DBSELECTAREA("Group").ok());
  EXPECT_EQ(S().ws().ORDSETFOCUS(), "GRPNO");
  // The three groups written to the template above have been copied into the company's own table.
  EXPECT_EQ(S().ws().current()->knownCount(), 3u);
  // An existing table is never overwritten.
  EXPECT_EQ(CRET_("ACMST", 12).code(), Code::Exists);
}

TEST(CompanyFiles, OpeningCreatesOnlyWhatIsMissingAndRebuildsIndexes) {
  AppFixture app;
  useCompany(3);
  ASSERT_TRUE(CREATE_FILES().ok());
  // Two kinds of loss are staged: a whole MACRO table, which may be made again empty, and two
  // index files, which can be rebuilt from their tables.
  ASSERT_TRUE(std::filesystem::remove(app.file("MACRO003.DBF")));
  ASSERT_TRUE(std::filesystem::remove(app.file("ACMST003.CDX")));
  ASSERT_TRUE(std::filesystem::remove(app.file("LEGER003.CDX")));
  auto before = companyFiles(app.dir());
  ASSERT_TRUE(OPEN_FILES());
  auto after = companyFiles(app.dir());
  // The account and ledger tables may change because their indexes are rebuilt. Everything else
  // that was there must keep its bytes.
  for (const auto& [name, bytes] : before)
    if (name != "LEGER003.DBF" && name != "ACMST003.DBF") {
      EXPECT_EQ(after[name], bytes) << name << " changed";
    }
  EXPECT_TRUE(after.count("MACRO003.DBF") && after.count("ACMST003.CDX") && after.count("LEGER003.CDX"));
  EXPECT_EQ(S().ws().area("Ledger")->tagNames().size(), 7u);
}

// A table of the books that is gone (deleted, not restored) is reported and the company stays
// closed: made again empty, it would open the books with every account or voucher of it lost.
TEST(CompanyFiles, ALostTableOfTheBooksIsReportedNotMadeAgainEmpty) {
  AppFixture app;
  useCompany(4);
  ASSERT_TRUE(CREATE_FILES().ok());
  ASSERT_TRUE(std::filesystem::remove(app.file("ACMST004.DBF")));
  // Queued beforehand, because OPEN_FILES shows the message and waits for a key before it returns.
  app.keys().addKey(13);  // the message's button
  EXPECT_FALSE(OPEN_FILES());
  EXPECT_FALSE(std::filesystem::exists(app.file("ACMST004.DBF")));
  // A refused opening must not leave some of the tables open.
  EXPECT_EQ(S().ws().current(), nullptr);
}

// A hidden temporary copy left by a re-index whose process died is removed when the company is next
// opened; one of a live process (this one) is left alone.
TEST(CompanyFiles, OpeningRemovesWhatAKilledReindexLeftBehind) {
  AppFixture app;
  useCompany(6);
  ASSERT_TRUE(CREATE_FILES().ok());
  ASSERT_TRUE(GET_PARAM().ok());
  // The child exits at once and is then waited for, which gives a process id that no longer
  // belongs to a process. Without the wait it would linger as a zombie and its id would still be
  // in use.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  // The owner's process id is part of the temporary file's name, and it is the only part in which
  // these two names differ.
  const std::string left = app.file(".LEGER006.CDX.reindex." + std::to_string(dead) + ".1.tmp");
  const std::string mine = app.file(".LEGER006.CDX.reindex." + std::to_string(::getpid()) + ".1.tmp");
  std::ofstream(left) << "half an index";
  std::ofstream(mine) << "an index being written";
  ASSERT_TRUE(OPEN_FILES());
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(mine));
}

TEST(CompanyFiles, ReindexTwiceGivesTheSameFilesAndStampsTheDate) {
  AppFixture app;
  useCompany(5);
  ASSERT_TRUE(CREATE_FILES().ok());
  ASSERT_TRUE(GET_PARAM().ok());
  ASSERT_TRUE(OPEN_FILES());
  // Some data, one record deleted (it goes at the re-index).
  auto& ws = S().ws();
  ASSERT_TRUE(ws.DBSELECTAREA("Acmast").ok());
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(ws.DBAPPEND().ok());
    ASSERT_TRUE(ws.current()->put("ACCODE", engine::Value(accountCode(i))).ok());
    ASSERT_TRUE(ws.current()->put("ACNAME", engine::Value("ACCOUNT " + std::to_string(i))).ok());
  }
  // The last appended record is the current one, so account 3 is deleted and two accounts should
  // remain after the re-index.
  ASSERT_TRUE(ws.DBDELETE().ok());
  // Gives up the record locks held since the appends, before RE_INDEX needs the company to itself.
  ASSERT_TRUE(ws.DBUNLOCKALL().ok());
  ASSERT_TRUE(RE_INDEX());
  EXPECT_EQ(S().OCOMPANY.XINDEXDATE, S().today());
  EXPECT_EQ(readSettingsFile(paramFilePath(5))->get("Main", "Last Re-Index Date"), "15/12/2026");
  EXPECT_EQ(ws.area("Acmast")->knownCount(), 2u);
  // CREATE_FILES left MACRO without an index, so these two tags come from this re-index.
  EXPECT_EQ(ws.area("Macro")->tagNames().size(), 2u);
  EXPECT_GOLDEN("store/golden/reindex_progress.txt", app.keys().presented().dumpText());
  // Taken after the first run, when the deleted record is already gone. A second run then has
  // nothing to change, and each file except the .LCK ones must come out byte for byte the same.
  auto first = companyFiles(app.dir());
  ASSERT_TRUE(RE_INDEX());
  auto second = companyFiles(app.dir());
  for (const auto& [name, bytes] : first)
    if (name.find(".LCK") == std::string::npos) {
      EXPECT_EQ(second[name], bytes) << name;
    }
}

TEST(CompanyFiles, CompanyLockExcludesOtherUsers) {
  AppFixture app;
  useCompany(9);
  ASSERT_TRUE(CREATE_FILES().ok());
  // One pipe for each direction. The child reports each step with a letter and then blocks in read
  // until the parent answers, so the two processes move in a fixed order without sleeping.
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  // Another user opens the company...
  pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = OPEN_FILES();
    char c = ok ? 'o' : 'x';
    (void)!::write(toParent[1], &c, 1);
    (void)!::read(toChild[0], &c, 1);
    // The child's own tables must be closed before it asks for the company lock, as an open
    // company shuts that lock out.
    if (!S().ws().DBCLOSEALL().ok()) ::_exit(3);
    // ... then holds the company lock, as a re-index does.
    auto lock = LOCK_ALL_FILES(9, false);
    c = lock ? 'l' : 'x';
    (void)!::write(toParent[1], &c, 1);
    (void)!::read(toChild[0], &c, 1);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'o');
  // The child only has the company open here, and that alone is enough to refuse the lock.
  EXPECT_EQ(LOCK_ALL_FILES(9, false), nullptr);
  c = 'g';
  ASSERT_EQ(::write(toChild[1], &c, 1), 1);
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'l');
  app.keys().addKey(13);  // the dialog's button
  EXPECT_FALSE(OPEN_FILES());  // the company is not opened half-way
  EXPECT_EQ(S().ws().current(), nullptr);
  // Lets the child end. Its lock goes with the process, so once waitpid has returned the company
  // can be opened again.
  ASSERT_EQ(::write(toChild[1], &c, 1), 1);
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(OPEN_FILES());
}

TEST(CompanyFiles, StructureUpgradeKeepsRecordsAndLeavesTheOldFile) {
  AppFixture app;
  useCompany(4);
  ASSERT_TRUE(CREATE_FILES().ok());
  // An account master of an earlier version: no BANKCODE.
  auto fields = findTable("ACMST")->fields;
  // Relies on BANKCODE being the last field of the catalogue's ACMST. A field added after it would
  // be the one dropped here.
  fields.pop_back();
  std::filesystem::remove(app.file("ACMST004.CDX"));
  // The last argument lets create replace the table that CREATE_FILES has just made. The old index
  // is removed first, since it describes that table.
  ASSERT_TRUE(engine::Table::create(app.file("ACMST004.DBF"), fields, true).ok());
  {
    auto t = engine::Table::open(app.file("ACMST004.DBF"));
    ASSERT_TRUE(t.ok());
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE((*t)->append().ok());
      ASSERT_TRUE((*t)->put("ACCODE", engine::Value(accountCode(i))).ok());
      // The units are hundredths, so the balances are 10.50, 21.00 and 31.50.
      ASSERT_TRUE((*t)->put("CURBAL", engine::Value(Decimal::fromUnits(i * 1050, 2))).ok());
      if (i == 2) {
        ASSERT_TRUE((*t)->remove().ok());
      }
    }
  }
  std::string old = test::readFile(app.file("ACMST004.DBF"));
  {
    // The upgrade runs while the company lock is held. The braces release it before the table is
    // opened and before the lock is taken again below.
    auto lock = LOCK_ALL_FILES(4, false);
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(CHECK_UPDATE().ok());
  }
  EXPECT_EQ(test::readFile(app.file("ACMST004.OLD")), old);
  engine::OpenOptions ro;
  ro.readOnly = true;
  // Without an index, skip() goes in record order: account 1 first, then account 3, as the deleted
  // account 2 was not carried over.
  ro.openIndex = false;
  auto t = engine::Table::open(app.file("ACMST004.DBF"), ro);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ((*t)->structure(), findTable("ACMST")->fields);
  EXPECT_EQ(*(*t)->lastRec(), 2u);
  EXPECT_EQ((*t)->getNum("CURBAL").toString(), "10.50");
  ASSERT_TRUE((*t)->skip().ok());
  EXPECT_EQ((*t)->getStr("ACCODE"), "    3");
  // The upgrade added this field, and the old records had no value for it, so it reads as zero.
  EXPECT_TRUE((*t)->getNum("BANKCODE").isZero());
  // A company already current passes without any file changing.
  auto before = companyFiles(app.dir());
  {
    auto lock = LOCK_ALL_FILES(4, false);
    ASSERT_TRUE(CHECK_UPDATE().ok());
  }
  auto after = companyFiles(app.dir());
  for (const auto& [name, bytes] : before)
    if (name.find(".LCK") == std::string::npos) {
      EXPECT_EQ(after[name], bytes) << name;
    }
}

TEST(CompanyFiles, RetryHelpers) {
  AppFixture app;
  app.noRetryWait();
  int tries = 0;
  EXPECT_TRUE(NETTRY(15, [&] { return ++tries == 5; }));
  EXPECT_EQ(tries, 5);
  tries = 0;
  EXPECT_FALSE(NETTRY(15, [&] { ++tries; return false; }));
  EXPECT_EQ(tries, 31);  // 15 seconds at half-second intervals, and the first try
  tries = 0;
  int asked = 0;
  // One second gives three tries: one at once and two at half-second intervals. The first answer
  // is yes and starts another round, the second is no, so there are 2 questions and 6 tries.
  EXPECT_FALSE(NETTRYUI(1, [&] { ++tries; return false; }, [&] { return ++asked < 2; }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(tries, 6);
  // The question the user sees, answered "No".
  app.keys().addScript("{Right}{Enter}");
  EXPECT_FALSE(askRetryWrite());
  // No keys left: the dialog waits, as a user sees it.
  EXPECT_TRUE(test::runUntilKeysRunOut([] { askRetryLock(); }));
  EXPECT_NE(app.keys().presented().dumpText().find("Retry Lock For Editing ?"), std::string::npos);
}

TEST(CompanyFiles, RetriesWaitOnlyForLocksOthersHold) {
  AppFixture app;
  app.noRetryWait();
  struct Case {
    Code failure;
    int expectedTries;  // the quick tries, then 15 seconds of half-second tries, when it is a lock
  };
  // A held lock gets 200 quick tries and 31 slow ones, 231 in all, before the user is asked.
  // Corrupt and Io failures will not pass by waiting, so they come back after one try with no
  // question.
  for (const Case& c : {Case{Code::Locked, 200 + 31}, Case{Code::Corrupt, 1}, Case{Code::Io, 1}}) {
    int tries = 0, asked = 0;
    Status st = retryWhileLocked(
        [&] {
          ++tries;
          return Status(c.failure, "refused");
        },
        [&] {
          ++asked;
          return false;
        });
    // The caller gets the original failure code back, even after the user has declined to go on.
    EXPECT_EQ(st.code(), c.failure);
    EXPECT_EQ(tries, c.expectedTries) << codeName(c.failure);
    EXPECT_EQ(asked, c.failure == Code::Locked ? 1 : 0);
  }
  // A lock freed during the quick tries is taken without a half-second wait.
  int tries = 0;
  EXPECT_TRUE(retryWhileLocked([&] { return ++tries < 3 ? Status(Code::Locked, "held") : OkStatus(); }, [] { return false; }).ok());
  EXPECT_EQ(tries, 3);
}

TEST(CompanyList, TwoProcessesAddingCompaniesGetTwoCodes) {
  AppFixture app;
  // Files of code 2 already lie in the folder (copied in by hand): that code is skipped.
  test::writeFile(app.file("PARAM002.INI"), "#Do Not Change This File\r\n");
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child hands its code back as its exit status, with 0 for failure. That works because the
    // codes expected here, 1 and 3, fit in the one byte an exit status carries.
    auto code = createCompany("CHILD & CO", *Date::fromYmd(2026, 4, 1), *Date::fromYmd(2027, 3, 31));
    ::_exit(code.ok() ? *code : 0);
  }
  auto mine = createCompany("PARENT TRADERS", *Date::fromYmd(2026, 4, 1), *Date::fromYmd(2027, 3, 31));
  ASSERT_TRUE(mine.ok()) << mine.status().message();
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  int theirs = WEXITSTATUS(st);
  EXPECT_NE(theirs, 0);
  EXPECT_NE(*mine, theirs);
  // Either process may be first, so both orders are accepted. Code 2 must not be given out, even
  // though the company list has no entry for it.
  EXPECT_TRUE((*mine == 1 && theirs == 3) || (*mine == 3 && theirs == 1)) << *mine << " " << theirs;
  EXPECT_EQ(test::readFile(app.file("PARAM002.INI")), "#Do Not Change This File\r\n");
  for (int code : {*mine, theirs}) {
    engine::OpenOptions ro;
    ro.readOnly = true;
    auto t = engine::Table::open(companyFilePath("ACMST", code), ro);
    ASSERT_TRUE(t.ok());
    EXPECT_TRUE((*t)->check().ok());
  }
  auto list = engine::Table::open(app.file("COFILE.DBF"));
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(*(*list)->lastRec(), 2u);
  EXPECT_TRUE((*list)->check().ok());
}

TEST(CompanyList, CodesStopAt999) {
  AppFixture app;
  ASSERT_TRUE(addCompanyEntry("FIRST", *Date::fromYmd(2026, 4, 1), *Date::fromYmd(2027, 3, 31)).ok());
  {
    auto list = engine::Table::open(app.file("COFILE.DBF"));
    ASSERT_TRUE(list.ok());
    ASSERT_TRUE((*list)->goTop().ok());
    // The record is locked before it is written, as the list is a shared table.
    ASSERT_TRUE((*list)->lockRecord(1).ok());
    // Only this one entry exists, yet the next code is refused: numbering goes on from the highest
    // code and does not go back to the free lower ones. 1000 would not fit the three digits of the
    // file names.
    ASSERT_TRUE((*list)->put("CMPCODE", engine::Value::number(999)).ok());
  }
  auto r = addCompanyEntry("ONE TOO MANY", *Date::fromYmd(2026, 4, 1), *Date::fromYmd(2027, 3, 31));
  EXPECT_EQ(r.status().code(), Code::Overflow);
  auto list = engine::Table::open(app.file("COFILE.DBF"));
  // The refusal comes without a half-made entry left in the list.
  EXPECT_EQ(*(*list)->lastRec(), 1u);
}
