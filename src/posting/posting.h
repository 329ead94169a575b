// The posting core: what a voucher is (book, date, number), how it is written into the voucher
// tables, the ledger postings (Ledger), the item movements (ItmTr) and the narrations (Remark), and
// how the running balances stay current: CURBAL of Acmast, GRPTOT of group and CLQTY of Item.
//
// Entry screens, the sample-company generator and the tests all write vouchers through three entry
// points, so that every rule of numbering, order and undo lives here once:
//
//   posting::Voucher v;
//   v.book = 'A';                       // receipt
//   v.date = *Date::fromYmd(2026, 5, 2);
//   v.rows.push_back({{"BANKCASH", Value("   12")}, {"ACCODE", Value("   40")},
//                     {"AMOUNT", Value(amount)}, {"DRCR", Value("C")}});
//   v.postings = {{"   12", "   40", 'D', amount}, {"   40", "   12", 'C', amount}};
//   v.narration = "Cash received";
//   auto saved = vouchers::saveVoucher(v);         // -> the key it was stored under
//   auto edited = vouchers::editVoucher(saved->key, changed);
//   posting::deleteVoucher(edited->key);
//   posting::recomputeAll();                      // the balance update's recomputation
//
// The company's tables must be open under their aliases (OPEN_FILES). Every routine keeps the
// caller's selected work area and the record and order of the tables it moves in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "engine/value.h"

namespace bahi::posting {

// ---------------------------------------------------------------------------------------------
// Books

// The five-character label of a book ("Recpt", "Jrnl ", ...); five blanks for an unknown code.
std::string RET_BOOK(char book);
std::string RET_BOOK(const std::string& book);
// "P" when the book adds to stock, "M" when it takes from stock, "" otherwise.
std::string QTY_PM_FLAG(char book);
std::string QTY_PM_FLAG(const std::string& book);
// The same as one letter ('M' out, 'P' in, 0 none), without building a string for each of a
// million rows.
char stockDirection(char book);

// What a book's vouchers are made of, and so the order in which they are written.
enum class VoucherKind {
  None,        // not a voucher book
  Entry,       // receipts, payments, notes, journals: RPDee rows + postings
  Bill,        // purchase and sales bills: one PSTrn row + movements + postings
  Production,  // production (Y with its Z inputs) and consumption (x): movements only
};
VoucherKind kindOf(char book);
// The alias of the table that holds the book's voucher rows ("RPDee", "PSTrn", "ItmTr"), or "".
const char* voucherTableOf(char book);

// ---------------------------------------------------------------------------------------------
// Voucher keys and numbers

constexpr int kMaxVoucherNo = 999;
inline constexpr const char* kOutOfSequence = "You Cannot Go Out of Voucher No. Sequence.";
inline constexpr const char* kVoucherLocked = "Failed To Obtain Record Lock;Another User Is Working On This Voucher";
// Shown (with the reason on the lines after it) when a save, edit or delete failed and was rolled
// back: the disk refused a write or a sync, or the company's save log could not be used.
inline constexpr const char* kSaveFailed = "Disk Error While Saving;The Voucher Was Not Saved";
// The same when a file of the books was found damaged (with the reason and the way to repair it).
inline constexpr const char* kSaveOnDamagedFile = "A File Of The Books Is Damaged;The Voucher Was Not Saved";

struct VoucherKey {
  char book = 0;
  Date date;
  int no = 0;
  // BOOK + DTOS(VDATE) + STR(VNO,3): the key of every VNo tag.
  std::string text() const;
  bool operator==(const VoucherKey&) const = default;
};

// Algorithm of the proposal: the next number of the book on that date (1 on a day without
// vouchers of the book). 1000 means the day is full.
int nextVoucherNo(char book, Date date);

enum class NumberCheck { New, Existing, OutOfSequence };
// What a number typed on the entry screen means: a new voucher (the proposal, or a gap), an
// existing voucher to open, or a number beyond the proposal (or beyond 999), refused with
// kOutOfSequence.
NumberCheck checkVoucherNo(char book, Date date, int no);
bool voucherExists(const VoucherKey& key);

// ---------------------------------------------------------------------------------------------
// The voucher as the entry screens hand it over

// Field values of one row by field name, written as given. BOOK, VDATE and VNO are filled by the
// core.
using FieldValues = std::vector<std::pair<std::string, engine::Value>>;

// One posting row (Ledger).
struct PostingLine {
  std::string act1;        // account posted (five characters, right-aligned number)
  std::string act2;        // contra account
  char drcr = 'D';         // side of act1
  Decimal amount;
  bool adjustable = true;  // carries an open amount (BALAMT = AMOUNT) for bill-wise adjustment
};

// One movement row (ItmTr).
struct ItemLine {
  char book = 0;  // 0: the voucher's book; production inputs are 'Z' under the Y voucher's key
  int srno = 0;   // line position; 0: its position in the list
  std::string itemCode;
  Decimal qty;          // always positive; the book gives the direction
  FieldValues fields;   // the line's money fields (RATE, AMOUNT, TAXNO, TAXRATE, ...), as given
};

// One entry of a bill-wise selection list (see billwise.h).
struct BillEntry {
  bool marked = false;
  std::string ref;     // document reference
  Decimal docAmount;   // document amount
  Decimal balance;     // still open before this voucher
  Decimal adjusted;    // adjusted by this voucher
  VoucherKey other;    // the other voucher
};
using BillList = std::vector<BillEntry>;

// The selection list of one party of the voucher (a journal may carry one per line).
struct BillSelection {
  std::string party;
  BillList list;
};

struct Voucher {
  char book = 0;
  Date date;
  int no = 0;  // new voucher: the number wanted (0: the next one); ignored by editVoucher
  std::vector<FieldValues> rows;         // RPDee rows, or the PSTrn bill row; none for production
  std::vector<ItemLine> items;           // movement rows (bills, production)
  std::vector<PostingLine> postings;     // posting rows (entries and bills)
  std::string narration;                 // empty: no Remark row
  std::vector<BillSelection> bills;      // adjustments recorded at save (entries and bills)
};

struct SaveOptions {
  bool commit = true;  // flush every table to disk at the end (DBCOMMITALL)
  bool tell = true;    // show refusals and lock failures to the user; false: ask nothing either
                       // (a lock still refused after the retries is given up)
};

struct SaveOutcome {
  VoucherKey key;  // the key the voucher was stored under (or that was deleted)
};

// A save, an edit and a delete are all or nothing. Each is refused, with nothing changed, and the
// user told (when opts.tell): with kOutOfSequence (Code::Overflow) when no number is left that
// day; with kVoucherLocked (Code::Locked) when a row it must change stays locked by another user;
// with kSaveFailed and the reason (Code::Io and others) when the disk refused a write or a sync.
// An unknown book or a voucher without rows gives Code::Invalid.
//
// Saves a new voucher under v.no (or the next number when 0, or when the number was taken
// meanwhile).
Result<SaveOutcome> saveVoucher(const Voucher& v, const SaveOptions& opts = {});
// Replaces the voucher stored under `old` by v. The number stays when the date stays; a new date
// gives the next number of that date.
Result<SaveOutcome> editVoucher(const VoucherKey& old, const Voucher& v, const SaveOptions& opts = {});
// Undoes and deletes every row of the voucher.
Result<SaveOutcome> deleteVoucher(const VoucherKey& key, const SaveOptions& opts = {});

// Reads a stored voucher back: rows, movements, postings, narration, and for each party the voucher
// adjusted bills of, its selection list with those bills marked (so that saving it back through
// editVoucher keeps them).
Result<Voucher> loadVoucher(const VoucherKey& key);

// The locks a voucher screen holds while a voucher is loaded for view, edit or delete: its
// voucher-table rows (production and consumption: its first movement row) and its narration row.
class VoucherLock {
 public:
  VoucherLock() = default;
  VoucherLock(VoucherLock&& o) noexcept { *this = std::move(o); }
  VoucherLock& operator=(VoucherLock&& o) noexcept;
  ~VoucherLock() { release(); }
  void release();
  const VoucherKey& key() const { return key_; }

 private:
  friend Result<VoucherLock> lockVoucher(const VoucherKey& key, bool tell);
  VoucherKey key_;
  std::vector<std::pair<std::string, uint32_t>> held_;  // alias, record
};
// Takes the loading locks; when any cannot be had, releases all, shows kVoucherLocked (when
// tell) and returns Code::Locked.
Result<VoucherLock> lockVoucher(const VoucherKey& key, bool tell = true);

// ---------------------------------------------------------------------------------------------
// Balances

// Moves CURBAL of the account (and GRPTOT of its group) by amount on side 'D' or 'C'; returns the
// new CURBAL, or 0 when the account does not exist (nothing changes then).
Decimal UPDATE_BALANCE(const std::string& account, const Decimal& amount, char side);
Decimal UPDATE_BALANCE(long long account, const Decimal& amount, char side);
// Moves CLQTY of the item by the book's direction; a negative quantity undoes. Returns the new
// CLQTY, or 0 when the item does not exist or cannot be locked.
Decimal UPDATE_STOCK(char book, const std::string& item, const Decimal& qty);
// running += qty for books adding stock, -= for books taking stock.
void COUNT_STOCK(char book, const Decimal& qty, Decimal& running);
// Net movement of the item from XFYFROM up to and including date (opening stock not included).
Decimal CAL_STOCK(const std::string& item, Date date);
// The account's GRPNO, or three blanks.
std::string RET_GROUP(const std::string& account);
// YROPBAL + debits - credits of the account's postings dated from XFYFROM up to date.
Decimal AC_CL_BAL(const std::string& account, Date date);

// ---------------------------------------------------------------------------------------------
// What the core asks of whoever runs it

// The posting core draws nothing and asks nothing itself: its messages, its two questions and the
// progress of its long jobs go through the PostingUi of the session. The screens install one that
// uses the console (vouchers/posting_ui.h); batch tools and tests install their own. Without one,
// messages go to standard error and every question is answered no.
class PostingUi {
 public:
  virtual ~PostingUi() = default;
  // A refusal or a failure, in the form of the screens' messages (lines joined by ";").
  virtual void tell(const std::string& message) = 0;
  // Asked when a lock is still refused after the retries: "Retry Lock For Editing ?"; true goes on.
  virtual bool retryLock() = 0;
  // The same for an append: "Retry Write Operation ?".
  virtual bool retryWrite() = 0;
  // A line for the message line while a long job runs ("Updating Outstanding"); "" clears it.
  virtual void status(const std::string& line) = 0;
  // A job over `total` records starts, has done `done` of them, ends.
  virtual void progressBegin(size_t total) = 0;
  virtual void progressStep(size_t done, size_t total) = 0;
  virtual void progressEnd() = 0;
};

// A PostingUi for callers without a screen: messages go to `sink`, questions are answered no,
// progress is not shown.
class QuietPostingUi : public PostingUi {
 public:
  explicit QuietPostingUi(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
  void tell(const std::string& message) override {
    if (sink_) sink_(message);
  }
  bool retryLock() override { return false; }
  bool retryWrite() override { return false; }
  void status(const std::string&) override {}
  void progressBegin(size_t) override {}
  void progressStep(size_t, size_t) override {}
  void progressEnd() override {}

 private:
  std::function<void(const std::string&)> sink_;
};

// The PostingUi of the current session. installPostingUi() puts one in for the rest of the
// session and returns the one it replaces (nullptr for none).
PostingUi& postingUi();
std::unique_ptr<PostingUi> installPostingUi(std::unique_ptr<PostingUi> ui);

// A PostingUi for the life of the object; the one before comes back at the end.
class PostingUiScope {
 public:
  explicit PostingUiScope(std::unique_ptr<PostingUi> ui) : previous_(installPostingUi(std::move(ui))) {}
  ~PostingUiScope() { installPostingUi(std::move(previous_)); }
  PostingUiScope(const PostingUiScope&) = delete;
  PostingUiScope& operator=(const PostingUiScope&) = delete;

 private:
  std::unique_ptr<PostingUi> previous_;
};
// postingUi().tell(message).
void notify(const std::string& message);

}  // namespace bahi::posting
