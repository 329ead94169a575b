// Year-end benchmark on a copy of a sample company (company 1 of the folder): the balance update,
// the year end (closing journal vouchers) and bringing the closed year forward into a new year,
// every option ticked. The folder given is copied first and never written.
//
//   bahi-bench-yearend --copy-of DIR [--work DIR]
//
// Prints the time of each step and what it did.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "console/memory_backend.h"
#include "posting/posting.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "store/params.h"
#include "yearend/balance_update.h"
#include "store/books_alone.h"
#include "yearend/bring_forward.h"
#include "yearend/year_end.h"

using namespace bahi;
using engine::Value;

namespace {

double seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

void check(const Status& st) {
  if (!st.ok()) die(st.message());
}

// An account of its own for the year end to close into, in a liabilities group. Each in a group
// of its own: a group total is 14 wide, and the sample's capital group (its total past five
// hundred crore) would go beyond the field while the gross profit of a million vouchers passes.
std::string addAccount(const std::string& name, const char* group) {
  engine::Table* ac = S().ws().area("Acmast");
  long long highest = 0;
  check(ac->setOrder(""));
  check(ac->goTop());
  while (!ac->eof()) {
    const std::string c = ac->getStr("ACCODE");
    if (c.find_first_not_of(' ') != std::string::npos) highest = std::max(highest, std::stoll(c));
    check(ac->skip(1));
  }
  const std::string code = accountCode(highest + 1);
  check(ac->append());
  check(ac->put("ACCODE", Value(code)));
  check(ac->put("ACNAME", Value(name)));
  check(ac->put("GRPNO", Value(group)));
  check(ac->unlockAll());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source, work;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--copy-of" && i + 1 < argc) source = argv[++i];
    else if (a == "--work" && i + 1 < argc) work = argv[++i];
    else die("usage: bahi-bench-yearend --copy-of DIR [--work DIR]");
  }
  if (source.empty()) die("usage: bahi-bench-yearend --copy-of DIR [--work DIR]");
  const bool scratch = work.empty();
  if (scratch) {
    char tmpl[] = "/tmp/bahi-yearend-XXXXXX";
    if (!mkdtemp(tmpl)) die("no temporary folder");
    work = tmpl;
  }
  std::filesystem::create_directories(work);
  const double copy = seconds([&] {
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::canonical(source)))
      if (e.is_regular_file())
        std::filesystem::copy_file(e.path(), std::filesystem::path(work) / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
  });
  std::printf("folder: %s (copied in %.1f s)\n", work.c_str(), copy);

  Session session(work, std::make_unique<console::MemoryBackend>(), std::make_unique<FixedClock>(*Date::fromYmd(2027, 4, 2)));
  SessionScope scope(session);
  session.hooks().tell = [](const std::string& m) { std::fprintf(stderr, "told: %s\n", m.c_str()); };
  posting::installPostingUi(std::make_unique<posting::QuietPostingUi>([](const std::string& m) { die("message: " + m); }));
  check(selectCompany(1));
  check(GET_PARAM());
  if (!OPEN_FILES()) die("cannot open the company");
  const TCompany& c = S().OCOMPANY;
  std::printf("company: %s, %s to %s\n", c.XCONAME.c_str(), c.XFYFROM.dmy().c_str(), c.XFYTO.dmy().c_str());
  const std::string trading = addAccount("TRADING A/C (BENCH)", "13");
  const std::string pl = addAccount("PROFIT & LOSS A/C (BENCH)", "14");

  yearend::BalanceUpdateResult update;
  const double tUpdate = seconds([&] {
    auto alone = bahi::openBooksAlone(c.XCMPCODE, false);
    check(alone.status());
    auto r = yearend::updateBalances(yearend::UpdateScope::All);
    check(r.status());
    update = *r;
  });
  std::printf("balance update (All): %.2f s, %zu accounts, %zu items, %zu rows rewritten, net difference %s\n", tUpdate,
              update.accounts, update.items, update.rowsRewritten, update.netDifference.toString().c_str());

  yearend::YearEndResult closed;
  const double tYearEnd = seconds([&] {
    auto alone = bahi::openBooksAlone(c.XCMPCODE, false);
    check(alone.status());
    auto wrong = yearend::CHECK_PL();
    check(wrong.status());
    if (!wrong->empty()) die(std::to_string(wrong->size()) + " accounts on the wrong side, the first: " + (*wrong)[0].message());
    auto r = yearend::closeYear(yearend::tradingGroupsExist() ? trading : "", pl);
    check(r.status());
    closed = *r;
  });
  std::printf("year end: %.2f s, %zu journal vouchers, gross result %s\n", tYearEnd, closed.vouchers.size(),
              closed.grossResult.toString().c_str());

  check(S().ws().DBCLOSEALL());
  const int old = c.XCMPCODE;
  const std::string name = c.XCONAME;
  const Date from = c.XFYTO + 1;
  auto next = createCompany(name, from, *Date::fromYmd(from.year() + 1, from.month(), from.day()) - 1);
  check(next.status());
  check(GET_PARAM());
  if (!OPEN_FILES()) die("cannot open the new year");
  yearend::CarryResult carried;
  const double tCarry = seconds([&] {
    auto alone = bahi::openBooksAlone(*next, false);
    check(alone.status());
    auto t0 = std::chrono::steady_clock::now();
    std::string last = "Setup and Group Master";
    auto r = yearend::bringForward(old, yearend::CarryOptions{}, [&](const std::string& stage) {
      const auto now = std::chrono::steady_clock::now();
      std::printf("  %-32s %.2f s\n", last.c_str(), std::chrono::duration<double>(now - t0).count());
      t0 = now;
      last = stage;
    });
    check(r.status());
    carried = *r;
  });
  std::printf("carry-forward: %.2f s, %zu accounts added, %zu items added, %zu open bills carried\n", tCarry,
              carried.accountsAdded, carried.itemsAdded, carried.billsCarried);
  // A scratch copy of a large company is not left behind (the open files go with the session).
  if (scratch) {
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
  }
  return 0;
}
