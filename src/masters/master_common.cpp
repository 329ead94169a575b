/*
 * Turns codes into right-aligned text and back, allots new ones, wraps record writes so that the
 * user hears of failures, and runs the browse behind the master screens. A code is at first only
 * proposed; it is settled when it is checked again under the allocation lock and written to a
 * fresh record. The code searches on a table passed in change its order and position. The browse
 * therefore notes the record number before adding, editing, viewing or deleting, and goes back to
 * it afterwards.
 */
#include "masters/master_common.h"

#include "console/toolkit.h"
#include "engine/file.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/retry.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "ui/values.h"

namespace bahi::masters {

using console::Console;

// ---------------------------------------------------------------- codes

int64_t codeNumber(const std::string& code) {
  // Reads digits up to the first other character: "   42" gives 42, "12A" gives 12 and "A12" gives
  // 0.
  int64_t n = 0;
  size_t i = 0;
  while (i < code.size() && code[i] == ' ') ++i;
  for (; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i) {
    // Stopping here keeps the product on the next line far inside 64 bits, however long the text
    // is.
    if (n > 100000000000LL) break;
    n = n * 10 + (code[i] - '0');
  }
  return n;
}

std::optional<std::string> codeText(int64_t n, int width) {
  std::string digits = std::to_string(n);
  // With width 5, 42 becomes three blanks and "42", while 100000 is refused; zero and negative
  // numbers are not codes.
  if (n < 1 || static_cast<int>(digits.size()) > width) return std::nullopt;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

std::string codeFullMessage(int width) {
  return "No More Codes Available.;The Last Code is " + std::string(static_cast<size_t>(width), '9') + ".";
}

int64_t nextCodeNumber(engine::Table& t, const std::string& tag, const std::string& codeField) {
  if (!t.setOrder(tag).ok() || !t.goBottom().ok() || t.eof()) return 1;
  // Codes are right-aligned, so the last key is the highest number; a stray wider key (typed by
  // hand into an old table) is looked past by a short walk back.
  int64_t highest = 0;
  for (int i = 0; i < 50 && !t.eof() && !t.bof(); ++i) {
    highest = std::max(highest, codeNumber(t.getStr(codeField)));
    // A blank or non-numeric code counts as 0 and the walk goes on; the first positive number ends
    // it, so "   41" makes the result 42.
    if (highest > 0) break;
    if (!t.skip(-1).ok()) break;
  }
  return highest + 1;
}

std::string proposeCode(const std::string& alias, const std::string& tag, const std::string& codeField, int width) {
  ui::AliasScope scope(alias);
  if (!scope) return std::string(static_cast<size_t>(width), ' ');
  // No lock is held here, so another user may take the same number before the record is saved;
  // takeCodeAndAppend decides.
  const int64_t n = nextCodeNumber(*scope.table(), tag, codeField);
  return codeText(n, width).value_or(std::string(static_cast<size_t>(width), ' '));
}

bool codeExists(engine::Table& t, const std::string& tag, const std::string& code) {
  if (trimBoth(code).empty()) return false;
  return t.setOrder(tag).ok() && ui::seekExact(t, engine::Value(code)).ok() && t.found();
}

// ---------------------------------------------------------------- the allocation lock

std::optional<std::string> takeCodeAndAppend(const std::string& alias, const std::string& tag,
                                             const std::string& codeField, int width, const std::string& code) {
  engine::Workspace& ws = S().ws();
  if (!ws.DBSELECTAREA(alias).ok() || !ws.current()) return std::nullopt;
  engine::Table& t = *ws.current();
  AllocationLock lock(t);
  // Checking, numbering and appending all follow this lock. If two users were both proposed 42,
  // the first keeps it, and the second then finds it taken and gets 43.
  if (!lock.acquire()) return std::nullopt;
  std::string chosen = code;
  if (trimBoth(chosen).empty() || codeExists(t, tag, chosen)) {
    std::optional<std::string> next = codeText(nextCodeNumber(t, tag, codeField), width);
    if (!next) {
      console::ALERT(S().con(), codeFullMessage(width));
      return std::nullopt;
    }
    chosen = *next;
  }
  if (!appendRecord(t)) return std::nullopt;
  Status st = t.put(codeField, engine::Value(chosen));
  if (st.ok()) st = t.flush();
  if (!st.ok()) {
    // The blank record stays hidden from every list (its code is blank); remove it all the same.
    ignoreFailure(t.remove(), "the failure that matters is told below; a blank code hides the record anyway");
    ignoreFailure(t.unlockAll(), "the failure that matters is told below; a blank code hides the record anyway");
    ui::reportFailure(st);
    return std::nullopt;
  }
  return chosen;
}

// ---------------------------------------------------------------- records

bool appendRecord(engine::Table& t) { return ui::reportRetried(appendWithRetry(t)); }

bool lockRecord(engine::Table& t, uint32_t recno) { return ui::reportRetried(lockRecordWithRetry(t, recno)); }

void reportSkippedRows(int skipped) {
  if (skipped <= 0) return;
  console::ALERT(S().con(), std::string(ui::kLockFailed) + ";" + std::to_string(skipped) +
                                " Record(s) Were Left Unchanged.;Please Run Update When The Other User Has Finished.");
}

bool fitsNumber(const Decimal& v, int width, int decimals) { return v.toField(width, decimals).has_value(); }

void reportTooLarge(const std::string& what) {
  console::ALERT(S().con(), "Amount Too Large For " + what + ".;Nothing Has Been Saved.");
}

bool putField(engine::Table& t, const std::string& name, const engine::Value& v) {
  if (t.fieldPos(name) == 0) return true;  // an older structure without the field
  Status st = t.put(name, v);
  if (!st.ok()) {
    ui::reportFailure(st);
    return false;
  }
  return true;
}

bool confirmDelete(const std::string& first, const std::string& second) {
  Console& con = S().con();
  // Only choice 2, "Yes", counts; any other answer ends here without the second question.
  if (console::ALERT(con, first, {"No", "Yes"}, "N/W,W/N") != 2) return false;
  return console::ALERT(con, second, {"No", "Yes"}, "N/W,W/N") == 2;
}

void fillField(console::Get* field, const std::string& code) {
  if (!field) return;
  field->varPut(console::Value(code));
  // The edit buffer is reloaded from the variable before it is shown, otherwise the field would
  // still hold the text typed earlier.
  field->updateBuffer();
  field->display();
  field->setExitState(console::GetExit::Enter);
}

std::vector<uint32_t> recordsWithKey(const std::string& alias, const std::string& tag, const std::string& prefix) {
  std::vector<uint32_t> out;
  ui::AliasScope scope(alias);
  if (!scope) return out;
  engine::Table& t = *scope.table();
  if (!t.setOrder(tag).ok()) return out;
  if (!t.seek(engine::Value(prefix), true).ok()) return out;
  while (!t.eof()) {
    auto key = t.currentKey(tag);
    // The tag is sorted, so the first key without the prefix ends the run: "12" takes "120" and
    // "125" and stops at "13". The same test gives an empty list when the seek lands on another
    // key.
    if (!key.ok() || key->compare(0, prefix.size(), prefix) != 0) break;
    out.push_back(t.recNo());
    if (!t.skip().ok()) break;
  }
  return out;
}

// ---------------------------------------------------------------- the maintenance browse

void runMasterBrowse(MasterBrowse& m) {
  Console& con = S().con();
  ui::AliasScope scope(m.alias);
  if (!scope) {
    console::ALERT(con, "The " + m.alias + " table is not open.");
    return;
  }
  engine::Table& t = *scope.table();
  console::ScreenState saved(con);
  // Empty handlers for F1 to F4 while the browse is open, so that the loop below receives these
  // keys itself.
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope f2(con, console::K_F2, {});
  console::HotKeyScope f3(con, console::K_F3, {});
  console::HotKeyScope f4(con, console::K_F4, {});
  if (!ui::reportFailure(t.setOrder(m.firstTag))) return;
  ui::reportFailure(t.goTop());
  ui::DEE_SCR(m.title);
  con.DISPBOX(m.top - 1, m.left - 1, m.bottom + 1, m.right + 1, console::cp437::B_DOUBLE);
  if (!m.legend21.empty()) con.SAY(21, ui::CENTRE_STR(m.legend21, 80), m.legend21);
  if (!m.legend22.empty()) con.SAY(22, ui::CENTRE_STR(m.legend22, 80), m.legend22);
  if (m.decorate) m.decorate();
  console::Browse b = ui::TBROWSEFW({}, {}, {}, {});
  b.setBounds(m.top, m.left, m.bottom, m.right);
  b.setColourSpec(S().OCOMPANY.XMASTCOLOR);
  b.setColSep(" \xB3 ");
  b.setHeadSep("\xCD\xD1\xCD");
  if (m.footSep) b.setFootSep("\xCD\xCF\xCD");
  for (auto& c : m.columns) b.addColumn(c);
  b.setFreeze(m.freeze);
  auto hasCode = [&] { return !t.eof() && !trimBoth(t.getStr(m.codeField)).empty(); };
  // Steps off a deleted record onto the next one, or to the bottom when none follows, then redraws
  // the browse from there.
  auto afterChange = [&] {
    if (t.eof() || t.deleted()) {
      Status moved = t.skip(1);
      if (moved.ok() && t.eof()) moved = t.goBottom();
      ui::reportFailure(moved);
    }
    ui::DBSTABILIZE(b);
  };
  // Runs an action on the highlighted record with its lock held. DBUNLOCKALL afterwards drops all
  // the locks of the workspace, not just this one, so an action cannot keep a lock for later.
  auto underLock = [&](const std::function<void()>& action) {
    const uint32_t rec = t.recNo();
    if (!ui::LOCK_FILE(m.alias)) {
      console::ALERT(con, ui::kLockFailed);
      return;
    }
    action();
    // Releasing the locks writes what the form left unwritten.
    ui::reportFailure(S().ws().DBUNLOCKALL());
    ui::reportFailure(S().ws().DBSELECTAREA(m.alias));
    // The form may have left the table elsewhere; the browse comes back to the record it showed.
    ui::reportFailure(t.goTo(rec));
    // After a delete the table stands on the removed record again, and this moves it on.
    afterChange();
  };
  while (true) {
    // The rows must be settled before a key is read, so that the key acts on the record under the
    // highlight.
    b.forceStable();
    int key;
    {
      ui::OwnKeys own(con, {console::K_ALT_E, console::K_ALT_P});
      key = con.INKEY(0);
    }
    if (ui::STDMETH(b, key)) continue;
    if (key == console::K_ESC) break;
    if (key == console::K_INS) {
      const uint32_t rec = t.recNo();
      if (m.add) m.add();
      ui::reportFailure(S().ws().DBSELECTAREA(m.alias));
      ui::reportFailure(t.goTo(rec));
      afterChange();
      continue;
    }
    if (key == console::K_ALT_E) {
      if (!hasCode() || (m.canEdit && !m.canEdit(t)) || !m.edit) continue;
      underLock(m.edit);
      continue;
    }
    if (key == console::K_ENTER) {
      if (!hasCode() || !m.view) continue;
      const uint32_t rec = t.recNo();
      // The view runs without a lock and may move the table or draw over the browse, hence the
      // return to the record and the full repaint.
      m.view();
      ui::reportFailure(t.goTo(rec));
      b.invalidate();
      continue;
    }
    if (key == console::K_DEL) {
      if (!hasCode() || !m.remove) continue;
      // Read before the action, so that it names the highlighted record even if the action moves
      // the table.
      const std::string code = t.getStr(m.codeField);
      underLock([&] { m.remove(code); });
      continue;
    }
    if (key == console::K_F1 && !m.gotoName.empty()) {
      if (ui::GOTO_REC(m.alias, m.gotoName)) ui::DBSTABILIZE(b);
      b.invalidate();
      continue;
    }
    if (auto o = m.orders.find(key); o != m.orders.end()) {
      ui::reportFailure(t.setOrder(o->second));
      ui::DBSTABILIZE(b);
      continue;
    }
    // These handlers run without the lock that underLock takes, and the loop does not return the
    // table to its record afterwards.
    if (auto x = m.extraKeys.find(key); x != m.extraKeys.end()) {
      x->second();
      b.invalidate();
      continue;
    }
  }
  ui::DISP_MESG("");
}

}  // namespace bahi::masters
