// Damaged companies met by the batch tool: each kind of damage gives its message, naming the file
// and the way to repair it, and exit status 1 from the reading (`tb`) or from the check; nothing
// crashes or aborts, and no file is changed by either.
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "sample/sample_company.h"
#include "session/session.h"
#include "support/app_fixture.h"

#ifdef BAHI_BOOKS_TOOL
namespace bahi::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the bytes compare exactly. A file that cannot be opened
// gives an empty string and no error.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
// the bytes are written out before the tool is started on them.
void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }

// Reads four bytes, lowest first. Going through uint8_t keeps bytes from 0x80 up from being
// sign-extended, and the top byte is widened before its shift so that it cannot run into the sign
// bit of an int. The bytes 80 96 98 00 give 0x00989680, which is 10000000. The caller must see to
// it that at + 3 lies inside the string.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) { return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8); }

// Offset of a field's descriptor and of its bytes in a record.
struct FieldAt {
  // descriptor counts from the start of the file, offset from the start of a record, where byte 0
  // is the deletion flag.
  size_t descriptor = 0, offset = 0, len = 0;
};
// Walks the 32-byte descriptors from byte 32 up to the carriage return that ends them, adding up
// the widths on the way. Offsets start at 1, after the deletion flag: behind fields of 4 and 10
// bytes the third field lies at 15. An unknown name fails the test but does not stop it, and the
// caller goes on with zeros.
FieldAt fieldAt(const std::string& b, const std::string& name) {
  size_t off = 1;
  for (size_t i = 32; i + 32 <= b.size() && b[i] != '\r'; i += 32) {
    const size_t len = static_cast<uint8_t>(b[i + 16]);
    // The name ends at its first zero byte, so building a string from the pointer drops the
    // padding behind it.
    if (std::string(b.c_str() + i) == name) return {i, off, len};
    off += len;
  }
  ADD_FAILURE() << "no field " << name;
  return {};
}

// Overwrites the field in every n-th record.
void everyNth(const std::string& path, const std::string& field, size_t n, const std::string& value) {
  std::string b = bytesOf(path);
  const uint32_t count = le32(b, 4);
  const uint16_t header = le16(b, 8), length = le16(b, 10);
  const FieldAt f = fieldAt(b, field);
  // Record 0 is the first one hit; with n = 7 the next are 7 and 14. n must not be 0, or the loop
  // would not advance.
  for (uint32_t r = 0; r < count; r += static_cast<uint32_t>(n)) {
    std::string v = value;
    // Padding or cutting to the field's width keeps the file's length and the place of all later
    // records, so the value is the only damage done.
    v.resize(f.len, ' ');
    b.replace(header + r * length + f.offset, f.len, v);
  }
  put(path, b);
}

// Maps each file name to its bytes, so a file that is added, removed or altered makes two results
// differ. Lock files are left out, since their coming and going does not count as a change to the
// books.
std::map<std::string, std::string> contents(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() != ".LCK") out[e.path().filename().string()] = bytesOf(e.path().string());
  return out;
}

struct ToolRun {
  int status = -1;  // the exit status; -1 when the tool did not exit by itself
  std::string output;
};
// Runs the tool through the shell and collects both output streams in one string. The output file
// lies beside the company's folder, not in it, so contents() does not see it.
ToolRun books(const std::string& dir, const std::string& command) {
  const std::string out = dir + ".out";
  const int st = std::system((std::string(BAHI_BOOKS_TOOL) + " " + dir + " " + command + " >" + out + " 2>&1").c_str());
  ToolRun r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.output = bytesOf(out);
  fs::remove(out);
  return r;
}

}  // namespace

// One sample company is made and serves as the template. Each case damages a fresh copy of it, so
// no damage carries over to the next case.
TEST(DamagedBooks, EachDamageIsToldByNameAndNothingIsChanged) {
  AppFixture app;
  sample::Options o;
  o.vouchers = 200;
  o.parties = 20;
  o.items = 10;
  o.seed = 4;
  o.quiet = true;
  ASSERT_TRUE(sample::makeSampleCompany(o).ok());
  // The tables are closed first, so that the folder is not copied while this process still has
  // them open.
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  const std::string templ = app.dir();

  // A tbStatus of 0 with a checkStatus of 1 stands for damage that the trial balance reads past
  // and the check alone reports.
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> damage;
    int tbStatus;        // from reading the trial balance
    int checkStatus;     // from the check
    const char* message; // in what the tool says (the failing one of the two)
  };
  auto file = [](const std::string& dir, const char* name) { return dir + "/" + name; };
  const std::vector<Case> cases = {
      {"a folder without a company", [&](const std::string& d) { for (const auto& e : fs::directory_iterator(d)) fs::remove(e.path()); },
       1, 1, "COFILE.DBF"},
      {"a table cut in half",
       [&](const std::string& d) { std::string b = bytesOf(file(d, "LEGER001.DBF")); put(file(d, "LEGER001.DBF"), b.substr(0, b.size() / 2)); },
       1, 1, "File LEGER001.DBF Cannot Be Opened;LEGER001.DBF: the header counts"},
      {"a record count beyond the file",
       [&](const std::string& d) { std::string b = bytesOf(file(d, "LEGER001.DBF")); b.replace(4, 4, std::string("\x80\x96\x98\x00", 4)); put(file(d, "LEGER001.DBF"), b); },
       1, 1, "Restore The Company From A Backup"},
      {"an impossible header length",
       [&](const std::string& d) { std::string b = bytesOf(file(d, "LEGER001.DBF")); b[8] = 7; b[9] = 0; put(file(d, "LEGER001.DBF"), b); },
       1, 1, "header length 7 is impossible"},
      {"a field of another type",
       [&](const std::string& d) { std::string b = bytesOf(file(d, "LEGER001.DBF")); b[fieldAt(b, "AMOUNT").descriptor + 11] = 'Q'; put(file(d, "LEGER001.DBF"), b); },
       1, 1, "field AMOUNT is of type Q where the books keep type N"},
      {"a field of no width",
       [&](const std::string& d) { std::string b = bytesOf(file(d, "LEGER001.DBF")); b[fieldAt(b, "ACT1").descriptor + 16] = 0; put(file(d, "LEGER001.DBF"), b); },
       1, 1, "field ACT1 has length 0"},
      {"text in a numeric field", [&](const std::string& d) { everyNth(file(d, "LEGER001.DBF"), "AMOUNT", 7, "abc"); },
       0, 1, "field AMOUNT: \"abc"},
      {"a deletion flag of neither kind",
       [&](const std::string& d) {
         std::string b = bytesOf(file(d, "LEGER001.DBF"));
         // A record's first byte is its deletion flag, found at header length + r * record length.
         // The character X has code 88, the number expected in the message. The count and lengths
         // can be read again in each round because the writes fall behind the header.
         for (uint32_t r = 0; r < le32(b, 4); r += 3) b[le16(b, 8) + r * le16(b, 10)] = 'X';
         put(file(d, "LEGER001.DBF"), b);
       },
       0, 1, "deletion flag 88 is neither blank nor *"},
      {"an index file of garbage",
       [&](const std::string& d) {
         std::string b = bytesOf(file(d, "LEGER001.CDX"));
         // The first 512 bytes stay as they were, so the damage starts behind them. The garbage
         // depends on the position alone and is therefore the same on every run; byte 512, for
         // one, becomes 0x9B.
         for (size_t i = 512; i < b.size(); ++i) b[i] = static_cast<char>((i * 2654435761u) >> 13);
         put(file(d, "LEGER001.CDX"), b);
       },
       1, 1, "Its Index File Is Damaged: Rebuild The Indexes (Re_index)"},
      {"an index file cut in half",
       [&](const std::string& d) { std::string b = bytesOf(file(d, "LEGER001.CDX")); put(file(d, "LEGER001.CDX"), b.substr(0, b.size() / 2)); },
       0, 1, "LEGER001.CDX"},
      {"an empty index file", [&](const std::string& d) { put(file(d, "LEGER001.CDX"), ""); }, 1, 1, "too short to be an index file"},
      {"a memo file cut in half",
       [&](const std::string& d) { std::string b = bytesOf(file(d, "REMRK001.FPT")); put(file(d, "REMRK001.FPT"), b.substr(0, b.size() / 2)); },
       1, 1, "REMRK001.FPT: the memo file is shorter than its header says"},
      {"a memo pointer beyond the memo file",
       [&](const std::string& d) {
         std::string b = bytesOf(file(d, "REMRK001.DBF"));
         const FieldAt f = fieldAt(b, "NARRATION");
         // Both forms point at 999999: a field 4 bytes wide takes it as a binary number, lowest
         // byte first (0x000F423F), a wider one as digits. The explicit length 4 keeps the closing
         // zero byte, which everyNth would otherwise replace with a blank.
         everyNth(file(d, "REMRK001.DBF"), "NARRATION", 4, f.len == 4 ? std::string("\x3f\x42\x0f\x00", 4) : "999999");
       },
       0, 1, "lies beyond the memo file's end"},
      {"a settings file with a 20 MB line",
       [&](const std::string& d) { std::ofstream(file(d, "PARAM001.INI"), std::ios::app) << std::string(20u << 20, 'X') << "\n"; },
       1, 1, "PARAM001.INI: settings file too large"},
      {"a lost table of the books", [&](const std::string& d) { fs::remove(file(d, "ACMST001.DBF")); }, 1, 1,
       "File ACMST001.DBF Is Missing;The Company Cannot Be Opened Without It"},
      {"an empty table file", [&](const std::string& d) { put(file(d, "ACMST001.DBF"), ""); }, 1, 1, "ACMST001.DBF: not a table"},
      {"a save log of garbage",
       [&](const std::string& d) { std::string b = bytesOf(file(d, "SAVES001.LOG")); b.replace(0, 64, std::string(64, 'U')); put(file(d, "SAVES001.LOG"), b); },
       1, 1, "SAVES001.LOG is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    for (const auto& e : fs::directory_iterator(templ)) fs::copy(e.path(), d.path() + "/" + e.path().filename().string());
    c.damage(d.path());
    // Taken after the damage, because the damaged state is what both commands must leave alone.
    const auto before = contents(d.path());
    const ToolRun tb = books(d.path(), "tb");
    const ToolRun check = books(d.path(), "check");
    EXPECT_EQ(tb.status, c.tbStatus) << tb.output;
    EXPECT_EQ(check.status, c.checkStatus) << check.output;
    // The reading's output is used when the reading failed, otherwise the check's, so each case
    // needs a single message.
    const std::string& told = tb.status != 0 ? tb.output : check.output;
    EXPECT_NE(told.find(c.message), std::string::npos) << told;
    // The C++ runtime prints this word when an exception escapes, so finding it means the tool
    // aborted and did not report the damage itself.
    EXPECT_EQ(told.find("terminate"), std::string::npos) << told;
    // One comparison after both runs covers them both. EXPECT_TRUE is used on the result so that a
    // failure does not print whole files.
    EXPECT_TRUE(contents(d.path()) == before) << "a file was changed";
  }
  // The sound company reads and checks clean.
  EXPECT_EQ(books(templ, "check").status, 0);
}

}  // namespace bahi::test
#endif
