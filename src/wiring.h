// The program built from its parts: what the start-up's hooks run, the commands behind the menus,
// the forms the look-ups open, and where the posting core's messages go.
#pragma once

#include "session/session.h"

namespace bahi {

// Wires everything into the session. The program calls it once before the start-up; a test that
// needs the whole program (menus, hot keys, look-up forms) calls it on its own session.
void wireProgram(Session& session);

}  // namespace bahi
