// What the voucher entry screens share: account names and groups, the account field of the forms,
// the new date of a voucher being edited, and a table position given back when a look-up is done.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "console/browse.h"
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

// The date and number asked at the top of an entry screen (the date at (row, col), the number one
// row below, proposed as the book's next): a new voucher (mode 0) or, for a stored number, the
// operation chosen on the menu (1 view, 2 edit, 3 delete, 4 print; `withPrint` false offers QUIT
// instead, which asks again). A number beyond the next one is refused and asked again. Nothing on
// Esc: the screen is to be left.
struct VoucherChoice {
  Date date;
  int no = 0;
  int mode = 0;
};
std::optional<VoucherChoice> askVoucher(char book, Date& date, int row, int col, bool withPrint);

// A stored voucher opened on an entry screen: its loading locks taken into `held`, then read back
// as the screen's object (TRP, TPS); nothing, the user told, when another user holds it or it
// cannot be read.
bool reportLoadFailure(const Status& st);  // true when st is ok; otherwise tells the user
template <typename Object>
std::optional<Object> loadForScreen(const posting::VoucherKey& key, posting::VoucherLock& held);

// The browse of one book's vouchers: the rows of the book from the year's first day in VNo
// order, the frame and the keys every voucher browse has (Ins, Alt+E, Del, Enter, F1, F3, F6).
struct BookBrowse {
  const char* alias = "";            // the voucher table ("RPDee", "PSTrn")
  char book = 0;
  std::string title;
  std::string legend;
  bool endsWithTheYear = false;      // rows dated after the year's last day are not shown
  std::function<void(console::Browse&, engine::Table&)> columns;
  std::function<void()> add;                                        // Ins
  std::function<void(const Date&, int no, int mode)> open;          // 1 view, 2 edit, 3 delete
  std::function<void(const Date&, int no)> print;                   // F6; none: not offered
  std::function<uint32_t()> search;                                 // F1: the record to go to
};
void runBookBrowse(const BookBrowse& b);

// The list of a search box's findings (rows 7 to 19): Enter or Esc leaves on the highlighted row;
// `index` is the row the columns read.
void showFoundList(size_t& index, size_t count, std::vector<console::Column> columns);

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

template <typename Object>
std::optional<Object> loadForScreen(const posting::VoucherKey& key, posting::VoucherLock& held) {
  auto lock = posting::lockVoucher(key, true);
  if (!lock.ok()) return std::nullopt;
  held = std::move(*lock);
  auto stored = posting::loadVoucher(key);
  if (!reportLoadFailure(stored.status())) return std::nullopt;
  auto loaded = Object::fromVoucher(*stored);
  if (!reportLoadFailure(loaded.status())) return std::nullopt;
  return std::move(*loaded);
}

}  // namespace bahi::vouchers
