// Who may run a whole-company utility: the Owner of the chosen company. Before a backup, restore,
// deletion or index deletion the company's Owner password is asked (on the screen in the sign-in
// box, level Owner only; from the command line on the terminal or from a file). A company whose
// Owner level has no password passes without a question, as at the sign-in.
#pragma once

#include <string>

#include "base/status.h"

namespace bahi::utilities {

// The Owner password stored in the company's settings file, as stored (a hash, or an enciphered
// value of an earlier version); "" when the company has no settings file or no Owner password.
// A settings file that exists but cannot be read is a failure.
Result<std::string> storedOwnerPassword(int code);
// Whether `typed` is the Owner password of the company (always true when it has none).
Result<bool> ownerPasswordMatches(int code, const std::string& typed);

// The screen's question: the sign-in box with the Owner level alone. True when the company's
// Owner password was given (or it has none); a wrong password sounds the tone and shows
// "Invalid aPassWord........Try again", three attempts in all; Esc gives up.
bool ASK_OWNER(int code);

}  // namespace bahi::utilities
