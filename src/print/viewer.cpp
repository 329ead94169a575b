/*
 * Shows a report file full screen and lets the user move through it, search it and print it.
 * FBTEST loads the whole file into a FileBrowse, which keeps one current line by byte position,
 * and gives a Browse callbacks that move that line and cut out its visible part. Each move ends in
 * readAt, which sets the position, the line's text and the start of the next line together. Code
 * that changes the sideways offset or moves the line without the Browse has to call refreshAll
 * afterwards. The search text lives in the session, and printing sends a copy of the file.
 */
#include "print/viewer.h"

#include <algorithm>

#include "base/text.h"
#include "console/toolkit.h"
#include "print/files.h"
#include "print/printers.h"
#include "print/printing.h"
#include "session/session.h"

namespace bahi {

using namespace console;

namespace print {

namespace {
// The search text is kept from one search to the next for the whole run.
struct ViewerSearch {
  std::string text = std::string(20, ' ');
};
}  // namespace

// Returns a reference into the session, so what askSearch edits in place is still there for the
// next search.
std::string& viewerSearchText() { return S().part<ViewerSearch>().text; }

}  // namespace print

// ---- line navigation

bool FREADLN(std::string_view data, int64_t* pos, std::string& line, size_t maxLen) {
  size_t p = static_cast<size_t>(*pos);
  if (p >= data.size()) return false;
  size_t nl = data.find('\n', p);
  size_t end = nl == std::string_view::npos ? data.size() : nl;
  // Only a CR directly before the line end is dropped; end > p keeps an empty line from testing
  // the byte that belongs to the line before it.
  size_t textEnd = end > p && data[end - 1] == '\r' ? end - 1 : end;
  // maxLen cuts the text kept, not the distance moved. With "AB\r\nC" from 0, the line is "AB" and
  // *pos becomes 4; the next call gives "C" and 5, the size, where a further call returns false.
  line.assign(data.substr(p, std::min(textEnd - p, maxLen)));
  *pos = static_cast<int64_t>(nl == std::string_view::npos ? data.size() : nl + 1);
  return true;
}

bool FileBrowse::open(const std::string& path) {
  auto r = print::readWholeFile(path);
  if (!r.ok()) return false;
  data_ = std::move(*r);
  open_ = true;
  goTop();
  return true;
}

void FileBrowse::close() {
  data_.clear();
  data_.shrink_to_fit();
  open_ = false;
  pos_ = next_ = 0;
  line_.clear();
}

void FileBrowse::readAt(int64_t pos) {
  pos_ = pos;
  int64_t p = pos;
  // At the end of the data FREADLN leaves p as it was, so next_ equals pos_ and GONEXTLN goes no
  // further.
  if (!FREADLN(data_, &p, line_)) line_.clear();
  next_ = p;
}

// Steps back over the line end just before pos, then looks for the LF before that one. In
// "AB\r\nCD\r\n", 8 goes back to 6 and the LF at 3 gives 4; from 4 it goes back to 2, finds no LF
// and gives 0. Without the first step the search would find the line end next to pos and return
// pos itself.
int64_t FileBrowse::lineStartBefore(int64_t pos) const {
  int64_t p = pos;
  if (p > 0 && data_[static_cast<size_t>(p - 1)] == '\n') --p;
  if (p > 0 && data_[static_cast<size_t>(p - 1)] == '\r') --p;
  if (p <= 0) return 0;
  size_t nl = data_.rfind('\n', static_cast<size_t>(p - 1));
  return nl == std::string::npos ? 0 : static_cast<int64_t>(nl + 1);
}

void FileBrowse::goTop() { readAt(0); }

// Starting from the size skips the last line's own line end, so the browse lands on that line and
// not on the empty place after it.
void FileBrowse::goBottom() { readAt(lineStartBefore(size())); }

bool FileBrowse::GONEXTLN() {
  if (next_ >= size() || next_ == pos_) return false;
  readAt(next_);
  return true;
}

bool FileBrowse::GOPREVLN() {
  if (pos_ <= 0) return false;
  readAt(lineStartBefore(pos_));
  return true;
}

// Stops early at either end of the file: on the second line, skip(-5) moves one line and returns
// -1.
int FileBrowse::skip(int n) {
  int moved = 0;
  while (n > 0 && GONEXTLN()) --n, ++moved;
  while (n < 0 && GOPREVLN()) ++n, --moved;
  return moved;
}

void FileBrowse::setPos(int64_t pos) { readAt(std::clamp<int64_t>(pos, 0, size())); }

bool FileBrowse::FRWDSRCH(std::string_view text) {
  int64_t from = pos_;
  while (GONEXTLN()) {
    // The current line is not tested, so repeating a search goes on to the next match. Only the
    // part of a line that line_ holds, at most kMaxLine characters, is compared.
    if (line_.find(text) != std::string::npos) return true;
  }
  setPos(from);
  return false;
}

bool FileBrowse::BKWDSRCH(std::string_view text) {
  int64_t from = pos_;
  while (GOPREVLN()) {
    if (line_.find(text) != std::string::npos) return true;
  }
  setPos(from);
  return false;
}

// ---- the report viewer

namespace {

const char* const kPrinterListColours = "+W/BR, +W/BR, +W/BR, +W/G, +W/BR, N/W, +R/W, +W/BR";

std::string fullPath(const std::string& fileName) {
  return fileName.find('/') != std::string::npos ? fileName : S().path(fileName);
}

void drawLegend(Console& con) {
  std::string legend = "\x18\x19\x1a\x1b";
  legend += " * F2: Search Forward * F3: Search Backward * F4: Print * F10: Calculator";
  con.SAY(24, 0, legend, "", "+W/R");
}

// Asks the search text on row 24; false on Esc.
bool askSearch(Console& con, const char* prompt) {
  std::string& text = print::viewerSearchText();
  text.resize(20, ' ');
  con.SCROLL(24, 0, 24, kCols - 1);
  con.SAY(24, 10, prompt);
  GetList form(con);
  // The prompt starts at column 10 and one blank follows it: a prompt of 24 characters ends at
  // column 33 and the field begins at 35.
  form.get(24, 11 + static_cast<int>(std::string_view(prompt).size()), text);
  READMODAL(form);
  bool ok = con.LASTKEY() != K_ESC;
  con.SCROLL(24, 0, 24, kCols - 1);
  drawLegend(con);
  return ok;
}

// The printers and the one proposed, or a message when there is none (saying where the report
// stays, `keptIn`, when it is given).
bool choosePrinter(Console& con, std::string& printer, const std::string& keptIn = {}, const char* typeCaption = nullptr,
                   std::string* type = nullptr) {
  print::PrinterList list = print::listPrinters();
  if (list.names.empty()) {
    print::tellUser("No Printer Is Available" + (list.status.ok() ? std::string() : ";" + list.status.message()) +
                    (keptIn.empty() ? std::string() : ";The Report Is Kept In " + keptIn));
    return false;
  }
  printer = list.defaultName.empty() ? list.names.front() : list.defaultName;
  ScreenState saved(con, 0, 0, kRows - 1, kCols - 1);
  con.SETCOLOR("N/W, +W/N");
  con.DISPBOX(14, 21, 18, 58, cp437::B_DOUBLE_FILL);
  GetList form(con);
  form.listBox(15, 40, printer, list.names, "Sel. Printer :", 20, 57, kPrinterListColours);
  if (typeCaption && type) form.listBox(17, 40, *type, {"Dot Matrix", "Inkjet"}, typeCaption, 21, 55, kPrinterListColours);
  READMODAL(form);
  return con.LASTKEY() != K_ESC;
}

void printWholeFile(Console& con, const std::string& path) {
  int copies = GET_NOCOPY();
  if (copies <= 0) return;
  std::string printer;
  if (!choosePrinter(con, printer, path.substr(path.find_last_of('/') + 1))) return;
  // The job goes from a copy, which stays for the last-report viewer.
  auto content = print::readWholeFile(path);
  if (!content.ok()) {
    print::tellUser(content.status().message());
    return;
  }
  std::string copy = GETTEMPFILENAME();
  if (copy.empty()) return;
  Status s = print::writeWholeFile(S().path(copy), *content);
  // A failed write sends nothing, and the first copy that fails ends the loop.
  for (int i = 0; i < copies && s.ok(); ++i) s = PRINTFILERAW(printer, S().path(copy), "Dos Printing");
  if (!s.ok()) print::tellUser(s.message() + ";The Report Is Kept In " + copy);
}

}  // namespace

int GET_NOCOPY() {
  Console& con = S().con();
  ScreenState saved(con, 18, 28, 20, 51);
  con.SETCOLOR("+W/GR");
  con.DISPBOX(18, 28, 20, 51, cp437::B_SINGLE_FILL);
  con.SAY(19, 30, "No. Of Copy :");
  int64_t copies = 1;
  GetList form(con);
  // Zero is refused here, so a result of 0 from this function means Esc.
  form.get(19, 44, copies, "999").valid([&](Get&) { return copies > 0; });
  READMODAL(form);
  if (con.LASTKEY() == K_ESC) return 0;
  return static_cast<int>(copies);
}

void FBTEST(const std::string& fileName) {
  Console& con = S().con();
  std::string path = fullPath(fileName);
  if (!print::fileExists(path)) {
    ALERT(con, "Usage: FBTest <cFileName>");
    return;
  }
  FileBrowse fb;
  if (!fb.open(path)) {
    print::tellUser("Cannot Read " + fileName);
    return;
  }
  ScreenState state(con);
  con.CLS();
  drawLegend(con);

  int offset = 1;
  Browse b = TBROWSENEW(con, 0, 0, 23, kCols - 1);
  b.setColourSpec("+W/B, N/W");
  b.addColumn(TBCOLUMNNEW("", [&] {
                // The block reads fb and offset by reference when a row is painted, so both must
                // outlive the browse. offset counts from 1, and a line that ends before it shows
                // as blank.
                const std::string& l = fb.line();
                size_t from = static_cast<size_t>(offset - 1);
                return Value(from < l.size() ? l.substr(from, kCols) : std::string());
              }).width(kCols));
  DataSource src;
  src.goTop = [&] { fb.goTop(); };
  src.goBottom = [&] { fb.goBottom(); };
  src.skip = [&](int n) { return fb.skip(n); };
  src.empty = [&] { return fb.empty(); };
  b.setSource(src);

  while (true) {
    b.forceStable();
    int key = con.INKEY(0);
    int len = static_cast<int>(fb.line().size());
    if (key == K_ESC) break;
    switch (key) {
      case K_HOME:
        offset = 1;
        b.refreshAll();
        break;
      case K_END:
        // Puts the line's last 80 characters on screen: a length of 100 gives offset 21, a length
        // of 80 or less gives 1.
        offset = std::max(1, len - 79);
        b.refreshAll();
        break;
      case K_RIGHT:
      case K_TAB:
        // Moves only while a character of the current line stays in view: with length 20 the
        // offset goes 1, 9, 17 and then stays, since 17 is more than 12.
        if (offset <= len - 8) offset += 8;
        b.refreshAll();
        break;
      case K_LEFT:
      case K_SH_TAB:
        offset = std::max(1, offset - 8);
        b.refreshAll();
        break;
      case K_F2:
      case K_F3: {
        bool forward = key == K_F2;
        if (!askSearch(con, forward ? "Enter Forward Search key" : "Enter Backward Search key")) break;
        // The field is padded with blanks to 20 characters; untrimmed, they would have to be in
        // the file as well.
        std::string needle = trimBoth(print::viewerSearchText());
        if (needle.empty()) break;
        bool found = forward ? fb.FRWDSRCH(needle) : fb.BKWDSRCH(needle);
        // The search moved fb without the browse, so the rows must be read again; after a miss fb
        // is back where it was and the screen still fits.
        if (found)
          b.refreshAll();
        else
          ALERT(con, "Not found", {"OK"}, "B/W, W/B");
        break;
      }
      case K_F4:
        printWholeFile(con, path);
        break;
      case K_F10:
        S().hooks().calculator();
        break;
      default:
        b.applyKey(key);
        break;
    }
  }
  con.CLS();
  fb.close();
}

}  // namespace bahi
