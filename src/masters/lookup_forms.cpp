/*
 * Gives a look-up the form of the master table it shows, or an empty form for an alias it does not
 * know; adding goes straight to that form, while editing runs inside a lock on the record.
 */
#include "masters/lookup_forms.h"

#include "base/text.h"
#include "console/toolkit.h"
#include "masters/masters.h"
#include "session/session.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"
#include "ui/values.h"

namespace bahi::masters {

namespace {

ui::MasterForm lockingForm(const std::string& alias, void (*form)(ui::FormMode, console::Get*)) {
  return [alias, form](ui::FormMode mode, console::Get* field) {
    if (mode == ui::FormMode::Add) {
      form(ui::FormMode::Add, field);
      return;
    }
    engine::Table* t = S().ws().area(alias);
    if (!t || t->eof()) return;
    const uint32_t rec = t->recNo();
    // Read before LOCK_FILE, because afterwards a lock from the screen underneath and one taken
    // here look the same.
    const bool held = t->isLocked(rec);
    if (!held && !ui::LOCK_FILE(alias)) {
      console::ALERT(S().con(), ui::kLockFailed);
      return;
    }
    // The field goes only to the add form, so an edit does not fill in the look-up field.
    form(ui::FormMode::Edit, nullptr);
    // Only the lock taken here is given back: the screen underneath may hold locks of its own.
    if (!held) ui::reportFailure(t->unlockRecord(rec));
  };
}

}  // namespace

ui::MasterForm lookupForm(const std::string& alias) {
  if (equalsIgnoreCase(alias, "ACMAST")) return lockingForm("Acmast", &GET_ACMST);
  if (equalsIgnoreCase(alias, "ITEM")) return lockingForm("Item", &GET_ITEM);
  if (equalsIgnoreCase(alias, "TAX")) return lockingForm("Tax", &GET_TAX);
  if (equalsIgnoreCase(alias, "ITGRP")) return lockingForm("ItGrp", &GET_ITGRP);
  return {};
}

}  // namespace bahi::masters
