// The text printer's output: a .PRN file written through row and column counters.
//
// Reports position every piece of text at a row and a column of the page, the way a line printer
// is driven:
//   - moving to a later row writes line ends (CR LF) up to that row;
//   - moving to a column left of the current one on the same row writes a carriage return;
//   - blanks fill up to the column;
//   - positioning on a row above the current one writes a form feed and starts again from row 0,
//     so a new page begins whenever a report puts its next line above the previous one.
// PRINTCODES writes printer control codes without moving the counters, so that codes take up no
// columns. PROW/PCOL report the counters and SETPRC sets them without output.
//
// Bytes go out unchanged (code page 437 text and Epson control codes). Write errors are kept and
// reported by close(), so a full disk is never silent.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"

namespace bahi::print {

// Epson ESC/P control strings used by text printing.
namespace escp {
inline constexpr std::string_view ELITE = "\x1bM";
inline constexpr std::string_view CONDENSED = "\x0f";
inline constexpr std::string_view BOLD_ON = "\x1b" "E";
inline constexpr std::string_view BOLD_OFF = "\x1b" "F";
inline constexpr std::string_view DOUBLE_WIDTH = "\x0e";
inline constexpr std::string_view PICA = "\x1bP";
inline constexpr std::string_view CANCEL_CONDENSED = "\x12";
inline constexpr char FORM_FEED = '\x0c';
// ESC "C" n: page length of n lines (n as one byte).
std::string pageLength(int lines);
// The pitch codes of a print style: "N" nothing, "E" elite, "C" condensed, "B" elite then
// condensed.
std::string styleCodes(std::string_view style);
}  // namespace escp

// The text a .PRN file shows on paper, for a plain-text copy: printer control codes dropped, a
// carriage return within a line overprinting from its start (a blank never hides a character),
// lines ended with LF, page breaks kept as form feeds on a line of their own.
std::string plainText(std::string_view prn);

// The same conversion a piece at a time, for a printed file too long to hold in memory: each
// piece's completed lines are appended to `out`; `finish` adds the last line when the bytes did
// not end with one.
class PlainText {
 public:
  void feed(std::string_view prn, std::string& out);
  void finish(std::string& out);

 private:
  void endLine(std::string& out);
  void put(std::string_view run);
  std::string line_;
  size_t col_ = 0;
  int esc_ = 0;  // 1: the byte after ESC is its command; 2: the command's argument byte
};

class TextOutput {
 public:
  TextOutput() = default;
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Opens the file for writing from its start (it is emptied); counters at 0.
  Status open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  void DEVPOS(int row, int col);
  void DEVOUT(std::string_view text);
  // DEVPOS then DEVOUT.
  void SAY(int row, int col, std::string_view text) {
    DEVPOS(row, col);
    DEVOUT(text);
  }
  void PRINTCODES(std::string_view codes);
  // A form feed; the counters go back to row 0, column 0.
  void EJECT();
  int PROW() const { return prow_; }
  int PCOL() const { return pcol_; }
  void SETPRC(int row, int col) {
    prow_ = row;
    pcol_ = col;
  }

  // Writes what is buffered and closes the file; the first write error, if any.
  Status close();

 private:
  void put(std::string_view bytes);
  void flush();

  int fd_ = -1;
  std::string path_;
  std::string buf_;
  int prow_ = 0;
  int pcol_ = 0;
  Status error_;
};

}  // namespace bahi::print
