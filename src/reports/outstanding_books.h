// What the outstanding statements read from the books, for the statements' own files: the
// parties of a side, their postings on their side, the vouchers behind them and the bill-wise
// adjustments by voucher and party. One Books object serves one run of a report: the adjustments
// are read once, and each voucher is looked up once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "engine/table.h"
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

// The voucher key BOOK + DTOS(VDATE) + STR(VNO,3) and a party code as one exact number; false when
// they are not of the usual form.
bool packKey(std::string_view voucherKey, std::string_view party, uint64_t& out);

class Books {
 public:
  Books();
  ~Books();
  Books(const Books&) = delete;
  Books& operator=(const Books&) = delete;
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
  int64_t adjustedPaise(const std::string& voucherKey, std::string_view party, Date asOn) const;

 private:
  struct Adjustment {
    Date otherDate;
    int64_t paise = 0;
  };
  struct Run {
    uint32_t start = 0, count = 0;
  };
  size_t slotOf(uint64_t key) const;
  // The voucher table of the alias on tag VNo; its position is put back when the run ends.
  engine::Table* lookupTable(const char* alias);

  bool adjustmentsRead_ = false;
  // By voucher key and party (packKey), in an open-addressed table: a large company has hundreds
  // of thousands of adjustments, looked up once for every posting of a party. Keys of another form
  // by their text.
  std::vector<Adjustment> flat_;    // grouped by key
  std::vector<uint64_t> slotKeys_;  // 0: empty slot
  std::vector<Run> slotRuns_;
  int shift_ = 60;
  std::unordered_map<std::string, std::vector<Adjustment>> oddAdjustments_;
  std::vector<std::pair<engine::Table*, engine::Table::Position>> kept_;
  std::unordered_map<uint64_t, VoucherInfo> vouchers_;
  std::unordered_map<std::string, VoucherInfo> oddVouchers_;
};

}  // namespace bahi::reports::os
