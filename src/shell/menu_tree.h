// The menu tree behind the menu bar, and the one dispatch table through which every command of
// the menus runs.
//
// The tree is fixed data: the same for every company and every user level. Each menu has its
// routine name (UIM_D, UIM_R21, ...), its frame, its item width, its selection characters and its
// items; an item either opens a further menu, runs a command (a leaf), or is the closing
// "X. Exit".
//
// Every leaf is one row of the dispatch table (menuLeaves()): the menu holding it, its path of
// item texts, the keys that reach it from the menu bar, its text, the routine it runs and the
// one-character argument it passes (a book code or a kind of form; empty for routines that take
// none). The functions are registered by routine name (registerCommand). A leaf whose routine is not registered
// shows "This option is not available yet" on the message line and its menu waits on.
//
// Registering a command. The screens of the rest of the program are registered under the name the
// menu tables use, once at start-up, by the program's wiring (src/wiring.cpp):
//
//   registerCommand("RPDEE", [](const std::string& book) { RPDEE(book); });  // 5 leaves: A B J D C
//   registerCommand("BANKPRN", [] { BANKPRN(); });                           // no argument
//
// registerCommand returns how many leaves now run the function; 0 means the name is not a
// routine of the menus (a typing mistake). Registering again replaces the function; an empty
// function makes the leaves "not available yet" again. The table belongs to the current session.
//
// runCommand("QLEGER") runs a registered routine outside the menus (the quick-query menu reaches
// the same query commands this way).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bahi {

using MenuCommand = std::function<void(const std::string& argument)>;

// One item of a menu.
struct MenuItem {
  std::string text;     // "4. Receipt": selection character, point, blank, name
  std::string submenu;  // routine of the menu it opens ("UIM_D1"), or empty
  std::string routine;  // command it runs ("RPDEE"), or empty
  std::string argument; // the command's one-character argument, or empty
  int leaf = -1;        // its row in menuLeaves(), for commands

  char key() const { return text.empty() ? '\0' : text[0]; }
  bool isExit() const { return submenu.empty() && routine.empty(); }
};

// One drop-down or sub-menu.
struct MenuDef {
  std::string routine;    // "UIM_D"
  std::string path;       // "Data Entry > 1. Sales"
  std::string keys;       // keys from the menu bar that open it ("D1")
  int top = 0, left = 0, bottom = 0, right = 0;  // the frame
  int width = 0;          // item width, the arrow of a sub-menu item included
  std::string selection;  // the selection characters, in order
  std::vector<MenuItem> items;

  // The painter's suffix: "D1" for UIM_D1.
  std::string suffix() const { return routine.substr(4); }
};

// One row of the dispatch table.
struct MenuLeaf {
  std::string menu;      // routine of the menu holding the leaf ("UIM_D1")
  std::string path;      // "Data Entry > 1. Sales > 2. Tax Invoice"
  std::string keys;      // keys from the menu bar that run it ("D12")
  char key = '\0';       // its selection character
  std::string text;      // "2. Tax Invoice"
  std::string routine;   // "PSTRNDEE"
  std::string argument;  // "T", or empty
};

// The 28 menus: the four drop-downs of the bar first, then every sub-menu.
const std::vector<MenuDef>& menuTree();
// The menu with that routine name; throws std::out_of_range for an unknown one.
const MenuDef& menuNamed(const std::string& routine);

// The dispatch table, one row per leaf, in the order of the tree.
const std::vector<MenuLeaf>& menuLeaves();
size_t menuLeafCount();
// Leaves whose routine is not registered yet.
size_t unavailableLeafCount();

// The function registered for the routine, or nullptr.
const MenuCommand* commandOf(const std::string& routine);
size_t registerCommand(const std::string& routine, MenuCommand command);
size_t registerCommand(const std::string& routine, std::function<void()> command);
// Runs the routine registered under that name with the argument; false (and nothing run) when it
// is not registered.
bool runCommand(const std::string& routine, const std::string& argument = {});

}  // namespace bahi
