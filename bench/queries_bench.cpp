// The query screens on a company: the time from the key that opens the trial-balance query, and
// the ledger query of an account, to their first full screen (the in-memory console, so that the
// program's own work is measured). Prints "tb-query SECONDS" and "ledger-query SECONDS"; the median
// of the runs. bench/compare sets these beside ledger-cli's balance and register.
//
//   bahi-bench-queries DIR ACCOUNT [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

// Runs the screen until it waits for its first key; the seconds that took.
double toFirstScreen(const std::function<void()>& screen) {
  const auto t0 = std::chrono::steady_clock::now();
  try {
    screen();
  } catch (const console::ScriptExhausted&) {
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
  Session session(dir, std::make_unique<console::MemoryBackend>(), std::make_unique<SystemClock>());
  SessionScope scope(session);
  session.hooks().booksOpened = posting::recoverInterruptedSaves;
  if (!selectCompany(1).ok() || !OPEN_FILES()) die("cannot open company 1 of " + dir);
  Value name = ui::RET_FILE(Value(account), "Acmast", "AcCode", "ACNAME");
  Value cur = ui::RET_FILE(Value(account), "Acmast", "AcCode", "CURBAL");
  Value op = ui::RET_FILE(Value(account), "Acmast", "AcCode", "YROPBAL");
  if (name.type() != 'C' || trimBoth(name.str()).empty()) die("no account " + account);
  std::vector<double> tb, ledger;
  for (int i = 0; i < runs; ++i) {
    tb.push_back(toFirstScreen([] { queries::QTB(); }));
    ledger.push_back(toFirstScreen([&] { queries::SHOW_LEDGER(account, name.str(), cur.num(), op.num()); }));
  }
  std::printf("tb-query %.4f\nledger-query %.4f\n", median(tb), median(ledger));
  return 0;
}
