// The engine's values are the program's one value type (base/value.h).
#pragma once

#include "base/value.h"

namespace bahi::engine {

using Value = bahi::Value;

}  // namespace bahi::engine
