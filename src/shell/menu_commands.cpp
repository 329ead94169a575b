// The commands of the menu tree that the program already has, registered under the routine names
// the menus use. Each screen that becomes available adds its registerCommand line here or in its
// folder's registerCommands(); until then its leaves say "This option is not available yet".
#include "masters/commands.h"
#include "print/viewer.h"
#include "shell/menu_tree.h"
#include "store/company_files.h"
#include "store/company_setup.h"
#include "ui/macros.h"
#include "vouchers/commands.h"

namespace bahi {

void registerBuiltCommands() {
  registerCommand("RE_INDEX", [] { RE_INDEX(); });
  registerCommand("VIEWLAST", [] { VIEWLAST(); });
  registerCommand("COSETUP", [] { COSETUP(); });
  registerCommand("DEFMACRO", [] { ui::DEFMACRO(); });
  masters::registerCommands();
  vouchers::registerCommands();
}

}  // namespace bahi
