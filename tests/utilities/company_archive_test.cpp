// Backup and restore of a whole company, deleting it and its indexes: the round trip, the archives
// a restore must refuse whole, the company lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/table.h"
#include "posting/posting_fixture.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "support/app_fixture.h"
#include "utilities/company_archive.h"
#include "utilities/utilities_screen.h"

namespace bahi::test {
namespace {

namespace fs = std::filesystem;
using namespace utilities;

// Binary mode keeps every byte as stored, which the byte-for-byte comparisons need. A file that
// cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of a folder (hidden ones too) with the size and a hash of its bytes: "nothing in the
// folder changed".
std::map<std::string, std::string> folderContents(const std::string& dir) {
  // The map sorts by name, so two pictures of a folder compare equal whatever order the directory
  // is read in. Subfolders are noted but not entered.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string bytes = e.is_regular_file() ? readFile(e.path().string()) : "<not a file>";
    // The hash value is only good for comparing within one run, which is enough because both
    // pictures are taken in the same test.
    out[e.path().filename().string()] = std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

// A company with vouchers of every kind, narrations (the memo file), settings and a save log,
// closed again.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    company_ = std::make_unique<PostingCompany>(app_);
    VoucherGenerator gen(11);
    for (int i = 0; i < 30; ++i) {
      posting::Voucher v = gen.makeAny(gen.date());
      v.narration = "Narration of voucher " + std::to_string(i);
      ASSERT_TRUE(posting::saveVoucher(v).ok());
    }
    // The archive tools refuse a company whose tables are held open, so the session lets go of
    // them before a test starts.
    ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  }

  // A hostile or damaged archive of company 1 in a folder of its own, with the real list beside it.
  struct Member {
    std::string name;
    std::string bytes;
    // The Unix file type travels with the permissions, so a case can turn a member into a symbolic
    // link by giving another mode.
    unsigned mode = S_IFREG | 0644;
    bool cutShort = false;  // stored with the size and check sum of the whole, half of the data
  };
  // Writes the members as XCMP001.ZIP in a new numbered folder and returns that folder, ready to
  // be passed to restoreCompany as the source. Names are stored just as given, including ones a
  // normal backup would not write.
  std::string craftArchive(const std::vector<Member>& members) {
    const std::string dir = sources_.path() + "/crafted" + std::to_string(++crafted_);
    fs::create_directories(dir);
    // With a valid company list in place, a refusal has to come from the archive itself.
    fs::copy_file(app_.file("COFILE.DBF"), dir + "/COFILE.DBF");
    zipFile z = zipOpen64((dir + "/XCMP001.ZIP").c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(z, nullptr);
    for (const auto& m : members) {
      zip_fileinfo zi{};
      // Zip keeps the Unix mode in the upper 16 bits of the external attributes.
      zi.external_fa = static_cast<uLong>(m.mode) << 16;
      // In raw mode minizip stores the data as it comes and takes the size and check sum from the
      // caller on closing. That lets a member of 1000 bytes hold 500 and still claim 1000.
      const bool raw = m.cutShort;
      EXPECT_EQ(zipOpenNewFileInZip4_64(z, m.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, raw ? 0 : Z_DEFLATED,
                                        raw ? 0 : Z_DEFAULT_COMPRESSION, raw, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr,
                                        0, (3u << 8) | 20u, 0, 0),
                ZIP_OK);
      const std::string data = raw ? m.bytes.substr(0, m.bytes.size() / 2) : m.bytes;
      EXPECT_EQ(zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
      if (raw) {
        // The check sum covers the whole content, although only the first half was written.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(m.bytes.data()), static_cast<uInt>(m.bytes.size()));
        EXPECT_EQ(zipCloseFileInZipRaw64(z, m.bytes.size(), crc), ZIP_OK);
      } else {
        EXPECT_EQ(zipCloseFileInZip(z), ZIP_OK);
      }
    }
    // Closing writes the central directory, without which the file cannot be read as an archive.
    EXPECT_EQ(zipClose(z, nullptr), ZIP_OK);
    return dir;
  }

  // Declared before company_, which is built on it, so it is destroyed after it.
  AppFixture app_;
  std::unique_ptr<PostingCompany> company_;
  // Keeps backup targets and crafted archives out of the company folder, so they do not disturb
  // the pictures taken of that folder.
  TempDir sources_;
  int crafted_ = 0;
};

TEST_F(ArchiveTest, BackupThenRestoreIntoAnEmptyFolderGivesTheCompanyBackByteForByte) {
  const std::vector<std::string> files = GET_DBFILES(1);
  // Tables, the memo file, the settings file and the save log; never an index.
  for (const char* wanted : {"ACMST001.DBF", "LEGER001.DBF", "REMRK001.FPT", "PARAM001.INI", "SAVES001.LOG"})
    EXPECT_NE(std::find(files.begin(), files.end(), wanted), files.end()) << wanted;
  for (const auto& f : files) EXPECT_FALSE(f.ends_with(".CDX")) << f;

  // Neither of these two folders exists yet, so the backup has to create the whole path.
  const std::string target = sources_.path() + "/nightly/backups";
  auto where = backupCompany(1, target);
  ASSERT_TRUE(where.ok()) << where.status().message();
  EXPECT_EQ(*where, target);
  // The archive is left in the working folder as well as in the target, and both copies must be
  // identical.
  EXPECT_EQ(readFile(target + "/XCMP001.ZIP"), readFile(app_.file("XCMP001.ZIP")));
  EXPECT_EQ(readFile(target + "/COFILE.DBF"), readFile(app_.file("COFILE.DBF")));
  // Info-ZIP's own test of the archive.
  auto tested = runProgram({kUnzipProgram, "-tqq", target + "/XCMP001.ZIP"});
  ASSERT_TRUE(tested.ok());
  // Unzip exits with 0 when it finds no error in the archive.
  EXPECT_EQ(*tested, 0);

  const std::string original = app_.dir();
  {
    // The second fixture brings an empty folder of its own, and the restore puts the company there
    // while the original files stay available for comparison.
    AppFixture elsewhere;
    ASSERT_TRUE(restoreCompany(1, target).ok());
    for (const auto& f : files) EXPECT_EQ(readFile(elsewhere.file(f)), readFile(original + "/" + f)) << f;
    // Company 1 was not created in this folder, so its name and year must have come with the
    // backup.
    auto entry = readCompanyEntry(elsewhere.dir(), 1);
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry->name, "POSTING TEST");
    EXPECT_EQ(entry->from, D(2026, 4, 1));
    EXPECT_EQ(entry->to, D(2027, 3, 31));
    // No work folder is left, and the restored company opens (its indexes are built on the way).
    for (const auto& e : fs::directory_iterator(elsewhere.dir()))
      EXPECT_FALSE(e.is_directory()) << e.path();
    ASSERT_TRUE(selectCompany(1).ok());
    ASSERT_TRUE(OPEN_FILES());
    // One live row in any of the three tables is enough, since the kinds of voucher generated
    // decide which of them are filled.
    EXPECT_EQ(liveRows("RPDee") + liveRows("PSTrn") + liveRows("Ledger") > 0, true);
    ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  }
}

TEST_F(ArchiveTest, ABackupToTheWorkingDirectoryCopiesNothing) {
  auto where = backupCompany(1, app_.dir());
  ASSERT_TRUE(where.ok());
  EXPECT_EQ(*where, app_.dir());
  // The archive written here already is the backup, as source and target are the same folder.
  EXPECT_TRUE(fs::exists(app_.file("XCMP001.ZIP")));
}

TEST_F(ArchiveTest, RestoreOverTheCompanyReplacesItsFilesAndDropsItsIndexesAndSaveLog) {
  ASSERT_TRUE(backupCompany(1, sources_.path()).ok());
  const std::string ledgerBefore = readFile(app_.file("LEGER001.DBF"));
  // Later work that the restore takes back.
  ASSERT_TRUE(OPEN_FILES());
  VoucherGenerator gen(99);
  ASSERT_TRUE(posting::saveVoucher(gen.make('A', gen.date())).ok());
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  // Makes sure that the extra voucher really changed the ledger; otherwise the comparison after
  // the restore would prove nothing.
  ASSERT_NE(readFile(app_.file("LEGER001.DBF")), ledgerBefore);

  ASSERT_TRUE(restoreCompany(1, sources_.path()).ok());
  EXPECT_EQ(readFile(app_.file("LEGER001.DBF")), ledgerBefore);
  // The old indexes describe rows that the restore has taken away, so they must be gone until
  // OPEN_FILES builds new ones.
  EXPECT_TRUE(GET_INDFILES(1).empty());
  ASSERT_TRUE(OPEN_FILES());
  EXPECT_FALSE(GET_INDFILES(1).empty());
  expectBalancesConsistent("after the restore");
}

TEST_F(ArchiveTest, HostileOrDamagedArchivesAreRefusedWholeAndNothingChanges) {
  // The cases carry real table and settings bytes, so that the name, type or length of a member is
  // what gets it refused.
  const std::string table = readFile(app_.file("ACMST001.DBF"));
  const std::string settings = readFile(app_.file("PARAM001.INI"));
  struct Case {
    const char* what;
    std::vector<Member> members;
  };
  // Several cases put a good member before the bad one: a restore that unpacked as it went would
  // already have written the good one. The repeated member differs only in the case of its
  // letters, which must still count as the same file.
  const std::vector<Case> cases = {
      {"a path up and out", {{"ACMST001.DBF", table}, {"../x", "outside"}}},
      {"an absolute path", {{"/tmp/ACMST001.DBF", table}}},
      {"a folder in the name", {{"sub/ACMST001.DBF", table}}},
      {"a symbolic link", {{"PARAM001.INI", settings}, {"LEGER001.DBF", "/etc/passwd", S_IFLNK | 0777}}},
      {"another company's file", {{"ACMST001.DBF", table}, {"ACMST002.DBF", table}}},
      {"the company list", {{"COFILE.DBF", table}}},
      {"an index file", {{"ACMST001.CDX", table}}},
      {"a hidden name", {{".ACMST001.DBF", table}}},
      {"a member twice", {{"ACMST001.DBF", table}, {"acmst001.dbf", table}}},
      {"a member cut short", {{"PARAM001.INI", settings}, {"ACMST001.DBF", table, S_IFREG | 0644, true}}},
      {"nothing at all", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = craftArchive(c.members);
    const auto before = folderContents(app_.dir());
    const auto sourceBefore = folderContents(sources_.path());
    Status st = restoreCompany(1, source);
    EXPECT_FALSE(st.ok());
    // A match at position 0 means that the message starts with this text; more detail may follow
    // it.
    EXPECT_EQ(st.message().rfind(kRestoreFailed, 0), 0u) << st.message();
    EXPECT_EQ(folderContents(app_.dir()), before);
    // From the folder of the crafted archive, ../x would land here.
    EXPECT_FALSE(fs::exists(sources_.path() + "/x"));
    EXPECT_FALSE(fs::exists("/tmp/ACMST001.DBF"));
  }
  // The second restore checks the same way before unzip sees the archive.
  const std::string source = craftArchive({{"ACMST001.DBF", table}, {"../x", "outside"}});
  const auto before = folderContents(app_.dir());
  EXPECT_FALSE(restoreCompany(1, source, Extractor::InfoZip).ok());
  EXPECT_EQ(folderContents(app_.dir()), before);
}

TEST_F(ArchiveTest, AnArchiveThatIsNotThereIsNotAvailable) {
  Status st = restoreCompany(1, sources_.path());
  // A missing archive has its own code and message, distinct from the failure reported for a bad
  // one.
  EXPECT_EQ(st.code(), Code::NotFound);
  EXPECT_EQ(st.message(), kBackupNotAvailable);
}

TEST_F(ArchiveTest, TheSecondRestoreExtractsWithUnzip) {
  ASSERT_TRUE(backupCompany(1, sources_.path()).ok());
  const std::string ledger = readFile(app_.file("LEGER001.DBF"));
  // With the files gone first, the ledger read below can only have come out of the archive.
  ASSERT_TRUE(deleteCompanyFiles(1).ok());
  ASSERT_TRUE(restoreCompany(1, sources_.path(), Extractor::InfoZip).ok());
  EXPECT_EQ(readFile(app_.file("LEGER001.DBF")), ledger);
}

TEST_F(ArchiveTest, AFailedBackupSaysSoAndKeepsTheOlderArchive) {
  ASSERT_TRUE(backupCompany(1).ok());
  const std::string older = readFile(app_.file("XCMP001.ZIP"));
  // A member that cannot be read: the memo file has become a folder.
  fs::remove(app_.file("REMRK001.FPT"));
  // A folder cannot be read as a file even by root, whom a permission bit would not stop.
  fs::create_directory(app_.file("REMRK001.FPT"));
  auto where = backupCompany(1, sources_.path());
  ASSERT_FALSE(where.ok());
  EXPECT_EQ(where.status().message().rfind(kFailedToBackup, 0), 0u) << where.status().message();
  // The older archive may be replaced only once the new one is complete, so a failure halfway
  // leaves it as it was.
  EXPECT_EQ(readFile(app_.file("XCMP001.ZIP")), older);
  EXPECT_FALSE(fs::exists(sources_.path() + "/XCMP001.ZIP"));
  for (const auto& e : fs::directory_iterator(app_.dir()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(ArchiveTest, WhileAnotherCopyHasTheCompanyOpenEveryWholeCompanyToolIsRefused) {
  // A good archive is in place, so the restore below is refused because of the lock and not for
  // want of a backup.
  ASSERT_TRUE(backupCompany(1, sources_.path()).ok());
  // Another copy of the program: it keeps the company's PARAM table open shared.
  auto other = engine::Table::open(app_.file("PARAM001.DBF"));
  ASSERT_TRUE(other.ok());
  const auto before = folderContents(app_.dir());
  // All four calls run while the list is being built, before the first status is checked, so the
  // folder comparison after the loop covers them all.
  for (Status st : {restoreCompany(1, sources_.path()), deleteCompanyFiles(1), deleteIndexFiles(1),
                    backupCompany(1, sources_.path()).status()}) {
    EXPECT_EQ(st.code(), Code::Locked);
    EXPECT_EQ(st.message(), kFileIsOpen);
  }
  EXPECT_EQ(folderContents(app_.dir()), before);
  // Destroying the table closes it, and the same tool that was refused a moment ago must now
  // succeed.
  other->reset();
  EXPECT_TRUE(deleteIndexFiles(1).ok());
}

TEST_F(ArchiveTest, DeletingACompanyErasesOnlyItsOwnFiles) {
  // Files of other names that merely end in the code stay.
  std::ofstream(app_.file("SALES001.DBF")) << "keep";
  std::ofstream(app_.file("TAB001.DBF")) << "keep";
  ASSERT_TRUE(deleteCompanyFiles(1).ok());
  EXPECT_TRUE(GET_DBFILES(1).empty());
  EXPECT_TRUE(GET_INDFILES(1).empty());
  EXPECT_FALSE(fs::exists(app_.file("PARAM001.DBF")));
  EXPECT_TRUE(fs::exists(app_.file("SALES001.DBF")));
  EXPECT_TRUE(fs::exists(app_.file("TAB001.DBF")));
  // The name stays in the list until asked to go.
  EXPECT_TRUE(readCompanyEntry(app_.dir(), 1).ok());
  // Erasing the files and removing the list entry are separate steps, so a caller who wants both
  // has to make both calls.
  ASSERT_TRUE(removeFromCompanyList(1).ok());
  EXPECT_EQ(readCompanyEntry(app_.dir(), 1).status().code(), Code::NotFound);
}

TEST_F(ArchiveTest, TheSpecialRestoreRenamesEveryFileToTheNewCode) {
  ASSERT_TRUE(backupCompany(1, sources_.path()).ok());
  const std::string ledger = readFile(app_.file("LEGER001.DBF"));
  // This entry, not the one saved with the backup, is what the list must show for company 5.
  CompanyEntry entry{5, "FROM ELSEWHERE", D(2026, 4, 1), D(2027, 3, 31)};
  ASSERT_TRUE(restoreCompanyAs(1, sources_.path(), 5, entry).ok());
  // Only the name changes, from LEGER001 to LEGER005; the bytes stay the same.
  EXPECT_EQ(readFile(app_.file("LEGER005.DBF")), ledger);
  EXPECT_TRUE(fs::exists(app_.file("PARAM005.INI")));
  // This prefix has digits of its own: F402001 must become F402005, with only the last three
  // digits replaced.
  EXPECT_TRUE(fs::exists(app_.file("F402005.DBF")));
  auto listed = readCompanyEntry(app_.dir(), 5);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->name, "FROM ELSEWHERE");
  // Company 1 is untouched.
  EXPECT_EQ(readFile(app_.file("LEGER001.DBF")), ledger);
}

TEST_F(ArchiveTest, TheSecondBackupRunsZipAndKeepsNarrationsAndSettings) {
  const std::string target = sources_.path() + "/b2";
  // The path is typed into an entry field, so a longer temporary path stops the test here instead
  // of being cut.
  ASSERT_LE(target.size(), 40u);
  // F12 sits between the two Enters so that the picture is taken while the closing message waits
  // for a key.
  app_.addKeys(target + "{Enter}{F12}{Enter}");
  ScreenShots shots;
  BKUP2_COMP(1);
  EXPECT_TRUE(shots.saw(kBackupOverOn + target)) << (shots.shots.empty() ? "" : shots.shots.back());
  auto members = companyArchiveMembers(target + "/XCMP001.ZIP", 1);
  ASSERT_TRUE(members.ok()) << members.status().message();
  for (const char* wanted : {"LEGER001.DBF", "REMRK001.FPT", "PARAM001.INI"})
    EXPECT_NE(std::find(members->begin(), members->end(), wanted), members->end()) << wanted;
  EXPECT_EQ(readFile(target + "/COFILE.DBF"), readFile(app_.file("COFILE.DBF")));
  const std::string ledger = readFile(app_.file("LEGER001.DBF"));
  // Completes the round trip through the outside programs: packed by zip, unpacked by unzip.
  ASSERT_TRUE(restoreCompany(1, target, Extractor::InfoZip).ok());
  EXPECT_EQ(readFile(app_.file("LEGER001.DBF")), ledger);
}

TEST_F(ArchiveTest, FormattingAFloppyAlwaysReportsTheError) {
  // The first Enter goes on to the error box, F12 pictures it and the second Enter closes it.
  app_.addKeys("{Enter}{F12}{Enter}");
  ScreenShots shots;
  FLPY_FRMT();
  EXPECT_TRUE(shots.saw("Error in Formatting Disk !!"));
}

}  // namespace
}  // namespace bahi::test
