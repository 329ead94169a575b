/*
 * Gives a Value its readable text by type letter, with NIL for a nil value.
 */
#include "base/value.h"

namespace bahi {

std::string Value::display() const {
  switch (type()) {
    case 'C': return str();
    case 'N': return num().toString();
    case 'D': return date().dmy();
    case 'L': return logical() ? "T" : "F";
    default: return "NIL";
  }
}

}  // namespace bahi
