#include "shell/menu_bar.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include "console/toolkit.h"
#include "shell/menu_tree.h"
#include "session/session.h"
#include "ui/messages.h"

namespace bahi {

using namespace console;

namespace {

constexpr const char* kFrameColour = "+W/B";
constexpr const char* kNormalColour = "+W/BG";
constexpr const char* kLitColour = "N/W";
// Marks an item that opens a further menu (a right-pointing triangle in code page 437).
constexpr char kArrow = '\x10';

struct Pad {
  const char* text;
  int col;
  char letter;
};
constexpr Pad kPads[] = {{" Data Entry ", 6, 'D'}, {" Report ", 25, 'R'}, {" Query ", 39, 'Q'},
                         {" Master ", 52, 'M'}, {" Exit ", 66, 'E'}};
constexpr int kPadCount = 5;
constexpr int kExitPad = 5;

char upper(int key) {
  if (!isCharKey(key)) return '\0';
  return static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
}

bool isEscape(int key) { return key == K_ESC || key == K_CTRL_Q; }

void paintPad(int pad, bool lit) {
  if (pad < 1 || pad > kPadCount) return;
  const Pad& p = kPads[pad - 1];
  S().con().SAY(6, p.col, p.text, "", lit ? kLitColour : kNormalColour);
}

// The item as the menu shows it: text padded to the item width, the arrow last for a sub-menu.
std::string itemText(const MenuDef& m, const MenuItem& item) {
  std::string t = item.text.substr(0, static_cast<size_t>(m.width));
  t.resize(static_cast<size_t>(m.width), ' ');
  if (!item.submenu.empty() && m.width > 0) t.back() = kArrow;
  return t;
}

void paintItem(const MenuDef& m, int item, bool lit) {
  if (item < 1 || item > static_cast<int>(m.items.size())) return;
  S().con().SAY(m.top + item, m.left + 2, itemText(m, m.items[static_cast<size_t>(item - 1)]), "",
                lit ? kLitColour : kNormalColour);
}

// What a menu's key loop needs between keys.
class MenuLoop {
 public:
  explicit MenuLoop(const MenuDef& m) : m_(m), n_(static_cast<int>(m.items.size())) {}

  int run() {
    Console& con = S().con();
    SavedRegion under = con.SAVESCREEN();
    // The frame is filled: some sub-menus are drawn over the end of their parent's items, which
    // must not show through.
    con.DISPBOX(m_.top, m_.left, m_.bottom, m_.right, cp437::B_SINGLE_FILL, kFrameColour);
    for (int i = 1; i <= n_; ++i) paintItem(m_, i, i == 1);
    int closing = 0;
    while (closing == 0) {
      int key = carried_ != 0 ? carried_ : con.INKEY(0);
      carried_ = 0;
      clearMessage();
      switch (key) {
        case K_UP: move(sel_ > 1 ? sel_ - 1 : n_); break;
        case K_DOWN: move(sel_ < n_ ? sel_ + 1 : 1); break;
        case K_ENTER: closing = runItem(false); break;
        case K_LEFT:
        case K_RIGHT:
        case K_ESC:
        case K_CTRL_Q: closing = key; break;
        default:
          if (int item = itemForKey(key)) {
            move(item);
            closing = runItem(true);
          }
          break;
      }
    }
    con.RESTSCREEN(under);
    return closing;
  }

 private:
  int itemForKey(int key) const {
    char c = upper(key);
    if (c == '\0') return 0;
    for (int i = 0; i < n_; ++i)
      if (m_.items[static_cast<size_t>(i)].key() == c) return i + 1;
    return 0;
  }

  void move(int item) {
    if (item == sel_) return;
    paintItem(m_, sel_, false);
    sel_ = item;
    paintItem(m_, sel_, true);
  }

  // Runs the highlighted item; returns the key that closes this menu, or 0 to stay open.
  int runItem(bool byLetter) {
    const MenuItem& item = m_.items[static_cast<size_t>(sel_ - 1)];
    if (!item.submenu.empty()) {
      // A sub-menu hands back the key that closed it; only Up and Down would mean anything here.
      int back = runMenu(item.submenu);
      if (back == K_UP || back == K_DOWN) carried_ = back;
      return 0;
    }
    if (!item.routine.empty()) {
      runLeaf(menuLeaves()[static_cast<size_t>(item.leaf)]);
      return 0;
    }
    if (!byLetter) return K_ENTER;
    // "X. Exit" typed as a letter asks for a second key before the menu goes.
    Console& con = S().con();
    while (true) {
      int key = con.INKEY(0);
      if (key == K_ENTER || isEscape(key)) return key;
      if (key == K_UP || key == K_DOWN) {
        carried_ = key;
        return 0;
      }
      if (key == K_LEFT || key == K_RIGHT) return 0;
    }
  }

  void runLeaf(const MenuLeaf& leaf) {
    Console& con = S().con();
    SavedRegion all = con.SAVESCREEN();
    const MenuCommand* found = commandOf(leaf.routine);
    if (found) {
      const MenuCommand command = *found;  // a copy: the command may register others
      std::string colour = con.SETCOLOR("");
      con.SETCURSOR(SC_NORMAL);
      command(leaf.argument);
      con.SETCURSOR(SC_NONE);
      con.RESTSCREEN(all);
      con.SETCOLOR(colour);
      return;
    }
    // Shown on the restored menu screen, and taken away again at the next key.
    message_ = con.SAVESCREEN(24, 0, 24, kCols - 1);
    ui::DISP_MESG(ui::kNotAvailable);
  }

  void clearMessage() {
    if (message_.empty()) return;
    S().con().RESTSCREEN(message_);
    message_ = SavedRegion();
  }

  const MenuDef& m_;
  const int n_;
  int sel_ = 1;
  int carried_ = 0;
  SavedRegion message_;
};

int openPad(int pad) {
  switch (pad) {
    case 1: return runMenu("UIM_D");
    case 2: return runMenu("UIM_R");
    case 3: return runMenu("UIM_Q");
    case 4: return runMenu("UIM_M");
    default: return 0;
  }
}

int neighbour(int pad, int key) {
  if (key == K_LEFT) return pad > 1 ? pad - 1 : kPadCount;
  return pad < kPadCount ? pad + 1 : 1;
}

}  // namespace

int runMenu(const std::string& routine) { return MenuLoop(menuNamed(routine)).run(); }

void BAR_HI(int pad) { paintPad(pad, true); }
void BAR_LO(int pad) { paintPad(pad, false); }

int UIM_BAR() {
  Console& con = S().con();
  SavedRegion all = con.SAVESCREEN();
  con.DISPBOX(5, 3, 7, 75, cp437::B_SINGLE_FILL, kFrameColour);
  BAR_HI(1);
  for (int p = 2; p <= kPadCount; ++p) BAR_LO(p);
  int pad = 1;
  auto moveTo = [&pad](int to) {
    if (to == pad) return;
    BAR_LO(pad);
    pad = to;
    BAR_HI(pad);
  };
  // Set when a drop-down closed with Left or Right: the bar opens the next pad without a key.
  bool openNext = false;
  int leaving = 0;
  while (leaving == 0) {
    bool byEnter = false;
    if (openNext) {
      openNext = false;
    } else {
      int key = con.INKEY(0);
      if (key == K_LEFT || key == K_RIGHT) {
        moveTo(neighbour(pad, key));
        continue;
      }
      if (isEscape(key)) {
        leaving = key;
        continue;
      }
      if (key == K_ENTER) {
        byEnter = true;
      } else if (key != K_DOWN) {
        char c = upper(key);
        int chosen = 0;
        for (int p = 1; p <= kPadCount; ++p)
          if (c != '\0' && kPads[p - 1].letter == c) chosen = p;
        if (chosen == 0) continue;
        moveTo(chosen);
      }
    }
    if (pad != kExitPad) {
      int back = openPad(pad);
      if (back == K_LEFT || back == K_RIGHT) {
        moveTo(neighbour(pad, back));
        openNext = true;
      }
      continue;
    }
    if (byEnter) {
      leaving = K_ENTER;
      continue;
    }
    // "Exit" reached by its letter, by Down or from a drop-down beside it waits for a second key.
    while (true) {
      int key = con.INKEY(0);
      if (key == K_ENTER || isEscape(key)) {
        leaving = key;
        break;
      }
      if (key == K_DOWN) break;
      if (key == K_LEFT || key == K_RIGHT) {
        moveTo(neighbour(pad, key));
        openNext = true;
        break;
      }
    }
  }
  con.RESTSCREEN(all);
  return leaving;
}

void UIMENU() {
  Console& con = S().con();
  // Entry forms here have no status line; leaving a full field needs no key of its own.
  con.setConfirm(false);
  con.SETCURSOR(SC_NONE);
  SavedRegion all = con.SAVESCREEN();
  UIM_BAR();
  con.RESTSCREEN(all);
  con.SETCOLOR(kFrameColour);
  con.SAY(23, 78, " ");
  con.SETCURSOR(SC_NORMAL);
}

}  // namespace bahi
