// bahi: the full-screen program.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "console/terminal_backend.h"
#include "print/win32prn.h"
#include "session/session.h"
#include "shell/startup.h"
#include "report_command.h"
#include "tool_command.h"
#include "wiring.h"

namespace {

// Returns the exit status: 1 when the folder or the terminal cannot be used, otherwise 0. Both
// checks come before the session is built, so their messages go to the ordinary error stream.
int runProgram(const std::string& dir) {
  using namespace bahi;
  if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
    std::cerr << "bahi: cannot work in " << dir << ": no such folder, or it is not writable\n";
    return 1;
  }
  std::string error;
  auto backend = console::TerminalBackend::open(&error);
  if (!backend) {
    std::cerr << "bahi: " << error << "\n";
    return 1;
  }
  {
    // The inner block ends the scope first and then the session, which took over the terminal
    // backend. Both are gone before the graphics caches are released below.
    Session session(dir, std::move(backend), std::make_unique<SystemClock>());
    wireProgram(session);
    SessionScope scope(session);
    R();
  }
  // The font and drawing caches a graphics print filled are given back before the program ends.
  print::releaseGraphicsCaches();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The command word counts only as the first argument: "bahi --dir X report" reaches the loop
  // below and ends as an unknown argument.
  if (argc >= 2 && std::string(argv[1]) == "report")
    return bahi::runReportCommand(std::vector<std::string>(argv + 2, argv + argc));
  if (argc >= 2 && bahi::isToolCommand(argv[1]))
    return bahi::runToolCommand(argv[1], std::vector<std::string>(argv + 2, argv + argc));
  std::string dir = ".";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << "usage: bahi [--dir DIR]\n"
                   "       bahi report NAME [options]   (bahi report --help)\n"
                << bahi::toolUsage() <<
                   "  Runs the accounting program on the company files in DIR (default: the current\n"
                   "  directory), which holds the company list COFILE.DBF and each company's files.\n";
      return 0;
    }
    if (a == "--version") {
      std::cout << "bahi " << bahi::versionText() << "\n";
      return 0;
    }
    // A "--dir" with no value after it fails this test and falls through to the unknown-argument
    // message and status 2. When it is given twice, the later folder wins.
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
      continue;
    }
    std::cerr << "bahi: unknown argument " << a << " (try --help)\n";
    return 2;
  }
  return runProgram(dir);
}
