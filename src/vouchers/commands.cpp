/*
 * Gives registerCommands an empty body, so calling it changes nothing.
 */
#include "vouchers/commands.h"

#include "shell/menu_tree.h"

namespace bahi::vouchers {

void registerCommands() {}

}  // namespace bahi::vouchers
