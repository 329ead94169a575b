// The query screens on a company: the time from the key that opens the trial-balance query, and
// the ledger query of an account, to their first full screen (the in-memory console, so that the
// program's own work is measured), and for the ledger query also the time until its footings (the
// account's totals, worked out after the rows are shown) are on screen and it waits for a key.
// Prints "tb-query SECONDS", "ledger-query SECONDS" and "ledger-footings SECONDS"; the median of
// the runs. bench/compare sets these beside ledger-cli's balance and register.
//
//   bahi-bench-queries DIR ACCOUNT [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/memory_backend.h"
#include "posting/posting.h"
#include "posting/save_log.h"
#include "queries/queries.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "ui/lookups.h"
#include "base/text.h"

using namespace bahi;

namespace {

void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

using Clock = std::chrono::steady_clock;

// The in-memory screen, noting when it is first shown.
class TimedBackend : public console::MemoryBackend {
 public:
  void present(const console::Screen& screen, const console::CursorState& cursor) override {
    if (!shown) shown = Clock::now();
    console::MemoryBackend::present(screen, cursor);
  }
  std::optional<Clock::time_point> shown;
};

struct Timing {
  double firstScreen;  // to the first screen shown
  double keyWait;      // to the wait for the first key
};

// Runs the screen until it waits for its first key.
Timing timeScreen(TimedBackend& backend, const std::function<void()>& screen) {
  backend.shown.reset();
  const auto t0 = Clock::now();
  try {
    screen();
  } catch (const console::ScriptExhausted&) {
  }
  const auto end = Clock::now();
  auto secs = [t0](Clock::time_point t) { return std::chrono::duration<double>(t - t0).count(); };
  return {secs(backend.shown.value_or(end)), secs(end)};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) die("usage: bahi-bench-queries DIR ACCOUNT [--runs N]");
  const std::string dir = argv[1];
  std::string account = trimBoth(argv[2]);
  account = std::string(account.size() < 5 ? 5 - account.size() : 0, ' ') + account;
  int runs = 5;
  if (argc == 5 && std::string(argv[3]) == "--runs") runs = std::max(1, std::atoi(argv[4]));
  auto owned = std::make_unique<TimedBackend>();
  TimedBackend& backend = *owned;
  Session session(dir, std::move(owned), std::make_unique<SystemClock>());
  SessionScope scope(session);
  session.hooks().booksOpened = posting::recoverInterruptedSaves;
  if (!selectCompany(1).ok() || !OPEN_FILES()) die("cannot open company 1 of " + dir);
  Value name = ui::RET_FILE(Value(account), "Acmast", "AcCode", "ACNAME");
  Value cur = ui::RET_FILE(Value(account), "Acmast", "AcCode", "CURBAL");
  Value op = ui::RET_FILE(Value(account), "Acmast", "AcCode", "YROPBAL");
  if (name.type() != 'C' || trimBoth(name.str()).empty()) die("no account " + account);
  std::vector<double> tb, ledger, footings;
  for (int i = 0; i < runs; ++i) {
    tb.push_back(timeScreen(backend, [] { queries::QTB(); }).keyWait);
    const Timing t = timeScreen(backend, [&] { queries::SHOW_LEDGER(account, name.str(), cur.num(), op.num()); });
    ledger.push_back(t.firstScreen);
    footings.push_back(t.keyWait);
  }
  std::printf("tb-query %.4f\nledger-query %.4f\nledger-footings %.4f\n", median(tb), median(ledger), median(footings));
  return 0;
}
