// The master forms as the look-ups of other screens open them (F2 in a code field, Alt+E in a
// pick list).
#pragma once

#include <string>

#include "ui/lookups.h"

namespace bahi::masters {

// The form of the master behind the alias ("ACMAST", "ITEM", "TAX", "ITGRP"): mode 0 adds; mode 1
// edits the record under the pick list's highlight, which is locked for the edit as the master
// screens lock it. An empty form for any other alias.
ui::MasterForm lookupForm(const std::string& alias);

}  // namespace bahi::masters
