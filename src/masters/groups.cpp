// The account group master: group codes of up to three characters whose first digit gives the
// nature of the group (1 liabilities .. 5 trading), and the renaming of the accounts' group when a
// code changes.
#include "console/toolkit.h"
#include "masters/master_common.h"
#include "masters/masters.h"
#include "session/session.h"
#include "store/company_files.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/values.h"

namespace bahi::masters {

using console::Console;

// Both members start as blanks of full width, 3 and 30, so an addition, or an edit whose code is
// not found, leaves an empty form instead of leftovers.
void TGrp::Init(ui::FormMode mode, const std::string& code) {
  GRPNO = std::string(3, ' ');
  GRPDESC = std::string(30, ' ');
  if (mode != ui::FormMode::Edit) return;
  ui::AliasScope scope("Group");
  if (!scope) return;
  engine::Table& t = *scope.table();
  // The key is padded to the field width before the seek: "1" is looked for as "1  ".
  if (t.setOrder("GrpNo").ok() && ui::seekExact(t, engine::Value(padRight(code, 3))).ok() && t.found()) {
    GRPNO = t.getStr("GRPNO");
    GRPDESC = t.getStr("GRPDESC");
  }
}

// Returns an empty string when the code may be used, otherwise the text to show the user. Only the
// first character has a range: "1AB" passes it, "6" and " 12" do not. recno is the record being
// edited; additions pass 0.
std::string checkGroupCode(const std::string& code, uint32_t recno) {
  if (code.empty() || code[0] < '1' || code[0] > '5') return "Please Etner Code Between 1 .. 5";
  ui::AliasScope scope("Group");
  if (!scope) return "";
  engine::Table& t = *scope.table();
  // Codes are compared trimmed: "13" and "13 " are one code.
  Status st = t.setOrder("");
  // A failed setOrder is carried in st, so the walk does not start and its message becomes the
  // answer.
  for (st = st.ok() ? t.goTop() : st; st.ok() && !t.eof(); st = t.skip()) {
    // Without this an edit that keeps its code would clash with itself.
    if (t.recNo() == recno) continue;
    if (trimBoth(t.getStr("GRPNO")) == trimBoth(code)) return "Group Code Already Exist.";
  }
  // A list that cannot be read to its end cannot show the code to be free.
  return st.ok() ? "" : st.message();
}

// The check at the field gives an early refusal while the user can still retype; SAVE_GRP repeats
// checkGroupCode under the lock, and that result decides.
bool VAL_GRP_NO(console::Get& field, uint32_t recno) {
  const std::string code = upper(field.varGet().str());
  const std::string refusal = checkGroupCode(code, recno);
  if (refusal.empty()) return true;
  console::ALERT(field.console(), refusal);
  return false;
}

namespace {

// Gives every account of group `from` the group `to` (blank to leave them without a group).
void moveAccounts(const std::string& from, const std::string& to) {
  // The record numbers are gathered before the first write, because writing GRPNO changes the very
  // key the accounts are searched by.
  const std::vector<uint32_t> records = recordsWithKey("Acmast", "GrpNo", padRight(from, 3));
  ui::AliasScope scope("Acmast");
  if (!scope) return;
  engine::Table& t = *scope.table();
  int skipped = 0;
  for (uint32_t r : records) {
    if (!t.goTo(r).ok() || t.eof()) continue;
    // An account that has been given another group since the list was gathered is left alone.
    if (trimBoth(t.getStr("GRPNO")) != trimBoth(from)) continue;
    // An account that cannot be locked keeps its old group code and is counted; the others are
    // still moved, and the count is reported once at the end.
    if (!lockRecord(t, r)) {
      ++skipped;
      continue;
    }
    putField(t, "GRPNO", engine::Value(padRight(to, 3)));
    ui::reportFailure(t.unlockRecord(r));
  }
  reportSkippedRows(skipped);
}

}  // namespace

// In edit mode the group written is the current record of the Group table, so the caller must
// position it first. oldCode is the code as it stood before the form was filled in. True is
// returned only after the commit has succeeded.
bool SAVE_GRP(ui::FormMode mode, const TGrp& g, const std::string& oldCode) {
  engine::Workspace& ws = S().ws();
  if (!ws.DBSELECTAREA("Group").ok() || !ws.current()) return false;
  engine::Table& t = *ws.current();
  const std::string code = padRight(upper(trimBoth(g.GRPNO)), 3);
  if (mode == ui::FormMode::Add) {
    // The code was checked at entry; it is checked again with the append under one lock, so two
    // users typing the same new code cannot both store it.
    AllocationLock lock(t);
    if (!lock.acquire()) return false;
    const std::string refusal = checkGroupCode(code, 0);
    if (!refusal.empty()) {
      console::ALERT(S().con(), refusal);
      return false;
    }
    if (!appendRecord(t)) return false;
    const bool put = putField(t, "GRPNO", engine::Value(code)) && putField(t, "GRPDESC", engine::Value(g.GRPDESC));
    // The unlock comes first in the condition, so the new record is released even when one of its
    // fields could not be written.
    if (!ui::reportFailure(t.unlockRecord(t.recNo())) || !put) return false;
  } else {
    if (t.eof()) return false;
    const uint32_t rec = t.recNo();
    // A new code is checked again under the same lock as additions take.
    AllocationLock lock(t);
    // The allocation lock is taken only for a changed code; an edit of the description alone does
    // not wait for it. Both sides are trimmed, so "12" and "12 " count as unchanged.
    if (trimBoth(oldCode) != trimBoth(code)) {
      if (!lock.acquire()) return false;
      const std::string refusal = checkGroupCode(code, rec);
      if (!refusal.empty()) {
        console::ALERT(S().con(), refusal);
        return false;
      }
      // The check walks the table, so the edited record is made current again before it is locked
      // and written.
      if (!ui::reportFailure(t.goTo(rec))) return false;
    }
    if (!lockRecord(t, t.recNo())) return false;
    const bool put = putField(t, "GRPNO", engine::Value(code)) && putField(t, "GRPDESC", engine::Value(g.GRPDESC));
    if (!ui::reportFailure(t.unlockRecord(t.recNo())) || !put) return false;
    // The accounts follow once the group itself carries the new code: after 13 becomes 14,
    // accounts under 13 are moved to 14. A blank old code is left out, since it would match
    // accounts that have no group.
    if (!trimBoth(oldCode).empty() && trimBoth(oldCode) != trimBoth(code)) moveAccounts(oldCode, code);
  }
  // One commit covers the group and the accounts moved with it.
  return ui::reportFailure(ws.DBCOMMITALL());
}

void GET_GRP(ui::FormMode mode, console::Get* field) {
  Console& con = S().con();
  ui::AliasScope scope("Group");
  if (!scope) return;
  engine::Table& t = *scope.table();
  if (mode == ui::FormMode::Edit && t.eof()) return;
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope f2(con, console::K_F2, {});
  console::ScreenState saved(con, 0, 0, 24, 79);
  con.SETCOLOR(S().OCOMPANY.XENTCOLOR);
  const uint32_t recno = mode == ui::FormMode::Edit ? t.recNo() : 0;
  TGrp g;
  g.Init(mode, mode == ui::FormMode::Edit ? t.getStr("GRPNO") : std::string());
  // Kept before the read, because the form edits g.GRPNO in place and SAVE_GRP needs the former
  // code to find the accounts.
  const std::string oldCode = g.GRPNO;
  con.DISPBOX(7, 17, 10, 60, console::cp437::B_SINGLE_FILL);
  con.SAY(8, 19, "Code   :");
  con.SAY(9, 19, "Desc.  :");
  console::GetList form(con);
  form.get(8, 28, g.GRPNO, "!!!").valid([recno](console::Get& f) { return VAL_GRP_NO(f, recno); });
  form.get(9, 28, g.GRPDESC).valid([](console::Get& f) {
    return !trimBoth(f.varGet().str()).empty();
  });
  console::READMODAL(form);
  if (con.LASTKEY() == console::K_ESC) return;
  if (ui::SAVE_RECORD() != 1) return;
  // The checks made during entry walk this same table, and SAVE_GRP writes whichever record is
  // current.
  if (mode == ui::FormMode::Edit && !ui::reportFailure(t.goTo(recno))) return;
  if (SAVE_GRP(mode, g, oldCode)) fillField(field, padRight(trimBoth(g.GRPNO), 3));
}

// A group in use is not refused: its accounts are first left with a blank group, then the group
// record is deleted.
void DEL_GRP(const std::string& code) {
  if (!confirmDelete("Do You Want To Delete Group", "Are You Sure To Delete Group ?")) return;
  ui::AliasScope scope("Group");
  if (!scope) return;
  engine::Table& t = *scope.table();
  // The seek is needed only when the current record is not already the group asked for.
  if (t.eof() || trimBoth(t.getStr("GRPNO")) != trimBoth(code)) {
    if (!t.setOrder("GrpNo").ok() || !ui::seekExact(t, engine::Value(padRight(code, 3))).ok() || !t.found())
      return;
  }
  const uint32_t rec = t.recNo();
  moveAccounts(code, "");
  if (!ui::reportFailure(t.goTo(rec))) return;
  if (!lockRecord(t, rec)) return;
  Status st = t.remove();
  // The unlock runs whether or not the deletion worked, and its status counts only if the deletion
  // succeeded, so the user sees the first failure. The commit is tried only when both went well.
  if (Status unlocked = t.unlockRecord(rec); st.ok()) st = unlocked;
  if (st.ok()) st = S().ws().DBCOMMITALL();
  ui::reportFailure(st);
}

void DEFGROUP() {
  engine::Table* t = S().ws().area("Group");
  if (!t) return;
  MasterBrowse m;
  m.alias = "Group";
  m.title = "GROUP MASTER";
  m.top = 4, m.left = 20, m.bottom = 19, m.right = 60;
  m.firstTag = "GrpNo";
  m.codeField = "GRPNO";
  // At end of file, as with an empty table, the columns give blanks of the field's width instead
  // of reading a record.
  m.columns.push_back(console::TBCOLUMNNEW("Group;Code", [t] {
    return console::Value(t->eof() ? std::string(3, ' ') : t->getStr("GRPNO"));
  }));
  m.columns.push_back(console::TBCOLUMNNEW("Group;Desc", [t] {
    return console::Value(t->eof() ? std::string(30, ' ') : t->getStr("GRPDESC"));
  }));
  m.legend22 = "Ins: Add New * Alt_E: Edit * Del: Delete";
  // The key to the first digit of the codes is drawn at column 2, clear of the list, which begins
  // at column 20.
  m.decorate = [] {
    Console& con = S().con();
    con.SAY(16, 2, "1 - Lia");
    con.SAY(17, 2, "2 - Ass");
    con.SAY(18, 2, "3 - Inc");
    con.SAY(19, 2, "4 - Exp");
    con.SAY(20, 2, "5 - Tra");
  };
  // A group whose description is blank is not open to editing.
  m.canEdit = [](engine::Table& tb) { return !trimBoth(tb.getStr("GRPDESC")).empty(); };
  m.add = [] { GET_GRP(ui::FormMode::Add); };
  m.edit = [] { GET_GRP(ui::FormMode::Edit); };
  m.remove = [](const std::string& code) { DEL_GRP(code); };
  runMasterBrowse(m);
}

}  // namespace bahi::masters
