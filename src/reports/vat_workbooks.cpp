// The workbooks of the VAT returns: the upload workbooks of Forms 201 A and 201 B, built from the
// templates shipped here (sheet name, heading rows 1 to 4, column widths) with the bills from row
// 5, and Form 201 C as a worksheet.
//
// Every text goes into a string cell, so a party named "=1+1" stays that text; amounts and
// quantities are numbers, the bills' dates dates. The only formula is the total of Form 201 C,
// built from row numbers.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

#include "base/text.h"
#include "console/toolkit.h"
#include "print/files.h"
#include "reports/vat_returns.h"
#include "reports/workbook.h"
#include "session/session.h"
#include "ui/formatters.h"
#include "ui/values.h"

namespace bahi::reports {

namespace {

// Writes the bills or stock lines handed in to new .xlsx files and tells the user how it went.
// EXCEL_201AB and form201CWorkbook first have a file of an unused name made, then pass its path to
// writeForm201Workbook or F201C_EXCEL to fill. These two gather the cells in a Workbook, which
// keeps the first error, so they run on to the end and learn the outcome from close(). If that
// close fails, the file is removed. Company details, folders and the console come from the
// session, S().
constexpr int kPaperA4 = 9;
// The library counts rows from 0 and the heading loop fills rows 0 to 3, so a smaller value here
// would write bills over the headings.
constexpr lxw_row_t kFirstDataRow = 4;  // row 5

// ---------------------------------------------------------------- the upload templates

// What a template fixes: the sheet, its heading rows 1 to 4 (columns A to H) and the widths.
struct UploadTemplate {
  const char* sheet;
  // An empty string marks a cell that is not written at all. Row index 3 gets the column heading
  // format, the rows above it the title format.
  const char* rows[4][8];
  double widths[8];
};

// The column order is tied to the fixed column numbers in the bill loop of writeForm201Workbook:
// moving a heading here means moving its cell there.
constexpr UploadTemplate k201ATemplate{
    "FORM201A",
    {{"FORM 201 A", "", "", "", "", "", "", ""},
     {"List of Sale of goods to registered dealers against tax invoice", "", "", "", "", "", "", ""},
     {"(See sub-rule (2) of rule 19)", "", "", "", "", "", "", ""},
     {"Invoice No.", "Invoice Date", "Name of the Registered Dealer", "R.C. No.", "Goods", "Value of Goods", "Tax",
      "Total"}},
    {12, 12, 40, 14, 20, 15, 13, 15}};

constexpr UploadTemplate k201BTemplate{
    "FORM201B",
    {{"FORM 201 B", "", "", "", "", "", "", ""},
     {"List of Purchase of goods from registered dealers against tax invoice", "", "", "", "", "", "", ""},
     {"(See sub-rule (2) of rule 19)", "", "", "", "", "", "", ""},
     {"Invoice No.", "Invoice Date", "Name of the Registered Dealer", "R.C. No.", "Goods", "Value of Goods", "Tax",
      "Total"}},
    {12, 12, 40, 14, 20, 15, 13, 15}};

// Fixed English names, so the file name does not change with the machine's locale. Index 0 is
// January.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The braces zero the time fields too, leaving a plain date. Callers test for an empty date first.
lxw_datetime cellDate(const Date& d) {
  lxw_datetime t{};
  t.year = d.year();
  t.month = d.month();
  t.day = d.day();
  return t;
}

// `dir` made when it is missing; a file in its place is a failure.
Status ensureFolder(const std::string& dir) {
  // Only the last folder of the path is made; a missing parent comes back as an Io failure.
  if (::mkdir(dir.c_str(), 0777) == 0) return OkStatus();
  if (errno != EEXIST) return Status(Code::Io, "cannot make the folder " + dir + ": " + std::strerror(errno));
  struct stat st{};
  // EEXIST is also what mkdir gives for an ordinary file, so the kind is looked up. stat follows
  // links, so a link to a folder is accepted.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Status(Code::Io, dir + " is not a folder");
  return OkStatus();
}

// A new file of the name in `dir`, or of the name with "_1", "_2", ... before ".xlsx" when taken:
// nobody's earlier workbook is overwritten. The plain name made.
Result<std::string> newWorkbookFile(const std::string& dir, const std::string& name) {
  // The ending is cut off so that the number can go before it: "X_Apr2024_201A.xlsx" gives
  // "X_Apr2024_201A_1.xlsx" on the second try. A name without the ending is used whole and gains
  // it.
  const std::string stem = name.size() > 5 && name.ends_with(".xlsx") ? name.substr(0, name.size() - 5) : name;
  for (int n = 0; n < 1000; ++n) {
    const std::string candidate = n == 0 ? stem + ".xlsx" : stem + "_" + std::to_string(n) + ".xlsx";
    // Making the file is itself the test for a free name, with no separate check beforehand. Only
    // Exists moves on to the next number, up to _999; any other failure would meet the next name
    // too and ends the search.
    Status st = print::createNewFile(dir, candidate);
    if (st.ok()) return candidate;
    if (st.code() != Code::Exists) return st;
  }
  return Status(Code::Exists, "no free name for " + name + " in " + dir);
}

}  // namespace

// ---------------------------------------------------------------- Forms 201 A and 201 B

std::string form201WorkbookName(const Form201Options& o) {
  // An empty start date gives "Jan0" in the name. Otherwise April 2024 has month 4, index 3, and
  // Form B gives "_Apr2024_201B.xlsx" after the company name.
  const int month = o.from.empty() ? 1 : o.from.month();
  const std::string name = trimBoth(S().OCOMPANY.XCONAME) + "_" + kMonths[(month - 1) % 12] +
                           std::to_string(o.from.empty() ? 0 : o.from.year()) +
                           (o.form == VatForm::A ? "_201A" : "_201B") + ".xlsx";
  return print::plainFileName(name);
}

Status writeForm201Workbook(const std::string& path, const Form201Options& o, const std::vector<Form201Bill>& bills) {
  BAHI_TRY(checkWritable(path));
  const UploadTemplate& tpl = o.form == VatForm::A ? k201ATemplate : k201BTemplate;
  Workbook book(path);
  // When the library could not start the workbook there is nothing to free, and close() just hands
  // back the stored failure.
  if (!book.ok()) return book.close();
  lxw_worksheet* ws = workbook_add_worksheet(book.get(), tpl.sheet);
  if (!ws) {
    book.fail("cannot add the sheet");
    return book.close();
  }
  lxw_format* plain = book.format();
  lxw_format* title = book.format(12, true);
  lxw_format* heading = book.format(10, true);
  format_set_text_wrap(heading);
  format_set_align(heading, LXW_ALIGN_CENTER);
  lxw_format* amount = book.format();
  format_set_num_format(amount, "0.00");
  lxw_format* date = book.format();
  format_set_num_format(date, "dd/mm/yyyy");
  for (lxw_col_t c = 0; c < 8; ++c) book.check(worksheet_set_column(ws, c, c, tpl.widths[c], nullptr));
  for (lxw_row_t r = 0; r < 4; ++r)
    for (lxw_col_t c = 0; c < 8; ++c)
      if (*tpl.rows[r][c]) book.text(ws, r, c, tpl.rows[r][c], r == 3 ? heading : title);

  lxw_row_t row = kFirstDataRow;
  for (const Form201Bill& b : bills) {
    book.text(ws, row, 0, trimRight(b.billNo), plain);
    // An empty date has no day to convert, so the cell stays blank but keeps the date format for
    // later typing.
    if (b.date.empty()) book.check(worksheet_write_blank(ws, row, 1, date));
    else {
      lxw_datetime d = cellDate(b.date);
      book.check(worksheet_write_datetime(ws, row, 1, &d, date));
    }
    book.text(ws, row, 2, ui::REMOVE_SPCHAR(trimBoth(b.partyName)), plain);
    book.text(ws, row, 3, trimBoth(b.partyVatNo), plain);
    // The Goods column belongs to the template but gets no value here; the empty text becomes a
    // blank cell.
    book.text(ws, row, 4, "", plain);
    book.check(worksheet_write_number(ws, row, 5, workbookNumber(b.uploadValue), amount));
    book.check(worksheet_write_number(ws, row, 6, workbookNumber(b.tax), amount));
    // The sum is made in Decimal and converted once. Adding two doubles could leave a stray tail,
    // as 0.1 + 0.2 does.
    book.check(worksheet_write_number(ws, row, 7, workbookNumber(b.uploadValue + b.tax), amount));
    ++row;
  }
  worksheet_set_selection(ws, 0, 0, 0, 0);
  // The library writes the file only now, so errors of the cells and of the disk both show up in
  // this status. The workbook's destructor then finds nothing left to close.
  Status st = book.close();
  if (!st.ok()) std::remove(path.c_str());
  return st;
}

Result<std::string> EXCEL_201AB(const Form201Options& o, const std::vector<Form201Bill>& bills) {
  console::Console& con = S().con();
  // Shows the reason and returns the same status, so that each failing step can report and leave
  // in one statement.
  auto tell = [&con](const Status& why) {
    console::ALERT(con, "ERROR! Excel not available. [" + why.message() + "]");
    return why;
  };
  const std::string dir = S().path("EReturn");
  if (Status st = ensureFolder(dir); !st.ok()) return tell(st);
  // The folder must exist before this call, which makes the file in it. The result is the bare
  // file name; the folder is put in front below.
  Result<std::string> name = newWorkbookFile(dir, form201WorkbookName(o));
  if (!name.ok()) return tell(name.status());
  const std::string path = dir + "/" + *name;
  if (Status st = writeForm201Workbook(path, o, bills); !st.ok()) return tell(st);
  console::ALERT(con, std::string(o.form == VatForm::A ? "Form 201 A" : "Form 201 B") + " Written To;" + path);
  return path;
}

// ---------------------------------------------------------------- Form 201 C

Status F201C_EXCEL(const std::string& path, const Form201COptions& o, const std::vector<Form201CLine>& lines) {
  BAHI_TRY(checkWritable(path));
  const TCompany& co = S().OCOMPANY;
  Workbook book(path);
  if (!book.ok()) return book.close();
  lxw_worksheet* ws = workbook_add_worksheet(book.get(), "Form 201C");
  if (!ws) {
    book.fail("cannot add the sheet");
    return book.close();
  }
  worksheet_set_portrait(ws);
  worksheet_set_paper(ws, kPaperA4);
  // No format here sets a border, so on paper the printed gridlines are what rules the table.
  worksheet_gridlines(ws, LXW_SHOW_PRINT_GRIDLINES);
  lxw_format* plain = book.format(8);
  lxw_format* title = book.format(12, true);
  format_set_align(title, LXW_ALIGN_CENTER);
  lxw_format* right = book.format(8, true);
  format_set_align(right, LXW_ALIGN_RIGHT);
  lxw_format* centre = book.format(8);
  format_set_align(centre, LXW_ALIGN_CENTER);
  lxw_format* label = book.format(8, true);
  format_set_align(label, LXW_ALIGN_LEFT);
  lxw_format* heading = book.format(8, true);
  format_set_align(heading, LXW_ALIGN_CENTER);
  // Horizontal and vertical alignment are kept separately, so this second call adds to the
  // centring and does not replace it.
  format_set_align(heading, LXW_ALIGN_VERTICAL_TOP);
  format_set_text_wrap(heading);
  lxw_format* qty = book.format(8);
  format_set_num_format(qty, "##,##,##,##0.000");
  lxw_format* value = book.format(8);
  format_set_num_format(value, "##,##,##,##0.00");
  lxw_format* boldValue = book.format(8, true);
  format_set_num_format(boldValue, "##,##,##,##0.00");
  lxw_format* bold = book.format(8, true);
  lxw_format* centreBold = book.format(8, true);
  format_set_align(centreBold, LXW_ALIGN_CENTER);
  lxw_format* wrapped = book.format(8);
  format_set_text_wrap(wrapped);
  format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);

  const struct {
    double width;
    lxw_format* format;
  } columns[] = {{4, plain}, {20, plain}, {5, plain}, {10, qty}, {10, qty}, {10, qty}, {10, qty}, {10, value}};
  // A column's format applies to cells without one of their own; the cells written below carry
  // theirs.
  for (lxw_col_t c = 0; c < 8; ++c) book.check(worksheet_set_column(ws, c, c, columns[c].width, columns[c].format));

  auto merged = [&](lxw_row_t r, lxw_col_t c1, lxw_col_t c2, const std::string& text, lxw_format* f) {
    // The merge writes its own blank into the first cell, so the text has to follow; the other way
    // round it would be wiped. The library refuses to merge a single cell, so c1 must be less than
    // c2.
    book.check(worksheet_merge_range(ws, r, c1, r, c2, "", f));
    book.text(ws, r, c1, text, f);
  };
  merged(0, 0, 7, "FORM 201 C", title);
  merged(1, 0, 7, "APPENDIX TO FORM 201", right);
  merged(2, 0, 7, "(List of Inventory)", centre);
  merged(3, 0, 7, "(See sub-rule (2) of rule 19)", centre);
  const std::pair<const char*, std::string> labels[] = {
      {"Balance of stock at the end of the tax period ending on", o.to.dmy()},
      {"Registration Certificate No.", trimBoth(co.XST_VATNO)},
      {"Name And Style of Business", trimBoth(co.XCONAME)},
      {"Tax Period", o.from.dmy() + " To " + o.to.dmy()},
  };
  lxw_row_t row = 4;
  for (const auto& [text, val] : labels) {
    merged(row, 0, 3, text, label);
    merged(row, 4, 7, val, label);
    ++row;
  }
  // Two heading rows: A, B, C and H over both, "Quantity" over D:G.
  for (const auto& [col, text] : std::vector<std::pair<lxw_col_t, const char*>>{
           {0, "Sr. No."}, {1, "Name of Commodity"}, {2, "HSN Code"}, {7, "Approximate Value of Closing Stock"}}) {
    book.check(worksheet_merge_range(ws, row, col, row + 1, col, "", heading));
    book.text(ws, row, col, text, heading);
  }
  // "Quantity" spans D to G in the upper heading row only; the four names below it fill the lower
  // one.
  book.check(worksheet_merge_range(ws, row, 3, row, 6, "", heading));
  book.text(ws, row, 3, "Quantity", heading);
  const char* below[] = {"Opening Balance", "Incoming during the tax period", "Outgoing during the tax period",
                         "Closing Balance"};
  for (lxw_col_t c = 0; c < 4; ++c) book.text(ws, row + 1, 3 + c, below[c], heading);
  row += 2;

  // Four heading rows, four labels and two table heading rows come before, so this is 10, which is
  // sheet row 11.
  const lxw_row_t first = row;
  Decimal total = Decimal::fromUnits(0, 2);
  int serial = 0;
  for (const Form201CLine& l : lines) {
    book.check(worksheet_write_number(ws, row, 0, ++serial, plain));
    book.text(ws, row, 1, trimBoth(l.name), plain);
    book.text(ws, row, 2, trimBoth(l.hsn), plain);
    // The order must match the four headings under "Quantity".
    const Decimal* q[] = {&l.opening, &l.incoming, &l.outgoing, &l.closing};
    for (lxw_col_t c = 0; c < 4; ++c) book.check(worksheet_write_number(ws, row, 3 + c, workbookNumber(*q[c]), qty));
    book.check(worksheet_write_number(ws, row, 7, workbookNumber(l.value), value));
    total += l.value;
    ++row;
  }
  book.text(ws, row, 6, "TOTAL .....", bold);
  // With no lines the total itself sits in H11 and the range would read H11:H10, taking in its own
  // cell, so a plain zero is written.
  if (lines.empty()) {
    book.check(worksheet_write_number(ws, row, 7, 0, boldValue));
  } else {
    // Rows in a formula count from 1, hence first + 1. After the loop row is one past the last
    // line, which is that line's number on the sheet: three lines leave row at 13 and give
    // H11:H13, with the total in H14.
    const std::string sum = "=SUM(H" + std::to_string(first + 1) + ":H" + std::to_string(row) + ")";
    // The sum added up in Decimal is stored as the formula's result, so a viewer that does not
    // recalculate shows it instead of 0.
    book.check(worksheet_write_formula_num(ws, row, 7, sum.c_str(), boldValue, workbookNumber(total)));
  }
  row += 2;
  merged(row, 0, 7, "DECLARATION", centreBold);
  ++row;
  merged(row, 0, 7,
         "I, " + co.XAUTHSIGN +
             "(name in CAPITALS), hereby declare that the contents of the above lists and tables are true and correct "
             "and nothing has been concealed therein.",
         wrapped);
  // Spreadsheet programs do not fit a row's height to wrapped text in merged cells, so the height
  // is set by hand, in points. Longer wording may need more.
  book.check(worksheet_set_row(ws, row, 36, nullptr));
  row += 2;
  book.text(ws, row, 0, "Place", plain);
  book.text(ws, row, 1, trimBoth(co.XPLACE), plain);
  book.text(ws, row, 4, "Full signature of the authorised signatory", plain);
  row += 2;
  book.text(ws, row, 0, "Date", plain);
  book.text(ws, row, 1, o.reportDate.dmy(), plain);
  book.text(ws, row, 4, "Name", plain);
  book.text(ws, row, 5, trimBoth(co.XAUTHSIGN), plain);
  row += 2;
  book.text(ws, row, 4, "Status", plain);
  book.text(ws, row, 5, trimBoth(co.XSTATUS), plain);
  worksheet_set_selection(ws, 0, 0, 0, 0);
  Status st = book.close();
  // Comes after the close, which has let go of the file, so a failed export leaves no partial
  // workbook under this name.
  if (!st.ok()) std::remove(path.c_str());
  return st;
}

Result<std::string> form201CWorkbook(const Form201COptions& o, const std::vector<Form201CLine>& lines) {
  console::Console& con = S().con();
  auto tell = [&con](const Status& why) {
    console::ALERT(con, "ERROR! Excel not avialable. [" + why.message() + "]");
    return why;
  };
  // A name of its own in the shared working directory: nobody else's workbook is overwritten.
  Result<std::string> name = print::createNumberedFile(S().dir(), "F201C", S().clock().secondsOfDay(), "xlsx");
  if (!name.ok()) return tell(name.status());
  // The file was made in S().dir(), and this path has to lead to that same file for the writer to
  // fill it.
  const std::string path = S().path(*name);
  if (Status st = F201C_EXCEL(path, o, lines); !st.ok()) return tell(st);
  console::ALERT(con, "Form 201 C Written To;" + path);
  return path;
}

}  // namespace bahi::reports
