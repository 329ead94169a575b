// The standard questions of the entry and master screens: save, delete, and what to do with a
// voucher number that already exists. Each saves and restores the screen area and colour it uses.
//
//   if (SAVE_RECORD() == 1) save();
//   if (DELETE_OPT() == "Y") remove();
//   switch (GET_ALTOPT(10, 20)) { case 1: view(); break; case 2: edit(); break; ... }
#pragma once

#include <string>

namespace bahi::ui {

// "SAVE RECORD ?" with " YES " and " NO " in a double frame at the bottom right (rows 20-24,
// columns 62-79), after two tones. Esc does not leave: the question is asked until a choice is
// taken. 1 = yes, 2 = no. Pending keys are dropped first, so nothing typed ahead answers it.
int SAVE_RECORD();

// Asks "Are You sure To Delete The Record <Y/N> ? " on row 24 (default "N", only Y or N taken)
// and, on "Y", "Please Confirm Your Decision To Delete Record <Y/N> ? ". Returns the last answer,
// "Y" or "N" (Esc keeps "N"). Row 24 is put back afterwards.
std::string DELETE_OPT();

// "RECORD EXISTS !" with " VIEW ", " EDIT ", " DELETE ", " QUIT " in a double frame at
// (row, col)-(row+4, col+37), and "SELECT TYPE OF OPERATION TO PERFORM" on the message line.
// 1 view, 2 edit, 3 delete, 4 quit, 0 on Esc; the screen is restored and the message line cleared.
int GET_ALTOPT(int row, int col);
// The same with " PRINT " in place of " QUIT " (4 = print).
int PRINT_ALTOPT(int row, int col);

}  // namespace bahi::ui
