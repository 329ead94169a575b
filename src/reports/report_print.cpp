/*
 * Prints the common parts of report pages and runs a report between the start and end of its print
 * job. The print job's type decides how lines and pages advance: text printing moves a row
 * counter, graphics printing leaves that to the printer object. The screens' questions give the
 * printing type and dates that a report then prints with.
 */
#include "reports/report_print.h"

#include <vector>

#include "base/text.h"
#include "console/toolkit.h"
#include "session/session.h"
#include "ui/readers.h"

namespace bahi::reports {

std::string pageNo(int page) {
  std::string d = std::to_string(page);
  // Page 7 gets two blanks in front. From 100 on nothing is padded, which also keeps the unsigned
  // subtraction from wrapping at 1000.
  return d.size() >= 3 ? d : std::string(3 - d.size(), ' ') + d;
}

void belowCentred(PrintJob& job) {
  if (job.type != kGraphicsPrinting) ++job.row;
}

void titleBlock(PrintJob& job, const std::string& title, int width) {
  START_PAGE(job);
  CENTRE_PRINT(job, trimBoth(S().OCOMPANY.XCONAME), width, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, title, width, true);
  belowCentred(job);
  BLANK_LINE(job);
}

void newPage(PrintJob& job) {
  if (job.type == kGraphicsPrinting) {
    if (job.printer) job.printer->NEWPAGE();
  } else {
    job.row = 1;
  }
}

int printingType(bool withExcel) {
  std::vector<std::string> buttons = {"DOS Printing", "Windows Printing"};
  if (withExcel) buttons.push_back("Excel Output");
  return console::ALERT(S().con(), "Select Printing Type", buttons, "N/W,W/N");
}

Date proposedDate() {
  const Date today = S().today();
  return today < S().OCOMPANY.XFYTO ? today : S().OCOMPANY.XFYTO;
}

bool askDate(int row, int col, const std::string& prompt, Date& date) {
  console::Console& con = S().con();
  con.SAY(row, col, prompt);
  console::GetList form(con);
  form.get(row, col + static_cast<int>(prompt.size()), date);
  console::READMODAL(form);
  return con.LASTKEY() != console::K_ESC;
}

void printAs(int type, const std::string& style, const std::string& title, const std::function<void(PrintJob&)>& print) {
  // Drops Esc (0) and "Excel Output" (3) before a job is made.
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  PrintJob job(type, style, title, false, "A");
  // A true result means the start was cancelled, so neither the report nor END_PRINTER runs.
  if (START_PRINTER(job)) return;
  print(job);
  END_PRINTER(job);
}

}  // namespace bahi::reports
