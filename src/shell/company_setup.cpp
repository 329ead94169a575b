/*
 * Lets the user edit the settings of the open company from one menu. Most screens take the same
 * path: read the settings file, fill local strings, lay out fields bound to them, run READMODAL,
 * drop the edits on Esc, and pass the keys to saveKeys, which asks before it writes. The terms
 * screen works on records of the Param table instead, and the password screen makes its own
 * setParams call to store hashes. No screen assigns to OCOMPANY directly; GET_PARAM is called when
 * the menu is left and after a password change.
 */
#include "shell/company_setup.h"

#include <map>

#include "base/text.h"
#include "console/toolkit.h"
#include "engine/table.h"
#include "store/params.h"
#include "store/passwords.h"
#include "shell/selection.h"
#include "session/session.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi {

using namespace console;

namespace {

// Cuts as well as pads: with width 3, "14" becomes "14 " and "ABCD" becomes "ABC".
std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// The settings as they are on disk now (an unreadable file reads as empty; its keys then start
// blank and are written when saved).
SettingsFile currentSettings() {
  auto f = readSettingsFile(paramFilePath(S().OCOMPANY.XCMPCODE));
  return f.ok() ? *f : SettingsFile();
}

// A missing key gives a field full of blanks. The width passed here is also the length of the text
// being edited, so a longer stored text is cut to it.
std::string value(const SettingsFile& f, const char* section, const char* key, size_t width) {
  return padded(trimBoth(f.get(section, key).value_or("")), width);
}

// An account code as the screens edit it: five positions, right-aligned ("" when none).
std::string accountField(const SettingsFile& f, const char* section, const char* key) {
  std::string v = trimBoth(f.get(section, key).value_or(""));
  // "0" counts as no account, like a missing key, so the field opens blank instead of showing a
  // code to be looked up.
  if (v.empty() || v == "0") return std::string(5, ' ');
  // The test 5 > v.size() comes before the subtraction because sizes are unsigned: 5 - 6 would
  // wrap to a huge count. "12" gets three blanks in front; a six-digit code gets none and is cut
  // to five characters.
  return padded(std::string(5 > v.size() ? 5 - v.size() : 0, ' ') + v, 5);
}

// A blank fails too, so a setting that is absent from the file and opens blank does not pass until
// it is answered.
bool yesNo(const std::string& v) { return v == "Y" || v == "N"; }

// Saves the edited keys after "SAVE RECORD ?".
void saveKeys(const std::map<std::pair<std::string, std::string>, std::string>& edited) {
  // Any answer but 1 leaves the file untouched. On 1, the callback sets just the keys in the map
  // on the file it is handed, so keys that belong to the other screens are not changed by it.
  if (ui::SAVE_RECORD() != 1) return;
  Status st = setParams(S().OCOMPANY.XCMPCODE, [&](SettingsFile& f) {
    for (const auto& [key, v] : edited) f.set(key.first, key.second, v);
  });
  if (!st.ok()) ALERT(S().con(), "Settings Cannot Be Saved;" + st.message());
}

// Whether a code field must hold a code: the groups every company has must; an overdraft bank, a
// primary bank or cash account and the tax accounts may stay empty.
enum class CodeField { Required, Optional };

// Validation of a code field: an empty optional code is valid and blanks the name shown beside it,
// which would otherwise still name the code that was removed.
bool validCode(Get& g, const char* alias, const char* nameField, const char* tag, const char* label, int offset) {
  if (!ui::VALID_FILE(g, alias, nameField, tag, label, offset, 0, "N")) return false;
  // The blanks start at the same offset that VALID_FILE gets for the name and are 40 long, so a
  // name up to that width is wiped out completely.
  if (ui::isEmptyValue(g.varGet())) g.console().SAY(g.row(), g.col() + offset, std::string(40, ' '));
  return true;
}

// A group code field: validated in the group master, its name shown six columns on. A required
// one opens its pick list when left empty.
Get& groupField(GetList& form, int row, int col, std::string& var, CodeField kind) {
  // The field edits var in place, so var has to outlive the form. The lambdas capture nothing and
  // work on the field they are handed, which lets them run long after this function has returned.
  Get& g = form.get(row, col, var, "XXX")
               .when([](Get& f) { return ui::TB_HELP(ui::kGroupHelp, f); })
               .valid([](Get& f) { return validCode(f, "GROUP", "GRPDESC", "GRPNO", "Group Code", 6); });
  if (kind == CodeField::Required) g.reader(ui::HELPREADER);
  return g;
}

// An account code field (optional): validated in the account master, its name shown `offset`
// columns on.
Get& accountFieldGet(GetList& form, int row, int col, std::string& var, int offset) {
  return form.get(row, col, var, "99999")
      .when([](Get& g) { return ui::TB_HELP(ui::kAccountHelp, g); })
      .valid([offset](Get& g) { return validCode(g, "ACMAST", "ACNAME", "ACCODE", "Account Code.", offset); });
}

std::string nameOf(const char* alias, const char* tag, const char* field, const std::string& code) {
  // A blank code is answered without a lookup, so an unused optional field shows no name.
  if (trimBoth(code).empty()) return "";
  engine::Value v = ui::RET_FILE(engine::Value(code), alias, tag, field);
  // The lookup may answer with something other than text; that counts as no name, and the label
  // beside the field stays bare.
  return v.type() == 'C' ? v.str() : "";
}

}  // namespace

bool settingsText(Get& field) {
  const console::Value v = field.varGet();
  // Values that are not text pass untouched; in text, a single # at any place is enough to refuse
  // the field.
  if (!v.isText() || v.str().find('#') == std::string::npos) return true;
  ALERT(field.console(), kNoHashInSettings);
  return false;
}

int SEL_SETUP() {
  auto& con = S().con();
  ui::DEE_SCR("COMPANY SETUP");
  con.DISPBOX(4, 29, 12, 49, 2);
  const char* items[] = {"1. Company Info", "2. Group       ", "3. Sales       ", "4. Purchase    ",
                         "5. Terms       ", "6. Password    ", "X. Exit        "};
  // The seven items fill rows 5 to 11, inside the box from row 4 to 12. Their order sets the
  // numbers COSETUP switches on, so moving or adding an item means changing its cases and the exit
  // value 7 as well.
  for (int i = 0; i < 7; ++i) ATPROMPT(con, 5 + i, 31, items[i]);
  return MENUTO(con, 1);
}

void COSETUP() {
  auto& con = S().con();
  ScreenState keep(con);
  while (true) {
    int choice = SEL_SETUP();
    // 0 means the menu was left without a choice, and 7 is the Exit item; both go on to the reload
    // below the loop.
    if (choice == 0 || choice == 7) break;
    switch (choice) {
      case 1: CO_INFO(); break;
      case 2: CO_GROUP(); break;
      case 3: CO_SALE(); break;
      case 4: CO_PURCH(); break;
      case 5: CO_TERM(); break;
      case 6:
        // Level 3 is the Owner. GET_NEWPASS does not test the level itself, so the check has to be
        // made before calling it.
        if (S().OCOMPANY.XUSER == 3) {
          GET_NEWPASS();
        } else {
          con.TONE(246.9, 3);
          ui::DISP_MESG("This option is only available for Owner");
          con.TONE(246.9, 3);
          // INKEY(0) waits for a key without a time limit, which keeps the message up until the
          // user has seen it; the empty message then clears the line.
          con.INKEY(0);
          ui::DISP_MESG("");
        }
        break;
    }
  }
  // One reload on the way out covers all the screens visited. It runs even when nothing was saved,
  // and a failure is only reported, since the menu is already closed.
  if (Status loaded = GET_PARAM(); !loaded.ok()) ALERT(S().con(), "Settings Cannot Be Read;" + loaded.message());
}

void CO_INFO() {
  auto& con = S().con();
  const TCompany& c = S().OCOMPANY;
  ScreenState keep(con, 4, 10, 23, 69);
  SettingsFile f = currentSettings();
  std::string a1 = value(f, "Main", "Company Address 1", 40), a2 = value(f, "Main", "Company Address 2", 40),
              a3 = value(f, "Main", "Company Address 3", 40), vat = value(f, "Main", "S.T./VAT No.", 30),
              cst = value(f, "Main", "C.S.T. No.", 30), pan = value(f, "Main", "P.A.N.", 10),
              tan = value(f, "Main", "T.A.N.", 10), serv = value(f, "Main", "Serv. Tax No.", 40),
              place = value(f, "Main", "Place", 20), sign = value(f, "Main", "Auth. Signatory", 40),
              status = value(f, "Main", "Status", 20), top = value(f, "Main", "Topline Message", 40),
              juris = value(f, "Main", "Jurisdiction", 25);
  std::string size = trimBoth(f.get("Main", "Stationary Size").value_or("12"));
  // The field is edited in two positions, so a single digit is moved right: "8" becomes " 8". An
  // empty value becomes two blanks, which the check on the field refuses.
  if (size.size() < 2) size = std::string(2 - size.size(), ' ') + size;
  con.DISPBOX(4, 10, 23, 69, console::cp437::B_SINGLE_FILL);
  con.SAY(5, 12, "Comapny Code :");
  con.SAY(5, 27, TRANSFORM(console::Value(Decimal::fromInt(c.XCMPCODE)), "9999"));
  con.SAY(6, 12, "Company Name :");
  con.SAY(6, 27, TRANSFORM(console::Value(padded(c.XCONAME, 40)), "@!"));
  GetList form(con);
  con.SAY(7, 17, "Address :");
  form.get(7, 27, a1).valid(settingsText);
  form.get(8, 27, a2).valid(settingsText);
  form.get(9, 27, a3).valid(settingsText);
  con.SAY(10, 12, "S.T./VAT No. :");
  form.get(10, 27, vat, "@!").valid(settingsText);
  con.SAY(11, 14, "C.S.T. No. :");
  form.get(11, 27, cst, "@!").valid(settingsText);
  con.SAY(13, 18, "P.A.N. :");
  form.get(13, 27, pan, "@!").valid(settingsText);
  con.SAY(14, 18, "T.A.N. :");
  form.get(14, 27, tan, "@!").valid(settingsText);
  con.SAY(16, 11, "Serv. Tax No. :");
  form.get(16, 27, serv, "@!").valid(settingsText);
  // Both labels of the row are one text. The 23 blanks cover columns 26 to 48, leaving room for
  // the 20-column place field at 27; the second label then starts at 49 and ends just before the
  // size field at 67.
  con.SAY(18, 19, "Place :" + std::string(23, ' ') + "Stationary Size :");
  form.get(18, 27, place, "@!").valid(settingsText);
  form.get(18, 67, size, "99").valid([&](Get&) {
    // A stationery of no length would make every page one line: refuse it.
    try {
      // An empty field makes stoi throw, and the catch turns that into a refusal; "00" parses to 0
      // and fails the range test.
      int n = std::stoi(trimBoth(size));
      return n >= 1 && n <= 99;
    } catch (...) {
      return false;
    }
  });
  con.SAY(19, 11, "Auth.Signatory:");
  form.get(19, 27, sign, "@!").valid(settingsText);
  con.SAY(20, 11, "        Status:");
  form.get(20, 27, status, "@!").valid(settingsText);
  con.SAY(21, 11, "Topline Mesg. :");
  form.get(21, 27, top).valid(settingsText);
  con.SAY(22, 11, "Jurisdiction  :");
  form.get(22, 27, juris).valid(settingsText);
  READMODAL(form);
  // Esc drops all edits. The test must come before saveKeys, whose question to the user could
  // replace the last key.
  if (con.LASTKEY() == K_ESC) return;
  // The size is written trimmed, the other texts with the blanks that fill their fields; this
  // makes no difference on the next visit, as value() trims before it pads. A key left out of this
  // map would be shown and edited but not saved.
  saveKeys({{{"Main", "Company Address 1"}, a1},
            {{"Main", "Company Address 2"}, a2},
            {{"Main", "Company Address 3"}, a3},
            {{"Main", "S.T./VAT No."}, vat},
            {{"Main", "C.S.T. No."}, cst},
            {{"Main", "P.A.N."}, pan},
            {{"Main", "T.A.N."}, tan},
            {{"Main", "Serv. Tax No."}, serv},
            {{"Main", "Place"}, place},
            {{"Main", "Stationary Size"}, trimBoth(size)},
            {{"Main", "Auth. Signatory"}, sign},
            {{"Main", "Status"}, status},
            {{"Main", "Topline Message"}, top},
            {{"Main", "Jurisdiction"}, juris}});
}

void CO_GROUP() {
  auto& con = S().con();
  ScreenState keep(con, 5, 1, 24, 79);
  SettingsFile f = currentSettings();
  // The account flag picks the lookup table, the width and the alignment of a row. The kind is
  // used for group rows only; account rows are optional whatever it says.
  struct GroupRow { int row; const char* label; const char* key; bool account; CodeField kind; std::string var; };
  const CodeField req = CodeField::Required, opt = CodeField::Optional;
  std::vector<GroupRow> rows = {
      {6, "Bank (Current)            :     -", "Bank (Current)", false, req, ""},
      {7, "Bank (CC/O.D.)            :     -", "Bank (C.C./O.D.)", false, opt, ""},
      {8, "Primary Bank A/c.         :       -", "Bank Primary A/c.", true, opt, ""},
      {10, "Cash                      :     -", "Cash", false, req, ""},
      {11, "Cash A/c.                 :       -", "Cash A/c.", true, opt, ""},
      {13, "Sundry Debtors            :     -", "Sundry Debtors", false, req, ""},
      {14, "Sundry Creditors (Goods)  :     -", "Sundry Creditors (Goods)", false, req, ""},
      {15, "Sundry Creditors (Expense):     -", "Sundry Creditors (Expenses)", false, req, ""},
      {17, "Unsecured Loan            :     -", "Unsecured Loan", false, req, ""},
      {18, "Fixed Assets              :     -", "Fixed Assets", false, req, ""},
  };
  con.DISPBOX(5, 1, 22, 79, console::cp437::B_SINGLE_FILL);
  GetList form(con);
  // Each field is bound to the var inside its row, so the vector must not grow, shrink or be
  // copied once the fields exist: they would edit strings that are gone. The loop therefore runs
  // by reference over a complete list.
  for (auto& r : rows) {
    r.var = r.account ? accountField(f, "Group", r.key) : value(f, "Group", r.key, 3);
    con.SAY(r.row, 2, r.label);
    if (r.account) {
      // Column 38 is the field's column 30 plus the offset 8 given to accountFieldGet, so the name
      // shown at the start sits where validation later writes or blanks it. Group rows do the same
      // with 30 plus 6.
      con.SAY(r.row, 38, nameOf("ACMAST", "ACCODE", "ACNAME", r.var));
      accountFieldGet(form, r.row, 30, r.var, 8);
    } else {
      con.SAY(r.row, 36, nameOf("GROUP", "GRPNO", "GRPDESC", r.var));
      groupField(form, r.row, 30, r.var, r.kind);
    }
  }
  std::string doc = value(f, "Group", "Receipt / Payment Receipt No.", 1);
  // Shown on this screen but kept in section Main, so it must be written back there too; under
  // Group, the next reading would miss it.
  std::string print = value(f, "Main", "Online Voucher Print", 1);
  con.SAY(20, 2, "Required Rcpt/Pymt Doc. No:");
  form.get(20, 30, doc, "@!")
      .when([](Get&) {
        ui::DISP_MESG("Press Y: Doc. No. in Receipt / Payment Entry ** N: No");
        return true;
      })
      .valid([&](Get&) { return yesNo(doc); });
  con.SAY(21, 2, "Online Voucher Printing   :");
  form.get(21, 30, print, "@!")
      .when([](Get&) {
        ui::DISP_MESG("Press Y: Online Receipt/Payment/Journal Voucher Print ** N: No");
        return true;
      })
      .valid([&](Get&) { return yesNo(print); });
  READMODAL(form);
  ui::DISP_MESG("");
  if (con.LASTKEY() == K_ESC) return;
  std::map<std::pair<std::string, std::string>, std::string> edited;
  // Group codes are left-aligned in three positions, so "14" is saved as "14 ". Account codes go
  // out as edited, in five positions, and a cleared one is saved as five blanks, which
  // accountField reads as no account.
  for (const auto& r : rows) edited[{"Group", r.key}] = r.account ? r.var : padded(trimBoth(r.var), 3);
  edited[{"Group", "Receipt / Payment Receipt No."}] = doc;
  edited[{"Main", "Online Voucher Print"}] = print;
  saveKeys(edited);
}

void CO_SALE() {
  auto& con = S().con();
  ScreenState keep(con, 9, 3, 24, 77);
  SettingsFile f = currentSettings();
  std::string ogs = accountField(f, "Sales", "O.G.S. A/c."), vatAc = accountField(f, "Sales", "VAT A/c.");
  const char* kinds[] = {"Sales Retail", "Sales Tax", "Sales Return Retail", "Sales Return Tax"};
  const char* labels[] = {"VAT Inclusive Rate (Sales - Retail)        : ", "VAT Inclusive Rate (Sales - Tax)           : ",
                          "VAT Inclusive Rate (Sales Return - Retail) : ", "VAT Inclusive Rate (Sales Return - Tax)    : "};
  std::string flags[4];
  int64_t roundings[4];
  for (int i = 0; i < 4; ++i) {
    // The key is put together from kinds, here and again when saving, so both places must build
    // the same text. The temporary string lives until the end of the statement, long enough for
    // the call that uses its c_str().
    flags[i] = value(f, "Sales", ("VAT Inclusive Rate (" + std::string(kinds[i]) + ")").c_str(), 1);
    std::string r = trimBoth(f.get("Sales", "VAT Rounding (" + std::string(kinds[i]) + ")").value_or("0"));
    try {
      // stoll throws on an empty or non-numeric text and on one too large for the type, and the
      // rounding then starts at 0. It stops at the first character that is not a digit, so "2x"
      // reads as 2.
      roundings[i] = std::stoll(r);
    } catch (...) {
      roundings[i] = 0;
    }
  }
  con.DISPBOX(9, 3, 17, 77, console::cp437::B_SINGLE_FILL);
  GetList form(con);
  con.SAY(10, 5, "O.G.S. A/c.     :       -");
  con.SAY(10, 31, nameOf("ACMAST", "ACCODE", "ACNAME", ogs));
  accountFieldGet(form, 10, 23, ogs, 8);
  con.SAY(11, 5, "VAT A/c.        :       -");
  con.SAY(11, 31, nameOf("ACMAST", "ACCODE", "ACNAME", vatAc));
  accountFieldGet(form, 11, 23, vatAc, 8);
  for (int i = 0; i < 4; ++i) {
    int row = 13 + i;
    con.SAY(row, 5, labels[i]);
    // The four labels are padded to the same 45 characters, so the flags line up in column 50. The
    // check on the field takes i by value, because it runs inside READMODAL, when this loop and
    // its counter are gone; flags is taken by reference so that it sees the edited text.
    form.get(row, 5 + static_cast<int>(std::string(labels[i]).size()), flags[i], "@!")
        .when([](Get&) {
          ui::DISP_MESG("Please Enter Y: Rate with VAT ** N: Rate Without VAT");
          return true;
        })
        .valid([&flags, i](Get&) { return yesNo(flags[i]); });
    con.SAY(row, 55, "VAT Rounding : ");
    form.get(row, 70, roundings[i], "99").valid(ui::notNegative);
  }
  READMODAL(form);
  ui::DISP_MESG("");
  if (con.LASTKEY() == K_ESC) return;
  std::map<std::pair<std::string, std::string>, std::string> edited;
  // Account codes are stored trimmed here: "   12" is written as "12", and accountField aligns it
  // again on reading. A cleared code is written as an empty string.
  edited[{"Sales", "O.G.S. A/c."}] = trimBoth(ogs);
  edited[{"Sales", "VAT A/c."}] = trimBoth(vatAc);
  for (int i = 0; i < 4; ++i) {
    edited[{"Sales", "VAT Inclusive Rate (" + std::string(kinds[i]) + ")"}] = flags[i];
    edited[{"Sales", "VAT Rounding (" + std::string(kinds[i]) + ")"}] = settingsNumber(roundings[i]);
  }
  saveKeys(edited);
}

void CO_PURCH() {
  auto& con = S().con();
  ScreenState keep(con, 5, 3, 24, 77);
  SettingsFile f = currentSettings();
  struct Row { int row; const char* label; const char* key; std::string var; };
  std::vector<Row> rows = {{6, "O.G.S. A/c.     :       -", "O.G.S. A/c.", ""},
                           {7, "VAT A/c.        :       -", "VAT A/c.", ""},
                           {8, "Service Tax A/c.:       -", "Service Tax A/c.", ""},
                           {9, "Service Tax CESS:       -", "Service Tax Cess A/c.", ""}};
  con.DISPBOX(5, 3, 10, 77, console::cp437::B_SINGLE_FILL);
  GetList form(con);
  for (auto& r : rows) {
    // The var of the row is filled before its field is made, as the field edits that same string;
    // the list must keep its size from here on.
    r.var = accountField(f, "Purchase", r.key);
    con.SAY(r.row, 5, r.label);
    con.SAY(r.row, 31, nameOf("ACMAST", "ACCODE", "ACNAME", r.var));
    accountFieldGet(form, r.row, 23, r.var, 8);
  }
  READMODAL(form);
  if (con.LASTKEY() == K_ESC) return;
  std::map<std::pair<std::string, std::string>, std::string> edited;
  for (const auto& r : rows) edited[{"Purchase", r.key}] = trimBoth(r.var);
  saveKeys(edited);
}

void CO_TERM() {
  auto& con = S().con();
  ScreenState keep(con);
  // The loops below move Param from record to record; the guard puts the position back at every
  // return from this function.
  PositionGuard position;
  ui::DEE_SCR("TERMS & CONDITIONS");
  // Without an open Param table there is nothing to edit, and the screen ends without a message.
  engine::Table* param = S().ws().area("Param");
  if (!param) return;
  // A company of an earlier version may lack the seven records: they are added blank.
  while (param->lastRec().ok() && *param->lastRec() < 7) {
    if (!ui::reportFailure(param->append()) || !ui::reportFailure(param->unlockAll())) return;
  }
  std::string terms[7];
  int64_t upper = 0;
  std::string printName = "N";
  for (uint32_t r = 1; r <= 7; ++r) {
    // Record r belongs to terms[r - 1], as record numbers start at 1. One that cannot be reached
    // leaves its line empty, and the others are still read.
    if (!param->goTo(r).ok() || param->eof()) continue;
    terms[r - 1] = param->getStr("TERM");
    if (r == 1) {
      upper = param->getNum("VAL1").truncated();
      std::string v2 = param->getStr("VAL2");
      // An empty value becomes one blank so that the field has a position to type in; yesNo then
      // insists on Y or N.
      printName = v2.empty() ? " " : v2.substr(0, 1);
    }
  }
  GetList form(con);
  con.SAY(6, 10, "Upper Lines                : ");
  form.get(6, 39, upper, "99").valid(ui::notNegative);
  con.SAY(7, 10, "Print Company Name ? <Y/N> : ");
  form.get(7, 39, printName, "@!").valid([&](Get&) { return yesNo(printName); });
  con.SAY(10, 10, "Terms & Conditions ... ");
  // @S50 shows 50 columns and scrolls within them, so a longer term can still be edited in full.
  for (int i = 0; i < 7; ++i) form.get(11 + i, 10, terms[i], "@S50");
  READMODAL(form);
  // The order matters: after Esc the save question is not asked at all.
  if (con.LASTKEY() == K_ESC || ui::SAVE_RECORD() != 1) return;
  for (uint32_t r = 1; r <= 7; ++r) {
    if (!param->lockRecord(r).ok()) continue;  // another user has it: it keeps its text
    // From here on the first failure is carried in st and skips the remaining writes of this
    // record. The two VAL fields are written on record 1 only, the one they are read from.
    Status st = param->goTo(r);
    if (st.ok()) st = param->put("TERM", engine::Value(terms[r - 1]));
    if (st.ok() && r == 1) st = param->put("VAL1", engine::Value::number(upper));
    if (st.ok() && r == 1) st = param->put("VAL2", engine::Value(printName));
    // Runs whether or not the writes succeeded, so the lock is not left behind. Its own failure is
    // kept only when nothing failed earlier, so the first cause is the one reported.
    if (Status written = param->unlockRecord(r); st.ok()) st = written;
    // A failure ends the whole save: later records are not tried, and the commit below is not
    // reached.
    if (!ui::reportFailure(st)) return;
  }
  ui::reportFailure(S().ws().DBCOMMITALL());
}

void GET_NEWPASS() {
  auto& con = S().con();
  TCompany& c = S().OCOMPANY;
  // Screen and colour are saved by hand and put back by the last two lines, so a return added in
  // between would leave the password box on the screen.
  SavedRegion all = con.SAVESCREEN();
  std::string oldColour = con.SETCOLOR();
  ui::DEE_SCR("CHANGE PASSWORD");
  con.DISPBOX(14, 26, 21, 54, console::cp437::B_DOUBLE_FILL);
  con.SAY(14, 32, " Enter Password ");
  std::string typed[3], shown[3];
  const char* labels[] = {"Data Entry :", "Accountant :", "Owner      :"};
  const char* keys[] = {"Password Data Entry", "Password Accountant", "Password Owner"};
  GetList form(con);
  for (int i = 0; i < 3; ++i) {
    shown[i] = std::string(10, ' ');
    con.SAY(16 + 2 * i, 28, labels[i]);
    // The field reads one string and writes another: the getter shows the mask in shown, while the
    // setter keeps the real text in typed. "abc" shows three asterisks and seven blanks; twelve
    // characters show ten asterisks but are kept whole.
    form.get(16 + 2 * i, 41, [&shown, i] { return console::Value(shown[i]); },
             [&typed, &shown, i](const console::Value& v) {
               typed[i] = v.str();
               shown[i] = std::string(std::min<size_t>(typed[i].size(), 10), '*');
               shown[i].resize(10, ' ');
             })
        .reader(GETPASSWORD);
  }
  READMODAL(form);
  if (con.LASTKEY() != K_ESC && ui::SAVE_RECORD() == 1) {
    // A typed password is kept as a salted hash. An empty field keeps the level's password;
    // a stored one is removed only when the user says so.
    const std::string* stored[] = {&c.XPASS1, &c.XPASS2, &c.XPASS3};
    // Changes for all three levels are gathered first and written in one go, so a hash that fails
    // at the third level leaves the first two unchanged as well.
    std::map<std::string, std::string> changes;
    bool failed = false;
    for (int i = 0; i < 3; ++i) {
      if (!typed[i].empty()) {
        auto h = hashPassword(typed[i]);
        if (!h.ok()) {
          failed = true;
          break;
        }
        changes[keys[i]] = *h;
      } else if (!trimBoth(*stored[i]).empty()) {
        // ALERT numbers its buttons from 1, so only 2, "Yes", removes the password; "No" or
        // leaving the box keeps it. The cut to ten characters drops the colon: "Data Entry :" is
        // shown as "Data Entry".
        if (ALERT(con, std::string(labels[i]).substr(0, 10) + ";Remove The Password ?", {"No", "Yes"}) == 2)
          changes[keys[i]] = "";
      }
    }
    if (failed) {
      ALERT(con, "The Passwords Cannot Be Protected;Nothing Was Changed");
    } else if (!changes.empty()) {
      Status st = setParams(c.XCMPCODE, [&](SettingsFile& f) {
        for (const auto& [k, v] : changes) f.set("Main", k, v);
      });
      if (!st.ok()) ALERT(con, "Settings Cannot Be Saved;" + st.message());
      // Read back at once rather than on leaving the menu, because the next visit to this screen
      // looks at XPASS1 to XPASS3 to decide whether a level has a password to remove.
      if (Status loaded = GET_PARAM(); !loaded.ok()) ALERT(con, "Settings Cannot Be Read;" + loaded.message());
    }
  }
  con.SETCOLOR(oldColour);
  con.RESTSCREEN(all);
}

}  // namespace bahi
