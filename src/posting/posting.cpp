#include "posting/posting.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <new>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "base/text.h"
#include "engine/dbf_format.h"
#include "engine/file.h"
#include "session/session.h"
#include "store/company_files.h"
#include "posting/billwise.h"
#include "posting/posting_internal.h"

namespace bahi::posting {

using engine::Table;
using engine::Value;

// ---------------------------------------------------------------------------------------------
// Helpers

namespace detail {

Table* table(const char* alias) { return haveSession() ? S().ws().area(alias) : nullptr; }

namespace {
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// Quick tries before the long retries: other users hold balance rows and the append lock for a
// moment only, so waiting half a second at the first refusal would slow every busy save.
constexpr int kQuickTries = 200;
}  // namespace

Status order(Table* t, const char* tag) {
  const std::string now = t->orderName();
  const size_t n = std::strlen(tag);
  bool same = now.size() == n;
  for (size_t i = 0; same && i < n; ++i)
    same = std::toupper(static_cast<unsigned char>(now[i])) == std::toupper(static_cast<unsigned char>(tag[i]));
  if (same) return OkStatus();
  return t->setOrder(tag);
}

Keep::Keep(Table* t) : t_(t) {
  if (!t_) return;
  order_ = t_->orderName();
  recno_ = t_->recNo();
  eof_ = t_->eof();
}

Keep::~Keep() {
  if (!t_) return;
  if (!equalsIgnoreCase(t_->orderName(), order_)) uncheckedFailure(t_->setOrder(order_));
  uncheckedFailure(t_->goTo(eof_ ? 0 : recno_));
}

// A save that tells nothing (batch callers: the sample generator, benchmarks, year end) asks no
// questions either: a lock still refused after the retries gives up as a "no" would.
thread_local bool gQuiet = false;

bool mayRetryLock() { return !gQuiet && postingUi().retryLock(); }
bool mayRetryWrite() { return !gQuiet && postingUi().retryWrite(); }

bool lockRow(Table* t, uint32_t recno) {
  for (int i = 0; i < kQuickTries; ++i) {
    Status st = t->lockRecord(recno);
    if (st.ok()) return true;
    if (st.code() != Code::Locked) return false;
    pause(1);
  }
  return NETTRYUI(15, [&] { return t->lockRecord(recno).ok(); }, mayRetryLock);
}

bool appendRow(Table* t) {
  for (int i = 0; i < kQuickTries; ++i) {
    Status st = t->append(false);
    if (st.ok()) return true;
    if (st.code() != Code::Locked) break;
    pause(1);
  }
  return NETTRYUI(15, [&] { return t->append(false).ok(); }, mayRetryWrite);
}

std::string str3(int n) {
  std::string s = std::to_string(n);
  if (s.size() > 3) return "***";
  return std::string(3 - s.size(), ' ') + s;
}

std::string keyText(char book, Date date, int no) { return std::string(1, book) + date.dtos() + str3(no); }

// After lockRow: taking the lock of the current record has read it again already.
Status reread(Table* t, uint32_t recno) { return t->recNo() == recno && !t->eof() ? OkStatus() : t->goTo(recno); }

std::vector<uint32_t> rowsOf(Table* t, const VoucherKey& key, const char* tag, const char* bookField,
                             const char* dateField, const char* noField) {
  std::vector<uint32_t> out;
  if (!t || !order(t, tag).ok()) return out;
  const std::string k = key.text();
  if (!t->seek(Value(k), false).ok() || !t->found()) return out;
  const int pb = t->fieldPos(bookField), pd = t->fieldPos(dateField), pn = t->fieldPos(noField);
  const std::string dt = key.date.dtos(), no = str3(key.no);
  while (!t->eof()) {
    if (t->rawField(pb) != std::string_view(&key.book, 1) || t->rawField(pd) != dt || t->rawField(pn) != no) break;
    out.push_back(t->recNo());
    if (!t->skip(1).ok()) break;
  }
  return out;
}

std::vector<uint32_t> partyRowsOf(Table* t, const VoucherKey& key, const std::string& account) {
  std::vector<uint32_t> out;
  const int pa = t->fieldPos("ACT1");
  for (uint32_t r : rowsOf(t, key)) {
    if (!t->goTo(r).ok()) continue;
    if (t->rawField(pa) == padRight(account, 5)) out.push_back(r);
  }
  return out;
}

}  // namespace detail

using namespace detail;

namespace {


Decimal money(const Decimal& d) { return d.rescaled(2); }
Decimal qty3(const Decimal& d) { return d.rescaled(3); }

// The lock that settles a voucher number: one byte of the voucher table's file that no other lock
// uses. Whoever holds it checks the key, appends the first row and writes its key into the index
// before letting go, so two users never store two vouchers under one key.
constexpr uint64_t kNumberLockOffset = engine::dbf::kLockOpenMode + 1;

class NumberLock {
 public:
  Status acquire(Table* t) {
    auto tryOnce = [&] { return t->tryLockByte(kNumberLockOffset).ok(); };
    auto start = std::chrono::steady_clock::now();
    while (true) {
      if (tryOnce()) {
        table_ = t;
        return OkStatus();
      }
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(15)) {
        if (!mayRetryLock()) return Status(Code::Locked, kVoucherLocked);
        start = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  ~NumberLock() {
    if (table_) table_->unlockByte(kNumberLockOffset);
  }

 private:
  Table* table_ = nullptr;
};

// The key changes of a voucher's rows made together (see Table::beginIndexBatch): one hold of each
// index lock and one write per index page for the whole voucher. A failure to make them leaves the
// save incomplete.
class IndexBatch {
 public:
  explicit IndexBatch(std::initializer_list<Table*> tables) {
    for (Table* t : tables)
      if (t && std::find(tables_.begin(), tables_.end(), t) == tables_.end() && t->beginIndexBatch().ok())
        tables_.push_back(t);
  }
  IndexBatch(const IndexBatch&) = delete;
  IndexBatch& operator=(const IndexBatch&) = delete;
  ~IndexBatch() { end(); }
  bool end() {
    bool ok = true;
    for (Table* t : tables_) ok = t->endIndexBatch().ok() && ok;
    tables_.clear();
    return ok;
  }

 private:
  std::vector<Table*> tables_;
};

struct Tables {
  Table* vt = nullptr;
  Table* ledger = nullptr;
  Table* itmtr = nullptr;
  Table* remark = nullptr;
  Table* acmast = nullptr;
  Table* group = nullptr;
  Table* item = nullptr;
  Table* bilsl = nullptr;

  Status find(char book) {
    vt = table(voucherTableOf(book));
    ledger = table("Ledger");
    itmtr = table("ItmTr");
    remark = table("Remark");
    acmast = table("Acmast");
    group = table("Group");
    item = table("Item");
    bilsl = table("BilSl");
    if (!vt || !ledger || !itmtr || !remark || !acmast || !group || !item || !bilsl)
      return Status(Code::Invalid, "the company's tables are not open");
    return OkStatus();
  }
};

// Account balance change; `ok` turns false when a balance row could not be locked.
Decimal updateBalance(const std::string& account, const Decimal& amount, char side, bool& ok) {
  Table* ac = table("Acmast");
  Table* grp = table("Group");
  if (!ac) return Decimal::fromUnits(0, 2);
  const std::string code = padRight(account, 5);
  if (!order(ac, "AcCode").ok() || !ac->seek(Value(code), false).ok() || !ac->found() ||
      ac->getStr("ACCODE") != code)
    return Decimal::fromUnits(0, 2);
  const Decimal change = side == 'D' ? money(amount) : -money(amount);
  const uint32_t recno = ac->recNo();
  Decimal cur = ac->getNum("CURBAL");
  std::string grpno = ac->getStr("GRPNO");
  if (lockRow(ac, recno) && reread(ac, recno).ok()) {
    cur = ac->getNum("CURBAL") + change;
    grpno = ac->getStr("GRPNO");
    if (!ac->put("CURBAL", Value(cur)).ok()) ok = false;
    uncheckedFailure(ac->unlockRecord(recno));
  } else {
    ok = false;
  }
  std::string g = padRight(grpno, 3);
  if (grp && g != "   " && order(grp, "GrpNo").ok() && grp->seek(Value(g), false).ok() && grp->found() &&
      grp->getStr("GRPNO") == g) {
    const uint32_t gr = grp->recNo();
    if (lockRow(grp, gr) && reread(grp, gr).ok()) {
      if (!grp->put("GRPTOT", Value(grp->getNum("GRPTOT") + change)).ok()) ok = false;
      uncheckedFailure(grp->unlockRecord(gr));
    } else {
      ok = false;
    }
  }
  return cur;
}

Decimal updateStock(char book, const std::string& itemCode, const Decimal& qty, bool& ok) {
  Table* it = table("Item");
  const Decimal zero = Decimal::fromUnits(0, 3);
  if (!it) return zero;
  const std::string code = padRight(itemCode, 5);
  if (!order(it, "ItemCode").ok() || !it->seek(Value(code), false).ok() || !it->found() ||
      it->getStr("ITEMCODE") != code)
    return zero;
  const uint32_t recno = it->recNo();
  if (!lockRow(it, recno) || !reread(it, recno).ok()) {
    ok = false;
    return zero;
  }
  Decimal cl = it->getNum("CLQTY");
  COUNT_STOCK(book, qty3(qty), cl);
  if (!it->put("CLQTY", Value(cl)).ok()) ok = false;
  uncheckedFailure(it->unlockRecord(recno));
  return cl;
}

// Puts a field when the table has it; a value that does not fit is reported through ok.
void putField(Table* t, const std::string& name, const Value& v, bool& ok) {
  if (t->fieldPos(name) == 0) return;
  if (!t->put(name, v).ok()) ok = false;
}

void putKey(Table* t, char book, Date date, int no, bool& ok) {
  putField(t, "BOOK", Value(std::string(1, book)), ok);
  putField(t, "VDATE", Value(date), ok);
  putField(t, "VNO", Value::number(no), ok);
}

// Step 1: the old voucher-table rows, each locked, deleted, unlocked.
void deleteRows(Table* t, const std::vector<uint32_t>& rows, bool& complete) {
  for (uint32_t r : rows) {
    if (!lockRow(t, r)) {
      complete = false;
      continue;
    }
    if (!t->goTo(r).ok() || !t->remove().ok()) complete = false;
    uncheckedFailure(t->unlockRecord(r));
  }
}

// Undo and delete of old movement rows (algorithm 4).
void undoMovements(Table* it, const std::vector<uint32_t>& rows, bool& complete) {
  for (uint32_t r : rows) {
    if (!lockRow(it, r) || !it->goTo(r).ok()) {
      complete = false;
      continue;
    }
    const char book = it->getStr("BOOK")[0];
    const std::string code = it->getStr("ITEMCODE");
    const Decimal q = it->getNum("QTY");
    updateStock(book, code, -q, complete);
    if (!it->goTo(r).ok() || !it->remove().ok()) complete = false;
    uncheckedFailure(it->unlockRecord(r));
  }
}

// Appends one movement row; BALANCE is the stock after it.
void appendMovement(Table* it, const VoucherKey& key, char voucherBook, const ItemLine& line, int position,
                    bool bill, bool& complete) {
  const char book = line.book ? line.book : voucherBook;
  if (!appendRow(it)) {
    complete = false;
    return;
  }
  bool ok = true;
  putKey(it, book, key.date, key.no, ok);
  putField(it, "SRNO", Value::number(line.srno ? line.srno : position), ok);
  putField(it, "ITEMCODE", Value(line.itemCode), ok);
  putField(it, "QTY", Value(qty3(line.qty)), ok);
  if (bill) putField(it, "PMFLAG", Value(QTY_PM_FLAG(book)), ok);
  for (const auto& [name, value] : line.fields) putField(it, name, value, ok);
  // The stock moves while the new row is held; its BALANCE goes in with the row's first write.
  const Decimal bal = updateStock(book, line.itemCode, line.qty, complete);
  putField(it, "BALANCE", Value(bal), ok);
  if (!it->flush().ok()) ok = false;
  // The new row stays locked until the whole voucher is written (released together).
  if (!ok) complete = false;
}

// Step 4: the old posting rows undone and deleted; the clearing date of each account is kept.
void undoPostings(Table* l, const std::vector<uint32_t>& rows, std::map<std::string, Date>& clearing,
                  bool& complete) {
  for (uint32_t r : rows) {
    if (!lockRow(l, r) || !l->goTo(r).ok()) {
      complete = false;
      continue;
    }
    const std::string act1 = l->getStr("ACT1");
    const char side = l->getStr("DRCR") == "C" ? 'C' : 'D';
    const Decimal amount = l->getNum("AMOUNT");
    const Date cl = l->getDate("CLDATE");
    if (!cl.empty() && !clearing.count(act1)) clearing[act1] = cl;
    updateBalance(act1, amount, side == 'D' ? 'C' : 'D', complete);
    if (!l->goTo(r).ok() || !l->remove().ok()) complete = false;
    uncheckedFailure(l->unlockRecord(r));
  }
}

// Step 5: the new posting rows.
void appendPostings(Table* l, const VoucherKey& key, const std::vector<PostingLine>& lines,
                    const std::map<std::string, Date>& clearing, bool& complete) {
  uncheckedFailure(l->reserveAppends(static_cast<uint32_t>(lines.size())));
  for (const auto& p : lines) {
    if (!appendRow(l)) {
      complete = false;
      continue;
    }
    bool ok = true;
    const std::string act1 = padRight(p.act1, 5);
    putKey(l, key.book, key.date, key.no, ok);
    putField(l, "ACT1", Value(act1), ok);
    putField(l, "ACT2", Value(padRight(p.act2, 5)), ok);
    putField(l, "DRCR", Value(std::string(1, p.drcr == 'C' ? 'C' : 'D')), ok);
    putField(l, "AMOUNT", Value(money(p.amount)), ok);
    const Decimal bal = updateBalance(act1, p.amount, p.drcr == 'C' ? 'C' : 'D', complete);
    putField(l, "BALANCE", Value(bal), ok);
    auto cl = clearing.find(act1);
    if (cl != clearing.end()) putField(l, "CLDATE", Value(cl->second), ok);
    if (p.adjustable) putField(l, "BALAMT", Value(money(p.amount)), ok);
    if (!l->flush().ok()) ok = false;
    // The new row stays locked until the whole voucher is written (released together).
    if (!ok) complete = false;
  }
}

// Step 7: the narration replaced.
void replaceNarration(Table* rm, const VoucherKey* old, const VoucherKey* key, const std::string* text,
                      bool& complete) {
  if (old) deleteRows(rm, rowsOf(rm, *old), complete);
  if (!key || !text) return;
  std::string t = *text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\r')) t.pop_back();
  if (t.empty()) return;
  if (!appendRow(rm)) {
    complete = false;
    return;
  }
  bool ok = true;
  putKey(rm, key->book, key->date, key->no, ok);
  putField(rm, "NARRATION", Value(*text), ok);
  if (!rm->flush().ok()) ok = false;
  // The new row stays locked until the whole voucher is written (released together).
  if (!ok) complete = false;
}

// The voucher-table rows of a key: for production the movement rows of the book and, under a
// production voucher, its inputs.
std::vector<uint32_t> voucherRows(Tables& tb, const VoucherKey& key) {
  auto rows = rowsOf(tb.vt, key);
  if (key.book == 'Y') {
    auto z = rowsOf(tb.itmtr, VoucherKey{'Z', key.date, key.no});
    rows.insert(rows.end(), z.begin(), z.end());
  }
  return rows;
}

Result<SaveOutcome> refuse(const SaveOptions& opts, Code code, const std::string& message) {
  if (opts.tell) notify(message);
  return Status(code, message);
}

// One routine for the three entry points: old is the stored voucher (edit, delete), nv the new
// contents (save, edit).
Result<SaveOutcome> post(const VoucherKey* old, const Voucher* nv, const SaveOptions& opts) {
  struct Quiet {
    bool was;
    explicit Quiet(bool on) : was(std::exchange(gQuiet, on)) {}
    ~Quiet() { gQuiet = was; }
  } quiet(!opts.tell);
  const char book = nv ? nv->book : old->book;
  const VoucherKind kind = kindOf(book);
  if (kind == VoucherKind::None) return Status(Code::Invalid, std::string("no voucher book ") + book);
  if (old && nv && old->book != nv->book) return Status(Code::Invalid, "a voucher cannot change its book");
  if (nv && nv->date.empty()) return Status(Code::Invalid, "a voucher needs a date");
  if (nv && kind != VoucherKind::Production && nv->rows.empty())
    return Status(Code::Invalid, "a voucher needs at least one row");
  if (nv && kind == VoucherKind::Production && nv->items.empty())
    return Status(Code::Invalid, "a production voucher needs at least one item line");
  Tables tb;
  BAHI_TRY(tb.find(book));
  Keep k1(tb.vt), k2(tb.ledger), k3(tb.itmtr == tb.vt ? nullptr : tb.itmtr), k4(tb.remark), k5(tb.acmast),
      k6(tb.group), k7(tb.item), k8(tb.bilsl);

  bool complete = true;
  VoucherKey key = old ? *old : VoucherKey{};
  const bool bill = kind == VoucherKind::Bill;

  // Steps 1 and 2: settle the number and write the voucher-table rows; the number, the removal of
  // the old rows and the first new row all happen under the number lock.
  if (nv) {
    NumberLock lock;
    Status st = lock.acquire(tb.vt);
    if (!st.ok()) return refuse(opts, Code::Locked, kVoucherLocked);
    const int proposal = nextVoucherNo(book, nv->date);
    int no;
    if (!old) {
      no = nv->no > 0 ? nv->no : proposal;
      if (no > proposal || no > kMaxVoucherNo) return refuse(opts, Code::Overflow, kOutOfSequence);
      if (no != proposal && voucherExists(VoucherKey{book, nv->date, no})) no = proposal;
    } else {
      no = nv->date == old->date ? old->no : proposal;
    }
    if (no > kMaxVoucherNo) return refuse(opts, Code::Overflow, kOutOfSequence);
    key = VoucherKey{book, nv->date, no};
    // The rows' keys go into the index before the number lock is let go.
    IndexBatch numbered({tb.vt, tb.itmtr});
    if (old && kind == VoucherKind::Production) undoMovements(tb.itmtr, voucherRows(tb, *old), complete);
    else if (old) deleteRows(tb.vt, rowsOf(tb.vt, *old), complete);
    // A voucher's rows of one table are appended together (one append lock, one write); when
    // that is refused each row takes its own append, with the retries.
    if (kind == VoucherKind::Production) {
      uncheckedFailure(tb.itmtr->reserveAppends(static_cast<uint32_t>(nv->items.size())));
      for (size_t i = 0; i < nv->items.size(); ++i)
        appendMovement(tb.itmtr, key, book, nv->items[i], static_cast<int>(i + 1), false, complete);
    } else {
      uncheckedFailure(tb.vt->reserveAppends(static_cast<uint32_t>(nv->rows.size())));
      for (const auto& row : nv->rows) {
        if (!appendRow(tb.vt)) {
          complete = false;
          continue;
        }
        bool ok = true;
        putKey(tb.vt, key.book, key.date, key.no, ok);
        for (const auto& [name, value] : row)
          if (name != "BOOK" && name != "VDATE" && name != "VNO") putField(tb.vt, name, value, ok);
        if (!tb.vt->flush().ok()) ok = false;
        // The new row stays locked until the whole voucher is written (released together).
        if (!ok) complete = false;
      }
    }
    if (!numbered.end()) complete = false;
  } else if (kind == VoucherKind::Production) {
    undoMovements(tb.itmtr, voucherRows(tb, *old), complete);
  } else {
    deleteRows(tb.vt, rowsOf(tb.vt, *old), complete);
  }

  IndexBatch rest({tb.vt, tb.itmtr, tb.ledger, tb.remark, tb.bilsl});
  // Step 3: movement rows of bills.
  if (bill) {
    if (old) undoMovements(tb.itmtr, rowsOf(tb.itmtr, *old), complete);
    if (nv) {
      uncheckedFailure(tb.itmtr->reserveAppends(static_cast<uint32_t>(nv->items.size())));
      for (size_t i = 0; i < nv->items.size(); ++i)
        appendMovement(tb.itmtr, key, book, nv->items[i], static_cast<int>(i + 1), true, complete);
    }
  }
  // Bills and production write the narration before the postings.
  if (kind != VoucherKind::Entry) replaceNarration(tb.remark, old, nv ? &key : nullptr, nv ? &nv->narration : nullptr, complete);

  if (kind != VoucherKind::Production) {
    // Steps 4 and 5.
    std::map<std::string, Date> clearing;
    if (old) undoPostings(tb.ledger, rowsOf(tb.ledger, *old), clearing, complete);
    if (nv) appendPostings(tb.ledger, key, nv->postings, clearing, complete);
    // Step 6.
    if (old && !DEL_BILL_SEL(old->book, old->date, old->no)) complete = false;
    if (nv)
      for (const auto& sel : nv->bills)
        if (!SAVE_BILL_SEL(key.book, key.date, key.no, sel.list, sel.party)) complete = false;
  }
  if (kind == VoucherKind::Entry) replaceNarration(tb.remark, old, nv ? &key : nullptr, nv ? &nv->narration : nullptr, complete);

  if (!rest.end()) complete = false;
  // Step 8, and every lock of the operation released. Every table is started on its way to the
  // disk first and then waited for, so that the files of a save reach the disk together; tables
  // the save did not write have nothing to sync.
  const std::array<Table*, 8> all = {tb.vt, tb.ledger, tb.itmtr, tb.remark, tb.acmast, tb.group, tb.item, tb.bilsl};
  Status diskError;
  if (opts.commit) {
    for (Table* t : all)
      if (t != tb.itmtr || tb.vt != tb.itmtr) uncheckedFailure(t->startCommit());
    for (Table* t : all)
      if (t != tb.itmtr || tb.vt != tb.itmtr)
        if (Status st = t->commit(); !st.ok() && diskError.ok()) diskError = st;
  }
  for (Table* t : all) uncheckedFailure(t->unlockAll());
  if (!complete && opts.tell) notify(kSaveIncomplete);
  // A failed sync is never reported as a finished save: the pages it could not write may be gone.
  if (!diskError.ok() && opts.tell) notify(std::string(kSaveNotOnDisk) + ";" + diskError.message());
  return SaveOutcome{key, complete, diskError.ok()};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// What the core asks of whoever runs it

namespace {
struct InstalledUi {
  std::unique_ptr<PostingUi> ui;
};
}  // namespace

PostingUi& postingUi() {
  static QuietPostingUi toStandardError([](const std::string& m) { std::cerr << "bahi: " << m << "\n"; });
  if (!haveSession()) return toStandardError;
  auto& installed = S().part<InstalledUi>().ui;
  return installed ? *installed : toStandardError;
}

std::unique_ptr<PostingUi> installPostingUi(std::unique_ptr<PostingUi> ui) {
  return std::exchange(S().part<InstalledUi>().ui, std::move(ui));
}

void notify(const std::string& message) { postingUi().tell(message); }

// ---------------------------------------------------------------------------------------------
// Books

std::string RET_BOOK(char book) {
  switch (book) {
    case 'A': return "Recpt";
    case 'B': return "Paymt";
    case 'C': return "CrNot";
    case 'D': return "DrNot";
    case 'J': return "Jrnl ";
    case 'S': return "RSale";
    case 'T': return "TSale";
    case 's': return "SalRt";
    case 't': return "TSlRt";
    case 'P': return "Purch";
    case 'p': return "PuRet";
    case 'G': return "GPurc";
    case 'g': return "GSale";
    case 'Y': return "Prodn";
    case 'Z': return "Input";
    case 'x': return "Consm";
    default: return "     ";
  }
}
std::string RET_BOOK(const std::string& book) { return book.size() == 1 ? RET_BOOK(book[0]) : "     "; }

namespace {
// The stock direction of a book as one letter ('M' out, 'P' in, 0 none): QTY_PM_FLAG without
// building a string for each of a million rows.
char directionOf(char book) {
  switch (book) {
    case 'S': case 'T': case 'p': case 'Z': case 'g': case 'x': return 'M';
    case 'P': case 'G': case 's': case 't': case 'Y': return 'P';
    default: return 0;
  }
}
}  // namespace

std::string QTY_PM_FLAG(char book) {
  const char d = directionOf(book);
  return d ? std::string(1, d) : std::string();
}
std::string QTY_PM_FLAG(const std::string& book) { return book.size() == 1 ? QTY_PM_FLAG(book[0]) : ""; }

VoucherKind kindOf(char book) {
  switch (book) {
    case 'A': case 'B': case 'C': case 'D': case 'J': return VoucherKind::Entry;
    case 'S': case 'T': case 's': case 't': case 'P': case 'p': case 'G': case 'g': return VoucherKind::Bill;
    case 'Y': case 'x': return VoucherKind::Production;
    default: return VoucherKind::None;
  }
}

const char* voucherTableOf(char book) {
  switch (kindOf(book)) {
    case VoucherKind::Entry: return "RPDee";
    case VoucherKind::Bill: return "PSTrn";
    case VoucherKind::Production: return "ItmTr";
    default: return book == 'Z' ? "ItmTr" : "";
  }
}

// ---------------------------------------------------------------------------------------------
// Numbers

std::string VoucherKey::text() const { return keyText(book, date, no); }

int nextVoucherNo(char book, Date date) {
  Table* t = table(voucherTableOf(book));
  if (!t) return 1;
  Keep keep(t);
  if (!order(t, "VNo").ok()) return 1;
  if (!t->seek(Value(keyText(book, date, kMaxVoucherNo)), true).ok()) return 1;
  if (t->found()) return kMaxVoucherNo + 1;
  if (!t->skip(-1).ok() || t->bof()) {
    // skipping back from the first row leaves it current with bof set: no earlier row
    if (t->bof()) return 1;
  }
  if (t->eof()) return 1;
  if (t->getStr("BOOK") == std::string(1, book) && t->getDate("VDATE") == date)
    return static_cast<int>(t->getNum("VNO").truncated()) + 1;
  return 1;
}

bool voucherExists(const VoucherKey& key) {
  Table* t = table(voucherTableOf(key.book));
  if (!t) return false;
  Keep keep(t);
  return !rowsOf(t, key).empty();
}

NumberCheck checkVoucherNo(char book, Date date, int no) {
  const int proposal = nextVoucherNo(book, date);
  if (no < 1 || no > proposal || no > kMaxVoucherNo) return NumberCheck::OutOfSequence;
  if (no == proposal) return NumberCheck::New;
  return voucherExists(VoucherKey{book, date, no}) ? NumberCheck::Existing : NumberCheck::New;
}

// ---------------------------------------------------------------------------------------------
// Save, edit, delete, load

Result<SaveOutcome> saveVoucher(const Voucher& v, const SaveOptions& opts) { return post(nullptr, &v, opts); }

Result<SaveOutcome> editVoucher(const VoucherKey& old, const Voucher& v, const SaveOptions& opts) {
  return post(&old, &v, opts);
}

Result<SaveOutcome> deleteVoucher(const VoucherKey& key, const SaveOptions& opts) { return post(&key, nullptr, opts); }

namespace {
FieldValues rowValues(Table* t, std::initializer_list<const char*> skip) {
  FieldValues out;
  for (int i = 1; i <= t->fieldCount(); ++i) {
    const std::string name = t->fieldName(i);
    bool skipped = false;
    for (const char* s : skip)
      if (name == s) skipped = true;
    if (skipped) continue;
    auto v = t->get(i);
    if (v.ok()) out.emplace_back(name, *v);
  }
  return out;
}
}  // namespace

Result<Voucher> loadVoucher(const VoucherKey& key) {
  Tables tb;
  if (kindOf(key.book) == VoucherKind::None) return Status(Code::Invalid, std::string("no voucher book ") + key.book);
  BAHI_TRY(tb.find(key.book));
  Keep k1(tb.vt), k2(tb.ledger), k3(tb.itmtr == tb.vt ? nullptr : tb.itmtr), k4(tb.remark);
  Voucher v;
  v.book = key.book;
  v.date = key.date;
  v.no = key.no;
  const VoucherKind kind = kindOf(key.book);
  if (kind != VoucherKind::Production) {
    for (uint32_t r : rowsOf(tb.vt, key)) {
      if (!tb.vt->goTo(r).ok()) continue;
      v.rows.push_back(rowValues(tb.vt, {"BOOK", "VDATE", "VNO"}));
    }
  }
  if (kind != VoucherKind::Entry) {
    for (uint32_t r : voucherRows(tb, key).size() && kind == VoucherKind::Production ? voucherRows(tb, key)
                                                                                   : rowsOf(tb.itmtr, key)) {
      if (!tb.itmtr->goTo(r).ok()) continue;
      ItemLine line;
      const char b = tb.itmtr->getStr("BOOK")[0];
      line.book = b == key.book ? 0 : b;
      line.srno = static_cast<int>(tb.itmtr->getNum("SRNO").truncated());
      line.itemCode = tb.itmtr->getStr("ITEMCODE");
      line.qty = tb.itmtr->getNum("QTY");
      line.fields = rowValues(tb.itmtr, {"BOOK", "VDATE", "VNO", "SRNO", "ITEMCODE", "QTY", "BALANCE", "PMFLAG"});
      v.items.push_back(std::move(line));
    }
  }
  for (uint32_t r : rowsOf(tb.ledger, key)) {
    if (!tb.ledger->goTo(r).ok()) continue;
    PostingLine p;
    p.act1 = tb.ledger->getStr("ACT1");
    p.act2 = tb.ledger->getStr("ACT2");
    p.drcr = tb.ledger->getStr("DRCR") == "C" ? 'C' : 'D';
    p.amount = tb.ledger->getNum("AMOUNT");
    p.adjustable = !(tb.ledger->getNum("BALAMT").isZero() && tb.ledger->getNum("ADJAMT").isZero() && !p.amount.isZero());
    v.postings.push_back(p);
  }
  for (uint32_t r : rowsOf(tb.remark, key)) {
    if (!tb.remark->goTo(r).ok()) continue;
    v.narration = tb.remark->getStr("NARRATION");
    break;
  }
  if (v.rows.empty() && v.items.empty() && v.postings.empty())
    return Status(Code::NotFound, "no voucher " + key.text());
  // The adjustments the voucher made, as the selection lists of an edit show them (marked): a
  // voucher loaded and saved back keeps them rather than losing them to an empty list.
  std::vector<std::string> parties;
  for (const PostingLine& p : v.postings) {
    if (!p.adjustable || std::find(parties.begin(), parties.end(), p.act1) != parties.end()) continue;
    parties.push_back(p.act1);
    BillList list = buildBillList(p.act1, key.book, key.date, key.no, p.drcr == 'D' ? 'C' : 'D');
    if (std::any_of(list.begin(), list.end(), [](const BillEntry& e) { return e.marked; }))
      v.bills.push_back({p.act1, std::move(list)});
  }
  return v;
}

VoucherLock& VoucherLock::operator=(VoucherLock&& o) noexcept {
  if (this != &o) {
    release();
    key_ = o.key_;
    held_ = std::move(o.held_);
    o.held_.clear();
  }
  return *this;
}

void VoucherLock::release() {
  if (!haveSession()) return;
  for (const auto& [alias, recno] : held_)
    if (Table* t = table(alias.c_str())) uncheckedFailure(t->unlockRecord(recno));
  held_.clear();
}

Result<VoucherLock> lockVoucher(const VoucherKey& key, bool tell) {
  Tables tb;
  if (kindOf(key.book) == VoucherKind::None) return Status(Code::Invalid, std::string("no voucher book ") + key.book);
  BAHI_TRY(tb.find(key.book));
  Keep k1(tb.vt), k2(tb.remark);
  VoucherLock lock;
  lock.key_ = key;
  std::vector<std::pair<const char*, uint32_t>> want;
  auto rows = rowsOf(tb.vt, key);
  if (kindOf(key.book) == VoucherKind::Production) {
    if (!rows.empty()) want.emplace_back(voucherTableOf(key.book), rows.front());
  } else {
    for (uint32_t r : rows) want.emplace_back(voucherTableOf(key.book), r);
  }
  for (uint32_t r : rowsOf(tb.remark, key)) want.emplace_back("Remark", r);
  for (const auto& [alias, recno] : want) {
    Table* t = table(alias);
    bool got = false;
    for (int i = 0; i < 20 && !got; ++i) {
      Status st = t->lockRecord(recno);
      got = st.ok();
      if (!got && st.code() != Code::Locked) break;
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!got) {
      lock.release();
      if (tell) notify(kVoucherLocked);
      return Status(Code::Locked, kVoucherLocked);
    }
    lock.held_.emplace_back(alias, recno);
  }
  return lock;
}

// ---------------------------------------------------------------------------------------------
// Balances

Decimal UPDATE_BALANCE(const std::string& account, const Decimal& amount, char side) {
  Keep k1(table("Acmast")), k2(table("Group"));
  bool ok = true;
  return updateBalance(account, amount, side, ok);
}

Decimal UPDATE_BALANCE(long long account, const Decimal& amount, char side) {
  return UPDATE_BALANCE(accountCode(account), amount, side);
}

Decimal UPDATE_STOCK(char book, const std::string& item, const Decimal& qty) {
  Keep k(table("Item"));
  bool ok = true;
  return updateStock(book, item, qty, ok);
}

void COUNT_STOCK(char book, const Decimal& qty, Decimal& running) {
  const std::string f = QTY_PM_FLAG(book);
  if (f == "P") running += qty;
  else if (f == "M") running -= qty;
}

Decimal CAL_STOCK(const std::string& item, Date date) {
  Decimal running = Decimal::fromUnits(0, 3);
  Table* t = table("ItmTr");
  if (!t) return running;
  Keep keep(t);
  const std::string code = padRight(item, 5);
  if (!order(t, "VDate").ok() || !t->seek(Value(code + S().OCOMPANY.XFYFROM.dtos()), true).ok()) return running;
  const int pi = t->fieldPos("ITEMCODE"), pd = t->fieldPos("VDATE"), pq = t->fieldPos("QTY"), pb = t->fieldPos("BOOK");
  while (!t->eof() && t->rawField(pi) == code) {
    if (t->getDate(pd) > date) break;
    COUNT_STOCK(t->rawField(pb)[0], t->getNum(pq), running);
    if (!t->skip(1).ok()) break;
  }
  return running;
}

std::string RET_GROUP(const std::string& account) {
  Table* ac = table("Acmast");
  if (!ac) return "   ";
  Keep keep(ac);
  const std::string code = padRight(account, 5);
  if (!order(ac, "AcCode").ok() || !ac->seek(Value(code), false).ok() || !ac->found()) return "   ";
  if (ac->getStr("ACCODE") != code) return "   ";
  return ac->getStr("GRPNO");
}

Decimal AC_CL_BAL(const std::string& account, Date date) {
  Table* ac = table("Acmast");
  Table* l = table("Ledger");
  Decimal bal = Decimal::fromUnits(0, 2);
  if (!ac || !l) return bal;
  Keep k1(ac), k2(l);
  const std::string code = padRight(account, 5);
  if (order(ac, "AcCode").ok() && ac->seek(Value(code), false).ok() && ac->found() && ac->getStr("ACCODE") == code)
    bal = ac->getNum("YROPBAL");
  // Rows dated before the year are in the opening balance already.
  if (!order(l, "Act1").ok() || !l->seek(Value(code + S().OCOMPANY.XFYFROM.dtos()), true).ok()) return bal;
  const int pa = l->fieldPos("ACT1"), pd = l->fieldPos("VDATE"), pc = l->fieldPos("DRCR"), pm = l->fieldPos("AMOUNT");
  while (!l->eof() && l->rawField(pa) == code) {
    if (l->getDate(pd) > date) break;
    if (l->rawField(pc) == "D") bal += l->getNum(pm);
    else bal -= l->getNum(pm);
    if (!l->skip(1).ok()) break;
  }
  return bal;
}

// ---------------------------------------------------------------------------------------------
// Recomputation

namespace {

// The whole-table passes read the stored text of numeric and date fields directly: a number as
// units of the field's decimals, a date as the integer yyyymmdd (0 when empty), which sorts as
// the date does. Text that is not in the plain form this program writes goes the slow way.
int64_t unitsOf(std::string_view raw, int dec) {
  // The form numeric fields are stored in: blanks, an optional minus, digits, and at most dec
  // decimals after a point. Anything else goes the long way, through the exact parser.
  static constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const char* p = raw.data();
  const char* const e = p + raw.size();
  while (p < e && *p == ' ') ++p;
  if (p == e) return 0;
  const bool neg = *p == '-';
  if (neg) ++p;
  int64_t v = 0;
  int digits = 0, frac = 0;
  for (; p < e && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits) v = v * 10 + (*p - '0');
  if (p < e && *p == '.')
    for (++p; p < e && frac < dec && static_cast<unsigned>(*p - '0') < 10; ++p, ++frac) v = v * 10 + (*p - '0');
  if (p == e && digits + frac <= 17 && dec >= 0 && dec <= 6) {
    v *= kPow10[dec - frac];
    return neg ? -v : v;
  }
  auto d = Decimal::parse(raw);
  if (!d) return 0;
  try {
    return d->rescaled(dec).units();
  } catch (const DecimalOverflow&) {
    return 0;
  }
}

// A date (yyyymmdd) and a voucher number in one number of the same order: the date in 21 bits
// (years up to 4000), the number in 10 (numbers outside 0..999 are kept in range).
uint32_t dateVnoKey(int32_t ymd, int64_t vno) {
  const uint32_t y = static_cast<uint32_t>(ymd / 10000), m = static_cast<uint32_t>(ymd / 100 % 100),
                 d = static_cast<uint32_t>(ymd % 100);
  return (((y * 16 + m) * 32 + d) << 10) | static_cast<uint32_t>(std::clamp<int64_t>(vno, 0, 1023));
}

int32_t ymdOf(std::string_view raw) {
  int32_t v = 0;
  for (char c : raw) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A growing array of plain rows in memory taken straight from the kernel and asked for in huge
// pages: gathering a million rows then costs a few dozen page faults instead of tens of thousands.
// Rows are not initialised (each is written before it is read).
template <class T>
class BigArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  BigArray() = default;
  BigArray(const BigArray&) = delete;
  BigArray& operator=(const BigArray&) = delete;
  ~BigArray() { release(); }

  void reserve(size_t n) {
    if (n <= cap_) return;
    const size_t bytes = (n * sizeof(T) + kHuge - 1) / kHuge * kHuge;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: without huge pages it still works
    if (size_) std::memcpy(p, data_, size_ * sizeof(T));
    release();
    data_ = static_cast<T*>(p);
    cap_ = bytes / sizeof(T);
    bytes_ = bytes;
  }
  void push_back(const T& v) {
    if (size_ == cap_) reserve(std::max<size_t>(1024, cap_ * 2));
    data_[size_++] = v;
  }
  void resize(size_t n) {  // new rows uninitialised
    reserve(n);
    size_ = n;
  }
  void swap(BigArray& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
    std::swap(bytes_, o.bytes_);
  }
  void clear() {
    release();
    size_ = cap_ = bytes_ = 0;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  static constexpr size_t kHuge = size_t(2) << 20;
  void release() {
    if (data_) ::munmap(data_, bytes_);
    data_ = nullptr;
  }
  T* data_ = nullptr;
  size_t size_ = 0, cap_ = 0, bytes_ = 0;
};

// Rows gathered in file order, kept by owner (account or item) in chunks of one arena, so that each
// owner's rows can be visited in tag order without a second copy of them all: an owner's rows are
// brought together (in file order), and put in order by the rest of the key. Rows entered in date
// order are in order already; of an owner's rows out of order, only those that break the order
// (the back-dated entries) are sorted, and merged back in.
template <class R>
class RowsByOwner {
 public:
  RowsByOwner(size_t owners, size_t expected) : chunks_(owners), used_(owners, kChunk) {
    arena_.reserve(expected + owners * kChunk);
  }
  void add(uint32_t owner, const R& r) {
    if (used_[owner] == kChunk) {
      chunks_[owner].push_back(static_cast<uint32_t>(arena_.size() / kChunk));
      arena_.resize(arena_.size() + kChunk);
      used_[owner] = 0;
    }
    arena_[static_cast<size_t>(chunks_[owner].back()) * kChunk + used_[owner]++] = r;
  }
  // fn(owner, rows, count) for every owner that has rows, its rows in the order of less.
  template <class Less, class Fn>
  void forEachInOrder(Less less, Fn fn) {
    std::vector<R> rows, late, merged;
    for (size_t o = 0; o < chunks_.size(); ++o) {
      if (chunks_[o].empty()) continue;
      rows.clear();
      for (size_t c = 0; c < chunks_[o].size(); ++c) {
        const R* b = arena_.begin() + static_cast<size_t>(chunks_[o][c]) * kChunk;
        rows.insert(rows.end(), b, b + (c + 1 == chunks_[o].size() ? used_[o] : kChunk));
      }
      if (!std::is_sorted(rows.begin(), rows.end(), less)) {
        late.clear();
        auto w = rows.begin();
        for (auto i = rows.begin(); i != rows.end(); ++i) {
          if (w != rows.begin() && less(*i, *(w - 1))) late.push_back(*i);
          else *w++ = *i;
        }
        std::sort(late.begin(), late.end(), less);
        merged.resize(rows.size());
        std::merge(rows.begin(), w, late.begin(), late.end(), merged.begin(), less);
        rows.swap(merged);
      }
      fn(static_cast<uint32_t>(o), rows.data(), rows.size());
    }
  }

 private:
  static constexpr size_t kChunk = 256;
  BigArray<R> arena_;
  std::vector<std::vector<uint32_t>> chunks_;
  std::vector<size_t> used_;
};

// Owners (accounts, items) by their stored code, for the look-up of every row during the passes.
// Codes of digits right-aligned in their field, as the masters write them, go straight to a slot
// by number; any other code through a hash of its bytes.
class CodeIndex {
 public:
  // The owner of a code, or -1.
  int64_t find(std::string_view raw) const {
    if (int64_t n = number(raw); n >= 0) return n < static_cast<int64_t>(byNumber_.size()) ? byNumber_[static_cast<size_t>(n)] : -1;
    auto it = other_.find(pack(raw));
    return it == other_.end() ? -1 : it->second;
  }
  // Adds a code; false when it is there already (the first one keeps its owner).
  bool add(std::string_view raw, uint32_t owner) {
    if (int64_t n = number(raw); n >= 0) {
      if (static_cast<size_t>(n) >= byNumber_.size()) byNumber_.resize(static_cast<size_t>(n) + 1, -1);
      if (byNumber_[static_cast<size_t>(n)] >= 0) return false;
      byNumber_[static_cast<size_t>(n)] = owner;
      return true;
    }
    return other_.try_emplace(pack(raw), owner).second;
  }

 private:
  // Blanks then digits without a leading zero, below a million: the code's number; else -1.
  static int64_t number(std::string_view raw) {
    size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') ++i;
    if (i == raw.size() || raw.size() - i > 6 || (raw[i] == '0' && i + 1 != raw.size())) return -1;
    int64_t v = 0;
    for (; i < raw.size(); ++i) {
      if (raw[i] < '0' || raw[i] > '9') return -1;
      v = v * 10 + (raw[i] - '0');
    }
    return v;
  }
  static uint64_t pack(std::string_view raw) {
    uint64_t v = 0;
    for (size_t i = 0; i < raw.size() && i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(raw[i]);
    return v;
  }
  std::vector<int64_t> byNumber_;
  std::unordered_map<uint64_t, uint32_t> other_;
};

int32_t ymd(Date d) { return d.empty() ? 0 : d.year() * 10000 + d.month() * 100 + d.day(); }

// Takes the file lock for a batch of rewrites when nobody holds a record of the table, so that
// each row needs no lock of its own; false when others are at work (rows are then locked one by
// one).
bool lockForRewrites(Table* t) { return t->lockFile().ok(); }

// Writes a numeric field under a lock when it differs; counts what it changed.
bool writeNum(Table* t, uint32_t recno, int pos, const Decimal& value) {
  if (!lockRow(t, recno)) return false;
  bool ok = t->goTo(recno).ok() && t->put(pos, Value(value)).ok();
  uncheckedFailure(t->unlockRecord(recno));
  return ok;
}

// The progress of a recomputation of one account or item, shown while it runs.
struct Progress {
  bool show = false;
  explicit Progress(bool s, size_t total) : show(s) {
    if (show) postingUi().progressBegin(total);
  }
  void step(size_t done, size_t total) {
    if (show) postingUi().progressStep(done, total);
  }
  ~Progress() {
    if (show) postingUi().progressEnd();
  }
};

}  // namespace

Decimal UPDATE_ACT(const std::string& account, ShowProgress show) {
  Table* ac = table("Acmast");
  Table* l = table("Ledger");
  if (!ac || !l) return Decimal::fromUnits(0, 2);
  Keep k1(ac), k2(l);
  const std::string code = padRight(account, 5);
  if (!order(ac, "AcCode").ok() || !ac->seek(Value(code), false).ok() || !ac->found() ||
      ac->getStr("ACCODE") != code) {
    notify("Account Not Found");
    return Decimal::fromUnits(0, 2);
  }
  const uint32_t acRec = ac->recNo();
  const Decimal op = ac->getNum("YROPBAL");
  const TCompany& c = S().OCOMPANY;
  // The account's rows of the year, in tag order.
  std::vector<uint32_t> rows;
  if (order(l, "Act1").ok() && l->seek(Value(code + c.XFYFROM.dtos()), true).ok()) {
    const int pa = l->fieldPos("ACT1"), pd = l->fieldPos("VDATE");
    while (!l->eof() && l->rawField(pa) == code && l->getDate(pd) <= c.XFYTO) {
      rows.push_back(l->recNo());
      if (!l->skip(1).ok()) break;
    }
  }
  Decimal running = op;
  {
    Progress progress(show == ShowProgress::Yes && !rows.empty(), rows.size());
    const int pc = l->fieldPos("DRCR"), pm = l->fieldPos("AMOUNT"), pb = l->fieldPos("BALANCE");
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!l->goTo(rows[i]).ok()) continue;
      if (l->rawField(pc) == "D") running += l->getNum(pm);
      else running -= l->getNum(pm);
      if (l->getNum(pb) != running) writeNum(l, rows[i], pb, running);
      progress.step(i + 1, rows.size());
    }
  }
  writeNum(ac, acRec, ac->fieldPos("CURBAL"), running);
  return running;
}

Decimal UPDATE_ITEM(const std::string& item, ShowProgress show) {
  Table* it = table("Item");
  Table* mv = table("ItmTr");
  if (!it || !mv) return Decimal::fromUnits(0, 3);
  Keep k1(it), k2(mv);
  const std::string code = padRight(item, 5);
  if (!order(it, "ItemCode").ok() || !it->seek(Value(code), false).ok() || !it->found() ||
      it->getStr("ITEMCODE") != code) {
    notify("Item Not Found");
    return Decimal::fromUnits(0, 3);
  }
  const uint32_t itRec = it->recNo();
  Decimal running = it->getNum("OPQTY");
  const TCompany& c = S().OCOMPANY;
  std::vector<uint32_t> rows;
  if (order(mv, "VDate").ok() && mv->seek(Value(code + c.XFYFROM.dtos()), true).ok()) {
    const int pi = mv->fieldPos("ITEMCODE"), pd = mv->fieldPos("VDATE");
    while (!mv->eof() && mv->rawField(pi) == code && mv->getDate(pd) <= c.XFYTO) {
      rows.push_back(mv->recNo());
      if (!mv->skip(1).ok()) break;
    }
  }
  {
    Progress progress(show == ShowProgress::Yes && !rows.empty(), rows.size());
    const int pbk = mv->fieldPos("BOOK"), pq = mv->fieldPos("QTY"), pb = mv->fieldPos("BALANCE");
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!mv->goTo(rows[i]).ok()) continue;
      const char b = mv->rawField(pbk)[0];
      // Rows of books without a stock direction (and of book C) move nothing.
      if (b == 'C' || QTY_PM_FLAG(b).empty()) continue;
      COUNT_STOCK(b, mv->getNum(pq), running);
      if (mv->getNum(pb) != running) writeNum(mv, rows[i], pb, running);
      progress.step(i + 1, rows.size());
    }
  }
  writeNum(it, itRec, it->fieldPos("CLQTY"), running);
  return running;
}

namespace {

// Adjusted amounts (paise) by voucher key + account, from every BilSl row: both sides of each
// adjustment count. A key is the raw bytes of book, date, number and account as the rows store
// them. Keys up to 23 bytes (the standard layouts take 17) sit in one open-addressed table, so a
// look-up during the pass over every posting row costs one cache line; longer ones go to a map.
class Adjustments {
 public:
  // Every BilSl row of the open company; empty when there is no such table.
  static Adjustments load() {
    Adjustments adj;
    Table* b = table("BilSl");
    if (!b) return adj;
    Keep keep(b);
    if (!order(b, "").ok() || !b->goTop().ok()) return adj;
    // Two keys a row at most: sized once, the table is never rehashed.
    if (auto n = b->lastRec(); n.ok()) adj.reserve(2 * static_cast<size_t>(*n));
    const int pdb = b->fieldPos("DBOOK"), pdd = b->fieldPos("DVDATE"), pdn = b->fieldPos("DVNO"), pcb = b->fieldPos("CBOOK"),
              pcd = b->fieldPos("CVDATE"), pcn = b->fieldPos("CVNO"), pa = b->fieldPos("ACCODE"), pm = b->fieldPos("AMOUNT");
    while (!b->eof()) {
      const int64_t m = unitsOf(b->rawField(pm), 2);
      const std::string_view acc = b->rawField(pa);
      adj.add({b->rawField(pdb), b->rawField(pdd), b->rawField(pdn), acc}, m);
      adj.add({b->rawField(pcb), b->rawField(pcd), b->rawField(pcn), acc}, m);
      adj.accounts_.emplace_back(acc);
      if (!b->skip(1).ok()) break;
    }
    return adj;
  }

  bool empty() const { return count_ == 0 && long_.empty(); }
  // The accounts that appear in any adjustment, as stored.
  const std::vector<std::string>& accounts() const { return accounts_; }

  // The adjusted amount of one row (book, date, number, account as stored); 0 when none.
  int64_t find(std::initializer_list<std::string_view> parts) const {
    Key k;
    if (!k.set(parts)) {
      auto it = long_.find(k.text(parts));
      return it == long_.end() ? 0 : it->second;
    }
    if (slots_.empty()) return 0;
    for (size_t i = k.hash() & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.key.used()) return 0;
      if (s.key == k) return s.units;
    }
  }

 private:
  // The bytes of a key, zero-padded, with its length in the last byte: 1 to 23 bytes fit. An
  // unused slot is all zeros.
  struct Key {
    std::array<uint64_t, 3> w{};
    bool set(std::initializer_list<std::string_view> parts) {
      char buf[24];
      size_t n = 0;
      for (std::string_view p : parts) {
        if (n + p.size() > sizeof buf - 1) return false;
        std::memcpy(buf + n, p.data(), p.size());
        n += p.size();
      }
      if (n == 0) return false;
      std::memset(buf + n, 0, sizeof buf - n);
      buf[sizeof buf - 1] = static_cast<char>(n);
      std::memcpy(w.data(), buf, sizeof buf);
      return true;
    }
    bool used() const { return w[2] != 0 || w[1] != 0 || w[0] != 0; }
    static std::string text(std::initializer_list<std::string_view> parts) {
      std::string s;
      for (std::string_view p : parts) s.append(p);
      return s;
    }
    size_t hash() const {
      uint64_t h = 0x9E3779B97F4A7C15ull;
      for (uint64_t x : w) {
        h ^= x;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
      }
      return static_cast<size_t>(h);
    }
    bool operator==(const Key& o) const { return w == o.w; }
  };
  struct Slot {  // 32 bytes
    Key key;
    int64_t units = 0;
  };

  void add(std::initializer_list<std::string_view> parts, int64_t units) {
    Key k;
    if (!k.set(parts)) {
      long_[Key::text(parts)] += units;
      return;
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    for (size_t i = k.hash() & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.key.used()) {
        s = {k, units};
        ++count_;
        return;
      }
      if (s.key == k) {
        s.units += units;
        return;
      }
    }
  }
  void reserve(size_t keys) {
    while (slots_.size() < 2 * keys) grow();
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.key.used())
        for (size_t i = s.key.hash() & mask_;; i = (i + 1) & mask_)
          if (!slots_[i].key.used()) {
            slots_[i] = s;
            break;
          }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0, count_ = 0;
  std::unordered_map<std::string, int64_t> long_;
  std::vector<std::string> accounts_;
};

// A posting row carries an open amount unless it was written without one (BALAMT and ADJAMT 0
// beside a non-zero amount): the bill rows of sales, tax and additions are never open items.
bool carriesOpenAmount(const Decimal& amount, const Decimal& adj, const Decimal& bal) {
  return !(bal.isZero() && adj.isZero() && !amount.isZero());
}

}  // namespace

void UPDATE_OS() {
  Table* l = table("Ledger");
  if (!l) return;
  Keep keep(l);
  postingUi().status("Updating Outstanding");
  const Adjustments adj = Adjustments::load();
  struct Fix {
    uint32_t recno;
    Decimal adj, bal;
  };
  std::vector<Fix> fixes;
  if (order(l, "").ok() && l->goTop().ok()) {
    const int pb = l->fieldPos("BOOK"), pd = l->fieldPos("VDATE"), pn = l->fieldPos("VNO"), pa = l->fieldPos("ACT1"),
              pm = l->fieldPos("AMOUNT"), pj = l->fieldPos("ADJAMT"), pl = l->fieldPos("BALAMT");
    while (!l->eof()) {
      const Decimal amount = l->getNum(pm), a0 = l->getNum(pj), b0 = l->getNum(pl);
      if (carriesOpenAmount(amount, a0, b0)) {
        const Decimal a = Decimal::fromUnits(adj.find({l->rawField(pb), l->rawField(pd), l->rawField(pn), l->rawField(pa)}), 2);
        Decimal b = amount - a;
        if (a != a0 || b != b0) fixes.push_back({l->recNo(), a, b});
      }
      if (!l->skip(1).ok()) break;
    }
    for (const auto& f : fixes) {
      if (!lockRow(l, f.recno) || !l->goTo(f.recno).ok()) continue;
      uncheckedFailure(l->put(pj, Value(f.adj)));
      uncheckedFailure(l->put(pl, Value(f.bal)));
      uncheckedFailure(l->unlockRecord(f.recno));
    }
  }
  postingUi().status("");
}

Result<RecomputeResult> recomputeAll(const std::function<void(double)>& progress) {
  Table* ac = table("Acmast");
  Table* grp = table("Group");
  Table* l = table("Ledger");
  Table* it = table("Item");
  Table* mv = table("ItmTr");
  if (!ac || !grp || !l || !it || !mv) return Status(Code::Invalid, "the company's tables are not open");
  Keep k1(ac), k2(grp), k3(l), k4(it), k5(mv);
  const TCompany& c = S().OCOMPANY;
  const int32_t from = ymd(c.XFYFROM), to = ymd(c.XFYTO);
  RecomputeResult res;
  auto tell = [&](double f) {
    if (progress) progress(f);
  };

  // Accounts.
  struct Account {
    uint32_t recno;
    std::string grp;  // trimmed
    Decimal op, cur, bal;
  };
  std::vector<Account> accounts;
  CodeIndex accountIndex;
  BAHI_TRY(ac->setOrder(""));
  BAHI_TRY(ac->goTop());
  {
    const int pc = ac->fieldPos("ACCODE"), pg = ac->fieldPos("GRPNO"), po = ac->fieldPos("YROPBAL"), pb = ac->fieldPos("CURBAL");
    while (!ac->eof()) {
      std::string g(ac->rawField(pg));
      while (!g.empty() && g.back() == ' ') g.pop_back();
      while (!g.empty() && g.front() == ' ') g.erase(g.begin());
      const Decimal op = ac->getNum(po);
      // A code that appears twice is one account for the tag walk: the first record in code order
      // keeps the balance, as the seek would find it.
      if (accountIndex.add(ac->rawField(pc), static_cast<uint32_t>(accounts.size())))
        accounts.push_back({ac->recNo(), g, op, ac->getNum(pb), op});
      BAHI_TRY(ac->skip(1));
    }
  }
  tell(0.05);

  struct BalFix {  // a row's new running balance, in the field's units
    uint32_t recno;
    int64_t units;
  };
  // Fixes in file order, for the rewrite. Each record has one fix at most: when a good share of
  // the records have one, a pass over a dense array beats sorting them.
  auto inFileOrder = [](std::vector<BalFix>& fixes) {
    uint32_t maxRecno = 0;
    for (const BalFix& f : fixes) maxRecno = std::max(maxRecno, f.recno);
    if (fixes.size() < maxRecno / 8) {
      std::sort(fixes.begin(), fixes.end(), [](const BalFix& a, const BalFix& b) { return a.recno < b.recno; });
      return;
    }
    std::vector<uint8_t> has(static_cast<size_t>(maxRecno) + 1, 0);
    std::vector<int64_t> units(static_cast<size_t>(maxRecno) + 1);
    for (const BalFix& f : fixes) {
      has[f.recno] = 1;
      units[f.recno] = f.units;
    }
    size_t k = 0;
    for (uint32_t r = 1; r <= maxRecno; ++r)
      if (has[r]) fixes[k++] = {r, units[r]};
    fixes.resize(k);
  };
  // Stock: the items and their movement rows touch no table of the accounts, so they are read
  // and worked out on a second thread while this one goes through the posting rows. Only that
  // thread touches Item and ItmTr until it is joined; the writes come after.
  struct Item {
    uint32_t recno;
    int64_t op, cur, bal;  // thousandths
  };
  std::vector<Item> items;
  std::vector<BalFix> qtyFixes;
  auto stockPass = [&]() -> Status {
    CodeIndex itemIndex;
    BAHI_TRY(it->setOrder(""));
    BAHI_TRY(it->goTop());
    {
      const int pc = it->fieldPos("ITEMCODE"), po = it->fieldPos("OPQTY"), pb = it->fieldPos("CLQTY");
      while (!it->eof()) {
        if (itemIndex.add(it->rawField(pc), static_cast<uint32_t>(items.size()))) {
          const int64_t op = it->getNum(po).rescaled(3).units();
          items.push_back({it->recNo(), op, it->getNum(pb).rescaled(3).units(), op});
        }
        BAHI_TRY(it->skip(1));
      }
    }
    struct Move {
      int64_t signedQty, stored;  // thousandths
      uint32_t key;               // date and voucher number (dateVnoKey)
      uint32_t recno;
      char book;
    };
    std::optional<RowsByOwner<Move>> moves;
    moves.emplace(items.size(), mv->lastRec().ok() ? *mv->lastRec() : 0);
    BAHI_TRY(mv->setOrder(""));
    BAHI_TRY(mv->goTop());
    {
      const int pi = mv->fieldPos("ITEMCODE"), pd = mv->fieldPos("VDATE"), pn = mv->fieldPos("VNO"), pbk = mv->fieldPos("BOOK"),
                pq = mv->fieldPos("QTY"), pb = mv->fieldPos("BALANCE");
      while (!mv->eof()) {
        const int64_t ii = itemIndex.find(mv->rawField(pi));
        const char b = mv->rawField(pbk)[0];
        const char dir = directionOf(b);
        if (ii >= 0 && b != 'C' && dir) {
          const int32_t d = ymdOf(mv->rawField(pd));
          if (d != 0 && d >= from && d <= to) {
            const int64_t q = unitsOf(mv->rawField(pq), 3);
            moves->add(static_cast<uint32_t>(ii), {dir == 'P' ? q : -q, unitsOf(mv->rawField(pb), 3),
                                                   dateVnoKey(d, unitsOf(mv->rawField(pn), 0)), mv->recNo(), b});
          }
        }
        BAHI_TRY(mv->skip(1));
      }
    }
    // In tag order (item, date, number, book, record) the stock after each movement.
    auto moveLess = [](const Move& a, const Move& b) {
      if (a.key != b.key) return a.key < b.key;
      if (a.book != b.book) return static_cast<unsigned char>(a.book) < static_cast<unsigned char>(b.book);
      return a.recno < b.recno;
    };
    moves->forEachInOrder(moveLess, [&](uint32_t owner, const Move* m, size_t n) {
      Item& item = items[owner];
      int64_t running = item.op;
      for (size_t i = 0; i < n; ++i) {
        running += m[i].signedQty;
        if (running != m[i].stored) qtyFixes.push_back({m[i].recno, running});
      }
      item.bal = running;
    });
    moves.reset();
    inFileOrder(qtyFixes);
    return OkStatus();
  };
  // On every way out the future's destructor waits for the thread, before the tables' positions
  // are restored (the Keeps above outlive it).
  std::future<Status> stock = std::async(std::launch::async, stockPass);

  // Postings: one pass for the balances and the open amounts.
  const Adjustments adj = Adjustments::load();
  // Accounts no adjustment names: their rows need no look-up.
  std::vector<bool> adjusted(accounts.size(), false);
  for (const std::string& code : adj.accounts())
    if (const int64_t ai = accountIndex.find(code); ai >= 0) adjusted[static_cast<size_t>(ai)] = true;
  // 24 bytes a row: a million of them stay small.
  struct Row {
    int64_t signedUnits;  // paise, debit positive
    int64_t stored;       // BALANCE as stored, paise
    uint32_t key;         // date and voucher number, in their order (dateVnoKey)
    uint32_t recno;
  };
  struct OsFix {
    uint32_t recno;
    Decimal adj, bal;
  };
  std::vector<OsFix> osFixes;
  std::optional<RowsByOwner<Row>> rows;
  BAHI_TRY(l->setOrder(""));
  BAHI_TRY(l->goTop());
  {
    const uint32_t total = l->lastRec().ok() ? *l->lastRec() : 0;
    rows.emplace(accounts.size(), total);
    const int pb = l->fieldPos("BOOK"), pd = l->fieldPos("VDATE"), pn = l->fieldPos("VNO"), pa = l->fieldPos("ACT1"),
              pc = l->fieldPos("DRCR"), pm = l->fieldPos("AMOUNT"), pbal = l->fieldPos("BALANCE"),
              pj = l->fieldPos("ADJAMT"), pl = l->fieldPos("BALAMT");
    const bool sameLayout = l->field(pl).len == l->field(pm).len && l->field(pl).dec == l->field(pm).dec;
    size_t n = 0;
    while (!l->eof()) {
      const int64_t amount = unitsOf(l->rawField(pm), 2);
      const std::string_view acct = l->rawField(pa);
      const int64_t ai = accountIndex.find(acct);
      if (ai >= 0) {
        const int32_t d = ymdOf(l->rawField(pd));
        if (d != 0 && d >= from && d <= to)
          rows->add(static_cast<uint32_t>(ai), {l->rawField(pc) == "D" ? amount : -amount, unitsOf(l->rawField(pbal), 2),
                                                 dateVnoKey(d, unitsOf(l->rawField(pn), 0)), l->recNo()});
      }
      // Most rows need no parsing here: nothing adjusted against their account, and an open
      // amount that is the whole amount (or none at all), which their bytes show.
      const bool mayBeAdjusted = !adj.empty() && (ai < 0 || adjusted[static_cast<size_t>(ai)]);
      const std::string_view rj = l->rawField(pj), rl = l->rawField(pl);
      const bool settled = !mayBeAdjusted && sameLayout && rj.find_first_not_of(' ') == std::string_view::npos &&
                           (rl == l->rawField(pm) || (amount != 0 && rl.find_first_not_of(' ') == std::string_view::npos));
      const int64_t a0 = settled ? 0 : unitsOf(rj, 2), b0 = settled ? 0 : unitsOf(rl, 2);
      if (!settled && !(a0 == 0 && b0 == 0 && amount != 0)) {  // carries an open amount
        const int64_t a = mayBeAdjusted ? adj.find({l->rawField(pb), l->rawField(pd), l->rawField(pn), acct}) : 0;
        const int64_t b = amount - a;
        if (a != a0 || b != b0) osFixes.push_back({l->recNo(), Decimal::fromUnits(a, 2), Decimal::fromUnits(b, 2)});
      }
      BAHI_TRY(l->skip(1));
      if (++n % 65536 == 0 && total) tell(0.05 + 0.5 * static_cast<double>(n) / total);
    }
  }
  // In tag order (account, date, number, record) the running balance of each row.
  std::vector<BalFix> balFixes;
  auto rowLess = [](const Row& a, const Row& b) { return a.key != b.key ? a.key < b.key : a.recno < b.recno; };
  rows->forEachInOrder(rowLess, [&](uint32_t owner, const Row* r, size_t n) {
    Account& a = accounts[owner];
    int64_t running = a.op.rescaled(2).units();
    for (size_t i = 0; i < n; ++i) {
      running += r[i].signedUnits;
      if (running != r[i].stored) balFixes.push_back({r[i].recno, running});
    }
    a.bal = Decimal::fromUnits(running, 2);
  });
  rows.reset();
  {
    // Rows rewritten in file order.
    inFileOrder(balFixes);
    const int pbal = l->fieldPos("BALANCE"), pj = l->fieldPos("ADJAMT"), pl = l->fieldPos("BALAMT");
    const bool whole = (!balFixes.empty() || !osFixes.empty()) && lockForRewrites(l);
    bool done = false;
    if (whole) {
      // Under the file lock every row goes in one pass over the file.
      std::vector<Table::FieldChange> changes;
      changes.reserve(balFixes.size() + 2 * osFixes.size());
      for (const auto& f : balFixes) changes.push_back({f.recno, pbal, Value(Decimal::fromUnits(f.units, 2))});
      for (const auto& f : osFixes) {
        changes.push_back({f.recno, pj, Value(f.adj)});
        changes.push_back({f.recno, pl, Value(f.bal)});
      }
      done = l->rewriteInPlace(std::move(changes)).ok();
      if (done) res.rowsRewritten += balFixes.size() + osFixes.size();
    }
    if (!done) {
      for (const auto& f : balFixes)
        if (writeNum(l, f.recno, pbal, Decimal::fromUnits(f.units, 2))) ++res.rowsRewritten;
      for (const auto& f : osFixes) {
        if (!lockRow(l, f.recno) || !l->goTo(f.recno).ok()) continue;
        if (l->put(pj, Value(f.adj)).ok() && l->put(pl, Value(f.bal)).ok()) ++res.rowsRewritten;
        if (!whole) uncheckedFailure(l->unlockRecord(f.recno));
      }
    }
    if (whole) uncheckedFailure(l->unlockAll());
  }
  tell(0.6);

  // Account balances and group totals.
  const int pcur = ac->fieldPos("CURBAL");
  Decimal net = Decimal::fromUnits(0, 2);
  std::map<std::string, std::pair<Decimal, Decimal>> byGroup;  // trimmed group -> (total, opening)
  std::map<std::string, int> countByGroup;
  for (const Account& a : accounts) {
    if (a.bal != a.cur) writeNum(ac, a.recno, pcur, a.bal);
    net += a.bal - a.op;
    auto& g = byGroup[a.grp];
    g.first += a.bal;
    g.second += a.op;
    ++countByGroup[a.grp];
  }
  res.accounts = accounts.size();
  res.netDifference = net;
  BAHI_TRY(grp->setOrder(""));
  BAHI_TRY(grp->goTop());
  {
    const int pg = grp->fieldPos("GRPNO"), pt = grp->fieldPos("GRPTOT"), po = grp->fieldPos("GRPOP"), pn = grp->fieldPos("TOTAC");
    struct GFix {
      uint32_t recno;
      Decimal tot, op;
      int n;
    };
    std::vector<GFix> fixes;
    while (!grp->eof()) {
      std::string g(grp->rawField(pg));
      while (!g.empty() && g.back() == ' ') g.pop_back();
      while (!g.empty() && g.front() == ' ') g.erase(g.begin());
      auto f = byGroup.find(g);
      Decimal tot = Decimal::fromUnits(0, 2), op = Decimal::fromUnits(0, 2);
      int n = 0;
      if (f != byGroup.end()) {
        tot = f->second.first;
        op = f->second.second;
        n = countByGroup[g];
      }
      if (grp->getNum(pt) != tot || grp->getNum(po) != op || grp->getNum(pn).truncated() != n)
        fixes.push_back({grp->recNo(), tot, op, n});
      BAHI_TRY(grp->skip(1));
    }
    for (const auto& f : fixes) {
      if (!lockRow(grp, f.recno) || !grp->goTo(f.recno).ok()) continue;
      uncheckedFailure(grp->put(pt, Value(f.tot)));
      uncheckedFailure(grp->put(po, Value(f.op)));
      uncheckedFailure(grp->put(pn, Value::number(f.n)));
      uncheckedFailure(grp->unlockRecord(f.recno));
    }
  }
  tell(0.7);

  BAHI_TRY(stock.get());
  const int pmb = mv->fieldPos("BALANCE");
  const bool whole = !qtyFixes.empty() && lockForRewrites(mv);
  bool done = false;
  if (whole) {
    std::vector<Table::FieldChange> changes;
    changes.reserve(qtyFixes.size());
    for (const auto& f : qtyFixes) changes.push_back({f.recno, pmb, Value(Decimal::fromUnits(f.units, 3))});
    done = mv->rewriteInPlace(std::move(changes)).ok();
    if (done) res.rowsRewritten += qtyFixes.size();
  }
  if (!done)
    for (const auto& f : qtyFixes)
      if (writeNum(mv, f.recno, pmb, Decimal::fromUnits(f.units, 3))) ++res.rowsRewritten;
  if (whole) uncheckedFailure(mv->unlockAll());
  const int pcl = it->fieldPos("CLQTY");
  for (const Item& item : items)
    if (item.bal != item.cur) writeNum(it, item.recno, pcl, Decimal::fromUnits(item.bal, 3));
  res.items = items.size();
  tell(1.0);
  return res;
}

}  // namespace bahi::posting
