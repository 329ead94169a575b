// Registers the voucher screens and posting utilities under the routine names the menu tree uses.
#pragma once

namespace bahi::vouchers {

void registerCommands();

}  // namespace bahi::vouchers
