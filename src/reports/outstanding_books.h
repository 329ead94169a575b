// What the outstanding statements read from the books, for the statements' own files: the
// parties of a side, their postings on their side, the vouchers behind them and the bill-wise
// adjustments by voucher and party. One Books object serves one run of a report: the adjustments
// are read once, and each voucher is looked up once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "reports/outstanding.h"

namespace bahi::reports::os {

struct Party {
  std::string code;    // five characters, as stored
  std::string name;    // as stored (40)
  Decimal opening;     // YROPBAL
  std::string phones;  // "Tele : " and the numbers; "" when none is filled in
};

// A posting of a party on its side.
struct Posting {
  char book = 0;
  Date date;
  int no = 0;
  std::string key;  // BOOK + DTOS(VDATE) + STR(VNO,3)
  int64_t paise = 0;
};

// What the statements need of the voucher behind a posting.
struct VoucherInfo {
  bool bill = false;     // a PSTrn row was found
  std::string series;    // BILLSERIES
  int64_t billNo = 0;    // BILLNO
  std::string pbillNo;   // PBILLNO
  int credit = 0;        // credit days of the bill; 0 for other vouchers
  std::string flag;      // the outstanding flag, "O" when blank
};

class Books {
 public:
  Books();
  static Status notOpenStatus(const char* alias) {
    return Status(Code::NotFound, std::string("The ") + alias + " table is not open.");
  }

  // The accounts of the side's groups in name order; only `only` when given (an account code),
  // which must exist (Code::Invalid otherwise), and then of any group unless onlyOfSide.
  Result<std::vector<Party>> parties(OsSide side, const std::string& only, bool onlyOfSide = true);
  // The party's postings on the side ('D' or 'C') in the order of tag Act1Drcr.
  Status postingsOnSide(const std::string& party, char side, const std::function<Status(const Posting&)>& each);
  // The voucher of the key, looked up once.
  const VoucherInfo& voucher(char book, Date date, int no);

  // Reads every adjustment once; adjustedPaise needs it.
  Status readAdjustments();
  // What the party's adjustments settled of the voucher with vouchers dated up to asOn.
  int64_t adjustedPaise(const std::string& voucherKey, const std::string& party, Date asOn) const;

 private:
  struct Adjustment {
    Date otherDate;
    int64_t paise = 0;
  };
  bool adjustmentsRead_ = false;
  std::unordered_map<std::string, std::vector<Adjustment>> adjustments_;  // voucher key + party
  std::unordered_map<std::string, VoucherInfo> vouchers_;
};

}  // namespace bahi::reports::os
