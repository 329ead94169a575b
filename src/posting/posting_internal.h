// Helpers shared by the posting core and the bill-wise adjustment: table access by alias, kept
// positions, locks and appends with their retries, voucher keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/table.h"
#include "posting/posting.h"

namespace bahi::posting::detail {

// The open table of an alias; nullptr when it is not open.
engine::Table* table(const char* alias);

// Makes the tag current unless it already is.
Status order(engine::Table* t, const char* tag);

// Keeps a table's order and record (or end position) and puts them back at the end of a scope.
class Keep {
 public:
  explicit Keep(engine::Table* t);
  ~Keep();
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;

 private:
  engine::Table* t_;
  engine::Table::Position at_;
};

// Record locks and appends: a few quick tries first (other users hold these locks for a moment
// only), then the usual retries for 15 seconds with the question to the user.
bool lockRow(engine::Table* t, uint32_t recno);
bool appendRow(engine::Table* t);
// How many locks and appends these two had refused to this thread: a save that fails tells a
// refused lock from a disk that refused a write by it.
extern thread_local int gLockRefusals;
// Keeps a failure (the first since the save began) as the reason told when the save fails; true
// when st is OK.
bool noted(const Status& st);

// The lock that settles voucher numbers of a voucher table (PSTrn for bills): held while a number
// is chosen and the first row under it is written. Waits as a record lock does, asking the user
// after 15 seconds; refused with kVoucherLocked when the user gives up.
class NumberLock {
 public:
  NumberLock() = default;
  NumberLock(const NumberLock&) = delete;
  NumberLock& operator=(const NumberLock&) = delete;
  ~NumberLock();
  Status acquire(engine::Table* t);
  // A few quick tries only (a save holds the lock for milliseconds): Code::Locked when they fail.
  Status acquireBriefly(engine::Table* t);
  void release();

 private:
  engine::Table* table_ = nullptr;
};

// STR(n, 3)
std::string str3(int n);
std::string keyText(char book, Date date, int no);
// Records (in tag order) of the rows of one voucher key in a table with a VNo tag; for the
// bill-wise rows the tag and the three key fields can be named.
std::vector<uint32_t> rowsOf(engine::Table* t, const VoucherKey& key, const char* tag = "VNo",
                             const char* bookField = "BOOK", const char* dateField = "VDATE",
                             const char* noField = "VNO");
// The same rows, restricted to ACT1 = account (Ledger).
std::vector<uint32_t> partyRowsOf(engine::Table* t, const VoucherKey& key, const std::string& account);

// The current record again from the file, after it was locked.
Status reread(engine::Table* t, uint32_t recno);

}  // namespace bahi::posting::detail
