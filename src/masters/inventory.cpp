// The inventory and tax masters: items, item groups, godowns and tax classes. Their codes are
// always the highest code + 1, shown but never typed, and settled again when the record is
// appended.
#include "console/toolkit.h"
#include "masters/master_common.h"
#include "masters/masters.h"
#include "session/session.h"
#include "store/company_files.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi::masters {

using console::Console;
using console::Get;

namespace {


// A look-up that does not give a character value becomes an empty string, so callers can draw or
// cut the result without testing it.
std::string nameOf(const std::string& code, const char* alias, const char* tag, const char* field) {
  engine::Value v = ui::RET_FILE(engine::Value(code), alias, tag, field);
  return v.type() == 'C' ? v.str() : std::string();
}

// Seeks the code in the master (tag made current inside the scope) and keeps the record current.
bool seekCode(const char* alias, const char* tag, const std::string& code) {
  // A table that is not open counts as a code not found.
  engine::Table* t = S().ws().area(alias);
  return t && codeExists(*t, tag, code);
}

// The first step of every save: the record to write (appended under the code lock in mode 0, the current
// record in mode 1), locked. Returns its record number, 0 when nothing can be written.
uint32_t recordToWrite(ui::FormMode mode, const char* alias, const char* tag, const char* codeField, int width,
                       std::string& code) {
  engine::Table* t = S().ws().area(alias);
  if (!t) return 0;
  // code goes in as the number shown on the form and comes back as the number really stored. If 12
  // was proposed and another user saved 12 first, the caller gets 13 and must use that from here
  // on.
  if (mode == ui::FormMode::Add) {
    std::optional<std::string> taken = takeCodeAndAppend(alias, tag, codeField, width, padRight(code, width));
    if (!taken) return 0;
    code = *taken;
    return t->recNo();
  }
  // An edit finds its record by code instead of relying on the table's position, which look-ups
  // and name checks may have changed while the form was open.
  if (!codeExists(*t, tag, code)) return 0;
  const uint32_t rec = t->recNo();
  // The record stays locked on return; the caller must end with finishWrite on every path, or the
  // lock remains.
  return lockRecord(*t, rec) ? rec : 0;
}

// The last step of every save: the record written (its lock released) and the tables made
// durable; false, after telling the user, when the disk refused.
bool finishWrite(const char* alias, uint32_t rec) {
  // The commit is tried even when the unlock failed, and the earlier of the two failures is the
  // one reported.
  engine::Table* t = S().ws().area(alias);
  Status st = t ? t->unlockRecord(rec) : OkStatus();
  if (Status committed = S().ws().DBCOMMITALL(); st.ok()) st = committed;
  return ui::reportFailure(st);
}

// The record of the code, locked (with the retry question), deleted and written away; the
// deletion questions and refusals come before this.
void removeByCode(const char* alias, const char* tag, const std::string& code) {
  ui::AliasScope scope(alias);
  if (!scope || !seekCode(alias, tag, code)) return;
  engine::Table& t = *scope.table();
  const uint32_t rec = t.recNo();
  if (!lockRecord(t, rec)) return;
  // A failed deletion is reported, but the code goes on to finishWrite because the record is still
  // locked.
  ui::reportFailure(t.remove());
  finishWrite(alias, rec);
}

// The read of a Y/N field: any other letter is refused and the field stays.
bool yesNo(Get& g) {
  const std::string v = trimBoth(g.varGet().str());
  // Only capitals pass; the "@!" picture on these fields turns typed letters into capitals. A
  // blank is refused too.
  return v == "Y" || v == "N";
}

// INKEY(0) waits without a time limit. The view screens call this last, so their saved screen is
// put back only after the key.
void pressAnyKey() {
  ui::DISP_MESG("Press Any Key To Continue.");
  S().con().INKEY(0);
  ui::DISP_MESG("");
}

// At end of file the blanks keep the column as wide as it is with data.
std::string fieldStr(engine::Table* t, const char* f, size_t w) {
  return t->eof() ? std::string(w, ' ') : t->getStr(f);
}

}  // namespace

// "VAT" is padded to six characters, the length of "O.G.S.", so one text covers the other when
// drawn in the same place. A type other than C or V gives an empty text.
std::string RET_TAXTYPE(const std::string& type) {
  if (type == "C") return "O.G.S.";
  if (type == "V") return "VAT   ";
  return "";
}

// ================================================================ items

void TItem::Init(ui::FormMode mode, const std::string& code) {
  *this = TItem();
  // The character members are blanks of full field width, which is also the room the form gives
  // for typing. These defaults remain when the code is not found below.
  ITEMCODE = std::string(5, ' ');
  ITEMNAME = std::string(40, ' ');
  PARTCODE = std::string(20, ' ');
  HSNCODE = std::string(10, ' ');
  ITMGRPCODE = VTAXNO = OTAXNO = UNIT = std::string(5, ' ');
  STOCKFLAG = "Y";
  if (mode == ui::FormMode::Add) {
    // The proposed code is for display; recordToWrite settles the real one when the item is saved.
    ITEMCODE = proposeCode("Item", "ItemCode", "ITEMCODE", 5);
    return;
  }
  ui::AliasScope scope("Item");
  // The seek leaves the item current, and the reads below depend on that. The code is padded to
  // five characters to match the key.
  if (!scope || !seekCode("Item", "ItemCode", padRight(code, 5))) return;
  engine::Table& t = *scope.table();
  ITEMCODE = t.getStr("ITEMCODE");
  ITEMNAME = t.getStr("ITEMNAME");
  PARTCODE = t.getStr("PARTCODE");
  HSNCODE = t.getStr("HSNCODE");
  ITMGRPCODE = t.getStr("ITMGRPCODE");
  UNIT = t.getStr("UNIT");
  OPQTY = t.getNum("OPQTY");
  CLQTY = t.getNum("CLQTY");
  OPRATE = t.getNum("OPRATE");
  CLRATE = t.getNum("CLRATE");
  PURCRATE = t.getNum("PURCRATE");
  SALERATE = t.getNum("SALERATE");
  VTAXNO = t.getStr("VTAXNO");
  OTAXNO = t.getStr("OTAXNO");
  // An Item table without this field leaves the default "Y", so the item counts as one whose stock
  // is maintained.
  if (t.fieldPos("STOCKFLAG")) STOCKFLAG = t.getStr("STOCKFLAG");
}

// The item is passed by reference because saving changes it: ITEMCODE becomes the code really
// stored and CLQTY the stock really written.
bool SAVE_ITEM(ui::FormMode mode, TItem& item) {
  ui::AliasScope scope("Item");
  if (!scope) return false;
  engine::Table& t = *scope.table();
  // The stock moves by the change of the opening quantity; a result the field cannot hold is
  // refused before anything is written.
  Decimal oldOpening, current;
  // For an addition both figures stay zero, so the stock to be tested is simply the opening
  // quantity typed.
  if (mode == ui::FormMode::Edit) {
    if (!codeExists(t, "ItemCode", item.ITEMCODE)) return false;
    oldOpening = t.getNum("OPQTY");
    current = t.getNum("CLQTY");
  }
  // With 120 in stock, an opening of 100 and 150 typed, the result is 120 - 100 + 150 = 170.
  // Testing it before recordToWrite means a refusal leaves neither an empty appended record nor a
  // lock behind.
  if (!fitsNumber(current - oldOpening + item.OPQTY, 14, 3)) {
    reportTooLarge("the Current Quantity");
    return false;
  }
  const uint32_t rec = recordToWrite(mode, "Item", "ItemCode", "ITEMCODE", 5, item.ITEMCODE);
  if (rec == 0) return false;
  if (!ui::reportFailure(t.goTo(rec))) {
    // The record is already locked here, so it has to be released although nothing was written to
    // it.
    finishWrite("Item", rec);
    return false;
  }
  // Read again under the lock: another user's bill may have moved the stock meanwhile.
  const Decimal closing = t.getNum("CLQTY") - t.getNum("OPQTY") + item.OPQTY;
  // The code itself is not written here: an addition received it with the append, and an edit
  // cannot change it.
  putField(t, "ITEMNAME", engine::Value(item.ITEMNAME));
  putField(t, "PARTCODE", engine::Value(item.PARTCODE));
  putField(t, "HSNCODE", engine::Value(item.HSNCODE));
  putField(t, "ITMGRPCODE", engine::Value(item.ITMGRPCODE));
  putField(t, "UNIT", engine::Value(item.UNIT));
  putField(t, "OPQTY", engine::Value(item.OPQTY));
  // If a bill for 5 came in while the form was open, the stock now reads 115, and 115 - 100 + 150
  // gives 165. Writing the quantity loaded with the form would lose that bill. OPQTY is replaced
  // just above, so closing must be worked out before these writes.
  putField(t, "CLQTY", engine::Value(closing));
  putField(t, "OPRATE", engine::Value(item.OPRATE));
  putField(t, "CLRATE", engine::Value(item.CLRATE));
  putField(t, "PURCRATE", engine::Value(item.PURCRATE));
  putField(t, "SALERATE", engine::Value(item.SALERATE));
  putField(t, "VTAXNO", engine::Value(item.VTAXNO));
  putField(t, "OTAXNO", engine::Value(item.OTAXNO));
  putField(t, "STOCKFLAG", engine::Value(item.STOCKFLAG));
  // The caller's copy is brought into line with the record, since the closing quantity it held was
  // read before the lock.
  item.CLQTY = closing;
  return finishWrite("Item", rec);
}

// Serves both the item browse and the pick lists. The item is copied into a TItem, edited there,
// and handed to SAVE_ITEM only after the user confirms, so leaving early changes nothing in the
// table. field, when given, is the entry that asked for a new code.
void GET_ITEM(ui::FormMode mode, console::Get* field) {
  Console& con = S().con();
  ui::AliasScope scope("Item");
  if (!scope) return;
  engine::Table& t = *scope.table();
  if (mode == ui::FormMode::Edit && t.eof()) return;
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope f2(con, console::K_F2, {});
  console::ScreenState saved(con, 0, 0, 24, 79);
  TItem it;
  // An edit takes the code from the table's current record, so the browse or pick list must have
  // its highlight on the item.
  it.Init(mode, mode == ui::FormMode::Edit ? t.getStr("ITEMCODE") : std::string());
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  con.DISPBOX(6, 10, 22, 70, console::cp437::B_SINGLE_FILL);
  const char* labels[] = {"Code       :", "Name       :", "Part Code  :", "H.S.N Code :", "Item Group :       -",
                          "VAT Tax    :       -", "O.G.S. Tax :       -", "Unit       :"};
  for (int i = 0; i < 8; ++i) con.SAY(7 + i, 12, labels[i]);
  con.SAY(16, 12, "Open. Qty. :");
  con.SAY(17, 12, "Open. Rate :");
  con.SAY(18, 12, "Clos. Rate :");
  con.SAY(19, 12, "Purch Rate :");
  con.SAY(20, 12, "Sales Rate :");
  con.SAY(21, 12, "Stock Flag :");
  // The names beside the codes are first drawn from the stored codes. They stand at column 33,
  // which is the entry column 25 plus the 8 handed to VALID_FILE below.
  con.SAY(11, 33, nameOf(it.ITMGRPCODE, "ItGrp", "ItmGrpCode", "ITMGRPNAME"));
  con.SAY(12, 33, nameOf(it.VTAXNO, "Tax", "TaxNo", "TAXNAME"));
  con.SAY(13, 33, nameOf(it.OTAXNO, "Tax", "TaxNo", "TAXNAME"));
  console::GetList form(con);
  // A when block that gives false keeps the cursor out, so the code is displayed but cannot be
  // typed over.
  form.get(7, 25, it.ITEMCODE, "99999").when([](Get&) { return false; });
  // The item's own code goes along with the name, so its own record can be told from another item
  // bearing the same name. The lambda refers to the local item, which outlives the read.
  form.get(8, 25, it.ITEMNAME, "@!").valid([&it](Get& g) {
    return ui::UNIQUE_NAME(g, "Item", "ITEMNAME", "ITEMCODE", console::Value(it.ITEMCODE));
  });
  form.get(9, 25, it.PARTCODE, "@!");
  form.get(10, 25, it.HSNCODE, "@!");
  form.get(11, 25, it.ITMGRPCODE, "@!")
      .when([](Get& g) { return ui::TB_HELP(ui::kItemGroupHelp, g); })
      .valid([](Get& g) { return ui::VALID_FILE(g, "ITGRP", "ITMGRPNAME", "ItmGrpCode", "Item Group Code", 8); })
      .reader(ui::HELPREADER);
  // Both tax codes come from the same master and differ only in row and member. code is a
  // reference to the member itself, so what is typed lands in the item and remains valid after the
  // loop, when READMODAL runs.
  for (int row : {12, 13}) {
    std::string& code = row == 12 ? it.VTAXNO : it.OTAXNO;
    form.get(row, 25, code, "@!")
        .when([](Get& g) { return ui::TB_HELP(ui::kTaxHelp, g); })
        .valid([](Get& g) { return ui::VALID_FILE(g, "TAX", "TAXNAME", "TaxNo", "Tax Code", 8); })
        .reader(ui::HELPREADER);
  }
  form.get(14, 25, it.UNIT, "@!");
  // The picture limits the opening quantity to 99999999.999, but the stock worked out from it may
  // be larger, which is why SAVE_ITEM tests the result separately.
  form.get(16, 25, it.OPQTY, "99999999.999").valid(ui::notNegative);
  form.get(17, 25, it.OPRATE, "9999999.99").valid(ui::notNegative);
  form.get(18, 25, it.CLRATE, "9999999.99").valid(ui::notNegative);
  form.get(19, 25, it.PURCRATE, "9999999.99").valid(ui::notNegative);
  form.get(20, 25, it.SALERATE, "9999999.99").valid(ui::notNegative);
  form.get(21, 25, it.STOCKFLAG, "@!")
      .when([](Get&) {
        ui::DISP_MESG("Press Y: Maintain Stock ** N: No");
        return true;
      })
      .valid(yesNo);
  console::READMODAL(form);
  // Wipes the hint put up by the stock flag field, whichever way the form was left.
  ui::DISP_MESG("");
  // The last key is tested before the save question is asked, because answering that question
  // reads keys of its own.
  if (con.LASTKEY() == console::K_ESC) return;
  if (ui::SAVE_RECORD() != 1) return;
  // The code is read from the item after the save, as it may differ from the one shown on the
  // form.
  if (SAVE_ITEM(mode, it)) fillField(field, it.ITEMCODE);
}

// Shows the same layout as the form but with plain output instead of entry fields, so no lock is
// taken and nothing is written.
void VIEW_ITEM() {
  Console& con = S().con();
  engine::Table* t = S().ws().area("Item");
  if (!t || t->eof()) return;
  TItem it;
  // Init looks the item up again by its code, so the screen is drawn from a copy and not from the
  // table's current record.
  it.Init(ui::FormMode::Edit, t->getStr("ITEMCODE"));
  console::ScreenState saved(con, 0, 0, 24, 79);
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  con.DISPBOX(6, 10, 22, 70, console::cp437::B_SINGLE_FILL);
  const char* labels[] = {"Code       :", "Name       :", "Part Code  :", "H.S.N Code :", "Item Group :       -",
                          "VAT Tax    :       -", "O.G.S. Tax :       -", "Unit       :"};
  for (int i = 0; i < 8; ++i) con.SAY(7 + i, 12, labels[i]);
  con.SAY(16, 12, "Open. Qty. :");
  con.SAY(17, 12, "Open. Rate :");
  con.SAY(18, 12, "Clos. Rate :");
  con.SAY(19, 12, "Purch Rate :");
  con.SAY(20, 12, "Sales Rate :");
  con.SAY(21, 12, "Stock Flag :");
  con.SAY(7, 25, console::Value(it.ITEMCODE), "99999");
  con.SAY(8, 25, it.ITEMNAME);
  con.SAY(9, 25, it.PARTCODE);
  con.SAY(10, 25, it.HSNCODE);
  con.SAY(11, 25, console::Value(it.ITMGRPCODE), "99999");
  con.SAY(11, 33, nameOf(it.ITMGRPCODE, "ItGrp", "ItmGrpCode", "ITMGRPNAME"));
  con.SAY(12, 25, console::Value(it.VTAXNO), "99999");
  con.SAY(12, 33, nameOf(it.VTAXNO, "Tax", "TaxNo", "TAXNAME"));
  con.SAY(13, 25, console::Value(it.OTAXNO), "99999");
  con.SAY(13, 33, nameOf(it.OTAXNO, "Tax", "TaxNo", "TAXNAME"));
  con.SAY(14, 25, it.UNIT);
  con.SAY(16, 25, console::Value(it.OPQTY), "99999999.999");
  con.SAY(17, 25, console::Value(it.OPRATE), "9999999.99");
  con.SAY(18, 25, console::Value(it.CLRATE), "9999999.99");
  con.SAY(19, 25, console::Value(it.PURCRATE), "9999999.99");
  con.SAY(20, 25, console::Value(it.SALERATE), "9999999.99");
  con.SAY(21, 25, it.STOCKFLAG);
  pressAnyKey();
}

void DEL_ITEM(const std::string& code) {
  // An item that appears in ItmTr is refused before any question is asked; deleting it would leave
  // those rows with a code that has no item.
  if (!recordsWithKey("ItmTr", "ItemCode", padRight(code, 5)).empty()) {
    console::ALERT(S().con(), "You Cannot Delete This Record.");
    return;
  }
  if (!confirmDelete("Do You Want To Delete A/c", "Are You Sure To Delete ?")) return;
  removeByCode("Item", "ItemCode", code);
}

// Sets up the list and passes it to runMasterBrowse, which calls the blocks below. They capture
// the table pointer by value, so they depend on the table staying open for the whole browse.
void DEFITEM() {
  engine::Table* t = S().ws().area("Item");
  if (!t) return;
  MasterBrowse m;
  m.alias = "Item";
  m.title = "ITEM MASTER";
  m.firstTag = "ItemName";
  m.codeField = "ITEMCODE";
  m.columns.push_back(console::TBCOLUMNNEW("Code", [t] { return console::Value(fieldStr(t, "ITEMCODE", 5)); })
                          .picture("99999"));
  m.columns.push_back(console::TBCOLUMNNEW("Name", [t] { return console::Value(fieldStr(t, "ITEMNAME", 40)); }));
  // At end of file there is no record to read, so the quantity shown is a zero.
  m.columns.push_back(console::TBCOLUMNNEW("Cur.Qty", [t] {
                        return console::Value(t->eof() ? Decimal() : t->getNum("CLQTY"));
                      }).picture("99999999.999"));
  m.columns.push_back(console::TBCOLUMNNEW("Op. Qty", [t] {
                        return console::Value(t->eof() ? Decimal() : t->getNum("OPQTY"));
                      }).picture("99999999.999"));
  // The row holds only the group's code; the name is fetched each time the cell is evaluated and
  // fitted to the column. An unknown or blank group simply gives an empty name.
  m.columns.push_back(console::TBCOLUMNNEW("Group", [t] {
                        const std::string code = t->eof() ? std::string() : t->getStr("ITMGRPCODE");
                        return console::Value(fitted(nameOf(code, "ItGrp", "ItmGrpCode", "ITMGRPNAME"), kBrowseGroupWidth));
                      }).width(kBrowseGroupWidth));
  // Code and Name stay in place while the remaining columns scroll sideways.
  m.freeze = 2;
  m.legend22 = "Ins: Add New * Alt-E: Edit * Enter: View * Del: Delete * Alt-P: Print";
  m.legend21 = "F1: Help   F2: Namewise   F3: Codewise";
  // These keys pick the tag the list is sorted by and must agree with the help line above. The
  // list opens on firstTag, by name.
  m.orders = {{console::K_F2, "ItemName"}, {console::K_F3, "ItemCode"}};
  m.gotoName = "ItemName";
  m.add = [] { GET_ITEM(ui::FormMode::Add); };
  m.edit = [] { GET_ITEM(ui::FormMode::Edit); };
  m.view = [] { VIEW_ITEM(); };
  m.remove = [](const std::string& code) { DEL_ITEM(code); };
  // The item list is printed by the item reports.
  m.extraKeys[console::K_ALT_P] = [] { ui::DISP_MESG(ui::kNotAvailable); };
  runMasterBrowse(m);
}

// ================================================================ item groups

void TItGrp::Init(ui::FormMode mode, const std::string& code) {
  // The two account codes have the same width as the group code, so one blank of five serves all
  // three.
  ITMGRPCODE = PURCHAC = SALESAC = std::string(5, ' ');
  ITMGRPNAME = std::string(30, ' ');
  if (mode == ui::FormMode::Add) {
    ITMGRPCODE = proposeCode("ItGrp", "ItmGrpCode", "ITMGRPCODE", 5);
    return;
  }
  ui::AliasScope scope("ItGrp");
  // When the group is not found the blanks set above are kept.
  if (!scope || !seekCode("ItGrp", "ItmGrpCode", padRight(code, 5))) return;
  engine::Table& t = *scope.table();
  ITMGRPCODE = t.getStr("ITMGRPCODE");
  ITMGRPNAME = t.getStr("ITMGRPNAME");
  PURCHAC = t.getStr("PURCHAC");
  SALESAC = t.getStr("SALESAC");
}

// g.ITMGRPCODE may be changed by an addition, so the caller should use it only after the call.
// False means that the group was not saved or that the disk refused it.
bool SAVE_ITGRP(ui::FormMode mode, TItGrp& g) {
  ui::AliasScope scope("ItGrp");
  if (!scope) return false;
  const uint32_t rec = recordToWrite(mode, "ItGrp", "ItmGrpCode", "ITMGRPCODE", 5, g.ITMGRPCODE);
  if (rec == 0) return false;
  engine::Table& t = *scope.table();
  if (!ui::reportFailure(t.goTo(rec))) {
    // Gives back the lock taken by recordToWrite before leaving.
    finishWrite("ItGrp", rec);
    return false;
  }
  putField(t, "ITMGRPNAME", engine::Value(g.ITMGRPNAME));
  putField(t, "PURCHAC", engine::Value(g.PURCHAC));
  putField(t, "SALESAC", engine::Value(g.SALESAC));
  return finishWrite("ItGrp", rec);
}

namespace {
// Shared by the entry form and the view, so both keep the same frame and rows; a row moved here
// must be moved in each of them too.
void itgrpLabels(Console& con) {
  con.DISPBOX(7, 5, 13, 75, console::cp437::B_SINGLE_FILL);
  con.SAY(8, 7, "Code       :");
  con.SAY(9, 7, "Name       :");
  con.SAY(11, 7, "Purch A/c. :");
  con.SAY(12, 7, "Sales A/c. :");
}
// Cut to 40 characters: drawn from column 28 the name ends at column 67, inside the frame that
// closes at 75. A shorter or empty name is returned whole.
std::string accountName(const std::string& code) {
  return nameOf(code, "Acmast", "AcCode", "ACNAME").substr(0, 40);
}
}  // namespace

void GET_ITGRP(ui::FormMode mode, console::Get* field) {
  Console& con = S().con();
  ui::AliasScope scope("ItGrp");
  if (!scope) return;
  engine::Table& t = *scope.table();
  if (mode == ui::FormMode::Edit && t.eof()) return;
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope f2(con, console::K_F2, {});
  console::ScreenState saved(con, 0, 0, 24, 79);
  TItGrp g;
  // For an addition the empty code is ignored and Init proposes a new one.
  g.Init(mode, mode == ui::FormMode::Edit ? t.getStr("ITMGRPCODE") : std::string());
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  itgrpLabels(con);
  con.SAY(11, 28, accountName(g.PURCHAC));
  con.SAY(12, 28, accountName(g.SALESAC));
  console::GetList form(con);
  form.get(8, 20, g.ITMGRPCODE, "99999").when([](Get&) { return false; });
  // Refuses a name already used by another group; the group's own code is supplied so that an edit
  // can keep its name.
  form.get(9, 20, g.ITMGRPNAME, "@!").valid([&g](Get& f) {
    return ui::UNIQUE_NAME(f, "ItGrp", "ITMGRPNAME", "ITMGRPCODE", console::Value(g.ITMGRPCODE));
  });
  // The pointers lead to the members of g, so the form edits them directly. Comparing the address
  // picks the row: 11 for the purchase account, 12 for the sales account, matching the labels.
  for (std::string* ac : {&g.PURCHAC, &g.SALESAC}) {
    form.get(ac == &g.PURCHAC ? 11 : 12, 20, *ac, "@!")
        .when([](Get& f) { return ui::TB_HELP(ui::kAccountHelp, f); })
        .valid([](Get& f) { return ui::VALID_FILE(f, "ACMAST", "ACNAME", "AcCode", "Account Code", 8, 40, "N"); })
        .reader(ui::HELPREADER);
  }
  console::READMODAL(form);
  ui::DISP_MESG("");
  if (con.LASTKEY() == console::K_ESC) return;
  if (ui::SAVE_RECORD() != 1) return;
  // The calling field is filled only when the save succeeded, so it never receives the code of a
  // group that was not stored.
  if (SAVE_ITGRP(mode, g)) fillField(field, g.ITMGRPCODE);
}

void VIEW_ITGRP() {
  Console& con = S().con();
  engine::Table* t = S().ws().area("ItGrp");
  if (!t || t->eof()) return;
  TItGrp g;
  // The copy is filled in edit mode because that is the mode that loads an existing record;
  // nothing is edited here.
  g.Init(ui::FormMode::Edit, t->getStr("ITMGRPCODE"));
  console::ScreenState saved(con, 0, 0, 24, 79);
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  itgrpLabels(con);
  con.SAY(8, 20, console::Value(g.ITMGRPCODE), "99999");
  con.SAY(9, 20, g.ITMGRPNAME);
  con.SAY(11, 20, g.PURCHAC);
  con.SAY(11, 28, accountName(g.PURCHAC));
  con.SAY(12, 20, g.SALESAC);
  con.SAY(12, 28, accountName(g.SALESAC));
  pressAnyKey();
}

void DEL_ITGRP(const std::string& code) {
  // A group that still has items is refused, since those items would keep a code that leads
  // nowhere.
  if (!recordsWithKey("Item", "ItmGrpCode", padRight(code, 5)).empty()) {
    console::ALERT(S().con(), "You Cannot Delete This Group.;Item Exist For the Group.");
    return;
  }
  if (!confirmDelete("Do You Want To Delete A/c", "Are You Sure To Delete ?")) return;
  removeByCode("ItGrp", "ItmGrpCode", code);
}

void DEFITGRP() {
  engine::Table* t = S().ws().area("ItGrp");
  if (!t) return;
  MasterBrowse m;
  m.alias = "ItGrp";
  m.title = "ITEM GROUP MASTER";
  // Two narrow columns need less room, so the list is set between columns 18 and 62.
  m.left = 18, m.right = 62;
  m.firstTag = "ItmGrpName";
  m.codeField = "ITMGRPCODE";
  m.columns.push_back(console::TBCOLUMNNEW("Code", [t] { return console::Value(fieldStr(t, "ITMGRPCODE", 5)); })
                          .picture("99999"));
  m.columns.push_back(console::TBCOLUMNNEW("Name", [t] { return console::Value(fieldStr(t, "ITMGRPNAME", 30)); }));
  m.legend22 = "Ins: Add New    Alt-E: Edit    Enter: View    Del: Delete";
  m.legend21 = "F1: Help   F2: Namewise   F3: Codewise";
  m.orders = {{console::K_F2, "ItmGrpName"}, {console::K_F3, "ItmGrpCode"}};
  m.gotoName = "ItmGrpName";
  m.add = [] { GET_ITGRP(ui::FormMode::Add); };
  m.edit = [] { GET_ITGRP(ui::FormMode::Edit); };
  m.view = [] { VIEW_ITGRP(); };
  m.remove = [](const std::string& code) { DEL_ITGRP(code); };
  runMasterBrowse(m);
}

// ================================================================ godowns

void TGodwn::Init(ui::FormMode mode, const std::string& code) {
  // Godown codes are four characters wide, not five as in the other masters of this file; the
  // proposal, the key padding, the save and the picture all have to use the same width.
  GODWNCODE = std::string(4, ' ');
  GODWNNAME = std::string(20, ' ');
  if (mode == ui::FormMode::Add) {
    GODWNCODE = proposeCode("Godwn", "GodwnCode", "GODWNCODE", 4);
    return;
  }
  ui::AliasScope scope("Godwn");
  if (!scope || !seekCode("Godwn", "GodwnCode", padRight(code, 4))) return;
  GODWNCODE = scope.table()->getStr("GODWNCODE");
  GODWNNAME = scope.table()->getStr("GODWNNAME");
}

bool SAVE_GODWN(ui::FormMode mode, TGodwn& g) {
  ui::AliasScope scope("Godwn");
  if (!scope) return false;
  // From here the record is locked, and each path below ends in finishWrite to release it.
  const uint32_t rec = recordToWrite(mode, "Godwn", "GodwnCode", "GODWNCODE", 4, g.GODWNCODE);
  if (rec == 0) return false;
  engine::Table& t = *scope.table();
  if (!ui::reportFailure(t.goTo(rec))) {
    finishWrite("Godwn", rec);
    return false;
  }
  putField(t, "GODWNNAME", engine::Value(g.GODWNNAME));
  return finishWrite("Godwn", rec);
}

void GET_GODWN(ui::FormMode mode, console::Get* field) {
  Console& con = S().con();
  ui::AliasScope scope("Godwn");
  if (!scope) return;
  engine::Table& t = *scope.table();
  if (mode == ui::FormMode::Edit && t.eof()) return;
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope f2(con, console::K_F2, {});
  console::ScreenState saved(con, 0, 0, 24, 79);
  TGodwn g;
  // Init works from the code of the highlighted record for an edit and ignores the argument for an
  // addition.
  g.Init(mode, mode == ui::FormMode::Edit ? t.getStr("GODWNCODE") : std::string());
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  con.DISPBOX(7, 10, 10, 70, console::cp437::B_SINGLE_FILL);
  con.SAY(8, 12, "Code       :");
  con.SAY(9, 12, "Name       :");
  console::GetList form(con);
  form.get(8, 25, g.GODWNCODE, "9999").when([](Get&) { return false; });
  form.get(9, 25, g.GODWNNAME, "@!").valid([&g](Get& f) {
    return ui::UNIQUE_NAME(f, "Godwn", "GODWNNAME", "GODWNCODE", console::Value(g.GODWNCODE));
  });
  console::READMODAL(form);
  if (con.LASTKEY() == console::K_ESC) return;
  if (ui::SAVE_RECORD() != 1) return;
  // g carries the code settled during the save, which may be higher than the one displayed.
  if (SAVE_GODWN(mode, g)) fillField(field, g.GODWNCODE);
}

void VIEW_GODWN() {
  Console& con = S().con();
  engine::Table* t = S().ws().area("Godwn");
  if (!t || t->eof()) return;
  console::ScreenState saved(con, 0, 0, 24, 79);
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  con.DISPBOX(7, 10, 10, 70, console::cp437::B_SINGLE_FILL);
  con.SAY(8, 12, "Code       :");
  con.SAY(9, 12, "Name       :");
  // With only two fields the record is read directly instead of through a TGodwn; the test for end
  // of file above is what makes these reads possible.
  con.SAY(8, 25, console::Value(t->getStr("GODWNCODE")), "9999");
  con.SAY(9, 25, t->getStr("GODWNNAME"));
  pressAnyKey();
}

void DEL_GODWN(const std::string& code) {
  if (!confirmDelete("Do You Want To Delete A/c", "Are You Sure To Delete ?")) return;
  // The record is looked up again by code, so the deletion does not depend on where the browse has
  // left the table.
  removeByCode("Godwn", "GodwnCode", code);
}

void DEFGODWN() {
  engine::Table* t = S().ws().area("Godwn");
  if (!t) return;
  MasterBrowse m;
  m.alias = "Godwn";
  m.title = "GODOWN MASTER";
  m.left = 25, m.right = 55;
  m.firstTag = "GodwnName";
  m.codeField = "GODWNCODE";
  m.columns.push_back(console::TBCOLUMNNEW("Code", [t] { return console::Value(fieldStr(t, "GODWNCODE", 4)); })
                          .picture("9999"));
  m.columns.push_back(console::TBCOLUMNNEW("Name", [t] { return console::Value(fieldStr(t, "GODWNNAME", 20)); }));
  m.legend22 = "Ins: Add New    Alt-E: Edit    Enter: View    Del: Delete";
  m.legend21 = "F1: Help   F2: Namewise   F3: Codewise";
  m.orders = {{console::K_F2, "GodwnName"}, {console::K_F3, "GodwnCode"}};
  // Names the tag for finding a godown by name, the same one the list opens on.
  m.gotoName = "GodwnName";
  m.add = [] { GET_GODWN(ui::FormMode::Add); };
  m.edit = [] { GET_GODWN(ui::FormMode::Edit); };
  m.view = [] { VIEW_GODWN(); };
  m.remove = [](const std::string& code) { DEL_GODWN(code); };
  runMasterBrowse(m);
}

// ================================================================ tax classes

void TTax::Init(ui::FormMode mode, const std::string& code) {
  // A new tax class starts as VAT at a zero rate with no form required. The same values remain
  // when an edit cannot find its code.
  TAXNO = std::string(5, ' ');
  TAXNAME = FORMNAME = std::string(10, ' ');
  TAXTYPE = "V";
  TAXRATE = Decimal();
  FORM = "N";
  if (mode == ui::FormMode::Add) {
    TAXNO = proposeCode("Tax", "TaxNo", "TAXNO", 5);
    return;
  }
  ui::AliasScope scope("Tax");
  if (!scope || !seekCode("Tax", "TaxNo", padRight(code, 5))) return;
  engine::Table& t = *scope.table();
  TAXNO = t.getStr("TAXNO");
  TAXNAME = t.getStr("TAXNAME");
  TAXTYPE = t.getStr("TAXTYPE");
  TAXRATE = t.getNum("TAXRATE");
  FORM = t.getStr("FORM");
  FORMNAME = t.getStr("FORMNAME");
}

bool SAVE_TAX(ui::FormMode mode, TTax& x) {
  ui::AliasScope scope("Tax");
  if (!scope) return false;
  // A class that needs no form never keeps a form name. It is cleared in x before the write, so
  // the caller's copy and the record agree.
  if (trimBoth(x.FORM) != "Y") x.FORMNAME = std::string(10, ' ');
  const uint32_t rec = recordToWrite(mode, "Tax", "TaxNo", "TAXNO", 5, x.TAXNO);
  if (rec == 0) return false;
  engine::Table& t = *scope.table();
  if (!ui::reportFailure(t.goTo(rec))) {
    // The locked record is released even though it could not be made current.
    finishWrite("Tax", rec);
    return false;
  }
  putField(t, "TAXNAME", engine::Value(x.TAXNAME));
  putField(t, "TAXTYPE", engine::Value(x.TAXTYPE));
  putField(t, "TAXRATE", engine::Value(x.TAXRATE));
  putField(t, "FORM", engine::Value(x.FORM));
  putField(t, "FORMNAME", engine::Value(x.FORMNAME));
  return finishWrite("Tax", rec);
}

namespace {
// Rows 8 to 13 are shared by the form and the view, which place their values at column 35 beside
// these labels.
void taxLabels(Console& con) {
  con.DISPBOX(7, 20, 14, 60, console::cp437::B_SINGLE_FILL);
  con.SAY(8, 22, "Code       :");
  con.SAY(9, 22, "Name       :");
  con.SAY(10, 22, "Tax Type   :");
  con.SAY(11, 22, "Tax Rate   :");
  con.SAY(12, 22, "Req. Form  :");
  con.SAY(13, 22, "Form Name  :");
}
}  // namespace

void GET_TAX(ui::FormMode mode, console::Get* field) {
  Console& con = S().con();
  ui::AliasScope scope("Tax");
  if (!scope) return;
  engine::Table& t = *scope.table();
  if (mode == ui::FormMode::Edit && t.eof()) return;
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope f2(con, console::K_F2, {});
  console::ScreenState saved(con, 0, 0, 24, 79);
  TTax x;
  x.Init(mode, mode == ui::FormMode::Edit ? t.getStr("TAXNO") : std::string());
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  taxLabels(con);
  // The list box works on the words, not on the stored letter. "C" is shown as O.G.S. and any
  // other letter as VAT.
  std::string type = x.TAXTYPE == "C" ? "O.G.S." : "VAT";
  console::GetList form(con);
  form.get(8, 35, x.TAXNO, "99999").when([](Get&) { return false; });
  form.get(9, 35, x.TAXNAME, "@!").valid([&x](Get& f) {
    return ui::UNIQUE_NAME(f, "Tax", "TAXNAME", "TAXNO", console::Value(x.TAXNO));
  });
  form.listBox(10, 35, type, {"O.G.S.", "VAT"}, "", 15, 45, S().OCOMPANY.XDLISTCOLOR);
  // The picture allows rates up to 99.99, and the check refuses negative ones.
  form.get(11, 35, x.TAXRATE, "99.99").valid(ui::notNegative);
  form.get(12, 35, x.FORM, "@!")
      .when([](Get&) {
        ui::DISP_MESG("Press Y: Yes ** N: No");
        return true;
      })
      .valid(yesNo);
  // The form name can be entered only after a Y above. This block runs when the cursor reaches the
  // field, so it also clears the hint left by the field before.
  form.get(13, 35, x.FORMNAME, "@!").when([&x](Get&) {
    ui::DISP_MESG("");
    return trimBoth(x.FORM) == "Y";
  });
  console::READMODAL(form);
  ui::DISP_MESG("");
  if (con.LASTKEY() == console::K_ESC) return;
  // The chosen word is turned back into the stored letter; until this line x.TAXTYPE still holds
  // the value from before the form.
  x.TAXTYPE = type == "O.G.S." ? "C" : "V";
  // The user may type a form name, go back and change the answer to N; the name must not survive
  // that.
  if (trimBoth(x.FORM) != "Y") x.FORMNAME = std::string(10, ' ');
  if (ui::SAVE_RECORD() != 1) return;
  if (SAVE_TAX(mode, x)) fillField(field, x.TAXNO);
}

void VIEW_TAX() {
  Console& con = S().con();
  engine::Table* t = S().ws().area("Tax");
  if (!t || t->eof()) return;
  TTax x;
  x.Init(ui::FormMode::Edit, t->getStr("TAXNO"));
  console::ScreenState saved(con, 0, 0, 24, 79);
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  taxLabels(con);
  con.SAY(8, 35, console::Value(x.TAXNO), "99999");
  con.SAY(9, 35, x.TAXNAME);
  // The stored letter is shown as its word, and an unknown letter leaves the place blank.
  con.SAY(10, 35, RET_TAXTYPE(x.TAXTYPE));
  con.SAY(11, 35, console::Value(x.TAXRATE), "99.99");
  con.SAY(12, 35, x.FORM);
  con.SAY(13, 35, x.FORMNAME);
  pressAnyKey();
}

void DEL_TAX(const std::string& code) {
  if (!confirmDelete("Do You Want To Delete A/c", "Are You Sure To Delete ?")) return;
  removeByCode("Tax", "TaxNo", code);
}

void DEFTAX() {
  engine::Table* t = S().ws().area("Tax");
  if (!t) return;
  MasterBrowse m;
  m.alias = "Tax";
  m.title = "TAX MASTER";
  m.left = 10, m.right = 70;
  m.firstTag = "TaxName";
  m.codeField = "TAXNO";
  // Padding to six keeps the column even when the type is unknown or the table is empty, as
  // RET_TAXTYPE gives "O.G.S." six characters but an unknown type none.
  m.columns.push_back(console::TBCOLUMNNEW("Type", [t] {
                        return console::Value(padRight(t->eof() ? std::string() : RET_TAXTYPE(t->getStr("TAXTYPE")), 6));
                      }).width(6));
  m.columns.push_back(console::TBCOLUMNNEW("Code", [t] { return console::Value(fieldStr(t, "TAXNO", 5)); })
                          .picture("99999"));
  m.columns.push_back(console::TBCOLUMNNEW("Name", [t] { return console::Value(fieldStr(t, "TAXNAME", 10)); }));
  m.columns.push_back(console::TBCOLUMNNEW("Rate", [t] {
                        return console::Value(t->eof() ? Decimal() : t->getNum("TAXRATE"));
                      }).picture("99.99"));
  // The single letter is padded to six characters, the length of its heading.
  m.columns.push_back(console::TBCOLUMNNEW("Form ?", [t] { return console::Value(padRight(fieldStr(t, "FORM", 1), 6)); }));
  m.columns.push_back(console::TBCOLUMNNEW("Form Name", [t] { return console::Value(fieldStr(t, "FORMNAME", 10)); }));
  m.legend22 = "Ins: Add New    Alt-E: Edit    Enter: View    Del: Delete";
  m.legend21 = "F1: Help   F2: Namewise   F3: Codewise   F4: Typewise";
  // This master has a third order, by type, on F4; the help line above names the same three keys.
  m.orders = {{console::K_F2, "TaxName"}, {console::K_F3, "TaxNo"}, {console::K_F4, "TaxType"}};
  m.gotoName = "TaxName";
  m.add = [] { GET_TAX(ui::FormMode::Add); };
  m.edit = [] { GET_TAX(ui::FormMode::Edit); };
  m.view = [] { VIEW_TAX(); };
  m.remove = [](const std::string& code) { DEL_TAX(code); };
  runMasterBrowse(m);
}

}  // namespace bahi::masters
