// The browse of one book of money vouchers, its search box, and the voucher reference and
// narration every voucher browse shows on F3.
#include <optional>
#include <string>
#include <vector>

#include "console/toolkit.h"
#include "session/session.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "ui/remarks.h"
#include "ui/values.h"
#include "vouchers/entry_common.h"
#include "vouchers/rp_vouchers.h"
#include "vouchers/voucher_print.h"

namespace bahi::vouchers {

using console::Console;
using console::Get;
using engine::Value;

namespace {

constexpr const char* kAmountPicture = "99,99,99,999.99";

std::string nameOf(const std::string& code) { return accountName(code); }

std::string browseTitle(char book) {
  switch (book) {
    case 'A': return "RECEIPT";
    case 'B': return "PAYMENT";
    case 'J': return "JOURNAL";
    case 'C': return "CREDIT NOTE";
    default: return "DEBIT NOTE";
  }
}

}  // namespace

// Puts one reference, chosen by book, before the narration: the bill number of a sale or purchase
// book, or the cheque number of a receipt or payment. Other books, and vouchers whose number is
// zero or blank, get the narration alone after the three separating spaces.
std::string remarkText(char book, const Date& date, int no) {
  std::string ref;
  switch (book) {
    case 'S': case 's': case 'T': case 't': {
      TableVisit r("PSTrn");
      if (r.seekVoucher({book, date, no}) && r->getNum("BILLNO").truncated() != 0)
        ref = "Bill No. : " + r->getStr("BILLSERIES") + " " + std::to_string(r->getNum("BILLNO").truncated());
      break;
    }
    case 'P': case 'p': case 'G': {
      TableVisit r("PSTrn");
      if (r.seekVoucher({book, date, no}) && !trimBoth(r->getStr("PBILLNO")).empty()) ref = "Bill No. : " + r->getStr("PBILLNO");
      break;
    }
    case 'A': case 'B': {
      // The browse that asks for this text may be standing on the same table. TableVisit gives
      // back its order and record at the end of the block, so the look-up does not move the
      // browse.
      TableVisit r("RPDee");
      if (r.seekVoucher({book, date, no}) && r->getNum("CHEQUENO").truncated() != 0)
        ref = "    Chq. No. # " + std::to_string(r->getNum("CHEQUENO").truncated());
      break;
    }
    default: break;
  }
  std::string narration;
  {
    TableVisit r("Remark");
    if (r.seekVoucher({book, date, no})) narration = r->getStr("NARRATION");
  }
  return ref + "   " + narration;
}

void SHOW_REMARK(char book, const Date& date, int no) { ui::DISP_REMARKS(remarkText(book, date, no)); }

// Collects the book's vouchers that match a party and period, lists them and returns the record
// number of the highlighted one. 0 means there is nowhere to go: the form was left with Esc,
// nothing matched, or the table could not be read.
uint32_t SEARCH_RPDEE(char book) {
  using namespace console;
  Console& con = S().con();
  ScreenState saved(con);
  con.DISPBOX(7, 5, 12, 75, cp437::B_SINGLE_FILL);
  con.SAY(8, 10, "Enter The Search Value");
  con.SAY(10, 10, "Party Name  :");
  con.SAY(11, 10, "Period From :            To");
  std::string party(5, ' ');
  Date from, to;
  GetList form(con);
  form.get(10, 24, party, "99999")
      .when([](Get& g) { return ui::TB_HELP(ui::kAccountHelp, g); })
      .valid([](Get& g) { return ui::VALID_FILE(g, "ACMAST", "ACNAME", "ACCODE", "Account Code.", 8, 0, "N"); });
  form.get(11, 24, from);
  // An end date is asked only after a start date; the walk below likewise applies the end only
  // when both are given.
  form.get(11, 38, to).when([&from](Get&) { return !from.empty(); });
  READMODAL(form);
  if (con.LASTKEY() == K_ESC) return 0;

  struct Found {
    uint32_t recno;
    Date date;
    int64_t no;
    std::string party;
    Decimal amount;
  };
  std::vector<Found> rows;
  {
    engine::Table* t = S().ws().area("RPDee");
    if (!t) return 0;
    const engine::Table::Position at = t->position();
    const std::string b(1, book);
    // Without a start date the search begins at the year's first day, not at the oldest voucher in
    // the table.
    const Date first = from.empty() ? S().OCOMPANY.XFYFROM : from;
    Status st = t->setOrder("VNo");
    // The key is the book letter followed by the date as yyyymmdd. The soft seek stops at the
    // first voucher on or after that date even when none is dated exactly so.
    if (st.ok()) st = t->seek(Value(b + first.dtos()), true);
    while (st.ok() && !t->eof() && t->getStr("BOOK") == b) {
      const Date d = t->getDate("VDATE");
      // Rows within a book come in date order, so the first one past the end date finishes the
      // walk.
      if (!from.empty() && !to.empty() && d > to) break;
      const std::string code = t->getStr("ACCODE");
      // A blank party matches every voucher of the book.
      if (trimBoth(party).empty() || code == padRight(party, 5))
        rows.push_back({t->recNo(), d, t->getNum("VNO").truncated(), nameOf(code), t->getNum("AMOUNT")});
      st = t->skip(1);
    }
    // The position goes back before a failure is reported, so the browse gets its place again on
    // both paths.
    ignoreFailure(t->setPosition(at), "only the browse's position: its next move reads again");
    if (!ui::reportFailure(st)) return 0;
  }
  if (rows.empty()) {
    ALERT(con, "No Transaction Found For the Specified Combination.");
    return 0;
  }
  Decimal total = Decimal::fromUnits(0, 2);
  for (const auto& r : rows) total += r.amount;
  // The list moves this index and the column blocks read it by reference, along with rows; both
  // must outlive the showFoundList call.
  size_t index = 0;
  showFoundList(index, rows.size(),
                {TBCOLUMNNEW("Date", [&] { return Value(TRANSFORM(rows[index].date, "").substr(0, 6) + rows[index].date.dtos().substr(2, 2)); }),
                 TBCOLUMNNEW("Vou.No", [&] { return Value::number(rows[index].no); }).picture("999"),
                 TBCOLUMNNEW("Party", [&] { return Value(rows[index].party); }).width(30),
                 TBCOLUMNNEW("Amount", [&] { return Value(rows[index].amount); })
                     .picture(kAmountPicture)
                     .footing(TRANSFORM(Value(total), kAmountPicture))});
  return rows[index].recno;
}

void RPDEE(char book) {
  using namespace console;
  BookBrowse b;
  b.alias = "RPDee";
  b.book = book;
  b.title = browseTitle(book);
  // The legend and the print callback further down test for the same book; change them together,
  // or the key line and the F6 key will disagree.
  b.legend = book == 'B' ? "F1: Search * Ins: New * Alt_E: Edit * Del: Delete * Enter: View * F6: Chq.Print"
                           : "F1: Search * Ins: New * Alt_E: Edit * Del: Delete * Enter: View";
  b.endsWithTheYear = true;
  b.columns = [book](Browse& br, engine::Table& t) {
    const bool journal = book == 'J';
    // Side 0 takes the amount whatever the row's side. With a side given, a row of the other side
    // shows 0.00: a debit of 500.00 appears under Debit and leaves 0.00 under Credit. The column
    // blocks copy this lambda because it ends with this function, while they live on in the
    // browse.
    auto amount = [&t](char side) {
      return Value(t.eof() || (side && t.getStr("DRCR") != std::string(1, side)) ? Decimal::fromUnits(0, 2) : t.getNum("AMOUNT"));
    };
    // Columns can be evaluated with no row under the cursor, so each tests for end of file and
    // shows an empty value.
    br.addColumn(TBCOLUMNNEW("Voucher;Date", [&t] { return Value(t.eof() ? Date() : t.getDate("VDATE")); }));
    br.addColumn(TBCOLUMNNEW("Vou.;No", [&t] { return Value::number(t.eof() ? 0 : t.getNum("VNO").truncated()); }).picture("999"));
    br.addColumn(TBCOLUMNNEW("Party", [&t] { return Value(t.eof() ? std::string() : nameOf(t.getStr("ACCODE"))); })
                     .width(journal ? 20 : 35));
    if (journal) {
      br.addColumn(TBCOLUMNNEW("Debit;Amount", [amount] { return amount('D'); }).picture(kAmountPicture));
      br.addColumn(TBCOLUMNNEW("Credit;Amount", [amount] { return amount('C'); }).picture(kAmountPicture));
    } else {
      br.addColumn(TBCOLUMNNEW("Amount", [amount] { return amount(0); }).picture(kAmountPicture));
    }
    br.addColumn(TBCOLUMNNEW("Bank/Cash", [&t] { return Value(t.eof() ? std::string() : nameOf(t.getStr("BANKCASH"))); }).width(25));
  };
  b.add = [book] { RPENT(book); };
  // The cast relies on RpMode's values agreeing with the mode numbers of BookBrowse::open.
  b.open = [book](const Date& d, int no, int mode) { RPENT(book, d, no, static_cast<RpMode>(mode)); };
  if (book == 'B') b.print = [book](const Date& d, int no) { CHQPRINT(book, d, no); };
  b.search = [book] { return SEARCH_RPDEE(book); };
  runBookBrowse(b);
}

}  // namespace bahi::vouchers
