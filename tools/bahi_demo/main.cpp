// bahi-demo: makes a folder with a company list and a sample company, ready for the program, and
// writes a company's books as a plain-text journal for other accounting tools.
//
//   bahi-demo DIR [--vouchers N] [--seed S]
//   bahi-demo DIR --export-journal FILE [--company CODE]
#include <sys/stat.h>

#include <cstring>
#include <iostream>

#include "../sample/journal.h"
#include "../sample/sample_company.h"
#include "console/memory_backend.h"
#include "posting/save_log.h"
#include "store/params.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"

using namespace bahi;

namespace {

int usage() {
  std::cerr << "usage: bahi-demo DIR [--vouchers N] [--seed S]\n"
               "       bahi-demo DIR --export-journal FILE [--company CODE]\n";
  return 2;
}

bool number(const char* text, int64_t& out) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (!*text || *end || v < 0) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return usage();
  const std::string dir = argv[1];
  sample::Options opts;
  std::string journal;
  int64_t company = 1;
  bool making = false, naming = false;  // options of making a company / of exporting one
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    int64_t n = 0;
    if (a == "--vouchers" && hasValue && number(argv[i + 1], n)) {
      opts.vouchers = n;
      making = true;
    } else if (a == "--seed" && hasValue && number(argv[i + 1], n)) {
      opts.seed = static_cast<uint64_t>(n);
      making = true;
    } else if (a == "--export-journal" && hasValue) {
      journal = argv[i + 1];
    } else if (a == "--company" && hasValue && number(argv[i + 1], n) && n >= 1 && n <= 999) {
      company = n;
      naming = true;
    } else {
      return usage();
    }
    ++i;
  }
  // Making a company and exporting one are two calls: the export reads a folder already made.
  if ((making && !journal.empty()) || (naming && journal.empty())) return usage();
  ::mkdir(dir.c_str(), 0777);
  Session session(dir, std::make_unique<console::MemoryBackend>(), std::make_unique<SystemClock>());
  SessionScope scope(session);
  session.hooks().booksOpened = posting::recoverInterruptedSaves;
  session.hooks().tell = [](const std::string& m) { std::cerr << "bahi-demo: " << m << "\n"; };
  if (!journal.empty()) {
    Status st = selectCompany(static_cast<int>(company));
    if (st.ok()) st = OPEN_FILES() ? OkStatus() : Status(Code::Io, "the company's tables cannot be opened");
    if (st.ok()) st = sample::exportJournal(journal);
    if (!st.ok()) {
      std::cerr << "bahi-demo: " << st.message() << "\n";
      return 1;
    }
    return 0;
  }
  auto code = sample::makeSampleCompany(opts);
  if (!code.ok()) {
    std::cerr << "bahi-demo: " << code.status().message() << "\n";
    return 1;
  }
  std::cout << "bahi-demo: company " << *code << " with " << opts.vouchers << " vouchers made in " << dir << "\n";
  return 0;
}
