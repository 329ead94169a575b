// The reports as the program knows them by name: each is options -> rows -> printed text, so that
// one routine prints it from its menu screen and from the command line (`bahi report NAME ...`).
//
// A report registers, under its routine name, the options its screen asks for (with the screen's
// defaults) and the routine that prints it for given option values on an open print job:
//
//   registerReport({"STOCKREP", "Stock Statement", {{"from", "first day", "date"}, ...}, 80,
//                   [](PrintJob& job, const OptionValues& o) { ...; return OkStatus(); }});
//
// The registry is a part of the session: the program's wiring fills it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/status.h"
#include "print/printing.h"

namespace bahi::reports {

// One option of a report: on the command line `--name VALUE`; `def` is the value the screen
// starts with ("" for none), `help` says what it takes.
struct ReportOption {
  std::string name;
  std::string help;
  std::string def;
};
using OptionValues = std::map<std::string, std::string>;

struct ReportDef {
  std::string name;   // the routine name, as the menus call it ("STOCKREP")
  std::string title;  // what `bahi report --list` shows
  std::vector<ReportOption> options;
  int width = 80;     // columns of the printed text: the print style follows from it
  // Prints the report for the values (every option present, defaults filled in) on a started
  // print job. A value the report cannot take is Code::Invalid with a message naming it.
  std::function<Status(PrintJob&, const OptionValues&)> print;
  // For a report whose width follows its options (a vertical or a T layout): the columns for the
  // values. Unset: `width`.
  std::function<int(const OptionValues&)> widthFor;
  // For a report that is also written as a workbook (`--format xlsx`): writes it to `path`.
  std::function<Status(const std::string& path, const OptionValues&)> workbook;
};

// A report of a fixed width; widthFor and workbook may be set on the result.
ReportDef reportDef(std::string name, std::string title, std::vector<ReportOption> options, int width,
                    std::function<Status(PrintJob&, const OptionValues&)> print);

// The printed width of the report for the values.
int reportWidth(const ReportDef& def, const OptionValues& values);

void registerReport(ReportDef def);
// By name, in any case; nullptr for none.
const ReportDef* findReport(const std::string& name);
// Every report, by name.
std::vector<const ReportDef*> reportList();

// The option values given (name -> text) completed with the defaults; an unknown option is
// Code::Invalid.
Result<OptionValues> withDefaults(const ReportDef& def, const OptionValues& given);

// Helpers for the print routines: a date option ("dd/mm/yyyy" or "yyyy-mm-dd"; "" gives `empty`),
// a yes/no option, a choice among texts (compared in any case).
Result<Date> dateOption(const OptionValues& o, const std::string& name, const Date& empty = {});
Result<bool> flagOption(const OptionValues& o, const std::string& name);
Result<std::string> choiceOption(const OptionValues& o, const std::string& name, const std::vector<std::string>& choices);

}  // namespace bahi::reports
