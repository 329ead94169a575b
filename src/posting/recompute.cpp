#include "posting/recompute.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <map>
#include <new>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "base/text.h"
#include "posting/posting_internal.h"
#include "session/session.h"

namespace bahi::posting {

using engine::Table;
using engine::Value;
using namespace detail;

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
        const char dir = stockDirection(b);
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
