// The browse of one kind of bill and its search box.
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "console/toolkit.h"
#include "session/session.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "ui/values.h"
#include "vouchers/bill_print.h"
#include "vouchers/bills.h"
#include "vouchers/entry_common.h"
#include "vouchers/rp_vouchers.h"

namespace bahi::vouchers {

using console::Console;
using console::Get;
using engine::Value;

namespace {

// Groups digits the Indian way, in lakhs: 1234567.50 shows as 12,34,567.50.
constexpr const char* kAmountPicture = "99,99,99,999.99";

// Right-aligns to five characters so numbers line up in a list: 42 gets three blanks in front.
// Longer numbers are kept whole, never cut.
std::string number5(int64_t n) {
  std::string s = std::to_string(n);
  return s.size() >= 5 ? s : std::string(5 - s.size(), ' ') + s;
}

// The bill number a list shows: series, "-" and the number for own numbers, the party's bill
// number otherwise.
std::string billNumberOf(engine::Table& t, char book, const char* between) {
  if (ownBillNumber(book)) return t.getStr("BILLSERIES") + between + number5(t.getNum("BILLNO").truncated());
  return t.getStr("PBILLNO");
}

}  // namespace

// Reads the search values, collects the matching bills and lets the user pick one. Returns its
// record number in PSTrn, or 0 on Esc, on a read failure or when nothing matches.
uint32_t SEARCH_PSTRN(char book) {
  using namespace console;
  Console& con = S().con();
  ScreenState saved(con);
  con.DISPBOX(7, 5, 13, 75, cp437::B_SINGLE_FILL);
  con.SAY(8, 10, "Enter The Search Value");
  con.SAY(10, 10, "Party Name  :");
  con.SAY(11, 10, "Period From :            To");
  con.SAY(12, 10, "Bill No.    :");
  std::string party(5, ' '), series(2, ' '), pbill(10, ' ');
  int64_t billNo = 0;
  Date from, to;
  GetList form(con);
  accountField(form, 10, 24, party, true);
  form.get(11, 24, from);
  // An end date without a start date has no use here, so the field is skipped until From is
  // filled.
  form.get(11, 38, to).when([&from](Get&) { return !from.empty(); });
  if (ownBillNumber(book)) {
    form.get(12, 24, series, "@!");
    form.get(12, 26, billNo, "99999");
  } else {
    form.get(12, 24, pbill, "@!");
  }
  READMODAL(form);
  if (con.LASTKEY() == K_ESC) return 0;

  struct Found {
    uint32_t recno;
    Date date;
    int64_t no;
    std::string bill, party;
    Decimal amount;
  };
  // Rows are copied out with their names and amounts, so the list can be drawn without reading
  // PSTrn again.
  std::vector<Found> rows;
  {
    TableVisit t("PSTrn");
    if (!t) return 0;
    const std::string b(1, book);
    // Without a From date the scan starts at the first day of the financial year. The VNo order
    // runs by book and date, so the seek lands on the first bill on or after that day.
    const Date first = from.empty() ? S().OCOMPANY.XFYFROM : from;
    Status st = t->setOrder("VNo");
    if (st.ok()) st = t->seek(Value(b + first.dtos()), true);
    // A bill number of 0, or a blank party bill number, means no condition on the number; a series
    // typed alone does not filter.
    const bool byNumber = ownBillNumber(book) ? billNo != 0 : !trimBoth(pbill).empty();
    while (st.ok() && !t->eof() && t->getStr("BOOK") == b) {
      const Date d = t->getDate("VDATE");
      // Rows come in date order, so the first one after To ends the scan. With no To date it runs
      // to the end of the book.
      if (!from.empty() && !to.empty() && d > to) break;
      const std::string code = t->getStr("ACCODE");
      // A blank party matches all. The typed values are padded to the field widths because the
      // stored ones are compared whole.
      bool match = trimBoth(party).empty() || code == padRight(party, 5);
      if (match && byNumber)
        match = ownBillNumber(book) ? t->getStr("BILLSERIES") == padRight(series, 2) && t->getNum("BILLNO").truncated() == billNo
                                    : t->getStr("PBILLNO") == padRight(pbill, 10);
      if (match)
        rows.push_back({t->recNo(), d, t->getNum("VNO").truncated(), billNumberOf(*t.get(), book, " "), accountName(code),
                        t->getNum("TOTAMT")});
      st = t->skip(1);
    }
    if (!ui::reportFailure(st)) return 0;
  }
  if (rows.empty()) {
    ALERT(con, "No Transaction Found For the Specified Combination.");
    return 0;
  }
  Decimal total = Decimal::fromUnits(0, 2);
  // Added up over all the rows found, for the footing under the Amount column.
  for (const auto& r : rows) total += r.amount;
  size_t index = 0;
  showFoundList(index, rows.size(),
                {TBCOLUMNNEW("Date", [&] {
                   const std::string d = rows[index].date.dmy();
                   return Value(d.substr(0, 6) + d.substr(8, 2));
                 }),
                 TBCOLUMNNEW("Vou.No", [&] { return Value::number(rows[index].no); }).picture("999"),
                 TBCOLUMNNEW("Bill.No", [&] { return Value(rows[index].bill); }),
                 TBCOLUMNNEW("Party", [&] { return Value(rows[index].party); }).width(22),
                 TBCOLUMNNEW("Amount", [&] { return Value(rows[index].amount); })
                     .picture(kAmountPicture)
                     .footing(TRANSFORM(Value(total), kAmountPicture))});
  // showFoundList gets index by reference, so the row it points to when the list closes is the
  // result.
  return rows[index].recno;
}

// Only describes the browse for one kind of bill; runBookBrowse runs it and calls back for each
// action. The callbacks take book by value, so they do not depend on this function's parameter.
void PSTRNDEE(char book) {
  using namespace console;
  if (!isBillBook(book)) return;
  const bool sale = isSale(book);
  BookBrowse b;
  b.alias = "PSTrn";
  b.book = book;
  b.title = billBrowseTitle(book);
  b.legend = sale ? "Ins: New ** Alt_E: Edit ** Del: Delete ** Enter:View ** F6: Print"
                    : "Ins: New ** Alt_E: Edit ** Del: Delete ** Enter:View ";
  b.columns = [book](Browse& br, engine::Table& t) {
    // The columns test for the end of the table, since a book without bills still draws its cells.
    br.addColumn(TBCOLUMNNEW("Voucher;Date", [&t] { return Value(t.eof() ? Date() : t.getDate("VDATE")); }));
    br.addColumn(TBCOLUMNNEW("Vou.;No", [&t] { return Value::number(t.eof() ? 0 : t.getNum("VNO").truncated()); }).picture("999"));
    // Book 'p' has no bill number column.
    if (book != 'p')
      br.addColumn(TBCOLUMNNEW("Bill;No.", [&t, book] { return Value(t.eof() ? std::string() : billNumberOf(t, book, "-")); }));
    br.addColumn(TBCOLUMNNEW("Party", [&t] { return Value(t.eof() ? std::string() : accountName(t.getStr("ACCODE"))); }).width(20));
    br.addColumn(TBCOLUMNNEW("Amount", [&t] { return Value(t.eof() ? Decimal::fromUnits(0, 2) : t.getNum("TOTAMT")); })
                     .picture(kAmountPicture));
  };
  b.add = [book] { PSTRNENT(book); };
  // The mode is handed on to PSTRNENT, where 0 is new, 1 view, 3 delete and 4 print; other values
  // edit.
  b.open = [book](const Date& d, int no, int mode) { PSTRNENT(book, d, no, mode); };
  // Set for sales only, in step with the legend, which offers F6 for them alone.
  if (sale) b.print = [book](const Date& d, int no) { BILLPRN(book, d, no); };
  b.search = [book] { return SEARCH_PSTRN(book); };
  runBookBrowse(b);
}

}  // namespace bahi::vouchers
