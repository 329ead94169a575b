// Keyboard macros: texts kept per company in the Macro table, each typed by one Alt key.
//
// The table (alias Macro) holds KMACRO, the text with its line breaks stored as ";", and SHKEY,
// the key code. 25 Alt keys are offered (Alt+C is not); a key belongs to one macro, except Alt+Z,
// which every further macro gets once all keys are taken. SET_MACRO binds each stored macro's key
// as a hot key of the console, so that pressing it inside any key wait types the text into the
// keyboard queue (FKEYB). Line breaks are typed as ";" too, as they are stored.
//
//   DEFMACRO();                  // the maintenance screen (menu Master > A. Defined Macro)
//   std::string t = MACRO_HELP(); // pick list of macro texts (F4 in the remarks editor)
//   SET_MACRO();                 // after the company's tables are opened
//
// Screens whose own commands sit on Alt keys (Alt+E edits in every browse) keep them: while an
// OwnKeys object lives, macro bindings of its keys step aside, so the screen reads the key itself.
//
//   int key;
//   { OwnKeys own(con, {K_ALT_E}); key = con.INKEY(0); }
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "ui/lookups.h"

namespace bahi::ui {

// A key that macros can be given: the name shown ("ALT-A") and the code stored.
struct MacroKey {
  const char* name;
  int code;
};
// The 25 keys in their table order (alphabetical, Alt+C left out).
const std::vector<MacroKey>& macroKeys();
// "ALT-A" for 286 ...; "" for a code that is not a macro key.
std::string macroKeyName(int code);
// The key code given to further macros once every key is taken (Alt+Z).
constexpr int kSharedMacroKey = 300;

// The maintenance screen: the list of macros with Ins (add), Alt+E (edit), Del (delete), F1 (go
// to), Enter (view) and Esc (leave).
void DEFMACRO();
// Adds (mode 0) or edits (mode 1, the current record of Macro) a macro: the text in a box with
// the remarks editor's keys (F2 finishes), then the key from the drop-down list of free keys, then
// "SAVE RECORD ?". Saves under a lock and rebinds every macro.
void INS_MACRO(FormMode mode);
// Deletes the current macro after "Do you want do delete Macro ?" and "Are you sure ?".
void DEL_MACRO();
// The go-to list (rows 11-21, columns 49-78) in the order of the KMacro tag with type-ahead;
// Enter leaves Macro on the chosen record and returns true.
bool GOTO_MACRO();
// The current macro's text, read-only, in a box; Esc closes it.
void VIEW_MACRO();
// The pick list of macro texts; the chosen text (right-trimmed) or "" on Esc.
std::string MACRO_HELP();

// Binds the key of every stored macro with a text to typing that text; bindings of earlier calls
// go first. A company whose macro table lacks SHKEY is re-indexed first (which brings its tables up
// to date). A key that a screen has bound for its own command is left to that screen.
void SET_MACRO();
// Binds one key to typing the text.
void KMACADD(int key, const std::string& text);
// Empties the keyboard queue and queues the text's characters (as __KEYBOARD does).
void FKEYB(const std::string& text);

// The stored form of an edited text: soft line breaks dropped, line breaks turned into ";",
// trailing blanks and line breaks removed, cut to the 150 characters of KMACRO.
std::string macroStoredText(const std::string& edited);
// The text as the editor shows it: ";" back to line breaks, trailing blanks removed.
std::string macroEditText(const std::string& stored);

// Whether a hot key binding is one that SET_MACRO or KMACADD made.
bool isMacroBinding(const console::Console::HotKey& binding);

// For its lifetime, the macro bindings of the given keys are set aside (other bindings are left
// alone); they come back afterwards unless the key was bound again meanwhile.
class OwnKeys {
 public:
  OwnKeys(console::Console& con, std::initializer_list<int> keys);
  ~OwnKeys();
  OwnKeys(const OwnKeys&) = delete;
  OwnKeys& operator=(const OwnKeys&) = delete;

 private:
  console::Console& con_;
  std::vector<std::pair<int, console::Console::HotKey>> saved_;
};

}  // namespace bahi::ui
