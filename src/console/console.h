// The console: one object that owns the screen, the current colour, the cursor, the key queue,
// hot keys, idle hooks and the clipboard buffer, over a backend (terminal or in-memory).
//
// The application keeps exactly one Console (in its session); nothing here is global, so tests run
// many side by side. Screen routines draw with the upper-case operations, named as the screens'
// descriptions name them:
//
//   SETCOLOR  DISPBOX  DEVPOS  DEVOUT  SETPOS  DISPOUT  SCROLL  SAVESCREEN  RESTSCREEN  SETCURSOR
//   INKEY  LASTKEY  SETLASTKEY  KEYBOARD (for __KEYBOARD: names with a leading double underscore
//   are reserved in C++)  NEXTKEY  SETKEY  TONE  GTSETCLIPBOARD  GTGETCLIPBOARD
//
// plus SAY (the "@ row, col SAY value PICTURE" statement) and CLS. Forms, grids, menus and dialogs
// live in their own headers and take a Console&.
//
// A typical screen:
//
//   std::string oldColour = con.SETCOLOR("+W/B, N/W");
//   SavedRegion saved = con.SAVESCREEN(5, 10, 12, 60);
//   con.DISPBOX(5, 10, 12, 60, cp437::B_DOUBLE_FILL);
//   con.SAY(6, 12, "Opening Bal. :");
//   int key = con.INKEY(0);                 // waits; hot keys and idle hooks run meanwhile
//   con.RESTSCREEN(saved);
//   con.SETCOLOR(oldColour);
//
// or with ScreenState (below) doing the saving and restoring.
//
// Key waits: INKEY(0) waits without limit, INKEY(s) at most s seconds, INKEY() only looks. While a
// wait waits, the idle hooks run (about ten times a second) and the screen is presented. A key
// bound with SETKEY is not returned: its callback runs inside the wait (LASTKEY is that key while it
// runs) and the wait goes on. A callback is not re-entered: its key pressed while it runs comes
// through as an ordinary key. Keys pushed with KEYBOARD are read before the backend's and pass
// through hot keys the same way.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/colour.h"
#include "console/cp437.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/value.h"

namespace bahi::console {

class Get;

enum class ToneMode { Bell, Silent };

// A prompt of a light-bar menu waiting for MENUTO (see menu.h).
struct MenuPrompt {
  int row = 0;
  int col = 0;
  std::string text;
  std::string message;
};

// Where the message of a light-bar prompt goes (the "message row" setting).
struct MessageLine {
  int row = 24;
  int left = 0;
  int width = 80;
  bool centre = false;
  std::string colour;  // empty: the standard colour at the time of the menu
};

class Console {
 public:
  using HotKey = std::function<void()>;
  using IdleHook = std::function<void()>;

  explicit Console(std::unique_ptr<Backend> backend);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Backend& backend() { return *backend_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // ---- colour
  // The current colour string, as written when it was set.
  const std::string& SETCOLOR() const { return colour_.text(); }
  // Sets the colour; returns the previous string so that it can be put back.
  std::string SETCOLOR(std::string_view spec);
  const ColourSpec& colour() const { return colour_; }
  // Attribute of a pair of the current colour (1 standard, 2 enhanced, ...).
  Attr attr(int pair = 1) const { return colour_.pair(pair); }

  // ---- drawing; an empty colour argument means the current standard colour, otherwise the first
  // pair of the given colour string is used.
  void DEVPOS(int row, int col);
  // Writes the value (TRANSFORM without picture) at the current position and moves past it.
  void DEVOUT(const Value& value, std::string_view colour = {});
  void DEVOUT(const char* text, std::string_view colour = {}) { DEVOUT(Value(std::string(text)), colour); }
  // DEVOUT of TRANSFORM(value, picture).
  void DEVOUTPICT(const Value& value, std::string_view picture, std::string_view colour = {});
  void SETPOS(int row, int col) { DEVPOS(row, col); }
  int ROW() const { return cursor_.row; }
  int COL() const { return cursor_.col; }
  // Writes CP437 text at the cursor and moves the cursor past it.
  void DISPOUT(std::string_view text, std::string_view colour = {});
  // "@ row, col SAY value [PICTURE picture] [COLOR colour]".
  void SAY(int row, int col, const Value& value, std::string_view picture = {}, std::string_view colour = {});
  void SAY(int row, int col, const char* text, std::string_view picture = {}, std::string_view colour = {}) {
    SAY(row, col, Value(std::string(text)), picture, colour);
  }
  // Box from an 8-character box string, plus fill when a 9th character is given.
  void DISPBOX(int top, int left, int bottom, int right, std::string_view boxChars = cp437::B_SINGLE,
               std::string_view colour = {});
  // Box of single (1) or double (2) lines without fill.
  void DISPBOX(int top, int left, int bottom, int right, int lines, std::string_view colour = {});
  // Scrolls a rectangle up (rows > 0) or down, left (cols > 0) or right; 0, 0 clears it. Blanks take
  // the standard colour.
  void SCROLL(int top = 0, int left = 0, int bottom = kRows - 1, int right = kCols - 1, int rows = 0, int cols = 0);
  // Clears the whole screen in the standard colour and puts the cursor home.
  void CLS();

  SavedRegion SAVESCREEN(int top = 0, int left = 0, int bottom = kRows - 1, int right = kCols - 1) const {
    return screen_.save(top, left, bottom, right);
  }
  void RESTSCREEN(int top, int left, int bottom, int right, const SavedRegion& region) {
    screen_.restore(top, left, bottom, right, region);
  }
  void RESTSCREEN(const SavedRegion& region) { RESTSCREEN(region.top, region.left, region.bottom, region.right, region); }

  // Cursor shape: SC_NONE, SC_NORMAL, SC_INSERT. Returns the previous shape.
  int SETCURSOR() const { return cursor_.shape; }
  int SETCURSOR(int shape);
  const CursorState& cursor() const { return cursor_; }

  // ---- keys
  int INKEY();               // look only
  int INKEY(double seconds);  // 0: wait without limit
  int LASTKEY() const { return lastKey_; }
  void SETLASTKEY(int key) { lastKey_ = key; }
  // Empties the key queue.
  void KEYBOARD() { queue_.clear(); }
  // Empties the queue, then queues the characters (CP437 bytes) of the text.
  void KEYBOARD(std::string_view chars);
  // Empties the queue, then queues the keys.
  void KEYBOARD(const std::vector<int>& keys);
  void KEYBOARD(std::initializer_list<int> keys) { KEYBOARD(std::vector<int>(keys)); }
  // Adds keys behind those already queued.
  void pushKeys(const std::vector<int>& keys);
  void pushKeys(std::string_view chars);
  // The next queued key without taking it (0 when the queue is empty).
  int NEXTKEY();

  // The callback bound to a key (empty when none).
  HotKey SETKEY(int key) const;
  // Binds a callback to a key; an empty callback removes the binding. Returns the previous one.
  HotKey SETKEY(int key, HotKey callback);

  // Idle hooks run while a key wait waits; they must leave the cursor and colour alone (Screen
  // writes with explicit attributes do). Returns an id for removeIdleHook.
  int addIdleHook(IdleHook hook);
  void removeIdleHook(int id);

  // How often idle hooks run while waiting (milliseconds).
  void setIdleInterval(int ms) { idleIntervalMs_ = ms; }

  // ---- sound and clipboard
  // Sounds the bell (frequency and duration are not reproduced), or nothing when silent.
  void TONE(double frequency, double ticks = 1);
  void setToneMode(ToneMode mode) { toneMode_ = mode; }
  // Puts text on the in-process clipboard and offers it to the terminal's (OSC 52).
  void GTSETCLIPBOARD(std::string_view text);
  std::string GTGETCLIPBOARD() const { return clipboard_; }

  // ---- settings shared by the widgets
  bool readInsert() const { return insert_; }
  void setReadInsert(bool on) { insert_ = on; }
  bool menuWrap() const { return menuWrap_; }
  void setMenuWrap(bool on) { menuWrap_ = on; }
  const MessageLine& messageLine() const { return message_; }
  void setMessageLine(const MessageLine& m) { message_ = m; }
  // Leaving a full entry field needs a key of its own ("confirm"); off by default.
  bool confirm() const { return confirm_; }
  void setConfirm(bool on) { confirm_ = on; }

  // Prompts placed by ATPROMPT for the next MENUTO.
  std::vector<MenuPrompt>& pendingPrompts() { return prompts_; }

  // The entry field being edited, or nullptr (GETACTIVE).
  Get* activeGet() const { return activeGet_; }
  void setActiveGet(Get* g) { activeGet_ = g; }

  // ---- presenting and inspecting
  // Shows the screen now if anything changed since the last time (key waits do this themselves;
  // long work without key waits calls it to show progress).
  void refresh();
  // Milliseconds of the backend's clock.
  int64_t nowMs() { return backend_->nowMs(); }
  // The screen as 25 framed text lines, the cursor line, and optionally the attribute layer.
  std::string snapshot(bool withAttributes = false) const;

  // The key wait behind INKEY. seconds < 0 only looks, 0 waits without limit. With
  // stopAfterHotKey the wait returns 0 after a hot key callback ran and sets *hotKeyRan, so that
  // an entry field can show what the callback changed.
  int waitKey(double seconds, bool stopAfterHotKey = false, bool* hotKeyRan = nullptr);

  // The attribute of the first pair of a colour string, or the standard colour when it is empty.
  Attr attrOf(std::string_view colour) const;

 private:
  int takeKey(int backendTimeoutMs, bool forever);

  std::unique_ptr<Backend> backend_;
  Screen screen_;
  ColourSpec colour_;
  CursorState cursor_;
  std::deque<int> queue_;
  int lastKey_ = 0;
  std::map<int, HotKey> hotKeys_;
  std::set<int> runningHotKeys_;
  std::map<int, IdleHook> idleHooks_;
  int nextIdleId_ = 1;
  bool inIdle_ = false;
  int idleIntervalMs_ = 100;
  ToneMode toneMode_ = ToneMode::Bell;
  std::string clipboard_;
  bool insert_ = false;
  bool menuWrap_ = true;
  bool confirm_ = false;
  MessageLine message_;
  Get* activeGet_ = nullptr;
  std::vector<MenuPrompt> prompts_;
  uint64_t presentedVersion_ = 0;
  CursorState presentedCursor_{-1, -1, -1};
};

// Saves the colour, cursor and (optionally) a screen rectangle, and puts them back when it goes
// out of scope: the save-and-restore every screen routine does around its work.
class ScreenState {
 public:
  explicit ScreenState(Console& con);
  ScreenState(Console& con, int top, int left, int bottom, int right);
  ~ScreenState();
  ScreenState(const ScreenState&) = delete;
  ScreenState& operator=(const ScreenState&) = delete;

 private:
  Console& con_;
  std::string colour_;
  CursorState cursor_;
  SavedRegion region_;
};

// Binds a hot key for the life of the object and restores the previous binding afterwards.
class HotKeyScope {
 public:
  HotKeyScope(Console& con, int key, Console::HotKey callback);
  ~HotKeyScope();
  HotKeyScope(const HotKeyScope&) = delete;
  HotKeyScope& operator=(const HotKeyScope&) = delete;

 private:
  Console& con_;
  int key_;
  Console::HotKey previous_;
};

}  // namespace bahi::console
