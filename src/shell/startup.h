// The program's entry: start-up, banner, splash screen, hot keys, clock and the main loop.
#pragma once

#include <string>

#include "base/date.h"

namespace bahi {

const char* versionText();

// R(): the start-up sequence and the main loop on the current session; returns when the user
// leaves.
void R();

// The banner every start screen shows: frames and joining characters in "+W/B" (or the given
// colour), the author line on row 1 and the title on row 2, both centred.
void drawBanner(const std::string& title, const std::string& colour = "+W/B");
// The splash screen; waits for a key.
void showSplash();
// SHOW_TIME: starts (true) or stops the clock at row 0, columns 71-79.
void SHOW_TIME(bool on);
// The clock's text for a time of day: 12-hour, seconds, one-letter am/pm mark ("09:05:07a").
std::string clockText(int secondsOfDay);
// COPYTOCLIPBOARD / PASTEFROMCLIPBOARD: the Alt+1 and Alt+2 hot keys.
void COPYTOCLIPBOARD();
void PASTEFROMCLIPBOARD();
// Whether the company's files are due for their re-index (three days or more since the last one,
// or never).
bool reindexDue(Date today, Date lastReindex);

}  // namespace bahi
