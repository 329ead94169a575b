#include "masters/commands.h"

#include "console/toolkit.h"
#include "masters/masters.h"
#include "shell/menu_tree.h"
#include "shell/session.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"

namespace bahi::masters {

namespace {

// The forms as the help look-ups open them: F2 adds; Alt+E in a pick list edits the record under
// the list's highlight, which is locked for the edit like the master screens lock it.
ui::MasterForm lookupForm(const std::string& alias, void (*form)(int, console::Get*)) {
  return [alias, form](int mode, console::Get* field) {
    if (mode == 0) {
      form(0, field);
      return;
    }
    engine::Table* t = S().ws().area(alias);
    if (!t || t->eof()) return;
    const uint32_t rec = t->recNo();
    const bool held = t->isLocked(rec);
    if (!held && !ui::LOCK_FILE(alias)) {
      console::ALERT(S().con(), ui::kLockFailed);
      return;
    }
    form(1, nullptr);
    // Only the lock taken here is given back: the screen underneath may hold locks of its own.
    if (!held) uncheckedFailure(t->unlockRecord(rec));
  };
}

}  // namespace

void registerCommands() {
  registerCommand("DEFGROUP", [] { DEFGROUP(); });
  registerCommand("DEFACT", [] { DEFACT(); });
  registerCommand("DEFITEM", [] { DEFITEM(); });
  registerCommand("DEFITGRP", [] { DEFITGRP(); });
  registerCommand("DEFGODWN", [] { DEFGODWN(); });
  registerCommand("DEFTAX", [] { DEFTAX(); });
  ui::setMasterForm("ACMAST", lookupForm("Acmast", &GET_ACMST));
  ui::setMasterForm("ITEM", lookupForm("Item", &GET_ITEM));
  ui::setMasterForm("TAX", lookupForm("Tax", &GET_TAX));
  ui::setMasterForm("ITGRP", lookupForm("ItGrp", &GET_ITGRP));
}

}  // namespace bahi::masters
