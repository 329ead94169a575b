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

}  // namespace

SettingsFile SettingsFile::parse(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    lines.push_back(raw.substr(0, 255));
    pos = end + 1;
  }
  SettingsFile f;
  std::string section, pending;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = trimBoth(lines[i], " \t");
    if (!line.empty() && line[0] == ';') line.clear();
    size_t hash = line.find('#');
    if (hash != std::string::npos) line = trimBoth(line.substr(0, hash), " \t");
    if (line.size() > 3 && line.compare(line.size() - 3, 3, " ||") == 0 && i + 1 < lines.size()) {
      pending += line.substr(0, line.size() - 2);
      continue;
    }
    line = trimBoth(pending + line, " \t");
    pending.clear();
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      section = trimBoth(line.substr(1, line.size() - 2), " \t");
      f.sections_[section];
      continue;
    }
    size_t split = line.find_first_of("=:");
    if (split != std::string::npos) f.sections_[section][trimBoth(line.substr(0, split), " \t")] = trimBoth(line.substr(split + 1), " \t");
  }
  return f;
}

std::string SettingsFile::serialize() const {
  std::string out = "#Do Not Change This File\r\n";
  for (const auto& [name, keys] : sections_) {
    if (name.empty() && keys.empty()) continue;
    out += "\r\n[" + name + "]\r\n";
    for (const auto& [k, v] : keys) out += k + "=" + v + "\r\n";
  }
  out += "#End of File\r\n";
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
  sections_[section][key] = value;
}

std::string settingsNumber(long long n) {
  std::string s = std::to_string(n);
  return s.size() >= 10 ? s : std::string(10 - s.size(), ' ') + s;
}

std::string settingsDate(Date d) { return d.dmy(); }
std::string settingsFlag(bool yes) { return yes ? "Y" : "N"; }

Result<SettingsFile> readSettingsFile(const std::string& path) {
  BAHI_ASSIGN_OR_RETURN(engine::File f, engine::File::open(path, engine::File::Mode::Read));
  BAHI_ASSIGN_OR_RETURN(uint64_t size, f.size());
  if (size > (1u << 20)) return Status(Code::Corrupt, engine::baseName(path) + ": settings file too large");
  std::string text(size, '\0');
  BAHI_TRY(f.readExact(0, text.data(), text.size()));
  return SettingsFile::parse(text);
}

Status updateSettingsFile(const std::string& path, const std::function<void(SettingsFile&)>& change) {
  std::string lockPath = path;
  size_t dot = lockPath.find_last_of('.');
  size_t slash = lockPath.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) lockPath.resize(dot);
  lockPath += ".LCK";
  BAHI_ASSIGN_OR_RETURN(engine::File lock, engine::File::open(lockPath, engine::File::Mode::ReadWrite,
                                                             engine::File::Create::IfMissing));
  BAHI_TRY(lock.waitLock(0, 1));
  SettingsFile current;
  Result<SettingsFile> read = readSettingsFile(path);
  if (read.ok()) current = std::move(*read);
  else if (read.status().code() != Code::NotFound) return read.status();
  change(current);
  std::string text = current.serialize();
  std::string tmp = path + "." + std::to_string(::getpid()) + ".tmp";
  {
    BAHI_ASSIGN_OR_RETURN(engine::File out, engine::File::open(tmp, engine::File::Mode::ReadWrite,
                                                              engine::File::Create::IfMissing));
    Status st = out.truncate(0);
    if (st.ok()) st = out.writeAt(0, text);
    if (st.ok()) st = out.sync();
    if (!st.ok()) {
      ::unlink(tmp.c_str());
      return st;
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Status st(Code::Io, engine::baseName(path) + ": cannot replace: " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return st;
  }
  return OkStatus();
}

}  // namespace bahi
