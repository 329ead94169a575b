// Comma-separated values as spreadsheets write them: fields separated by commas, a field quoted
// with double quotes when it holds a comma, a quote or a line break, quotes inside doubled.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace bahi::tools {

std::string csvField(const std::string& value);
std::string csvLine(const std::vector<std::string>& fields);

// Reads one record (which may span lines inside quotes). nullopt at the end of the input;
// `error` is set for an unclosed quote. `line` counts physical lines read so far.
std::optional<std::vector<std::string>> readCsvRecord(std::istream& in, int& line, std::string& error);

}  // namespace bahi::tools
