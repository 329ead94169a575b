// Registers the master screens (groups, accounts, items, item groups, godowns, tax classes) under
// the routine names the menu tree uses.
#pragma once

namespace bahi::masters {

void registerCommands();

}  // namespace bahi::masters
