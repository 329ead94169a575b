#include "shell/menu_bar.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include "console/toolkit.h"
#include "shell/hooks.h"
#include "shell/menu_tree.h"
#include "shell/session.h"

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

int openMenu(const std::string& routine);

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
      int back = openMenu(item.submenu);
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
    const MenuCommand command = leaf.run;  // a copy: the command may register others
    if (command) {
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
    notAvailableYet();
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

int runMenu(const std::string& routine) { return MenuLoop(menuNamed(routine)).run(); }
void menuHi(const std::string& routine, int item) { paintItem(menuNamed(routine), item, true); }
void menuLo(const std::string& routine, int item) { paintItem(menuNamed(routine), item, false); }

struct NamedMenu {
  const char* routine;
  int (*open)();
};
// Sub-menus open through their own routines, so that each menu has one entry point.
constexpr NamedMenu kMenus[] = {
    {"UIM_D", UIM_D},       {"UIM_D1", UIM_D1},     {"UIM_D2", UIM_D2},   {"UIM_D3", UIM_D3},   {"UIM_R", UIM_R},
    {"UIM_R1", UIM_R1},     {"UIM_R2", UIM_R2},     {"UIM_R21", UIM_R21}, {"UIM_R22", UIM_R22}, {"UIM_R25", UIM_R25},
    {"UIM_R251", UIM_R251}, {"UIM_R252", UIM_R252}, {"UIM_R3", UIM_R3},   {"UIM_R35", UIM_R35}, {"UIM_R4", UIM_R4},
    {"UIM_R5", UIM_R5},     {"UIM_R6", UIM_R6},     {"UIM_R62", UIM_R62}, {"UIM_R63", UIM_R63}, {"UIM_R7", UIM_R7},
    {"UIM_R9", UIM_R9},     {"UIM_R91", UIM_R91},   {"UIM_R92", UIM_R92}, {"UIM_RA", UIM_RA},   {"UIM_RB", UIM_RB},
    {"UIM_Q", UIM_Q},       {"UIM_M", UIM_M},       {"UIM_MB", UIM_MB},
};

int openMenu(const std::string& routine) {
  for (const auto& m : kMenus)
    if (routine == m.routine) return m.open();
  throw std::logic_error("menu bar: no routine for menu " + routine);
}

int openPad(int pad) {
  switch (pad) {
    case 1: return UIM_D();
    case 2: return UIM_R();
    case 3: return UIM_Q();
    case 4: return UIM_M();
    default: return 0;
  }
}

int neighbour(int pad, int key) {
  if (key == K_LEFT) return pad > 1 ? pad - 1 : kPadCount;
  return pad < kPadCount ? pad + 1 : 1;
}

}  // namespace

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

void installMenuBar() {
  hooks().menuBar = UIMENU;
  registerBuiltCommands();
}

// clang-format off
int UIM_D()    { return runMenu("UIM_D"); }    void D_HI(int i)    { menuHi("UIM_D", i); }    void D_LO(int i)    { menuLo("UIM_D", i); }
int UIM_D1()   { return runMenu("UIM_D1"); }   void D1_HI(int i)   { menuHi("UIM_D1", i); }   void D1_LO(int i)   { menuLo("UIM_D1", i); }
int UIM_D2()   { return runMenu("UIM_D2"); }   void D2_HI(int i)   { menuHi("UIM_D2", i); }   void D2_LO(int i)   { menuLo("UIM_D2", i); }
int UIM_D3()   { return runMenu("UIM_D3"); }   void D3_HI(int i)   { menuHi("UIM_D3", i); }   void D3_LO(int i)   { menuLo("UIM_D3", i); }
int UIM_R()    { return runMenu("UIM_R"); }    void R_HI(int i)    { menuHi("UIM_R", i); }    void R_LO(int i)    { menuLo("UIM_R", i); }
int UIM_R1()   { return runMenu("UIM_R1"); }   void R1_HI(int i)   { menuHi("UIM_R1", i); }   void R1_LO(int i)   { menuLo("UIM_R1", i); }
int UIM_R2()   { return runMenu("UIM_R2"); }   void R2_HI(int i)   { menuHi("UIM_R2", i); }   void R2_LO(int i)   { menuLo("UIM_R2", i); }
int UIM_R21()  { return runMenu("UIM_R21"); }  void R21_HI(int i)  { menuHi("UIM_R21", i); }  void R21_LO(int i)  { menuLo("UIM_R21", i); }
int UIM_R22()  { return runMenu("UIM_R22"); }  void R22_HI(int i)  { menuHi("UIM_R22", i); }  void R22_LO(int i)  { menuLo("UIM_R22", i); }
int UIM_R25()  { return runMenu("UIM_R25"); }  void R25_HI(int i)  { menuHi("UIM_R25", i); }  void R25_LO(int i)  { menuLo("UIM_R25", i); }
int UIM_R251() { return runMenu("UIM_R251"); } void R251_HI(int i) { menuHi("UIM_R251", i); } void R251_LO(int i) { menuLo("UIM_R251", i); }
int UIM_R252() { return runMenu("UIM_R252"); } void R252_HI(int i) { menuHi("UIM_R252", i); } void R252_LO(int i) { menuLo("UIM_R252", i); }
int UIM_R3()   { return runMenu("UIM_R3"); }   void R3_HI(int i)   { menuHi("UIM_R3", i); }   void R3_LO(int i)   { menuLo("UIM_R3", i); }
int UIM_R35()  { return runMenu("UIM_R35"); }  void R35_HI(int i)  { menuHi("UIM_R35", i); }  void R35_LO(int i)  { menuLo("UIM_R35", i); }
int UIM_R4()   { return runMenu("UIM_R4"); }   void R4_HI(int i)   { menuHi("UIM_R4", i); }   void R4_LO(int i)   { menuLo("UIM_R4", i); }
int UIM_R5()   { return runMenu("UIM_R5"); }   void R5_HI(int i)   { menuHi("UIM_R5", i); }   void R5_LO(int i)   { menuLo("UIM_R5", i); }
int UIM_R6()   { return runMenu("UIM_R6"); }   void R6_HI(int i)   { menuHi("UIM_R6", i); }   void R6_LO(int i)   { menuLo("UIM_R6", i); }
int UIM_R62()  { return runMenu("UIM_R62"); }  void R62_HI(int i)  { menuHi("UIM_R62", i); }  void R62_LO(int i)  { menuLo("UIM_R62", i); }
int UIM_R63()  { return runMenu("UIM_R63"); }  void R63_HI(int i)  { menuHi("UIM_R63", i); }  void R63_LO(int i)  { menuLo("UIM_R63", i); }
int UIM_R7()   { return runMenu("UIM_R7"); }   void R7_HI(int i)   { menuHi("UIM_R7", i); }   void R7_LO(int i)   { menuLo("UIM_R7", i); }
int UIM_R9()   { return runMenu("UIM_R9"); }   void R9_HI(int i)   { menuHi("UIM_R9", i); }   void R9_LO(int i)   { menuLo("UIM_R9", i); }
int UIM_R91()  { return runMenu("UIM_R91"); }  void R91_HI(int i)  { menuHi("UIM_R91", i); }  void R91_LO(int i)  { menuLo("UIM_R91", i); }
int UIM_R92()  { return runMenu("UIM_R92"); }  void R92_HI(int i)  { menuHi("UIM_R92", i); }  void R92_LO(int i)  { menuLo("UIM_R92", i); }
int UIM_RA()   { return runMenu("UIM_RA"); }   void RA_HI(int i)   { menuHi("UIM_RA", i); }   void RA_LO(int i)   { menuLo("UIM_RA", i); }
int UIM_RB()   { return runMenu("UIM_RB"); }   void RB_HI(int i)   { menuHi("UIM_RB", i); }   void RB_LO(int i)   { menuLo("UIM_RB", i); }
int UIM_Q()    { return runMenu("UIM_Q"); }    void Q_HI(int i)    { menuHi("UIM_Q", i); }    void Q_LO(int i)    { menuLo("UIM_Q", i); }
int UIM_M()    { return runMenu("UIM_M"); }    void M_HI(int i)    { menuHi("UIM_M", i); }    void M_LO(int i)    { menuLo("UIM_M", i); }
int UIM_MB()   { return runMenu("UIM_MB"); }   void MB_HI(int i)   { menuHi("UIM_MB", i); }   void MB_LO(int i)   { menuLo("UIM_MB", i); }
// clang-format on

}  // namespace bahi
