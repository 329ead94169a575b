// Company settings files (PARAMnnn.INI): sections of "key=value" lines.
//
// Reading: lines are trimmed and blank ones skipped; "#" anywhere starts a comment and a line whose
// first non-blank character is ";" is one; a line longer than three characters ending in a blank
// and "||" continues on the next line (the "||" is dropped); only the first 255 characters of a
// line count; "[name]" opens a section; any other line is split at its first "=" or ":" into key
// and value, both trimmed (a line with neither is ignored). Names are case-sensitive.
//
// Writing a new file: "#Do Not Change This File", then each section in ascending byte order of its
// name (an empty line, "[name]", then "key=value" lines in ascending byte order of the keys, values
// with their own blanks), then "#End of File"; lines end with CR LF.
//
// Writing a file that was read: every line stays byte for byte as it was except the lines of the
// keys that were changed (set to a value that reads differently, or removed); a new key goes after
// the last line of its section, a new section before "#End of File". Values keep the padding the
// file gave them, which other programs reading the file by position may rely on.
//
// Changes on disk are read-modify-writes under a lock on a companion file "<name>.LCK" (the settings
// file itself is replaced by rename, so it cannot carry the lock): read again under the lock, change
// only the keys asked for, write a temporary file, sync it, rename it over the old one.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/status.h"

namespace bahi {

class SettingsFile {
 public:
  using Section = std::map<std::string, std::string>;

  static SettingsFile parse(std::string_view text);
  std::string serialize() const;

  bool has(const std::string& section, const std::string& key) const;
  std::optional<std::string> get(const std::string& section, const std::string& key) const;
  // A value that reads back the same as the one there (blanks aside) changes nothing.
  void set(const std::string& section, const std::string& key, const std::string& value);
  // Replaces a whole section.
  void setSection(const std::string& section, const Section& keys);
  const std::map<std::string, Section>& sections() const { return sections_; }

 private:
  using KeyName = std::pair<std::string, std::string>;  // section, key
  struct Place {
    size_t first = 0, last = 0;  // the lines a key was read from (more than one when continued)
  };
  std::map<std::string, Section> sections_;
  // The file as read, each line with its own line end; empty for a file made afresh.
  std::vector<std::string> lines_;
  std::map<KeyName, Place> places_;
  std::map<std::string, size_t> sectionEnds_;  // the last line of each section read
  std::set<KeyName> changed_;
};

// Value forms the writer uses.
std::string settingsNumber(long long n);  // right-aligned in ten positions
std::string settingsDate(Date d);          // "dd/mm/yyyy", "  /  /    " when empty
std::string settingsFlag(bool yes);        // "Y" / "N"

// Reads a settings file; Code::NotFound when it does not exist.
Result<SettingsFile> readSettingsFile(const std::string& path);
// Locked read-modify-write: change() sees the file as it is now (empty when it does not exist yet)
// and edits it; the result replaces the file atomically.
Status updateSettingsFile(const std::string& path, const std::function<void(SettingsFile&)>& change);

}  // namespace bahi
