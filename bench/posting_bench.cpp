// Posting benchmark: mixed vouchers saved through the posting core into a fresh company opened
// shared (every tag of every table maintained), then the recomputation of all balances compared
// with one plain scan of the posting rows.
//
//   bahi-bench-posting [--vouchers N] [--flushed M] [--dir DIR]
//   bahi-bench-posting --existing DIR     (the comparison alone, on company 1 of DIR as it is)
//
// Prints the vouchers per second without and with the flush after each voucher, the
// recomputation time and "compare recompute: bahi X s, scan Y s, ratio R".
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "console/memory_backend.h"
#include "engine/table.h"
#include "store/params.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "posting/item_lines.h"
#include "posting/posting.h"
#include "posting/recompute.h"

using namespace bahi;
using engine::Value;
using posting::PostingLine;
using posting::Voucher;

namespace {

double seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

void check(const Status& st) {
  if (!st.ok()) die(st.message());
}

Date D(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

constexpr int kAccounts = 300;  // 1..4 cash, bank, sales, purchase; 5, 6 VAT; the rest parties
constexpr int kItems = 100;

void append(const char* alias, const std::vector<std::pair<std::string, Value>>& fields) {
  engine::Table* t = S().ws().area(alias);
  check(t->append());
  for (const auto& [n, v] : fields) check(t->put(n, v));
  check(t->unlockAll());
}

void masters() {
  for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
           {"231", "CASH"}, {"232", "BANK"}, {"31", "SALES"}, {"41", "PURCHASE"}, {"15", "DUTIES"}, {"234", "DEBTORS"}, {"151", "CREDITORS"}})
    append("Group", {{"GRPNO", Value(no)}, {"GRPDESC", Value(name)}});
  const char* groups[] = {"", "231", "232", "31", "41", "15", "15"};
  for (int i = 1; i <= kAccounts; ++i)
    append("Acmast", {{"ACCODE", Value(accountCode(i))}, {"ACNAME", Value("ACCOUNT " + std::to_string(i))},
                      {"GRPNO", Value(i <= 6 ? groups[i] : (i % 2 ? "234" : "151"))}});
  for (int i = 1; i <= kItems; ++i)
    append("Item", {{"ITEMCODE", Value(accountCode(i))}, {"ITEMNAME", Value("ITEM " + std::to_string(i))},
                    {"OPQTY", Value(Decimal::fromInt(1000))}, {"CLQTY", Value(Decimal::fromInt(1000))}});
}

class Mix {
 public:
  explicit Mix(uint32_t seed) : rng_(seed) {}

  Voucher next(Date date) {
    const int kind = uniform(0, 99);
    Voucher v;
    v.date = date;
    if (uniform(0, 3) == 0) v.narration = "Being the amount as per bill " + std::to_string(uniform(1, 99999));
    const std::string party = accountCode(uniform(7, kAccounts));
    const Decimal a = Decimal::fromUnits(uniform(100, 10000000), 2);
    if (kind < 40) {  // receipt or payment
      v.book = kind < 20 ? 'A' : 'B';
      const std::string cash = accountCode(uniform(1, 2));
      const char ps = v.book == 'A' ? 'C' : 'D';
      v.rows.push_back({{"BANKCASH", Value(cash)}, {"ACCODE", Value(party)}, {"AMOUNT", Value(a)}, {"DRCR", Value(std::string(1, ps))}});
      v.postings = {{party, cash, ps, a}, {cash, party, ps == 'D' ? 'C' : 'D', a}};
    } else if (kind < 50) {  // journal
      v.book = 'J';
      const std::string other = accountCode(uniform(7, kAccounts));
      v.rows.push_back({{"ACCODE", Value(other)}, {"AMOUNT", Value(a)}, {"DRCR", Value("C")}});
      v.postings = {{party, other, 'D', a}, {other, party, 'C', a}};
    } else if (kind < 95) {  // bills
      static const char books[] = "TTSPPpsG";
      v.book = books[uniform(0, 7)];
      const bool sale = v.book == 'T' || v.book == 'S' || v.book == 's';
      const bool ret = v.book == 's' || v.book == 'p';
      Decimal amt = Decimal::fromUnits(0, 2), tax = amt;
      const int lines = uniform(1, 3);
      for (int i = 0; i < lines; ++i) {
        posting::BillLine l;
        l.item = accountCode(uniform(1, kItems));
        l.qty = Decimal::fromUnits(uniform(1000, 50000), 3);
        l.rate = Decimal::fromUnits(uniform(1000, 999999), 3);
        l.taxRate = uniform(0, 1) ? Decimal::fromUnits(1250, 2) : Decimal::fromUnits(400, 2);
        posting::computeBillLine(l, v.book, posting::VatSettings{false, 2});
        amt += l.amount;
        tax += l.taxAmt;
        v.items.push_back(posting::toItemLine(l, i + 1));
      }
      const Decimal total = amt + tax;
      v.rows.push_back({{"ACCODE", Value(party)}, {"AMOUNT", Value(amt)}, {"TAXAMT", Value(tax)}, {"TOTAMT", Value(total)},
                        {"BILLNO", Value::number(++bill_ % 100000)}});
      const char ps = sale != ret ? 'D' : 'C', os = ps == 'D' ? 'C' : 'D';
      const std::string goods = accountCode(sale ? 3 : 4), vat = accountCode(sale ? 5 : 6);
      v.postings = {{party, goods, ps, total, true}, {goods, party, os, amt, false}, {vat, party, os, tax, false}};
    } else {  // production
      v.book = 'Y';
      v.items.push_back({0, 0, accountCode(uniform(1, kItems)), Decimal::fromUnits(uniform(1000, 9000), 3), {}});
      v.items.push_back({'Z', 0, accountCode(uniform(1, kItems)), Decimal::fromUnits(uniform(1000, 9000), 3), {}});
    }
    return v;
  }

 private:
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::mt19937 rng_;
  int bill_ = 0;
};


// The plain scan of the posting rows against the recomputation of all balances: the first run
// rewrites what back-dated entries left behind, the later ones find nothing to write.
// Seconds for n one-row transactions (a voucher's worth of fields in one row) in a fresh SQLite
// database in WAL mode with the given synchronous setting.
double sqliteTransactions(const std::string& path, long n, const char* sync) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("sqlite open");
  auto exec = [&](const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) die("sqlite: " + sql);
  };
  exec("PRAGMA journal_mode=WAL");
  exec(std::string("PRAGMA synchronous=") + sync);
  exec("CREATE TABLE ledger(book TEXT, vdate TEXT, vno INTEGER, act1 TEXT, act2 TEXT, drcr TEXT, amount TEXT)");
  exec("CREATE INDEX ledger_vno ON ledger(book, vdate, vno)");
  sqlite3_stmt* ins = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO ledger VALUES('A', '20260601', ?, '   12', '   40', 'D', '125.50')", -1, &ins,
                         nullptr) != SQLITE_OK)
    die("sqlite prepare");
  const double t = seconds([&] {
    for (long i = 0; i < n; ++i) {
      exec("BEGIN");
      sqlite3_bind_int64(ins, 1, i % 999 + 1);
      if (sqlite3_step(ins) != SQLITE_DONE) die("sqlite insert");
      sqlite3_reset(ins);
      exec("COMMIT");
    }
  });
  sqlite3_finalize(ins);
  sqlite3_close(db);
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  return t;
}

void compareRecompute() {
  engine::Table* l = S().ws().area("Ledger");
  const uint32_t rows = *l->lastRec();
  std::printf("posting rows: %u, movement rows: %u\n", rows, *S().ws().area("ItmTr")->lastRec());
  // The plain scan: every posting row read once in file order, its account, side and amount
  // taken, the amounts summed.
  // This machine's speed drifts from one moment to the next: each timing is the best of three.
  constexpr int kRuns = 3;
  Decimal sum;
  double scan = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    sum = Decimal();
    scan = std::min(scan, seconds([&] {
      check(l->setOrder(""));
      check(l->goTop());
      const int pa = l->fieldPos("ACT1"), pc = l->fieldPos("DRCR"), pm = l->fieldPos("AMOUNT");
      size_t accounts = 0;
      while (!l->eof()) {
        accounts += l->rawField(pa)[4] == '7';
        Decimal m = l->getNum(pm);
        sum += l->rawField(pc) == "D" ? m : -m;
        check(l->skip(1));
      }
      if (accounts == static_cast<size_t>(-1)) std::printf("%zu\n", accounts);
    }));
  }
  if (!sum.isZero()) die("the postings do not balance");
  posting::RecomputeResult res;
  double rec = seconds([&] {
    auto r = posting::recomputeAll();
    if (!r.ok()) die(r.status().message());
    res = *r;
  });
  std::printf("recompute: %.3f s (%zu accounts, %zu items, %zu rows rewritten, net difference %s)\n", rec, res.accounts,
              res.items, res.rowsRewritten, res.netDifference.toString().c_str());
  double rec2 = 1e9;
  for (int run = 0; run < kRuns; ++run)
    rec2 = std::min(rec2, seconds([&] {
      auto r = posting::recomputeAll();
      if (!r.ok()) die(r.status().message());
      res = *r;
    }));
  std::printf("recompute again: %.3f s (%zu rows rewritten)\n", rec2, res.rowsRewritten);
  // The first recomputation rewrites the running balance of every row that was entered before
  // an earlier-dated one of its account; the second finds nothing to write.
  std::printf("compare recompute: bahi %.3f s, scan %.3f s, ratio %.2f\n", rec, scan, rec / scan);
  std::printf("compare recompute (nothing to rewrite): bahi %.3f s, scan %.3f s, ratio %.2f\n", rec2, scan, rec2 / scan);
}

}  // namespace

int main(int argc, char** argv) {
  long n = 100000;
  long flushed = 2000;
  std::string dir, existing;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--existing" && i + 1 < argc) {
      existing = argv[++i];
      continue;
    }
    if (a == "--vouchers" && i + 1 < argc) n = std::stol(argv[++i]);
    else if (a == "--flushed" && i + 1 < argc) flushed = std::stol(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else die("usage: bahi-bench-posting [--vouchers N] [--flushed M] [--dir DIR] | --existing DIR");
  }
  if (!existing.empty()) {
    Session session(existing, std::make_unique<console::MemoryBackend>(), std::make_unique<FixedClock>(D(2027, 3, 31)));
    SessionScope scope(session);
    check(selectCompany(1));
    if (!OPEN_FILES()) die("cannot open the company");
    posting::installPostingUi(std::make_unique<posting::QuietPostingUi>([](const std::string& m) { die("message: " + m); }));
    compareRecompute();
    check(S().ws().DBCLOSEALL());
    return 0;
  }
  const bool ownDir = dir.empty();
  if (ownDir) {
    char tmpl[] = "/tmp/bahi-posting-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  {
    Session session(dir, std::make_unique<console::MemoryBackend>(), std::make_unique<FixedClock>(D(2027, 3, 31)));
    SessionScope scope(session);
    auto code = createCompany("POSTING BENCH", D(2026, 4, 1), D(2027, 3, 31));
    if (!code.ok()) die(code.status().message());
    check(GET_PARAM());
    if (!OPEN_FILES()) die("cannot open the company");
    posting::installPostingUi(std::make_unique<posting::QuietPostingUi>([](const std::string& m) { die("message: " + m); }));
    masters();
    std::printf("folder: %s\nvouchers: %ld (and %ld flushed one by one)\n", dir.c_str(), n, flushed);

    // Mostly in date order, about one voucher in twenty back-dated by up to a month.
    Mix mix(42);
    std::mt19937 rng(7);
    const int days = 365;
    auto dateOf = [&](long i, long total) {
      int day = static_cast<int>(i * days / (total + 1));
      if (rng() % 20 == 0) day = std::max(0, day - static_cast<int>(rng() % 30));
      return D(2026, 4, 1) + day;
    };
    posting::SaveOptions quick;
    quick.commit = false;
    quick.tell = false;
    long failed = 0;
    double t = seconds([&] {
      for (long i = 0; i < n; ++i) {
        auto r = posting::saveVoucher(mix.next(dateOf(i, n)), quick);
        if (!r.ok()) ++failed;
      }
      check(S().ws().DBCOMMITALL());
    });
    std::printf("posting: %ld vouchers in %.2f s: %.0f vouchers/s (no flush per voucher)\n", n, t, n / t);
    posting::SaveOptions flushing;
    flushing.tell = false;
    double tf = seconds([&] {
      for (long i = 0; i < flushed; ++i) {
        auto r = posting::saveVoucher(mix.next(dateOf(i, flushed)), flushing);
        if (!r.ok()) ++failed;
      }
    });
    std::printf("posting: %ld vouchers in %.2f s: %.0f vouchers/s (flushed to disk after each voucher)\n", flushed, tf,
                flushed / tf);
    if (failed) die(std::to_string(failed) + " vouchers were refused");
    // The same number of one-row transactions in SQLite, in the same folder: a durable commit in
    // WAL mode with full sync, and with normal sync (WAL then syncs at checkpoints only).
    const double full = sqliteTransactions(dir + "/bench.sqlite", flushed, "FULL");
    const double normal = sqliteTransactions(dir + "/bench.sqlite", n, "NORMAL");
    std::printf("compare durable posting: bahi %.3f s, SQLite WAL full sync %.3f s, ratio %.2f (%ld transactions)\n", tf, full,
                tf / full, flushed);
    std::printf("compare posting: bahi %.3f s, SQLite WAL normal sync %.3f s, ratio %.2f (%ld transactions)\n", t, normal,
                t / normal, n);

    compareRecompute();
    check(S().ws().DBCLOSEALL());
  }
  if (ownDir) std::filesystem::remove_all(dir);
  return 0;
}
