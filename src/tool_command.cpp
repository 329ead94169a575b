/*
 * Runs one whole-company tool named on the command line and returns its exit status.
 * runToolCommand looks the tool up in the table, sorts the arguments into options and operands,
 * and takes the company code from the first operand. It then sets up a session without a screen,
 * passes the Owner password check and calls the function of the table row. A ToolRun carries the
 * arguments, the code and the output streams through all of this.
 */
#include "tool_command.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/text.h"
#include "console/memory_backend.h"
#include "posting/posting.h"
#include "session/session.h"
#include "store/books_alone.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "utilities/company_archive.h"
#include "utilities/integrity.h"
#include "utilities/owner_access.h"
#include "wiring.h"
#include "yearend/balance_update.h"

namespace bahi {

namespace {

// ---------------------------------------------------------------------------------------------
// The tools

int runBackup(ToolRun& r) {
  // Without --to the target is passed on as empty text. The printed path joins the folder that
  // comes back with the archive's name.
  auto where = utilities::backupCompany(r.code, r.option("to"));
  if (!where.ok()) return r.fail(where.status().message());
  *r.out << std::filesystem::path(*where) / utilities::archiveName(r.code) << "\n";
  return 0;
}

int runRestore(ToolRun& r) {
  // The operand supplies only the folder here; the company was already taken from the file name. A
  // bare "XCMP007.ZIP" has no parent path, so "." is used and made absolute.
  const std::filesystem::path archive(r.operands.front());
  const std::string source = archive.has_parent_path() ? archive.parent_path().string() : ".";
  Status st = utilities::restoreCompany(r.code, std::filesystem::absolute(source).string());
  if (!st.ok()) return r.fail(st.message());
  *r.out << utilities::kRestoreOver << "\n";
  return 0;
}

int runCheck(ToolRun& r) {
  if (!OPEN_FILES()) return r.fail("the company's tables cannot be opened");
  auto findings = utilities::runIntegrityCheck();
  if (!findings.ok()) return r.fail(findings.status().message());
  for (const auto& f : *findings) *r.out << utilities::findingLine(f) << "\n";
  // Status 1 stands for findings as well as for a failed run; findings are on standard output,
  // failures on standard error.
  return findings->empty() ? 0 : 1;
}

int runUpdate(ToolRun& r) {
  // alone stays in scope until the function returns, so whatever it holds lasts through the whole
  // update.
  auto alone = openBooksAlone(r.code, false);
  if (!alone.ok()) return r.fail(alone.status().message());
  const std::string account = r.option("account");
  // An empty account selects all accounts, whether --account was left out or given as empty text.
  auto done = yearend::updateBalances(account.empty() ? yearend::UpdateScope::All : yearend::UpdateScope::Account, account);
  if (!done.ok()) return r.fail(done.status().message());
  *r.out << "NET DIFFERENCE : " << done->netDifference.toString() << "\n";
  return 0;
}

// The table of tools. A new tool is one more row: its function gets the session of the folder
// and, for a company code, the company context of the code with its Owner password given (the
// company's tables are not open: call OPEN_FILES() when the tool reads them, and run whole-company
// work under the company lock).
const std::vector<ToolSpec>& toolTable() {
  // Built once and kept for the life of the program, which keeps the pointers handed out by
  // findTool valid. --dir and --password-file are not listed in the rows because runToolCommand
  // handles them for every tool.
  static const std::vector<ToolSpec> tools = {
      {"backup", "CODE [--to TARGET]",
       "writes XCMPnnn.ZIP of company CODE in DIR and copies it with COFILE.DBF to TARGET", {"to"},
       ToolOperand::CompanyCode, 1, runBackup},
      {"restore", "ARCHIVE",
       "restores the company of ARCHIVE (a path ending in XCMPnnn.ZIP) into DIR; the company list entry "
       "comes from the COFILE.DBF beside the archive when DIR does not list the company",
       {}, ToolOperand::Archive, 1, runRestore},
      {"check", "CODE",
       "the integrity check of company CODE: its findings on standard output, exit status 1 when any",
       {}, ToolOperand::CompanyCode, 1, runCheck},
      {"update", "CODE [--account ACCOUNT]",
       "the balance update of company CODE (of one account with --account): prints the net difference, "
       "the sum of every account's balance, which is 0 when the books balance",
       {"account"}, ToolOperand::CompanyCode, 1, runUpdate},
  };
  return tools;
}

const ToolSpec* findTool(const std::string& name) {
  for (const auto& t : toolTable())
    if (t.name == name) return &t;
  return nullptr;
}

std::string usageOf(const ToolSpec& t) {
  return std::string("usage: bahi ") + t.name + " " + t.arguments + " [--dir DIR] [--password-file FILE]\n  " +
         t.summary + ".\n";
}

int usage(const ToolSpec& t, const std::string& why) {
  std::cerr << "bahi " << t.name << ": " << why << "\n" << usageOf(t);
  return 2;
}

// The company code of an operand: 1 to 999, or 0.
int companyCode(const std::string& text) {
  if (text.empty() || text.size() > 3) return 0;
  // atoi would accept signs, blanks and trailing letters, so every character must be a digit
  // first. "007" gives 7, "000" gives 0 and is refused, and "1000" already failed on its length.
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  const int code = std::atoi(text.c_str());
  return code >= 1 && code <= kLastCompanyCode ? code : 0;
}

// The code in an archive's name XCMPnnn.ZIP (any case), or 0.
int archiveCode(const std::string& path) {
  const std::string name = upper(std::filesystem::path(path).filename().string());
  // "/b/xcmp012.zip" becomes "XCMP012.ZIP": 11 characters, with "012" at positions 4 to 6, giving
  // code 12.
  if (name.size() != 11 || name.rfind("XCMP", 0) != 0 || name.substr(7) != ".ZIP") return 0;
  const int code = companyCode(name.substr(4, 3));
  // Building the name again from the code and comparing accepts only the spelling that archiveName
  // itself produces.
  return code && utilities::archiveName(code) == name ? code : 0;
}

// The password typed at the terminal without echo; nullopt when there is no terminal.
std::optional<std::string> askAtTerminal(const std::string& prompt) {
  // /dev/tty reaches the controlling terminal even when standard input is redirected, and O_NOCTTY
  // keeps the open from acquiring one.
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  termios before{};
  const bool isTerminal = ::tcgetattr(fd, &before) == 0;
  if (!isTerminal) {
    ::close(fd);
    return std::nullopt;
  }
  termios quiet = before;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // Line mode lets the terminal handle corrections and hand over the answer at Enter.
  quiet.c_lflag |= ICANON;
  // The prompt is shown when it can be; the answer is read either way.
  ssize_t shown = ::write(fd, prompt.data(), prompt.size());
  (void)shown;
  ::tcsetattr(fd, TCSAFLUSH, &quiet);
  // Reading stops at the line end, at end of input or on a read error; in the last two cases what
  // came so far is the answer. The saved terminal settings are put back right after.
  std::string typed;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') typed.push_back(c);
  ::tcsetattr(fd, TCSAFLUSH, &before);
  // With echo off the user's Enter did not move the cursor, so the line is ended here.
  shown = ::write(fd, "\n", 1);
  ::close(fd);
  return typed;
}

// Asks for the company's Owner password when it has one; 0 when given, else the exit status.
int ownerGate(ToolRun& r, const std::string& passwordFile) {
  // A company without an Owner password passes before the password file or the terminal is
  // touched, so such a company can be processed unattended.
  auto stored = utilities::storedOwnerPassword(r.code);
  if (!stored.ok()) return r.fail("the company's settings cannot be read: " + stored.status().message());
  if (stored->empty()) return 0;
  std::string typed;
  if (!passwordFile.empty()) {
    std::ifstream in(passwordFile, std::ios::binary);
    if (!in) return r.fail("cannot read the password file " + passwordFile);
    // Only the first line counts, and a CR before its line end is dropped: "abc" followed by CR LF
    // gives "abc".
    std::getline(in, typed);
    if (!typed.empty() && typed.back() == '\r') typed.pop_back();
  } else {
    auto asked = askAtTerminal("Owner password of company " + std::to_string(r.code) + ": ");
    if (!asked) return r.fail("the company's Owner password is needed: run at a terminal or give --password-file");
    typed = *asked;
  }
  auto match = utilities::ownerPasswordMatches(r.code, typed);
  if (!match.ok()) return r.fail(match.status().message());
  if (!*match) return r.fail("wrong Owner password");
  return 0;
}

}  // namespace

// The first occurrence wins when an option is repeated: "--to a --to b" gives "a". For --dir and
// --password-file, kept outside this list, the last one wins.
std::string ToolRun::option(const std::string& name) const {
  for (const auto& [n, v] : options)
    if (n == name) return v;
  return "";
}

int ToolRun::fail(const std::string& message) const {
  std::string shown = message;
  // Searching again from the same position is enough, as the replacement holds no ";" of its own:
  // "a;b;c" becomes "a: b: c".
  for (size_t at = shown.find(';'); at != std::string::npos; at = shown.find(';', at)) shown.replace(at, 1, ": ");
  *err << "bahi " << tool << ": " << shown << "\n";
  return 1;
}

bool isToolCommand(const std::string& name) { return findTool(name) != nullptr; }

std::string toolUsage() {
  std::string out;
  for (const auto& t : toolTable())
    out += std::string("       bahi ") + t.name + " " + t.arguments + " [--dir DIR] [--password-file FILE]\n";
  return out;
}

int runToolCommand(const std::string& name, const std::vector<std::string>& args) {
  const ToolSpec* tool = findTool(name);
  if (!tool) {
    std::cerr << "bahi: no tool " << name << "\n";
    return 2;
  }
  ToolRun run;
  run.tool = tool->name;
  run.dir = ".";
  run.out = &std::cout;
  run.err = &std::cerr;
  std::string passwordFile;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help returns at once, before the operands, the folder or the password are looked at.
    if (a == "--help" || a == "-h") {
      std::cout << usageOf(*tool);
      return 0;
    }
    if (a.rfind("--", 0) == 0) {
      const std::string option = a.substr(2);
      const bool known = option == "dir" || option == "password-file" ||
                         std::find(tool->options.begin(), tool->options.end(), option) != tool->options.end();
      if (!known) return usage(*tool, "unknown option " + a);
      if (i + 1 >= args.size()) return usage(*tool, a + " needs a value");
      // The next argument is taken as the value whatever it looks like, even when it begins with
      // "--".
      const std::string value = args[++i];
      if (option == "dir") run.dir = value;
      else if (option == "password-file") passwordFile = value;
      else run.options.emplace_back(option, value);
      continue;
    }
    run.operands.push_back(a);
  }
  // Must come before the operands are used: the code below and the tools call front() without
  // testing for an empty list.
  if (run.operands.size() != tool->operands) return usage(*tool, "wrong number of arguments");
  if (::access(run.dir.c_str(), R_OK | W_OK | X_OK) != 0) return usage(*tool, "no writable folder " + run.dir);
  if (tool->first == ToolOperand::CompanyCode) {
    run.code = companyCode(run.operands.front());
    if (!run.code) return usage(*tool, "CODE is a company code from 1 to 999");
  } else if (tool->first == ToolOperand::Archive) {
    run.code = archiveCode(run.operands.front());
    if (!run.code) return usage(*tool, "ARCHIVE must be named XCMPnnn.ZIP");
    if (::access(run.operands.front().c_str(), R_OK) != 0) return run.fail(utilities::kBackupNotAvailable);
  }

  Session session(run.dir, std::make_unique<console::MemoryBackend>(), std::make_unique<SystemClock>());
  wireProgram(session);
  SessionScope scope(session);
  // Nobody is at a screen: messages go to standard error and questions are answered no.
  session.hooks().tell = [&run](const std::string& m) { run.fail(m); };
  posting::PostingUiScope quiet(std::make_unique<posting::QuietPostingUi>([&run](const std::string& m) { run.fail(m); }));

  // An archive's company is not looked up or selected here, since a restore may bring in one that
  // the folder does not have yet.
  if (tool->first == ToolOperand::CompanyCode) {
    if (!companyFilesExist(run.code)) return usage(*tool, "no company " + std::to_string(run.code) + " in " + run.dir);
    if (Status st = selectCompany(run.code); !st.ok())
      return st.code() == Code::NotFound ? usage(*tool, st.message()) : run.fail(st.message());
  }
  // The code is 0 when the first operand names no company, and then no password is asked. A
  // nonzero result of ownerGate is the exit status, and the tool does not run.
  if (run.code)
    if (int refused = ownerGate(run, passwordFile)) return refused;
  return tool->run(run);
}

}  // namespace bahi
