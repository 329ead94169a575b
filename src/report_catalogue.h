// The reports of the voucher folders, registered by name for `bahi report` (wiring calls it).
#pragma once

namespace bahi {

void registerVoucherReports();

}  // namespace bahi
