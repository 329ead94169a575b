// The printing layer every report writes through.
//
// A report is written once, line by line, against these routines; the printing type chosen by the
// user decides where it goes:
//   - text printing (type 1, "DOS Printing"): a .PRN text file with Epson control codes, then shown
//     in the report viewer (Screen), sent raw to a CUPS printer (Printer) or kept (File);
//   - graphics printing (type 2, "Windows Printing"): pages drawn on the graphics printer object
//     (WIN32PRN) with fixed-pitch fonts, then printed through CUPS or kept as a PDF file.
//
// The print context (PrintJob) holds what the report keeps for the run: the type, style, title,
// orientation and paper, and what START_PRINTER fills in: the file, the page length, the printer
// object and the row. A report reads and changes job.row as it likes (it is its line counter for
// text printing).
//
//   PrintJob job(type, "E", "Ledger");          // type from ALERT "Select Printing Type"
//   if (START_PRINTER(job)) return;             // abandoned: nothing was made
//   int page = 0;
//   auto heading = [&] {
//     ++page;
//     START_PAGE(job);
//     CENTRE_PRINT(job, TRIM(S().OCOMPANY.XCONAME), 132, true);
//     BLANK_LINE(job);
//     CENTRE_PRINT(job, "LEDGER", 132, true);
//     BLANK_LINE(job);
//     COMM_PRN(job, 0, false, "Period From : ...");
//     COMM_PRN(job, 122, true, "Page : " + pageNo(page));
//     COMM_PRN(job, 0, true, std::string(132, '-'));
//   };
//   heading();
//   for (...) {
//     if (RET_NEWPG(job, 8)) { pageBreak(job, 132); heading(); }
//     COMM_PRN(job, 0, false, name, true);      // bold name, columns unchanged
//     COMM_PRN(job, 60, true, amount);
//   }
//   CENTRE_PRINT(job, "*****", 132, false);
//   END_PRINTER(job);                           // viewer, printer or file
//
// Graphics layouts (bills, Form 402, cheques) draw on job.printer directly, or make their own
// WIN32PRN: see win32prn.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "print/text_output.h"
#include "print/win32prn.h"

namespace bahi {

constexpr int kTextPrinting = 1;      // "DOS Printing"
constexpr int kGraphicsPrinting = 2;  // "Windows Printing"

// Output devices of text printing (company context GETDEV).
constexpr int kDevicePrinter = 1;
constexpr int kDeviceScreen = 2;
constexpr int kDeviceFile = 3;

struct PrintJob {
  PrintJob() = default;
  PrintJob(int printingType, std::string printStyle, std::string documentName, bool landscapeFlag = false,
           std::string paperKind = "A")
      : type(printingType),
        style(std::move(printStyle)),
        docName(std::move(documentName)),
        landscape(landscapeFlag),
        paper(std::move(paperKind)) {}

  // Chosen by the report.
  int type = kTextPrinting;
  std::string style = "E";  // "N" normal, "E" elite, "C" condensed, "B" condensed elite
  std::string docName;
  bool landscape = false;
  std::string paper = "A";  // "A" A4, anything else legal

  // Filled in by START_PRINTER.
  bool abandoned = false;
  std::string fileName;  // text printing: the plain name of the .PRN file in the working directory
  int pageLength = 72;   // text printing: lines per page
  int copies = 1;        // graphics printing
  std::unique_ptr<WIN32PRN> printer;
  int row = 0;
  print::TextOutput out;

  // Where the text is written while it is being made (the final name for "File" output is given
  // only when the report is complete).
  std::string workFile;
};

// Starts the output; true when the report must be abandoned (nothing is made then).
bool START_PRINTER(PrintJob& job);
// Batch runs (`bahi report`): starts the output without asking anything. Text printing writes the
// .PRN file `fileName` (made a plain name in the working directory), as "File" output does;
// graphics printing a PDF kept in the working directory (named after the document: the printer
// object's keptFile() once END_PRINTER has run, which then tells where it is). True when it could
// not start, the reason told.
bool startPrinterToFile(PrintJob& job, const std::string& fileName);
// Closes the output and disposes of it (viewer, printer, file; or ends the graphics document).
void END_PRINTER(PrintJob& job);
// The output-device choice of text printing: sets GETDEV and XPRINTER of the company context and
// the file name; `abandoned` on Exit or Esc.
void GET_PRINTER(bool& abandoned, std::string& fileName);

void START_PAGE(PrintJob& job);
// A centred heading line: double width (and bold) or bold only.
void CENTRE_PRINT(PrintJob& job, std::string_view text, int width, bool doubleWidth);
// Text at a column of the current line, optionally bold, optionally ending the line; the extra
// offset (device units) moves graphics output sideways.
void COMM_PRN(PrintJob& job, int column, bool newLine, std::string_view text, bool bold = false, int extraOffset = 0);
void BLANK_LINE(PrintJob& job);
// True when fewer than `reserved` lines are left on the page.
bool RET_NEWPG(PrintJob& job, int reserved);
// The usual page break of a report body: a rule of dashes the report's width, and on graphics
// printing a new page. The caller then prints its heading again.
void pageBreak(PrintJob& job, int width);

// Font selection on the graphics printer: the style's font, or the double-width heading font.
void NORMAL_STR(WIN32PRN& prn, std::string_view style);
void DOUBLE_STR(WIN32PRN& prn);
// Left margin plus column times the character width.
int RET_POSX(WIN32PRN& prn, int column);

// Writes control codes into the text output without moving the row and column counters; returns
// "" so that it can stand inside printed text.
std::string PRINTCODES(PrintJob& job, std::string_view codes);

// Disposes of a finished text file by the output device of the company context: Screen shows it
// in the report viewer and deletes it, Printer sends it raw to XPRINTER and deletes it (keeps it
// when printing fails), File keeps it.
void SHOW_FILE(const std::string& fileName, const std::string& docName);

// A new temporary report file "AAA" + seconds since midnight (5 digits) + ".PRN" in the working
// directory, created empty so that nobody else gets the name; "" (after telling the user) when no
// file can be made.
std::string GETTEMPFILENAME();

namespace print {
// The print style that fits a report of this many columns on 8-inch stationery: up to 80 normal
// ("N", 10 characters an inch), up to 96 elite ("E", 12), up to 132 condensed ("C", 17), wider
// condensed elite ("B", 20).
std::string styleForWidth(int width);

// The style's font on the graphics printer for an orientation and form type (the font table).
struct StyleFont {
  double points;
  FontWidth width;
};
StyleFont styleFont(std::string_view style, bool landscape, int formType);

// Shows a message to the user (an alert with the lines separated by ";").
void tellUser(const std::string& message);

// The list offered for graphics printing and its default: the CUPS printers and, always, the PDF
// file pseudo-printer.
struct PrinterChoice {
  std::vector<std::string> names;
  std::string defaultName;
};
PrinterChoice graphicsPrinters();
}  // namespace print

}  // namespace bahi
