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
#include "engine/os.h"
#include "session/session.h"
#include "store/retry.h"
#include "posting/billwise.h"
#include "posting/posting_internal.h"
#include "posting/save_log.h"

namespace bahi::posting {

using engine::Table;
using engine::Value;

// ---------------------------------------------------------------------------------------------
// Helpers

namespace detail {

Table* table(const char* alias) { return haveSession() ? S().ws().area(alias) : nullptr; }

namespace {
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
  if (t_) at_ = t_->position();
}

Keep::~Keep() {
  // Only the caller's position is put back: a failure leaves it elsewhere, and the caller's next
  // move or read reports a failing file itself.
  if (t_) ignoreFailure(t_->setPosition(at_), "position only");
}

// A save that tells nothing (batch callers: the sample generator, benchmarks, year end) asks no
// questions either: a lock still refused after the retries gives up as a "no" would.
thread_local bool gQuiet = false;

bool mayRetryLock() { return !gQuiet && postingUi().retryLock(); }
bool mayRetryWrite() { return !gQuiet && postingUi().retryWrite(); }

thread_local int gLockRefusals = 0;

bool noted(const Status& st) {
  engine::os::noteFailure(st);
  return st.ok();
}

namespace {
bool counted(const Status& st) {
  if (st.code() == Code::Locked) ++gLockRefusals;
  else noted(st);
  return st.ok();
}
}  // namespace

// While a save runs, the balance rows it changes (an account's CURBAL, its group's GRPTOT, an
// item's CLQTY) stay locked from their change to the end of the save, when every lock of the save
// is let go together: a row changed twice by one voucher is locked once, and the locks cost one
// release per table. A save never waits for a balance row while it holds others, though: two
// saves of different books could otherwise each hold a row the other waits for. Before it waits
// it lets go of the rows it holds (each written already).
thread_local bool gHoldBalanceRows = false;
// The balance tables of the save that holds their rows (Acmast, Group, Item).
thread_local std::array<Table*, 3> gBalanceTables{};

namespace {
bool isBalanceTable(Table* t) { return std::find(gBalanceTables.begin(), gBalanceTables.end(), t) != gBalanceTables.end(); }

void releaseBalanceRows() {
  for (Table* t : gBalanceTables)
    if (t) noted(t->unlockAll());
}
}  // namespace

bool lockRow(Table* t, uint32_t recno) {
  if (gHoldBalanceRows && t && isBalanceTable(t)) {
    Status first = t->lockRecord(recno);
    if (first.code() != Code::Locked) return counted(first);
    releaseBalanceRows();
  }
  return counted(lockRecordWithRetry(*t, recno, mayRetryLock));
}

// A balance row changed: let go at once, or (in a save) written and kept until the save ends.
bool doneWithBalanceRow(Table* t, uint32_t recno) {
  if (gHoldBalanceRows) return noted(t->flush());
  return t->unlockRecord(recno).ok();
}

bool appendRow(Table* t) { return counted(appendWithRetry(*t, mayRetryWrite)); }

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

// The lock that settles a voucher number: one byte of the voucher table's file that no other lock
// uses. Whoever holds it checks the key, appends the first row and writes its key into the index
// before letting go, so two users never store two vouchers under one key.
constexpr uint64_t kNumberLockOffset = engine::dbf::kLockOpenMode + 1;

Status NumberLock::acquire(Table* t) {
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

Status NumberLock::acquireBriefly(Table* t) {
  for (int i = 0; i < 200; ++i) {
    if (t->tryLockByte(kNumberLockOffset).ok()) {
      table_ = t;
      return OkStatus();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Status(Code::Locked, kVoucherLocked);
}

NumberLock::~NumberLock() { release(); }

void NumberLock::release() {
  if (table_) table_->unlockByte(kNumberLockOffset);
  table_ = nullptr;
}

}  // namespace detail

using namespace detail;

namespace {


// A voucher's rows of one table are appended together when the append lock can be had for the
// whole run; when it cannot, each row takes its own append with the retries. A disk that refused
// the run fails the save.
void reserveRows(Table* t, size_t k, bool& complete) {
  Status st = t->reserveAppends(static_cast<uint32_t>(k));
  if (!st.ok() && st.code() != Code::Locked) complete = false;
  else ignoreFailure(st, "each row then takes its own append");
}

Decimal money(const Decimal& d) { return d.rescaled(2); }
Decimal qty3(const Decimal& d) { return d.rescaled(3); }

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
    for (Table* t : tables_) ok = noted(t->endIndexBatch()) && ok;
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
    if (!noted(ac->put("CURBAL", Value(cur)))) ok = false;
    if (!doneWithBalanceRow(ac, recno)) ok = false;
  } else {
    ok = false;
  }
  std::string g = padRight(grpno, 3);
  if (grp && g != "   " && order(grp, "GrpNo").ok() && grp->seek(Value(g), false).ok() && grp->found() &&
      grp->getStr("GRPNO") == g) {
    const uint32_t gr = grp->recNo();
    if (lockRow(grp, gr) && reread(grp, gr).ok()) {
      if (!noted(grp->put("GRPTOT", Value(grp->getNum("GRPTOT") + change)))) ok = false;
      if (!doneWithBalanceRow(grp, gr)) ok = false;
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
  if (!noted(it->put("CLQTY", Value(cl)))) ok = false;
  if (!doneWithBalanceRow(it, recno)) ok = false;
  return cl;
}

// Puts a field when the table has it; a value that does not fit is reported through ok.
void putField(Table* t, const std::string& name, const Value& v, bool& ok) {
  if (t->fieldPos(name) == 0) return;
  if (!noted(t->put(name, v))) ok = false;
}

void putKey(Table* t, char book, Date date, int no, bool& ok) {
  putField(t, "BOOK", Value(std::string(1, book)), ok);
  putField(t, "VDATE", Value(date), ok);
  putField(t, "VNO", Value::number(no), ok);
}

// The old voucher-table rows, each locked, deleted, unlocked.
void deleteRows(Table* t, const std::vector<uint32_t>& rows, bool& complete) {
  for (uint32_t r : rows) {
    if (!lockRow(t, r)) {
      complete = false;
      continue;
    }
    if (!t->goTo(r).ok()) complete = false;
    else if (!t->deleted() && !t->remove().ok()) complete = false;  // read again under its lock
    if (!t->unlockRecord(r).ok()) complete = false;
  }
}

// The old movement rows: each one's stock change undone, then the row deleted.
void undoMovements(Table* it, const std::vector<uint32_t>& rows, bool& complete) {
  for (uint32_t r : rows) {
    if (!lockRow(it, r) || !it->goTo(r).ok()) {
      complete = false;
      continue;
    }
    // Read again under its lock: a row already deleted is not undone a second time.
    if (it->deleted()) {
      if (!it->unlockRecord(r).ok()) complete = false;
      continue;
    }
    const char book = it->getStr("BOOK")[0];
    const std::string code = it->getStr("ITEMCODE");
    const Decimal q = it->getNum("QTY");
    updateStock(book, code, -q, complete);
    if (!it->goTo(r).ok() || !it->remove().ok()) complete = false;
    if (!it->unlockRecord(r).ok()) complete = false;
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
  if (!noted(it->flush())) ok = false;
  // The new row stays locked until the whole voucher is written (released together).
  if (!ok) complete = false;
}

// The old posting rows undone and deleted; the clearing date of each account is kept.
void undoPostings(Table* l, const std::vector<uint32_t>& rows, std::map<std::string, Date>& clearing,
                  bool& complete) {
  for (uint32_t r : rows) {
    if (!lockRow(l, r) || !l->goTo(r).ok()) {
      complete = false;
      continue;
    }
    // Read again under its lock: a row already deleted is not undone a second time.
    if (l->deleted()) {
      if (!l->unlockRecord(r).ok()) complete = false;
      continue;
    }
    const std::string act1 = l->getStr("ACT1");
    const char side = l->getStr("DRCR") == "C" ? 'C' : 'D';
    const Decimal amount = l->getNum("AMOUNT");
    const Date cl = l->getDate("CLDATE");
    if (!cl.empty() && !clearing.count(act1)) clearing[act1] = cl;
    updateBalance(act1, amount, side == 'D' ? 'C' : 'D', complete);
    if (!l->goTo(r).ok() || !l->remove().ok()) complete = false;
    if (!l->unlockRecord(r).ok()) complete = false;
  }
}

// The new posting rows.
void appendPostings(Table* l, const VoucherKey& key, const std::vector<PostingLine>& lines,
                    const std::map<std::string, Date>& clearing, bool& complete) {
  reserveRows(l, lines.size(), complete);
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
    if (!noted(l->flush())) ok = false;
    // The new row stays locked until the whole voucher is written (released together).
    if (!ok) complete = false;
  }
}

// The narration replaced.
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
  if (!noted(rm->flush())) ok = false;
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

  // The number lock of the book's voucher table is held from the first row found to the last row
  // written: a save, an edit and a delete each find the rows of their key and change them while no
  // other copy can free, take or fill that key. (A delete that let go earlier could undo the rows
  // of a voucher another copy had just saved under the freed number.) A save another copy left
  // unfinished is rolled back first: its rows may be anywhere between old and new.
  NumberLock lock;
  for (;;) {
    if (!lock.acquire(tb.vt).ok()) return refuse(opts, Code::Locked, kVoucherLocked);
    Result<bool> left = unfinishedSaves();
    if (!left.ok()) return refuse(opts, left.status().code(), std::string(kSaveFailed) + ";" + left.status().message());
    if (!*left) break;
    lock.release();
    if (Status st = recoverInterruptedSaves(); !st.ok())
      return refuse(opts, st.code(), std::string(kSaveFailed) + ";" + st.message());
  }

  // The number settled.
  if (nv) {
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
  }

  // What the save is about to change goes into the company's save log before the first change.
  SaveIntent intent;
  intent.book = book;
  if (old) intent.old = *old;
  if (nv) intent.key = key;
  {
    auto mark = [&](const char* alias, std::vector<uint32_t> rows) -> Status {
      Table* t = table(alias);
      BAHI_ASSIGN_OR_RETURN(const uint32_t count, t->lastRec());
      intent.tables.push_back({alias, count, std::move(rows)});
      return OkStatus();
    };
    auto none = std::vector<uint32_t>{};
    Status st = mark(voucherTableOf(book), old ? voucherRows(tb, *old) : none);
    if (st.ok() && bill) st = mark("ItmTr", old ? rowsOf(tb.itmtr, *old) : none);
    if (st.ok()) st = mark("Remark", old ? rowsOf(tb.remark, *old) : none);
    if (st.ok() && kind != VoucherKind::Production) st = mark("Ledger", old ? rowsOf(tb.ledger, *old) : none);
    if (st.ok() && kind != VoucherKind::Production) {
      std::vector<uint32_t> rows;
      if (old) {
        rows = rowsOf(tb.bilsl, *old, "DVNo", "DBOOK", "DVDATE", "DVNO");
        for (uint32_t r : rowsOf(tb.bilsl, *old, "CVNo", "CBOOK", "CVDATE", "CVNO"))
          if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
      }
      st = mark("BilSl", std::move(rows));
    }
    if (!st.ok()) return refuse(opts, st.code(), std::string(kSaveFailed) + ";" + st.message());
  }
  SaveEntry entry;
  if (auto begun = beginSave(intent, opts.commit, entry); !begun.ok())
    return refuse(opts, begun.status().code(), std::string(kSaveFailed) + ";" + begun.status().message());
  const int refusalsBefore = gLockRefusals;
  ignoreFailure(engine::os::takeFailure(), "what failed before this save is not its reason");
  // Balance rows stay locked to the end of the save (see lockRow); whatever way the save ends,
  // none is left locked.
  struct HoldBalanceRows {
    explicit HoldBalanceRows(const Tables& tb) {
      gBalanceTables = {tb.acmast, tb.group, tb.item};
      gHoldBalanceRows = true;
    }
    ~HoldBalanceRows() { end(); }
    void end() {
      if (!std::exchange(gHoldBalanceRows, false)) return;
      releaseBalanceRows();
      gBalanceTables = {};
    }
  } holdBalanceRows(tb);

  // The voucher-table rows written.
  if (nv) {
    // The rows' keys go into the index before the number lock is let go.
    IndexBatch numbered({tb.vt, tb.itmtr});
    if (old && kind == VoucherKind::Production) undoMovements(tb.itmtr, voucherRows(tb, *old), complete);
    else if (old) deleteRows(tb.vt, rowsOf(tb.vt, *old), complete);
    // A voucher's rows of one table are appended together (one append lock, one write); when
    // that is refused each row takes its own append, with the retries.
    if (kind == VoucherKind::Production) {
      reserveRows(tb.itmtr, nv->items.size(), complete);
      for (size_t i = 0; i < nv->items.size(); ++i)
        appendMovement(tb.itmtr, key, book, nv->items[i], static_cast<int>(i + 1), false, complete);
    } else {
      reserveRows(tb.vt, nv->rows.size(), complete);
      for (const auto& row : nv->rows) {
        if (!appendRow(tb.vt)) {
          complete = false;
          continue;
        }
        bool ok = true;
        putKey(tb.vt, key.book, key.date, key.no, ok);
        for (const auto& [name, value] : row)
          if (name != "BOOK" && name != "VDATE" && name != "VNO") putField(tb.vt, name, value, ok);
        if (!noted(tb.vt->flush())) ok = false;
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
  // The movement rows of bills.
  if (bill) {
    if (old) undoMovements(tb.itmtr, rowsOf(tb.itmtr, *old), complete);
    if (nv) {
      reserveRows(tb.itmtr, nv->items.size(), complete);
      for (size_t i = 0; i < nv->items.size(); ++i)
        appendMovement(tb.itmtr, key, book, nv->items[i], static_cast<int>(i + 1), true, complete);
    }
  }
  // Bills and production write the narration before the postings.
  if (kind != VoucherKind::Entry) replaceNarration(tb.remark, old, nv ? &key : nullptr, nv ? &nv->narration : nullptr, complete);

  if (kind != VoucherKind::Production) {
    // The postings: the old ones undone, the new ones written (the clearing dates carried over).
    std::map<std::string, Date> clearing;
    if (old) undoPostings(tb.ledger, rowsOf(tb.ledger, *old), clearing, complete);
    if (nv) appendPostings(tb.ledger, key, nv->postings, clearing, complete);
    // The bill-wise adjustments: the old voucher's removed, the new one's recorded.
    if (old && !DEL_BILL_SEL(old->book, old->date, old->no)) complete = false;
    if (nv)
      for (const auto& sel : nv->bills)
        if (!SAVE_BILL_SEL(key.book, key.date, key.no, sel.list, sel.party)) complete = false;
  }
  if (kind == VoucherKind::Entry) replaceNarration(tb.remark, old, nv ? &key : nullptr, nv ? &nv->narration : nullptr, complete);

  if (!rest.end()) complete = false;
  // The files flushed, and every lock of the operation released. The files of a durable save are
  // synced together (on a local disk one sync of the file system for all of them); tables the save
  // did not write have nothing to sync.
  const std::array<Table*, 8> all = {tb.vt, tb.ledger, tb.itmtr, tb.remark, tb.acmast, tb.group, tb.item, tb.bilsl};
  Status diskError;
  if (opts.commit) diskError = Table::commitTogether(std::vector<Table*>(all.begin(), all.end()));
  // Releasing the locks writes what a held row still had in its buffer: a failure is a disk error.
  for (Table* t : all)
    if (Status st = t->unlockAll(); !st.ok() && diskError.ok()) diskError = st;
  // The balance rows went with the rest: a recovery below locks rows the usual way.
  holdBalanceRows.end();
  if (complete && diskError.ok()) {
    // Marked done (and that made durable) while the number lock is still held.
    diskError = entry.done(opts.commit);
    if (diskError.ok()) return SaveOutcome{key};
    // The rows are whole but their end could not be recorded: the save is rolled back below, as
    // the next copy to open the company would roll it back.
  }
  // Half a save is never left: the log's entry is let go unfinished and the save rolled back now
  // (or, should the disk still refuse, by the next save or opening of the company).
  const bool refused = gLockRefusals != refusalsBefore && diskError.ok();
  const Status reason = diskError.ok() ? engine::os::takeFailure() : diskError;
  entry.abandon();
  lock.release();
  const Status rolledBack = recoverInterruptedSaves();
  const bool damaged = !refused && reason.code() == Code::Corrupt;
  std::string message = refused ? std::string(kVoucherLocked) : damaged ? std::string(kSaveOnDamagedFile) : std::string(kSaveFailed);
  if (!refused && !reason.ok()) message += ";" + reason.message();
  if (damaged)
    message += reason.message().find(".CDX") != std::string::npos ? ";Rebuild The Indexes (Re_index)"
                                                                   : ";Restore The Company From A Backup";
  if (!rolledBack.ok()) message += ";" + rolledBack.message();
  return refuse(opts, refused ? Code::Locked : damaged ? Code::Corrupt : Code::Io, message);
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

char stockDirection(char book) {
  switch (book) {
    case 'S': case 'T': case 'p': case 'Z': case 'g': case 'x': return 'M';
    case 'P': case 'G': case 's': case 't': case 'Y': return 'P';
    default: return 0;
  }
}

std::string QTY_PM_FLAG(char book) {
  const char d = stockDirection(book);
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
    if (Table* t = table(alias.c_str()))
      ignoreFailure(t->unlockRecord(recno), "the rows were held against other editors, not changed");
  held_.clear();
}

Result<VoucherLock> lockVoucher(const VoucherKey& key, bool tell) {
  Tables tb;
  if (kindOf(key.book) == VoucherKind::None) return Status(Code::Invalid, std::string("no voucher book ") + key.book);
  BAHI_TRY(tb.find(key.book));
  Keep k1(tb.vt), k2(tb.remark);
  VoucherLock lock;
  lock.key_ = key;
  // The rows are found and locked under the number lock, while no save, edit or delete can
  // replace them: the locks are on the voucher's rows as they are, never on rows another editor
  // has just replaced.
  NumberLock numbers;
  if (!numbers.acquireBriefly(tb.vt).ok()) {
    if (tell) notify(kVoucherLocked);
    return Status(Code::Locked, kVoucherLocked);
  }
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

}  // namespace bahi::posting
