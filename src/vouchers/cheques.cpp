/*
 * Keeps the cheque layouts of the banks and prints a voucher's cheques with them. DEFCHQUE browses
 * the CHEQUE table and opens DEF_CHEQUE or DEL_CHEQUE over it; edits and deletes run under a
 * record lock that the browse takes and releases. The form works on a TCheque copy, so the table
 * is untouched until the save is confirmed. For printing, chequePages goes from the voucher rows
 * in RPDee to the bank's layout code in Acmast and on to the layout in CHEQUE, and turns the
 * stored positions into places on the sheet; CHQPRINT then passes these pages to drawCheques on an
 * open printer.
 */
#include "vouchers/cheques.h"

#include <functional>
#include <map>
#include <utility>

#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "print/printing.h"
#include "session/session.h"
#include "store/retry.h"
#include "ui/allocation_lock.h"
#include "ui/browse_helpers.h"
#include "ui/formatters.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/values.h"
#include "vouchers/voucher_print.h"

namespace bahi::vouchers {

using console::Console;
using console::Get;

namespace {

constexpr const char* kAlias = "CHEQUE";
// The largest code that the four-digit picture of the form's code field can hold.
constexpr int kMaxBankCode = 9999;

// One item of the layout form: its label and the fields of its positions (width "" for none).
struct LayoutRow {
  int row;
  const char* label;
  const char* x;
  const char* y;
  const char* width;
};
// This table drives the form, TCheque::load and the blank layout of a new record. The field names
// must be the prefixes used in chequePages followed by X or Y, since the printing looks them up by
// that name. The last row is no printed item: its two fields are the offset added to the others.
constexpr LayoutRow kLayoutRows[] = {
    {8, "Date :", "DATEX", "DATEY", ""},
    {9, "Party Name :", "NAMEX", "NAMEY", ""},
    {10, "Amt. Words :", "AMTWX", "AMTWY", "AMTWW"},
    {11, "  2nd Line :", "AMTW2X", "AMTW2Y", ""},
    {12, "Amt. Figure:", "AMTX", "AMTY", ""},
    {13, "Comp. Name :", "COMPNAMEX", "COMPNAMEY", ""},
    {14, "Salutation :", "STATUSX", "STATUSY", ""},
    {15, "A/c. Payee :", "ACPAYEEX", "ACPAYEEY", ""},
    {19, "Date :", "CDATEX", "CDATEY", ""},
    {20, "Party Name :", "CNAMEX", "CNAMEY", ""},
    {21, "Amt. Words :", "CAMTWX", "CAMTWY", "CAMTWW"},
    {22, "Amt. Figure:", "CAMTX", "CAMTY", ""},
    {23, "Chq.Size   :", "TOPXPOS", "TOPPOS", ""},
};

// A layout as the form edits it.
struct TCheque {
  int64_t BANKCODE = 0;
  std::string BANKNAME = std::string(40, ' ');
  std::map<std::string, Decimal> pos;  // every position and width field by name

  // Reads the record the table stands on, so the caller must have positioned it first. Empty names
  // in kLayoutRows are skipped and get no entry in pos.
  void load(engine::Table& t) {
    BANKCODE = t.getNum("BANKCODE").truncated();
    BANKNAME = t.getStr("BANKNAME");
    for (const LayoutRow& r : kLayoutRows)
      for (const char* f : {r.x, r.y, r.width})
        if (*f) pos[f] = t.getNum(f);
  }
};

// Writes into the current record, which the caller must hold locked. It stops at the first field
// that fails, so a failure can leave the record partly written; appendLayout removes such a
// record.
Status putLayout(engine::Table& t, const TCheque& c) {
  BAHI_TRY(t.put("BANKCODE", engine::Value::number(c.BANKCODE)));
  BAHI_TRY(t.put("BANKNAME", engine::Value(c.BANKNAME)));
  for (const auto& [name, value] : c.pos) BAHI_TRY(t.put(name, engine::Value(value.rescaled(3))));
  return OkStatus();
}

// Whether a layout with the code exists (the tag BankCode is made current).
Result<bool> codeTaken(engine::Table& t, int64_t code) {
  // Changes both the order and the position of the table. On a hit the table stays on the layout
  // found, which chequePages uses to load it; other callers must return to their own record
  // themselves.
  BAHI_TRY(t.setOrder("BankCode"));
  BAHI_TRY(ui::seekExact(t, engine::Value::number(code)));
  return t.found();
}

// The highest code + 1; 0 when the next would not fit.
int64_t nextCode(engine::Table& t) {
  // With BankCode current, the bottom record has the highest code: 12 there gives 13, and an empty
  // table gives 1. After 9999 the result is 0, which refuseTakenCode does not accept. The number
  // is a proposal only, as no lock is held here.
  if (!t.setOrder("BankCode").ok() || !t.goBottom().ok() || t.eof()) return 1;
  const int64_t next = t.getNum("BANKCODE").truncated() + 1;
  return next > kMaxBankCode ? 0 : next;
}

// Returns true when the code may be used, that is, when it lies in 1..9999 and no layout has it. A
// code out of range keeps the cursor in the field without a message; a taken one is told.
bool refuseTakenCode(Get& g, int64_t code) {
  if (code < 1 || code > kMaxBankCode) return false;
  ui::AliasScope scope(kAlias);
  if (!scope) return false;
  Result<bool> taken = codeTaken(*scope.table(), code);
  if (!ui::reportFailure(taken.status())) return false;
  if (*taken) {
    console::ALERT(g.console(), kBankCodeExists);
    return false;
  }
  return true;
}

// Appends the new layout, the code checked again under the allocation lock so that two users
// adding the same code cannot both store it.
bool appendLayout(engine::Table& t, const TCheque& c) {
  // Held until the function returns, so it covers the second check, the append and the flush.
  // Without it another user could store the same code between the check and the append.
  ui::AllocationLock lock(t);
  if (!lock.acquire()) return false;
  Result<bool> taken = codeTaken(t, c.BANKCODE);
  if (!ui::reportFailure(taken.status())) return false;
  if (*taken) {
    console::ALERT(S().con(), kBankCodeExists);
    return false;
  }
  if (!ui::reportRetried(appendWithRetry(t))) return false;
  // Noted right after the append, because the lock on the new record is released by its number
  // further down.
  const uint32_t rec = t.recNo();
  Status st = putLayout(t, c);
  // Flushed while the locks are still held, so that the code is written out before another user's
  // check can run under the allocation lock.
  if (st.ok()) st = t.flush();
  if (!st.ok()) {
    // A record that could not be written whole is not left behind as a layout.
    ignoreFailure(t.remove(), "the write failure that matters is told below");
  }
  // The unlock runs in either case, being in the initialiser of the if; its status is kept only
  // when nothing failed before, so the first failure is the one reported.
  if (Status u = t.unlockRecord(rec); st.ok()) st = u;
  return ui::reportFailure(st);
}

// Goes back to the record by number, so the result does not depend on where the table was left
// while the form was open.
bool rewriteLayout(engine::Table& t, uint32_t rec, const TCheque& c) {
  if (!ui::reportFailure(t.goTo(rec))) return false;
  // The browse holds the record's lock while it is edited; the lock is taken again when the form
  // was opened without it.
  const bool held = t.isLocked(rec);
  if (!held && !ui::reportRetried(lockRecordWithRetry(t, rec))) return false;
  Status st = putLayout(t, c);
  // A lock found on entry belongs to the caller and stays; the browse releases it itself after the
  // form closes.
  if (!held) {
    if (Status u = t.unlockRecord(rec); st.ok()) st = u;
  }
  return ui::reportFailure(st);
}

// Hands the new code to the look-up field that opened the form and sets its exit state to Enter,
// so the field is left as if the code had been typed there. Without a field it does nothing.
void fillLookupField(Get* field, int64_t code) {
  if (!field) return;
  field->varPut(console::Value(Decimal::fromInt(code)));
  field->updateBuffer();
  field->display();
  field->setExitState(console::GetExit::Enter);
}

}  // namespace

// ---------------------------------------------------------------- the form

void DEF_CHEQUE(ui::FormMode mode, Get* field) {
  Console& con = S().con();
  ui::AliasScope scope(kAlias);
  if (!scope) return;
  engine::Table& t = *scope.table();
  // There is no record to edit at the end of the table; adding works there too.
  if (mode == ui::FormMode::Edit && t.eof()) return;
  const uint32_t rec = mode == ui::FormMode::Edit ? t.recNo() : 0;
  TCheque c;
  if (mode == ui::FormMode::Edit) {
    c.load(t);
  } else {
    // Every position is set to zero first, so an item left untouched in the form counts as not
    // printed.
    c.BANKCODE = nextCode(t);
    for (const LayoutRow& r : kLayoutRows)
      for (const char* f : {r.x, r.y, r.width})
        if (*f) c.pos[f] = Decimal::fromUnits(0, 3);
  }
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope f2(con, console::K_F2, {});
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  con.DISPBOX(3, 11, 24, 68, console::cp437::B_SINGLE_FILL);
  for (int row : {6, 16, 18}) con.SAY(row, 11, "\xC6" + std::string(56, '\xCD') + "\xB5");
  con.SAY(4, 19, "Code :");
  con.SAY(5, 19, "Name : 123456789 123456789 123456789 123456789");
  con.SAY(7, 14, "Main");
  con.SAY(7, 25, "X Position    Y Position     Width");
  con.SAY(17, 14, "Counter    X Position    Y Position     Width");
  for (const LayoutRow& r : kLayoutRows) con.SAY(r.row, 13, r.label);

  console::GetList form(con);
  // The code can be entered only for a new layout. In an edit the field is passed over, so the
  // record's own code is not refused as already taken.
  form.get(4, 26, c.BANKCODE, "9999")
      .when([mode](Get&) { return mode == ui::FormMode::Add; })
      .valid([&c](Get& g) { return refuseTakenCode(g, c.BANKCODE); });
  form.get(5, 26, c.BANKNAME, "@!").valid([&c](Get&) { return !trimBoth(c.BANKNAME).empty(); });
  for (const LayoutRow& r : kLayoutRows) {
    // The three fields of a row stand at columns 26, 39 and 52. The column advances for an empty
    // name too, which keeps the widths under their heading. The form keeps references into c.pos;
    // the entries of a std::map do not move, so they stay valid.
    int col = 26;
    for (const char* f : {r.x, r.y, r.width}) {
      if (*f) form.get(r.row, col, c.pos[f], "999.999").valid(ui::notNegative);
      col += 13;
    }
  }
  console::READMODAL(form);
  // Leaving with Esc, or not confirming the save, drops the copy and leaves the table as it was.
  if (con.LASTKEY() == console::K_ESC) return;
  if (ui::SAVE_RECORD() != 1) return;
  const bool stored = mode == ui::FormMode::Add ? appendLayout(t, c) : rewriteLayout(t, rec, c);
  if (!stored) return;
  // The look-up field is filled after the commit, so it never receives a code whose storing
  // failed.
  if (!ui::reportFailure(S().ws().DBCOMMITALL())) return;
  if (mode == ui::FormMode::Add) fillLookupField(field, c.BANKCODE);
}

void DEL_CHEQUE() {
  Console& con = S().con();
  ui::AliasScope scope(kAlias);
  if (!scope) return;
  engine::Table& t = *scope.table();
  if (t.eof()) return;
  // ALERT returns the position of the choice, 2 for "Yes"; "No" and Esc both end the deletion.
  if (console::ALERT(con, "Do You Want To Delete Cheque Setup", {"No", "Yes"}, "N/W,W/N") != 2) return;
  if (console::ALERT(con, "Are You Sure To Delete ?", {"No", "Yes"}, "N/W,W/N") != 2) return;
  const uint32_t rec = t.recNo();
  // Under the browse the record is locked already. Called from elsewhere, the function takes the
  // lock for the deletion and gives it back.
  const bool held = t.isLocked(rec);
  if (!held && !ui::reportRetried(lockRecordWithRetry(t, rec))) return;
  Status st = t.remove();
  if (!held) {
    if (Status u = t.unlockRecord(rec); st.ok()) st = u;
  }
  if (st.ok()) st = S().ws().DBCOMMITALL();
  ui::reportFailure(st);
}

// ---------------------------------------------------------------- the browse

void DEFCHQUE() {
  Console& con = S().con();
  ui::AliasScope scope(kAlias);
  if (!scope) {
    console::ALERT(con, "The CHEQUE table is not open.");
    return;
  }
  engine::Table& t = *scope.table();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope f2(con, console::K_F2, {});
  if (!ui::reportFailure(t.setOrder("BankName"))) return;
  ui::reportFailure(t.goTop());
  ui::DEE_SCR("CHEQUE SETUP");
  const std::string legend = "Ins : Add New     Alt-E : Edit     Del : Delete";
  con.SAY(22, ui::CENTRE_STR(legend, 80), legend);
  // The browse stands on a shadow one row down and two columns right.
  con.SETCOLOR("N/N");
  con.SCROLL(5, 17, 20, 67);
  con.SETCOLOR("W/W");
  con.SCROLL(4, 15, 19, 65);
  engine::Table* tp = &t;
  console::Browse b = ui::TBROWSEFW({}, {}, {}, {});
  b.setBounds(4, 15, 19, 65);
  b.setColourSpec("N/W,W/N");
  b.addColumn(console::TBCOLUMNNEW("Bank;Code", [tp] {
                return console::Value(tp->eof() ? Decimal() : tp->getNum("BANKCODE"));
              }).picture("9999"));
  b.addColumn(console::TBCOLUMNNEW("Bank;Name", [tp] {
    return console::Value(tp->eof() ? std::string(40, ' ') : tp->getStr("BANKNAME"));
  }));
  // Restores the browse after a form: checking a code leaves the table on the BankCode order and
  // on another record. Record 0 means the table was empty and goes to the top. If the record has
  // been deleted, the next one is shown, or the last one when none follows.
  auto backTo = [&](uint32_t rec) {
    ui::reportFailure(S().ws().DBSELECTAREA(kAlias));
    ui::reportFailure(t.setOrder("BankName"));
    ui::reportFailure(rec ? t.goTo(rec) : t.goTop());
    if (t.eof() || t.deleted()) {
      Status moved = t.skip(1);
      if (moved.ok() && t.eof()) moved = t.goBottom();
      ui::reportFailure(moved);
    }
    ui::DBSTABILIZE(b);
  };
  // Runs an action on the current record under its lock. The record number is taken beforehand, as
  // the action may move the table, and both the unlocking and the return to the row need it.
  auto underLock = [&](const std::function<void()>& action) {
    if (t.eof()) return;
    const uint32_t rec = t.recNo();
    if (!ui::LOCK_FILE(kAlias)) {
      console::ALERT(con, ui::kLockFailed);
      return;
    }
    action();
    ignoreFailure(t.unlockRecord(rec), "a record deleted or released meanwhile has no lock left to release");
    backTo(rec);
  };
  while (true) {
    b.forceStable();
    int key;
    {
      ui::OwnKeys own(con, {console::K_ALT_E});
      key = con.INKEY(0);
    }
    // Keys that the standard browse handling takes are finished here; the tests below see the
    // rest.
    if (ui::STDMETH(b, key)) continue;
    if (key == console::K_ESC) break;
    if (key == console::K_INS) {
      const uint32_t rec = t.eof() ? 0 : t.recNo();
      DEF_CHEQUE(ui::FormMode::Add);
      backTo(rec);
    } else if (key == console::K_ALT_E) {
      underLock([] { DEF_CHEQUE(ui::FormMode::Edit); });
    } else if (key == console::K_DEL) {
      underLock([] { DEL_CHEQUE(); });
    }
  }
}

// ---------------------------------------------------------------- printing

Result<std::vector<ChequePage>> chequePages(char book, const Date& date, int no) {
  struct Row {
    std::string bankCash, account, party;
    Decimal amount;
  };
  // The voucher's rows are copied out first, so the scope on RPDee is closed before the other two
  // tables are visited for each row.
  std::vector<Row> rows;
  {
    ui::AliasScope scope("RPDee");
    if (!scope) return Status(Code::NotFound, "The RPDee table is not open.");
    engine::Table& t = *scope.table();
    const std::string key = posting::VoucherKey{book, date, no}.text();
    BAHI_TRY(t.setOrder("VNo"));
    BAHI_TRY(ui::seekExact(t, engine::Value(key)));
    while (t.found() && !t.eof()) {
      BAHI_ASSIGN_OR_RETURN(std::string k, t.currentKey("VNo"));
      // The rows of one voucher are adjacent in the VNo order, so the first different key ends the
      // reading.
      if (k != key) break;
      rows.push_back({t.getStr("BANKCASH"), t.getStr("ACCODE"), trimBoth(t.getStr("CHQPARTY")), t.getNum("AMOUNT")});
      BAHI_TRY(t.skip(1));
    }
  }
  const TCompany& co = S().OCOMPANY;
  std::vector<ChequePage> pages;
  for (const Row& r : rows) {
    int64_t bankCode = 0;
    std::string accountName;
    {
      ui::AliasScope scope("Acmast");
      if (!scope) return Status(Code::NotFound, "The Acmast table is not open.");
      engine::Table& t = *scope.table();
      BAHI_TRY(t.setOrder("AcCode"));
      // The row's bank or cash account gives the layout code; the other account gives the name,
      // printed as the payee when the row has no cheque party of its own.
      BAHI_TRY(ui::seekExact(t, engine::Value(r.bankCash)));
      if (t.found()) bankCode = t.getNum("BANKCODE").truncated();
      BAHI_TRY(ui::seekExact(t, engine::Value(r.account)));
      if (t.found()) accountName = trimBoth(t.getStr("ACNAME"));
    }
    // An account without a layout code, or with a code that has no layout, yields no page; the
    // other rows still get theirs.
    if (bankCode == 0) continue;
    TCheque layout;
    {
      ui::AliasScope scope(kAlias);
      if (!scope) return Status(Code::NotFound, "The CHEQUE table is not open.");
      BAHI_ASSIGN_OR_RETURN(bool found, codeTaken(*scope.table(), bankCode));
      if (!found) continue;
      layout.load(*scope.table());
    }
    const std::string party = r.party.empty() ? accountName : r.party;
    const std::string words = trimBoth(ui::AMT_WORDS(r.amount));
    const std::string figure = console::TRANSFORM(r.amount, "99,99,99,999.99");
    // The main part prints the words in two lines broken at 60 characters, while the counter part
    // gets the whole text in one item.
    auto trimmedLine = [&](int line) { return trimBoth(console::MEMOLINE(words, 60, line)); };
    const std::pair<const char*, std::string> items[] = {
        {"DATE", date.dmy()},
        {"NAME", party},
        {"AMTW", trimmedLine(1)},
        {"AMTW2", trimmedLine(2)},
        {"AMT", figure},
        {"COMPNAME", "For, " + trimBoth(co.XCONAME)},
        {"STATUS", trimBoth(co.XSTATUS)},
        {"ACPAYEE", "A/c. Payee"},
        {"CDATE", date.dmy()},
        {"CNAME", party},
        {"CAMTW", words},
        {"CAMT", figure},
    };
    // The offset moves the whole cheque on the sheet. With TOPXPOS 10, TOPPOS 5, DATEX 15.5 and
    // DATEY 1.2 the date is drawn at row 6.2, column 25.5.
    const double top = layout.pos["TOPPOS"].toDouble();
    const double left = layout.pos["TOPXPOS"].toDouble();
    ChequePage page;
    for (const auto& [prefix, text] : items) {
      const Decimal x = layout.pos[std::string(prefix) + "X"];
      const Decimal y = layout.pos[std::string(prefix) + "Y"];
      // Tested before the offset is added, otherwise an unplaced item would land on the cheque's
      // corner. An item with just one coordinate at 0 is still printed.
      if (x.isZero() && y.isZero()) continue;
      page.push_back({y.toDouble() + top, x.toDouble() + left, text});
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

// The printer must have its document started. A new page is asked for between cheques, not before
// the first, so three cheques call NEWPAGE twice.
void drawCheques(WIN32PRN& prn, const std::vector<ChequePage>& pages) {
  prn.SETFONT("Lucida Console", 8, {30, 3});
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) prn.NEWPAGE();
    for (const ChequeItem& item : pages[i]) prn.CmSay(item.row, item.col, item.text);
  }
}

void CHQPRINT(char book, const Date& date, int no) {
  Console& con = S().con();
  // The pages are worked out before a printer is chosen, so a voucher without a layout ends with a
  // message and starts no print job.
  Result<std::vector<ChequePage>> pages = chequePages(book, date, no);
  if (!ui::reportFailure(pages.status())) return;
  if (pages->empty()) {
    console::ALERT(con, kNoChequeLayout);
    return;
  }
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING CHEQUES **");
  print::PrinterChoice choice = print::graphicsPrinters();
  std::string printer = choice.defaultName;
  {
    console::GetList form(con);
    form.listBox(15, 40, printer, choice.names, "Sel. Printer :", 20, 65, S().OCOMPANY.XDLISTCOLOR);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  WIN32PRN prn(printer);
  // The page settings are made before CREATE, which sets up the printer with them.
  prn.Landscape = true;
  prn.FormType = WIN32PRN::kA4;
  prn.Copies = 1;
  if (!prn.CREATE()) {
    print::tellUser("Cannot Create Printer" + (prn.message().empty() ? std::string() : ";" + prn.message()));
    return;
  }
  if (!prn.STARTDOC("Cheque Printing")) {
    print::tellUser("StartDoc() Failed" + (prn.message().empty() ? std::string() : ";" + prn.message()));
    prn.DESTROY();
    return;
  }
  drawCheques(prn, *pages);
  const bool ended = prn.ENDDOC();
  // A printed cheque needs no word; a kept PDF or a refusal is told with the file's name.
  if (!ended || printer == WIN32PRN::kPdfPrinter) print::tellUser(prn.message());
  prn.DESTROY();
}

}  // namespace bahi::vouchers
