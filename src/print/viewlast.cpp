// The last-report viewer: the report files of the working directory, page-wise printing, the
// user's editor and deletion.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "console/terminal_backend.h"
#include "console/toolkit.h"
#include "print/files.h"
#include "print/printers.h"
#include "print/printing.h"
#include "print/viewer.h"
#include "session/session.h"

namespace bahi {

using namespace console;

namespace print {

std::vector<ReportFile> reportFiles(const std::string& dir) {
  std::vector<ReportFile> prn, txt;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      // Five characters are the least that leave a name before the four of the extension; the test
      // also keeps the substr below within the string.
      if (name.size() < 5 || !fileExists(dir + "/" + name)) continue;
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::string ext = upper.substr(upper.size() - 4);
      if (ext == ".PRN") prn.push_back({upper, name});
      if (ext == ".TXT") txt.push_back({upper, name});
    }
    ::closedir(d);
  }
  auto byName = [](const ReportFile& a, const ReportFile& b) { return a.shown < b.shown; };
  std::sort(prn.begin(), prn.end(), byName);
  std::sort(txt.begin(), txt.end(), byName);
  prn.insert(prn.end(), txt.begin(), txt.end());
  return prn;
}

// Each form feed closes a page, and text after the last one counts as a page of its own. For
// "A\fB\fC" with pages 2 to 3, the loop adds "B\f" and the tail adds "C". A text that ends in a
// form feed has no empty page after it, and the scan stops once page passes `to`.
std::string copyPages(std::string_view text, int from, int to) {
  std::string out;
  int page = 1;
  size_t start = 0;
  for (size_t i = 0; i < text.size() && page <= to; ++i) {
    if (text[i] != escp::FORM_FEED) continue;
    if (page >= from) out.append(text.substr(start, i + 1 - start));
    ++page;
    start = i + 1;
  }
  if (page >= from && page <= to && start < text.size()) out.append(text.substr(start));
  return out;
}

}  // namespace print

namespace {

const char* const kFileListColours = "+W/BR, +W/BR, +W/BR, +W/G, +W/BR, +W/BR, +R/W, +W/BR";

void shadeScreen(Console& con) {
  con.SETCOLOR("N/W,+W/N");
  con.screen().fill(0, 0, kRows - 1, kCols - 1, 178, con.attr(1));
}

// Runs the user's editor on the file with the terminal handed over meanwhile.
void editFile(Console& con, const std::string& path) {
  std::vector<std::string> argv = print::editorCommand();
  // Ends the editor's options, so that the path is taken as a file name whatever it begins with.
  argv.push_back("--");
  argv.push_back(path);
  // The cast gives null when the console does not run on a terminal backend; the editor then
  // starts without the handover.
  auto* terminal = dynamic_cast<TerminalBackend*>(&con.backend());
  if (terminal) terminal->suspend();
  Result<int> r = print::runProgram(argv);
  // The screen is taken back before the result is looked at, because tellUser needs it for its
  // message.
  if (terminal) terminal->resume();
  if (!r.ok()) print::tellUser(r.status().message());
}

void pagewisePrint(Console& con, const std::string& shown, const std::string& path) {
  ScreenState saved(con, 0, 0, kRows - 1, kCols - 1);
  int64_t from = 1, to = 1, inches = 12;
  con.screen().fill(14, 22, 17, 62, 176, con.attrOf("N/W"));
  con.DISPBOX(13, 20, 16, 60, std::string(cp437::B_SINGLE_DOUBLE) + " ", "N/W");
  con.SETCOLOR("N/W,+W/N");
  {
    GetList form(con);
    con.SAY(14, 25, "Starting Page :");
    form.get(14, 41, from, "9999").valid([&](Get&) { return from > 0; });
    con.SAY(14, 47, "To :");
    form.get(14, 52, to, "9999")
        .when([&](Get& g) {
          // Entering the field proposes the starting page, so typing 5 and moving on prints page 5
          // alone. updateBuffer brings the changed variable into the field being edited.
          to = from;
          g.updateBuffer();
          return true;
        })
        .valid([&](Get&) { return to >= from; });
    con.SAY(15, 25, "Page Length   :");
    form.get(15, 41, inches, "99").valid([&](Get&) { return inches > 0; });
    READMODAL(form);
    if (con.LASTKEY() == K_ESC) return;
  }

  con.DISPBOX(12, 64, 17, 78, cp437::B_DOUBLE_FILL);
  ATPROMPT(con, 13, 65, " Normal      ");
  ATPROMPT(con, 14, 65, " Condensed   ");
  ATPROMPT(con, 15, 65, " Elite       ");
  ATPROMPT(con, 16, 65, " Cond. Elite ");
  int style = MENUTO(con, 1);
  if (style == 0) return;

  // Without a printer the pages are still made, for a dot-matrix printer, and kept in a file
  // the message names.
  print::PrinterList list = print::listPrinters();
  const bool noPrinter = list.names.empty();
  std::string printer = noPrinter ? std::string() : list.defaultName.empty() ? list.names.front() : list.defaultName;
  std::string type = "Dot Matrix";
  // With no printer this choice is skipped and type stays "Dot Matrix", so the page length asked
  // above is the one used.
  if (!noPrinter) {
    con.SETCOLOR("N/W,+W/N");
    con.DISPBOX(14, 21, 18, 58, cp437::B_DOUBLE_FILL);
    const char* colours = "+W/BR, +W/BR, +W/BR, +W/G, +W/BR, N/W, +R/W, +W/BR";
    GetList form(con);
    form.listBox(15, 40, printer, list.names, "Sel. Printer :", 20, 57, colours);
    form.listBox(17, 40, type, {"Dot Matrix", "Inkjet"}, "Printer Type :", 21, 55, colours);
    READMODAL(form);
    if (con.LASTKEY() == K_ESC) return;
  }
  S().OCOMPANY.GETDEV = kDevicePrinter;

  // Six lines to the inch: 12 inches give 72 lines, while "Inkjet" takes 66 whatever length was
  // entered. escp::pageLength limits the value to 127, so from 22 inches (132 lines) on the
  // command stays the same.
  int lines = type == "Inkjet" ? 66 : static_cast<int>(inches) * 6;
  std::string setup = print::escp::pageLength(lines);
  if (style == 2) setup += std::string(print::escp::CONDENSED);
  if (style == 3) setup += std::string(print::escp::ELITE);
  if (style == 4) setup += std::string(print::escp::CONDENSED) + std::string(print::escp::ELITE);
  // Sent after the pages, so that the pitch chosen for them does not carry over to what the
  // printer gets next.
  std::string reset = std::string(print::escp::PICA) + std::string(print::escp::CANCEL_CONDENSED);

  con.screen().fill(18, 20, 22, 60, 176, con.attr(1));
  con.SAY(19, 22, " Please Wait, Processing is going on ");
  auto content = print::readWholeFile(path);
  if (!content.ok()) {
    print::tellUser(content.status().message());
    return;
  }
  // Page boundaries first (a form feed ends its page), then the chosen pages in order.
  std::vector<std::pair<size_t, size_t>> spans;
  size_t start = 0;
  // Each span is a start and the position after its form feed: "A\fB" gives (0, 2) here and (2, 3)
  // from the tail below.
  for (size_t i = 0; i < content->size(); ++i)
    if ((*content)[i] == print::escp::FORM_FEED) spans.emplace_back(start, i + 1), start = i + 1;
  if (start < content->size()) spans.emplace_back(start, content->size());
  std::string pages;
  // A last page beyond the end of the file is cut to the pages there are: 2 to 9 of a three-page
  // file gives pages 2 and 3.
  for (int64_t p = from; p <= to && p <= static_cast<int64_t>(spans.size()); ++p) {
    con.SAY(21, 30, " Working Page : " + std::to_string(p) + " ");
    con.refresh();
    const auto& span = spans[static_cast<size_t>(p - 1)];
    pages.append(*content, span.first, span.second - span.first);
  }
  // No span is empty, so this happens just when the starting page lies beyond the last one, or
  // when the file has no content.
  if (pages.empty()) {
    print::tellUser("No Page " + std::to_string(from) + " In " + shown);
    return;
  }
  // Every run gets its own file, so two users printing at once never send each other's pages.
  auto out = print::createFreeFile(S().dir(), "OUTPUT");
  if (!out.ok()) {
    print::tellUser(out.status().message());
    return;
  }
  // The setup codes must come before the first page to take effect on it. createFreeFile gives a
  // plain name, which S().path puts in the working directory.
  Status s = print::writeWholeFile(S().path(*out), setup + pages + reset);
  if (s.ok() && noPrinter) {
    print::tellUser("No Printer Is Available" + (list.status.ok() ? std::string() : ";" + list.status.message()) +
                    ";The Pages Are Kept In " + *out);
    return;
  }
  if (s.ok()) s = PRINTFILERAW(printer, S().path(*out), "Pagewise Printing");
  // Catches a failed write as well as a failed print, since s carries either; the unlink below is
  // reached only after the printer job was accepted.
  if (!s.ok()) {
    print::tellUser(s.message() + ";The Pages Are Kept In " + *out);
    return;
  }
  ::unlink(S().path(*out).c_str());
}

}  // namespace

// Asks for a file once, then offers the menu for that same file after each action. The loop ends
// on Exit or Esc, or when the file is no longer there.
void VIEWLAST() {
  Console& con = S().con();
  ScreenState saved(con, 0, 0, kRows - 1, kCols - 1);
  con.SETCURSOR(SC_NORMAL);
  std::string shown, onDisk;
  bool chosen = false;
  while (true) {
    // Fills the whole screen, which wipes the boxes left by the pass before.
    shadeScreen(con);
    if (!chosen) {
      std::vector<print::ReportFile> files = print::reportFiles(S().dir());
      if (files.empty()) {
        ALERT(con, "No Files To View");
        return;
      }
      std::vector<std::string> names;
      for (const auto& f : files) names.push_back(f.shown);
      // Proposes OUTPUT.PRN when it is in the list, otherwise the first name, which is a .PRN file
      // if there is one.
      std::string pick = std::find(names.begin(), names.end(), "OUTPUT.PRN") != names.end() ? "OUTPUT.PRN" : names.front();
      GetList form(con);
      form.listBox(5, 40, pick, names, "Enter File Name :", 15, 64, kFileListColours);
      READMODAL(form);
      if (con.LASTKEY() == K_ESC) return;
      // The list shows names in upper case, but the file can only be opened by the name it has on
      // disk.
      for (const auto& f : files)
        if (f.shown == pick) shown = f.shown, onDisk = f.onDisk;
      if (onDisk.empty()) return;
      chosen = true;
    } else {
      con.SAY(5, 22, "Enter File Name : ");
      con.SAY(5, 40, shown);
    }
    std::string path = S().path(onDisk);
    // Tested on each pass: after a successful deletion this is where the viewer returns, while a
    // failed one brings the menu back.
    if (!print::fileExists(path)) return;

    con.SETCOLOR("N/W,+W/N");
    con.DISPBOX(7, 28, 13, 50, std::string(cp437::B_DOUBLE_SINGLE) + " ");
    ATPROMPT(con, 8, 30, "1. Print Page-wise");
    ATPROMPT(con, 9, 30, "2. Edit File      ");
    ATPROMPT(con, 10, 30, "3. Open In Notepad");
    ATPROMPT(con, 11, 30, "4. Delete File    ");
    ATPROMPT(con, 12, 30, "X. Exit           ");
    int choice = MENUTO(con, 1);
    switch (choice) {
      case 1:
        pagewisePrint(con, shown, path);
        break;
      case 2:
      case 3:
        // Both open the user's own editor: this host has no other text editor to offer.
        editFile(con, path);
        break;
      case 4:
        // ALERT returns the number of the button, so 2 is "Yes"; && keeps unlink from running on
        // any other answer, and the message appears only when unlink fails.
        if (ALERT(con, "Are You Sure To Delete File ?", {"No", "Yes"}, "N/W,W/N") == 2 && ::unlink(path.c_str()) != 0)
          print::tellUser("Cannot Delete " + shown);
        break;
      // Reached by "X. Exit" as choice 5 and by leaving the menu without a choice, which gives 0.
      default:
        return;
    }
  }
}

}  // namespace bahi
