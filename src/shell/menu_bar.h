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

namespace bahi {

// Runs the menu bar until the user leaves it; the main loop calls it once a company is open.
void UIMENU();
// Makes the start-up's menu bar hook run UIMENU and registers the commands that exist.
void installMenuBar();

// The bar; returns the key that left it (Esc, Ctrl+Q or Enter on "Exit").
int UIM_BAR();
// Writes pad 1-5 highlighted or normal.
void BAR_HI(int pad);
void BAR_LO(int pad);

// Each menu: opens it, runs its key loop until it closes and returns the key that closed it
// (Left, Right, Esc, Ctrl+Q or Enter). Each has a pair of painters writing item n (1-based)
// highlighted or normal.
int UIM_D();    void D_HI(int item);    void D_LO(int item);
int UIM_D1();   void D1_HI(int item);   void D1_LO(int item);
int UIM_D2();   void D2_HI(int item);   void D2_LO(int item);
int UIM_D3();   void D3_HI(int item);   void D3_LO(int item);
int UIM_R();    void R_HI(int item);    void R_LO(int item);
int UIM_R1();   void R1_HI(int item);   void R1_LO(int item);
int UIM_R2();   void R2_HI(int item);   void R2_LO(int item);
int UIM_R21();  void R21_HI(int item);  void R21_LO(int item);
int UIM_R22();  void R22_HI(int item);  void R22_LO(int item);
int UIM_R25();  void R25_HI(int item);  void R25_LO(int item);
int UIM_R251(); void R251_HI(int item); void R251_LO(int item);
int UIM_R252(); void R252_HI(int item); void R252_LO(int item);
int UIM_R3();   void R3_HI(int item);   void R3_LO(int item);
int UIM_R35();  void R35_HI(int item);  void R35_LO(int item);
int UIM_R4();   void R4_HI(int item);   void R4_LO(int item);
int UIM_R5();   void R5_HI(int item);   void R5_LO(int item);
int UIM_R6();   void R6_HI(int item);   void R6_LO(int item);
int UIM_R62();  void R62_HI(int item);  void R62_LO(int item);
int UIM_R63();  void R63_HI(int item);  void R63_LO(int item);
int UIM_R7();   void R7_HI(int item);   void R7_LO(int item);
int UIM_R9();   void R9_HI(int item);   void R9_LO(int item);
int UIM_R91();  void R91_HI(int item);  void R91_LO(int item);
int UIM_R92();  void R92_HI(int item);  void R92_LO(int item);
int UIM_RA();   void RA_HI(int item);   void RA_LO(int item);
int UIM_RB();   void RB_HI(int item);   void RB_LO(int item);
int UIM_Q();    void Q_HI(int item);    void Q_LO(int item);
int UIM_M();    void M_HI(int item);    void M_LO(int item);
int UIM_MB();   void MB_HI(int item);   void MB_LO(int item);

}  // namespace bahi
