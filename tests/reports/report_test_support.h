// What the report tests share: a report printed as text through the "File" device, directly or
// through the registry as `bahi report` prints it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "print/printers.h"
#include "print/printing.h"
#include "reports/report.h"
#include "support/app_fixture.h"

namespace bahi::test {

// A report printed as text into NAME.PRN through the "File" device; the file's bytes.
inline std::string printToFile(AppFixture& app, const std::string& name, const std::string& style,
                               const std::function<void(PrintJob&)>& print) {
  app.addKeys("{Right}{Enter}{Ctrl+Y}" + name + "{Enter}");
  PrintJob job(kTextPrinting, style, name);
  EXPECT_FALSE(START_PRINTER(job));
  print(job);
  END_PRINTER(job);
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  return readFile(app.file(name + ".PRN"));
}

// A registered report printed with the given options (the defaults for the rest) in the style of
// its width. Its failure goes to *failure when asked for, else it must succeed.
inline std::string registeredText(AppFixture& app, const std::string& report, const reports::OptionValues& given,
                                  const std::string& name, Status* failure = nullptr) {
  const reports::ReportDef* def = reports::findReport(report);
  EXPECT_NE(def, nullptr) << report;
  if (!def) return {};
  auto values = reports::withDefaults(*def, given);
  EXPECT_TRUE(values.ok()) << values.status().message();
  if (!values.ok()) return {};
  Status st = OkStatus();
  std::string text = printToFile(app, name, print::styleForWidth(reports::reportWidth(*def, *values)),
                                 [&](PrintJob& job) { st = def->print(job, *values); });
  if (failure) *failure = st;
  else EXPECT_TRUE(st.ok()) << report << ": " << st.message();
  return text;
}

}  // namespace bahi::test
