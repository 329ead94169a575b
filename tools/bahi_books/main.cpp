// bahi-books: batch readings and utilities of one company, for scripts and the benchmarks.
//
//   bahi-books DIR tb [--company CODE] [--date dd/mm/yyyy]   trial balance: code, name, balance
//   bahi-books DIR ledger ACCOUNT|busiest [--company CODE]   ledger of an account for the year
//   bahi-books DIR busiest [--company CODE]                  the account with the most postings
//   bahi-books DIR recompute [--company CODE]                recomputes every balance
//   bahi-books DIR reindex [--company CODE]                  rebuilds every index of the company
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "../sample/books.h"
#include "../sample/sample_internal.h"
#include "console/memory_backend.h"
#include "session/session.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "posting/save_log.h"
#include "posting/posting.h"
#include "posting/recompute.h"

using namespace bahi;

namespace {

constexpr const char* kUsage =
    "usage: bahi-books DIR tb|ledger ACCOUNT|busiest|recompute|reindex|check [--company CODE] [--date dd/mm/yyyy]\n"
    "  check: every table of the company read through (records, values, memo pointers, index entries);\n"
    "         exit status 1 when any is damaged\n";

// Exit status 2 means wrong arguments; fail() below gives 1 for work that went wrong, so a script
// can tell the two apart.
int usage() {
  std::cerr << kUsage;
  return 2;
}

int fail(const Status& st) {
  std::cerr << "bahi-books: " << st.message() << "\n";
  return 1;
}

}  // namespace

// Arguments are parsed first, so a bad option ends the run before a session exists. After that the
// company is selected and its tables opened once for whichever command follows, and each command
// branch returns its own exit status.
int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (argc < 3 || argv[1][0] == '-') return usage();
  const std::string dir = argv[1], command = argv[2];
  std::string account;
  // Index of the first option. The ledger command takes one more word: in "DIR ledger busiest
  // --company 2" the account is argv[3] and the options start at argv[4].
  int argi = 3;
  if (command == "ledger") {
    if (argc < 4) return usage();
    account = argv[3];
    argi = 4;
  }
  int company = 1;
  std::optional<Date> date;
  // Options come as name and value pairs, hence the step of two; a name left without a value is a
  // usage error.
  for (int i = argi; i < argc; i += 2) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    if (a == "--company") {
      company = std::atoi(argv[i + 1]);
    } else if (a == "--date") {
      date = Date::fromDmy(argv[i + 1]);
      if (!date) return usage();
    } else {
      return usage();
    }
  }
  Session session(dir, std::make_unique<console::MemoryBackend>(), std::make_unique<SystemClock>());
  SessionScope scope(session);
  // The hooks are set before selectCompany() and OPEN_FILES() run, so they are in place while the
  // books are being opened. Messages go to stderr, which leaves stdout to the readings that
  // scripts parse.
  session.hooks().booksOpened = posting::recoverInterruptedSaves;
  session.hooks().tell = [](const std::string& m) { std::cerr << "bahi-books: " << m << "\n"; };
  posting::installPostingUi(
      std::make_unique<posting::QuietPostingUi>([](const std::string& m) { std::cerr << "bahi-books: " << m << "\n"; }));
  if (Status st = selectCompany(company); !st.ok()) return fail(st);
  if (!OPEN_FILES()) return fail(Status(Code::Io, "the company's tables cannot be opened"));

  if (command == "tb") {
    // Without --date the balance is taken at the company's XFYTO, which is why this can be read
    // only after the company is selected.
    auto lines = sample::trialBalance(date ? *date : S().OCOMPANY.XFYTO);
    if (!lines.ok()) return fail(lines.status());
    Decimal total;
    std::string out;
    for (const auto& l : *lines) {
      out += sample::trimCopy(l.code) + "\t" + sample::trimCopy(l.name) + "\t" + l.balance.rescaled(2).toString() + "\n";
      // The total adds the balances as returned and is brought to two decimals once, when printed,
      // not summed from the shortened figures of the lines.
      total = total + l.balance;
    }
    std::cout << out << "TOTAL\t\t" << total.rescaled(2).toString() << "\n";
    return 0;
  }
  // "ledger busiest" shares this lookup: it replaces the word with the account found and falls
  // through to the ledger branch, while plain "busiest" prints the code and stops.
  if (command == "busiest" || (command == "ledger" && account == "busiest")) {
    auto best = sample::busiestAccount();
    if (!best.ok()) return fail(best.status());
    if (command == "busiest") {
      std::cout << sample::trimCopy(*best) << "\n";
      return 0;
    }
    account = *best;
  }
  if (command == "ledger") {
    // The account passes through a number, so 12 and 00012 lead to the same code.
    const std::string code = sample::code5(std::atoll(account.c_str()));
    auto n = sample::writeLedger(code, std::cout);
    if (!n.ok()) return fail(n.status());
    return 0;
  }
  if (command == "recompute") {
    auto r = posting::recomputeAll();
    if (!r.ok()) return fail(r.status());
    std::cout << "accounts " << r->accounts << ", items " << r->items << ", rows rewritten " << r->rowsRewritten
              << ", net difference " << r->netDifference.rescaled(2).toString() << "\n";
    return 0;
  }
  if (command == "check") {
    int damaged = 0;
    // A damaged table does not stop the loop, so one run lists them all. Tables without an open
    // area are skipped, and a check that returns Unsupported does not count as damage.
    for (const auto& entry : companyTables()) {
      engine::Table* t = S().ws().area(entry.alias);
      if (!t) continue;
      const Status st = t->check();
      if (st.ok() || st.code() == Code::Unsupported) {
        std::cout << t->fileName() << " sound\n";
        continue;
      }
      ++damaged;
      std::cout << t->fileName() << " damaged: " << st.message() << "\n";
    }
    if (damaged == 0) return 0;
    std::cerr << "bahi-books: " << damaged << " damaged file(s): rebuild the indexes (reindex) when only an index is "
              << "damaged, otherwise restore the company from a backup\n";
    return 1;
  }
  if (command == "reindex") {
    if (!RE_INDEX()) return fail(Status(Code::Locked, "the company could not be re-indexed"));
    std::cout << "re-indexed\n";
    return 0;
  }
  // An unknown command arrives here, after the company has been opened.
  return usage();
}
