// A spreadsheet workbook (.xlsx) being written with libxlsxwriter: the first failure of any call
// is kept, and the file is closed (freed) whatever happens. Texts go into string cells only, so a
// name such as "=SUM(1)" or "+91 Traders" stays the text it is and never becomes a formula.
#pragma once

#include <cstdlib>
#include <string>
#include <xlsxwriter.h>

#include "base/decimal.h"
#include "base/status.h"

namespace bahi::reports {

class Workbook {
 public:
  explicit Workbook(const std::string& path, std::string font = "Arial")
      : wb_(workbook_new(path.c_str())), font_(std::move(font)) {
    if (!wb_) failed_ = "cannot start the workbook " + path;
  }
  ~Workbook() {
    if (wb_) ignoreFailure(close(), "closed on a failure already being reported");
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  bool ok() const { return failed_.empty(); }
  lxw_workbook* get() { return wb_; }
  void check(lxw_error e) {
    if (e != LXW_NO_ERROR && failed_.empty()) failed_ = lxw_strerror(e);
  }
  void fail(const std::string& why) {
    if (failed_.empty()) failed_ = why;
  }
  // A format in the workbook's font.
  lxw_format* format(double size = 10, bool bold = false) {
    lxw_format* f = workbook_add_format(wb_);
    format_set_font_name(f, font_.c_str());
    format_set_font_size(f, size);
    if (bold) format_set_bold(f);
    return f;
  }
  // A text cell: always a string cell; an empty text is a blank cell in the format.
  void text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::string& s, lxw_format* f) {
    if (s.empty()) check(worksheet_write_blank(ws, row, col, f));
    else check(worksheet_write_string(ws, row, col, s.c_str(), f));
  }
  // Writes the file; the first failure met, if any.
  Status close() {
    lxw_workbook* wb = wb_;
    wb_ = nullptr;
    if (wb) check(workbook_close(wb));
    if (failed_.empty()) return OkStatus();
    return Status(Code::Io, failed_);
  }

 private:
  lxw_workbook* wb_;
  std::string font_;
  std::string failed_;
};

// An exact amount as the spreadsheet's number.
inline double workbookNumber(const Decimal& d) { return std::strtod(d.toString().c_str(), nullptr); }

// Checks that `path` can be written before the library is asked to (it would report the failure
// on the terminal, under the screen).
Status checkWritable(const std::string& path);

}  // namespace bahi::reports
