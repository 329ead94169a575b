// The program's entry: start-up, banner, splash screen, hot keys, clock and the main loop.
#pragma once

#include <string>

namespace bahi {

const char* versionText();

// Opens the terminal, makes a session over `dir` and runs R(); returns the exit status.
int runProgram(const std::string& dir);

// R(): the start-up sequence and the main loop on the current session; returns when the user
// leaves.
void R();

}  // namespace bahi
