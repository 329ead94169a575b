// What a voucher's entry screen is doing with it: entering a new one, showing a stored one, or
// editing a stored one. The grids inside it (item lines, bill selection) change nothing when shown.
#pragma once

namespace bahi::vouchers {

enum class EntryMode { New = 0, View = 1, Edit = 2 };

}  // namespace bahi::vouchers
