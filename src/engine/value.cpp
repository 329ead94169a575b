/*
 * Renders a value as display text, chosen by its type letter; types without their own case come
 * out as NIL.
 */
#include "engine/value.h"

namespace bahi::engine {

std::string Value::display() const {
  switch (type()) {
    case 'C': return str();
    case 'N': return num().toString();
    case 'D': return date().dmy();
    case 'L': return logical() ? "T" : "F";
    default: return "NIL";
  }
}

}  // namespace bahi::engine
