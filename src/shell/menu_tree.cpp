/*
 * Builds the menu tree from literal data and keeps the functions its commands run. On first use
 * tables() takes the flat list of menus from treeData() and lets link() walk it from the four
 * drop-downs, filling in paths and keys and collecting the leaves. After that the tables are only
 * read. Registered functions are held apart, in the session and under routine names, so a leaf
 * reaches its function through commandOf() at the moment it is run.
 */
#include "shell/menu_tree.h"

#include <map>

#include "session/session.h"

#include <stdexcept>

namespace bahi {

namespace {

// The leaf number starts at -1 and link() replaces it for commands only. An item that opens a menu
// keeps -1 and must not be used as an index into menuLeaves().
MenuItem sub(const char* text, const char* menu) { return {text, menu, "", "", -1}; }
MenuItem cmd(const char* text, const char* routine, const char* argument = "") {
  return {text, "", routine, argument, -1};
}
// With both submenu and routine empty, link() passes over this item: it gets no row in the
// dispatch table and is not counted as a leaf.
MenuItem exitItem() { return {"X. Exit", "", "", "", -1}; }

// Filled by position, so the order of the members matters. The painter puts item n on row top + n:
// the 13 items of UIM_D, with top 8, take rows 9 to 21 and leave row 22 for the bottom of the
// frame. An item added to a menu needs its bottom moved as well.
struct Frame {
  int top, left, bottom, right, width;
};

// Leaves path and keys empty, because they depend on where the menu hangs in the tree; link() sets
// them.
MenuDef menu(const char* routine, Frame f, const char* selection, std::vector<MenuItem> items) {
  MenuDef m;
  m.routine = routine;
  m.top = f.top;
  m.left = f.left;
  m.bottom = f.bottom;
  m.right = f.right;
  m.width = f.width;
  m.selection = selection;
  m.items = std::move(items);
  return m;
}

// The tree as written down: frames as {top, left, bottom, right, item width}.
std::vector<MenuDef> treeData() {
  // Menus refer to each other by name only. A sub() item must name a menu of this list, or link()
  // throws; a menu that no item names would keep an empty path and its commands would have no
  // rows. The first character of an item's text is its key, and the key loop takes the first
  // match, so keys must differ within a menu. Case counts in the arguments: PSTRNDEE gets "S" for
  // the retail invoice under Sales and "s" for the one under Sales Ret.
  return {
      menu("UIM_D", {8, 2, 22, 20, 15}, "123456789ABCX",
           {sub("1. Sales", "UIM_D1"), sub("2. Purchase", "UIM_D2"), sub("3. Sales Ret.", "UIM_D3"),
            cmd("4. Receipt", "RPDEE", "A"), cmd("5. Payment", "RPDEE", "B"), cmd("6. Journal", "RPDEE", "J"),
            cmd("7. Debit Note", "RPDEE", "D"), cmd("8. Credit Note", "RPDEE", "C"),
            cmd("9. Production", "PRODDEE", "Y"), cmd("A. Short/Consmp", "PRODDEE", "x"),
            cmd("B. Fill Form", "FILLFORM"), cmd("C. Bank Recon.", "BANKRECO"), exitItem()}),
      menu("UIM_R", {8, 19, 23, 40, 18}, "123456789ABCVX",
           {sub("1. Bank / Cash", "UIM_R1"), sub("2. Register", "UIM_R2"), sub("3. OS Reports", "UIM_R3"),
            sub("4. Summary", "UIM_R4"), sub("5. Ledger", "UIM_R5"), sub("6. Final Account", "UIM_R6"),
            sub("7. Stock", "UIM_R7"), cmd("8. Interest Calc.", "INTCALC"), sub("9. VAT.", "UIM_R9"),
            sub("A. Party Letters", "UIM_RA"), sub("B. Voucher Print", "UIM_RB"), cmd("C. Form 3 CD", "FORM3CD"),
            cmd("V. View Last", "VIEWLAST"), exitItem()}),
      menu("UIM_Q", {8, 34, 18, 53, 16}, "12345678X",
           {cmd("1. Final Account", "QFA"), cmd("2. Profit & Loss", "QPL"), cmd("3. Trial Balance", "QTB"),
            cmd("4. Ledger", "QLEGER"), cmd("5. Cash", "QCASH"), cmd("6. Item", "QITEM"),
            cmd("7. Unres. Ref.", "QUNRES"), cmd("8. Rojmel", "QROJMEL"), exitItem()}),
      menu("UIM_M", {8, 46, 22, 68, 19}, "123456789ABCX",
           {cmd("1. Account Master", "DEFACT"), cmd("2. Group Master", "DEFGROUP"), cmd("3. Re_index", "RE_INDEX"),
            cmd("4. Update", "UPDATE"), cmd("5. Item Master", "DEFITEM"), cmd("6. Formula (Prodn.)", "DEFFORML"),
            cmd("7. Item Group", "DEFITGRP"), cmd("8. Tax Master", "DEFTAX"), cmd("9. Godown Master", "DEFGODWN"),
            cmd("A. Defined Macro", "DEFMACRO"), sub("B. Utility", "UIM_MB"), cmd("C. Setup", "COSETUP"),
            exitItem()}),

      menu("UIM_D1", {8, 21, 13, 42, 18}, "123X",
           {cmd("1. Retail Invoice", "PSTRNDEE", "S"), cmd("2. Tax Invoice", "PSTRNDEE", "T"),
            cmd("3. General Sales", "PSTRNDEE", "g"), exitItem()}),
      menu("UIM_D2", {8, 21, 13, 42, 18}, "123X",
           {cmd("1. Purchase", "PSTRNDEE", "P"), cmd("2. Purchase Return", "PSTRNDEE", "p"),
            cmd("3. General Purch.", "PSTRNDEE", "G"), exitItem()}),
      menu("UIM_D3", {10, 21, 14, 42, 18}, "12X",
           {cmd("1. Retail Invoice", "PSTRNDEE", "s"), cmd("2. Tax Invoice", "PSTRNDEE", "t"), exitItem()}),

      menu("UIM_R1", {8, 41, 19, 64, 20}, "123456789X",
           {cmd("1. Bank/Cash Book", "BANKPRN"), cmd("2. Receipt Regi.", "RPREGI", "A"),
            cmd("3. Payment Regi.", "RPREGI", "B"), cmd("4. Journal Regi.", "JRNLPRN"),
            cmd("5. Reconciliation-I", "RECOPRN"), cmd("6. Reconciliation-II", "RECOPRN2"),
            cmd("7. Day Book", "DAYBOOK"), cmd("8. Rojmel", "ROJMEL"), cmd("9. Summary", "BANKSUM"), exitItem()}),
      menu("UIM_R2", {8, 41, 15, 60, 16}, "12345X",
           {sub("1. With Item", "UIM_R21"), sub("2. Without Item", "UIM_R22"), cmd("3. Party Summary", "SPSUMM"),
            cmd("4. Pending Form", "PENDFORM"), sub("5. User Defined", "UIM_R25"), exitItem()}),
      menu("UIM_R21", {8, 59, 17, 79, 17}, "1234567X",
           {cmd("1. Sales Regi-Tax", "REGISTER", "T"), cmd("2. Sales Regi-Ret", "REGISTER", "S"),
            cmd("3. Purchase Regi", "REGISTER", "P"), cmd("4. S.Ret Regi-Tax", "REGISTER", "t"),
            cmd("5. S.Ret Regi-Ret", "REGISTER", "s"), cmd("6. Purch Ret Regi", "REGISTER", "p"),
            cmd("7. Gen. Purch Reg", "REGISTER", "G"), exitItem()}),
      menu("UIM_R22", {8, 59, 16, 79, 17}, "123456X",
           {cmd("1. Sales Regi", "SPREGI", "S"), cmd("2. Purchase Regi", "SPREGI", "P"),
            cmd("3. S.Ret Regi", "SPREGI", "s"), cmd("4. Purch Ret Regi", "SPREGI", "p"),
            cmd("5. Gen. Sales Reg", "SPREGI", "g"), cmd("6. Gen. Purch Reg", "SPREGI", "G"), exitItem()}),
      menu("UIM_R25", {13, 61, 17, 77, 13}, "12X",
           {sub("1. Sales", "UIM_R251"), sub("2. Purchase", "UIM_R252"), exitItem()}),
      menu("UIM_R251", {10, 62, 14, 78, 13}, "12X",
           {cmd("1. Design", "RFORMDEE", "S"), cmd("2. Print", "RFORMPRN", "S"), exitItem()}),
      menu("UIM_R252", {11, 62, 15, 78, 13}, "12X",
           {cmd("1. Design", "RFORMDEE", "P"), cmd("2. Print", "RFORMPRN", "P"), exitItem()}),
      menu("UIM_R3", {10, 41, 18, 59, 15}, "123456X",
           {cmd("1. Billwise-I", "OSREPOI"), cmd("2. Billwise-II", "OSREPOII"), cmd("3. O/s(FIFO)", "OSFIFO"),
            cmd("4. O/s(FIFO)-II", "OSFIFO2"), sub("5. O/s Letter", "UIM_R35"), cmd("6. Billwise O/S", "BILLOS"),
            exitItem()}),
      menu("UIM_R35", {12, 60, 16, 76, 13}, "12X",
           {cmd("1. Billwise", "OSLET", "B"), cmd("2. FIFO", "OSLET", "F"), exitItem()}),
      menu("UIM_R4", {11, 41, 17, 59, 15}, "1234X",
           {cmd("1. Sales", "ITEMSUM", "S"), cmd("2. Purchase", "ITEMSUM", "P"),
            cmd("3. Sales Detail", "ACITMSUM", "S"), cmd("4. Purch Detail", "ACITMSUM", "P"), exitItem()}),
      menu("UIM_R5", {12, 41, 16, 62, 18}, "12X",
           {cmd("1. Ledger", "LEGERPRN"), cmd("2. Ledger Summary", "SUMLEGER"), exitItem()}),
      menu("UIM_R6", {10, 41, 23, 62, 18}, "123456789ABX",
           {cmd("1. Trading A/c.", "TRADEAC"), sub("2. Profit & Loss", "UIM_R62"),
            sub("3. Balance Sheet", "UIM_R63"), cmd("4. Group Report-I", "GRPPRN"),
            cmd("5. Group Report-II", "GRPPRN2"), cmd("6. Trial Balance", "TB"), cmd("7. Detail T.B.", "TB2"),
            cmd("8. Cash Flow", "CASHFLOW"), cmd("9. Expense Ana.", "EXPANA"), cmd("A. Depreciation", "DEPRREPO"),
            cmd("B. Account Master", "ACCTPRN"), exitItem()}),
      menu("UIM_R62", {10, 63, 14, 79, 13}, "12X", {cmd("1. Detail", "PL2"), cmd("2. Summary", "PL"), exitItem()}),
      menu("UIM_R63", {10, 63, 14, 79, 13}, "12X", {cmd("1. Detail", "BS2"), cmd("2. Summary", "BS"), exitItem()}),
      menu("UIM_R7", {14, 41, 20, 62, 18}, "1234X",
           {cmd("1. Closing Stock", "CLSSTOCK"), cmd("2. Stock (FIFO)", "STOCKREP"),
            cmd("3. Daily Stock", "DAILYSTK"), cmd("4. Item Ledger", "ITMLEGER"), exitItem()}),
      menu("UIM_R9", {14, 41, 22, 61, 17}, "123456X",
           {sub("1. Form 201 A", "UIM_R91"), sub("2. Form 201 B", "UIM_R92"), cmd("3. Form 201 C", "FORM201C"),
            cmd("4. Tax-Item Summ", "SLTAXSUM"), cmd("5. Tax Summary", "TAXSUM2"),
            cmd("6. Tax Discrepan.", "TAXDISC"), exitItem()}),
      menu("UIM_R91", {15, 62, 19, 78, 13}, "12X",
           {cmd("1. With Item", "F201AB", "T"), cmd("2. W.O. Item", "FRM201AB", "T"), exitItem()}),
      menu("UIM_R92", {15, 62, 19, 78, 13}, "12X",
           {cmd("1. With Item", "F201AB", "P"), cmd("2. W.O. Item", "FRM201AB", "P"), exitItem()}),
      menu("UIM_RA", {16, 41, 22, 59, 15}, "1234X",
           {cmd("1. Ledger Conf.", "LEGERCONF"), cmd("2. Balance Conf", "BALCONF"),
            cmd("3. Form Rem.-I", "FORMREMI"), cmd("4. Form Rem.-II", "FORMREM2"), exitItem()}),
      menu("UIM_RB", {15, 41, 22, 55, 11}, "12345X",
           {cmd("1. Receipt", "VCHRPRN", "A"), cmd("2. Payment", "VCHRPRN", "B"), cmd("3. Journal", "VCHRPRN", "J"),
            cmd("4. Dr. Note", "VCHRPRN", "D"), cmd("5. Cr. Note", "VCHRPRN", "C"), exitItem()}),

      menu("UIM_MB", {11, 63, 22, 79, 13}, "123456789X",
           {cmd("1. Data Int.", "INTCHECK"), cmd("2. Year End", "YEAREND"), cmd("3. Op.Bal.O/s", "OPBALOS"),
            cmd("4. B/F. Bal.", "BFBAL"), cmd("5. Chq. Setup", "DEFCHQUE"), cmd("6. Merg A/c.", "QMERGAC"),
            cmd("7. Merg Item", "QMERGITM"), cmd("8. Unused A/c", "UNUSEDAC"), cmd("9. Re-Posting", "REPOST"),
            exitItem()}),
  };
}

// MenuItem::leaf is an index into leaves, so rows may not be removed or reordered once link() has
// run.
struct Tables {
  std::vector<MenuDef> menus;
  std::vector<MenuLeaf> leaves;
};

// The pointer goes into the vector itself. link() holds such references while it calls itself for
// the children, so no menu may be added during the walk.
MenuDef* find(std::vector<MenuDef>& menus, const std::string& routine) {
  for (auto& m : menus)
    if (m.routine == routine) return &m;
  return nullptr;
}

// Gives every menu its path and keys and every leaf its row, walking down from the drop-downs so
// that the leaves come in the order the menus show them.
void link(Tables& t, MenuDef& m, const std::string& path, const std::string& keys) {
  // Path and keys grow by one item per level. For "1. Design" under Report, Register, User
  // Defined, Sales the keys become R, R2, R25, R251 and finally "R2511". Each menu should be
  // opened by one item only: a second one would overwrite its path and add its leaves again, and a
  // menu that led back to itself would recurse without end.
  m.path = path;
  m.keys = keys;
  for (auto& item : m.items) {
    const std::string itemPath = path + " > " + item.text;
    const std::string itemKeys = keys + item.key();
    if (!item.submenu.empty()) {
      MenuDef* child = find(t.menus, item.submenu);
      // The exception leaves through whichever call first needed the tables. As the static in
      // tables() is then not initialised, the next call builds again and fails in the same way.
      if (!child) throw std::logic_error("menu tree: no menu " + item.submenu);
      link(t, *child, itemPath, itemKeys);
    } else if (!item.routine.empty()) {
      // The size is read before the row is appended, so it is the index the new row will have.
      item.leaf = static_cast<int>(t.leaves.size());
      t.leaves.push_back({m.routine, itemPath, itemKeys, item.key(), item.text, item.routine, item.argument});
    }
  }
}

Tables& tables() {
  // The static makes the build happen once, and it gives the tables an address that stays the same
  // until the program ends. The menus must be in place before link() runs, since it looks the
  // children up there.
  static Tables t = [] {
    Tables built;
    built.menus = treeData();
    const struct {
      const char* routine;
      const char* pad;
      char letter;
    } dropDowns[] = {{"UIM_D", "Data Entry", 'D'}, {"UIM_R", "Report", 'R'}, {"UIM_Q", "Query", 'Q'}, {"UIM_M", "Master", 'M'}};
    // The result of find() is used without a test, so these four names have to exist in
    // treeData(). Their order here decides the order of the rows in menuLeaves(), and their
    // letters have to agree with the pads of the menu bar.
    for (const auto& d : dropDowns) link(built, *find(built.menus, d.routine), d.pad, std::string(1, d.letter));
    return built;
  }();
  return t;
}

}  // namespace

const std::vector<MenuDef>& menuTree() { return tables().menus; }

// The reference stays valid for the rest of the run, which lets a menu loop hold on to it while
// further menus open.
const MenuDef& menuNamed(const std::string& routine) {
  MenuDef* m = find(tables().menus, routine);
  if (!m) throw std::out_of_range("no menu " + routine);
  return *m;
}

const std::vector<MenuLeaf>& menuLeaves() { return tables().leaves; }

size_t menuLeafCount() { return tables().leaves.size(); }

namespace {

// The functions registered under the routine names, for the life of the session.
struct CommandTable {
  // One function serves all leaves that name the routine; only the argument tells them apart.
  std::map<std::string, MenuCommand> byRoutine;
};

bool isRoutine(const std::string& routine) {
  for (const auto& leaf : tables().leaves)
    if (leaf.routine == routine) return true;
  return false;
}

}  // namespace

// The pointer leads into the session's map. Registering other routines leaves it usable, but
// replacing this one changes the function behind it and removing it makes the pointer dangle, so a
// caller that runs a command should copy the function first.
const MenuCommand* commandOf(const std::string& routine) {
  auto& table = S().part<CommandTable>().byRoutine;
  auto it = table.find(routine);
  return it == table.end() ? nullptr : &it->second;
}

// Counts leaves, not routines: a missing RPDEE adds five.
size_t unavailableLeafCount() {
  size_t n = 0;
  for (const auto& leaf : tables().leaves)
    if (!commandOf(leaf.routine)) ++n;
  return n;
}

// An unknown name stores nothing and gives 0. Otherwise the result is the number of leaves that
// name the routine, 8 for PSTRNDEE, and it is the same when an empty function removes the entry.
size_t registerCommand(const std::string& routine, MenuCommand command) {
  if (!isRoutine(routine)) return 0;
  auto& table = S().part<CommandTable>().byRoutine;
  if (command) table[routine] = std::move(command);
  else table.erase(routine);
  size_t n = 0;
  for (const auto& leaf : tables().leaves)
    if (leaf.routine == routine) ++n;
  return n;
}

// An empty function has to be passed on as an empty MenuCommand. Wrapped in the lambda it would
// count as a real command, and the entry would be stored instead of removed.
size_t registerCommand(const std::string& routine, std::function<void()> command) {
  if (!command) return registerCommand(routine, MenuCommand());
  return registerCommand(routine, MenuCommand([command](const std::string&) { command(); }));
}

// Runs the function and nothing more: the saving of screen, colour and cursor that a menu does
// around a leaf is left to the caller.
bool runCommand(const std::string& routine, const std::string& argument) {
  const MenuCommand* found = commandOf(routine);
  if (!found) return false;
  // A copy, so that a command that registers commands does not pull the function away from under
  // itself.
  MenuCommand run = *found;
  run(argument);
  return true;
}

}  // namespace bahi
