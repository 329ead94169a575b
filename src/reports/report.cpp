/*
 * Keeps the session's table of report definitions and turns option text into typed values. A
 * definition is stored under its upper-case name, and lookups hand out pointers into that table
 * rather than copies. Option text is first completed by withDefaults, then read by the date, flag
 * and choice helpers, which return Code::Invalid with a message naming the option when the text
 * does not fit.
 */
#include "reports/report.h"

#include <algorithm>

#include "base/text.h"
#include "session/session.h"

namespace bahi::reports {

namespace {
struct Registry {
  std::map<std::string, ReportDef> byName;  // upper-case names
};
}  // namespace

void registerReport(ReportDef def) {
  // The key is taken before `def` is moved from. Registering a name again replaces the earlier
  // definition in place, so pointers already handed out then show the new one.
  std::string key = upper(def.name);
  S().part<Registry>().byName[key] = std::move(def);
}

const ReportDef* findReport(const std::string& name) {
  auto& reg = S().part<Registry>().byName;
  // Blanks around the asked name are dropped, so " stockrep " finds "STOCKREP"; registerReport
  // does not trim, so names must be registered without them.
  auto it = reg.find(upper(trimBoth(name)));
  return it == reg.end() ? nullptr : &it->second;
}

std::vector<const ReportDef*> reportList() {
  std::vector<const ReportDef*> out;
  for (const auto& [name, def] : S().part<Registry>().byName) out.push_back(&def);
  return out;
}

Result<OptionValues> withDefaults(const ReportDef& def, const OptionValues& given) {
  OptionValues out;
  for (const ReportOption& o : def.options) out[o.name] = o.def;
  for (const auto& [name, value] : given) {
    // Option names must match exactly, case included. A value given as "" still replaces the
    // default.
    if (!out.count(name)) return Status(Code::Invalid, "The report " + def.name + " has no option --" + name);
    out[name] = value;
  }
  return out;
}

Result<Date> dateOption(const OptionValues& o, const std::string& name, const Date& empty) {
  auto it = o.find(name);
  const std::string text = it == o.end() ? std::string() : trimBoth(it->second);
  if (text.empty()) return empty;
  std::optional<Date> d;
  if (text.size() == 10 && text[4] == '-') {
    d = Date::fromYmd(std::atoi(text.substr(0, 4).c_str()), std::atoi(text.substr(5, 2).c_str()),
                      std::atoi(text.substr(8, 2).c_str()));
  } else if (text.size() == 10 && text[2] == '/' && text[5] == '/') {
    // "05/03/2024" is cut into year 2024, month 03, day 05. A shorter form such as "5/3/2024"
    // matches neither branch and ends in the error below.
    d = Date::fromYmd(std::atoi(text.substr(6, 4).c_str()), std::atoi(text.substr(3, 2).c_str()),
                      std::atoi(text.substr(0, 2).c_str()));
  }
  if (!d) return Status(Code::Invalid, "--" + name + " takes a date as dd/mm/yyyy or yyyy-mm-dd, not \"" + text + "\"");
  return *d;
}

Result<bool> flagOption(const OptionValues& o, const std::string& name) {
  auto it = o.find(name);
  const std::string text = upper(trimBoth(it == o.end() ? std::string() : it->second));
  if (text == "Y" || text == "YES" || text == "1" || text == "TRUE") return true;
  if (text.empty() || text == "N" || text == "NO" || text == "0" || text == "FALSE") return false;
  return Status(Code::Invalid, "--" + name + " takes yes or no, not \"" + text + "\"");
}

Result<std::string> choiceOption(const OptionValues& o, const std::string& name, const std::vector<std::string>& choices) {
  auto it = o.find(name);
  const std::string text = upper(trimBoth(it == o.end() ? std::string() : it->second));
  // Returns the spelling from `choices`, not the user's, so callers can compare the result
  // exactly. A missing option counts as blank and fails unless a blank choice is listed.
  for (const std::string& c : choices)
    if (upper(c) == text) return c;
  std::string all;
  for (const std::string& c : choices) all += (all.empty() ? "" : ", ") + c;
  return Status(Code::Invalid, "--" + name + " takes one of: " + all);
}

ReportDef reportDef(std::string name, std::string title, std::vector<ReportOption> options, int width,
                    std::function<Status(PrintJob&, const OptionValues&)> print) {
  ReportDef def;
  def.name = std::move(name);
  def.title = std::move(title);
  def.options = std::move(options);
  def.width = width;
  def.print = std::move(print);
  return def;
}

int reportWidth(const ReportDef& def, const OptionValues& values) {
  return def.widthFor ? def.widthFor(values) : def.width;
}

}  // namespace bahi::reports
