// A process that posts, edits and deletes is killed with SIGKILL at random moments; after each kill
// a fresh opening of the company must find every table and index sound without a repair by hand,
// every operation that had returned success present whole, the interrupted one either done whole or
// not at all, and every balance equal to its rows.
//
// The child writes what it is about to do and what it did to an events file (B ... before a call, O
// ... after its success); the parent replays that file into the vouchers the books must hold. A
// voucher is compared by what makes it whole: its voucher rows, movement rows, postings, their
// debit and credit sums and its narration.
//
// BAHI_CRASH_KILLS sets the number of kills (the soak script under bench/ asks for more).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "posting/posting_fixture.h"
#include "posting/recompute.h"
#include "posting/save_log.h"

namespace bahi::test {
namespace {

using posting::Voucher;
using posting::VoucherKey;
namespace fs = std::filesystem;

const Date kDay1 = D(2026, 6, 1);
const Date kDay2 = D(2026, 6, 2);

std::string keyId(const VoucherKey& k) {
  char no[8];
  std::snprintf(no, sizeof no, "%03d", k.no);
  return std::string(1, k.book) + k.date.dtos() + no;
}

std::string fingerprint(const Voucher& v) {
  Decimal dr = Decimal::fromUnits(0, 2), cr = Decimal::fromUnits(0, 2);
  for (const auto& p : v.postings) (p.drcr == 'D' ? dr : cr) += p.amount.rescaled(2);
  std::string n = v.narration;
  while (!n.empty() && n.back() == ' ') n.pop_back();
  std::ostringstream o;
  o << "v" << v.rows.size() << "i" << v.items.size() << "p" << v.postings.size() << "d" << dr.toString() << "c"
    << cr.toString() << "n" << (n.empty() ? 0 : 1);
  return o.str();
}

// What the books hold, voucher by voucher, in the same form.
struct Held {
  size_t vrows = 0, items = 0, postings = 0, remarks = 0;
  Decimal dr = Decimal::fromUnits(0, 2), cr = Decimal::fromUnits(0, 2);
  std::string fp() const {
    std::ostringstream o;
    o << "v" << vrows << "i" << items << "p" << postings << "d" << dr.toString() << "c" << cr.toString() << "n"
      << remarks;
    return o.str();
  }
};

std::map<std::string, Held> heldVouchers() {
  std::map<std::string, Held> out;
  auto each = [&](const char* alias, const std::function<void(engine::Table&, Held&)>& fn) {
    engine::Table& t = T(alias);
    ASSERT_TRUE(t.setOrder("").ok());
    for (Status st = t.goTop(); !t.eof(); st = t.skip(1)) {
      ASSERT_TRUE(st.ok()) << st.message();
      if (t.deleted()) continue;
      const std::string book = t.getStr("BOOK");
      VoucherKey k{book.empty() ? ' ' : book[0], t.getDate("VDATE"), static_cast<int>(t.getNum("VNO").truncated())};
      fn(t, out[keyId(k)]);
    }
  };
  each("RPDee", [](engine::Table&, Held& h) { ++h.vrows; });
  each("PSTrn", [](engine::Table&, Held& h) { ++h.vrows; });
  each("ItmTr", [](engine::Table&, Held& h) { ++h.items; });
  each("Remark", [](engine::Table&, Held& h) { ++h.remarks; });
  each("Ledger", [](engine::Table& t, Held& h) {
    ++h.postings;
    (t.getStr("DRCR") == "D" ? h.dr : h.cr) += t.getNum("AMOUNT");
  });
  return out;
}

template <class M>
std::string differenceOf(const char* what, const M& a, const M& b) {
  for (const auto& [k, v] : a) {
    auto it = b.find(k);
    if (it == b.end() || it->second != v)
      return std::string(what) + " " + k + ": " + v + " against " + (it == b.end() ? "none" : it->second);
  }
  return a.size() != b.size() ? std::string(what) + ": counts differ" : std::string();
}

std::string firstDifference(const Snapshot& a, const Snapshot& b) {
  for (std::string d : {differenceOf("account", a.accounts, b.accounts), differenceOf("group", a.groups, b.groups),
                        differenceOf("item", a.items, b.items)})
    if (!d.empty()) return d;
  if (a.ledger != b.ledger) return "posting rows";
  if (a.itmtr != b.itmtr) return "movement rows";
  return "adjustments";
}

int companyCode() { return S().OCOMPANY.XCMPCODE; }

bool openCompany(Session& s, int code, std::vector<std::string>* told = nullptr) {
  s.OCOMPANY.XCMPCODE = code;
  s.OCOMPANY.XFYFROM = D(2026, 4, 1);
  s.OCOMPANY.XFYTO = D(2027, 3, 31);
  s.hooks().booksOpened = posting::recoverInterruptedSaves;
  s.hooks().retryWait = [](double) { ::usleep(200); };
  s.hooks().tell = [told](const std::string& m) {
    if (told) told->push_back(m);
  };
  if (!GET_PARAM().ok() || !OPEN_FILES()) return false;
  s.OCOMPANY.XCASH = "231";
  s.OCOMPANY.XBANK1 = "232";
  return true;
}

// Opens the company in a fresh session (rolling back what a killed user left) and checks every
// table and index of the books.
void openSoundCompany(Session& s, int code, std::vector<std::string>& told) {
  ASSERT_TRUE(openCompany(s, code, &told)) << (told.empty() ? "" : told.back());
  for (const char* alias : {"RPDee", "PSTrn", "ItmTr", "Remark", "Ledger", "BilSl", "Acmast", "Group", "Item"}) {
    Status st = T(alias).check();
    ASSERT_TRUE(st.ok()) << alias << ": " << st.message();
  }
}

// The child: saves, edits and deletes until it is killed.
[[noreturn]] void postUntilKilled(const std::string& dir, int code, const std::string& events, uint32_t seed,
                                  bool durable, int operations = 100000) {
  int fd = ::open(events.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  {
    AppFixture user(dir, D(2026, 12, 15));
    if (fd < 0 || !openCompany(user.session(), code)) ::_exit(10);
    posting::installPostingUi(std::make_unique<posting::QuietPostingUi>(nullptr));
    auto note = [&](const std::string& line) {
      const std::string l = line + "\n";
      if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) ::_exit(11);
    };
    VoucherGenerator gen(seed, kDay1, 2);
    std::vector<VoucherKey> live;
    posting::SaveOptions opts;
    opts.commit = durable;
    opts.tell = false;
    const char books[] = "AJSP";
    for (int i = 0; i < operations; ++i) {
      const int op = live.empty() ? 0 : static_cast<int>(gen.rng()() % 4);
      if (op <= 1) {
        Voucher v = gen.make(books[gen.rng()() % 4], gen.rng()() % 2 ? kDay1 : kDay2);
        note("B S - " + fingerprint(v));
        auto r = posting::saveVoucher(v, opts);
        if (!r.ok()) ::_exit(12);
        note("O S " + keyId(r->key) + " " + fingerprint(v));
        live.push_back(r->key);
      } else {
        const size_t at = gen.rng()() % live.size();
        const VoucherKey k = live[at];
        if (op == 2) {
          Voucher v = gen.make(k.book, k.date);
          note("B E " + keyId(k) + " " + fingerprint(v));
          auto r = posting::editVoucher(k, v, opts);
          if (!r.ok() || !(r->key == k)) ::_exit(13);
          note("O E " + keyId(k) + " " + fingerprint(v));
        } else {
          note("B D " + keyId(k) + " -");
          if (!posting::deleteVoucher(k, opts).ok()) ::_exit(14);
          note("O D " + keyId(k) + " -");
          live.erase(live.begin() + static_cast<long>(at));
        }
      }
    }
  }
  ::_exit(0);
}

struct Line {
  char kind = 0, op = 0;  // B/O/R; S/E/D
  std::string key, fp;
};

std::vector<Line> readEvents(const std::string& path) {
  std::vector<Line> out;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream ls(text);
    Line l;
    std::string kind, op;
    if (!(ls >> kind >> op >> l.key >> l.fp) || kind.size() != 1 || op.size() != 1) continue;  // a line cut short
    l.kind = kind[0];
    l.op = op[0];
    out.push_back(l);
  }
  return out;
}

struct Figures {
  int kills = 0;
  int operationsConfirmed = 0;
  int interruptedDone = 0;      // the interrupted operation was found whole
  int interruptedUndone = 0;    // ... or not at all
};

// Opens the company afresh and checks it against the events; records how the interrupted
// operation ended, so that later rounds on the same company know.
void verify(const std::string& dir, int code, const std::string& events, Figures& fig) {
  AppFixture check(dir, D(2026, 12, 15));
  std::vector<std::string> told;
  posting::PostingUiScope ui(std::make_unique<posting::QuietPostingUi>([&](const std::string& m) { told.push_back(m); }));
  openSoundCompany(check.session(), code, told);
  if (::testing::Test::HasFatalFailure()) return;
  std::map<std::string, std::string> expected;
  std::optional<Line> inflight;
  for (const Line& l : readEvents(events)) {
    if (l.kind == 'B') {
      inflight = l;
      continue;
    }
    inflight.reset();
    if (l.kind == 'O') ++fig.operationsConfirmed;
    if (l.fp == "-") expected.erase(l.key);
    else expected[l.key] = l.fp;
  }
  const auto held = heldVouchers();
  std::map<std::string, std::string> actual;
  for (const auto& [k, h] : held) {
    actual[k] = h.fp();
    EXPECT_EQ(h.dr, h.cr) << "voucher " << k << " does not balance: " << h.fp();
  }
  std::ofstream resolve(events, std::ios::app);
  std::optional<std::string> extra;
  for (const auto& [k, fp] : actual)
    if (!expected.count(k)) {
      EXPECT_TRUE(inflight && inflight->op == 'S' && inflight->fp == fp && !extra)
          << "voucher " << k << " (" << fp << ") was never saved whole";
      extra = k;
    }
  for (const auto& [k, fp] : expected) {
    const bool interrupted = inflight && inflight->key == k;
    auto got = actual.find(k);
    const std::string have = got == actual.end() ? "-" : got->second;
    if (!interrupted) {
      EXPECT_EQ(have, fp) << "voucher " << k << " changed or went missing";
      continue;
    }
    EXPECT_TRUE(have == fp || have == inflight->fp) << "voucher " << k << " is torn: " << have;
    (have == fp ? fig.interruptedUndone : fig.interruptedDone)++;
    resolve << "R " << inflight->op << " " << k << " " << have << "\n";
  }
  if (inflight && inflight->op == 'S') {
    (extra ? fig.interruptedDone : fig.interruptedUndone)++;
    if (extra) resolve << "R S " << *extra << " " << actual[*extra] << "\n";
  }
  resolve.close();
  // Every balance equals its rows: a recomputation finds nothing to change.
  const Snapshot before = snapshot();
  auto r = posting::recomputeAll();
  ASSERT_TRUE(r.ok()) << r.status().message();
  const Snapshot after = snapshot();
  EXPECT_TRUE(sameBooks(after, before)) << "a balance differed from its rows: " << firstDifference(before, after);
  EXPECT_TRUE(told.empty()) << told.front();
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
}

void killOnce(const std::string& dir, int code, const std::string& events, uint32_t seed, Figures& fig) {
  const bool durable = seed % 3 == 0;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) postUntilKilled(dir, code, events, seed, durable);
  ::usleep(2000 + (seed * 7919u) % 40000u);
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
  ++fig.kills;
  verify(dir, code, events, fig);
}

// Every voucher of the books whole (its voucher rows and postings that balance) and no posting of
// no voucher.
void expectNoTornVoucher() {
  for (const auto& [k, h] : heldVouchers()) {
    EXPECT_EQ(h.dr, h.cr) << "voucher " << k << " does not balance: " << h.fp();
    const bool production = k[0] == 'x' || k[0] == 'Y' || k[0] == 'Z';
    if (!production) {
      EXPECT_GT(h.vrows, 0u) << "voucher " << k << " has no voucher row: " << h.fp();
    }
  }
}

int killsWanted() {
  const char* e = std::getenv("BAHI_CRASH_KILLS");
  return e && std::atoi(e) > 0 ? std::atoi(e) : 210;
}

}  // namespace

TEST(PostingCrash, KilledSavesLeaveWholeVouchersAndSoundFiles) {
  AppFixture app;
  PostingCompany co(app);
  VoucherGenerator gen(5, kDay1, 2);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(posting::saveVoucher(gen.makeAny(kDay1)).ok());
  const int code = companyCode();
  // The vouchers the company starts with, as if resolved by an earlier round.
  std::string initial;
  for (const auto& [k, h] : heldVouchers()) initial += "R S " + k + " " + h.fp() + "\n";
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  const std::string templ = app.dir();
  auto startEvents = [&](const std::string& path) { std::ofstream(path) << initial; };
  const int total = killsWanted();
  const int fresh = total * 5 / 7, piled = total - fresh;
  Figures fig;
  // A fresh copy of the company for each kill.
  for (int i = 0; i < fresh && !HasFatalFailure() && !HasFailure(); ++i) {
    TempDir d;
    for (const auto& e : fs::directory_iterator(templ)) fs::copy(e.path(), d.path() + "/" + e.path().filename().string());
    startEvents(d.file("events.txt"));
    killOnce(d.path(), code, d.file("events.txt"), 1000 + static_cast<uint32_t>(i), fig);
  }
  // Kills piling up on one company: each child goes on where the last was cut off.
  TempDir events;
  startEvents(events.file("events.txt"));
  for (int i = 0; i < piled && !HasFatalFailure() && !HasFailure(); ++i)
    killOnce(templ, code, events.file("events.txt"), 5000 + static_cast<uint32_t>(i), fig);
  if (std::getenv("BAHI_CRASH_KILLS"))
    std::cout << "kills " << fig.kills << ", operations confirmed " << fig.operationsConfirmed
              << ", interrupted operations found done " << fig.interruptedDone << ", undone "
              << fig.interruptedUndone << "\n";
  EXPECT_EQ(fig.kills, total);
}

// One user is killed while two others go on saving, editing and deleting in the same company: the
// others roll its unfinished save back before their next save and finish every operation of theirs;
// the books end sound, with no torn voucher and every balance equal to its rows.
TEST(PostingCrash, AUserKilledAmongOthersIsRolledBackByThem) {
  AppFixture app;
  PostingCompany co(app);
  const int code = companyCode();
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  TempDir events;
  for (uint32_t round = 0; round < 6; ++round) {
    std::vector<pid_t> kids;
    for (uint32_t k = 0; k < 3; ++k) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0)
        postUntilKilled(app.dir(), code, events.file("events" + std::to_string(k) + ".txt"), 7000 + round * 10 + k,
                        k == 1, k == 0 ? 100000 : 150);
      kids.push_back(pid);
    }
    ::usleep(5000 + round * 4000);
    ::kill(kids[0], SIGKILL);
    for (size_t k = 0; k < kids.size(); ++k) {
      int status = 0;
      ASSERT_EQ(::waitpid(kids[k], &status, 0), kids[k]);
      if (k == 0) continue;
      ASSERT_TRUE(WIFEXITED(status)) << "user " << k;
      EXPECT_EQ(WEXITSTATUS(status), 0) << "user " << k << " had an operation refused";
    }
  }
  AppFixture check(app.dir(), D(2026, 12, 15));
  std::vector<std::string> told;
  posting::PostingUiScope ui(std::make_unique<posting::QuietPostingUi>([&](const std::string& m) { told.push_back(m); }));
  openSoundCompany(check.session(), code, told);
  if (HasFatalFailure()) return;
  expectNoTornVoucher();
  const Snapshot before = snapshot();
  auto r = posting::recomputeAll();
  ASSERT_TRUE(r.ok()) << r.status().message();
  const Snapshot after = snapshot();
  EXPECT_TRUE(sameBooks(after, before)) << "a balance differed from its rows: " << firstDifference(before, after);
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
}

}  // namespace bahi::test
