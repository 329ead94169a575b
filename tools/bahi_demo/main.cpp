// bahi-demo: makes a folder with a company list and a sample company, ready for the program.
//
//   bahi-demo DIR
#include <sys/stat.h>

#include <iostream>

#include "console/memory_backend.h"
#include "shell/session.h"
#include "store/company_list.h"

using namespace bahi;

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).rfind("-", 0) == 0) {
    std::cerr << "usage: bahi-demo DIR\n";
    return 2;
  }
  std::string dir = argv[1];
  ::mkdir(dir.c_str(), 0777);
  Session session(dir, std::make_unique<console::MemoryBackend>(), std::make_unique<SystemClock>());
  SessionScope scope(session);
  auto code = createCompany("RAVI TRADERS", *Date::fromYmd(2026, 4, 1), *Date::fromYmd(2027, 3, 31));
  if (!code.isOk()) {
    std::cerr << "bahi-demo: " << code.status().message() << "\n";
    return 1;
  }
  std::cout << "bahi-demo: company " << *code << " made in " << dir << "\n";
  return 0;
}
