/*
 * Holds the one set of shell hooks, built with its defaults on the first hooks() call and returned
 * by reference, so assigning a member changes what later callers run.
 */
#include "shell/hooks.h"

#include "console/toolkit.h"
#include "shell/selection.h"
#include "shell/session.h"

namespace bahi {

void notAvailableYet() {
  std::string line = "This option is not available yet";
  // The 32-character text gets (70 - 32) / 2 = 19 leading blanks.
  size_t left = (70 - line.size()) / 2;
  line = std::string(left, ' ') + line;
  line.resize(70, ' ');
  S().con().SAY(24, 5, line, "", "N/W");
}

namespace {

ShellHooks makeDefaults() {
  ShellHooks h;
  h.startMenu = SEL_MENU;
  h.chooseCompany = GET_COMP;
  h.loadMacros = [] {};
  h.menuBar = notAvailableYet;
  h.utilities = notAvailableYet;
  h.calculator = notAvailableYet;
  h.quickQuery = DISP_LEDGER;
  return h;
}

}  // namespace

ShellHooks& hooks() {
  static ShellHooks h = makeDefaults();
  return h;
}

}  // namespace bahi
