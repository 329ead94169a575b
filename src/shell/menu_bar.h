// The menu bar and its drop-down menus: where all work on an open company starts.
//
// The bar (UIM_BAR) is a frame on rows 5-7 with five pads: Data Entry, Report, Query, Master and
// Exit. The first four drop down a menu (UIM_D, UIM_R, UIM_Q, UIM_M); items of a menu run a
// command, open a further menu to the right (up to four levels deep) or, as the last item
// "X. Exit", close the menu. The tree itself and the dispatch table of its commands are in
// menu_tree.h.
//
// Keys at the bar: Left/Right move the highlight (wrapping), Enter or Down opens the pad, a pad's
// letter (D R Q M E, either case) highlights and opens it, Esc or Ctrl+Q leaves the bar. A
// drop-down closed with Left or Right makes the bar open the neighbouring pad at once. Enter on
// "Exit" leaves the bar; reaching "Exit" any other way waits for Enter, Esc or Ctrl+Q (leave),
// Left or Right (open the neighbouring drop-down) or Down (stay on the bar).
//
// Keys in a menu: Up/Down move (wrapping), Enter runs the highlighted item, a selection character
// (either case) highlights and runs its item at once, Left/Right close the menu and hand the key
// to the one below (only the bar acts on it), Esc or Ctrl+Q close the menu. "X. Exit" chosen with
// X waits for Enter, Esc or Ctrl+Q (close), Up/Down (move on); Left and Right are dropped there.
// A command runs with the whole screen saved, the default colour and the cursor shown; the screen
// comes back afterwards with the same item highlighted. Every menu restores the screen it
// covered when it closes, and starts at its first item each time it opens.
#pragma once

#include <string>

namespace bahi {

// Runs the menu bar until the user leaves it; the main loop calls it once a company is open.
void UIMENU();
// The bar; returns the key that left it (Esc, Ctrl+Q or Enter on "Exit").
int UIM_BAR();
// Writes pad 1-5 highlighted or normal.
void BAR_HI(int pad);
void BAR_LO(int pad);

// Opens the menu with that routine name (UIM_D, UIM_R21, ...), runs its key loop until it closes
// and returns the key that closed it (Left, Right, Esc, Ctrl+Q or Enter).
int runMenu(const std::string& routine);

}  // namespace bahi
