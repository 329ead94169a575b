// The memo editor: multi-line text edited (or viewed) in a rectangle, words wrapping at a line
// width.
//
// MEMOEDIT returns the edited text when the edit is saved (Ctrl+W) and the text it was given when
// it is abandoned (Esc) or when it only views. Lines of the result end with CR LF; where a line
// was wrapped the result holds a soft break (CHR(141) + LF), which MEMOLINE and MLCOUNT pass over.
//
// Keys: characters insert (or overwrite after Ins); Enter splits the line; Backspace and Del join
// lines at their ends; arrows, Home/End (of the screen line), PgUp/PgDn, Ctrl+PgUp/Ctrl+PgDn (start
// and end of the text), Tab (blanks to the next tab stop), Ctrl+Y (delete the line), Ctrl+T
// (delete the word to the right), Ctrl+W (save), Esc (abandon).
//
// The key callback, when given, is called with ME_INIT once at the start, with ME_IDLE whenever
// the editor is about to wait for a key, and for every key that is not a character or a movement
// or line-editing key (Esc, Ctrl+W, Ctrl+Y, Ctrl+T, Ins, function keys, Alt and other Ctrl keys)
// with ME_UNKEY, or ME_UNKEYX once the text has been changed. The key is con.LASTKEY(). It
// returns ME_DEFAULT (do what the key does), ME_IGNORE, ME_DATA (take the key as a typed
// character), or another key code to act on instead (K_CTRL_W to save, K_CTRL_Y to delete the
// line, ...). Through the MemoEditor it can read the text and the cursor; text pushed with
// Console::KEYBOARD is typed in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace bahi::console {

constexpr int ME_IDLE = 0;
constexpr int ME_UNKEY = 1;
constexpr int ME_UNKEYX = 2;
constexpr int ME_INIT = 3;
constexpr int ME_DEFAULT = 0;
constexpr int ME_IGNORE = 32;
constexpr int ME_DATA = 33;

class MemoEditor;
using MemoKeyHandler = std::function<int(MemoEditor& editor, int mode, int row, int col)>;

class MemoEditor {
 public:
  MemoEditor(Console& con, std::string_view text, int top, int left, int bottom, int right, bool edit,
             int lineLength, int tabSize);

  // Runs the editor; returns the text to give back.
  std::string run(const MemoKeyHandler& handler);

  // The text as it stands, with CR LF line ends and soft breaks where lines wrap.
  std::string text() const;
  // The text without soft breaks.
  std::string plainText() const;
  bool changed() const { return changed_; }
  // Cursor: 1-based screen line of the text and 0-based column in it.
  int line() const;
  int column() const;
  Console& console() { return con_; }

  // Editing steps (also what a callback may call).
  void insertChar(unsigned char c);
  void newLine();
  void deleteLine();

 private:
  struct Span {
    size_t para;
    size_t begin, end;
  };
  std::vector<Span> spans() const;
  size_t cursorSpan(const std::vector<Span>& sp) const;
  void moveVertical(int lines);
  void backspace();
  void deleteChar();
  void deleteWordRight();
  void draw();
  bool applyKey(int key);  // false when the key ends the edit

  Console& con_;
  std::string original_;
  std::vector<std::string> paras_;
  int top_, left_, bottom_, right_;
  bool edit_;
  int width_;
  int tabSize_;
  size_t para_ = 0, off_ = 0;
  int topLine_ = 0, leftCol_ = 0;
  int wantCol_ = -1;
  bool changed_ = false;
  bool save_ = false, done_ = false;
};

std::string MEMOEDIT(Console& con, std::string_view text, int top, int left, int bottom, int right, bool edit = true,
                     const MemoKeyHandler& handler = {}, int lineLength = -1, int tabSize = 4);

}  // namespace bahi::console
