// The report viewer (FBTEST) and the last-report viewer (VIEWLAST).
//
// FBTEST shows a report file full screen, one line of the file per row: Up/Down/PgUp/PgDn and
// Ctrl+PgUp/Ctrl+PgDn move, Left/Right/Tab/Shift+Tab scroll sideways by 8 columns, Home/End go to
// the line's start/end, F2/F3 search forward/backward, F4 prints the file raw on a chosen printer,
// F10 the calculator, Esc leaves.
//
// The file is addressed by byte position: the browse's "record" is the position of the current
// line, so the viewer works the same on a file of any size. Lines end in CR LF (a lone LF is taken
// as well); a line is shown up to 300 characters, and moving on always lands on the start of the
// next line, however long the current one is. Control codes and form feeds are shown as they are.
//
// VIEWLAST lists the *.PRN and *.TXT files of the working directory and offers, for the chosen
// one, page-wise printing, editing with the user's editor (run without a shell) and deletion.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/browse.h"

namespace bahi {

// A file whose lines are browsed (FBROWSENEW/FBROWSEOPEN/FILEBROWSECLOSE).
class FileBrowse {
 public:
  static constexpr size_t kMaxLine = 300;

  // Opens the file (its whole contents are read); false when it cannot be read.
  bool open(const std::string& path);
  void close();
  bool isOpen() const { return open_; }

  // FILEPOS: byte position of the current line.
  int64_t FILEPOS() const { return pos_; }
  // The current line (up to kMaxLine characters, without its line end).
  const std::string& line() const { return line_; }

  void goTop();
  void goBottom();
  // GONEXTLN/GOPREVLN: false at the end/beginning, position unchanged.
  bool GONEXTLN();
  bool GOPREVLN();
  // Moves up to n lines (negative: backwards); returns how many it moved (signed).
  int skip(int n);
  // FRWDSRCH/BKWDSRCH: the first line after (before) the current one containing the text
  // (case-sensitive); true and positioned on it, or false with the position unchanged.
  bool FRWDSRCH(std::string_view text);
  bool BKWDSRCH(std::string_view text);
  // Puts the browse on the line that starts at `pos` (a position FILEPOS gave).
  void setPos(int64_t pos);
  int64_t size() const { return static_cast<int64_t>(data_.size()); }
  bool empty() const { return data_.empty(); }

 private:
  void readAt(int64_t pos);
  int64_t lineStartBefore(int64_t pos) const;

  std::string data_;
  int64_t pos_ = 0;
  int64_t next_ = 0;  // start of the line after the current one
  std::string line_;
  bool open_ = false;
};

// FREADLN: reads the line at *pos (up to maxLen characters) into `line` and moves *pos past its
// line end; false at the end of the data.
bool FREADLN(std::string_view data, int64_t* pos, std::string& line, size_t maxLen = FileBrowse::kMaxLine);

// The report viewer on a file of the working directory (a plain name) or a path; returns when the
// user leaves (a missing file is told and returns at once).
void FBTEST(const std::string& fileName);

// Asks the number of copies; 0 on Esc.
int GET_NOCOPY();

// The last-report viewer.
void VIEWLAST();

namespace print {
// The report files of a directory as VIEWLAST lists them: *.PRN then *.TXT (either case), names
// in upper case, each with the name it has on disk.
struct ReportFile {
  std::string shown;
  std::string onDisk;
};
std::vector<ReportFile> reportFiles(const std::string& dir);

// The bytes of pages from..to (1-based, inclusive) of a text with form feeds ending pages; each
// page keeps the form feed that ends it.
std::string copyPages(std::string_view text, int from, int to);

// The search text kept from one search to the next for the whole run of the session.
std::string& viewerSearchText();
}  // namespace print

}  // namespace bahi
