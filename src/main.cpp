// bahi: the full-screen program.
#include <cstring>
#include <iostream>
#include <string>

#include "shell/startup.h"

int main(int argc, char** argv) {
  std::string dir = ".";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << "usage: bahi [--dir DIR]\n"
                   "  Runs the accounting program on the company files in DIR (default: the current\n"
                   "  directory), which holds the company list COFILE.DBF and each company's files.\n";
      return 0;
    }
    if (a == "--version") {
      std::cout << "bahi " << bahi::versionText() << "\n";
      return 0;
    }
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
      continue;
    }
    std::cerr << "bahi: unknown argument " << a << " (try --help)\n";
    return 2;
  }
  return bahi::runProgram(dir);
}
