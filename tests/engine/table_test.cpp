/*
 * Checks the table engine without leaning on tag order: the exact bytes written, how field values
 * convert, how moves treat deleted and filtered records, locks between opens, errors on damaged
 * files, the read-ahead walk and joint commits. Each test makes its files in its own temporary
 * directory, and most then open them through openT, add rows and read them back, often after a
 * close or through a second open so that the file itself is judged. A table must be created before
 * it is opened, and an exclusive hold must be dropped before another open can succeed. Tests that
 * share a table also have to lock a record before changing it.
 */
#include "engine/table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "base/text.h"
#include "engine/dbf_format.h"
#include "engine/os.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

// Dereferences the parse result unchecked, so it is only for literals known to be valid numbers.
Decimal N(const char* s) { return *Decimal::parse(s); }
Date D(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// The widths add up to 32, and the deletion flag makes a record of 33 bytes; the header test
// counts on these figures, so a change here must be carried over there.
const std::vector<FieldDef> kLedgerLike = {
    {"BOOK", 'C', 1, 0}, {"VDATE", 'D', 8, 0}, {"VNO", 'N', 3, 0},
    {"ACT1", 'C', 5, 0}, {"AMOUNT", 'N', 14, 2}, {"OK", 'L', 1, 0}};

// Opens exclusively unless told otherwise, which lets the tests put and remove without taking
// record locks. A failed open is reported as a non-fatal failure and gives nullptr, so the
// caller's next dereference would crash; tests that open two tables at once assert both pointers
// first.
std::unique_ptr<Table> openT(const std::string& p, bool shared = false) {
  OpenOptions o;
  o.shared = shared;
  auto t = Table::open(p, o);
  EXPECT_TRUE(t.ok()) << t.status().message();
  return t.ok() ? std::move(*t) : nullptr;
}

// An ASSERT here leaves only this helper, and the calling test runs on. In shared use the appended
// record stays locked by its writer, which is why the puts are accepted; the caller has to call
// unlockAll before others can lock it.
void addRow(Table& t, const char* book, Date d, int vno, const char* act, const char* amt) {
  ASSERT_TRUE(t.append().ok());
  ASSERT_TRUE(t.put("BOOK", Value(book)).ok());
  ASSERT_TRUE(t.put("VDATE", Value(d)).ok());
  ASSERT_TRUE(t.put("VNO", Value::number(vno)).ok());
  ASSERT_TRUE(t.put("ACT1", Value(act)).ok());
  ASSERT_TRUE(t.put("AMOUNT", Value(N(amt))).ok());
  ASSERT_TRUE(t.put("OK", Value(true)).ok());
}

// Collects record numbers in the order the moves give them. Going backwards the loop must test
// bof: a skip back from the first visible record stays on that record and only raises the flag, so
// the record number alone would never show the end.
std::vector<uint32_t> walk(Table& t, bool backwards = false) {
  std::vector<uint32_t> out;
  EXPECT_TRUE((backwards ? t.goBottom() : t.goTop()).ok());
  while (!(backwards ? t.bof() : t.eof())) {
    out.push_back(t.recNo());
    EXPECT_TRUE(t.skip(backwards ? -1 : 1).ok());
    // Stops a walk that goes in circles, so that a broken skip fails the comparison instead of
    // hanging the run.
    if (out.size() > 100000) break;
  }
  return out;
}

}  // namespace

TEST(Table, CreateWritesTheDbaseHeaderExactly) {
  TempDir dir;
  std::string p = dir.file("LEGER001.DBF");
  ASSERT_TRUE(Table::create(p, kLedgerLike).ok());
  {
    auto t = openT(p);
    addRow(*t, "T", D(2026, 4, 1), 1, "   12", "-12.50");
    ASSERT_TRUE(t->close().ok());
  }
  std::string bytes = test::readFile(p);
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(h[0], 0x03);
  std::time_t now = std::time(nullptr);
  std::tm tm;
  localtime_r(&now, &tm);
  // The year is one byte and tm_year counts from 1900 too, so 2026 is stored as 126 with no
  // conversion.
  EXPECT_EQ(h[1], tm.tm_year);  // years since 1900, as dBASE writes them
  EXPECT_EQ(h[2], tm.tm_mon + 1);
  EXPECT_EQ(h[3], tm.tm_mday);
  EXPECT_EQ(dbf::get32(h + 4), 1u);
  // The fixed 32-byte part, one 32-byte descriptor for each of the six fields and the terminator
  // byte: 32 + 192 + 1 = 225, which is also the offset of the first record.
  EXPECT_EQ(dbf::get16(h + 8), 32 + 32 * 6 + 1);
  // The leading 1 is the deletion flag in front of the fields: 1 + 1 + 8 + 3 + 5 + 14 + 1 = 33.
  EXPECT_EQ(dbf::get16(h + 10), 1 + 1 + 8 + 3 + 5 + 14 + 1);
  EXPECT_EQ(h[28], 0);
  EXPECT_EQ(h[29], 0x01);
  // Header 225, one record of 33 and the end-of-file byte 0x1A give 259 bytes.
  EXPECT_EQ(bytes.size(), 32 + 32 * 6 + 1 + 33 + 1u);
  EXPECT_EQ(bytes.back(), '\x1a');
  // A blank flag means not deleted. Numbers are right-aligned in their width: 1 becomes two blanks
  // and a digit in VNO, and -12.50 takes 6 of AMOUNT's 14 characters after 8 blanks.
  EXPECT_EQ(bytes.substr(32 + 32 * 6 + 1, 33), " T20260401  1   12        -12.50T");
}

TEST(Table, RejectsBadStructures) {
  TempDir dir;
  struct Case { std::vector<FieldDef> fields; const char* says; };
  // Each case breaks one rule and names a piece of the message it must give. The pair A and a
  // shows that names are compared without regard to case; N 5,4 fails because four decimals and
  // the point already fill the width, leaving no place for a digit before the point.
  std::vector<Case> cases = {
      {{}, "at least one field"},
      {{{"1ABC", 'C', 5, 0}}, "starts with a letter"},
      {{{"TOOLONGNAME", 'C', 5, 0}}, "1 to 10"},
      {{{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}, "used twice"},
      {{{"A", 'X', 5, 0}}, "not one of C N D L M"},
      {{{"A", 'C', 300, 0}}, "1 to 254"},
      {{{"A", 'N', 21, 0}}, "1 to 20"},
      {{{"A", 'N', 5, 4}}, "decimals"},
  };
  for (const auto& c : cases) {
    Status st = Table::create(dir.file("X.DBF"), c.fields);
    EXPECT_EQ(st.code(), Code::Invalid);
    EXPECT_NE(st.message().find(c.says), std::string::npos) << st.message();
  }
  // Succeeds without the overwrite argument only if none of the refused calls above left an X.DBF
  // behind; the next call is then refused because this one did.
  ASSERT_TRUE(Table::create(dir.file("X.DBF"), kLedgerLike).ok());
  EXPECT_EQ(Table::create(dir.file("X.DBF"), kLedgerLike).code(), Code::Exists);
  EXPECT_TRUE(Table::create(dir.file("X.DBF"), kLedgerLike, true).ok());
}

TEST(Table, FieldValuesRoundTrip) {
  TempDir dir;
  std::string p = dir.file("T.DBF");
  ASSERT_TRUE(Table::create(p, {{"NAME", 'C', 10, 0}, {"AMT", 'N', 8, 2}, {"QTY", 'N', 14, 3}, {"BORN", 'D', 8, 0},
                                {"FLAG", 'L', 1, 0}, {"NOTE", 'M', 10, 0}}).ok());
  auto t = openT(p);
  ASSERT_TRUE(t->append().ok());
  EXPECT_TRUE(t->put("name", Value("far too long for it")).ok());  // cut to the width
  // Written as -1234.50, exactly the 8 characters the field holds, sign and point included.
  EXPECT_TRUE(t->put("AMT", Value(N("-1234.5"))).ok());
  EXPECT_TRUE(t->put("QTY", Value(N("0.125"))).ok());
  EXPECT_TRUE(t->put("BORN", Value(D(2024, 2, 29))).ok());
  EXPECT_TRUE(t->put("FLAG", Value(true)).ok());
  EXPECT_TRUE(t->put("NOTE", Value("line one\r\nline two")).ok());
  // 123456.78 needs 9 characters in a field of 8. Text is cut to the width, but a number is
  // refused, since cutting digits would change its value; the earlier -1234.50 must survive this
  // and the wrong-type put after it, as the reread below shows.
  Status over = t->put("AMT", Value(N("123456.78")));
  EXPECT_EQ(over.code(), Code::Overflow);
  EXPECT_NE(over.message().find("T.DBF: record 1: field AMT"), std::string::npos) << over.message();
  EXPECT_EQ(t->put("AMT", Value("text")).code(), Code::Invalid);
  EXPECT_EQ(t->put("NOPE", Value("x")).code(), Code::NotFound);
  ASSERT_TRUE(t->append().ok());  // a blank record
  ASSERT_TRUE(t->close().ok());

  t = openT(p);
  // A fresh open already stands on the first record, so no goTop is needed.
  EXPECT_EQ(t->getStr("NAME"), "far too lo");
  EXPECT_EQ(t->getNum("AMT").toString(), "-1234.50");
  EXPECT_EQ(t->getNum("QTY").toString(), "0.125");
  EXPECT_EQ(t->getDate("BORN"), D(2024, 2, 29));
  EXPECT_TRUE(t->getBool("FLAG"));
  EXPECT_EQ(t->get("NOTE")->str(), "line one\r\nline two");
  ASSERT_TRUE(t->skip().ok());
  EXPECT_EQ(t->getStr("NAME"), std::string(10, ' '));
  EXPECT_TRUE(t->getNum("AMT").isZero());
  EXPECT_TRUE(t->getDate("BORN").empty());
  EXPECT_FALSE(t->getBool("FLAG"));
  EXPECT_EQ(t->get("NOTE")->str(), "");
  // Asking the typed getters for a field of another type or for an unknown name throws instead of
  // returning a status, unlike put, which reports Invalid or NotFound.
  EXPECT_THROW(t->getStr("AMT"), std::logic_error);
  EXPECT_THROW(t->getStr("MISSING"), std::logic_error);
}

TEST(Table, NaturalOrderNavigation) {
  TempDir dir;
  std::string p = dir.file("N.DBF");
  ASSERT_TRUE(Table::create(p, kLedgerLike).ok());
  auto t = openT(p);
  // An empty table is at both ends at once, and its record number is one past the last record: 0 +
  // 1.
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recNo(), 1u);
  for (int i = 1; i <= 5; ++i) addRow(*t, "R", D(2026, 4, i), i, "    1", "1");
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(walk(*t, true), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
  // Deleted records are hidden from every move while the setting is on.
  ASSERT_TRUE(t->goTo(1).ok());
  ASSERT_TRUE(t->remove().ok());
  ASSERT_TRUE(t->goTo(3).ok());
  ASSERT_TRUE(t->remove().ok());
  ASSERT_TRUE(t->goTo(5).ok());
  ASSERT_TRUE(t->remove().ok());
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(walk(*t, true), (std::vector<uint32_t>{4, 2}));
  // bof: a skip back from the first visible record stays there.
  ASSERT_TRUE(t->goTop().ok());
  // Record 1 is deleted, so the first visible record is 2 and the step back has nowhere to go.
  ASSERT_TRUE(t->skip(-1).ok());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recNo(), 2u);
  // eof: past the last, then back lands on the last visible one.
  ASSERT_TRUE(t->goBottom().ok());
  ASSERT_TRUE(t->skip().ok());
  EXPECT_TRUE(t->eof());
  // The end position is the record count plus one, 5 + 1, even though the last visible record is
  // 4; fields read there as blanks of their full width.
  EXPECT_EQ(t->recNo(), 6u);
  EXPECT_EQ(t->getStr("ACT1"), "     ");
  // Steps back from position 6 over the deleted record 5.
  ASSERT_TRUE(t->skip(-1).ok());
  EXPECT_EQ(t->recNo(), 4u);
  // goTo reaches any record; 0 and past the end leave the table at eof.
  ASSERT_TRUE(t->goTo(3).ok());
  EXPECT_TRUE(t->deleted());
  ASSERT_TRUE(t->goTo(0).ok());
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recNo(), 6u);
  ASSERT_TRUE(t->goTo(99).ok());
  EXPECT_TRUE(t->eof());
  t->setHideDeleted(false);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  // Filters restrict every move.
  t->setFilter([](Table& x) { return x.getNum("VNO") > Decimal::fromInt(2); });
  // Hiding is still off here, so the deleted records 3 and 5 pass as well; the filter alone
  // decides.
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{3, 4, 5}));
  t->clearFilter();
  t->setHideDeleted(true);
  // skip with a count, and skip(0) rereading.
  ASSERT_TRUE(t->goTop().ok());
  // Only 2 and 4 are visible, so five steps overshoot. Running past the end is not an error: the
  // call succeeds and leaves the table at eof.
  ASSERT_TRUE(t->skip(5).ok());
  EXPECT_TRUE(t->eof());
}

TEST(Table, PackZapEvalLocateAndAppendFrom) {
  TempDir dir;
  std::string p = dir.file("P.DBF");
  ASSERT_TRUE(Table::create(p, {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}, {"AMT", 'N', 6, 1}}).ok());
  auto t = openT(p);
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->put("NAME", Value("N" + std::to_string(i))).ok());
    // Memo i is i * 50 bytes long, so after the pack its length alone tells which record it
    // belonged to.
    ASSERT_TRUE(t->put("NOTE", Value(std::string(static_cast<size_t>(i) * 50, static_cast<char>('a' + i)))).ok());
    ASSERT_TRUE(t->put("AMT", Value::number(i)).ok());
    if (i % 2 == 0) {
      ASSERT_TRUE(t->remove().ok());
    }
  }
  // Drops 2, 4 and 6 and renumbers the rest: old records 1, 3 and 5 become 1, 2 and 3.
  ASSERT_TRUE(t->pack().ok());
  EXPECT_EQ(*t->lastRec(), 3u);
  std::vector<std::string> names;
  ASSERT_TRUE(t->eval([&](Table& x) -> Result<bool> {
    names.push_back(x.getStr("NAME"));
    // The name has to be pushed first, as its count drives the formula: on the third record
    // names.size() is 3, and (3 * 2 - 1) * 50 = 250 is the memo length of old record 5. A memo
    // pointer not carried along by the pack would show here.
    EXPECT_EQ(x.get("NOTE")->str().size(), (names.size() * 2 - 1) * 50);
    return true;
  }).ok());
  EXPECT_EQ(names, (std::vector<std::string>{"N1      ", "N3      ", "N5      "}));
  ASSERT_TRUE(t->check().ok());
  ASSERT_TRUE(t->locate([](Table& x) { return x.getStr("NAME") == "N3      "; }).ok());
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recNo(), 2u);
  // The last argument continues from after the current record; a search from the top would find
  // record 2 again.
  ASSERT_TRUE(t->locate([](Table& x) { return x.getStr("NAME") == "N3      "; }, true).ok());
  EXPECT_FALSE(t->found());
  EXPECT_TRUE(t->eof());

  // __DBAPP copies fields by name and refuses values that would not fit.
  std::string q = dir.file("Q.DBF");
  ASSERT_TRUE(Table::create(q, {{"AMT", 'N', 8, 2}, {"NAME", 'C', 4, 0}, {"OTHER", 'D', 8, 0}}).ok());
  auto u = openT(q);
  // The two tables list their fields in different order and width. NAME goes from 8 to 4
  // characters, losing only blanks, AMT gains a decimal, and NOTE has no field to go to.
  ASSERT_TRUE(u->appendFrom(*t).ok());
  EXPECT_EQ(*u->lastRec(), 3u);
  ASSERT_TRUE(u->goBottom().ok());
  EXPECT_EQ(u->getStr("NAME"), "N5  ");
  EXPECT_EQ(u->getNum("AMT").toString(), "5.00");

  ASSERT_TRUE(t->zap().ok());
  EXPECT_EQ(*t->lastRec(), 0u);
  EXPECT_TRUE(t->eof());
  ASSERT_TRUE(t->append().ok());
  // The memo file has to be usable after the zap too; the reopen below proves that the new text
  // and its pointer agree on disk.
  ASSERT_TRUE(t->put("NOTE", Value("after zap")).ok());
  ASSERT_TRUE(t->close().ok());
  t = openT(p);
  EXPECT_EQ(t->get("NOTE")->str(), "after zap");
  EXPECT_TRUE(t->check().ok());
}

TEST(Table, SharedUseNeedsLocksAndExcludesExclusiveOpens) {
  TempDir dir;
  std::string p = dir.file("S.DBF");
  ASSERT_TRUE(Table::create(p, kLedgerLike).ok());
  auto a = openT(p, true);
  auto b = openT(p, true);
  ASSERT_TRUE(a && b);
  addRow(*a, "R", D(2026, 4, 1), 1, "    1", "10");
  ASSERT_TRUE(a->unlockAll().ok());
  // b sees a's record, cannot change it without a lock, and cannot lock what a holds.
  ASSERT_TRUE(b->goTop().ok());
  EXPECT_EQ(b->getNum("AMOUNT").toString(), "10.00");
  // Being able to read the record gives no right to change it: without a lock the put is Invalid,
  // not Locked, because nobody else is in the way.
  EXPECT_EQ(b->put("AMOUNT", Value(N("1"))).code(), Code::Invalid);
  ASSERT_TRUE(a->lockRecord(1).ok());
  Status st = b->lockRecord(1);
  EXPECT_EQ(st.code(), Code::Locked);
  EXPECT_NE(st.message().find("record 1 is locked"), std::string::npos);
  // A file lock covers every record, so a single record lock held by another open is enough to
  // refuse it.
  EXPECT_EQ(b->lockFile().code(), Code::Locked);
  ASSERT_TRUE(a->put("AMOUNT", Value(N("20"))).ok());
  ASSERT_TRUE(a->unlockRecord(1).ok());
  ASSERT_TRUE(b->lockRecord(1).ok());  // rereads the record it locks
  EXPECT_EQ(b->getNum("AMOUNT").toString(), "20.00");
  ASSERT_TRUE(b->unlockAll().ok());
  // No exclusive open while anyone has it shared, and no shared open while it is exclusive.
  OpenOptions ex;
  ex.shared = false;
  auto c = Table::open(p, ex);
  EXPECT_EQ(c.status().code(), Code::Locked);
  // Destroying a Table gives up its hold on the file; both shared opens must go before the
  // exclusive one can succeed.
  a.reset();
  b.reset();
  auto d = Table::open(p, ex);
  ASSERT_TRUE(d.ok());
  auto e = Table::open(p);
  EXPECT_EQ(e.status().code(), Code::Locked);
  EXPECT_NE(e.status().message().find("opened exclusively by another user"), std::string::npos);
}

TEST(Table, DamagedFilesGiveClearErrors) {
  TempDir dir;
  std::string p = dir.file("G.DBF");
  ASSERT_TRUE(Table::create(p, {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}}).ok());
  {
    auto t = openT(p);
    ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->put("NOTE", Value("memo text")).ok());
    ASSERT_TRUE(t->close().ok());
  }
  std::string good = test::readFile(p);
  std::string goodMemo = test::readFile(dir.file("G.FPT"));
  struct Case { const char* what; std::string bytes; const char* says; };
  std::string wrongVersion = good;
  wrongVersion[0] = 0x7B;
  std::string shortCount = good;
  // Byte 4 is the low byte of the record count, raised from 1 to 50 while the file still holds one
  // record.
  shortCount[4] = 50;
  std::string badLen = good;
  // Byte 10 is the low byte of the record length, which the fields put at 1 + 8 + 10 = 19.
  badLen[10] = 3;
  std::string badHeaderLen = good;
  // Makes the header length 0x7FFF, 32767 bytes, far past the end of a file of little more than a
  // hundred.
  badHeaderLen[8] = static_cast<char>(0xFF);
  badHeaderLen[9] = 0x7F;
  std::vector<Case> cases = {
      {"empty", "", "file too short"},
      {"version", wrongVersion, "version byte 0x7B"},
      {"count", shortCount, "counts 50 records"},
      {"record length", badLen, "a record has 3"},
      {"header length", badHeaderLen, "header length"},
      {"truncated", good.substr(0, 40), "header length"},
  };
  for (const auto& c : cases) {
    test::writeFile(p, c.bytes);
    auto t = Table::open(p);
    ASSERT_FALSE(t.ok()) << c.what;
    EXPECT_EQ(t.status().code(), Code::Corrupt) << c.what;
    EXPECT_NE(t.status().message().find("G.DBF"), std::string::npos) << t.status().message();
    EXPECT_NE(t.status().message().find(c.says), std::string::npos) << c.what << ": " << t.status().message();
  }
  // A memo pointing outside its file is an error on reading that field, not a crash.
  test::writeFile(p, good);
  // An FPT file has a 512-byte header and each memo an 8-byte one, so at 520 bytes no memo text is
  // left. The table itself is whole again, hence the open succeeds and the error waits until the
  // field is read.
  test::writeFile(dir.file("G.FPT"), goodMemo.substr(0, 520));
  auto t = openT(p);
  auto v = t->get("NOTE");
  EXPECT_EQ(v.status().code(), Code::Corrupt);
  EXPECT_NE(v.status().message().find("G.DBF: record 1: field NOTE"), std::string::npos) << v.status().message();
  EXPECT_EQ(t->check().code(), Code::Corrupt);
  ::unlink(dir.file("G.FPT").c_str());
  // The exclusive hold must go first, or the next open would be refused as locked before the
  // missing memo file came into question.
  t.reset();
  auto m = Table::open(p);
  EXPECT_EQ(m.status().code(), Code::NotFound);
  EXPECT_NE(m.status().message().find("memo file G.FPT is missing"), std::string::npos);
}

// A walk in rising record order through the read-ahead window (records and their memos) sees what
// going to each record sees: across windows, memos longer than a window, hidden deleted records;
// a memo written meanwhile is read anew. The records of a key come from the index alone, hidden ones
// too, in the tag's order.
TEST(Table, ReadAheadWalkAndKeysFromTheIndex) {
  TempDir dir;
  std::string p = dir.file("W.DBF");
  ASSERT_TRUE(Table::create(p, {{"NAME", 'C', 100, 0}, {"NOTE", 'M', 10, 0}}).ok());
  auto t = openT(p);
  // Length and letter both follow from the record number, so a memo taken from the wrong record
  // shows up. Every 97th is longer than 70000 bytes, such as 70097 for record 97; the others stay
  // below 300, and record 2 gets "cc".
  auto note = [](uint32_t i) { return std::string(i % 97 == 0 ? 70000 + i : i % 300, static_cast<char>('a' + i % 26)); };
  for (uint32_t i = 1; i <= 3000; ++i) {
    ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->put("NAME", Value("K" + std::to_string(i % 7) + " " + std::to_string(i))).ok());
    ASSERT_TRUE(t->put("NOTE", Value(note(i))).ok());
    if (i % 11 == 0) {
      ASSERT_TRUE(t->remove().ok());
    }
  }
  TagDef tag;
  tag.name = "Name";
  tag.keyExpr = "LEFT(NAME,2)";
  ASSERT_TRUE(t->createTag(tag).ok());
  t->setHideDeleted(true);
  ASSERT_TRUE(t->setOrder(0).ok());
  // Steps of three leave gaps in the walk and still meet deleted records, 22 for one, and long
  // memos, 97 for one.
  for (uint32_t r = 1; r <= 3000; r += 3) {
    auto visible = t->goToAhead(r);
    ASSERT_TRUE(visible.ok()) << r;
    // The result only tells whether the record is visible. A hidden one still becomes the current
    // record, and its fields and memo can be read, as the next checks do for it too.
    EXPECT_EQ(*visible, r % 11 != 0) << r;
    EXPECT_EQ(t->recNo(), r);
    EXPECT_EQ(trimBoth(t->getStr("NAME")), "K" + std::to_string(r % 7) + " " + std::to_string(r));
    EXPECT_EQ(t->get("NOTE")->str(), note(r)) << r;
  }
  ASSERT_TRUE(t->goToAhead(100).ok());
  ASSERT_TRUE(t->put("NOTE", Value(std::string("changed"))).ok());
  // Moves on and comes back, so that the text has to come from what was written and not from bytes
  // read ahead before the change.
  ASSERT_TRUE(t->goToAhead(101).ok());
  ASSERT_TRUE(t->goToAhead(100).ok());
  EXPECT_EQ(t->get("NOTE")->str(), "changed");
  // Going past the last record is no error: the result is false and the table stands at eof.
  EXPECT_EQ(*t->goToAhead(3001), false);
  EXPECT_TRUE(t->eof());

  ASSERT_TRUE(t->setOrder("Name").ok());
  std::vector<uint32_t> recnos;
  // The tag's key is the first two characters of NAME, so K3 stands for the records with i % 7 ==
  // 3: 3, 10, 17 and so on.
  ASSERT_TRUE(t->recordsWithKey("K3", recnos).ok());
  std::vector<uint32_t> expected;
  // Multiples of 11 are not left out: record 66 is deleted and must still be in the list. Equal
  // keys come in rising record order.
  for (uint32_t i = 1; i <= 3000; ++i)
    if (i % 7 == 3) expected.push_back(i);
  EXPECT_EQ(recnos, expected);
  // The vector still holds the K3 records, so this also checks that the call empties it when no
  // key matches.
  ASSERT_TRUE(t->recordsWithKey("K9", recnos).ok());
  EXPECT_TRUE(recnos.empty());
  ASSERT_TRUE(t->setOrder(0).ok());
  // With no tag in control there is no key to look up, and the call fails instead of returning an
  // empty list.
  EXPECT_FALSE(t->recordsWithKey("K3", recnos).ok());
}

// Tables committed together: a sync refused for one of their files fails the commit with that
// file's name, and a later commit makes them all durable. Once synced, a table writes by system
// call instead of through its mapping: what it writes after the sync must still be read back by it
// and by another open of the file, records and index alike.
TEST(Table, TablesCommittedTogetherStayReadableAfterTheirSync) {
  TempDir dir;
  const std::string pa = dir.file("A.DBF"), pb = dir.file("B.DBF");
  ASSERT_TRUE(Table::create(pa, kLedgerLike).ok());
  ASSERT_TRUE(Table::create(pb, {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}).ok());
  {
    // The tag is made in an exclusive open of its own, which must end with this block before the
    // shared opens below.
    auto b = openT(pb);
    TagDef tag;
    tag.name = "Name";
    tag.keyExpr = "NAME";
    ASSERT_TRUE(b->createTag(tag).ok());
  }
  auto a = openT(pa, true), b = openT(pb, true);
  ASSERT_TRUE(a && b);
  addRow(*a, "R", D(2026, 4, 1), 1, "    1", "10");
  ASSERT_TRUE(b->append().ok());
  ASSERT_TRUE(b->put("NAME", Value("FIRST")).ok());
  ASSERT_TRUE(b->put("NOTE", Value(std::string("a note"))).ok());
  {
    // Every sync from the first one on fails, but only for B.CDX, so the message has to name that
    // file among all those being committed.
    os::FaultPlan plan = os::FaultPlan::syncsFailFrom(0);
    plan.onFiles = "B.CDX";
    os::FaultScope disk(plan);
    // Table a is listed twice; a repeated table must do no harm.
    Status st = Table::commitTogether({a.get(), b.get(), a.get()});
    EXPECT_EQ(st.code(), Code::Io);
    EXPECT_NE(st.message().find("B.CDX: sync failed"), std::string::npos) << st.message();
  }
  {
    // A plan without faults only counts the syncs, and the failing plan ended with its own block.
    // The refused commit must not have marked B.CDX as synced, or this one would find nothing left
    // to do.
    os::FaultScope disk(os::FaultPlan{});
    ASSERT_TRUE(Table::commitTogether({a.get(), b.get()}).ok());
    EXPECT_GE(disk.syncsSeen(), 1);  // at least B.CDX was left to sync
  }
  {
    os::FaultScope disk(os::FaultPlan{});
    ASSERT_TRUE(Table::commitTogether({a.get(), b.get()}).ok());
    EXPECT_EQ(disk.syncsSeen(), 0);  // nothing written since: nothing to sync
  }
  ASSERT_TRUE(a->unlockAll().ok());
  ASSERT_TRUE(b->unlockAll().ok());
  // Written after the sync: a record changed in place, one appended, a key moved.
  ASSERT_TRUE(a->lockRecord(1).ok());
  ASSERT_TRUE(a->put("AMOUNT", Value(N("25"))).ok());
  // Appends while the change to record 1 is still pending under its lock; both must reach the
  // file.
  addRow(*a, "R", D(2026, 4, 2), 2, "    2", "30");
  ASSERT_TRUE(b->setOrder("Name").ok());
  ASSERT_TRUE(b->lockRecord(1).ok());
  // Moves the key under the tag that is in control; the entry for FIRST has to go and SECOND has
  // to take its place, which the seeks at the end check through another open.
  ASSERT_TRUE(b->put("NAME", Value("SECOND")).ok());
  ASSERT_TRUE(a->unlockAll().ok());
  ASSERT_TRUE(b->unlockAll().ok());
  auto amounts = [](Table& t) {
    std::string out;
    // A failed goTo puts a question mark in the text, so it fails the comparison instead of
    // passing with an old value.
    for (uint32_t r = 1; r <= 2; ++r) out += (t.goTo(r).ok() ? t.getNum("AMOUNT").toString() : "?") + " ";
    return out;
  };
  EXPECT_EQ(amounts(*a), "25.00 30.00 ");
  // The first check reads through the table that did the writing, this one through a new open that
  // can know only what is in the file.
  EXPECT_EQ(amounts(*openT(pa, true)), "25.00 30.00 ");
  auto other = openT(pb, true);
  ASSERT_TRUE(other->setOrder("Name").ok());
  ASSERT_TRUE(other->seek(Value("SECOND"), false).ok());
  EXPECT_TRUE(other->found());
  EXPECT_EQ(other->get("NOTE")->str(), "a note");
  ASSERT_TRUE(other->seek(Value("FIRST"), false).ok());
  EXPECT_FALSE(other->found());
}
