/*
 * Records when the bank cleared each posting of a bank or cash account. BANKRECO gets an account
 * code from GET_ARRBANK, reads the name and balances from Acmast and passes them to SHOW_BANK,
 * which asks for the kind of entries and the period and then runs the browse over Ledger. Dates
 * typed or set by key there go through setClearingDate, which works on the open Ledger table and
 * puts its position back afterwards. Searches move the same table, so they note the record number
 * first and return to it when nothing can be shown.
 */
#include "vouchers/bank_reco.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "console/toolkit.h"
#include "session/session.h"
#include "store/retry.h"
#include "ui/browse_helpers.h"
#include "ui/formatters.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/readers.h"
#include "ui/remarks.h"
#include "ui/values.h"
#include "vouchers/entry_common.h"
#include "vouchers/rp_vouchers.h"

namespace bahi::vouchers {

using console::Console;
using console::Get;
using console::GetList;
using engine::Value;

namespace {

// @Z prints a zero as blanks, so a row shows a figure only in its own Debit or Credit column.
constexpr const char* kAmountPicture = "@Z 999999999.99";
// Browse columns count from 1: Book, VDate, Day, Chq.No, then the clearing date. A column added
// before it must raise this number, or the edit field opens over the wrong one.
constexpr int kDateColumn = 5;

// Drops the century by joining characters 0 to 5 and 8 to 9: 05/03/2024 becomes 05/03/24. An empty
// date gives eight blanks, which keeps the column width.
std::string shortDate(const Date& d) {
  if (d.empty()) return std::string(8, ' ');
  const std::string s = d.dmy();
  return s.substr(0, 6) + s.substr(8, 2);
}

// dayOfWeek() counts from 1 for Sunday, hence the minus 1. An empty date has no day and must not
// reach the index.
std::string weekday(const Date& d) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return d.empty() ? std::string(3, ' ') : kDays[d.dayOfWeek() - 1];
}

// The cheque number of the voucher of a posting row (receipts and payments), 0 for none.
int64_t chequeOf(char book, const Date& date, int no) {
  TableVisit rp("RPDee");
  if (!rp.seekVoucher({book, date, no})) return 0;
  return rp->getNum("CHEQUENO").truncated();
}

// A box with one field (the searches of the browse); false on Esc.
template <typename T>
bool askOne(int top, int left, int bottom, int right, const std::string& label, T& value, const char* picture) {
  // The field starts right after the label: "GO TO : " is 8 characters, so with left 30 it stands
  // at column 30 + 2 + 8 = 40. A longer label needs a wider box.
  Console& con = S().con();
  console::ScreenState box(con, top, left, bottom, right);
  const std::string was = con.SETCOLOR("W/N,N/W");
  con.DISPBOX(top, left, bottom, right, console::cp437::B_SINGLE_FILL);
  con.SAY(top + 1, left + 2, label);
  GetList form(con);
  form.get(top + 1, left + 2 + static_cast<int>(label.size()), value, picture);
  console::READMODAL(form);
  con.SETCOLOR(was);
  return con.LASTKEY() != console::K_ESC;
}

}  // namespace

Status setClearingDate(uint32_t recno, const Date& date) {
  engine::Table* t = S().ws().area("Ledger");
  if (!t) return Status(Code::NotFound, "The Ledger table is not open.");
  // The caller's browse stands on a row of this table, so the position is noted before anything
  // moves it and restored on the failure path as well.
  const engine::Table::Position at = t->position();
  Status st = lockRecordWithRetry(*t, recno);
  if (!st.ok()) {
    ignoreFailure(t->setPosition(at), "only a position");
    // Only a lock conflict gets the voucher message; other failures keep their own text.
    return st.code() == Code::Locked ? Status(Code::Locked, posting::kVoucherLocked) : st;
  }
  // Read again under the lock: the voucher may have been edited meanwhile.
  st = t->goTo(recno);
  // The row number was taken before the lock, so the row may have been deleted since. Each later
  // step runs only while st is still ok.
  if (st.ok() && (t->eof() || t->deleted())) st = Status(Code::NotFound, "The posting was changed by another user");
  // An empty date skips the comparison, so un-clearing is never refused here. The voucher's own
  // date is allowed: for a voucher of 10 March, 10 March passes and 9 March does not.
  if (st.ok() && !date.empty() && date < t->getDate("VDATE")) st = Status(Code::Invalid, kClearedTooEarly);
  if (st.ok()) st = t->put("CLDATE", Value(date));
  // The unlock runs even when the write was refused. Its own failure becomes the result only if
  // nothing failed earlier, so the first error is the one reported.
  if (Status u = t->unlockRecord(recno); st.ok()) st = u;
  if (st.ok()) st = t->commit();
  ignoreFailure(t->setPosition(at), "only a position: the browse reads its row again");
  return st;
}

std::string GET_ARRBANK() {
  using namespace console;
  Console& con = S().con();
  const TCompany& co = S().OCOMPANY;
  struct Bank {
    std::string code, name;
  };
  // Filled completely before the list is drawn; the browse column reads it by index, so it must
  // not change while the list is open.
  std::vector<Bank> banks;
  {
    TableVisit t("Acmast");
    if (!t) return std::string(5, ' ');
    for (const std::string& group : {co.XBANK1, co.XBANK2}) {
      if (trimBoth(group).empty() || (&group == &co.XBANK2 && trimBoth(co.XBANK2) == trimBoth(co.XBANK1))) continue;
      std::vector<Bank> of;
      Status st = t->setOrder("AcName");
      if (st.ok()) st = t->goTop();
      while (st.ok() && !t->eof()) {
        // The whole account table is walked in name order, which gives each group's accounts by
        // name. Both sides are trimmed, so padding of the group number does not matter.
        if (trimBoth(t->getStr("GRPNO")) == trimBoth(group)) of.push_back({t->getStr("ACCODE"), t->getStr("ACNAME")});
        st = t->skip(1);
      }
      // A read error gives up the whole choice, so the user never picks from a half-read list.
      if (!ui::reportFailure(st)) return std::string(5, ' ');
      banks.insert(banks.end(), of.begin(), of.end());
    }
  }
  if (banks.empty()) {
    ALERT(con, "No Bank Or Cash Account Defined");
    return std::string(5, ' ');
  }
  ScreenState saved(con, 10, 38, 22, 79);
  size_t index = 0;
  con.DISPBOX(10, 38, 22, 79, cp437::B_DOUBLE);
  Browse list = TBROWSENEW(con, 11, 39, 21, 78);
  list.setColourSpec("W/N, N/W, W+/B, R+*/N, N/R+, B/W, W/B");
  // The source moves index and the column reads banks[index]. The empty case has already returned,
  // so index 0 is valid from the start.
  list.setSource(arraySource(index, [&] { return banks.size(); }));
  list.addColumn(TBCOLUMNNEW("", [&] { return Value(banks[index].name); }).width(40));
  while (true) {
    list.forceStable();
    const int key = con.INKEY(0);
    if (list.applyKey(key)) continue;
    if (key == K_ESC) return std::string(5, ' ');
    if (key == K_ENTER) return banks[index].code;
  }
}

void BANKRECO() {
  Console& con = S().con();
  console::ScreenState saved(con);
  ui::DEE_SCR("BANK RECONCILIATION");
  const std::string code = GET_ARRBANK();
  // Five blanks stand for Esc, a read failure and no accounts alike; each ends the command here.
  if (trimBoth(code).empty()) return;
  TableVisit a("Acmast");
  if (!a || !a->setOrder("AcCode").ok() || !ui::seekExact(*a.get(), Value(code)).ok() || !a->found()) return;
  const std::string name = a->getStr("ACNAME");
  const Decimal current = a->getNum("CURBAL"), opening = a->getNum("YROPBAL");
  SHOW_BANK(code, name, current, opening);
}

void SHOW_BANK(const std::string& account, const std::string& name, const Decimal& current, const Decimal& opening) {
  (void)current;  // the browse shows the year's opening; each row carries its own balance
  using namespace console;
  Console& con = S().con();
  ScreenState saved(con);
  // The kind of entries and the period.
  std::string kind = "Both";
  {
    GetList form(con);
    form.listBox(14, 10, kind, {"Both", "Receipt", "Payment"}, "", 18, 20);
    READMODAL(form);
    if (con.LASTKEY() == K_ESC) return;
  }
  // Both ends of the period start on the first of the current month: on 17 May the user is offered
  // 1 May to 1 May. Day 1 exists in every month, so the result can be dereferenced.
  const Date monthStart = *Date::fromYmd(S().today().year(), S().today().month(), 1);
  Date from = monthStart, to = monthStart;
  if (!ui::GET_PERIOD(from, to, 0)) return;
  // Seen from the bank account, a receipt is a debit and a payment a credit. Empty means no filter
  // on the side.
  const std::string side = kind == "Receipt" ? "D" : kind == "Payment" ? "C" : "";

  ui::AliasScope scope("Ledger");
  if (!scope) return;
  engine::Table& t = *scope.table();
  // Bound to empty handlers while the browse runs, because the key loop below handles these keys
  // itself.
  HotKeyScope f1(con, K_F1, {}), f3(con, K_F3, {}), f4(con, K_F4, {}), f5(con, K_F5, {}), f6(con, K_F6, {}),
      f7(con, K_F7, {});
  if (!ui::reportFailure(t.setOrder("Act1"))) return;
  // The seeks below build their key as account code plus yyyymmdd, so the code must fill its five
  // characters for the date to fall in the right place.
  const std::string code = padRight(account, 5);
  // Tests the account and the upper date only; the lower limit comes from where goFirst lands.
  // Code that reaches a row another way must compare with from itself, as find does.
  auto inRange = [&t, code, to] { return !t.eof() && t.getStr("ACT1") == code && t.getDate("VDATE") <= to; };
  auto shown = [&t, side] { return side.empty() || t.getStr("DRCR") == side; };
  auto goFirst = [&t, code, from] { ignoreFailure(t.seek(Value(code + from.dtos()), true), "an unreadable table shows empty"); };
  auto goLast = [&t, code, to] {
    // Seeks the day after the period and steps back one row: for a period to 31 March it looks for
    // 1 April. Past the end of the table the last row is taken. If the account has no rows, the
    // step lands on a row that inRange rejects.
    Status st = t.seek(Value(code + (to + 1).dtos()), true);
    if (st.ok()) st = t.eof() ? t.goBottom() : t.skip(-1);
    ignoreFailure(st, "an unreadable table shows empty");
  };
  auto draw = [&] {
    con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
    con.DISPBOX(0, 0, 24, 79, cp437::B_DOUBLE_FILL);
    con.SAY(1, ui::CENTRE_STR("BANK RECONCILIATION", 80), "BANK RECONCILIATION");
    const std::string title = "Account : " + trimBoth(name);
    con.SAY(3, ui::CENTRE_STR(title, 80), title);
    con.SAY(5, 37, "Opening Balance : " + ui::RET_BAL(opening));
    const std::string keys = "\x11\xC4\xD9: Cl.Dt.* F1:Find Date.* F3:Del.Dt.* F6:Find Amt.* F7:Find Chq.No.* F5:Remarks";
    con.SAY(23, ui::CENTRE_STR(keys, 80), keys);
  };
  draw();
  Browse br = ui::TBROWSEFW(inRange, shown, goFirst, goLast);
  br.setBounds(6, 1, 21, 78);
  br.setColourSpec("N/W, W/N, W+/B, R+*/N, N/R+, B/W, W/B");
  br.setColSep(" \xB3 ");
  br.setHeadSep("\xCD\xD1\xCD");
  auto book = [&t] { return t.eof() ? ' ' : t.getStr("BOOK").empty() ? ' ' : t.getStr("BOOK")[0]; };
  auto vdate = [&t] { return t.eof() ? Date() : t.getDate("VDATE"); };
  auto vno = [&t] { return t.eof() ? 0 : static_cast<int>(t.getNum("VNO").truncated()); };
  auto amountOn = [&t](const char* s) {
    return Value(!t.eof() && t.getStr("DRCR") == s ? t.getNum("AMOUNT") : Decimal::fromUnits(0, 2));
  };
  br.addColumn(TBCOLUMNNEW("Book", [book] { return Value(posting::RET_BOOK(book()).substr(0, 4)); }).width(4));
  br.addColumn(TBCOLUMNNEW("VDate", [vdate] { return Value(shortDate(vdate())); }));
  br.addColumn(TBCOLUMNNEW("Day", [vdate] { return Value(weekday(vdate())); }).width(3));
  // Each cell drawn looks its cheque up in RPDee. A blank book, which also stands for the end of
  // the table, skips the lookup.
  br.addColumn(TBCOLUMNNEW("Chq.No", [book, vdate, vno] {
    return Value::number(book() == ' ' ? 0 : chequeOf(book(), vdate(), vno()));
  }).picture("9999999999"));
  br.addColumn(TBCOLUMNNEW("Clearing;Date", [&t] { return Value(t.eof() ? Date() : t.getDate("CLDATE")); }));
  br.addColumn(TBCOLUMNNEW("Debit;Amount", [amountOn] { return amountOn("D"); }).picture(kAmountPicture));
  br.addColumn(TBCOLUMNNEW("Credit;Amount", [amountOn] { return amountOn("C"); }).picture(kAmountPicture));
  br.addColumn(TBCOLUMNNEW("Balance", [&t] { return Value(t.eof() ? std::string(20, ' ') : ui::RET_BAL(t.getNum("BALANCE"))); }));
  br.addColumn(TBCOLUMNNEW("", [&t] { return Value(t.eof() ? std::string() : t.getStr("DRCR") == "D" ? "To" : "By"); }));
  br.addColumn(TBCOLUMNNEW("Particulars", [&t] { return Value(t.eof() ? std::string() : accountName(t.getStr("ACT2"))); }));
  br.setColPos(kDateColumn);

  // Stores a date on the current row and moves down; tells the user when it was refused.
  auto store = [&](const Date& d) {
    // The row number is kept so that the table can be put back on this row before it is redrawn.
    // False tells the callers not to move down.
    const uint32_t rec = t.recNo();
    Status st = setClearingDate(rec, d);
    if (!st.ok()) {
      ALERT(con, st.message());
      return false;
    }
    ui::reportFailure(t.goTo(rec));
    br.refreshCurrent();
    return true;
  };
  // The first row of the account (any period, any side) that satisfies the test; "Search Not
  // Found" and the position kept otherwise.
  auto find = [&](const std::function<bool()>& test) {
    const uint32_t rec = t.recNo();
    Status st = t.seek(Value(code), true);
    bool found = false;
    while (st.ok() && !t.eof() && t.getStr("ACT1") == code) {
      // The scan stops at the first match, starting from the account's earliest posting and not
      // from the cursor.
      if (test()) {
        found = true;
        break;
      }
      st = t.skip(1);
    }
    ui::reportFailure(st);
    // Out of the rows shown (another period or side), the browse stays where it was.
    if (!found || !inRange() || !shown() || t.getDate("VDATE") < from) {
      if (!found) ALERT(con, "Search Not Found");
      ui::reportFailure(t.goTo(rec));
      return;
    }
    ui::DBSTABILIZE(br);
  };
  while (true) {
    br.forceStable();
    const int key = con.INKEY(0);
    if (ui::STDMETH(br, key)) continue;
    if (key == K_ESC) break;
    // On an empty browse there is no row to edit or search from, so the remaining keys do nothing.
    if (t.eof() || !inRange()) continue;
    if (key == K_ENTER || (key >= '0' && key <= '9')) {
      br.setColPos(kDateColumn);
      br.forceStable();
      Date d = t.getDate("CLDATE");
      const Date voucherDate = t.getDate("VDATE");
      // rowPos() counts from 1: with the data starting at screen row 9, the third row is 9 + 3 - 1
      // = 11.
      const int row = br.dataTop() + br.rowPos() - 1, col = br.columnX(kDateColumn);
      GetList form(con);
      form.get(row, col, d).valid([voucherDate](Get& g) {
        const Date typed = g.varGet().date();
        // Tells the user while the field is still open; setClearingDate tests the same rule again
        // under the lock.
        if (typed.empty() || !(typed < voucherDate)) return true;
        ALERT(g.console(), kClearedTooEarly);
        return false;
      });
      // A digit that opened the field is pushed back before the read starts, so it becomes the
      // first character typed into the date.
      if (key != K_ENTER) con.KEYBOARD(std::string(1, static_cast<char>(key)));
      READMODAL(form);
      if (con.LASTKEY() != K_ESC && store(d)) br.down();
      br.refreshCurrent();
    } else if (key == K_F4) {
      // F4 clears the posting on the voucher's own date without asking.
      if (store(t.getDate("VDATE"))) br.down();
    } else if (key == K_F3) {
      if (t.getDate("CLDATE").empty()) continue;
      // ALERT answers with the position of the choice, so 2 is "Yes". The empty date removes the
      // clearing date.
      if (ALERT(con, "Make This Un-cleared Cheque ?", {"No", "Yes"}, "N/W,W/N") == 2) store(Date());
    } else if (key == K_F5) {
      ui::DISP_REMARKS(remarkText(book(), vdate(), vno()));
      // The frame and the rows are both painted again after the remarks window.
      draw();
      br.invalidate();
    } else if (key == K_F1) {
      Date when = S().today();
      if (askOne(10, 30, 12, 50, "GO TO : ", when, "")) find([&] { return t.getDate("VDATE") == when; });
      br.invalidate();
    } else if (key == K_F6) {
      Decimal amount = Decimal::fromUnits(0, 2);
      if (askOne(10, 25, 12, 55, "Amount : ", amount, "999999999.99")) find([&] { return t.getNum("AMOUNT") == amount; });
      br.invalidate();
    } else if (key == K_F7) {
      int64_t cheque = 0;
      if (askOne(10, 25, 12, 55, "Chq.No.: ", cheque, "9999999999"))
        find([&] {
          const std::string b = t.getStr("BOOK");
          return !b.empty() && chequeOf(b[0], t.getDate("VDATE"), static_cast<int>(t.getNum("VNO").truncated())) == cheque;
        });
      br.invalidate();
    }
  }
  // The Esc that ended the loop is wiped, so a caller testing LASTKEY does not take it for its
  // own.
  con.SETLASTKEY(0);
}

}  // namespace bahi::vouchers
