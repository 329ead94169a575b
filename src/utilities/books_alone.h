// Work on the books of a company while nobody else has it open: the company lock is taken (or the
// work refused with "File is Openend"), the company's tables are opened under their aliases (the
// PARAM table aside: the lock holds it), saves another copy left unfinished are rolled back, the
// work runs, and every table is closed again before the lock is let go.
#pragma once

#include <functional>

#include "base/status.h"

namespace bahi::utilities {

// For the company XCMPCODE of the company context. Code::Locked with "File is Openend" when another
// user has the company open. The tables of this session are closed first and stay closed: a
// caller that had the company open opens it again (OPEN_FILES) afterwards.
Status withBooksAlone(const std::function<Status()>& work);

}  // namespace bahi::utilities
