/*
 * Carries a report from the choice of device to its delivery, either as text written to a file
 * through job.out or as graphics through a WIN32PRN, as job.type decides. START_PRINTER or
 * startPrinterToFile opens the job and returns true when it cannot go on. START_PAGE and the line
 * functions then fill pages, RET_NEWPG tells when one is full, and END_PRINTER finishes. Text
 * output is placed by job.row, graphics output by the printer object's own position.
 * OCOMPANY.GETDEV is read both at opening and in SHOW_FILE, so it must not change while a text job
 * is open.
 */
#include "print/printing.h"

#include <unistd.h>

#include <algorithm>

#include "console/toolkit.h"
#include "print/files.h"
#include "print/printers.h"
#include "print/viewer.h"
#include "session/session.h"

namespace bahi {

using namespace console;

namespace print {

void tellUser(const std::string& message) { ALERT(S().con(), message); }

// The limits are inclusive: 80 columns still get "N", 81 get "E", 132 get "C" and 133 or more get
// "B".
std::string styleForWidth(int width) {
  if (width <= 80) return "N";
  if (width <= 96) return "E";
  if (width <= 132) return "C";
  return "B";
}

// The form type matters for "C" and "B" in landscape alone. Any style other than "E", "C" or "B",
// including "N", takes the last line.
StyleFont styleFont(std::string_view style, bool landscape, int formType) {
  if (style == "E") return {8, {40, 3}};
  if (style == "C") {
    if (landscape && formType == WIN32PRN::kLegal) return {8, {50, 3}};
    return {8, {55, 3}};
  }
  if (style == "B") {
    if (landscape && formType == WIN32PRN::kLegal) return {8, {55, 3}};
    if (landscape) return {9, {50, 2}};
    return {8, {62, 3}};
  }
  return {8, {32, 3}};
}

PrinterChoice graphicsPrinters() {
  PrinterList list = listPrinters();
  PrinterChoice c;
  c.names = list.names;
  // The PDF entry is added even when no server answers, so the list is not empty and there is a
  // default to fall back on.
  c.names.push_back(WIN32PRN::kPdfPrinter);
  c.defaultName = list.defaultName.empty() ? std::string(WIN32PRN::kPdfPrinter) : list.defaultName;
  return c;
}

namespace {

void removeFile(const std::string& plainName) {
  // An empty name is what GETTEMPFILENAME returns on failure, so there is no file to remove. The
  // result of unlink is ignored, since a file already gone is no problem.
  if (!plainName.empty()) ::unlink(S().path(plainName).c_str());
}

// Text printing: the device choice, then the output file opened and the set-up codes written.
// Opens the text output into the file (for "File", written under a temporary name and put in place
// when complete, so that another user's copy of the same name is replaced whole, never
// overwritten half-way). True when it could not.
bool openText(PrintJob& job, const std::string& fileName) {
  job.fileName = fileName;
  if (S().OCOMPANY.GETDEV == kDeviceFile) {
    job.workFile = GETTEMPFILENAME();
    // GETTEMPFILENAME has already told the user why, so no second message is shown.
    if (job.workFile.empty()) return true;
  } else {
    job.workFile = fileName;
  }
  Status s = job.out.open(S().path(job.workFile));
  if (!s.ok()) {
    // The work file was created empty when its name was reserved, so it would stay behind if
    // opening failed.
    removeFile(job.workFile);
    tellUser(s.message());
    return true;
  }
  // Stationery of no length would start a page before every line; the usual 12 inches then.
  int inches = S().OCOMPANY.XPGSIZE > 0 ? S().OCOMPANY.XPGSIZE : 12;
  // Six lines to the inch: 12 inches make 72 rows, the figure RET_NEWPG compares with.
  job.pageLength = inches * 6;
  job.row = 0;
  job.out.SETPRC(0, 0);
  PRINTCODES(job, escp::pageLength(job.pageLength));
  PRINTCODES(job, escp::styleCodes(job.style));
  return false;
}

bool startText(PrintJob& job) {
  std::string fileName;
  bool abandoned = false;
  // Besides the file name this sets OCOMPANY.GETDEV, which openText reads to decide whether to
  // write under a temporary name.
  GET_PRINTER(abandoned, fileName);
  if (abandoned) return true;
  return openText(job, fileName);
}

// The printer object and its document on the printer (or kPdfPrinter); true when it could not.
bool openGraphics(PrintJob& job, const std::string& printer, int copies) {
  job.copies = copies;
  auto prn = std::make_unique<WIN32PRN>(printer);
  prn->Landscape = job.landscape;
  // Any paper other than "A" is taken as legal.
  prn->FormType = job.paper == "A" ? WIN32PRN::kA4 : WIN32PRN::kLegal;
  prn->Copies = job.copies;
  if (!prn->CREATE()) {
    tellUser("Cannot Create Printer" + (prn->message().empty() ? std::string() : ";" + prn->message()));
    return true;
  }
  if (!prn->STARTDOC(job.docName)) {
    tellUser("StartDoc() Failed" + (prn->message().empty() ? std::string() : ";" + prn->message()));
    prn->DESTROY();
    return true;
  }
  // The object is handed over after its document has started, so a null job.printer tells the
  // other functions that there is nothing to print on.
  job.printer = std::move(prn);
  job.row = 0;
  return false;
}

// Graphics printing: printer and copies, then the printer object and its document.
bool startGraphics(PrintJob& job) {
  Console& con = S().con();
  PrinterChoice pc = graphicsPrinters();
  std::string chosen = pc.defaultName;
  int64_t copies = 1;
  {
    ScreenState saved(con, 0, 0, kRows - 1, kCols - 1);
    GetList form(con);
    // With the PDF entry alone there is nothing to choose, so the form asks for the copies and
    // nothing else.
    if (pc.names.size() > 1) form.listBox(19, 42, chosen, pc.names, "Sel. Printer :", 23, 67, S().OCOMPANY.XDLISTCOLOR);
    con.SAY(20, 42, "No.of Copy : ");
    form.get(20, 55, copies, "99").valid([&](Get&) { return copies > 0; });
    READMODAL(form);
    if (con.LASTKEY() == K_ESC) return true;
  }
  return openGraphics(job, chosen, static_cast<int>(copies));
}

}  // namespace
}  // namespace print

using print::tellUser;

// The seconds since midnight are the starting number: at 01:00:02 that is 3602, giving
// AAA03602.PRN, or AAA03603.PRN if that is taken. The file exists on return, which keeps the name
// reserved. An empty string means failure, already told to the user.
std::string GETTEMPFILENAME() {
  auto made = print::createNumberedFile(S().dir(), "AAA", S().clock().secondsOfDay(), "PRN");
  if (!made.ok()) {
    tellUser(made.status().message());
    return {};
  }
  return *made;
}

// Leaves its results in three places: the two reference arguments, OCOMPANY.GETDEV for the device
// and OCOMPANY.XPRINTER for the queue. When abandoned comes back true, the file name must not be
// used.
void GET_PRINTER(bool& abandoned, std::string& fileName) {
  Console& con = S().con();
  TCompany& co = S().OCOMPANY;
  abandoned = false;
  co.GETDEV = 0;
  int device = 0;
  // The trailing blanks make the entry field 30 characters wide; plainFileName trims them
  // afterwards.
  std::string typed = "OUTPUT" + std::string(24, ' ');
  {
    ScreenState saved(con, 0, 0, kRows - 1, kCols - 1);
    con.SETCOLOR("N/W");
    con.DISPBOX(9, 21, 13, 58, cp437::B_DOUBLE_FILL);
    con.SAY(10, 28, "SELECT DEVICE OF OUTPUT");
    con.SETCOLOR("N/W,+W/N");
    ATPROMPT(con, 12, 24, " Printer ");
    ATPROMPT(con, 12, 34, " Screen ");
    ATPROMPT(con, 12, 43, " File ");
    ATPROMPT(con, 12, 50, " Exit ");
    device = MENUTO(con, 2);
    if (device == 0 || device == 4) {
      abandoned = true;
      return;
    }
    // The menu position itself serves as the device number, so the order of the prompts must agree
    // with the kDevice constants.
    co.GETDEV = device;
    if (device == kDeviceFile) {
      GetList form(con);
      con.SAY(14, 22, "Enter File Name : ");
      // Refuses a name that would reduce to nothing, which would otherwise give a file called just
      // ".PRN".
      form.get(14, 40, typed, "@!").valid([&](Get&) { return !print::plainFileName(typed).empty(); });
      READMODAL(form);
      if (con.LASTKEY() == K_ESC) {
        abandoned = true;
        return;
      }
    }
    if (device == kDevicePrinter || device == kDeviceFile) {
      print::PrinterList list = print::listPrinters();
      co.XPRINTER = list.defaultName;
      // Without a default queue the first name is taken; listPrinters sorts them, so that is the
      // lowest in byte order.
      if (co.XPRINTER.empty() && !list.names.empty()) co.XPRINTER = list.names.front();
      if (device == kDevicePrinter) {
        if (list.names.empty()) {
          // Without a printer the report is still made and kept, so nothing is lost.
          std::string why = list.status.ok() ? std::string() : ";" + list.status.message();
          tellUser("No Printer Is Available" + why + ";The Report Will Be Kept In A File");
        } else {
          con.SETCOLOR("N/W, +W/N");
          con.DISPBOX(14, 21, 19, 67, cp437::B_DOUBLE_FILL);
          GetList form(con);
          form.listBox(15, 40, co.XPRINTER, list.names, "Sel. Printer :", 20, 65, co.XDLISTCOLOR);
          READMODAL(form);
          if (con.LASTKEY() == K_ESC) {
            abandoned = true;
            return;
          }
        }
      }
    }
  }
  if (device == kDeviceFile) {
    // The name is put together but no file is created yet; openText writes under a temporary name
    // and END_PRINTER renames it.
    fileName = print::plainFileName(typed) + ".PRN";
  } else {
    fileName = GETTEMPFILENAME();
    if (fileName.empty()) abandoned = true;
  }
}

bool START_PRINTER(PrintJob& job) {
  job.abandoned = job.type == kGraphicsPrinting ? print::startGraphics(job) : print::startText(job);
  return job.abandoned;
}

// Starts a job without asking anything. The graphics way uses the PDF printer with one copy and
// takes no account of fileName. The text way adds no extension, so the caller gives the complete
// name.
bool startPrinterToFile(PrintJob& job, const std::string& fileName) {
  if (job.type == kGraphicsPrinting) {
    job.abandoned = print::openGraphics(job, WIN32PRN::kPdfPrinter, 1);
    return job.abandoned;
  }
  // Must be set before openText, which then uses a temporary file, and it makes SHOW_FILE leave
  // the finished report in place.
  S().OCOMPANY.GETDEV = kDeviceFile;
  job.abandoned = print::openText(job, print::plainFileName(fileName));
  return job.abandoned;
}

// For text the order matters: the closing codes need an open file, the rename needs a complete
// one, and SHOW_FILE needs the final name. A job that never opened is left without a word.
void END_PRINTER(PrintJob& job) {
  if (job.type == kGraphicsPrinting) {
    if (!job.printer) return;
    bool ok = job.printer->ENDDOC();
    // A printed document needs no word; a kept PDF or a refusal is told with the file's name.
    if (!ok || job.printer->printerName() == WIN32PRN::kPdfPrinter) tellUser(job.printer->message());
    job.printer->DESTROY();
    job.printer.reset();
    return;
  }
  if (!job.out.isOpen()) return;
  PRINTCODES(job, print::escp::PICA);
  PRINTCODES(job, print::escp::CANCEL_CONDENSED);
  job.out.EJECT();
  Status s = job.out.close();
  if (!s.ok()) {
    tellUser(s.message() + ";The Report Is Incomplete");
    // The names differ for the "File" device alone. There the partial temporary file is removed
    // and an older report of the chosen name stays untouched.
    if (job.workFile != job.fileName) print::removeFile(job.workFile);
    return;
  }
  if (job.workFile != job.fileName) {
    Status r = print::replaceFile(S().dir(), job.workFile, job.fileName);
    if (!r.ok()) {
      tellUser(r.message() + ";The Report Is Kept In " + job.workFile);
      return;
    }
  }
  SHOW_FILE(job.fileName, job.docName);
}

void START_PAGE(PrintJob& job) {
  if (job.type == kGraphicsPrinting) {
    if (!job.printer) return;
    job.printer->NEWLINE();
    job.printer->NEWLINE();
    NORMAL_STR(*job.printer, job.style);
    return;
  }
  // CENTRE_PRINT moves down before it writes, so a title lands on row 3, while a COMM_PRN coming
  // first writes on row 2.
  job.row = 2;
}

// Graphics output is centred between the printer's margins and ignores width; text output is
// centred within width columns.
void CENTRE_PRINT(PrintJob& job, std::string_view text, int width, bool doubleWidth) {
  if (job.type == kGraphicsPrinting) {
    if (!job.printer) return;
    WIN32PRN& p = *job.printer;
    // The large font must be chosen before CharWidth is read, or the position would be worked out
    // for the normal letters.
    if (doubleWidth) DOUBLE_STR(p);
    int printable = p.RightMargin() - p.LeftMargin() + 1;
    // With margins at 50 and 849, 800 units are printable; 20 letters of 10 units leave 600, so
    // the text starts at 50 + 300 = 350.
    int x = p.LeftMargin() + (printable - p.CharWidth() * static_cast<int>(text.size())) / 2;
    p.TEXTOUTAT(x, p.PosY(), text, true);
    if (doubleWidth) NORMAL_STR(p, job.style);
    return;
  }
  // The row is not moved again after writing, so a following COMM_PRN shares the title's row
  // unless BLANK_LINE comes between.
  ++job.row;
  int n = static_cast<int>(text.size());
  std::string line;
  int col;
  if (doubleWidth && width >= 80) {
    // Double-width letters take two columns each: 20 letters on 80 columns start at (80 - 40) / 2
    // = 20. The count is taken from the text and not from the line, because the printer codes take
    // up no columns.
    col = (width - 2 * n) / 2;
    line = std::string(print::escp::BOLD_ON) + std::string(print::escp::DOUBLE_WIDTH) + std::string(text) +
           std::string(print::escp::BOLD_OFF);
  } else {
    col = (width - n) / 2;
    line = std::string(print::escp::BOLD_ON) + std::string(text) + std::string(print::escp::BOLD_OFF);
  }
  // Text longer than the width gives a negative column, such as -5 for 90 letters on 80, and
  // starts at the left edge instead.
  job.out.SAY(job.row, std::max(col, 0), line);
}

// With newLine false the position stays on the same line, so several calls can fill its columns;
// the last one passes true. extraOffset is in printer units and has no effect on text output.
void COMM_PRN(PrintJob& job, int column, bool newLine, std::string_view text, bool bold, int extraOffset) {
  if (job.type == kGraphicsPrinting) {
    if (!job.printer) return;
    WIN32PRN& p = *job.printer;
    int x = p.LeftMargin() + p.CharWidth() * column + extraOffset;
    if (bold) p.BOLD(800);
    p.TEXTOUTAT(x, p.PosY(), text, newLine);
    if (bold) p.BOLD(0);
    return;
  }
  if (bold) PRINTCODES(job, print::escp::BOLD_ON);
  job.out.SAY(job.row, column, text);
  if (bold) PRINTCODES(job, print::escp::BOLD_OFF);
  if (newLine) ++job.row;
}

void BLANK_LINE(PrintJob& job) {
  if (job.type == kGraphicsPrinting) {
    if (job.printer) job.printer->NEWLINE();
    return;
  }
  ++job.row;
}

bool RET_NEWPG(PrintJob& job, int reserved) {
  if (job.type == kGraphicsPrinting) {
    if (!job.printer) return false;
    WIN32PRN& p = *job.printer;
    // Reserved lines are counted at six to the inch: 6 lines at 300 units per inch keep 300 units
    // free. Multiplying before dividing avoids losing the fraction.
    return p.PosY() > p.PageHeight() - reserved * p.PixelsPerInchY() / 6;
  }
  // With 72 rows and 6 reserved, row 66 still fits and row 67 asks for a new page.
  return job.row > job.pageLength - reserved;
}

void pageBreak(PrintJob& job, int width) {
  // A negative width would turn into a huge size in the cast, so it is raised to 0. For text the
  // dashes are all that is written here; START_PAGE sets the row back.
  COMM_PRN(job, 0, true, std::string(static_cast<size_t>(std::max(width, 0)), '-'));
  if (job.type == kGraphicsPrinting && job.printer) job.printer->NEWPAGE();
}

void NORMAL_STR(WIN32PRN& prn, std::string_view style) {
  print::StyleFont f = print::styleFont(style, prn.Landscape, prn.FormType);
  prn.SETFONT("Lucida Console", f.points, f.width);
}

// The font stays until it is changed again, so the caller goes back with NORMAL_STR, as
// CENTRE_PRINT does.
void DOUBLE_STR(WIN32PRN& prn) { prn.SETFONT("Lucida Console", 15); }

int RET_POSX(WIN32PRN& prn, int column) { return prn.LeftMargin() + column * prn.CharWidth(); }

// Does nothing for graphics jobs or when no file is open, so callers need not check. The returned
// string is always empty.
std::string PRINTCODES(PrintJob& job, std::string_view codes) {
  if (job.type != kGraphicsPrinting && job.out.isOpen()) job.out.PRINTCODES(codes);
  return {};
}

// Delivers a finished text report according to OCOMPANY.GETDEV. The file is removed once it has
// been viewed, accepted by the printer or given up with Esc; in the other cases it is kept.
void SHOW_FILE(const std::string& fileName, const std::string& docName) {
  Console& con = S().con();
  TCompany& co = S().OCOMPANY;
  switch (co.GETDEV) {
    case kDeviceScreen: {
      ScreenState saved(con, 0, 0, kRows - 1, kCols - 1);
      // The clock stays stopped while the viewer runs, and startClock below must be reached to set
      // it going again.
      S().hooks().stopClock();
      con.SETCOLOR("+W/B");
      con.CLS();
      FBTEST(fileName);
      print::removeFile(fileName);
      S().hooks().startClock();
      break;
    }
    case kDevicePrinter: {
      if (co.XPRINTER.empty()) {
        tellUser("No Printer Is Available;The Report Is Kept In " + fileName);
        break;
      }
      int64_t copies = 1;
      {
        ScreenState saved(con, 18, 0, 18, kCols - 1);
        GetList form(con);
        con.SAY(18, 25, "No. of Copies:");
        form.get(18, 40, copies, "99").valid([&](Get&) { return copies > 0; });
        READMODAL(form);
      }
      if (con.LASTKEY() == K_ESC) {
        print::removeFile(fileName);
        break;
      }
      Status s;
      // Each copy is a job of its own and the first failure ends the loop. If the second of 3
      // fails, one copy has been accepted and the file is kept.
      for (int64_t i = 0; i < copies && s.ok(); ++i) s = PRINTFILERAW(co.XPRINTER, S().path(fileName), docName);
      if (!s.ok()) {
        tellUser(s.message() + ";The Report Is Kept In " + fileName);
        break;
      }
      print::removeFile(fileName);
      break;
    }
    default:
      break;  // "File": the report stays where it was written
  }
}

}  // namespace bahi
