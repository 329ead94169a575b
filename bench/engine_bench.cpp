// Table engine benchmark: appending and scanning a ledger-shaped table, compared in the same run
// with SQLite doing the same work and with a plain read() loop over our file.
//
//   bahi-bench-engine [--records N] [--dir DIR] [--bahi-only]
//
// Prints one "compare NAME: bahi X s, OTHER Y s, ratio R" line per comparison (R = bahi / other;
// below 1 means bahi is faster). --bahi-only skips the SQLite side (for strace and perf runs of our
// own code) and prints our times alone.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "engine/table.h"

using namespace bahi;
using namespace bahi::engine;

namespace {

// Uses the steady clock, so a change of the system time cannot distort a result. Everything inside
// fn counts, including opening a table and destroying the lambda's locals; results leave through
// captured references.
double seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Set once by main while reading the options. theirs, compare and the check of the scan totals
// read it.
bool bahiOnly = false;

// With bahiOnly the SQLite time is 0, so a ratio would divide by zero; those lines print our time
// alone. The plain read is timed in either mode and keeps its ratio.
void compare(const char* name, double bahi, const char* other, double theirs) {
  if (bahiOnly && std::strcmp(other, "SQLite") == 0)
    std::printf("bahi %s: %.3f s\n", name, bahi);
  else
    std::printf("compare %s: bahi %.3f s, %s %.3f s, ratio %.2f\n", name, bahi, other, theirs, bahi / theirs);
  // Output to a pipe is block buffered, so without the flush a finished result could stay hidden
  // during the next long stage.
  std::fflush(stdout);
}

// Runs the other side's part unless only our side is measured.
double theirs(const std::function<void()>& fn) { return bahiOnly ? 0 : seconds(fn); }

// Does not return, which is why callers may dereference a result straight after testing it with
// die.
void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

void check(const Status& st) {
  if (!st.ok()) die(st.message());
}

// The ledger posting row layout.
const std::vector<FieldDef> kLeger = {
    {"BOOK", 'C', 1, 0},     {"VDATE", 'D', 8, 0},    {"VNO", 'N', 3, 0},      {"ACT1", 'C', 5, 0},
    {"ACT2", 'C', 5, 0},     {"DRCR", 'C', 1, 0},     {"AMOUNT", 'N', 14, 2},  {"BALANCE", 'N', 14, 2},
    {"CLDATE", 'D', 8, 0},   {"ADJAMT", 'N', 14, 2},  {"BALAMT", 'N', 14, 2},  {"BALQTY", 'N', 14, 3}};

// Both amounts are whole hundredths: 12345 stands for 123.45. SQLite stores them as these
// integers, while appendRow turns them into decimals with two places.
struct Row {
  char book;
  Date vdate;
  int vno;
  std::string act1, act2;
  char drcr;
  int64_t amount, balance;
};

// Deterministic rows: a year of vouchers in date order, a few hundred accounts.
Row makeRow(uint32_t i, std::mt19937& rng) {
  static const char books[] = "RPJTSBCDNQ";
  Row r;
  r.book = books[i % 10];
  // The divisor is 1 + 2739 = 2740 rows a day, whatever --records says. Row 2740 is the first of 2
  // April 2026, and the last of the default million falls on day 364, 31 March 2027; larger runs
  // go on into later dates.
  r.vdate = *Date::fromYmd(2026, 4, 1) + static_cast<int>(i / (1 + 1000000 / 365));
  // Runs from 1 to 999 to fit the three-digit VNO field. Book and number together repeat only
  // after 9990 rows, more than the 2740 of one day, so book, date and number identify a single
  // generated row. The seek stage relies on this.
  r.vno = static_cast<int>(i % 999) + 1;
  char buf[8];
  // Right-aligned to the full five characters of the field, so account 7 becomes four spaces and a
  // 7. The SQLite binds pass a fixed length of 5 and need this width.
  std::snprintf(buf, sizeof buf, "%5u", static_cast<unsigned>(rng() % 500 + 1));
  r.act1 = buf;
  std::snprintf(buf, sizeof buf, "%5u", static_cast<unsigned>(rng() % 500 + 1));
  r.act2 = buf;
  r.drcr = (i & 1) ? 'C' : 'D';
  r.amount = static_cast<int64_t>(rng() % 10000000);
  // Gives -500000.00 to 499999.99, so negative balances are written too.
  r.balance = static_cast<int64_t>(rng() % 100000000) - 50000000;
  return r;
}

// Field numbers count from 1 in the order of kLeger, so reordering that list means changing them
// here. Fields 9 to 12 are not set; the SQLite inserts give constants for the same four columns.
void appendRow(Table& t, const Row& r) {
  check(t.append());
  check(t.put(1, Value(std::string(1, r.book))));
  check(t.put(2, Value(r.vdate)));
  check(t.put(3, Value::number(r.vno)));
  check(t.put(4, Value(r.act1)));
  check(t.put(5, Value(r.act2)));
  check(t.put(6, Value(std::string(1, r.drcr))));
  check(t.put(7, Value(Decimal::fromUnits(r.amount, 2))));
  check(t.put(8, Value(Decimal::fromUnits(r.balance, 2))));
}

// On Linux ru_maxrss is in kilobytes and is the highest value so far. It does not fall when memory
// is freed, so two readings show only growth beyond the earlier peak.
long peakKb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace

// The stages build on each other and must keep their order: the appended table is scanned, then
// gets its tags, then is searched through one of them, and finally grows with all of them in
// place.
int main(int argc, char** argv) {
  uint32_t n = 1000000;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--records" && i + 1 < argc) n = static_cast<uint32_t>(std::stoul(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--bahi-only") bahiOnly = true;
    else die("usage: bahi-bench-engine [--records N] [--dir DIR] [--bahi-only]");
  }
  // Remembered before dir is filled in, because only a folder made here may be deleted at the end.
  bool ownDir = dir.empty();
  if (ownDir) {
    char tmpl[] = "/tmp/bahi-bench-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  std::printf("records: %u, folder: %s\n", n, dir.c_str());
  const std::string dbf = dir + "/LEGER001.DBF";
  std::vector<Row> rows;
  rows.reserve(n);
  std::mt19937 rng(42);
  // The rows are made before any timing starts, so both sides store identical data and neither
  // pays for generating it.
  for (uint32_t i = 0; i < n; ++i) rows.push_back(makeRow(i, rng));

  // ---- append
  check(Table::create(dbf, kLeger, true));
  double bahiAppend = seconds([&] {
    OpenOptions o;
    o.shared = false;
    auto t = Table::open(dbf, o);
    if (!t.ok()) die(t.status().message());
    for (const Row& r : rows) appendRow(**t, r);
    check((*t)->commit());
    check((*t)->close());
  });

  const std::string db = dir + "/leger.sqlite";
  // With --dir a database from an earlier run may still be there, and its old rows would add to
  // the totals.
  std::filesystem::remove(db);
  sqlite3* sq = nullptr;
  if (sqlite3_open(db.c_str(), &sq) != SQLITE_OK) die("sqlite open");
  sqlite3_exec(sq,
               "CREATE TABLE leger(book TEXT, vdate TEXT, vno INTEGER, act1 TEXT, act2 TEXT, drcr TEXT, "
               "amount INTEGER, balance INTEGER, cldate TEXT, adjamt INTEGER, balamt INTEGER, balqty INTEGER)",
               nullptr, nullptr, nullptr);
  double sqliteInsert = theirs([&] {
    // One transaction holds all the inserts; otherwise SQLite would commit after each row.
    sqlite3_exec(sq, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(sq, "INSERT INTO leger VALUES(?,?,?,?,?,?,?,?,'',0,0,0)", -1, &st, nullptr);
    for (const Row& r : rows) {
      std::string book(1, r.book), drcr(1, r.drcr), d = r.vdate.dtos();
      // SQLITE_TRANSIENT makes SQLite copy the text, since book, drcr and d are destroyed at the
      // end of each pass while the bindings outlive the reset.
      sqlite3_bind_text(st, 1, book.c_str(), 1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, d.c_str(), 8, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 3, r.vno);
      sqlite3_bind_text(st, 4, r.act1.c_str(), 5, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 5, r.act2.c_str(), 5, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 6, drcr.c_str(), 1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 7, r.amount);
      sqlite3_bind_int64(st, 8, r.balance);
      if (sqlite3_step(st) != SQLITE_DONE) die("sqlite insert");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(sq, "COMMIT", nullptr, nullptr, nullptr);
  });
  compare("append", bahiAppend, "SQLite", sqliteInsert);

  // ---- scan reading three fields
  Decimal total;
  // chars and days only consume the values read. They are not comparable between the sides: the
  // SQLite scan adds the length of the date text to days, not a day number.
  uint64_t chars = 0;
  int64_t days = 0;
  double bahiScan = seconds([&] {
    OpenOptions o;
    o.shared = true;
    o.readOnly = true;
    auto t = Table::open(dbf, o);
    if (!t.ok()) die(t.status().message());
    Table& tb = **t;
    // The positions are looked up once, so the loop does no search by name for each record.
    int act = tb.fieldPos("ACT1"), amt = tb.fieldPos("AMOUNT"), vd = tb.fieldPos("VDATE");
    // The status of every move is checked, so a read error stops the run instead of passing for
    // the end of the table.
    for (check(tb.goTop()); !tb.eof(); check(tb.skip())) {
      chars += tb.getStr(act).size();
      total += tb.getNum(amt);
      days += tb.getDate(vd).julian();
    }
  });
  int64_t sqliteTotal = 0;
  double sqliteScan = theirs([&] {
    sqlite3_stmt* st;
    sqlite3_prepare_v2(sq, "SELECT act1, amount, vdate FROM leger", -1, &st, nullptr);
    // The loop ends on an error as well as after the last row; the comparison of the totals below
    // exposes a scan cut short.
    while (sqlite3_step(st) == SQLITE_ROW) {
      chars += static_cast<uint64_t>(sqlite3_column_bytes(st, 0));
      sqliteTotal += sqlite3_column_int64(st, 1);
      days += sqlite3_column_bytes(st, 2);
    }
    sqlite3_finalize(st);
  });
  // The least a program must do for the same result: read the file in large blocks and take the
  // three fields out of each record with the same parsers, without any table machinery.
  Decimal plainTotal;
  double plainRead = seconds([&] {
    int fd = ::open(dbf.c_str(), O_RDONLY);
    // The header is 32 + 32 * 12 + 1 = 417 bytes. A record is the deletion flag plus the twelve
    // field widths, 102 bytes, which puts VDATE at offset 2, ACT1 at 13 and AMOUNT at 24. A change
    // to kLeger must be carried into these numbers.
    const size_t hdr = 32 + 32 * kLeger.size() + 1, rec = 102;
    // A whole number of records, so a full read ends on a record boundary and the next one starts
    // on a new record.
    std::vector<char> buf(rec * 4096);
    ::lseek(fd, static_cast<off_t>(hdr), SEEK_SET);
    ssize_t got;
    while ((got = ::read(fd, buf.data(), buf.size())) > 0) {
      // Leftover bytes shorter than a record, such as an end-of-file mark, are ignored.
      for (size_t i = 0; i + rec <= static_cast<size_t>(got); i += rec) {
        const char* r = buf.data() + i;
        if (r[0] == '*') continue;
        chars += std::string(r + 13, 5).size();
        plainTotal += *Decimal::parse(std::string_view(r + 24, 14));
        days += Date::fromDtos(std::string_view(r + 2, 8))->julian();
      }
    }
    ::close(fd);
  });
  if (plainTotal != total) die("plain read total differs");
  // SQLite summed whole hundredths, so its total is scaled by two places before the comparison.
  if (!bahiOnly && total != Decimal::fromUnits(sqliteTotal, 2)) die("scan totals differ between bahi and SQLite");
  compare("scan", bahiScan, "plain read", plainRead);
  compare("scan-vs-sqlite", bahiScan, "SQLite", sqliteScan);
  std::printf("peak memory after appends and scans: %ld KB (the generated rows alone take about %zu KB)\n", peakKb(),
              rows.size() * sizeof(Row) / 1024);

  // ---- tags: build the ledger's seven tags, seek at random, append with every tag kept
  static const std::pair<const char*, const char*> kTags[] = {
      {"Act1", "Act1+Dtos(VDate)+Str(VNo,3)"},  {"VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"},
      {"Act2", "Act2+Dtos(VDate)+Str(VNo,3)"},  {"CLDATE", "Act1+Dtos(CLDATE)+Str(VNO,3)"},
      {"Act1Drcr", "Act1+DrCr"},                {"VDate", "Dtos(VDate)"},
      {"DrCr", "DrCr+Act1+Dtos(VDate)+Str(VNo,3)"}};
  // Each index has the columns of the tag at the same place in kTags. A tag joins them into one
  // string instead, where Str pads the number to three characters so that 9 sorts before 10.
  static const char* kSqlIndexes[] = {
      "CREATE INDEX i1 ON leger(act1, vdate, vno)", "CREATE INDEX i2 ON leger(book, vdate, vno)",
      "CREATE INDEX i3 ON leger(act2, vdate, vno)", "CREATE INDEX i4 ON leger(act1, cldate, vno)",
      "CREATE INDEX i5 ON leger(act1, drcr)",       "CREATE INDEX i6 ON leger(vdate)",
      "CREATE INDEX i7 ON leger(drcr, act1, vdate, vno)"};
  double bahiBuild = seconds([&] {
    OpenOptions o;
    o.shared = false;
    auto t = Table::open(dbf, o);
    if (!t.ok()) die(t.status().message());
    for (auto [name, key] : kTags) {
      TagDef d;
      d.name = name;
      d.keyExpr = key;
      check((*t)->createTag(d));
    }
    check((*t)->commit());
  });
  double sqliteBuild = theirs([&] {
    for (const char* sql : kSqlIndexes)
      if (sqlite3_exec(sq, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(sq));
  });
  compare("tag-build", bahiBuild, "SQLite", sqliteBuild);

  // Random point lookups of existing vouchers (book + date + number).
  const uint32_t seeks = n;
  std::vector<uint32_t> targets(seeks);
  std::mt19937 pick(7);
  // Chosen before the timing and used by both sides; a row may come up more than once.
  for (auto& x : targets) x = static_cast<uint32_t>(pick() % n);
  Decimal seekTotal;
  long rssBeforeSeeks = peakKb();
  double bahiSeek = seconds([&] {
    OpenOptions o;
    o.shared = true;
    auto t = Table::open(dbf, o);
    if (!t.ok()) die(t.status().message());
    Table& tb = **t;
    check(tb.setOrder("VNo"));
    int amt = tb.fieldPos("AMOUNT");
    char key[16];
    for (uint32_t i : targets) {
      const Row& r = rows[i];
      std::string d = r.vdate.dtos();
      // Must match the VNo tag's expression character for character. Row 12345 gives B20260405358,
      // and a number below 100 is padded with spaces as Str does. The key is 12 characters plus
      // the terminator.
      std::snprintf(key, sizeof key, "%c%s%3d", r.book, d.c_str(), r.vno);
      check(tb.seek(Value(std::string(key)), true));
      if (!tb.found()) die("seek missed a key");
      // Reading the amount makes the record itself part of the timed work, as in the SELECT on the
      // other side.
      seekTotal += tb.getNum(amt);
    }
  });
  int64_t sqliteSeekTotal = 0;
  double sqliteSeek = theirs([&] {
    // One read transaction around the lookups, as a program reading many rows would use: without
    // it every statement opens its own and probes for a hot journal.
    sqlite3_exec(sq, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(sq, "SELECT amount FROM leger WHERE book=? AND vdate=? AND vno=? LIMIT 1", -1, &st, nullptr);
    for (uint32_t i : targets) {
      const Row& r = rows[i];
      std::string book(1, r.book), d = r.vdate.dtos();
      sqlite3_bind_text(st, 1, book.c_str(), 1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, d.c_str(), 8, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 3, r.vno);
      if (sqlite3_step(st) != SQLITE_ROW) die("sqlite seek missed");
      sqliteSeekTotal += sqlite3_column_int64(st, 0);
      // Ends the statement after its first row; SQLite refuses new bindings on one that is still
      // running.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(sq, "COMMIT", nullptr, nullptr, nullptr);
  });
  (void)sqliteSeekTotal;
  compare("seek", bahiSeek, "SQLite", sqliteSeek);
  std::printf("peak memory after %u seeks: %ld KB (before: %ld KB)\n", seeks, peakKb(), rssBeforeSeeks);

  // Appends with every tag maintained.
  const uint32_t more = std::max<uint32_t>(1, n / 10);
  std::vector<Row> extra;
  // Random row numbers scatter the books and dates, so new keys fall throughout the tags and not
  // just at their ends. They repeat book, date and number of existing rows, so this has to come
  // after the seeks.
  for (uint32_t i = 0; i < more; ++i) extra.push_back(makeRow(static_cast<uint32_t>(pick() % n), pick));
  double bahiIndexed = seconds([&] {
    OpenOptions o;
    o.shared = false;
    auto t = Table::open(dbf, o);
    if (!t.ok()) die(t.status().message());
    for (const Row& r : extra) appendRow(**t, r);
    check((*t)->commit());
    check((*t)->close());
  });
  double sqliteIndexed = theirs([&] {
    sqlite3_exec(sq, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(sq, "INSERT INTO leger VALUES(?,?,?,?,?,?,?,?,'',0,0,0)", -1, &st, nullptr);
    for (const Row& r : extra) {
      std::string book(1, r.book), drcr(1, r.drcr), d = r.vdate.dtos();
      sqlite3_bind_text(st, 1, book.c_str(), 1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, d.c_str(), 8, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 3, r.vno);
      sqlite3_bind_text(st, 4, r.act1.c_str(), 5, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 5, r.act2.c_str(), 5, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 6, drcr.c_str(), 1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 7, r.amount);
      sqlite3_bind_int64(st, 8, r.balance);
      if (sqlite3_step(st) != SQLITE_DONE) die("sqlite insert");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(sq, "COMMIT", nullptr, nullptr, nullptr);
  });
  compare("indexed-append", bahiIndexed, "SQLite", sqliteIndexed);
  {
    // Runs outside the timings. The block closes the table before its folder may be removed.
    auto t = Table::open(dbf);
    if (!t.ok()) die(t.status().message());
    Status st = (*t)->check();
    if (!st.ok()) die("integrity check after the benchmark: " + st.message());
  }
  sqlite3_close(sq);
  std::printf("peak memory: %ld KB\n", peakKb());
  if (ownDir) std::filesystem::remove_all(dir);
  (void)chars;
  (void)days;
  return 0;
}
