/*
 * Joins a screen buffer, a cursor, a current colour and a key queue to a backend that shows the
 * screen and supplies keys. Output calls change only the buffer and cursor; refresh() hands them
 * to the backend, and waitKey() calls it before it blocks. Both INKEY forms go through waitKey(),
 * which takes queued keys before backend ones, runs hot keys and idle hooks, and returns 0 when
 * there is no key to report. The guard classes at the end save console state on construction and
 * put it back on destruction.
 */
#include "console/console.h"

#include <algorithm>
#include <cmath>

#include "console/picture.h"

namespace bahi::console {

Console::Console(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
  screen_.fill(0, 0, kRows - 1, kCols - 1, ' ', colour_.standard());
}

Console::~Console() = default;

std::string Console::SETCOLOR(std::string_view spec) {
  std::string previous = colour_.text();
  colour_ = ColourSpec(spec);
  return previous;
}

Attr Console::attrOf(std::string_view colour) const {
  if (colour.empty()) return colour_.standard();
  // Only the first pair of the string counts. If it is left empty, as in ",N/W", the result is the
  // built-in default and not the console's current colour.
  return ColourSpec(colour).standard();
}

void Console::DEVPOS(int row, int col) {
  cursor_.row = row;
  cursor_.col = col;
}

void Console::DISPOUT(std::string_view text, std::string_view colour) {
  Attr a = attrOf(colour);
  screen_.put(cursor_.row, cursor_.col, text, a);
  // One byte is one cell, and the position is not limited here: 20 characters written at column 70
  // leave the cursor at column 90.
  cursor_.col += static_cast<int>(text.size());
}

void Console::DEVOUT(const Value& value, std::string_view colour) { DISPOUT(TRANSFORM(value, ""), colour); }

void Console::DEVOUTPICT(const Value& value, std::string_view picture, std::string_view colour) {
  DISPOUT(TRANSFORM(value, picture), colour);
}

void Console::SAY(int row, int col, const Value& value, std::string_view picture, std::string_view colour) {
  DEVPOS(row, col);
  DISPOUT(TRANSFORM(value, picture), colour);
}

void Console::DISPBOX(int top, int left, int bottom, int right, std::string_view boxChars, std::string_view colour) {
  screen_.box(top, left, bottom, right, boxChars, attrOf(colour));
  DEVPOS(top + 1, left + 1);
}

void Console::DISPBOX(int top, int left, int bottom, int right, int lines, std::string_view colour) {
  DISPBOX(top, left, bottom, right, lines == 2 ? cp437::B_DOUBLE : cp437::B_SINGLE, colour);
}

void Console::SCROLL(int top, int left, int bottom, int right, int rows, int cols) {
  screen_.scroll(top, left, bottom, right, rows, cols, colour_.standard());
}

void Console::CLS() {
  SCROLL();
  DEVPOS(0, 0);
}

int Console::SETCURSOR(int shape) {
  int previous = cursor_.shape;
  cursor_.shape = shape;
  return previous;
}

// ---- keys

void Console::KEYBOARD(std::string_view chars) {
  // Pending keys are dropped first, so the new ones replace the queue; pushKeys() appends instead.
  queue_.clear();
  pushKeys(chars);
}

void Console::KEYBOARD(const std::vector<int>& keys) {
  queue_.clear();
  pushKeys(keys);
}

void Console::pushKeys(const std::vector<int>& keys) {
  for (int k : keys)
    if (k != 0) queue_.push_back(k);
}

void Console::pushKeys(std::string_view chars) {
  // Reading the bytes as unsigned keeps characters above 127 as keys 128 to 255 rather than
  // negative numbers.
  for (unsigned char c : chars) queue_.push_back(c);
}

// Peeks without consuming: a key fetched from the backend is put in the queue, where the next
// takeKey() finds it. Hot keys are not run here.
int Console::NEXTKEY() {
  if (queue_.empty()) {
    int k = backend_->readKey(0, false);
    if (k != 0) queue_.push_back(k);
  }
  return queue_.empty() ? 0 : queue_.front();
}

Console::HotKey Console::SETKEY(int key) const {
  auto it = hotKeys_.find(key);
  return it == hotKeys_.end() ? HotKey() : it->second;
}

Console::HotKey Console::SETKEY(int key, HotKey callback) {
  HotKey previous = SETKEY(key);
  // An empty callback removes the binding, so passing back the value returned earlier restores the
  // former state even when the key was unbound.
  if (callback)
    hotKeys_[key] = std::move(callback);
  else
    hotKeys_.erase(key);
  return previous;
}

int Console::addIdleHook(IdleHook hook) {
  int id = nextIdleId_++;
  idleHooks_[id] = std::move(hook);
  return id;
}

void Console::removeIdleHook(int id) { idleHooks_.erase(id); }

int Console::takeKey(int backendTimeoutMs, bool forever) {
  if (!queue_.empty()) {
    int k = queue_.front();
    queue_.pop_front();
    return k;
  }
  return backend_->readKey(backendTimeoutMs, forever);
}

// A negative time polls once, zero waits without limit, and a positive time sets one deadline for
// the whole call, for example 2.5 gives 2500 ms from now. Keys handled by hot keys and idle rounds
// do not extend it.
int Console::waitKey(double seconds, bool stopAfterHotKey, bool* hotKeyRan) {
  if (hotKeyRan) *hotKeyRan = false;
  const bool pollOnly = seconds < 0;
  const bool forever = seconds == 0;
  const int64_t deadline = seconds > 0 ? nowMs() + static_cast<int64_t>(std::llround(seconds * 1000)) : 0;
  while (true) {
    // Asks without waiting first, so while keys are pending neither the idle hooks nor a screen
    // refresh delays them.
    int key = takeKey(0, false);
    if (key == 0 && !pollOnly) {
      int64_t now = nowMs();
      if (!forever && now >= deadline) return 0;
      // Nothing is there yet: let the idle hooks draw, show the screen, then wait a slice.
      if (!inIdle_ && !idleHooks_.empty()) {
        // A hook may itself wait for a key; the flag keeps that inner wait from running the hooks
        // again and recursing.
        inIdle_ = true;
        auto hooks = idleHooks_;  // a hook may remove itself
        for (auto& [id, hook] : hooks) hook();
        inIdle_ = false;
      }
      refresh();
      int slice = idleIntervalMs_;
      // The last slice is cut to the time left: with 30 ms to go and an interval of 100, it waits
      // 30. The lower bound of 0 keeps the timeout from going negative.
      if (!forever) slice = static_cast<int>(std::min<int64_t>(slice, std::max<int64_t>(deadline - now, 0)));
      key = backend_->readKey(slice, forever);
      if (key == 0) continue;
    }
    if (key == 0) return 0;
    auto it = hotKeys_.find(key);
    // While a key's callback runs, the same key is delivered to inner waits as an ordinary key, so
    // a callback cannot start itself again. Other hot keys still work there.
    if (it != hotKeys_.end() && !runningHotKeys_.count(key)) {
      HotKey callback = it->second;  // the callback may rebind its own key
      lastKey_ = key;
      runningHotKeys_.insert(key);
      try {
        callback();
      } catch (...) {
        // The mark must also go when the callback throws, or this hot key would stay disabled from
        // then on.
        runningHotKeys_.erase(key);
        throw;
      }
      runningHotKeys_.erase(key);
      if (stopAfterHotKey) {
        if (hotKeyRan) *hotKeyRan = true;
        return 0;
      }
      // A poll must not block, so it reports no key after a hot key has run; timed and endless
      // waits go on to the next key.
      if (pollOnly) return 0;
      continue;
    }
    lastKey_ = key;
    return key;
  }
}

int Console::INKEY() { return waitKey(-1); }

// Negative times become 0, so INKEY(-1) waits without limit; only the form without arguments
// polls.
int Console::INKEY(double seconds) { return waitKey(seconds <= 0 ? 0 : seconds); }

// ---- sound, clipboard

void Console::TONE(double frequency, double /*ticks*/) {
  if (toneMode_ == ToneMode::Bell && frequency > 0) backend_->beep();
}

void Console::GTSETCLIPBOARD(std::string_view text) {
  clipboard_ = std::string(text);
  backend_->setClipboard(cp437::toUtf8(text));
}

// ---- presenting

void Console::refresh() {
  // waitKey() comes here on every idle round, so an unchanged screen and cursor are not sent
  // again.
  if (screen_.version() == presentedVersion_ && cursor_ == presentedCursor_) return;
  backend_->present(screen_, cursor_);
  presentedVersion_ = screen_.version();
  presentedCursor_ = cursor_;
}

std::string Console::snapshot(bool withAttributes) const {
  std::string out = screen_.dumpText();
  static const char* shapes[] = {"hidden", "normal", "insert"};
  // The clamp keeps the index inside the three names whatever shape number was set.
  int shape = std::clamp(cursor_.shape, 0, 2);
  out += "cursor: row " + std::to_string(cursor_.row) + ", col " + std::to_string(cursor_.col) + ", " + shapes[shape] + "\n";
  if (withAttributes) {
    out += "attributes:\n";
    out += screen_.dumpAttributes();
  }
  return out;
}

// ---- guards

ScreenState::ScreenState(Console& con) : con_(con), colour_(con.SETCOLOR()), cursor_(con.cursor()) {}

ScreenState::ScreenState(Console& con, int top, int left, int bottom, int right)
    : con_(con), colour_(con.SETCOLOR()), cursor_(con.cursor()), region_(con.SAVESCREEN(top, left, bottom, right)) {}

// The region is empty when the guard was built without coordinates; then only colour and cursor
// are put back and the cells stay as they are.
ScreenState::~ScreenState() {
  if (!region_.empty()) con_.RESTSCREEN(region_);
  con_.SETCOLOR(colour_);
  con_.SETCURSOR(cursor_.shape);
  con_.SETPOS(cursor_.row, cursor_.col);
}

HotKeyScope::HotKeyScope(Console& con, int key, Console::HotKey callback)
    : con_(con), key_(key), previous_(con.SETKEY(key, std::move(callback))) {}

// Scopes on the same key must end in reverse order of creation, since each one reinstates the
// callback it found.
HotKeyScope::~HotKeyScope() { con_.SETKEY(key_, previous_); }

}  // namespace bahi::console
