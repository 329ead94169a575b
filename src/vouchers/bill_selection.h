// The bill selection grid of the entry screens: the party's open items, marked with Enter or
// Space for the amount this voucher adjusts.
#pragma once

#include <string>

#include "posting/posting.h"
#include "vouchers/entry_mode.h"

namespace bahi::vouchers {

// SEL_RP_BILL: builds the list (reset) and, unless it is empty, shows the selection grid; shown
// for a voucher in view, it changes nothing. amount: what this voucher has to adjust.
void SEL_RP_BILL(EntryMode mode, const std::string& party, const Decimal& amount, posting::BillList& list, char book, Date date,
                 int no, char sideToMatch, bool reset = true);

}  // namespace bahi::vouchers
