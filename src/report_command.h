// `bahi report`: any registered report printed to a file from the command line, with the options
// its screen asks for.
#pragma once

#include <string>
#include <vector>

namespace bahi {

// The arguments after "report". Exit status: 0 printed (or --help, --list), 1 the company could
// not be opened or the report failed, 2 wrong usage (unknown report, option or company).
int runReportCommand(const std::vector<std::string>& args);

}  // namespace bahi
