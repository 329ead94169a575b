/*
 * Stores short texts in the Macro table and has the console type them when their Alt key is
 * pressed. The list screens DEFMACRO and MACRO_HELP read keys in a loop and pass adding and
 * editing to INS_MACRO, which writes the record and then calls SET_MACRO to rebuild the hot keys
 * from the table. The table's record position is shared state: the lists use it as their
 * highlight, so a helper that scans the table has to be followed by a move back. A re-index inside
 * SET_MACRO can replace the table object, so INS_MACRO and MACRO_HELP fetch it again after a save.
 */
#include "ui/macros.h"

#include <algorithm>
#include <cctype>

#include "console/toolkit.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/retry.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/remarks.h"
#include "ui/values.h"

namespace bahi::ui {

using console::Browse;
using console::Console;
using console::HotKeyScope;
using console::ScreenState;
namespace cp437 = console::cp437;

namespace {

// The binding SET_MACRO and KMACADD make: a type of its own, so that a binding can be told to be
// a macro's (std::function::target) and set aside or replaced without touching other bindings.
struct MacroTyping {
  // Held by value: a bound key goes on typing the text it was given, and a change in the table
  // takes effect only when SET_MACRO runs again.
  std::string text;
  void operator()() const { FKEYB(text); }
};

// Key codes a binding can sit on: function keys are negative, the Alt and Ctrl ranges end below
// 512.
constexpr int kLowestKey = -64;
// SET_MACRO scans from the lowest to the highest code with both ends included, 576 codes in all. A
// macro bound outside this range would not be cleared there.
constexpr int kHighestKey = 511;

// Looked up on each call instead of being kept, because a re-index may reopen the table. The
// result is null when Macro is not open.
engine::Table* macroTable() { return S().ws().area("Macro"); }

// Makes Macro the current area for the life of the object and then selects the area that was
// current before; the record position is the caller's business (an added record stays current).
class SelectMacro {
 public:
  // The caller's area is read before the switch. As the destructor puts it back, the many early
  // returns in INS_MACRO and DEL_MACRO need no clean-up of their own.
  SelectMacro() : previous_(S().ws().SELECT()) { ok_ = S().ws().DBSELECTAREA("Macro").ok(); }
  ~SelectMacro() {
    ignoreFailure(S().ws().DBSELECTAREA(previous_), "the caller's area can only be gone when it was closed meanwhile");
  }
  SelectMacro(const SelectMacro&) = delete;
  SelectMacro& operator=(const SelectMacro&) = delete;
  explicit operator bool() const { return ok_; }

 private:
  int previous_;
  bool ok_ = false;
};

// A missing KMACRO field and a position past the last record both give an empty text, which
// SET_MACRO skips.
std::string storedText(engine::Table& t) {
  const int pos = t.fieldPos("KMACRO");
  return pos > 0 && !t.eof() ? trimRight(t.getStr(pos)) : std::string();
}

// Returns 0 for a missing field or the end of the table. No entry of macroKeys() has that code, so
// 0 works as "no key" everywhere here.
int storedKey(engine::Table& t) {
  const int pos = t.fieldPos("SHKEY");
  return pos > 0 && !t.eof() ? static_cast<int>(t.getNum(pos).truncated()) : 0;
}

// The keys no visible macro has, in table order; `own` (the key of the macro being edited) first.
std::vector<std::string> freeKeys(engine::Table& t, int own) {
  std::vector<int> used;
  {
    AliasScope scope("Macro");
    // Natural order makes the pass independent of whichever tag is active. The scan moves the
    // record position, so INS_MACRO goes back to its own record afterwards when editing.
    if (scope && t.setOrder("").ok() && t.goTop().ok()) {
      while (!t.eof()) {
        used.push_back(storedKey(t));
        if (!t.skip(1).ok()) break;
      }
    }
  }
  std::vector<std::string> names;
  // A new macro passes 0, which has no name, so the list begins with the first free key. When a
  // macro on 286 is edited, ALT-A comes first, and INS_MACRO preselects the front entry, so the
  // macro keeps its key unless another is chosen.
  if (!macroKeyName(own).empty()) names.push_back(macroKeyName(own));
  for (const MacroKey& k : macroKeys()) {
    if (k.code == own) continue;
    if (std::find(used.begin(), used.end(), k.code) == used.end()) names.push_back(k.name);
  }
  return names;
}

// The list box hands back a name, so the code has to be found from it; an unknown name gives 0.
int codeOfName(const std::string& name) {
  for (const MacroKey& k : macroKeys())
    if (name == k.name) return k.code;
  return 0;
}

// The first record from the top (natural order) whose upper-cased text begins with `search`;
// 0 when there is none.
uint32_t firstBeginningWith(engine::Table& t, const std::string& search) {
  // Position, end-of-table state and order are all noted first, because the scan below overwrites
  // them.
  const uint32_t here = t.recNo();
  const bool wasEof = t.eof();
  uint32_t found = 0;
  const std::string order = t.orderName();
  if (t.setOrder("").ok() && t.goTop().ok()) {
    while (!t.eof()) {
      // The search must already be in upper case, as editSearch builds it: "DE" finds "Dear Sir".
      // An empty search matches the first record.
      if (upper(t.getStr("KMACRO")).compare(0, search.size(), search) == 0) {
        found = t.recNo();
        break;
      }
      if (!t.skip(1).ok()) break;
    }
  }
  // The list stays where it was when nothing matches; a table that cannot be read shows as it can.
  Status back = t.setOrder(order);
  // Only a failed search returns to the old place. After a match the caller must go to the
  // returned record itself.
  if (back.ok() && found == 0) back = wasEof ? t.goBottom() : t.goTo(here);
  reportFailure(back);
  return found;
}

// Type-ahead of the macro lists: Delete clears the search text, Backspace drops its last
// character, keys 32 to 122 add their upper-case character. False for any other key.
bool editSearch(std::string& search, int key) {
  if (key == console::K_DEL) {
    search.clear();
  } else if (key == console::K_BS) {
    // Backspace on an empty search changes nothing but still counts as handled, so the function
    // returns true.
    if (!search.empty()) search.pop_back();
  } else if (key >= 32 && key <= 122) {
    search += static_cast<char>(std::toupper(key));
  } else {
    return false;
  }
  return true;
}

void commitMacros() {
  if (engine::Table* t = macroTable()) reportFailure(t->commit());
}

}  // namespace

// ---------------------------------------------------------------- keys

const std::vector<MacroKey>& macroKeys() {
  // Built once, on the first call. The order is by name and not by code (ALT-A is 286, ALT-B 304),
  // so look-ups walk the list; it is also the order in which free keys are offered.
  static const std::vector<MacroKey> keys = {
      {"ALT-A", 286}, {"ALT-B", 304}, {"ALT-D", 288}, {"ALT-E", 274}, {"ALT-F", 289},
      {"ALT-G", 290}, {"ALT-H", 291}, {"ALT-I", 279}, {"ALT-J", 292}, {"ALT-K", 293},
      {"ALT-L", 294}, {"ALT-M", 306}, {"ALT-N", 305}, {"ALT-O", 280}, {"ALT-P", 281},
      {"ALT-Q", 272}, {"ALT-R", 275}, {"ALT-S", 287}, {"ALT-T", 276}, {"ALT-U", 278},
      {"ALT-V", 303}, {"ALT-W", 273}, {"ALT-X", 301}, {"ALT-Y", 277}, {"ALT-Z", 300}};
  return keys;
}

// The empty name for an unlisted code is what freeKeys and the Key column of DEFMACRO test for.
std::string macroKeyName(int code) {
  for (const MacroKey& k : macroKeys())
    if (k.code == code) return k.name;
  return "";
}

// ---------------------------------------------------------------- text forms

std::string macroStoredText(const std::string& edited) {
  std::string text;
  const std::string soft(console::memo::kSoftBreak);
  for (size_t i = 0; i < edited.size(); ++i) {
    if (edited.compare(i, soft.size(), soft) == 0) {
      // This step and the loop's own together pass over two characters, so the code relies on a
      // soft break being two characters long.
      ++i;
      continue;
    }
    const char c = edited[i];
    // CR LF, a lone CR and a lone LF each end up as one '\n', so one line end never becomes two
    // semicolons.
    if (c == '\r') {
      if (i + 1 < edited.size() && edited[i + 1] == '\n') ++i;
      text += '\n';
    } else {
      text += c;
    }
  }
  // Empty lines at the end are nothing the user meant to type.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  // Replacing comes after the trimming, so a semicolon typed at the very end survives while
  // trailing line breaks go: "A\r\nB\r\n\r\n" becomes "A;B", but "A;" stays "A;".
  std::replace(text.begin(), text.end(), '\n', ';');
  // Cutting last means that a line break counts as one character towards the 150, not two.
  if (text.size() > 150) text.resize(150);
  return text;
}

// A semicolon typed as punctuation cannot be told from a stored line break, so "A;B" opens in the
// editor as two lines; saving it unchanged gives "A;B" again.
std::string macroEditText(const std::string& stored) {
  std::string text;
  for (char c : trimRight(stored)) {
    if (c == ';')
      text += "\r\n";
    else
      text += c;
  }
  return text;
}

// ---------------------------------------------------------------- bindings

bool isMacroBinding(const Console::HotKey& binding) {
  // target() matches the exact type only. A macro wrapped in a lambda or another functor would
  // count as a screen's own binding and would be neither cleared nor replaced.
  return binding && binding.target<MacroTyping>() != nullptr;
}

OwnKeys::OwnKeys(Console& con, std::initializer_list<int> keys) : con_(con) {
  for (int key : keys) {
    // With one argument SETKEY reads the binding, with two it sets it. The binding is saved before
    // the empty one clears the key, so that INKEY returns the key's code to the screen.
    Console::HotKey bound = con_.SETKEY(key);
    if (!isMacroBinding(bound)) continue;
    saved_.emplace_back(key, std::move(bound));
    con_.SETKEY(key, {});
  }
}

OwnKeys::~OwnKeys() {
  for (auto& [key, binding] : saved_)
    if (!con_.SETKEY(key)) con_.SETKEY(key, std::move(binding));
}

void FKEYB(const std::string& text) { S().con().KEYBOARD(text); }

// Overwrites whatever the key holds. The check that spares a screen's own binding is made in
// SET_MACRO, not here.
void KMACADD(int key, const std::string& text) { S().con().SETKEY(key, MacroTyping{text}); }

void SET_MACRO() {
  Console& con = S().con();
  engine::Table* t = macroTable();
  if (t && t->fieldPos("SHKEY") == 0) {
    // A macro table of an old company: the re-index brings the tables up to date and opens them
    // again.
    RE_INDEX();
    t = macroTable();
  }
  // Clearing comes before the table is checked, so a company without a usable Macro table does not
  // keep the texts of the one opened before it.
  for (int key = kLowestKey; key <= kHighestKey; ++key)
    if (isMacroBinding(con.SETKEY(key))) con.SETKEY(key, {});
  if (!t || t->fieldPos("SHKEY") == 0 || t->fieldPos("KMACRO") == 0) return;
  AliasScope scope("Macro");
  if (!t->setOrder("").ok() || !t->goTop().ok()) return;
  while (!t->eof()) {
    const std::string text = storedText(*t);
    const int key = storedKey(*t);
    // A key a screen has bound for its own command stays that screen's.
    if (!text.empty() && key != 0) {
      // Macro bindings may be overwritten in this pass: when several records share a key, such as
      // 300, the last one in natural order wins.
      Console::HotKey bound = con.SETKEY(key);
      if (!bound || isMacroBinding(bound)) KMACADD(key, text);
    }
    if (!t->skip(1).ok()) break;
  }
}

// ---------------------------------------------------------------- the maintenance screen

void DEFMACRO() {
  Console& con = S().con();
  AliasScope scope("Macro");
  if (!scope) return;
  engine::Table& t = *scope.table();
  HotKeyScope f9(con, console::K_F9, {});
  ScreenState saved(con);
  if (!reportFailure(t.setOrder(""))) return;
  reportFailure(t.goTop());
  DEE_SCR("Macro Definition");
  // This block lies one row lower and two columns further right than the next one, so its
  // uncovered edge shows as a black shadow of the list.
  con.SETCOLOR("N/N");
  con.SCROLL(5, 4, 20, 80);
  con.SETCOLOR("W/W");
  con.SCROLL(4, 2, 19, 78);
  DISP_MESG("Ins: Add New  **  Alt-E: Edit  **  Del: Delete  **  F1 : Help");
  Browse b = TBROWSEFW({}, {}, {}, {});
  b.setBounds(4, 2, 19, 78);
  b.setColourSpec("N/W, W/N");
  const int kmacro = t.fieldPos("KMACRO");
  b.addColumn(console::TBCOLUMNNEW("Description", [&t, kmacro] {
                return console::Value(t.eof() || kmacro == 0 ? std::string() : t.getStr(kmacro));
              }).width(68));
  b.addColumn(console::TBCOLUMNNEW("Key", [&t] {
                // Five blanks, the width of "ALT-A", fill the column for a record whose code is
                // not a macro key.
                const std::string name = t.eof() ? std::string() : macroKeyName(storedKey(t));
                return console::Value(name.empty() ? std::string(5, ' ') : name);
              }).width(5));
  while (true) {
    b.forceStable();
    int key;
    {
      // The block covers only the wait. Once a key is read the Alt-E macro is bound again and
      // works inside the editor that INS_MACRO opens.
      OwnKeys own(con, {console::K_ALT_E});
      key = con.INKEY(0);
    }
    if (STDMETH(b, key)) continue;
    if (key == console::K_ESC) break;
    switch (key) {
      case console::K_INS:
        INS_MACRO(FormMode::Add);
        DBSTABILIZE(b);
        break;
      case console::K_ALT_E:
        if (t.eof()) break;
        INS_MACRO(FormMode::Edit);
        DBSTABILIZE(b);
        break;
      case console::K_DEL:
        if (t.eof()) break;
        DEL_MACRO();
        // DEL_MACRO returns nothing, so the deleted mark shows whether the user confirmed and the
        // removal worked.
        if (t.deleted()) {
          // The deleted macro is hidden now: the highlight moves to a neighbour.
          Status moved = t.skip(1);
          // After the last macro is deleted the skip runs off the end: with records 1, 2 and 3,
          // deleting 3 puts the highlight on 2.
          if (moved.ok() && t.eof()) moved = t.goBottom();
          reportFailure(moved);
        }
        DBSTABILIZE(b);
        break;
      case console::K_F1:
        if (GOTO_MACRO()) DBSTABILIZE(b);
        break;
      case console::K_ENTER:
        VIEW_MACRO();
        break;
      default:
        break;
    }
  }
  DISP_MESG("");
}

void INS_MACRO(FormMode mode) {
  Console& con = S().con();
  SelectMacro select;
  engine::Table* t = macroTable();
  if (!select || !t) return;
  if (mode == FormMode::Edit && t->eof()) return;
  const int own = mode == FormMode::Edit ? storedKey(*t) : 0;
  // Noted before freeKeys scans the table, and used again to reach the record being edited.
  const uint32_t record = t->recNo();
  std::string text = mode == FormMode::Edit ? macroEditText(storedText(*t)) : std::string();
  const std::vector<std::string> keys = freeKeys(*t, own);
  if (mode == FormMode::Edit && !reportFailure(t->goTo(record))) return;

  ScreenState saved(con, 15, 13, 23, 65);
  con.SETCOLOR("+W/G, N/W");
  HotKeyScope f1(con, console::K_F1, {});
  HotKeyScope f2(con, console::K_F2, {});
  HotKeyScope f3(con, console::K_F3, {});
  con.DISPBOX(15, 13, 22, 50, cp437::B_SINGLE_FILL);
  const std::string legend = "F3:Del-Line * F2: Finish";
  // The box spans columns 13 to 50, 38 in all; the legend has 24 characters, so it starts (38 -
  // 24) / 2 = 7 columns in, at column 20.
  con.SAY(22, 13 + CENTRE_STR(legend, 38), legend);
  con.SETCURSOR(console::SC_NORMAL);
  text = console::MEMOEDIT(con, text, 16, 14, 21, 49, true, MEMO_FUNC, 35);
  con.SETCURSOR(console::SC_NONE);

  // Stays in force only when freeKeys found nothing to offer; otherwise the chosen name replaces
  // it.
  int code = kSharedMacroKey;
  if (!keys.empty()) {
    std::string chosen = keys.front();
    con.SAY(16, 52, "Key :");
    console::GetList form(con);
    form.listBox(16, 58, chosen, keys, "", 23, 65, S().OCOMPANY.XDLISTCOLOR);
    console::READMODAL(form);
    code = codeOfName(chosen);
  } else {
    console::ALERT(con, "All The Key has been utilised.");
  }

  // Nothing has been written up to here, so answering no, or a text that is empty in its stored
  // form, leaves the table untouched.
  if (SAVE_RECORD() != 1) return;
  const std::string stored = macroStoredText(text);
  if (stored.empty()) return;
  if (mode == FormMode::Add) {
    if (!reportRetried(appendWithRetry())) return;
  } else {
    if (!reportFailure(t->goTo(record))) return;
    if (!reportRetried(lockWithRetry())) return;
  }
  Status st = t->put("KMACRO", engine::Value(stored));
  if (st.ok()) st = t->put("SHKEY", engine::Value(Decimal::fromInt(code)));
  if (st.ok()) st = t->flush();
  // The unlock runs even when a write failed. The first error is the one kept; an unlock error
  // counts only if everything before it succeeded.
  if (Status unlocked = t->unlockRecord(t->recNo()); st.ok()) st = unlocked;
  if (!reportFailure(st)) return;
  // SET_MACRO runs through the table and may reopen it, so the record number is kept and used on a
  // freshly fetched table to leave the caller on the saved macro.
  const uint32_t saved_at = t->recNo();
  SET_MACRO();
  commitMacros();
  if (engine::Table* again = macroTable()) reportFailure(again->goTo(saved_at));
}

void DEL_MACRO() {
  Console& con = S().con();
  SelectMacro select;
  engine::Table* t = macroTable();
  if (!select || !t || t->eof()) return;
  // "Yes" is the second choice, so any result other than 2, in either question, keeps the macro.
  if (console::ALERT(con, "Do you want do delete Macro ?", {"No", "Yes"}) != 2) return;
  if (console::ALERT(con, "Are you sure ?", {"No", "Yes"}) != 2) return;
  if (!reportRetried(lockWithRetry())) return;
  Status st = t->remove();
  if (st.ok()) st = t->flush();
  if (Status unlocked = t->unlockRecord(t->recNo()); st.ok()) st = unlocked;
  if (!reportFailure(st)) return;
  commitMacros();
}

bool GOTO_MACRO() {
  Console& con = S().con();
  // The screen behind may have bound these keys; the list reads them itself.
  HotKeyScope f1(con, console::K_F1, {});
  HotKeyScope enter(con, console::K_ENTER, {});
  HotKeyScope esc(con, console::K_ESC, {});
  HotKeyScope del(con, console::K_DEL, {});
  HotKeyScope bs(con, console::K_BS, {});
  uint32_t chosen = 0;
  {
    AliasScope scope("Macro");
    if (!scope) return false;
    engine::Table& t = *scope.table();
    // Before the company's first re-index the table has no tags: the list is then in natural
    // order and the type-ahead looks for the text's beginning.
    const bool tagged = t.setOrder("KMacro").ok() && equalsIgnoreCase(t.orderName(), "KMacro");
    if (!tagged && !reportFailure(t.setOrder(""))) return false;
    reportFailure(t.goTop());
    ScreenState saved(con, 10, 48, 23, 79);
    con.DISPBOX(10, 48, 22, 79, cp437::B_DOUBLE, "N/W");
    Browse b = TBROWSEFW({}, {}, {}, {});
    b.setBounds(11, 49, 21, 78);
    b.setColourSpec(kPickColours);
    b.addColumn(console::TBCOLUMNNEW("", [&t] {
                  if (t.eof() || t.fieldCount() < 2) return console::Value(std::string());
                  auto v = t.get(2);
                  return v.ok() ? *v : console::Value(std::string());
                }).width(30));
    std::string search;
    while (true) {
      b.forceStable();
      const int key = con.INKEY(0);
      if (STDMETH(b, key)) continue;
      if (key == console::K_ESC) break;
      if (key == console::K_ENTER) {
        if (t.eof()) continue;
        chosen = t.recNo();
        break;
      }
      if (!editSearch(search, key)) continue;
      con.SAY(23, 64, padRight(search, 15));
      Status moved;
      if (search.empty()) {
        moved = t.goTop();
      } else if (tagged) {
        // A search beyond the last entry ends past the table; the list then shows its last entry
        // instead of an empty position.
        moved = t.seek(engine::Value(search), true);
        if (moved.ok() && t.eof()) moved = t.goBottom();
      } else if (uint32_t rec = firstBeginningWith(t, search)) {
        moved = t.goTo(rec);
      }
      reportFailure(moved);
      b.refreshAll();
    }
  }
  if (chosen == 0) return false;
  engine::Table* t = macroTable();
  // The move is made after the AliasScope has ended, so its clean-up cannot take the table off the
  // chosen record.
  return t && t->goTo(chosen).ok();
}

void VIEW_MACRO() {
  Console& con = S().con();
  engine::Table* t = macroTable();
  if (!t || t->eof()) return;
  ScreenState saved(con, 15, 13, 24, 50);
  con.SETCOLOR("GR+/B");
  con.DISPBOX(15, 13, 24, 50, cp437::B_SINGLE_FILL);
  // The returned text is dropped, so nothing done in the box reaches the table. The line width of
  // 35 matches INS_MACRO, so lines wrap alike in both.
  console::MEMOEDIT(con, macroEditText(storedText(*t)), 16, 14, 23, 49, false, {}, 35);
}

std::string MACRO_HELP() {
  Console& con = S().con();
  AliasScope scope("Macro");
  if (!scope) return "";
  engine::Table& t = *scope.table();
  if (!reportFailure(t.setOrder(""))) return "";
  reportFailure(t.goTop());
  // These bound the list itself. The frame lies one cell outside, rows 10 to 22 and columns 28 to
  // 79, and row 23, also saved, shows the search text.
  constexpr int top = 11, left = 29, bottom = 21, right = 78;
  ScreenState saved(con, top - 1, left - 1, bottom + 2, right + 1);
  con.DISPBOX(top - 1, left - 1, bottom + 1, right + 1, cp437::B_DOUBLE, "N/W");
  con.SAY(bottom + 1, left + 10, "Ins : New Macro  **  Alt-E : Edit Macro", {}, "N/W");
  Browse b = TBROWSEFW({}, {}, {}, {});
  b.setBounds(top, left, bottom, right);
  b.setColourSpec(kPickColours);
  const int kmacro = t.fieldPos("KMACRO");
  b.addColumn(console::TBCOLUMNNEW("", [&t, kmacro] {
                return console::Value(t.eof() || kmacro == 0 ? std::string() : t.getStr(kmacro));
              }).width(right - left + 1));
  std::string search;
  while (true) {
    b.forceStable();
    int key;
    {
      OwnKeys own(con, {console::K_ALT_E});
      key = con.INKEY(0);
    }
    if (STDMETH(b, key)) continue;
    if (key == console::K_ESC) return "";
    if (key == console::K_ENTER) {
      if (t.eof()) continue;
      // The text is returned in its stored form, with ";" for line breaks.
      return storedText(t);
    }
    if (key == console::K_INS || key == console::K_ALT_E) {
      if (key == console::K_ALT_E && t.eof()) continue;
      INS_MACRO(key == console::K_INS ? FormMode::Add : FormMode::Edit);
      // The save may have re-indexed and reopened the table.
      engine::Table* again = macroTable();
      // If the table object was replaced, t and the column block refer to the old one, so the list
      // closes with nothing picked.
      if (again != &t) return "";
      DBSTABILIZE(b);
      continue;
    }
    if (!editSearch(search, key)) continue;
    con.SAY(bottom + 2, left + 15, padRight(search, 25));
    // Trimming lets "DEAR " still find a text that is just "Dear". A search that is empty or all
    // blanks goes to the first record, and one without a match leaves the list where it is.
    if (uint32_t rec = firstBeginningWith(t, trimBoth(search))) reportFailure(t.goTo(rec));
    DBSTABILIZE(b);
  }
}

}  // namespace bahi::ui
