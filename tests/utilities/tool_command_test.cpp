// bahi backup, restore and check from the command line: what they do, their exit statuses, the
// Owner password from a file, the company lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/table.h"
#include "posting/posting_fixture.h"
#include "store/params.h"
#include "store/passwords.h"
#include "support/app_fixture.h"
#include "tool_command.h"
#include "utilities/company_archive.h"

namespace bahi::test {
namespace {

namespace fs = std::filesystem;

// Runs the backup, restore and check commands inside the test process and looks at their exit
// status, their two output streams and the files they leave. ToolCommandTest posts fifteen
// vouchers into company 1 and closes its tables; run() then captures what runToolCommand prints.
// The tests expect 0 for success, 1 for a refusal or for findings, and 2 for wrong usage. A test
// that opens the books itself has to close them before the next command, unless it is the refusal
// that it wants.
std::string readFile(const std::string& path) {
  // Binary mode keeps newline translation out of the byte comparison of tables. A file that cannot
  // be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Ran {
  int status;
  std::string out, err;
};

Ran run(std::vector<std::string> args) {
  // The first element is the command's name and the rest are its arguments, so the list must not
  // be empty.
  const std::string name = args.front();
  args.erase(args.begin());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runToolCommand(name, args);
  // Ends both captures, in the order written since braces evaluate left to right. Both must end
  // before the next run, as gtest allows one capture of a stream at a time.
  Ran r{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
  return r;
}

class ToolCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    company_ = std::make_unique<PostingCompany>(app_);
    VoucherGenerator gen(21);
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(posting::saveVoucher(gen.makeAny(gen.date())).ok());
    // A table left open here would make the commands treat the company as in use and refuse with
    // status 1.
    ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  }
  void setOwnerPassword(const std::string& password) {
    auto hash = hashPassword(password);
    ASSERT_TRUE(hash.ok());
    // An ASSERT in a helper returns from the helper alone; the test that called it carries on.
    ASSERT_TRUE(setParams(1, [&](SettingsFile& f) { f.set("Main", "Password Owner", *hash); }).ok());
  }
  std::string passwordFile(const std::string& text) {
    // The counter gives each call its own file, so one test can hold a wrong and a right password.
    // The line break written after the text must not count as part of the password.
    const std::string path = spare_.file("pw-" + std::to_string(++files_));
    std::ofstream(path) << text << "\n";
    return path;
  }

  AppFixture app_;
  std::unique_ptr<PostingCompany> company_;
  TempDir spare_;
  int files_ = 0;
};

TEST_F(ToolCommandTest, BackupThenRestoreIntoAnEmptyFolder) {
  // The test does not create this folder; the backup has to.
  const std::string target = spare_.path() + "/night";
  Ran b = run({"backup", "1", "--dir", app_.dir(), "--to", target});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_NE(b.out.find("XCMP001.ZIP"), std::string::npos);
  ASSERT_TRUE(fs::exists(target + "/XCMP001.ZIP"));

  TempDir empty;
  Ran r = run({"restore", target + "/XCMP001.ZIP", "--dir", empty.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Restored files must equal the originals byte for byte, across tables, a memo file, settings
  // and the log.
  for (const char* f : {"LEGER001.DBF", "RPDEE001.DBF", "REMRK001.FPT", "PARAM001.INI", "SAVES001.LOG"})
    EXPECT_EQ(readFile(empty.file(f)), readFile(app_.file(f))) << f;

  Ran c = run({"check", "1", "--dir", empty.path()});
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_EQ(c.out, "");
}

TEST_F(ToolCommandTest, WrongUsageIsExitStatusTwo) {
  // Each row has a mistake in the command line itself, such as a bad code, an unknown option, an
  // option without its value or one argument too many. Status 2 sets these apart from refusals,
  // which give 1.
  const std::vector<std::vector<std::string>> wrong = {
      {"backup"},
      {"backup", "abc", "--dir", app_.dir()},
      {"backup", "1000", "--dir", app_.dir()},
      {"backup", "1", "--dir", app_.dir(), "--bogus", "x"},
      {"backup", "1", "--dir", app_.dir(), "--to"},
      {"backup", "7", "--dir", app_.dir()},  // no such company
      {"restore", spare_.path() + "/backup.zip", "--dir", app_.dir()},
      {"check", "1", "2", "--dir", app_.dir()},
      {"check", "1", "--dir", spare_.path() + "/missing"},
  };
  for (const auto& args : wrong) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_NE(r.err.find("usage: bahi"), std::string::npos);
  }
  // Help that was asked for is a success and goes to standard output, while the usage text after a
  // mistake goes to standard error.
  Ran help = run({"backup", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: bahi backup CODE"), std::string::npos);
  EXPECT_NE(toolUsage().find("bahi restore ARCHIVE"), std::string::npos);
}

TEST_F(ToolCommandTest, TheOwnerPasswordComesFromAFileAndAWrongOneIsRefused) {
  setOwnerPassword("s3cret");
  Ran wrong = run({"backup", "1", "--dir", app_.dir(), "--password-file", passwordFile("guess")});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("wrong Owner password"), std::string::npos);
  // A refused backup must leave no archive behind; this also proves that the one found further
  // down came from the right password.
  EXPECT_FALSE(fs::exists(app_.file("XCMP001.ZIP")));
  Ran missing = run({"backup", "1", "--dir", app_.dir(), "--password-file", spare_.path() + "/none"});
  // An unreadable password file counts as a refusal, not as wrong usage.
  EXPECT_EQ(missing.status, 1);
  Ran right = run({"backup", "1", "--dir", app_.dir(), "--password-file", passwordFile("s3cret")});
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_TRUE(fs::exists(app_.file("XCMP001.ZIP")));
  // The restore asks the password of the company it replaces.
  Ran restore = run({"restore", app_.file("XCMP001.ZIP"), "--dir", app_.dir(), "--password-file", passwordFile("guess")});
  EXPECT_EQ(restore.status, 1);
}

TEST_F(ToolCommandTest, WhileAnotherCopyHasTheCompanyOpenTheToolsRefuse) {
  // Made while nothing holds the company, so the restore below has a real archive and its refusal
  // can be put down to the open table.
  ASSERT_EQ(run({"backup", "1", "--dir", app_.dir()}).status, 0);
  auto other = engine::Table::open(app_.file("PARAM001.DBF"));
  ASSERT_TRUE(other.ok());
  for (const auto& args : std::vector<std::vector<std::string>>{{"restore", app_.file("XCMP001.ZIP"), "--dir", app_.dir()},
                                                                {"backup", "1", "--dir", app_.dir()}}) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find(utilities::kFileIsOpen), std::string::npos) << r.err;
  }
}

TEST_F(ToolCommandTest, CheckPrintsItsFindingsAndExitsWithOne) {
  ASSERT_TRUE(OPEN_FILES());
  appendRow("Acmast", {{"ACCODE", engine::Value(code5(kCash))}, {"ACNAME", engine::Value("CASH AGAIN")},
                       {"GRPNO", engine::Value("231")}});
  // Closed again after planting the duplicate, or the check would be refused and never reach its
  // findings.
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  Ran c = run({"check", "1", "--dir", app_.dir()});
  // Findings share status 1 with refusals, so the text on standard output is what tells the two
  // apart.
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.out.find("Duplicate A/c Code " + code5(kCash)), std::string::npos) << c.out;
}

}  // namespace
}  // namespace bahi::test
