// The entry screen of receipts, payments, credit and debit notes and journals: the date and number,
// the operation menu of a stored voucher, the form of each book, the journal's line grid, the
// bill-wise selection, the narration and the save through the posting core.
#include <algorithm>

#include "console/toolkit.h"
#include "session/session.h"
#include "ui/calculator.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/readers.h"
#include "ui/remarks.h"
#include "ui/values.h"
#include "vouchers/bill_selection.h"
#include "vouchers/entry_common.h"
#include "vouchers/rp_vouchers.h"
#include "vouchers/voucher_print.h"

namespace bahi::vouchers {

using console::Console;
using console::Get;
using console::GetList;
using engine::Value;
using posting::VoucherKey;

namespace {

Decimal zero2() { return Decimal::fromUnits(0, 2); }

std::string titleOf(char book) {
  switch (book) {
    case 'A': return "RECEIPT";
    case 'B': return "PAYMENT";
    case 'C': return "CREDIT NOTE";
    case 'D': return "DEBIT NOTE";
    default: return "JOURNAL";
  }
}

bool docNumbersOn() { return trimBoth(S().OCOMPANY.XRPDOC) == "Y"; }

// What the last voucher of the book in the year gives a new one: its date, document series and
// bank or cash account.
struct Defaults {
  Date date;
  std::string docSeries = " ";
  std::string bankCash = std::string(5, ' ');
};

// The defaults are filled all together or not at all: a failed seek, a book without vouchers or a
// last voucher outside the year gives back an empty date, a blank series and a blank account.
Defaults lastVoucherDefaults(char book) {
  Defaults d;
  TableVisit t("RPDee");
  if (!t || !t->setOrder("VNo").ok()) return d;
  // Past every key of the year's last day, then one back: the last voucher of the book, when the
  // row reached is of the book.
  const std::string past = std::string(1, book) + S().OCOMPANY.XFYTO.dtos() + "~";
  // The "~" sorts after digits and blanks, which puts the key behind any voucher number of the
  // last day.
  if (!t->seek(Value(past), true).ok()) return d;
  // End of file means no higher key exists, so the table's last row is the candidate; otherwise it
  // is the row just before the one reached. That row may belong to another book or year, which the
  // tests below rule out.
  Status st = t->eof() ? t->goBottom() : t->skip(-1);
  if (!st.ok() || t->eof() || t->getStr("BOOK") != std::string(1, book)) return d;
  const Date vd = t->getDate("VDATE");
  if (vd < S().OCOMPANY.XFYFROM || vd > S().OCOMPANY.XFYTO) return d;
  d.date = vd;
  d.docSeries = padRight(t->getStr("DOCSERIES"), 1);
  d.bankCash = padRight(t->getStr("BANKCASH"), 5);
  return d;
}

// The cheque number after the last one of the book's vouchers on that bank account; 1 for none.
int64_t nextChequeNo(char book, const std::string& bankCash) {
  TableVisit t("RPDee");
  if (!t || !t->setOrder("BookCheque").ok()) return 1;
  // The key holds only book and account, and the last entry under it is asked for. If that voucher
  // has cheque 1041, the result is 1042.
  if (!t->seek(Value(std::string(1, book) + padRight(bankCash, 5)), false, true).ok() || !t->found()) return 1;
  return t->getNum("CHEQUENO").truncated() + 1;
}

// Draws the frame and labels only; formAB, formCD and showVoucher place their values at matching
// fixed positions, so a row or column moved here must be moved there too.
void drawScreen(char book, bool docLabels) {
  Console& con = S().con();
  ui::DEE_SCR(titleOf(book));
  // A journal's box ends at row 8 because its line grid starts at row 11. Payments need one row
  // more than the rest for the name printed on the cheque.
  const int bottom = book == 'J' ? 8 : book == 'B' ? 15 : 14;
  con.DISPBOX(5, 6, bottom, 72, console::cp437::B_SINGLE);
  con.SAY(6, 8, "Voucher Date :");
  con.SAY(7, 17, "No. :");
  if (book == 'J') return;
  if (docLabels) {
    con.SAY(6, 43, "Doc. No. :");
    con.SAY(6, 56, "-");
  }
  if (book == 'A' || book == 'B') {
    con.SAY(7, 43, "Cheque No:");
    if (book == 'A') con.SAY(8, 42, "Bank Name :");
    con.SAY(9, 9, "Bank / Cash :");
    con.SAY(9, 29, "-");
    con.SAY(11, 15, "Party :");
    con.SAY(11, 29, "-");
    if (book == 'B') {
      con.SAY(13, 8, "Ch.Print Name:");
      con.SAY(14, 14, "Amount :");
    } else {
      con.SAY(13, 14, "Amount :");
    }
    return;
  }
  con.SAY(9, 15, "Party :");
  con.SAY(9, 29, "-");
  con.SAY(11, 9, book == 'C' ? "Cr.Note A/c :" : "Dr.Note A/c :");
  con.SAY(11, 29, "-");
  con.SAY(13, 14, "Amount :");
}

// The form of receipts and payments; false when left with Esc.
bool formAB(TRP& t, bool isNew) {
  Console& con = S().con();
  const char book = t.BOOK;
  GetList form(con);
  if (!isNew) newDateFields(form, 6, 23, t.BOOK, t.VDATE, t.VNO, t.NVDATE, t.NVNO);
  if (docNumbersOn()) {
    form.get(6, 54, t.DOCSERIES, "@!");
    form.get(6, 58, t.DOCNO, "99999");
  }
  // Fields are visited in the order they are added, not by screen row. The account on row 9 comes
  // before the cheque number on row 7 because the cheque's when block depends on BANKCASH.
  form.get(9, 23, t.BANKCASH, "99999").when(ui::SET_BANK_CASH).valid(ui::VAL_BANK_CASH).reader(ui::HELPREADER);
  // The account carried over from the last voucher shows its name before the field is reached.
  con.SAY(9, 31, accountName(t.BANKCASH));
  // Remembers the last number suggested, so a suggestion can be told from a typed number. If 1042
  // was suggested and the user goes back to pick a bank whose last cheque is 57, the field changes
  // to 58; a typed 2000 stays. It is captured by reference and must live until READMODAL returns.
  int64_t proposed = -1;
  form.get(7, 54, t.CHEQUENO, "999999999999999").when([&t, &proposed, book, isNew](Get& g) {
    // A cash voucher has no cheque.
    if (cashAccount(t.BANKCASH)) {
      refill(g, Value::number(0));
      return false;
    }
    if (isNew && book == 'B' && bankAccount(t.BANKCASH) && (t.CHEQUENO == 0 || t.CHEQUENO == proposed)) {
      proposed = nextChequeNo(book, t.BANKCASH);
      refill(g, Value::number(proposed));
    }
    return true;
  });
  if (book == 'A') form.get(8, 54, t.BANKNAME, "@!S18");
  accountField(form, 11, 23, t.ACCODE);
  if (book == 'B') form.get(13, 23, t.CHQPARTY, "@!");
  form.get(book == 'A' ? 13 : 14, 23, t.AMOUNT, "999999999.99").valid(positiveAmount);
  console::READMODAL(form);
  return con.LASTKEY() != console::K_ESC;
}

// The form of credit and debit notes; false when left with Esc.
bool formCD(TRP& t, bool isNew) {
  Console& con = S().con();
  GetList form(con);
  if (!isNew) newDateFields(form, 6, 23, t.BOOK, t.VDATE, t.VNO, t.NVDATE, t.NVNO);
  if (docNumbersOn()) {
    form.get(6, 54, t.DOCSERIES, "@!");
    form.get(6, 58, t.DOCNO, "99999");
  }
  accountField(form, 9, 23, t.ACCODE);
  // In these books BANKCASH holds the account labelled Cr.Note A/c or Dr.Note A/c. A new note
  // brings it over from the last one, so its name is shown at once.
  accountField(form, 11, 23, t.BANKCASH);
  con.SAY(11, 31, accountName(t.BANKCASH));
  form.get(13, 23, t.AMOUNT, "999999999.99").valid(positiveAmount);
  console::READMODAL(form);
  return con.LASTKEY() != console::K_ESC;
}

std::string sideName(char side) { return side == 'C' ? "Credit" : "Debit"; }

// The form of one journal line; false (the line unchanged) when left with Esc.
bool journalLineForm(TRP& t, size_t index) {
  Console& con = S().con();
  console::ScreenState saved(con, 11, 2, 16, 77);
  const std::string was = con.SETCOLOR("N/W,W/N");
  // The form edits a copy; the journal's own line changes only after the Esc test.
  JrnlLine w = t.aJrnl[index];
  con.DISPBOX(11, 2, 16, 77, console::cp437::B_SINGLE_FILL);
  con.SAY(12, 4, "A/c.  :       -");
  con.SAY(14, 4, "Amount:");
  con.SAY(15, 4, "Dr/Cr :");
  if (!trimBoth(w.account).empty()) con.SAY(12, 20, accountName(w.account));
  GetList form(con);
  accountField(form, 12, 12, w.account);
  form.get(14, 12, w.amount, "999999999.99")
      .when([&t, &w, index](Get& g) {
        if (index > 0 && w.amount.isZero()) {
          // What is left to balance line 1.
          Decimal left = t.aJrnl[0].amount;
          for (size_t i = 1; i < t.aJrnl.size(); ++i)
            if (i != index) left -= t.aJrnl[i].amount;
          if (left > zero2()) refill(g, Value(left.rescaled(2)));
        }
        return true;
      })
      .valid(positiveAmount);
  std::string side = sideName(index == 0 ? w.side : (t.aJrnl[0].side == 'C' ? 'D' : 'C'));
  if (index == 0) {
    form.listBox(15, 12, side, {"Debit", "Credit"}, "", 17, 20);
  } else {
    form.get(15, 12, side).when([](Get&) { return false; });
  }
  console::READMODAL(form);
  const bool escaped = con.LASTKEY() == console::K_ESC;
  // Restored ahead of the Esc test so that both ways out leave the old colour.
  con.SETCOLOR(was);
  if (escaped) return false;
  w.side = side == "Credit" ? 'C' : 'D';
  t.aJrnl[index] = w;
  // Line 1's side decides every other line's.
  if (index == 0)
    for (size_t i = 1; i < t.aJrnl.size(); ++i)
      if (!t.aJrnl[i].empty()) t.aJrnl[i].side = w.side == 'C' ? 'D' : 'C';
  return true;
}

struct JournalTotals {
  Decimal debit = zero2(), credit = zero2();
};
// Lines that count as empty are left out, just as toVoucher leaves them out of the save. Both sums
// are brought to two decimals before the grid compares them for balance.
JournalTotals journalTotals(const TRP& t) {
  JournalTotals s;
  for (const auto& l : t.aJrnl) {
    if (l.empty()) continue;
    (l.side == 'C' ? s.credit : s.debit) += l.amount;
  }
  s.debit = s.debit.rescaled(2);
  s.credit = s.credit.rescaled(2);
  return s;
}

// The line grid of the journal. New and edit: Enter or Space edits a line and then its bill-wise
// selection, Del blanks a line; Esc leaves when debits equal credits, or discards every line when
// the user gives up. View: only moving and Esc.
void journalGrid(TRP& t, EntryMode mode) {
  using namespace console;
  Console& con = S().con();
  const std::string was = con.SETCOLOR(S().OCOMPANY.XENTCOLOR.empty() ? std::string("N/W") : S().OCOMPANY.XENTCOLOR);
  con.DISPBOX(11, 1, 21, 79, cp437::B_DOUBLE);
  size_t index = 0;
  Browse b = TBROWSENEW(con, 12, 2, 20, 78);
  b.setColourSpec("N/W, W/N, W+/B, R+*/N, N/R+, B/W, W/B");
  b.setColSep(" \xB3 ");
  b.setHeadSep("\xCD\xD1\xCD");
  b.setFootSep("\xCD\xCF\xCD");
  b.setSource(arraySource(index, [&] { return t.aJrnl.size(); }));
  // The clamp keeps a column block from reading past the last line.
  auto cur = [&]() -> const JrnlLine& { return t.aJrnl[std::min(index, t.aJrnl.size() - 1)]; };
  b.addColumn(TBCOLUMNNEW("A/c. Name", [&] {
    return Value(cur().empty() ? std::string() : accountName(cur().account));
  }).width(35));
  b.addColumn(TBCOLUMNNEW("Debit", [&] { return Value(cur().side == 'D' ? cur().amount : zero2()); }).picture("99,99,99,999.99"));
  b.addColumn(TBCOLUMNNEW("Credit", [&] { return Value(cur().side == 'C' ? cur().amount : zero2()); }).picture("99,99,99,999.99"));
  b.addColumn(TBCOLUMNNEW("Sel", [] { return Value(std::string()); }).width(3));
  auto footings = [&] {
    const JournalTotals s = journalTotals(t);
    b.getColumn(2).footing(TRANSFORM(Value(s.debit), "99,99,99,999.99"));
    b.getColumn(3).footing(TRANSFORM(Value(s.credit), "99,99,99,999.99"));
    b.configure();
    b.invalidate();
  };
  footings();
  ui::ABRVERTSCROLLBAR(b);
  const bool changing = mode != EntryMode::View;
  while (true) {
    b.forceStable();
    ui::ABRVERTSCROLLBAR(b);
    const int key = con.INKEY(0);
    if (b.applyKey(key)) continue;
    if (key == K_ESC) {
      // A view may always be left; the balance is tested only where lines can change.
      if (!changing) break;
      const JournalTotals s = journalTotals(t);
      // A grid with no lines balances at 0.00 against 0.00, so Esc leaves it too; runVoucher then
      // stops at the zero amount.
      if (s.debit == s.credit) break;
      if (ALERT(con, "Debit & Credit Total is Invalid", {"Continue", "Abort"}) == 2) {
        // Blanking every line makes the voucher's amount zero, and that is how runVoucher learns
        // that nothing is to be saved.
        for (auto& l : t.aJrnl) l = JrnlLine{};
        break;
      }
      continue;
    }
    if ((key == K_ENTER || key == ' ') && changing) {
      // A line takes two steps. Enter on columns 1 to 3 opens the line form and moves to the Sel
      // column; Enter there opens the bill selection, then goes to column 1 of the next line. The
      // form's result is not used, so Esc in it also leads to Sel.
      if (b.colPos() < 4) {
        journalLineForm(t, index);
        b.setColPos(4);
      } else {
        JrnlLine& l = t.aJrnl[index];
        // An empty line has nothing to match with bills. Otherwise the selection gets the side
        // opposite to the line's: a credit line passes D.
        if (!l.empty())
          SEL_RP_BILL(mode, l.account, l.amount, l.bills, t.BOOK, t.VDATE, t.VNO, l.side == 'C' ? 'D' : 'C');
        b.setColPos(1);
        if (index + 1 < t.aJrnl.size()) b.down();
      }
      b.refreshAll();
      footings();
      continue;
    }
    if (key == K_DEL && changing) {
      if (ALERT(con, "Are You Sure To Delete The Entry ?", {"No", "Yes"}) == 2) {
        t.aJrnl[index] = JrnlLine{};
        b.refreshAll();
        footings();
      }
      continue;
    }
    if (key == K_F10) ui::CALCULATOR();
  }
  // A journal's amount is that of its first line; with that line empty it is zero, and runVoucher
  // will not save.
  t.AMOUNT = t.aJrnl[0].empty() ? zero2() : t.aJrnl[0].amount;
  con.SETCOLOR(was);
  // The Esc that closed the grid must not be read later as giving up the voucher.
  con.SETLASTKEY(0);
}

// The stored fields of a voucher, as the view shows them.
void showVoucher(const TRP& t) {
  Console& con = S().con();
  con.SAY(6, 23, console::TRANSFORM(t.VDATE, ""));
  con.SAY(7, 23, console::TRANSFORM(t.VNO, "999"));
  if (t.BOOK == 'J') return;
  // A voucher stored with a document number shows it even when the setting is now off. drawScreen
  // has then left the labels out, so they are drawn here.
  if (docNumbersOn() || trimBoth(t.DOCSERIES) != "" || t.DOCNO != 0) {
    con.SAY(6, 43, "Doc. No. :");
    con.SAY(6, 56, "-");
    con.SAY(6, 54, t.DOCSERIES);
    con.SAY(6, 58, console::TRANSFORM(t.DOCNO, "99999"));
  }
  if (t.BOOK == 'A' || t.BOOK == 'B') {
    con.SAY(7, 54, console::TRANSFORM(t.CHEQUENO, "999999999999999"));
    if (t.BOOK == 'A') con.SAY(8, 54, t.BANKNAME.substr(0, 18));
    con.SAY(9, 23, t.BANKCASH);
    con.SAY(9, 31, accountName(t.BANKCASH));
    con.SAY(11, 23, t.ACCODE);
    con.SAY(11, 31, accountName(t.ACCODE));
    if (t.BOOK == 'B') con.SAY(13, 23, t.CHQPARTY);
    con.SAY(t.BOOK == 'A' ? 13 : 14, 23, console::TRANSFORM(t.AMOUNT, "999999999.99"));
    return;
  }
  con.SAY(9, 23, t.ACCODE);
  con.SAY(9, 31, accountName(t.ACCODE));
  con.SAY(11, 23, t.BANKCASH);
  con.SAY(11, 31, accountName(t.BANKCASH));
  con.SAY(13, 23, console::TRANSFORM(t.AMOUNT, "999999999.99"));
}

// View (and the view before a delete): the fields, then the narration read-only.
void viewVoucher(TRP& t) {
  Console& con = S().con();
  showVoucher(t);
  // The journal grid waits for keys itself. The other books only paint their fields, so a key is
  // awaited before the narration covers the view.
  if (t.BOOK == 'J') {
    journalGrid(t, EntryMode::View);
  } else {
    ui::DISP_MESG("Press Any Key To Continue");
    con.INKEY(0);
    ui::DISP_MESG("");
  }
  ui::DISP_REMARKS(t.cREM);
}

// Runs one voucher in the mode; `defaults` carries the date, series and account to the next new
// voucher.
void runVoucher(char book, const Date& date, int no, RpMode mode, Defaults& defaults) {
  Console& con = S().con();
  // The key names the voucher as it is stored. It stays fixed through an edit, while NVDATE and
  // NVNO take the new date and number.
  const VoucherKey key{book, date, no};
  if (mode == RpMode::Print) {
    VCHRPRN(book, date, no);
    return;
  }
  TRP t;
  t.BOOK = book;
  // Declared at this level so that the lock taken by loadForScreen lasts through the form and the
  // save, not just the loading.
  posting::VoucherLock held;
  if (mode == RpMode::New) {
    t.VDATE = t.NVDATE = date;
    t.VNO = t.NVNO = no;
    t.DOCSERIES = defaults.docSeries;
    t.BANKCASH = defaults.bankCash;
  } else {
    auto loaded = loadForScreen<TRP>(key, held);
    if (!loaded) return;
    t = std::move(*loaded);
  }
  if (mode == RpMode::View || mode == RpMode::Delete) {
    viewVoucher(t);
    // The voucher has been shown in full before the question, and only the answer "Y" deletes it.
    if (mode == RpMode::Delete && ui::DELETE_OPT() == "Y") {
      auto gone = posting::deleteVoucher(key);
      ignoreFailure(gone.status(), "the posting core has told the user why the voucher stays");
    }
    return;
  }
  // New or edit.
  const bool isNew = mode == RpMode::New;
  const EntryMode em = isNew ? EntryMode::New : EntryMode::Edit;
  if (!isNew) showVoucher(t);
  bool entered;
  if (book == 'J') {
    // A new journal has no fields above its grid, as date and number were settled earlier. An edit
    // first asks for the new date, and Esc there skips the grid.
    entered = true;
    if (!isNew) {
      GetList form(con);
      newDateFields(form, 6, 23, t.BOOK, t.VDATE, t.VNO, t.NVDATE, t.NVNO);
      console::READMODAL(form);
      entered = con.LASTKEY() != console::K_ESC;
    }
    if (entered) journalGrid(t, em);
  } else if (book == 'A' || book == 'B') {
    entered = formAB(t, isNew);
  } else {
    entered = formCD(t, isNew);
  }
  if (!entered) return;
  if (book != 'J') {
    t.DRCR = std::string(1, TRP::sideOf(book));
    // The result is the side opposite to the party's own posting in toVoucher: D for receipts and
    // credit notes, C for payments and debit notes. DRCR alone will not do, because in receipts
    // and payments it is the bank account's side and in notes the party's.
    const char match = (book == 'A' || book == 'B') ? t.DRCR[0] : (t.DRCR[0] == 'C' ? 'D' : 'C');
    // A new voucher passes number 0 because it is not stored yet.
    SEL_RP_BILL(em, t.ACCODE, t.AMOUNT, t.aBILL, book, t.VDATE, isNew ? 0 : t.VNO, match, isNew);
  }
  ui::GET_REMARKS(t.cREM);
  // An abandoned or empty journal ends here too, since journalGrid leaves its amount at zero.
  if (con.LASTKEY() == console::K_ESC || !(t.AMOUNT > zero2())) return;
  if (ui::SAVE_RECORD() != 1) return;
  posting::Voucher v = t.toVoucher();
  // An edit passes both identities: key finds the stored voucher, and v carries the date and
  // number it is to have.
  Result<posting::SaveOutcome> saved = isNew ? (v.no = t.NVNO, posting::saveVoucher(v))
                                             : (v.date = t.NVDATE, posting::editVoucher(key, v));
  // Let go before the result is looked at, so a failed save does not keep the voucher locked and
  // printing runs without the lock.
  held.release();
  if (!saved.ok()) return;  // the posting core has told the user why
  // Reached only after a successful save, so an abandoned voucher leaves the defaults as they
  // were. Date and number come from the outcome's key, which names the voucher as saved.
  defaults.date = saved->key.date;
  defaults.docSeries = t.DOCSERIES;
  defaults.bankCash = t.BANKCASH;
  if (trimBoth(S().OCOMPANY.XVOUCHERPRINT) == "Y") VCHRPRN(book, saved->key.date, saved->key.no);
}

}  // namespace

// A half-filled line counts as empty too: an account without an amount, or an amount without an
// account, is neither totalled nor saved.
bool JrnlLine::empty() const { return trimBoth(account).empty() || amount.isZero(); }

// Gives the side stored in DRCR, which is that of the first posting toVoucher makes: the bank or
// cash account's for receipts and payments, the party's for notes.
char TRP::sideOf(char book) {
  switch (book) {
    case 'A': return 'D';
    case 'B': return 'C';
    case 'C': return 'C';
    default: return 'D';
  }
}

// Turns the screen's object into rows, bill lists and postings. Postings come in mirrored pairs,
// each account against the other with opposite sides and the same amount, so the voucher balances
// pair by pair.
posting::Voucher TRP::toVoucher() const {
  posting::Voucher v;
  v.book = BOOK;
  v.date = NVDATE;
  v.no = NVNO;
  v.narration = cREM;
  const Decimal amount = AMOUNT.rescaled(2);
  if (BOOK == 'J') {
    const std::string main = padRight(aJrnl[0].account, 5);
    for (const auto& l : aJrnl) {
      if (l.empty()) continue;
      const std::string side(1, l.side == 'C' ? 'C' : 'D');
      v.rows.push_back({{"ACCODE", Value(padRight(l.account, 5))}, {"AMOUNT", Value(l.amount.rescaled(2))}, {"DRCR", Value(side)}});
      if (!l.bills.empty()) v.bills.push_back({padRight(l.account, 5), l.bills});
      if (padRight(l.account, 5) == main) continue;
      v.postings.push_back({padRight(l.account, 5), main, l.side == 'C' ? 'C' : 'D', l.amount.rescaled(2)});
      v.postings.push_back({main, padRight(l.account, 5), l.side == 'C' ? 'D' : 'C', l.amount.rescaled(2)});
    }
    return v;
  }
  v.rows.push_back({{"DOCSERIES", Value(padRight(DOCSERIES, 1))},
                    {"DOCNO", Value::number(DOCNO)},
                    {"BANKCASH", Value(padRight(BANKCASH, 5))},
                    {"ACCODE", Value(padRight(ACCODE, 5))},
                    {"DRCR", Value(std::string(1, sideOf(BOOK)))},
                    {"AMOUNT", Value(amount)},
                    {"CHEQUENO", Value::number(CHEQUENO)},
                    {"CHQPARTY", Value(CHQPARTY)},
                    {"BANKNAME", Value(BANKNAME)}});
  const std::string bank = padRight(BANKCASH, 5), party = padRight(ACCODE, 5);
  // A receipt of 500.00 debits the bank account and credits the party; a payment does the reverse.
  // A credit note credits the party and a debit note debits it, each against the note account.
  switch (BOOK) {
    case 'A': v.postings = {{bank, party, 'D', amount}, {party, bank, 'C', amount}}; break;
    case 'B': v.postings = {{bank, party, 'C', amount}, {party, bank, 'D', amount}}; break;
    case 'C': v.postings = {{party, bank, 'C', amount}, {bank, party, 'D', amount}}; break;
    default: v.postings = {{party, bank, 'D', amount}, {bank, party, 'C', amount}}; break;
  }
  if (!aBILL.empty()) v.bills.push_back({party, aBILL});
  return v;
}

// Reads back what toVoucher wrote. New and old date and number start out equal, so an edit that
// leaves the date alone keeps both. A field that is absent or of another type becomes blanks or
// zero instead of an error.
Result<TRP> TRP::fromVoucher(const posting::Voucher& v) {
  TRP t;
  t.BOOK = v.book;
  t.VDATE = t.NVDATE = v.date;
  t.VNO = t.NVNO = v.no;
  t.cREM = v.narration;
  auto field = [](const posting::FieldValues& row, const char* name) -> Value {
    for (const auto& [n, val] : row)
      if (n == name) return val;
    return Value();
  };
  auto text = [&](const posting::FieldValues& row, const char* name, size_t width) {
    Value x = field(row, name);
    return padRight(x.type() == 'C' ? x.str() : std::string(), width);
  };
  auto number = [&](const posting::FieldValues& row, const char* name) {
    Value x = field(row, name);
    return x.type() == 'N' ? x.num() : Decimal();
  };
  auto billsOf = [&](const std::string& party) {
    for (const auto& b : v.bills)
      if (padRight(b.party, 5) == padRight(party, 5)) return b.list;
    return posting::BillList{};
  };
  if (v.rows.empty()) return Status(Code::NotFound, "The voucher has no rows");
  if (v.book == 'J') {
    // Refused as a whole, because a journal loaded in part would lose its remaining lines on the
    // next save. The test also keeps the loop below within aJrnl.
    if (v.rows.size() > kJournalLines) return Status(Code::Invalid, "The journal has more lines than the screen holds");
    for (size_t i = 0; i < v.rows.size(); ++i) {
      JrnlLine& l = t.aJrnl[i];
      l.account = text(v.rows[i], "ACCODE", 5);
      l.amount = number(v.rows[i], "AMOUNT").rescaled(2);
      l.side = text(v.rows[i], "DRCR", 1) == "C" ? 'C' : 'D';
      l.bills = billsOf(l.account);
    }
    t.AMOUNT = t.aJrnl[0].amount;
    return t;
  }
  // These books keep everything in one row, the single one toVoucher writes.
  const auto& row = v.rows.front();
  t.DOCSERIES = text(row, "DOCSERIES", 1);
  t.DOCNO = number(row, "DOCNO").truncated();
  t.BANKCASH = text(row, "BANKCASH", 5);
  t.ACCODE = text(row, "ACCODE", 5);
  t.DRCR = text(row, "DRCR", 1);
  t.AMOUNT = number(row, "AMOUNT").rescaled(2);
  t.CHEQUENO = number(row, "CHEQUENO").truncated();
  t.CHQPARTY = text(row, "CHQPARTY", 40);
  t.BANKNAME = text(row, "BANKNAME", 30);
  t.aBILL = billsOf(t.ACCODE);
  return t;
}

// Runs one given voucher and returns, as the browse needs. A new voucher passed with number 0
// takes the next number of its book on that date. ScreenState puts the caller's screen back at the
// end.
void RPENT(char book, const Date& date, int no, RpMode mode) {
  Console& con = S().con();
  console::ScreenState saved(con);
  Defaults defaults = lastVoucherDefaults(book);
  drawScreen(book, docNumbersOn());
  if (mode == RpMode::New && no == 0) no = posting::nextVoucherNo(book, date);
  runVoucher(book, date, no, mode, defaults);
}

// Keeps asking for vouchers until askVoucher returns nothing. The defaults live outside the loop,
// so each saved voucher hands its series and account to the next new one.
void RPENT(char book) {
  Console& con = S().con();
  console::ScreenState saved(con);
  Defaults defaults = lastVoucherDefaults(book);
  Date date = defaults.date;
  while (true) {
    drawScreen(book, docNumbersOn());
    // The date goes in by reference, so a date typed here is the one offered the next time round.
    const auto chosen = askVoucher(book, date, 6, 23, true);
    if (!chosen) return;
    runVoucher(book, chosen->date, chosen->no, static_cast<RpMode>(chosen->mode), defaults);
    // Every lock of the voucher is let go before the next one is asked for.
    ui::reportFailure(S().ws().DBUNLOCKALL());
    // The next voucher starts on the date of the one just saved, or else the one just typed.
    if (chosen->mode == 0 && !defaults.date.empty()) date = defaults.date;
  }
}

}  // namespace bahi::vouchers
