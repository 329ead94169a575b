// The trial balance as a spreadsheet workbook (.xlsx), sheet "Trial Balance": the balances as on a
// date and the previous year's balances, each as an amount and a Dr/Cr column, group by group.
//
// Every text goes into a string cell: an account named "=SUM(1)" or "+91 Traders" stays the text it
// is and never becomes a formula.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <xlsxwriter.h>

#include "base/text.h"
#include "console/toolkit.h"
#include "print/files.h"
#include "reports/trial_balance.h"
#include "reports/workbook.h"
#include "session/session.h"
#include "ui/values.h"

namespace bahi::reports {

// The file is opened without truncation, so an existing workbook keeps its contents, and a missing
// one is created empty. This gives the system's own reason for a refusal before any of the
// workbook is built.
Status checkWritable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Status(Code::Io, "cannot write " + path + ": " + std::strerror(errno));
  ::close(fd);
  return OkStatus();
}

namespace {

constexpr const char* kSheetName = "Trial Balance";
constexpr const char* kNumberFormat = "########0.00";
constexpr int kPaperA4 = 9;
constexpr const char* kGroupTotal = "              G R O U P   T O T A L...... ";
constexpr const char* kGrandTotal = "              G R A N D   T O T A L...... ";

// Debits are positive and credits negative. A zero balance gets no side, so its cell beside the
// 0.00 stays empty.
const char* side(const Decimal& d) { return d.isZero() ? "" : d.isNegative() ? "Cr" : "Dr"; }

// Holds the write position and the formats for the rows below the headings. The formats and the
// sheet are only pointed to here, so a Sheet must not outlive its workbook.
struct Sheet {
  Workbook& book;
  lxw_worksheet* ws;
  lxw_format *plain, *bold, *amount, *boldAmount;
  // Rows count from 0, and rows 0 to 5 hold the titles and column headings.
  lxw_row_t row = 6;

  void text(lxw_col_t col, const std::string& s, lxw_format* f) {
    // An empty text is an empty cell (in the row's format).
    book.text(ws, row, col, s, f);
  }
  // A row: the text in A, then each balance as its absolute value and its side.
  void line(const std::string& label, const Decimal& balance, const Decimal& previous, bool strong) {
    text(0, label, strong ? bold : plain);
    // The sign is moved to the next column: a balance of -1250.50 is written as 1250.50 followed
    // by Cr.
    book.check(worksheet_write_number(ws, row, 1, workbookNumber(balance.abs()), strong ? boldAmount : amount));
    text(2, side(balance), strong ? bold : plain);
    book.check(worksheet_write_number(ws, row, 3, workbookNumber(previous.abs()), strong ? boldAmount : amount));
    text(4, side(previous), strong ? bold : plain);
    // Only a full line moves to the next row. A caller of text() advances the row itself, as the
    // group heading does.
    ++row;
  }
};

}  // namespace

// Lays out the fixed headings, then walks the groups once while adding up group and grand totals.
// The result of a sheet call is handed to book.check instead of being returned on the spot, and
// the status given back at the end is that of book.close().
Status writeTrialBalanceWorkbook(const std::string& path, const TrialBalance& tb, Date asOn) {
  // This must come before the workbook is built, because libxlsxwriter writes its file only when
  // the workbook is closed.
  BAHI_TRY(checkWritable(path));
  Workbook book(path);
  if (!book.ok()) return book.close();
  lxw_worksheet* ws = workbook_add_worksheet(book.get(), kSheetName);
  if (!ws) {
    book.fail("cannot add the sheet");
    return book.close();
  }
  lxw_format* plain = book.format();
  lxw_format* bold = book.format(10, true);
  lxw_format* title = book.format(14, true);
  format_set_align(title, LXW_ALIGN_CENTER);
  lxw_format* heading = book.format(10, true);
  format_set_align(heading, LXW_ALIGN_CENTER);
  format_set_align(heading, LXW_ALIGN_VERTICAL_TOP);
  format_set_text_wrap(heading);
  lxw_format* amount = book.format();
  format_set_num_format(amount, kNumberFormat);
  lxw_format* boldAmount = book.format(10, true);
  format_set_num_format(boldAmount, kNumberFormat);

  worksheet_set_portrait(ws);
  worksheet_set_paper(ws, kPaperA4);
  worksheet_gridlines(ws, LXW_SHOW_PRINT_GRIDLINES);
  // Each balance takes two columns, a wide one for the amount and a narrow one for Dr or Cr. The
  // formats set here apply to cells that have none of their own.
  const struct {
    lxw_col_t col;
    double width;
    lxw_format* format;
  } columns[] = {{0, 40, plain}, {1, 15, amount}, {2, 3, plain}, {3, 15, amount}, {4, 3, plain}};
  for (const auto& c : columns) book.check(worksheet_set_column(ws, c.col, c.col, c.width, c.format));

  const TCompany& co = S().OCOMPANY;
  book.check(worksheet_merge_range(ws, 0, 0, 0, 4, trimBoth(co.XCONAME).c_str(), title));
  book.check(worksheet_merge_range(ws, 2, 0, 2, 4, kTbTitle, title));
  const std::string year = "F.Y. : " + std::to_string(co.XFYFROM.year()) + " - " + std::to_string(co.XFYTO.year());
  book.check(worksheet_set_row(ws, 3, LXW_DEF_ROW_HEIGHT, bold));
  book.check(worksheet_write_string(ws, 3, 0, year.c_str(), bold));
  book.check(worksheet_set_row(ws, 4, LXW_DEF_ROW_HEIGHT, bold));
  book.check(worksheet_write_string(ws, 4, 0, ("As On Date " + asOn.dmy()).c_str(), bold));
  book.check(worksheet_write_string(ws, 5, 0, "Particulars", heading));
  // Each heading is merged across an amount column and its side column, so the two read as one
  // balance.
  book.check(worksheet_merge_range(ws, 5, 1, 5, 2, "Current Balance", heading));
  book.check(worksheet_merge_range(ws, 5, 3, 5, 4, "Previous Year Balance", heading));

  Sheet sheet{book, ws, plain, bold, amount, boldAmount};
  const Decimal zero = Decimal::fromUnits(0, 2);
  Decimal grand = zero, grandPrevious = zero;
  for (const TbGroup& g : tb.groups) {
    sheet.text(0, "    Group : " + trimRight(g.name), bold);
    ++sheet.row;
    Decimal total = zero, totalPrevious = zero;
    for (const TbLine& l : g.lines) {
      sheet.line(trimRight(l.name), l.balance, l.previous, false);
      total += l.balance;
      totalPrevious += l.previous;
    }
    // The total is left out only when both sums are zero. With 500.00 and -200.00 in the group it
    // reads 300.00 Dr; with 500.00 and -500.00 and nothing for the previous year there is no total
    // line.
    if (!total.isZero() || !totalPrevious.isZero()) sheet.line(kGroupTotal, total, totalPrevious, true);
    grand += total;
    grandPrevious += totalPrevious;
  }
  // Debits and credits cancel out when the books balance, so a grand total appears only when one
  // of the two years shows a difference.
  if (!grand.isZero() || !grandPrevious.isZero()) sheet.line(kGrandTotal, grand, grandPrevious, true);
  worksheet_set_selection(ws, 0, 0, 0, 0);
  Status st = book.close();
  // A workbook that could not be finished is removed, so that no partial file is left to be opened
  // as a good one.
  if (!st.ok()) std::remove(path.c_str());
  return st;
}

// The rows are read before a file name is claimed, so a failure to read the accounts leaves no
// empty workbook in the folder.
void EXCEL_TB(Date asOn) {
  console::Console& con = S().con();
  con.SAY(10, 5, "Please Wait The Output will open Microsoft Excel in another window.");
  auto tell = [&con](const std::string& why) { console::ALERT(con, "ERROR! Excel not avialable. [" + why + "]"); };
  Result<TrialBalance> rows = trialBalanceRows({TbMode::AsOnDate, asOn});
  if (!ui::reportFailure(rows.status())) return;
  // A name of its own in the shared working directory: nobody else's workbook is overwritten.
  Result<std::string> name = print::createNumberedFile(S().dir(), "TB", S().clock().secondsOfDay(), "xlsx");
  if (!name.ok()) {
    tell(name.status().message());
    return;
  }
  const std::string path = S().path(*name);
  if (Status st = writeTrialBalanceWorkbook(path, *rows, asOn); !st.ok()) {
    tell(st.message());
    return;
  }
  console::ALERT(con, "Trial Balance Written To;" + path);
}

}  // namespace bahi::reports
