// The item lines of a bill on the screen: the line form and the grid of lines.
#pragma once

#include <string>
#include <vector>

#include "posting/item_lines.h"
#include "vouchers/entry_mode.h"

namespace bahi::vouchers {

// The line form for line `index` (0-based) of the lines; returns false when left with Esc (the
// line is then unchanged).
bool GET_IND_ITEM(size_t index, std::vector<posting::BillLine>& lines, char book, const std::string& headerTax);
// The grid of the bill's lines (new or edit: Enter edits a line, Del blanks it; view: neither). On leaving
// amount and taxAmount are the totals of the lines.
void ITEM_DETAIL(char book, std::vector<posting::BillLine>& lines, Decimal& amount, Decimal& taxAmount,
                 const std::string& headerTax, Decimal& taxRate, EntryMode mode);

}  // namespace bahi::vouchers
