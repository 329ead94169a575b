#include "masters/commands.h"

#include "shell/menu_tree.h"

namespace bahi::masters {

void registerCommands() {}

}  // namespace bahi::masters
