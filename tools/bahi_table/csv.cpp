/*
 * Turns rows of text into comma-separated lines and reads them back. The writer quotes a field
 * only when its content demands it, and the reader undoes this character by character, fetching
 * further lines while a quote is open. Its nullopt means either end of input or an error, so the
 * caller must look at the error text to tell which.
 */
#include "csv.h"

namespace bahi::tools {

std::string csvField(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += csvField(fields[i]);
  }
  return out;
}

std::optional<std::vector<std::string>> readCsvRecord(std::istream& in, int& line, std::string& error) {
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  ++line;
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, wasQuoted = false;
  size_t i = 0;
  while (true) {
    if (i >= text.size()) {
      if (quoted) {
        // A line break inside quotes belongs to the value.
        std::string more;
        if (!std::getline(in, more)) {
          error = "a quoted value is not closed";
          return std::nullopt;
        }
        ++line;
        cur += '\n';
        text = more;
        i = 0;
        continue;
      }
      break;
    }
    char c = text[i++];
    if (quoted) {
      if (c == '"') {
        // In "a""b" the first inner quote sees another behind it and adds one quote; the last sees
        // none and closes the value.
        if (i < text.size() && text[i] == '"') {
          cur += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cur += c;
      }
    } else if (c == '"' && cur.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else if (c == ',') {
      out.push_back(cur);
      cur.clear();
      wasQuoted = false;
    } else if (c == '\r' && i == text.size()) {
      // CR LF line ends
    } else {
      cur += c;
    }
  }
  // The last field has no comma after it. An empty line therefore gives one empty value, not an
  // empty record.
  out.push_back(cur);
  return out;
}

}  // namespace bahi::tools
