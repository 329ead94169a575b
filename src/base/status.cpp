/*
 * Turns a Code into a fixed English phrase, a string literal that callers must not free.
 */
#include "base/status.h"

namespace bahi {

const char* codeName(Code c) {
  switch (c) {
    case Code::Ok: return "ok";
    case Code::NotFound: return "not found";
    case Code::Locked: return "locked";
    case Code::Corrupt: return "damaged file";
    case Code::Io: return "i/o error";
    case Code::Invalid: return "invalid";
    case Code::Unsupported: return "unsupported";
    case Code::Exists: return "already exists";
    case Code::Overflow: return "overflow";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

}  // namespace bahi
