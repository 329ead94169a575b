/*
 * Turns settings text into sections of keys and back, and replaces the file on disk under a lock.
 * parse fills the values and also remembers the raw lines, which lines each key came from and
 * where each section ends. set and setSection edit the values and note the touched keys, and
 * serialize uses those notes to rewrite only their lines. updateSettingsFile ties these together
 * as read, change, serialize and rename.
 */
#include "store/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "base/text.h"
#include "engine/file.h"

namespace bahi {

namespace {

const char* kEndOfFile = "#End of File";

}  // namespace

// Works in two passes: the first cuts the text into lines that keep their line ends, the second
// joins continued lines and records keys by line index. A key met twice in a section keeps the
// later value and the later place.
SettingsFile SettingsFile::parse(std::string_view text) {
  SettingsFile f;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    f.lines_.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  std::string section, pending;
  size_t pendingFirst = 0;
  bool continued = false;
  for (size_t i = 0; i < f.lines_.size(); ++i) {
    std::string_view raw = f.lines_[i];
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string line = trimBoth(raw.substr(0, 255), " \t");
    if (!line.empty() && line[0] == ';') line.clear();
    size_t hash = line.find('#');
    if (hash != std::string::npos) line = trimBoth(line.substr(0, hash), " \t");
    if (!continued) pendingFirst = i;
    // Only the two bars are cut and the blank before them stays: "A=one ||" followed by "two"
    // reads as "A=one two". On the last line of the file there is nothing to join, so the bars
    // remain part of the value.
    if (line.size() > 3 && line.compare(line.size() - 3, 3, " ||") == 0 && i + 1 < f.lines_.size()) {
      pending += line.substr(0, line.size() - 2);
      continued = true;
      continue;
    }
    continued = false;
    line = trimBoth(pending + line, " \t");
    pending.clear();
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      section = trimBoth(line.substr(1, line.size() - 2), " \t");
      // Creates the section even when no key follows. Its header line counts as its end for now,
      // so a key added to an empty section lands right below the header.
      f.sections_[section];
      f.sectionEnds_[section] = i;
      continue;
    }
    size_t split = line.find_first_of("=:");
    if (split == std::string::npos) continue;
    std::string key = trimBoth(line.substr(0, split), " \t");
    f.sections_[section][key] = trimBoth(line.substr(split + 1), " \t");
    f.places_[{section, key}] = Place{pendingFirst, i};
    f.sectionEnds_[section] = i;
  }
  return f;
}

// With no lines read, the whole file is written from the map. Otherwise the changed keys are first
// turned into marks per line, and one pass over the lines then writes the result.
std::string SettingsFile::serialize() const {
  if (lines_.empty()) {
    std::string out = "#Do Not Change This File\r\n";
    for (const auto& [name, keys] : sections_) {
      if (name.empty() && keys.empty()) continue;
      out += "\r\n[" + name + "]\r\n";
      for (const auto& [k, v] : keys) out += k + "=" + v + "\r\n";
    }
    out += std::string(kEndOfFile) + "\r\n";
    return out;
  }
  // The file as read, with only the changed keys' lines replaced, dropped or added.
  const size_t n = lines_.size();
  std::vector<std::string> replaced(n);
  std::vector<bool> isReplaced(n, false), dropped(n, false);
  std::map<size_t, std::string> after;  // lines added after a line of the file
  std::map<std::string, std::string> newSections;
  auto keyLine = [](const std::string& k, const std::string& v) { return k + "=" + v + "\r\n"; };
  for (const KeyName& name : changed_) {
    const auto& [section, key] = name;
    std::optional<std::string> value = get(section, key);
    auto place = places_.find(name);
    if (place != places_.end()) {
      for (size_t i = place->second.first; i <= place->second.last; ++i) dropped[i] = true;
      if (value) {
        dropped[place->second.first] = false;
        isReplaced[place->second.first] = true;
        replaced[place->second.first] = keyLine(key, *value);
      }
    } else if (value) {
      // A key with neither a place nor a value was added and removed again, and writes nothing.
      auto end = sectionEnds_.find(section);
      if (end != sectionEnds_.end()) after[end->second] += keyLine(key, *value);
      else newSections[section] += keyLine(key, *value);
    }
  }
  // New sections go before the last "#End of File", or at the end when there is none.
  size_t endLine = n;
  for (size_t i = n; i-- > 0;) {
    if (trimBoth(lines_[i], " \t\r\n") == kEndOfFile) {
      endLine = i;
      break;
    }
  }
  std::string added;
  for (const auto& [name, keys] : newSections) added += "\r\n[" + name + "]\r\n" + keys;
  std::string out;
  // The last line read may lack a line end; without this, added text would be glued onto it.
  auto withLineEnd = [&out] {
    if (!out.empty() && out.back() != '\n') out += "\r\n";
  };
  for (size_t i = 0; i < n; ++i) {
    if (i == endLine && !added.empty()) {
      withLineEnd();
      out += added;
    }
    if (isReplaced[i]) out += replaced[i];
    else if (!dropped[i]) out += lines_[i];
    // Stands outside the test above because additions must appear even when the line they follow
    // was itself dropped.
    if (auto a = after.find(i); a != after.end()) {
      withLineEnd();
      out += a->second;
    }
  }
  if (endLine == n && !added.empty()) {
    withLineEnd();
    out += added;
  }
  return out;
}

bool SettingsFile::has(const std::string& section, const std::string& key) const {
  auto s = sections_.find(section);
  return s != sections_.end() && s->second.count(key) > 0;
}

std::optional<std::string> SettingsFile::get(const std::string& section, const std::string& key) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return std::nullopt;
  auto k = s->second.find(key);
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

void SettingsFile::set(const std::string& section, const std::string& key, const std::string& value) {
  auto& keys = sections_[section];
  auto it = keys.find(key);
  // The reader trims values, so a value that differs from the one there only in its blanks is the
  // same setting and leaves the line as the file has it.
  if (it != keys.end() && trimBoth(it->second, " \t") == trimBoth(value, " \t")) return;
  keys[key] = value;
  changed_.insert({section, key});
}

// Keys missing from the new set are removed first, each noted in changed_ before erase invalidates
// its iterator. The rest go through set, so values that read the same keep their lines.
void SettingsFile::setSection(const std::string& section, const Section& keys) {
  auto& current = sections_[section];
  for (auto it = current.begin(); it != current.end();) {
    if (keys.count(it->first)) {
      ++it;
      continue;
    }
    changed_.insert({section, it->first});
    it = current.erase(it);
  }
  for (const auto& [k, v] : keys) set(section, k, v);
}

// 42 becomes eight blanks and "42"; a number of ten or more characters is returned whole, never
// cut.
std::string settingsNumber(long long n) {
  std::string s = std::to_string(n);
  return s.size() >= 10 ? s : std::string(10 - s.size(), ' ') + s;
}

std::string settingsDate(Date d) { return d.dmy(); }
std::string settingsFlag(bool yes) { return yes ? "Y" : "N"; }

Result<SettingsFile> readSettingsFile(const std::string& path) {
  BAHI_ASSIGN_OR_RETURN(engine::File f, engine::File::open(path, engine::File::Mode::Read));
  BAHI_ASSIGN_OR_RETURN(uint64_t size, f.size());
  // The limit is 1,048,576 bytes, tested before a buffer of that size is allocated.
  if (size > (1u << 20)) return Status(Code::Corrupt, engine::baseName(path) + ": settings file too large");
  std::string text(size, '\0');
  BAHI_TRY(f.readExact(0, text.data(), text.size()));
  return SettingsFile::parse(text);
}

Status updateSettingsFile(const std::string& path, const std::function<void(SettingsFile&)>& change) {
  std::string lockPath = path;
  size_t dot = lockPath.find_last_of('.');
  size_t slash = lockPath.find_last_of('/');
  // A dot counts as the start of an extension only after the last slash: "x/PARAM001.INI" gives
  // "x/PARAM001.LCK", while "a.b/PARAM" gives "a.b/PARAM.LCK".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) lockPath.resize(dot);
  lockPath += ".LCK";
  BAHI_ASSIGN_OR_RETURN(engine::File lock, engine::File::open(lockPath, engine::File::Mode::ReadWrite,
                                                             engine::File::Create::IfMissing));
  // The lock object stays in scope until the function returns, so the read, the change and the
  // rename all fall under it.
  BAHI_TRY(lock.waitLock(0, 1));
  SettingsFile current;
  Result<SettingsFile> read = readSettingsFile(path);
  // A missing file leaves current empty and is created below. Any other read error returns before
  // change runs, so a file that could not be read is not overwritten.
  if (read.ok()) current = std::move(*read);
  else if (read.status().code() != Code::NotFound) return read.status();
  change(current);
  std::string text = current.serialize();
  std::string tmp = engine::temporaryNameBeside(path, "new");
  {
    BAHI_ASSIGN_OR_RETURN(engine::File out, engine::File::open(tmp, engine::File::Mode::ReadWrite,
                                                              engine::File::Create::IfMissing));
    // An existing file of this name is opened as it is; without the truncation a longer one would
    // leave its tail behind the new text.
    Status st = out.truncate(0);
    if (st.ok()) st = out.writeAt(0, text);
    // Synced before the rename, so that after a crash the settings name does not point at contents
    // that never reached the disk.
    if (st.ok()) st = out.sync();
    if (!st.ok()) {
      ::unlink(tmp.c_str());
      return st;
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // The message is built before unlink, which may change errno.
    Status st(Code::Io, engine::baseName(path) + ": cannot replace: " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return st;
  }
  return OkStatus();
}

}  // namespace bahi
