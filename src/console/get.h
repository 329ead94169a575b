// Entry forms: fields bound to variables, edited with a picture, checked by when/valid callbacks.
//
// The names follow the classic form statements: a GetList collects the fields of one form (each
// "@ row, col GET var PICTURE pic VALID v WHEN w" becomes GetList::get), READMODAL runs the form.
// __GET and READMODAL of the screens' descriptions map to GetList::get and READMODAL here;
// _LISTBOX_ and _CHECKBOX_ to GetList::listBox and GetList::checkBox; GUIREADER reads such
// controls and GETREADER plain fields. GETACTIVE is Console::activeGet().
//
//   GetList form(con);
//   con.SAY(5, 12, "Account Code :");
//   form.get(5, 27, code, "99999").valid([&](Get& g) { return !isBlank(code) && codeExists(code); });
//   form.get(6, 27, name, "@!").when([&](Get&) { return mode == 0; });
//   form.get(8, 27, opening, "@Z 99,99,99,999.99");
//   form.listBox(10, 27, drCr, {"Debit", "Credit"}, "", 13, 36, "+W/B, +W/B, +W/B, +W/G");
//   form.checkBox(12, 27, printIt, "Print");
//   READMODAL(form);
//   if (con.LASTKEY() == K_ESC) return;   // Esc: the field being edited is not assigned
//
// Editing: typed characters overwrite (or insert, after Ins) at the cursor, which moves only over
// the positions the template edits; Home/End, Left/Right, Backspace, Del, Ctrl+Y (clear to the
// end), Ctrl+U (undo the field). A number field is cleared by the first digit typed at its first
// position; "." moves to the decimals. Filling the last position moves to the next field (unless
// the console's confirm setting is on). Up/Shift+Tab go back a field, Down/Tab/Enter forward;
// Ctrl+Home goes to the first field. The read ends on Esc, on Enter (or a filled last position)
// in the last field, on PgDn, PgUp or Ctrl+W; Up on the first field and Down on the last stay put
// unless GetList::setReadExit(true).
//
// A valid callback runs whenever the field is left other than by Esc, after the edited value has
// been assigned to the variable; while it returns false the cursor stays. A when callback runs
// before the field is entered; false skips the field in the direction of travel. Hot keys
// (Console::SETKEY) run inside the field's key wait; a callback can change the field through
// Console::activeGet() (varPut, then updateBuffer) and leave it with setExitState.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/picture.h"
#include "console/value.h"

namespace bahi::console {

enum class GetExit { None, Up, Down, Top, Bottom, Enter, Write, Escape, When };

class Get {
 public:
  using Callback = std::function<bool(Get&)>;
  using Reader = std::function<void(Get&)>;
  using Getter = std::function<Value()>;
  using Setter = std::function<void(const Value&)>;
  enum class Kind { Field, ListBox, CheckBox };

  Get(Console& con, int row, int col, Getter getter, Setter setter, std::string_view picture = {});

  // ---- configuration (chainable)
  Get& picture(std::string_view pic);
  Get& valid(Callback cb) { valid_ = std::move(cb); return *this; }
  Get& when(Callback cb) { when_ = std::move(cb); return *this; }
  Get& reader(Reader r) { reader_ = std::move(r); return *this; }
  Get& name(std::string n) { name_ = std::move(n); return *this; }
  // Colours: pair 1 is unused by plain fields (it is the standard colour around them), 2 the
  // field being edited, 5 the other fields. Controls read their own pairs, see listBox/checkBox.
  Get& colour(std::string_view spec) { colour_ = ColourSpec(spec); return *this; }

  // ---- what callbacks look at
  Console& console() { return *con_; }
  int row() const { return row_; }
  int col() const { return col_; }
  const std::string& name() const { return name_; }
  const std::string& pictureText() const { return pictureText_; }
  Kind kind() const { return kind_; }
  std::any cargo;

  Value varGet() const { return getter_(); }
  void varPut(const Value& v) { setter_(v); }
  // The text being edited (the value as the template shows it).
  const std::string& buffer() const { return buffer_; }
  // The edit text without literal template characters and without trailing blanks (what the
  // clipboard copy of a field takes).
  std::string editText() const;
  int pos() const { return pos_; }
  bool hasFocus() const { return focus_; }
  bool changed() const { return changed_; }
  GetExit exitState() const { return exit_; }
  void setExitState(GetExit e) { exit_ = e; }
  const Callback& validCallback() const { return valid_; }
  const Callback& whenCallback() const { return when_; }
  const Reader& customReader() const { return reader_; }

  // ---- the field's life in a read
  void setFocus();
  void killFocus();
  // Reloads the edit text from the variable.
  void updateBuffer();
  // Writes the edit text into the variable; false (and nothing written) for an impossible date.
  bool assign();
  // Puts the variable's value back into the edit text.
  void undo();
  void display();
  // True when the template leaves nothing to edit.
  bool typeOut() const { return editable_.empty() && kind_ == Kind::Field; }

  // ---- editing steps (what GETAPPLYKEY calls)
  void typeChar(unsigned char c);
  void home();
  void end();
  void left();
  void right();
  void backspace();
  void deleteChar();
  void deleteToEnd();
  void toDecimals();

  // ---- controls
  // List box: item texts, drop area corner, caption.
  void makeListBox(std::vector<std::string> items, int bottom, int right, std::string caption);
  void makeCheckBox(std::string caption);
  const std::vector<std::string>& items() const { return items_; }
  int selected() const { return selected_; }
  void select(int index);
  bool isOpen() const { return open_; }
  // Opens the drop area of a list box and reads keys until it is closed again.
  void runDropDown();
  // Colour pair n of the field's colour string.
  Attr pairAttr(int n) const { return colour_.pair(n); }

 private:
  friend class GetList;
  void initTemplate();
  std::string editForm(const Value& v) const;
  int nextEditable(int from) const;
  int prevEditable(int from) const;
  int firstEditable() const { return editable_.empty() ? 0 : editable_.front(); }
  int lastEditable() const { return editable_.empty() ? 0 : editable_.back(); }
  bool accepts(int position, unsigned char& c) const;
  void clearEditable();
  void displayListBox();
  void displayCheckBox();

  Console* con_;
  int row_, col_;
  Getter getter_;
  Setter setter_;
  std::string pictureText_;
  Picture picture_;
  std::string tmpl_;         // the template used for editing
  std::vector<int> editable_;
  std::string buffer_;
  char type_ = 'C';
  int decimals_ = 0;
  int pos_ = 0;
  int scrollOffset_ = 0;
  bool focus_ = false;
  bool changed_ = false;
  bool clearOnType_ = false;
  GetExit exit_ = GetExit::None;
  Callback valid_, when_;
  Reader reader_;
  std::string name_;
  ColourSpec colour_;
  Kind kind_ = Kind::Field;
  // controls
  std::vector<std::string> items_;
  std::string caption_;
  int selected_ = -1;
  int dropBottom_ = 0, dropRight_ = 0;
  bool open_ = false;
  int dropTop_ = 0;  // first item shown in the drop area
};

class GetList {
 public:
  explicit GetList(Console& con) : con_(con) {}

  // Fields bound to variables; the field is shown at once.
  Get& get(int row, int col, std::string& var, std::string_view picture = {});
  Get& get(int row, int col, Decimal& var, std::string_view picture = {});
  Get& get(int row, int col, int64_t& var, std::string_view picture = {});
  Get& get(int row, int col, Date& var, std::string_view picture = {});
  Get& get(int row, int col, bool& var, std::string_view picture = {});
  // A field bound through a getter and a setter (a table field, an array element...).
  Get& get(int row, int col, Get::Getter getter, Get::Setter setter, std::string_view picture = {});

  // A drop-down list box at (row, col) whose drop area reaches (bottom, right); the variable gets
  // the chosen item's text. Colour pairs: 1 items in the drop area, 2 the field, 3 the field being
  // edited, 4 the highlighted item, 5 the drop area's frame, 6 the caption, 7 the caption's
  // accelerator letter (the one after "&"), 8 the drop-down button. The caption is written left
  // of the field, ending one column before it.
  Get& listBox(int row, int col, std::string& var, std::vector<std::string> items, std::string caption, int bottom,
               int right, std::string_view colour = {});
  // A check box "[√]" at (row, col) with its caption to the right; the variable is true when
  // ticked (Space toggles). Colour pairs: 1 the box, 2 the box being edited, 3 the caption, 4 the
  // accelerator letter.
  Get& checkBox(int row, int col, bool& var, std::string caption, std::string_view colour = {});

  size_t size() const { return gets_.size(); }
  Get& operator[](size_t i) { return *gets_[i]; }
  void clear() { gets_.clear(); }
  void display();

  // Up on the first field and Down on the last end the read.
  void setReadExit(bool on) { readExit_ = on; }
  bool readExit() const { return readExit_; }
  Console& console() { return con_; }

 private:
  Get& add(std::unique_ptr<Get> g);
  Console& con_;
  std::vector<std::unique_ptr<Get>> gets_;
  bool readExit_ = false;
};

// Runs the form from field `start` (1-based) until it ends; returns whether any variable was
// changed. The caller tells Esc from acceptance by con.LASTKEY().
bool READMODAL(GetList& gets, int start = 1);

// Building blocks for custom readers (a reader replaces GETREADER for one field):
//   void MYREADER(Get& g) {
//     if (!GETPREVALIDATE(g)) return;
//     g.setFocus();
//     while (g.exitState() == GetExit::None) {
//       GETREADKEYS(g);                          // or GETNEXTKEY + GETAPPLYKEY for own keys
//       ... own checks, e.g. g.setExitState(GetExit::None) to stay ...
//       if (g.exitState() != GetExit::None && !GETPOSTVALIDATE(g)) g.setExitState(GetExit::None);
//     }
//     g.killFocus();
//   }
// The standard reader of plain fields.
void GETREADER(Get& g);
// The reader of list boxes and check boxes.
void GUIREADER(Get& g);
// Runs the when callback; false sets the exit state to When.
bool GETPREVALIDATE(Get& g);
// What an entry field says (in an ALERT) when the date typed into it does not exist.
inline constexpr const char* kInvalidDate = "Invalid Date";
// Assigns the edit text (unless the field is left by Esc) and runs the valid callback.
bool GETPOSTVALIDATE(Get& g);
// Waits for one key for the field. Returns 0 when a hot key ran instead (the field has then been
// redrawn, and reloaded from its variable if it was not being changed).
int GETNEXTKEY(Get& g);
// Applies one key to a plain field (editing, movement, or setting the exit state).
void GETAPPLYKEY(Get& g, int key);
// Applies one key to a list box or check box.
void GUIAPPLYKEY(Get& g, int key);
// Reads and applies keys until the field's exit state is set.
void GETREADKEYS(Get& g);

}  // namespace bahi::console
