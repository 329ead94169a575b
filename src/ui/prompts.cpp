/*
 * Asks the fixed questions of the entry screens and returns the answer; acting on it is left to
 * the caller. Menus are built from ATPROMPT calls followed by MENUTO, and the order of those calls
 * decides which number comes back. Y/N questions go through askYesNo, which runs a one-field form.
 */
#include "ui/prompts.h"

#include "console/get.h"
#include "console/menu.h"
#include "session/session.h"
#include "ui/messages.h"

namespace bahi::ui {

namespace {

// The blinking pair of arrows that tells the user to choose with Left and Right.
constexpr const char* kArrowPair = "\x11\x10";
constexpr const char* kBlinkColour = "*N/W";

int altOpt(int row, int col, const char* lastChoice) {
  console::Console& con = S().con();
  DISP_MESG("SELECT TYPE OF OPERATION TO PERFORM");
  int choice;
  {
    // Saved after the message was written and restored before it is cleared; the other way round,
    // a box reaching row 24 would bring the message back.
    console::ScreenState saved(con, row, col, row + 4, col + 37);
    con.SETCOLOR("N/W");
    con.DISPBOX(row, col, row + 4, col + 37, console::cp437::B_DOUBLE_FILL);
    con.SAY(row + 1, col + 11, "RECORD EXISTS !");
    con.SAY(row + 4, col + 16, kArrowPair, {}, kBlinkColour);
    con.SETCOLOR("N/W,W/N");
    console::ATPROMPT(con, row + 3, col + 2, " VIEW ");
    console::ATPROMPT(con, row + 3, col + 10, " EDIT ");
    console::ATPROMPT(con, row + 3, col + 18, " DELETE ");
    console::ATPROMPT(con, row + 3, col + 29, lastChoice);
    choice = console::MENUTO(con, 1);
  }
  DISP_MESG("");
  return choice;
}

// One Y/N question on row 24 at `col`; the answer starts as "N".
std::string askYesNo(int col, const char* question) {
  console::Console& con = S().con();
  std::string answer = "N";
  con.SAY(24, col, question);
  console::GetList form(con);
  // The field follows the question directly: 42 characters from column 20 put it at column 62. The
  // "@!" picture turns a typed "y" into "Y" before the check.
  form.get(24, col + static_cast<int>(std::string_view(question).size()), answer, "@!").valid([&](console::Get&) {
    return answer == "Y" || answer == "N";
  });
  console::READMODAL(form);
  return answer == "Y" ? "Y" : "N";
}

}  // namespace

int SAVE_RECORD() {
  console::Console& con = S().con();
  con.KEYBOARD();
  con.TONE(2750, 3);
  con.TONE(2950, 3);
  console::ScreenState saved(con, 20, 62, 24, 79);
  con.SETCOLOR("N/W");
  con.DISPBOX(20, 62, 24, 79, console::cp437::B_DOUBLE_FILL);
  con.SAY(21, 65, "SAVE RECORD ?");
  con.SAY(24, 70, kArrowPair, {}, kBlinkColour);
  con.SETCOLOR("N/W,+W/N");
  int choice = 0;
  while (choice == 0) {
    console::ATPROMPT(con, 23, 65, " YES ");
    console::ATPROMPT(con, 23, 73, " NO ");
    choice = console::MENUTO(con, 1);
  }
  return choice;
}

std::string DELETE_OPT() {
  console::Console& con = S().con();
  DISP_MESG("");
  console::ScreenState saved(con, 24, 0, 24, 79);
  con.SETCOLOR("+W/N");
  con.TONE(246.9, 3);
  std::string answer = askYesNo(20, "Are You sure To Delete The Record <Y/N> ? ");
  // The second answer replaces the first, so "Y" needs two confirmations. Its question covers
  // columns 10 to 63 and thus overwrites the first one.
  if (answer == "Y") {
    con.TONE(246.9, 3);
    answer = askYesNo(10, "Please Confirm Your Decision To Delete Record <Y/N> ? ");
  }
  return answer;
}

int GET_ALTOPT(int row, int col) { return altOpt(row, col, " QUIT "); }

int PRINT_ALTOPT(int row, int col) { return altOpt(row, col, " PRINT "); }

}  // namespace bahi::ui
