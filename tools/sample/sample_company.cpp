/*
 * Creates the company, opens its tables and fills them; masters come before vouchers because the
 * vouchers use the account, class and item codes that the masters leave in chart().
 */
#include "sample_company.h"

#include <iostream>

#include "store/params.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"

namespace bahi::sample {

Result<int> makeSampleCompany(const Options& options) {
  BAHI_ASSIGN_OR_RETURN(int code, createCompany("RAVI TRADERS", *Date::fromYmd(2026, 4, 1), *Date::fromYmd(2027, 3, 31)));
  BAHI_TRY(GET_PARAM());
  if (!OPEN_FILES()) return Status(Code::Io, "the new company's tables cannot be opened");
  BAHI_TRY(addSampleMasters(options));
  BAHI_TRY(GET_PARAM());  // the settings now name the special accounts
  BAHI_TRY(addSampleVouchers(options));
  BAHI_TRY(S().ws().DBCOMMITALL());
  return code;
}

}  // namespace bahi::sample
