// What the voucher entry screens share: account names and groups, the account field of the forms,
// the new date of a voucher being edited, and a table position given back when a look-up is done.
#pragma once

#include <string>

#include "base/date.h"
#include "console/get.h"
#include "engine/table.h"
#include "posting/posting.h"

namespace bahi::vouchers {

// The account's name; "" for a blank or unknown code.
std::string accountName(const std::string& code);
// Whether the group is the one a company setting names (both trimmed; an unset setting matches
// nothing).
bool sameGroup(const std::string& group, const std::string& setting);
bool cashAccount(const std::string& code);
bool bankAccount(const std::string& code);

// Puts a value into a field being entered and shows it.
void refill(console::Get& g, const Value& v);
// An amount field's check: above 0 ("Amount Cannot Be Zero"; a negative one is refused too).
bool positiveAmount(console::Get& g);
// The account field of the forms: pick list on F1, new account on F2, the name 8 columns right
// (cut to maxLen when above 0) and, with `balance`, the balance on the row below; an empty field
// opens the pick list by itself unless `mayBeEmpty`.
console::Get& accountField(console::GetList& form, int row, int col, std::string& var, bool mayBeEmpty = false,
                           int maxLen = 0, bool balance = true);

// Edit mode: the new date at (row, col) (a changed date takes that date's next number, the old
// date keeps the old number) and the number it gives, shown one row below.
void newDateFields(console::GetList& form, int row, int col, char book, const Date& oldDate, int oldNo, Date& newDate,
                   int& newNo);

// The table under an alias, its order and record given back when the object goes.
class TableVisit {
 public:
  explicit TableVisit(const char* alias);
  ~TableVisit();
  TableVisit(const TableVisit&) = delete;
  TableVisit& operator=(const TableVisit&) = delete;
  engine::Table* operator->() const { return t_; }
  engine::Table* get() const { return t_; }
  explicit operator bool() const { return t_ != nullptr; }
  // Seeks the first row of the voucher in the table's VNo tag; true when found.
  bool seekVoucher(const posting::VoucherKey& key);

 private:
  engine::Table* t_;
  engine::Table::Position at_;
};

}  // namespace bahi::vouchers
