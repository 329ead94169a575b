// The standard screen frames and the one-line message area at the bottom of the screen.
//
// An entry screen starts with DEE_SCR(title) and a report-selection screen with
// PRINT_TITLE(title); both draw in the company's screen colour and show the financial year and
// the company name. Short messages go to the message line (row 24, columns 5-74) with
// DISP_MESG; DISP_MESG("") clears it.
//
//   DEE_SCR("ACCOUNT MASTER");
//   DISP_MESG("Ins: Add  **  Alt-E: Edit  **  Esc: Exit");
//   ...
//   DISP_MESG("");
#pragma once

#include <string>
#include <string_view>

namespace bahi::ui {

// Where the message line is and how it looks.
constexpr int kMessageRow = 24;
constexpr int kMessageCol = 5;
constexpr int kMessageWidth = 70;
inline constexpr const char* kMessageColour = "N/W";

// Shown by commands and look-ups whose screens are not part of the program yet.
inline constexpr const char* kNotAvailable = "This option is not available yet";

// Writes the text centred in the 70 columns of the message line in "N/W" (blank-padded on both
// sides, cut when longer); an empty text clears the line. The colour in force is kept.
void DISP_MESG(std::string_view text);

// (width - length of text) / 2, the start column that centres the text (a fraction dropped).
int CENTRE_STR(std::string_view text, int width);

// The entry-screen frame: the screen cleared in XSCREENCOLOR (which stays the colour in force), a
// single-line frame with a notch at the bottom that holds the message line, the title in a tab
// centred at the top, the financial year at the top left and the company name at the top right.
void DEE_SCR(std::string_view title);

// The report-selection frame: as DEE_SCR with a fixed "REPORTS" tab and a frame around the whole
// screen whose message notch is drawn inside; the trimmed title in a cleared box on rows 5-7.
// The colour in force is kept.
void PRINT_TITLE(std::string_view title);

}  // namespace bahi::ui
