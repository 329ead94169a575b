// Light-bar menus and the alert dialog.
//
// ATPROMPT and MENUTO stand for __ATPROMPT and __MENUTO (the "@ row, col PROMPT text MESSAGE msg"
// and "MENU TO var" statements): prompts are collected on the console, then MENUTO shows them all
// in the standard colour with the current one in the enhanced colour, writes the current
// prompt's message on the console's message line, and returns the chosen prompt's number, or 0 on
// Esc. Up/Left and Down/Right move (wrapping from the last to the first when the console's
// menu-wrap setting is on), Home/End go to the first/last, Enter chooses, and typing the first
// character of a prompt (leading blanks ignored, either case) chooses that prompt at once.
//
//   ATPROMPT(con, 8, 33, "1. Account   ");
//   ATPROMPT(con, 10, 33, "2. Utility   ");
//   ATPROMPT(con, 12, 33, "X. Exit      ");
//   int choice = MENUTO(con, 1);
//
// ALERT shows a message (";" starts a new line, lines over 60 columns wrap) with buttons in a
// centred single-line box and returns the chosen button's number, or 0 on Esc. Left/Right (and
// Up/Down, Tab, Shift+Tab) move between the buttons, Enter or Space chooses, the first character
// of a button chooses it at once. The screen, colour and cursor are restored afterwards. Default
// colour "W+/R, W+/B" (pair 1 box and text, pair 2 the current button); default button " Ok ".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace bahi::console {

void ATPROMPT(Console& con, int row, int col, std::string prompt, std::string message = {});
int MENUTO(Console& con, int initial = 1);

int ALERT(Console& con, std::string_view message, const std::vector<std::string>& buttons = {},
          std::string_view colour = {});

}  // namespace bahi::console
