// The account master: the browse with its balance footings, the multi-step account form, the
// view, deletion, and the bill-by-bill break-up of a party's opening balance, which is stored as
// bills and postings dated before the year so that outstanding statements and bill adjustment
// find them.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "console/toolkit.h"
#include "masters/master_common.h"
#include "masters/masters.h"
#include "posting/opening_bills.h"
#include "posting/posting.h"
#include "session/session.h"
#include "store/company_files.h"
#include "ui/browse_helpers.h"
#include "ui/formatters.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/values.h"

namespace bahi::masters {

using console::Console;
using console::Get;

namespace {

// The cheque layout's name (40 characters) is cut to what fits between column 34 and the right
// edge of the bank frame at column 68.
constexpr int kChequeNameWidth = 34;


// An exact match after trimming. An unset setting matches nothing, so an account with a blank
// group is not taken for a member of a group the company has not set.
bool sameGroup(const std::string& group, const std::string& setting) {
  return !trimBoth(setting).empty() && trimBoth(group) == trimBoth(setting);
}
// A prefix match, so that sub-groups of a party group count; an unset group matches nothing.
bool underGroup(const std::string& group, const std::string& setting) {
  // With the setting "12 " the trimmed prefix is "12": group "12A" matches, while "1" and "21" do
  // not.
  const std::string s = trimBoth(setting);
  return !s.empty() && trimBoth(group).compare(0, s.size(), s) == 0;
}
// The first character of the group code decides. The form asks for the previous year's balance
// only for these groups and clears it for the others.
bool revenueGroup(const std::string& group) {
  const std::string g = trimBoth(group);
  return !g.empty() && (g[0] == '3' || g[0] == '4' || g[0] == '5');
}
bool bankGroup(const std::string& group) { return sameGroup(group, S().OCOMPANY.XBANK1) || sameGroup(group, S().OCOMPANY.XBANK2); }
bool partyGroup(const std::string& group) {
  return underGroup(group, S().OCOMPANY.XDEBIT) || underGroup(group, S().OCOMPANY.XCREDIT1) || underGroup(group, S().OCOMPANY.XCREDIT2) ||
         underGroup(group, S().OCOMPANY.XUNSECLOAN);
}

// "S12" + "20260331" + "  7": the voucher key of the tags on BOOK+Dtos(VDate)+Str(VNo,3).
std::string voucherKey(const std::string& book, const Date& date, int vno) {
  // Numbers are right-aligned with blanks so that text order in the tag is number order: " 12"
  // sorts before "101". A number of more than three digits is not cut.
  std::string n = std::to_string(vno);
  if (n.size() < 3) n = std::string(3 - n.size(), ' ') + n;
  return book + date.dtos() + n;
}

// The code is padded to the three characters of the group key before the lookup. A result that is
// not text gives an empty name, so callers can print it without a test.
std::string groupName(const std::string& code) {
  engine::Value v = ui::RET_FILE(engine::Value(padRight(code, 3)), "Group", "GrpNo", "GRPDESC");
  return v.type() == 'C' ? v.str() : std::string();
}

// Deletes the records (locked one at a time); returns how many could not be locked.
int removeRecords(engine::Table& t, const std::vector<uint32_t>& records) {
  // A record that can no longer be reached is passed over without being counted. A failed lock and
  // a failed delete or unlock both count as skipped, and the loop goes on with the next record.
  int skipped = 0;
  for (uint32_t r : records) {
    if (!t.goTo(r).ok() || t.eof()) continue;
    if (!lockRecord(t, r)) {
      ++skipped;
      continue;
    }
    Status st = t.remove();
    // The unlock runs even when the delete failed, so the lock is not left behind. The first error
    // is the one kept for the report.
    if (Status written = t.unlockRecord(r); st.ok()) st = written;
    if (!ui::reportFailure(st)) ++skipped;
  }
  return skipped;
}

}  // namespace

// ---------------------------------------------------------------- the edit object

void TAcmst::Init(ui::FormMode mode, const std::string& code) {
  *this = TAcmst();
  // Blank text is given its full width because fields such as ADD1 go to the form without a
  // picture, so their length must come from the value.
  ACCODE = std::string(5, ' ');
  ACNAME = std::string(40, ' ');
  GRPNO = std::string(3, ' ');
  ADD1 = ADD2 = CITY = std::string(40, ' ');
  TELE1 = TELE2 = TELE3 = MOBILE = std::string(10, ' ');
  EMAIL = std::string(30, ' ');
  ST_VATNO = CSTNO = std::string(11, ' ');
  PAN = std::string(10, ' ');
  SERTAXNO = std::string(15, ' ');
  SALFLAG = PURFLAG = " ";
  if (mode == ui::FormMode::Add) {
    // This is a proposal to show in the form. The code is settled when SAVE_ACMST appends the
    // record, and may differ by then.
    ACCODE = proposeCode("Acmast", "AcCode", "ACCODE", 5);
    return;
  }
  ui::AliasScope scope("Acmast");
  if (!scope) return;
  engine::Table& t = *scope.table();
  // A code that is not found leaves the object blank, including ACCODE. When it is found, the
  // table stands on its record, and the reads below depend on that position.
  if (!codeExists(t, "AcCode", padRight(code, 5))) return;
  ACCODE = t.getStr("ACCODE");
  ACNAME = t.getStr("ACNAME");
  GRPNO = t.getStr("GRPNO");
  YROPBAL = t.getNum("YROPBAL");
  PREYRBAL = t.getNum("PREYRBAL");
  CURBAL = t.getNum("CURBAL");
  ADD1 = t.getStr("ADD1");
  ADD2 = t.getStr("ADD2");
  CITY = t.getStr("CITY");
  TELE1 = t.getStr("TELE1");
  TELE2 = t.getStr("TELE2");
  TELE3 = t.getStr("TELE3");
  MOBILE = t.getStr("MOBILE");
  EMAIL = t.getStr("EMAIL");
  ST_VATNO = t.getStr("ST_VATNO");
  ST_VATDT = t.getDate("ST_VATDT");
  CSTNO = t.getStr("CSTNO");
  CSTDT = t.getDate("CSTDT");
  PAN = t.getStr("PAN");
  SERTAXNO = t.getStr("SERTAXNO");
  SALFLAG = t.getStr("SALFLAG");
  PURFLAG = t.getStr("PURFLAG");
  RATE = t.getNum("RATE");
  // A table without this field leaves BANKCODE at its default value.
  if (t.fieldPos("BANKCODE")) BANKCODE = t.getNum("BANKCODE").truncated();
}

// ---------------------------------------------------------------- opening bills

bool CLEAR_AC_OPDETAIL(std::vector<OpBill>& rows) {
  // Blanks the rows in place, so the list keeps its length. The result tells whether a non-zero
  // amount was lost, and the form warns the user only in that case.
  bool hadAmount = false;
  for (OpBill& r : rows) {
    if (!r.amount.isZero()) hadAmount = true;
    r = OpBill();
  }
  return hadAmount;
}

// Answers whether the bill may be deleted; it deletes nothing itself. One adjustment record under
// either tag, DVNo or CVNo, is enough to refuse.
bool DELETE_OP_DETAIL(const std::string& book, const Date& date, int vno) {
  const std::string key = voucherKey(book, date, vno);
  return recordsWithKey("BilSl", "DVNo", key).empty() && recordsWithKey("BilSl", "CVNo", key).empty();
}

// Edits a copy of the row and stores it back at the very end, so leaving with Esc keeps the row as
// it was.
void OP_BILL_DETAIL(std::vector<OpBill>& rows, size_t row, const std::string& group) {
  if (row >= rows.size()) return;
  Console& con = S().con();
  console::ScreenState saved(con, 12, 10, 19, 68);
  OpBill b = rows[row];
  if (b.empty()) {
    b = OpBill();
    // A new row takes its book from the account's group: "S" for the debtors' group, "P" for the
    // rest. A filled row keeps the book it has. The book then decides which bill number is asked
    // for.
    b.book = sameGroup(group, S().OCOMPANY.XDEBIT) ? "S" : "P";
  }
  // The party's own bill number is text and is edited at ten characters, while the number of an
  // "S" bill is numeric.
  std::string pbill = padRight(b.pbillNo, 10);
  con.DISPBOX(12, 10, 19, 68, console::cp437::B_SINGLE_FILL);
  con.SAY(13, 12, "Bill No     :");
  con.SAY(14, 12, "Bill Date   :");
  con.SAY(16, 12, "Bill Amount :");
  con.SAY(17, 12, "O/S. Amount :");
  con.SAY(18, 12, "Credit Days :");
  console::GetList form(con);
  if (b.book == "S")
    form.get(13, 26, b.billNo, "99999");
  else
    form.get(13, 26, pbill, "@!");
  // A bill with a voucher number is already stored. Its date is part of the voucher key, and
  // numbers are counted per book and day, so the date can no longer be changed here.
  const bool stored = b.vno != 0;
  form.get(14, 26, b.date).when([stored](Get&) { return !stored; }).valid([](Get& g) {
    // The date must fall before the first day of the year: for a year starting on 1 April 2026, 31
    // March passes and 1 April is refused. An empty date is refused too.
    const Date d = g.varGet().date();
    if (!d.empty() && d < S().OCOMPANY.XFYFROM) return true;
    console::ALERT(g.console(), "Bill Date Must Be Before " + S().OCOMPANY.XFYFROM.dmy() + ".");
    return false;
  });
  // The validator of the amount refreshes a field that is created after it, so the pointer is
  // declared first and filled in below, before READMODAL starts the form.
  Get* os = nullptr;
  form.get(16, 26, b.amount, "9999999.99").valid([&](Get& g) {
    if (!ui::notNegative(g)) return false;
    if (console::asDecimal(g.varGet()).isZero()) {
      console::ALERT(g.console(), "Bill Amount Cannot Be Zero");
      return false;
    }
    // A bill brought forward is entered as wholly outstanding, so the second amount follows the
    // first at once on the screen.
    b.osAmount = b.amount;
    if (os) os->display();
    return true;
  });
  // The condition is false, so the cursor passes this field by; it shows the figure copied from
  // the bill amount.
  os = &form.get(17, 26, b.osAmount, "9999999.99").when([](Get&) { return false; });
  form.get(18, 26, b.credit, "999").valid(ui::notNegative);
  console::READMODAL(form);
  if (con.LASTKEY() == console::K_ESC) return;
  // Set again outside the validator, so the two amounts agree in the stored row whichever fields
  // the user visited.
  b.osAmount = b.amount;
  // An "S" bill is known by billNo, so nothing typed or padded is kept as a party's bill number.
  b.pbillNo = b.book == "S" ? std::string() : pbill;
  b.series = std::string(1, kBroughtForward);
  rows[row] = b;
}

// Shows the rows as a list and changes the caller's vector directly. Nothing reaches the tables
// from here; SAVE_ACMST passes the rows on when the account is saved.
void AC_OP_DETAIL(std::vector<OpBill>& rows, const std::string& group) {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, 24, 79);
  const bool debtors = sameGroup(group, S().OCOMPANY.XDEBIT);
  con.DISPBOX(12, 2, 23, 78, console::cp437::B_DOUBLE, "N/W");
  // The position shared by the browse, the column blocks and the key handling: moving in the
  // browse moves it, and Enter and Del act on the row it names.
  size_t index = 0;
  console::Browse b = console::TBROWSENEW(con, 13, 3, 22, 77);
  b.setSource(console::arraySource(index, [&rows] { return rows.size(); }));
  b.setColourSpec("N/W,W/N");
  b.setColSep(" \xB3 ");
  b.setHeadSep("\xCD\xD1\xCD");
  b.setFootSep("\xCD\xCF\xCD");
  // Looks the row up afresh at each call, because the position moves while the browse paints. It
  // needs at least one row, which GET_ACMST ensures by filling the list up with blank ones.
  auto cur = [&]() -> const OpBill& { return rows[index]; };
  b.addColumn(console::TBCOLUMNNEW("Sr.", [&] { return console::Value(static_cast<int64_t>(index + 1)); }).picture("999"));
  b.addColumn(console::TBCOLUMNNEW("Bill No", [&, debtors] {
                const OpBill& r = cur();
                if (r.empty()) return console::Value(std::string(10, ' '));
                // Both kinds of number are brought to ten characters, so the column keeps its
                // width whichever group the account is in.
                if (debtors) return console::Value(padRight(console::TRANSFORM(r.billNo, "99999"), 10));
                return console::Value(padRight(r.pbillNo, 10));
              }).width(10));
  b.addColumn(console::TBCOLUMNNEW("Bill Date", [&] { return console::Value(cur().date); }).width(10));
  b.addColumn(console::TBCOLUMNNEW("Bill Amount", [&] { return console::Value(cur().amount); })
                  .picture("999999999.99"));
  b.addColumn(console::TBCOLUMNNEW("O/S. Amount", [&] { return console::Value(cur().osAmount); })
                  .picture("999999999.99"));
  b.addColumn(console::TBCOLUMNNEW("Due Date", [&] {
                const OpBill& r = cur();
                // The due date is the bill date plus the credit days: 20 March 2026 with 30 days
                // gives 19 April 2026. A blank row or a missing date shows an empty date.
                return console::Value(r.empty() || r.date.empty() ? Date() : r.date + static_cast<int>(r.credit));
              }).width(10));
  // Adds up the whole list, not just the rows on the screen. Columns are counted from 1, so 4 and
  // 5 are the bill amount and the outstanding amount; adding a column before them means changing
  // these numbers.
  auto footings = [&] {
    Decimal amount, os;
    for (const OpBill& r : rows) {
      amount += r.amount;
      os += r.osAmount;
    }
    b.getColumn(4).footing(console::TRANSFORM(amount, "999999999.99"));
    b.getColumn(5).footing(console::TRANSFORM(os, "999999999.99"));
    // The browse has to take in the new footings and be marked for repainting; the next
    // forceStable then draws them.
    b.configure();
    b.invalidate();
  };
  footings();
  ui::DISP_MESG("Press Enter To Enter Item Details");
  while (true) {
    b.forceStable();
    const int key = con.INKEY(0);
    // The browse gets the key first, for moving about. Esc, Enter and Del are looked at when it
    // did not use the key.
    if (!ui::STDMETH(b, key)) {
      if (key == console::K_ESC) break;
      if (key == console::K_ENTER) {
        OP_BILL_DETAIL(rows, index, group);
        b.refreshAll();
        // Moves on after an entry so that bills can be typed one after another; on the last row
        // the position stays.
        if (index + 1 < rows.size()) b.down();
      } else if (key == console::K_DEL && !cur().empty()) {
        const OpBill& r = cur();
        // A bill already adjusted against a voucher stays: removing it would leave the voucher's
        // adjustment pointing at nothing.
        if (r.vno == 0 || DELETE_OP_DETAIL(r.book, r.date, r.vno)) {
          // Choice 2 is "Yes". The row is blanked and not taken out, so the other rows keep their
          // places; a stored bill leaves the tables when the account is saved.
          if (console::ALERT(con, "Are You Sure To Delete The Item ?", {"No", "Yes"}) == 2) rows[index] = OpBill();
          b.refreshAll();
        }
      }
    }
    // Any key may have changed or blanked a bill, so the totals and the prompt are put back before
    // the next key is read.
    footings();
    ui::DISP_MESG("Press Enter To Enter Item Details");
  }
  ui::DISP_MESG("");
  // Leaving the list never cancels the account: the save question follows.
  con.SETLASTKEY(0);
}

// ---------------------------------------------------------------- saving

bool SAVE_ACMST(ui::FormMode mode, TAcmst& a, std::vector<OpBill>& rows) {
  // Works in a fixed order: checks, then the new record for an added account, then its fields,
  // then the bills, and last the commit. The bills need the final account code, which is known
  // only after the record is appended.
  engine::Workspace& ws = S().ws();
  engine::Table* acm = ws.area("Acmast");
  if (!acm) return false;
  // Everything that could refuse the save is settled before anything is written.
  Decimal oldOpening, oldCurrent;
  // For a new account both old balances stay zero, so the sum below gives just the opening
  // balance.
  if (mode == ui::FormMode::Edit) {
    ui::AliasScope scope("Acmast");
    if (!codeExists(*acm, "AcCode", a.ACCODE)) return false;
    oldOpening = acm->getNum("YROPBAL");
    oldCurrent = acm->getNum("CURBAL");
  }
  // The current balance moves by as much as the opening balance: with 4200 current and the opening
  // raised from 1000 to 1500, it becomes 4700. This value serves the size check alone.
  const Decimal newCurrent = oldCurrent - oldOpening + a.YROPBAL;
  if (!fitsNumber(newCurrent, 14, 2)) {
    reportTooLarge("the Current Balance");
    return false;
  }
  // Counts the bills that still need a voucher number, by book and date, since numbers run
  // separately for each such pair. Blank rows and bills already numbered take no new number.
  std::map<std::pair<std::string, std::string>, int> newPerDay;
  for (const OpBill& r : rows)
    if (!r.empty() && r.vno == 0) ++newPerDay[{r.book, r.date.dtos()}];
  for (const auto& [day, count] : newPerDay) {
    // The last number needed is the next free one, less one, plus the count: with 8 free next and
    // three bills, 8 - 1 + 3 = 10. That must not pass the highest number allowed.
    if (posting::nextVoucherNo(day.first[0], *Date::fromDtos(day.second)) - 1 + count > posting::kMaxVoucherNo) {
      console::ALERT(S().con(), "You Cannot Go Out of Voucher No. Sequence.");
      return false;
    }
  }

  // A new account: the code (kept if still free, else the next one) and its record.
  if (mode == ui::FormMode::Add) {
    ui::AliasScope scope("Acmast");
    std::optional<std::string> code = takeCodeAndAppend("Acmast", "AcCode", "ACCODE", 5, padRight(a.ACCODE, 5));
    if (!code) return false;
    // The code may differ from the one typed. It is written back into the caller's object, because
    // the steps below and the field that GET_ACMST fills must use the code actually stored.
    a.ACCODE = *code;
    // The new record is released at once; the block below finds and locks it again, so added and
    // edited accounts have their fields written the same way.
    if (!ui::reportFailure(acm->unlockRecord(acm->recNo()))) return false;
  }
  const std::string code = a.ACCODE;
  // The account's fields; the current balance follows the change of the opening balance.
  {
    ui::AliasScope scope("Acmast");
    if (!codeExists(*acm, "AcCode", code)) return false;
    // The record number is kept so that the lock and the unlock name the same record.
    const uint32_t rec = acm->recNo();
    if (!lockRecord(*acm, rec)) return false;
    engine::Table& t = *acm;
    // Worked out again from the record now that it is locked, not taken from newCurrent: another
    // user may have posted to the account since the check, and that change must not be
    // overwritten.
    const Decimal current = t.getNum("CURBAL") - t.getNum("YROPBAL") + a.YROPBAL;
    // The chain stops at the first field that cannot be put, and ok then makes the save return
    // false after the unlock. Fields put before that are not taken back.
    bool ok = putField(t, "ACNAME", engine::Value(a.ACNAME)) && putField(t, "GRPNO", engine::Value(a.GRPNO)) &&
              putField(t, "YROPBAL", engine::Value(a.YROPBAL)) && putField(t, "PREYRBAL", engine::Value(a.PREYRBAL)) &&
              putField(t, "CURBAL", engine::Value(current)) && putField(t, "ADD1", engine::Value(a.ADD1)) &&
              putField(t, "ADD2", engine::Value(a.ADD2)) && putField(t, "CITY", engine::Value(a.CITY)) &&
              putField(t, "TELE1", engine::Value(a.TELE1)) && putField(t, "TELE2", engine::Value(a.TELE2)) &&
              putField(t, "TELE3", engine::Value(a.TELE3)) && putField(t, "MOBILE", engine::Value(a.MOBILE)) &&
              putField(t, "EMAIL", engine::Value(a.EMAIL)) && putField(t, "ST_VATNO", engine::Value(a.ST_VATNO)) &&
              putField(t, "ST_VATDT", engine::Value(a.ST_VATDT)) && putField(t, "CSTNO", engine::Value(a.CSTNO)) &&
              putField(t, "CSTDT", engine::Value(a.CSTDT)) && putField(t, "PAN", engine::Value(a.PAN)) &&
              putField(t, "SERTAXNO", engine::Value(a.SERTAXNO)) && putField(t, "SALFLAG", engine::Value(a.SALFLAG)) &&
              putField(t, "PURFLAG", engine::Value(a.PURFLAG)) && putField(t, "RATE", engine::Value(a.RATE)) &&
              putField(t, "BANKCODE", engine::Value::number(a.BANKCODE));
    // The unlock stands first in the test so that it runs even when a field failed; with the two
    // swapped, a failure would leave the record locked.
    if (!ui::reportFailure(t.unlockRecord(rec)) || !ok) return false;
    a.CURBAL = current;
  }
  // The bills brought forward are replaced by what the list holds, through the posting core (which
  // numbers new ones as vouchers of their book and date).
  auto skipped = posting::saveOpeningBills(code, rows);
  // An overflow carries a message meant for the user and is shown as it stands; other failures go
  // through the common report. Either way the commit follows, as the account's fields are already
  // written.
  if (!skipped.ok()) {
    if (skipped.status().code() == Code::Overflow) console::ALERT(S().con(), skipped.status().message());
    else ui::reportFailure(skipped.status());
  }
  const bool committed = ui::reportFailure(ws.DBCOMMITALL());
  // The count of skipped rows exists only when the bills were saved, hence the test before it is
  // read.
  if (skipped.ok()) reportSkippedRows(*skipped);
  return committed;
}

// ---------------------------------------------------------------- the form

void GET_ACMST(ui::FormMode mode, console::Get* field) {
  // Asks in steps, with the group chosen in the first box deciding which boxes follow. Everything
  // is held in the object and the rows until SAVE_ACMST, so Esc in any of the boxes leaves the
  // tables unchanged.
  Console& con = S().con();
  ui::AliasScope scope("Acmast");
  if (!scope) return;
  engine::Table& t = *scope.table();
  // Editing takes the record the table stands on; past the end there is none to edit.
  if (mode == ui::FormMode::Edit && t.eof()) return;
  // F1 and F2 get empty handlers while the form is open; the scopes give the keys back on every
  // way out.
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope f2(con, console::K_F2, {});
  console::ScreenState saved(con, 0, 0, 24, 79);
  TAcmst a;
  a.Init(mode, mode == ui::FormMode::Edit ? t.getStr("ACCODE") : std::string());
  std::vector<OpBill> rows;
  if (mode == ui::FormMode::Edit) rows = posting::loadOpeningBills(a.ACCODE);
  // A hundred rows are offered; an account that has more keeps them all.
  if (rows.size() < kOpBillRows) rows.resize(kOpBillRows);
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  // Balances are stored with a sign, credit being negative, but are typed as an amount and a side:
  // -2500 is shown as 2500 and "Credit", and the sign is put back afterwards. Zero shows as
  // "Debit".
  Decimal opening = a.YROPBAL.abs();
  std::string openingSide = a.YROPBAL.isNegative() ? "Credit" : "Debit";
  Decimal previous = a.PREYRBAL.abs();
  std::string previousSide = a.PREYRBAL.isNegative() ? "Credit" : "Debit";
  const std::string dlist = S().OCOMPANY.XDLISTCOLOR;

  // Every account: code, name, group, opening balance.
  con.DISPBOX(4, 10, 11, 68, console::cp437::B_SINGLE_FILL);
  con.SAY(5, 12, "Account Code :");
  con.SAY(6, 20, "Name :");
  con.SAY(8, 19, "Group :     -");
  con.SAY(10, 12, "Opening Bal. :");
  con.SAY(8, 33, groupName(a.GRPNO));
  {
    console::GetList form(con);
    // The code can be typed for a new account only. In an edit it is the key by which the save
    // finds the record, so it must stay as loaded.
    form.get(5, 27, a.ACCODE, "99999").when([mode](Get&) { return mode == ui::FormMode::Add; }).valid([](Get& g) {
      return ui::UNIQUE_CODE(g, "Acmast", "AcCode");
    });
    form.get(6, 27, a.ACNAME, "@!").valid([&a](Get& g) {
      return ui::UNIQUE_NAME(g, "Acmast", "AcName", "ACCODE", console::Value(a.ACCODE));
    });
    form.get(8, 27, a.GRPNO, "!!!")
        .when([](Get& g) { return ui::TB_HELP(ui::kGroupHelp, g); })
        .valid([](Get& g) { return ui::VALID_FILE(g, "GROUP", "GRPDESC", "GrpNo", "Group Code", 6); });
    form.get(10, 27, opening, "999999999.99").valid(ui::notNegative);
    form.listBox(10, 40, openingSide, {"Debit", "Credit"}, "", 14, 47, dlist);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  // Brought back to the full five characters, the width at which the code is looked up and
  // compared.
  a.ACCODE = padRight(a.ACCODE, 5);
  // Revenue accounts: the previous year's balance.
  if (revenueGroup(a.GRPNO)) {
    con.SAY(9, 49, "Previous Year Bal.");
    console::GetList form(con);
    form.get(10, 49, previous, "999999999.99").valid(ui::notNegative);
    form.listBox(10, 62, previousSide, {"Debit", "Credit"}, "", 14, 69, dlist);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
    a.PREYRBAL = previousSide == "Credit" ? -previous : previous;
  } else {
    // An account moved out of the revenue groups loses its previous year's balance at the next
    // save.
    a.PREYRBAL = Decimal();
  }
  // Unsecured loans and fixed assets: the interest or depreciation rate.
  if (sameGroup(a.GRPNO, S().OCOMPANY.XUNSECLOAN) || sameGroup(a.GRPNO, S().OCOMPANY.XFIXASSET)) {
    // One field serves two uses, interest for loans and depreciation for assets, so the label
    // follows the group. For other groups the rate is neither asked nor cleared.
    con.SAY(10, 49, sameGroup(a.GRPNO, S().OCOMPANY.XUNSECLOAN) ? "Intr.Rate :" : "Depr.Rate :");
    console::GetList form(con);
    form.get(10, 61, a.RATE, "999.99").valid(ui::notNegative);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  // Bank accounts: the cheque layout.
  if (bankGroup(a.GRPNO)) {
    con.DISPBOX(12, 10, 14, 68, console::cp437::B_SINGLE_FILL);
    con.SAY(13, 17, "Chq. Set:      -");
    // Shows the name of the layout already chosen before the field is edited; VALID_FILE is given
    // the same width for the name of a new choice.
    engine::Value bank = ui::RET_FILE(engine::Value::number(a.BANKCODE), "CHEQUE", "BankCode", "BANKNAME");
    if (bank.type() == 'C') con.SAY(13, 34, bank.str().substr(0, kChequeNameWidth));
    console::GetList form(con);
    form.get(13, 27, a.BANKCODE, "9999")
        .when([](Get& g) { return ui::TB_HELP(ui::kChequeHelp, g); })
        .valid([](Get& g) { return ui::VALID_FILE(g, "CHEQUE", "BANKNAME", "BankCode", "Bank Code", 7, kChequeNameWidth); });
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  // The opening balance with its side, before the bills, which need the sign.
  a.YROPBAL = openingSide == "Credit" ? -opening : opening;
  // Parties: address and registrations, and the bills of the opening balance.
  if (partyGroup(a.GRPNO)) {
    con.DISPBOX(12, 10, 23, 68, console::cp437::B_SINGLE_FILL);
    con.SAY(13, 17, "Address :");
    con.SAY(15, 20, "City :");
    con.SAY(16, 15, "Telephone :            -            -");
    con.SAY(17, 15, "Mobile    :");
    con.SAY(18, 15, "Email     :");
    con.SAY(19, 12, "Guj. TIN No. :             -");
    con.SAY(20, 12, "Centeral TIN :             -");
    con.SAY(21, 18, "P.A.N. :");
    con.SAY(22, 12, "Serv.Tax No. :");
    console::GetList form(con);
    form.get(13, 27, a.ADD1);
    form.get(14, 27, a.ADD2);
    form.get(15, 27, a.CITY);
    form.get(16, 27, a.TELE1);
    form.get(16, 40, a.TELE2);
    form.get(16, 53, a.TELE3);
    form.get(17, 27, a.MOBILE);
    form.get(18, 27, a.EMAIL);
    form.get(19, 27, a.ST_VATNO);
    form.get(19, 41, a.ST_VATDT);
    form.get(20, 27, a.CSTNO);
    form.get(20, 41, a.CSTDT);
    form.get(21, 27, a.PAN);
    form.get(22, 27, a.SERTAXNO);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
    // Unsecured loans share the address box but have no bills, so the list is neither offered nor
    // cleared for them.
    if (!sameGroup(a.GRPNO, S().OCOMPANY.XUNSECLOAN)) {
      // A zero opening balance has nothing to break up, so the bills are blanked instead. That
      // touches the rows in memory; the stored bills go when the save replaces them, and declining
      // the save keeps them.
      if (!a.YROPBAL.isZero()) {
        AC_OP_DETAIL(rows, a.GRPNO);
      } else if (CLEAR_AC_OPDETAIL(rows)) {
        console::ALERT(con, "Previous Year Bill Details Will be Deleted.");
      }
    }
  }
  if (con.LASTKEY() == console::K_ESC) return;
  if (ui::SAVE_RECORD() != 1) return;
  // On success the calling field receives the code from the object, which for a new account may
  // have been changed by the save.
  if (SAVE_ACMST(mode, a, rows)) fillField(field, a.ACCODE);
}

// ---------------------------------------------------------------- view and delete

void VIEW_ACMST() {
  // Loads the current account through Init and prints it at the positions GET_ACMST uses, so a
  // field moved there must be moved here too. It takes no lock and writes nothing.
  Console& con = S().con();
  engine::Table* t = S().ws().area("Acmast");
  if (!t || t->eof()) return;
  TAcmst a;
  a.Init(ui::FormMode::Edit, t->getStr("ACCODE"));
  console::ScreenState saved(con, 0, 0, 24, 79);
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  con.DISPBOX(4, 10, 11, 68, console::cp437::B_SINGLE_FILL);
  con.SAY(5, 12, "Account Code :");
  con.SAY(6, 20, "Name :");
  con.SAY(8, 19, "Group :     -");
  con.SAY(10, 12, "Opening Bal. :");
  con.SAY(5, 27, console::Value(a.ACCODE), "99999");
  con.SAY(6, 27, a.ACNAME);
  con.SAY(8, 27, a.GRPNO);
  con.SAY(8, 33, groupName(a.GRPNO));
  con.SAY(10, 27, console::Value(a.YROPBAL.abs()), "999999999.99");
  con.SAY(10, 41, a.YROPBAL.isNegative() ? "Credit" : "Debit");
  if (revenueGroup(a.GRPNO)) {
    con.SAY(9, 49, "Previous Year Bal.");
    // RET_BAL gives the balance as one text, so no separate side is printed; the leading blanks
    // are cut to start it at column 49.
    con.SAY(10, 49, trimLeft(ui::RET_BAL(a.PREYRBAL)));
  }
  if (sameGroup(a.GRPNO, S().OCOMPANY.XUNSECLOAN) || sameGroup(a.GRPNO, S().OCOMPANY.XFIXASSET)) {
    con.SAY(10, 49, sameGroup(a.GRPNO, S().OCOMPANY.XUNSECLOAN) ? "Intr.Rate : " : "Depr.Rate : ");
    con.SAY(10, 61, console::Value(a.RATE), "999.99");
  }
  if (bankGroup(a.GRPNO)) {
    con.DISPBOX(12, 10, 14, 68, console::cp437::B_SINGLE_FILL);
    con.SAY(13, 17, "Chq. Set:      -");
    con.SAY(13, 27, console::Value(a.BANKCODE), "9999");
    engine::Value bank = ui::RET_FILE(engine::Value::number(a.BANKCODE), "CHEQUE", "BankCode", "BANKNAME");
    // Cut at 34 characters, the name starts at column 34 and ends at column 67, just inside the
    // frame.
    if (bank.type() == 'C') con.SAY(13, 34, bank.str().substr(0, kChequeNameWidth));
  }
  if (sameGroup(a.GRPNO, S().OCOMPANY.XDEBIT) || sameGroup(a.GRPNO, S().OCOMPANY.XCREDIT1) || sameGroup(a.GRPNO, S().OCOMPANY.XCREDIT2) ||
      sameGroup(a.GRPNO, S().OCOMPANY.XUNSECLOAN)) {
    con.DISPBOX(12, 10, 23, 68, console::cp437::B_SINGLE_FILL);
    con.SAY(13, 17, "Address :");
    con.SAY(15, 20, "City :");
    con.SAY(16, 15, "Telephone :            -            -");
    con.SAY(17, 15, "Mobile    :");
    con.SAY(18, 15, "Email     :");
    con.SAY(19, 12, "Guj. TIN No. :             -");
    con.SAY(20, 12, "Centeral TIN :             -");
    con.SAY(21, 18, "P.A.N. :");
    con.SAY(22, 12, "Serv.Tax No. :");
    con.SAY(13, 27, a.ADD1);
    con.SAY(14, 27, a.ADD2);
    con.SAY(15, 27, a.CITY);
    con.SAY(16, 27, a.TELE1);
    con.SAY(16, 40, a.TELE2);
    con.SAY(16, 53, a.TELE3);
    con.SAY(17, 27, a.MOBILE);
    con.SAY(18, 27, a.EMAIL);
    con.SAY(19, 27, a.ST_VATNO);
    con.SAY(19, 41, console::Value(a.ST_VATDT));
    con.SAY(20, 27, a.CSTNO);
    con.SAY(20, 41, console::Value(a.CSTDT));
    con.SAY(21, 27, a.PAN);
    con.SAY(22, 27, a.SERTAXNO);
  }
  ui::DISP_MESG("Press Any Key To Continue.");
  // The screen stays until a key is pressed; the saved state then puts the earlier screen back as
  // the function returns.
  con.INKEY(0);
  ui::DISP_MESG("");
}

// The order matters: the check for postings comes before the question, and the bills go before the
// account, so a failure there leaves the account to which they belong.
void DEL_ACMST(const std::string& code) {
  Console& con = S().con();
  engine::Workspace& ws = S().ws();
  // Postings of the year (on or after its first day) keep the account.
  bool used = false;
  {
    ui::AliasScope scope("Ledger");
    if (scope) {
      engine::Table& t = *scope.table();
      // The soft seek stops at the first posting at or after this key. For account 00012 and 1
      // April 2026 the key is "0001220260401"; it may land on a posting of 00013, so the account
      // is compared afterwards. Opening bills are dated earlier and do not count as use.
      const std::string from = code + S().OCOMPANY.XFYFROM.dtos();
      if (t.setOrder("Act1").ok() && t.seek(engine::Value(from), true).ok() && !t.eof())
        used = t.getStr("ACT1") == code;
    }
  }
  if (used) {
    console::ALERT(con, "You Cannot Delete This Account.;Record Exist For the Account.");
    return;
  }
  if (!confirmDelete("Do You Want To Delete A/c", "Are You Sure To Delete ?")) return;
  auto bills = posting::deleteOpeningBills(code);
  if (!bills.ok()) {
    // The account stays while bills of it remain: nothing refers to an account that is gone.
    ui::reportFailure(bills.status());
    return;
  }
  // The count returned for the bills is carried on with the account's own record, so the user gets
  // one total, and only after the commit has succeeded.
  int skipped = *bills;
  {
    ui::AliasScope scope("Acmast");
    engine::Table& t = *scope.table();
    if (codeExists(t, "AcCode", code)) skipped += removeRecords(t, {t.recNo()});
  }
  if (ui::reportFailure(ws.DBCOMMITALL())) reportSkippedRows(skipped);
}

// ---------------------------------------------------------------- the screen

void DEFACT() {
  // Fills a description of the browse and hands it to runMasterBrowse at the end. The column
  // blocks keep this plain pointer, so the table must stay open while the browse runs.
  engine::Table* t = S().ws().area("Acmast");
  if (!t) return;
  // Balances and their totals in the whole range of the balance fields: a balance line's picture
  // would show stars from 100 crore up.
  const std::string curTotal = ui::totalBalance(ui::FIELD_TOT("Acmast", "CURBAL"));
  // The totals are worked out here, before the browse opens, and go into the footings as finished
  // text.
  const std::string openTotal = ui::totalBalance(ui::FIELD_TOT("Acmast", "YROPBAL"));
  MasterBrowse m;
  m.alias = "Acmast";
  m.title = "ACCOUNT MASTER";
  m.firstTag = "AcName";
  m.codeField = "ACCODE";
  // Builds the block for a text column. Past the end it gives blanks of the column's width, so an
  // empty table can still be painted. The name is kept as a bare pointer, so pass a literal.
  auto str = [t](const char* f, size_t w) {
    return [t, f, w] { return console::Value(t->eof() ? std::string(w, ' ') : t->getStr(f)); };
  };
  m.columns.push_back(console::TBCOLUMNNEW("Code", str("ACCODE", 5)).picture("99999"));
  m.columns.push_back(console::TBCOLUMNNEW("Name", str("ACNAME", 40)));
  m.columns.push_back(console::TBCOLUMNNEW("Cur.;Balance", [t] {
                        return console::Value(ui::totalBalance(t->eof() ? Decimal() : t->getNum("CURBAL")));
                      }).footing(curTotal));
  // Narrow enough to be panned into view beside the frozen code and name.
  m.columns.push_back(console::TBCOLUMNNEW("Group", [t] {
                        // The group's name is looked up each time a row is painted, then brought
                        // to the column's width.
                        return console::Value(fitted(t->eof() ? std::string() : groupName(t->getStr("GRPNO")), kBrowseGroupWidth));
                      }).width(kBrowseGroupWidth));
  m.columns.push_back(console::TBCOLUMNNEW("Open.;Balance", [t] {
                        return console::Value(ui::totalBalance(t->eof() ? Decimal() : t->getNum("YROPBAL")));
                      }).footing(openTotal));
  // Code and name stay in place while the columns to their right are panned.
  m.freeze = 2;
  m.footSep = true;
  m.legend22 = "Ins: Add New    Alt-E: Edit    Enter: View    Del: Delete";
  m.legend21 = "F1: Help   F2: Namewise   F3: Codewise   F4: Groupwise";
  // These keys and tags must agree with the legend above, which is separate text.
  m.orders = {{console::K_F2, "AcName"}, {console::K_F3, "AcCode"}, {console::K_F4, "GrpNo"}};
  m.gotoName = "AcName";
  // Add needs no record and edit and view take the one the table stands on, while remove is given
  // the code. The browse must therefore leave the table on the chosen row when it calls them.
  m.add = [] { GET_ACMST(ui::FormMode::Add); };
  m.edit = [] { GET_ACMST(ui::FormMode::Edit); };
  m.view = [] { VIEW_ACMST(); };
  m.remove = [](const std::string& code) { DEL_ACMST(code); };
  runMasterBrowse(m);
}

}  // namespace bahi::masters
