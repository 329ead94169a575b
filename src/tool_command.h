// The whole-company tools from the command line, for nightly jobs and for an administrator without
// a terminal screen:
//
//   bahi backup CODE [--dir DIR] [--to TARGET] [--password-file FILE]
//   bahi restore ARCHIVE [--dir DIR] [--password-file FILE]
//   bahi check CODE [--dir DIR] [--password-file FILE]
//
// The same rules as the utilities screens: the company lock (refused with "File is Openend" while
// another user has the company open) and the company's Owner password, asked on the terminal or
// read from the first line of a file named by --password-file (never taken from the command line).
// Exit status: 0 done, 1 refused or failed (the message on standard error), 2 wrong usage.
//
// Each tool is one row of a table (tool_command.cpp, toolTable()): its name, its arguments for the
// usage text, what its first operand names (a company code: the company is checked, its Owner
// password asked and the company context set before the tool runs) and the function that runs it.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace bahi {

// What a tool's function is given: the folder's session is current; for tools that name a company,
// the company context holds it (XCMPCODE, name, year, settings) and its Owner password was given.
struct ToolRun {
  std::string dir;                        // the company folder (--dir, default ".")
  std::vector<std::string> operands;      // the arguments that are not options
  std::vector<std::pair<std::string, std::string>> options;  // --name value, in order
  int code = 0;                           // the company (tools that name one)
  std::ostream* out = nullptr;            // standard output
  std::ostream* err = nullptr;            // standard error
  // The value of --name, or "" when not given.
  std::string option(const std::string& name) const;
  // Prints "bahi TOOL: message" (";" shown as ": ") on standard error and returns 1.
  int fail(const std::string& message) const;
  std::string tool;
};

// What the first operand of a tool names.
enum class ToolOperand {
  CompanyCode,  // a company of the folder: checked, selected, its Owner password asked
  Archive,      // a backup archive XCMPnnn.ZIP: the company is nnn (its Owner password asked
                // when the folder has its settings)
  Other,        // anything else; no company
};

struct ToolSpec {
  const char* name;                  // "backup"
  const char* arguments;             // "CODE [--to TARGET]" (for the usage text)
  const char* summary;               // one line for --help
  std::vector<std::string> options;  // the --options it takes with a value (besides --dir, --password-file)
  ToolOperand first;                 // what the first operand names
  size_t operands;                   // how many operands it takes
  std::function<int(ToolRun&)> run;  // the exit status
};

// Whether `name` is one of the tools (the first argument of the program).
bool isToolCommand(const std::string& name);
// Runs the tool with the arguments after its name.
int runToolCommand(const std::string& name, const std::vector<std::string>& args);
// The usage lines of every tool, for the program's --help.
std::string toolUsage();

}  // namespace bahi
