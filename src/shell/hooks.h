// The start-up routine's connections to the screens that later parts of the program provide: the
// start menu, the company list, the menu bar, the utilities, the calculator, the quick-query menu
// and the keyboard macros. Each has a default that says it is not available yet; the subsystems
// that provide them install theirs (installShellHooks in the program, or a test).
#pragma once

#include <functional>

namespace bahi {

struct ShellHooks {
  std::function<int()> startMenu;          // SEL_MENU: 1 accounts, 2 utilities, 3 exit, 0 Esc
  std::function<int(int mode)> chooseCompany;  // GET_COMP: the chosen code or 0
  std::function<void()> loadMacros;        // SET_MACRO
  std::function<void()> menuBar;           // UIMENU
  std::function<void()> utilities;         // UTILITY
  std::function<void()> calculator;        // F10
  std::function<void()> quickQuery;        // F5: DISP_LEDGER
};

ShellHooks& hooks();
// Shows "This option is not available yet" on the message line.
void notAvailableYet();

}  // namespace bahi
