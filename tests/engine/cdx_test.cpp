// The compound index file layer: reading files of other writers, tag management, sharing (lock,
// change counter, refresh) and the rules of the interface.
#include "engine/cdx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "engine/cdx_format.h"
#include "engine/cdx_keys.h"
#include "engine/file.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

// A failed open is only a non-fatal failure here and hands back null, so a caller has to check the
// pointer before using it.
std::unique_ptr<CdxFile> mustOpen(const std::string& path, bool writable) {
  auto r = CdxFile::open(path, writable);
  EXPECT_TRUE(r.ok()) << r.status().message();
  return r.ok() ? std::move(r.value()) : nullptr;
}

// The path must not exist yet, because create refuses an existing file; each test therefore works
// in its own TempDir.
std::unique_ptr<CdxFile> mustCreate(const std::string& path) {
  auto r = CdxFile::create(path);
  EXPECT_TRUE(r.ok()) << r.status().message();
  return r.ok() ? std::move(r.value()) : nullptr;
}

// Zero bytes go as well as blanks, and a key of nothing but padding becomes the empty string. That
// is why the blank room name shows up as " 42" in the lists below.
std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// "key recno" lines in tree order, keys without trailing blanks: what index_dump prints.
std::vector<std::string> walkText(CdxTag& tag, bool numeric = false) {
  std::vector<std::string> out;
  auto e = tag.first();
  EXPECT_TRUE(e.ok()) << e.status().message();
  // An empty tag is a success without an entry, so the loop does not run and the list stays empty.
  // A failed first() gives the same empty list, but with a test failure recorded.
  std::optional<CdxEntry> cur = e.ok() ? *e : std::nullopt;
  while (cur) {
    std::string k;
    if (numeric) {
      k = std::to_string(cdx::decodeIntegerKey(cur->key));
    } else {
      k = rstrip(cur->key);
    }
    out.push_back(k + " " + std::to_string(cur->recno));
    // The position is the entry itself, not a cursor: next() gets the current key and record
    // number and finds what follows them, which also tells equal keys apart.
    auto n = tag.next(*cur);
    EXPECT_TRUE(n.ok()) << n.status().message();
    // Without this break the next line would read the value of a failed result.
    if (!n.ok()) break;
    cur = *n;
  }
  return out;
}

std::vector<std::string> indexDump(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"index_dump"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  int rc = bahi::test::run(argv, &out, true);
  EXPECT_EQ(rc, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // index_dump prints the key, a blank and the record number; keys lose trailing blanks here.
    size_t sp = line.rfind(' ');
    // A line without a blank has no record number to split off and is kept whole.
    if (sp == std::string::npos) {
      lines.push_back(line);
      continue;
    }
    // The last blank is the separator, since keys may hold blanks themselves: "Dub", seven blanks
    // of padding and " 27" become "Dub 27", the same form walkText produces.
    lines.push_back(rstrip(line.substr(0, sp)) + line.substr(sp));
  }
  return lines;
}

// Without the fixture directory the path is empty; the tests run REQUIRE_FIXTURES first and so do
// not get that far.
std::string fixture(const std::string& rel) {
  std::string dir = bahi::test::foreignFixtures();
  return dir.empty() ? "" : dir + "/" + rel;
}

// Both FAIL and GTEST_SKIP return from the function they stand in, so this has to be used directly
// in a test body, before the first fixture is opened. Under CI absent fixtures count as a failure,
// so that these tests cannot drop out unnoticed; elsewhere they are skipped.
#define REQUIRE_FIXTURES()                                                   \
  do {                                                                       \
    if (bahi::test::foreignFixtures().empty()) {                             \
      if (bahi::test::underCi()) FAIL() << "foreign fixtures missing";       \
      GTEST_SKIP() << "foreign fixtures missing";                            \
    }                                                                        \
  } while (0)

// ---- files of other writers -------------------------------------------------------------------

TEST(CdxForeign, RoomsTagDirectoryAndExpressions) {
  REQUIRE_FIXTURES();
  auto f = mustOpen(fixture("rooms.cdx"), false);
  ASSERT_TRUE(f);
  // The rows are in name order because tagInfos() lists tags that way, and the loop below compares
  // by position.
  struct Want {
    const char* name;
    const char* key;
    const char* forText;
  } want[] = {
      {"AUDIO", "roomname", "TRIM(UPPER(facility))==\"AUDIO\""},
      {"FACILITY", "facility", ""},
      {"FILM", "roomname", "TRIM(UPPER(facility))==\"FILM\""},
      {"MAIN", "roomname", "TRIM(UPPER(facility))==\"MAIN\""},
      {"ROOMNAME", "roomname", ""},
  };
  auto infos = f->tagInfos();
  // Fatal on purpose: the loop indexes want by the size of infos, so a longer list would run past
  // the array.
  ASSERT_EQ(infos.size(), std::size(want));
  for (size_t i = 0; i < infos.size(); ++i) {
    EXPECT_EQ(infos[i]->name, want[i].name);
    EXPECT_EQ(infos[i]->keyExpr, want[i].key);
    EXPECT_EQ(infos[i]->forExpr, want[i].forText);
    EXPECT_EQ(infos[i]->keyLen, 10);
    EXPECT_FALSE(infos[i]->unique || infos[i]->candidate || infos[i]->descending);
  }
  // Tag names are looked up without regard to case.
  EXPECT_NE(f->tag("roomName"), nullptr);
  EXPECT_EQ(f->tag("NOSUCH"), nullptr);
  // 42 is the highest record number among this file's ROOMNAME entries.
  EXPECT_TRUE(f->check(42).ok()) << f->check(42).message();
}

TEST(CdxForeign, RoomsEntriesInTreeOrder) {
  REQUIRE_FIXTURES();
  auto f = mustOpen(fixture("rooms.cdx"), false);
  ASSERT_TRUE(f);
  // The order the DBD-XBase test suite expects for ROOMNAME: machine (byte) order, so a blank name
  // and " None" (leading blank) come first and "BAY 7" sorts before "Bay  1".
  const std::vector<std::string> roomname = {
      " 42",        " None 1",    "ADR-Foley 23", "AVID 40",    "BAY 7 41",   "Bay  1 2",    "Bay  2 4",
      "Bay  3 8",   "Bay  4 9",   "Bay  5 5",     "Bay  6 7",   "Bay  8 11",  "Bay 10 10",   "Bay 11 6",
      "Bay 12 13",  "Bay 14 3",   "Bay 15 14",    "Bay 16 15",  "Bay 17 16",  "Bay 18 17",   "Bay 19 26",
      "BullPen 36", "Celco 37",   "Dub 27",       "FILM 1 29",  "FILM 2 30",  "FILM 3 31",   "Flambe 28",
      "Gigapix 12", "MacGrfx 38", "Mach Rm 24",   "Mix A 18",   "Mix B 19",   "Mix C 20",    "Mix D 21",
      "Mix E 22",   "Mix F 33",   "Mix G 34",     "Mix H 35",   "Mix J 39",   "SCANNING 32", "Transfer 25"};
  CdxTag* t = f->tag("ROOMNAME");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(walkText(*t), roomname);
  // The same entries backwards.
  std::vector<std::string> back;
  auto e = t->last();
  ASSERT_TRUE(e.ok());
  for (std::optional<CdxEntry> cur = *e; cur;) {
    // Each entry goes in at the front, so a walk from last to first ends up in forward order and
    // can be compared with the same list.
    back.insert(back.begin(), rstrip(cur->key) + " " + std::to_string(cur->recno));
    auto p = t->prev(*cur);
    ASSERT_TRUE(p.ok()) << p.status().message();
    cur = *p;
  }
  EXPECT_EQ(back, roomname);
  // Partial-key seeks.
  auto lb = t->lowerBound("Mix");
  ASSERT_TRUE(lb.ok() && lb->has_value());
  // Record 18 is "Mix A", the first key that starts with the prefix.
  EXPECT_EQ((*lb)->recno, 18u);
  auto ln = t->lastNotAfter("Mix");
  ASSERT_TRUE(ln.ok() && ln->has_value());
  // For lastNotAfter a key that starts with the prefix still counts as not after it. The answer is
  // therefore the last of the Mix rooms, "Mix J" with record 39, and not "MacGrfx" just before
  // them.
  EXPECT_EQ((*ln)->recno, 39u);
  auto past = t->lowerBound("zzz");
  ASSERT_TRUE(past.ok());
  // Seeking past the last key is a success without an entry, not an error.
  EXPECT_FALSE(past->has_value());
  auto cnt = t->count();
  ASSERT_TRUE(cnt.ok());
  EXPECT_EQ(*cnt, 42u);
  auto audio = f->tag("AUDIO");
  ASSERT_NE(audio, nullptr);
  auto n = audio->count();
  ASSERT_TRUE(n.ok());
  // The tag's FOR expression keeps the other rooms out, so it holds 13 entries where ROOMNAME
  // holds 42.
  EXPECT_EQ(*n, 13u);
}

TEST(CdxForeign, RoomsTagsAgreeWithIndexDump) {
  REQUIRE_FIXTURES();
  BAHI_REQUIRE_ORACLE(bahi::test::haveProgram("index_dump"), "index_dump (libdbd-xbase-perl)");
  auto f = mustOpen(fixture("rooms.cdx"), false);
  ASSERT_TRUE(f);
  for (const CdxTagInfo* info : f->tagInfos()) {
    SCOPED_TRACE(info->name);
    // Both sides drop trailing blanks, so the comparison covers key text, record numbers and their
    // order, but not the padding.
    EXPECT_EQ(walkText(*f->tag(info->name)), indexDump({"--type", "char", fixture("rooms.cdx"), info->name}));
  }
}

TEST(CdxForeign, IntegerTagsCandidatesAndDuplicates) {
  REQUIRE_FIXTURES();
  // An empty entries list means that the contents are not spelled out here; such a row is still
  // checked for its definition and, where index_dump is installed, against its output.
  struct Want {
    const char* file;
    const char* tag;
    const char* keyExpr;
    uint16_t keyLen;
    bool candidate;
    std::vector<std::string> entries;  // integer keys as numbers, character keys trimmed
  } want[] = {
      {"vfp/calls.CDX", "CALL_ID", "call_id", 4, true, {}},
      {"vfp/calls.CDX", "CONTACT_ID", "contact_id", 4, false, {}},
      {"vfp/contacts.CDX", "CONTACT_ID", "contact_id", 4, true, {"1 1", "2 2", "3 3", "4 4", "5 5"}},
      // Duplicate keys come in record order.
      {"vfp/contacts.CDX", "TYPE_ID", "contact_type_id", 4, false, {"1 2", "1 4", "1 5", "2 1", "2 3"}},
      {"vfp/setup.CDX", "KEY_NAME", "key_name", 50, true, {"CALLS 1", "CONTACTS 2", "CONTACT_TYPES 3"}},
      {"vfp/types.CDX", "TYPE_ID", "contact_type_id", 4, true, {"1 1", "2 2"}},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(std::string(w.file) + " " + w.tag);
    auto f = mustOpen(fixture(w.file), false);
    ASSERT_TRUE(f);
    CdxTag* t = f->tag(w.tag);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->info().keyExpr, w.keyExpr);
    EXPECT_EQ(t->info().keyLen, w.keyLen);
    EXPECT_EQ(t->info().candidate, w.candidate);
    EXPECT_FALSE(t->info().unique);
    // In this table the 4-byte keys are integers and the one 50-byte key is text, so the length
    // alone picks the decoding.
    bool numeric = w.keyLen == 4;
    // The file does not say that a key is binary, so the tag has to be told before it is walked.
    if (numeric) t->setBinaryKey(true);
    std::vector<std::string> got = walkText(*t, numeric);
    if (!w.entries.empty()) {
      EXPECT_EQ(got, w.entries);
    }
    if (std::string(w.tag) == "CONTACT_ID" && std::string(w.file) == "vfp/calls.CDX") {
      // Fatal, because the range of five taken from the front below needs at least that many
      // entries.
      ASSERT_GE(got.size(), 5u);
      EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5),
                (std::vector<std::string>{"1 1", "1 2", "1 3", "1 4", "1 5"}));
    }
    // A plain condition instead of the oracle macro: without index_dump the written lists and
    // check() still test every row.
    if (bahi::test::haveProgram("index_dump")) {
      EXPECT_EQ(got, indexDump({"--type", numeric ? "num" : "char", fixture(w.file), w.tag}));
    }
    EXPECT_TRUE(f->check(1000).ok()) << f->check(1000).message();
  }
}

TEST(CdxForeign, ReadOnlyFilesRefuseChanges) {
  REQUIRE_FIXTURES();
  // Compared with the file at the end, to show that neither the refused calls nor the locking
  // wrote a byte.
  std::string before = bahi::test::readFile(fixture("rooms.cdx"));
  auto f = mustOpen(fixture("rooms.cdx"), false);
  ASSERT_TRUE(f);
  CdxTag* t = f->tag("ROOMNAME");
  // The keys here have the tag's full 10 bytes and the erased entry exists, so neither a wrong
  // length nor a missing entry explains the Code::Invalid.
  EXPECT_EQ(t->insert("Zeta      ", 43).code(), Code::Invalid);
  EXPECT_EQ(t->erase("Dub       ", 27).code(), Code::Invalid);
  CdxTagInfo info{"NEW", "x", "", 10};
  EXPECT_EQ(f->addTag(info, {}).status().code(), Code::Invalid);
  EXPECT_EQ(f->dropTag("MAIN").code(), Code::Invalid);
  // A read-only handle takes the index lock shared: other readers are not kept out.
  ASSERT_TRUE(f->lockIndex().ok());
  auto g = mustOpen(fixture("rooms.cdx"), false);
  // f still holds its lock at this point; an exclusive lock on either side would make this call
  // fail.
  EXPECT_TRUE(g->lockIndex().ok());
  EXPECT_TRUE(g->unlockIndex().ok());
  EXPECT_TRUE(f->unlockIndex().ok());
  EXPECT_EQ(bahi::test::readFile(fixture("rooms.cdx")), before);
}

// Changing a file another program wrote: its nodes are re-packed with our widths and its readers
// still read it.
TEST(CdxForeign, ChangesToAnotherWritersFile) {
  REQUIRE_FIXTURES();
  TempDir dir;
  std::string path = dir.file("rooms.cdx");
  // The changes go to a copy, as the fixture itself is shared by the other tests.
  std::filesystem::copy_file(fixture("rooms.cdx"), path);
  auto f = mustOpen(path, true);
  ASSERT_TRUE(f);
  CdxTag* t = f->tag("ROOMNAME");
  ASSERT_TRUE(t->insert("Zeta      ", 43).ok());
  ASSERT_TRUE(t->insert("Bay  9    ", 44).ok());
  ASSERT_TRUE(t->erase("Dub       ", 27).ok());
  // Erasing an entry that is not there is reported as Corrupt, not ignored: the caller believed it
  // was indexed, so index and data disagree.
  EXPECT_EQ(t->erase("Dub       ", 27).code(), Code::Corrupt);
  CdxTag* audio = f->tag("AUDIO");
  // Each tag has a tree of its own, so this erase leaves "Mix A" in ROOMNAME and the count below
  // is not affected by it.
  ASSERT_TRUE(audio->erase("Mix A     ", 18).ok());
  ASSERT_TRUE(f->check(44).ok()) << f->check(44).message();
  std::vector<std::string> got = walkText(*t);
  // 42 entries, two inserted and one erased.
  ASSERT_EQ(got.size(), 43u);
  // A blank sorts before a digit, so "Bay  9" with its two blanks comes right after "Bay  8" at
  // index 11 and ahead of "Bay 10".
  EXPECT_EQ(got[12], "Bay  9 44");
  EXPECT_EQ(got.back(), "Zeta 43");
  if (bahi::test::haveProgram("index_dump")) {
    EXPECT_EQ(got, indexDump({"--type", "char", path, "ROOMNAME"}));
    EXPECT_EQ(walkText(*audio), indexDump({"--type", "char", path, "AUDIO"}));
  }
}

// ---- tags -----------------------------------------------------------------------------------

CdxTagInfo charTag(const std::string& name, uint16_t keyLen) {
  CdxTagInfo i;
  i.name = name;
  // The name doubles as the key expression; tests that look at the expression set their own.
  i.keyExpr = name;
  i.keyLen = keyLen;
  return i;
}

// Builds a list that is already in the order addTag demands: zero-padded numbers sort as text just
// as they do as numbers. A step above 1 leaves gaps for later inserts: entries(3, 10, 2) gives
// K0000000, K0000002 and K0000004 with records 1, 2 and 3.
std::vector<CdxEntry> entries(size_t n, uint16_t keyLen, size_t step = 1) {
  std::vector<CdxEntry> out;
  for (size_t i = 0; i < n; ++i) {
    char b[32];
    std::snprintf(b, sizeof b, "K%07zu", i * step);
    std::string k(b);
    // Pads to the key length. A length under 8 would cut off digits instead and make different
    // numbers share a key.
    k.resize(keyLen, ' ');
    out.push_back({k, uint32_t(i + 1)});
  }
  return out;
}

TEST(CdxFile, CreateRefusesAnExistingFile) {
  TempDir dir;
  auto f = mustCreate(dir.file("A.CDX"));
  ASSERT_TRUE(f);
  // The first handle is still open here; create refuses because the file exists, whoever has it
  // open.
  EXPECT_EQ(CdxFile::create(dir.file("A.CDX")).status().code(), Code::Exists);
  EXPECT_EQ(CdxFile::open(dir.file("NONE.CDX"), true).status().code(), Code::NotFound);
  EXPECT_TRUE(f->tagInfos().empty());
  EXPECT_TRUE(f->check(0).ok());
}

TEST(CdxFile, RejectsBadTagDefinitions) {
  TempDir dir;
  auto f = mustCreate(dir.file("A.CDX"));
  ASSERT_TRUE(f);
  // The initialisers fill CdxTagInfo in member order: name, key expression, FOR expression, key
  // length, then flags, of which the second is unique. In the case of the long texts, 300
  // characters each, it is their sum that exceeds the pool the two share.
  struct Case {
    const char* why;
    CdxTagInfo info;
    std::vector<CdxEntry> entries;
  } cases[] = {
      {"empty name", {"", "x", "", 4}, {}},
      {"name of 11 characters", {"ABCDEFGHIJK", "x", "", 4}, {}},
      {"name with a blank", {"AB CD", "x", "", 4}, {}},
      {"name starting with a digit", {"1AB", "x", "", 4}, {}},
      {"key length 0", {"T", "x", "", 0}, {}},
      {"key length 241", {"T", "x", "", 241}, {}},
      {"no key expression", {"T", "", "", 4}, {}},
      {"texts too long for the pool", {"T", std::string(300, 'a'), std::string(300, 'b'), 4}, {}},
      {"key of the wrong length", {"T", "x", "", 4}, {{"ABC", 1}}},
      {"record number 0", {"T", "x", "", 4}, {{"ABCD", 0}}},
      {"unsorted keys", {"T", "x", "", 4}, {{"BBBB", 1}, {"AAAA", 2}}},
      {"unsorted record numbers", {"T", "x", "", 4}, {{"AAAA", 2}, {"AAAA", 1}}},
      {"a repeated entry", {"T", "x", "", 4}, {{"AAAA", 2}, {"AAAA", 2}}},
      {"duplicate keys in a unique tag", {"T", "x", "", 4, false, true}, {{"AAAA", 1}, {"AAAA", 2}}},
  };
  // All cases run against the same file, so a definition that was refused but left something
  // behind would show in the checks after the loop.
  for (const auto& c : cases) {
    auto r = f->addTag(c.info, c.entries);
    EXPECT_EQ(r.status().code(), Code::Invalid) << c.why;
  }
  EXPECT_TRUE(f->tagInfos().empty());
  EXPECT_TRUE(f->check(10).ok()) << f->check(10).message();
}

TEST(CdxFile, TagsKeepTheirDefinitionAcrossReopening) {
  TempDir dir;
  std::string path = dir.file("A.CDX");
  {
    // The inner scope closes the file, so that everything checked afterwards was read from disk
    // and not kept by the handle that wrote it.
    auto f = mustCreate(path);
    CdxTagInfo a = charTag("pstrn_no", 8);
    a.keyExpr = "Book+BillSeries + Str (BillNo,5)";
    CdxTagInfo b = charTag("unq", 6);
    b.keyExpr = "cmpname";
    b.unique = true;
    b.forExpr = "!DELETED()";
    CdxTagInfo c = charTag("FYFROM", 8);
    c.keyExpr = "FyFrom";
    c.binaryKey = true;
    c.descending = true;
    c.candidate = true;
    ASSERT_TRUE(f->addTag(a, {}).ok());
    ASSERT_TRUE(f->addTag(b, {{"ACME  ", 1}}).ok());
    ASSERT_TRUE(f->addTag(c, {{cdx::encodeDateKey(*Date::fromYmd(2024, 4, 1)), 1}}).ok());
    ASSERT_TRUE(f->close().ok());
  }
  auto f = mustOpen(path, true);
  auto infos = f->tagInfos();
  ASSERT_EQ(infos.size(), 3u);
  // The tags were added as pstrn_no, unq, FYFROM; they come back sorted by name and in upper case.
  EXPECT_EQ(infos[0]->name, "FYFROM");
  EXPECT_TRUE(infos[0]->descending);
  EXPECT_TRUE(infos[0]->candidate);
  EXPECT_FALSE(infos[0]->binaryKey);  // not in the file: the table layer says so
  EXPECT_EQ(infos[1]->name, "PSTRN_NO");
  EXPECT_EQ(infos[1]->keyExpr, "Book+BillSeries + Str (BillNo,5)");
  EXPECT_EQ(infos[1]->forExpr, "");
  EXPECT_EQ(infos[2]->name, "UNQ");
  EXPECT_TRUE(infos[2]->unique);
  EXPECT_EQ(infos[2]->forExpr, "!DELETED()");
  // The header bytes as other readers see them.
  std::string bytes = bahi::test::readFile(path);
  // Finds a tag's header by its key expression: the texts start 512 bytes into the header, and the
  // terminating zero is compared too, so a longer expression with the same start does not match.
  // The search begins at 1024, behind the directory's own header, which leaves 0 free to mean not
  // found.
  auto off = [&](const std::string& name) {
    for (size_t p = 1024; p + 1024 <= bytes.size(); p += 512)
      if (bytes.compare(p + 512, name.size() + 1, name + '\0') == 0) return p;
    return size_t(0);
  };
  size_t h = off("cmpname");
  ASSERT_NE(h, 0u);
  // 0x40 compound, 0x20 compact, 0x08 FOR and 0x01 unique add up to 0x69.
  EXPECT_EQ(uint8_t(bytes[h + 14]), 0x69);  // compact, compound, unique, FOR
  // The FOR text follows the key text directly, each with its zero: 8 + 11 = 19 bytes. The length
  // is passed explicitly because a plain C string would end at the first zero.
  EXPECT_EQ(bytes.substr(h + 512, 19), std::string("cmpname\0!DELETED()\0", 19));
  h = off("FyFrom");
  ASSERT_NE(h, 0u);
  // Compound and compact again, plus 0x04 for candidate. Descending has no bit here; it is kept in
  // a field of its own at offset 502.
  EXPECT_EQ(uint8_t(bytes[h + 14]), 0x64);
  EXPECT_EQ(bytes[h + 502], 1);  // descending
  // The tag directory's header at the start of the file carries 0x80 on top of the compact and
  // compound bits.
  EXPECT_EQ(uint8_t(bytes[14]), 0xE0);
}

TEST(CdxFile, ReplacingAndDroppingTags) {
  TempDir dir;
  std::string path = dir.file("A.CDX");
  auto f = mustCreate(path);
  ASSERT_TRUE(f->addTag(charTag("A", 10), entries(2000, 10)).ok());
  auto b = f->addTag(charTag("B", 10), entries(2000, 10));
  ASSERT_TRUE(b.ok());
  // Kept to show below that replacing the tag leaves this pointer usable.
  CdxTag* tagB = *b;
  ASSERT_TRUE(f->check(2000).ok());
  auto size1 = std::filesystem::file_size(path);
  // Replacing B frees its pages first, so the file does not grow by a second copy.
  auto b2 = f->addTag(charTag("b", 10), entries(2000, 10, 3));
  ASSERT_TRUE(b2.ok());
  EXPECT_EQ(*b2, tagB);  // the same object: pointers handed out stay valid
  // The allowance of 1024 bytes is two pages of 512, far less than a second copy of 2000 entries
  // would take.
  EXPECT_LE(std::filesystem::file_size(path), size1 + 1024);
  auto last = tagB->last();
  ASSERT_TRUE(last.ok() && last->has_value());
  // Read through the old pointer, yet it shows the new contents: the last of 2000 keys at step 3
  // is 1999 * 3 = 5997.
  EXPECT_EQ(rstrip((*last)->key), "K0005997");
  ASSERT_TRUE(f->dropTag("a").ok());
  EXPECT_EQ(f->tag("A"), nullptr);
  EXPECT_EQ(f->dropTag("A").code(), Code::NotFound);
  ASSERT_TRUE(f->check(2000).ok()) << f->check(2000).message();
  // The freed pages come back for the next tag.
  auto size2 = std::filesystem::file_size(path);
  ASSERT_TRUE(f->addTag(charTag("C", 10), entries(1500, 10)).ok());
  // 1500 entries need fewer pages than the 2000 of the same shape that dropping A set free.
  EXPECT_LE(std::filesystem::file_size(path), size2 + 1024);
  ASSERT_TRUE(f->check(2000).ok()) << f->check(2000).message();
  // A dropped tag object refuses to work.
  CdxTag* c = f->tag("C");
  ASSERT_TRUE(f->dropTag("C").ok());
  // The object outlives its tag, so a pointer still held after the drop gets an error code back.
  EXPECT_EQ(c->first().status().code(), Code::NotFound);
  EXPECT_EQ(c->insert(std::string(10, 'x'), 1).code(), Code::NotFound);
}

TEST(CdxFile, UniqueTagsKeepTheFirstRecordOfAKey) {
  TempDir dir;
  auto f = mustCreate(dir.file("A.CDX"));
  CdxTagInfo info = charTag("U", 4);
  info.unique = true;
  auto r = f->addTag(info, {{"AAAA", 5}});
  ASSERT_TRUE(r.ok());
  CdxTag* t = *r;
  // This reports success although nothing is added, as the count of 2 at the end confirms; a
  // caller cannot tell from the status whether its record went in.
  EXPECT_TRUE(t->insert("AAAA", 7).ok());  // the key already has record 5
  // The very same key and record again is another matter than a second record for the key: the
  // entry exists already, which is an error even in a unique tag.
  EXPECT_EQ(t->insert("AAAA", 5).code(), Code::Corrupt);
  EXPECT_TRUE(t->insert("BBBB", 7).ok());
  EXPECT_TRUE(t->erase("AAAA", 7).ok());  // never indexed: nothing to do
  // Erasing is forgiving only while the key is present under another record. With no entry for the
  // key at all, the unique rule cannot explain the absence.
  EXPECT_EQ(t->erase("CCCC", 1).code(), Code::Corrupt);
  auto n = t->count();
  ASSERT_TRUE(n.ok());
  // AAAA with record 5 and BBBB with record 7; record 7 was never stored under AAAA.
  EXPECT_EQ(*n, 2u);
  EXPECT_TRUE(f->check(10).ok());
}

TEST(CdxFile, ArgumentsOfTheWrongSize) {
  TempDir dir;
  auto f = mustCreate(dir.file("A.CDX"));
  auto r = f->addTag(charTag("T", 4), {{"AAAA", 1}});
  ASSERT_TRUE(r.ok());
  CdxTag* t = *r;
  // Keys are neither padded nor cut to fit: the caller has to supply exactly the tag's key length.
  EXPECT_EQ(t->insert("AAA", 2).code(), Code::Invalid);
  EXPECT_EQ(t->insert("AAAAA", 2).code(), Code::Invalid);
  EXPECT_EQ(t->insert("AAAB", 0).code(), Code::Invalid);
  EXPECT_EQ(t->erase("AA", 1).code(), Code::Invalid);
  EXPECT_EQ(t->next(CdxEntry{"AA", 1}).status().code(), Code::Invalid);
  auto has = t->contains("AA", 1);
  // Unlike insert, erase and next, contains() treats a key of the wrong length as simply not
  // present.
  ASSERT_TRUE(has.ok());
  EXPECT_FALSE(*has);
  // Prefixes longer than the key compare greater when the key is their start.
  auto lb = t->lowerBound("AAAAZ");
  ASSERT_TRUE(lb.ok());
  EXPECT_FALSE(lb->has_value());
  auto ln = t->lastNotAfter("AAAAZ");
  ASSERT_TRUE(ln.ok() && ln->has_value());
  auto all = t->lowerBound("");
  // The empty prefix is not after any key, so it seeks to the first entry.
  ASSERT_TRUE(all.ok() && all->has_value());
}

// ---- sharing --------------------------------------------------------------------------------

uint32_t counterOf(const std::string& path) {
  // Reads the bytes on disk without going through a CdxFile, so the tests see what another program
  // would see and not what a handle holds in memory. The counter is stored big-endian at offset 8.
  std::string b = bahi::test::readFile(path);
  return cdx::get32be(reinterpret_cast<const uint8_t*>(b.data()) + 8);
}

TEST(CdxFile, ChangeCounterAndRefresh) {
  TempDir dir;
  std::string path = dir.file("A.CDX");
  auto a = mustCreate(path);
  auto r = a->addTag(charTag("T", 10), entries(3000, 10, 2));
  ASSERT_TRUE(r.ok());
  uint32_t c0 = counterOf(path);
  auto b = mustOpen(path, true);
  CdxTag* tb = b->tag("T");
  ASSERT_NE(tb, nullptr);
  auto n = tb->count();  // b caches every leaf
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3000u);
  CdxTag* ta = *r;
  // Falls in the gap between K0000000 and K0000002, which step 2 left open.
  std::string k = "K0000001  ";
  // Each change made without the caller's lock is a change of its own: the counter moves on and
  // is even again (settled) when the call returns.
  ASSERT_TRUE(ta->insert(k, 9999).ok());
  uint32_t c1 = counterOf(path);
  EXPECT_NE(c1, c0);
  EXPECT_EQ(c1 % 2, 0u);
  ASSERT_TRUE(ta->erase(k, 9999).ok());
  ASSERT_TRUE(ta->insert(k, 9998).ok());
  uint32_t c2 = counterOf(path);
  EXPECT_EQ(c2 % 2, 0u);
  // Two calls have to move the counter twice as far as one did. The differences are unsigned, so
  // this also holds if the counter wraps around.
  EXPECT_EQ(c2 - c1, 2 * (c1 - c0));
  // b sees the change once it refreshes (taking the lock refreshes too).
  ASSERT_TRUE(b->refresh().ok());
  auto has = tb->contains(k, 9998);
  // b had its leaves cached from before the insert, so finding the key shows that refresh() gave
  // up the outdated pages.
  ASSERT_TRUE(has.ok());
  EXPECT_TRUE(*has);
  // Tags added and dropped elsewhere appear and disappear; a dropped tag's object says so.
  ASSERT_TRUE(a->addTag(charTag("NEW", 4), {{"XXXX", 1}}).ok());
  ASSERT_TRUE(a->dropTag("T").ok());
  // No explicit refresh this time: taking the lock is what lets b notice the new and the dropped
  // tag.
  ASSERT_TRUE(b->lockIndex().ok());
  EXPECT_TRUE(b->unlockIndex().ok());
  ASSERT_EQ(b->tagInfos().size(), 1u);
  EXPECT_EQ(b->tagInfos()[0]->name, "NEW");
  EXPECT_EQ(tb->count().status().code(), Code::NotFound);
  EXPECT_TRUE(b->check(10000).ok()) << b->check(10000).message();
}

// The counter tells readers that work without the lock whether a change is under way: odd from
// before the first page of a change is written until the lock is given back, then a new even value.
TEST(CdxFile, CounterIsOddWhileAChangeIsUnderWay) {
  TempDir dir;
  std::string path = dir.file("A.CDX");
  {
    auto a = mustCreate(path);
    ASSERT_TRUE(a->addTag(charTag("T", 10), entries(3000, 10, 2)).ok());
  }
  uint32_t c0 = counterOf(path);
  EXPECT_EQ(c0 % 2, 0u);
  auto w = mustOpen(path, true);
  CdxTag* t = w->tag("T");
  ASSERT_TRUE(w->lockIndex().ok());
  EXPECT_EQ(counterOf(path), c0) << "taking the lock alone changes nothing";
  ASSERT_TRUE(t->insert("K0000001  ", 5001).ok());
  // Read while the lock is still held, as the counter becomes even again when it is given back.
  uint32_t during = counterOf(path);
  EXPECT_EQ(during % 2, 1u);
  ASSERT_TRUE(t->insert("K0000003  ", 5002).ok());
  ASSERT_TRUE(t->erase("K0000001  ", 5001).ok());
  EXPECT_EQ(counterOf(path), during) << "one change for the whole hold of the lock";
  EXPECT_TRUE(w->unlockIndex().ok());
  uint32_t after = counterOf(path);
  EXPECT_EQ(after % 2, 0u);
  EXPECT_NE(after, c0);
  // A counter left odd (a writer that stopped half-way) is never taken for a settled one: the next
  // change goes on to another odd value, and ends even.
  std::string bytes = bahi::test::readFile(path);
  cdx::put32be(reinterpret_cast<uint8_t*>(bytes.data()) + 8, 77);
  bahi::test::writeFile(path, bytes);
  auto v = mustOpen(path, true);
  ASSERT_TRUE(v->lockIndex().ok());
  ASSERT_TRUE(v->tag("T")->insert("K0000005  ", 5003).ok());
  // From 77 the next change skips 78, an even value that readers would take for settled, and goes
  // to 79; giving back the lock then makes it 80.
  EXPECT_EQ(counterOf(path), 79u);
  EXPECT_TRUE(v->unlockIndex().ok());
  EXPECT_EQ(counterOf(path), 80u);
  // Another handle reads the changes without being told to refresh.
  auto has = w->tag("T")->contains("K0000005  ", 5003);
  // w changed nothing and was not refreshed after v's insert, so it has to notice the moved
  // counter by itself.
  ASSERT_TRUE(has.ok());
  EXPECT_TRUE(*has);
}

// Exclusive use: changed pages stay in memory until sync() (or close) writes them out, in one go,
// with a single bump of the counter; then the file is complete for any reader.
TEST(CdxFile, ExclusiveUseWritesChangesOutAtSync) {
  TempDir dir;
  std::string path = dir.file("A.CDX");
  {
    auto a = mustCreate(path);
    ASSERT_TRUE(a->addTag(charTag("T", 10), entries(3000, 10, 2)).ok());
  }
  // The whole file is kept, not just the counter, so that any early write during the changes below
  // would show.
  const std::string before = bahi::test::readFile(path);
  uint32_t c0 = counterOf(path);
  // Ordered by key and then record number like the tree itself, so its contents can be compared
  // directly with a walk of the tag.
  std::set<std::pair<std::string, uint32_t>> model;
  for (const CdxEntry& e : entries(3000, 10, 2)) model.insert({e.key, e.recno});
  {
    auto x = CdxFile::open(path, true, CdxAccess::Exclusive);
    ASSERT_TRUE(x.ok());
    CdxTag* t = (*x)->tag("T");
    for (uint32_t i = 0; i < 1500; ++i) {  // between the existing keys: leaves split
      char b[16];
      // Eight characters and two blanks make the 10 bytes the tag requires. The odd numbers 1 to
      // 2999 fall between the even ones already there.
      std::snprintf(b, sizeof b, "K%07u  ", 2 * i + 1);
      ASSERT_TRUE(t->insert(b, 10000 + i).ok());
      model.insert({b, 10000 + i});
    }
    for (uint32_t i = 0; i < 800; ++i) {  // a run of keys goes: leaves are joined, pages freed
      // Takes the smallest entry each time. With the odd keys filled in, these are the 800
      // neighbours K0000000 to K0000799, which empties whole leaves instead of thinning out many.
      ASSERT_TRUE(t->erase(model.begin()->first, model.begin()->second).ok());
      model.erase(model.begin());
    }
    // EXPECT_TRUE on the comparison, since EXPECT_EQ would print both files in full when they
    // differ.
    EXPECT_TRUE(bahi::test::readFile(path) == before) << "changes were written before sync";
    ASSERT_TRUE((*x)->sync().ok());
    // 2300 inserts and erases count as a single change, from one even value to the next.
    EXPECT_EQ(counterOf(path), c0 + 2);
    // Opened while x is still open, so what it reads was written by sync() and not by a later
    // close.
    auto reader = mustOpen(path, false);
    ASSERT_TRUE(reader->check(20000).ok()) << reader->check(20000).message();
    std::vector<std::pair<std::string, uint32_t>> seen;
    // An error ends this loop just as the end of the tag does; a walk cut short then fails the
    // comparison with the model.
    for (auto e = reader->tag("T")->first(); e.ok() && *e; e = reader->tag("T")->next(**e)) seen.push_back({(*e)->key, (*e)->recno});
    std::vector<std::pair<std::string, uint32_t>> want(model.begin(), model.end());
    EXPECT_TRUE(seen == want);
    // More changes, written out by close.
    ASSERT_TRUE(t->insert("ZZZZZZZZZZ", 1).ok());
    model.insert({"ZZZZZZZZZZ", 1});
    ASSERT_TRUE((*x)->close().ok());
  }
  auto again = mustOpen(path, false);
  auto last = again->tag("T")->last();
  ASSERT_TRUE(last.ok() && last->has_value());
  EXPECT_EQ((*last)->key, "ZZZZZZZZZZ");
  auto n = again->tag("T")->count();
  ASSERT_TRUE(n.ok());
  // 3000 loaded, 1500 inserted, 800 erased and one more added: 3701.
  EXPECT_EQ(*n, model.size());
  EXPECT_TRUE(again->check(20000).ok());
}

TEST(CdxFile, IndexLockExcludesOtherHandles) {
  TempDir dir;
  std::string path = dir.file("A.CDX");
  auto a = mustCreate(path);
  auto b = mustOpen(path, true);
  ASSERT_TRUE(a->lockIndex().ok());
  ASSERT_TRUE(a->lockIndex().ok());  // nested
  // The lock is held by handle, not by process: b is kept out although both handles belong to the
  // same program.
  EXPECT_EQ(b->lockIndex().code(), Code::Locked);
  EXPECT_TRUE(a->unlockIndex().ok());
  EXPECT_EQ(b->lockIndex().code(), Code::Locked);  // still held once
  EXPECT_TRUE(a->unlockIndex().ok());
  ASSERT_TRUE(b->lockIndex().ok());
  auto ro = mustOpen(path, false);
  // A read-only handle asks for a shared lock, which still cannot be had beside b's exclusive one.
  EXPECT_EQ(ro->lockIndex().code(), Code::Locked);
  EXPECT_TRUE(b->unlockIndex().ok());
  // The lock is the one byte other programs use.
  bahi::engine::File probe = std::move(File::open(path, File::Mode::ReadWrite).value());
  ASSERT_TRUE(a->lockIndex().ok());
  EXPECT_TRUE(probe.isLockedByOther(0x7FFFFFFE, 1));
  // The neighbouring byte stays free, so the lock covers no more than the one agreed position.
  EXPECT_FALSE(probe.isLockedByOther(0x7FFFFFFD, 1));
  // The lock taken just above has not been given back, so the next check shows that close()
  // releases it.
  ASSERT_TRUE(a->close().ok());
  EXPECT_FALSE(probe.isLockedByOther(0x7FFFFFFE, 1));
}

}  // namespace
