#include "posting/recompute.h"

#include <algorithm>
#include <future>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "posting/posting_internal.h"
#include "session/session.h"

namespace bahi::posting {

using engine::Table;
using engine::Value;
using namespace detail;

namespace {

// A new value for a numeric field of one record.
struct Fix {
  uint32_t recno = 0;
  int field = 0;
  Decimal value;
};

// Writes fixes one record at a time, each under its own lock, in the order given; neighbouring
// fixes of one record go under one lock. A record whose lock the user gave up on (lockRow has
// asked) keeps its values; a failed write stops and is returned. Returns how many records were
// written.
Result<size_t> rewriteRecords(Table* t, const std::vector<Fix>& fixes) {
  size_t written = 0;
  for (size_t i = 0; i < fixes.size();) {
    const uint32_t recno = fixes[i].recno;
    size_t end = i;
    while (end < fixes.size() && fixes[end].recno == recno) ++end;
    if (lockRow(t, recno)) {
      Status st = t->goTo(recno);
      for (size_t k = i; k < end && st.ok(); ++k) st = t->put(fixes[k].field, Value(fixes[k].value));
      // Unlocking the record writes it.
      const Status unlocked = t->unlockRecord(recno);
      BAHI_TRY(st);
      BAHI_TRY(unlocked);
      ++written;
    }
    i = end;
  }
  return written;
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

Result<Decimal> UPDATE_ACT(const std::string& account, ShowProgress show) {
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
      if (l->getNum(pb) != running) BAHI_TRY(rewriteRecords(l, {{rows[i], pb, running}}).status());
      progress.step(i + 1, rows.size());
    }
  }
  BAHI_TRY(rewriteRecords(ac, {{acRec, ac->fieldPos("CURBAL"), running}}).status());
  return running;
}

Result<Decimal> UPDATE_ITEM(const std::string& item, ShowProgress show) {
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
      if (mv->getNum(pb) != running) BAHI_TRY(rewriteRecords(mv, {{rows[i], pb, running}}).status());
      progress.step(i + 1, rows.size());
    }
  }
  BAHI_TRY(rewriteRecords(it, {{itRec, it->fieldPos("CLQTY"), running}}).status());
  return running;
}

namespace {

// A number field's value in units of `decimals` (paise for 2), read from its stored text. Reading
// the million numbers of a recomputation through the exact parser (getNum) took twice as long as
// the whole plain scan of the posting rows, so the form this program writes (blanks, an optional
// minus, digits and at most `decimals` decimals after a point) is read here directly; any other
// text goes through the exact parser.
int64_t unitsOf(std::string_view text, int decimals) {
  static constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && *p == ' ') ++p;
  if (p == end) return 0;
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t units = 0;
  int digits = 0, fraction = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) units = units * 10 + (*p - '0');
  if (p < end && *p == '.')
    for (++p; p < end && fraction < decimals && *p >= '0' && *p <= '9'; ++p, ++fraction) units = units * 10 + (*p - '0');
  if (p == end && digits + fraction <= 17 && decimals >= 0 && decimals <= 6) {
    units *= kPow10[decimals - fraction];
    return negative ? -units : units;
  }
  auto d = Decimal::parse(text);
  if (!d) return 0;
  try {
    return d->rescaled(decimals).units();
  } catch (const DecimalOverflow&) {
    return 0;
  }
}

// Adjusted amounts by posting row, from every BilSl row: both sides of each adjustment count. The
// key of a row is the bytes of its book, date, number and account as the rows store them.
// Amounts are in paise.
using AdjustedAmounts = std::unordered_map<std::string, int64_t>;

void makeAdjustmentKey(std::string& key, std::string_view book, std::string_view date, std::string_view number,
                       std::string_view account) {
  key.assign(book).append(date).append(number).append(account);
}

Result<AdjustedAmounts> readAdjustments() {
  AdjustedAmounts adjusted;
  Table* b = table("BilSl");
  if (!b) return adjusted;
  Keep keep(b);
  BAHI_TRY(order(b, ""));
  BAHI_TRY(b->goTop());
  const int pdb = b->fieldPos("DBOOK"), pdd = b->fieldPos("DVDATE"), pdn = b->fieldPos("DVNO"), pcb = b->fieldPos("CBOOK"),
            pcd = b->fieldPos("CVDATE"), pcn = b->fieldPos("CVNO"), pa = b->fieldPos("ACCODE"), pm = b->fieldPos("AMOUNT");
  std::string key;
  while (!b->eof()) {
    const int64_t amount = unitsOf(b->rawField(pm), 2);
    makeAdjustmentKey(key, b->rawField(pdb), b->rawField(pdd), b->rawField(pdn), b->rawField(pa));
    adjusted[key] += amount;
    makeAdjustmentKey(key, b->rawField(pcb), b->rawField(pcd), b->rawField(pcn), b->rawField(pa));
    adjusted[key] += amount;
    BAHI_TRY(b->skip(1));
  }
  return adjusted;
}

// A posting row carries an open amount unless it was written without one (BALAMT and ADJAMT 0
// beside a non-zero amount): the bill rows of sales, tax and additions are never open items.
bool carriesOpenAmount(int64_t amount, int64_t adj, int64_t bal) { return !(bal == 0 && adj == 0 && amount != 0); }

// The open amount of a posting row as stored, and the adjustments made against it, in paise.
struct OpenAmount {
  uint32_t recno = 0;
  int64_t amount = 0, adjusted = 0, open = 0;  // AMOUNT, ADJAMT, BALAMT
  int64_t adjustments = 0;                     // the sum of the BilSl rows that name the row
};

// ADJAMT and BALAMT as stored. Most rows have nothing adjusted and their whole amount open, or no
// open amount at all, which their text shows: reading both numbers of every row took a sixth of
// the recomputation.
void readOpenAmount(std::string_view adjusted, std::string_view open, std::string_view amount, OpenAmount& r) {
  const bool noneAdjusted = adjusted.find_first_not_of(' ') == std::string_view::npos;
  if (noneAdjusted && open == amount) {
    r.open = r.amount;
  } else if (!noneAdjusted || open.find_first_not_of(' ') != std::string_view::npos) {
    r.adjusted = unitsOf(adjusted, 2);
    r.open = unitsOf(open, 2);
  }
}

// What the posting row's ADJAMT and BALAMT should be: the adjustments and what they leave open.
bool openAmountWrong(const OpenAmount& r) { return r.adjusted != r.adjustments || r.open != r.amount - r.adjustments; }

}  // namespace

Status UPDATE_OS() {
  Table* l = table("Ledger");
  if (!l) return OkStatus();
  Keep keep(l);
  postingUi().status("Updating Outstanding");
  Result<AdjustedAmounts> adjusted = readAdjustments();
  std::vector<Fix> fixes;
  Status st = adjusted.status();
  if (st.ok()) st = order(l, "");
  if (st.ok()) st = l->goTop();
  const int pb = l->fieldPos("BOOK"), pd = l->fieldPos("VDATE"), pn = l->fieldPos("VNO"), pa = l->fieldPos("ACT1"),
            pm = l->fieldPos("AMOUNT"), pj = l->fieldPos("ADJAMT"), pl = l->fieldPos("BALAMT");
  std::string key;
  while (st.ok() && !l->eof()) {
    OpenAmount r{l->recNo(), unitsOf(l->rawField(pm), 2), unitsOf(l->rawField(pj), 2), unitsOf(l->rawField(pl), 2)};
    if (carriesOpenAmount(r.amount, r.adjusted, r.open)) {
      makeAdjustmentKey(key, l->rawField(pb), l->rawField(pd), l->rawField(pn), l->rawField(pa));
      if (auto f = adjusted->find(key); f != adjusted->end()) r.adjustments = f->second;
      if (openAmountWrong(r)) {
        fixes.push_back({r.recno, pj, Decimal::fromUnits(r.adjustments, 2)});
        fixes.push_back({r.recno, pl, Decimal::fromUnits(r.amount - r.adjustments, 2)});
      }
    }
    st = l->skip(1);
  }
  if (st.ok()) st = rewriteRecords(l, fixes).status();
  postingUi().status("");
  return st;
}

// ---------------------------------------------------------------------------------------------
// The recomputation of all balances, in three steps: read what the balances are made of into
// plain structures, compute what must change, rewrite only that.

namespace {

// An account or an item: its record and its figures as stored.
struct Owner {
  uint32_t recno = 0;
  std::string group;        // accounts: GRPNO, trimmed
  Decimal opening, stored;  // YROPBAL and CURBAL, or OPQTY and CLQTY
};

// A row that adds to the balance of its owner (a posting of an account, a movement of an item):
// its place among the owner's rows, what it adds and the running balance it stores, in units of
// the balance field's decimals.
struct Row {
  uint64_t place = 0;  // placeOf
  uint32_t recno = 0;
  int64_t change = 0;  // debits and stock coming in add
  int64_t stored = 0;  // BALANCE
};

// A stored date (yyyymmdd) as the number yyyymmdd, which sorts as the date does; 0 when blank.
uint32_t dayOf(std::string_view date) {
  uint32_t day = 0;
  for (char c : date) {
    if (c < '0' || c > '9') return 0;
    day = day * 10 + static_cast<uint32_t>(c - '0');
  }
  return day;
}

// A row's place in its owner's tag is what the tag reads after the code, as stored: the date, the
// voucher number (three bytes), for movements the book; then the record number, as in the index.
// Sorting a quarter of a million rows by that text took three times as long as the plain scan of
// them, so it is kept as one number of the same order: the day, then the bytes.
uint64_t placeOf(uint32_t day, std::string_view number, char book) {
  uint64_t place = day;
  for (char c : number.substr(0, 3)) place = (place << 8) | static_cast<unsigned char>(c);
  return (place << 8) | static_cast<unsigned char>(book);
}

bool inTagOrder(const Row& a, const Row& b) { return a.place != b.place ? a.place < b.place : a.recno < b.recno; }

// Owners by their code as stored, the first record of a code standing for it: a code stored twice
// is one account for the tag walk, and the seek finds the first. Looking every row's code up in a
// hash table took a tenth of the recomputation, so a code of digits right-aligned in its field, as
// the masters write them, goes straight to a slot by its number; any other through the hash table.
class CodeIndex {
 public:
  // Adds a code; false when it is there already.
  bool add(std::string_view code, uint32_t owner) {
    if (const int n = number(code); n >= 0) {
      if (static_cast<size_t>(n) >= byNumber_.size()) byNumber_.resize(static_cast<size_t>(n) + 1, kNone);
      if (byNumber_[static_cast<size_t>(n)] != kNone) return false;
      byNumber_[static_cast<size_t>(n)] = owner;
      return true;
    }
    return other_.try_emplace(std::string(code), owner).second;
  }
  // The owner of a code, or kNone.
  uint32_t find(std::string_view code) const {
    if (const int n = number(code); n >= 0) return static_cast<size_t>(n) < byNumber_.size() ? byNumber_[static_cast<size_t>(n)] : kNone;
    auto it = other_.find(std::string(code));
    return it == other_.end() ? kNone : it->second;
  }
  static constexpr uint32_t kNone = UINT32_MAX;

 private:
  // Blanks, then digits without a leading zero, below a million: the code's number; else -1.
  static int number(std::string_view code) {
    size_t i = code.find_first_not_of(' ');
    if (i == std::string_view::npos || code.size() - i > 6 || (code[i] == '0' && i + 1 != code.size())) return -1;
    int n = 0;
    for (; i < code.size(); ++i) {
      if (code[i] < '0' || code[i] > '9') return -1;
      n = n * 10 + (code[i] - '0');
    }
    return n;
  }
  std::vector<uint32_t> byNumber_;
  std::unordered_map<std::string, uint32_t> other_;
};

// Everything the recomputation reads.
struct Books {
  std::vector<Owner> accounts, items;
  std::vector<std::vector<Row>> postings;   // by account: its rows of the year, in file order
  std::vector<std::vector<Row>> movements;  // by item: its rows of the year that move stock
  std::vector<OpenAmount> wrongOpenAmounts;  // posting rows whose ADJAMT or BALAMT is not what the adjustments make them
  struct Group {
    uint32_t recno = 0;
    std::string code;  // GRPNO, trimmed
    Decimal total, opening, accounts;  // GRPTOT, GRPOP, TOTAC
  };
  std::vector<Group> groups;
};

// The field numbers the changes are written to.
struct Fields {
  int postingBalance, adjusted, open, curbal, grptot, grpop, totac, movementBalance, clqty;
};

// The financial year, as days (dayOf).
struct Period {
  uint32_t from = 0, to = 0;
  bool holds(uint32_t day) const { return day != 0 && day >= from && day <= to; }
};

Status readOwners(Table* t, const char* codeField, const char* groupField, const char* openingField,
                  const char* storedField, std::vector<Owner>& owners, CodeIndex& index) {
  BAHI_TRY(order(t, ""));
  BAHI_TRY(t->goTop());
  const int pc = t->fieldPos(codeField), pg = groupField ? t->fieldPos(groupField) : 0, po = t->fieldPos(openingField),
            ps = t->fieldPos(storedField);
  while (!t->eof()) {
    if (index.add(t->rawField(pc), static_cast<uint32_t>(owners.size())))
      owners.push_back({t->recNo(), pg ? std::string(trimBothView(t->rawField(pg))) : std::string(), t->getNum(po), t->getNum(ps)});
    BAHI_TRY(t->skip(1));
  }
  return OkStatus();
}

Status readPostings(Table* l, const Period& year, const CodeIndex& accounts, const AdjustedAmounts& adjusted, Books& books,
                    const std::function<void(double)>& tell) {
  BAHI_TRY(order(l, ""));
  BAHI_TRY(l->goTop());
  books.postings.resize(books.accounts.size());
  const int pb = l->fieldPos("BOOK"), pd = l->fieldPos("VDATE"), pn = l->fieldPos("VNO"), pa = l->fieldPos("ACT1"),
            pc = l->fieldPos("DRCR"), pm = l->fieldPos("AMOUNT"), pbal = l->fieldPos("BALANCE"), pj = l->fieldPos("ADJAMT"),
            pl = l->fieldPos("BALAMT");
  const uint32_t total = l->lastRec().ok() ? *l->lastRec() : 0;
  std::string key;
  for (uint32_t n = 1; !l->eof(); ++n) {
    const int64_t amount = unitsOf(l->rawField(pm), 2);
    if (const uint32_t a = accounts.find(l->rawField(pa)); a != CodeIndex::kNone) {
      if (const uint32_t day = dayOf(l->rawField(pd)); year.holds(day))
        books.postings[a].push_back({placeOf(day, l->rawField(pn), ' '), l->recNo(), l->rawField(pc) == "D" ? amount : -amount,
                                     unitsOf(l->rawField(pbal), 2)});
    }
    OpenAmount r{l->recNo(), amount, 0, 0};
    readOpenAmount(l->rawField(pj), l->rawField(pl), l->rawField(pm), r);
    if (carriesOpenAmount(r.amount, r.adjusted, r.open)) {
      if (!adjusted.empty()) {
        makeAdjustmentKey(key, l->rawField(pb), l->rawField(pd), l->rawField(pn), l->rawField(pa));
        if (auto f = adjusted.find(key); f != adjusted.end()) r.adjustments = f->second;
      }
      // Each row's open amount is judged by itself as it is read: keeping the quarter of a million
      // right ones for the next step more than doubled the page faults of the recomputation.
      if (openAmountWrong(r)) books.wrongOpenAmounts.push_back(r);
    }
    BAHI_TRY(l->skip(1));
    if (n % 65536 == 0 && total) tell(0.05 + 0.5 * n / total);
  }
  return OkStatus();
}

// The items and their movements.
Status readStock(Table* it, Table* mv, const Period& year, Books& books) {
  CodeIndex items;
  BAHI_TRY(readOwners(it, "ITEMCODE", nullptr, "OPQTY", "CLQTY", books.items, items));
  BAHI_TRY(order(mv, ""));
  BAHI_TRY(mv->goTop());
  books.movements.resize(books.items.size());
  const int pi = mv->fieldPos("ITEMCODE"), pd = mv->fieldPos("VDATE"), pn = mv->fieldPos("VNO"), pbk = mv->fieldPos("BOOK"),
            pq = mv->fieldPos("QTY"), pb = mv->fieldPos("BALANCE");
  while (!mv->eof()) {
    const char book = mv->rawField(pbk)[0];
    // Rows of books without a stock direction (and of book C) move nothing.
    const char direction = book == 'C' ? 0 : stockDirection(book);
    const uint32_t i = items.find(mv->rawField(pi));
    if (const uint32_t day = dayOf(mv->rawField(pd)); i != CodeIndex::kNone && direction && year.holds(day)) {
      const int64_t qty = unitsOf(mv->rawField(pq), 3);
      books.movements[i].push_back(
          {placeOf(day, mv->rawField(pn), book), mv->recNo(), direction == 'P' ? qty : -qty, unitsOf(mv->rawField(pb), 3)});
    }
    BAHI_TRY(mv->skip(1));
  }
  return OkStatus();
}

Status readGroups(Table* grp, Books& books) {
  BAHI_TRY(order(grp, ""));
  BAHI_TRY(grp->goTop());
  const int pg = grp->fieldPos("GRPNO"), pt = grp->fieldPos("GRPTOT"), po = grp->fieldPos("GRPOP"), pn = grp->fieldPos("TOTAC");
  while (!grp->eof()) {
    books.groups.push_back({grp->recNo(), std::string(trimBothView(grp->rawField(pg))), grp->getNum(pt), grp->getNum(po),
                            grp->getNum(pn)});
    BAHI_TRY(grp->skip(1));
  }
  return OkStatus();
}

// What must change.
struct Changes {
  // Posting rows and movements, many: rewritten in place where the file lock can be had.
  std::vector<Fix> postings, movements;
  // Accounts, groups and items, a few: record by record.
  std::vector<Fix> accounts, groups, items;
  Decimal netDifference = Decimal::fromUnits(0, 2);
};

// Each owner's rows in tag order, the balance after each row; a row that stores another balance
// gets a change of its field. Returns each owner's balance after its last row.
std::vector<Decimal> runningBalances(const std::vector<Owner>& owners, std::vector<std::vector<Row>>& rowsByOwner,
                                     int decimals, int field, std::vector<Fix>& fixes) {
  std::vector<Decimal> closing;
  closing.reserve(owners.size());
  for (size_t o = 0; o < owners.size(); ++o) {
    std::vector<Row>& rows = rowsByOwner[o];
    // Rows entered in date order, the usual case, are in tag order already.
    if (!std::is_sorted(rows.begin(), rows.end(), inTagOrder)) std::sort(rows.begin(), rows.end(), inTagOrder);
    int64_t running = owners[o].opening.rescaled(decimals).units();
    for (const Row& r : rows) {
      running += r.change;
      if (running != r.stored) fixes.push_back({r.recno, field, Decimal::fromUnits(running, decimals)});
    }
    closing.push_back(Decimal::fromUnits(running, decimals));
  }
  return closing;
}

// The changes of the accounts' side: running balances and open amounts of the posting rows, the
// accounts' balances, the groups' totals.
void computeAccounts(Books& books, const Fields& f, Changes& ch) {
  const std::vector<Decimal> balances = runningBalances(books.accounts, books.postings, 2, f.postingBalance, ch.postings);
  for (const OpenAmount& r : books.wrongOpenAmounts) {
    ch.postings.push_back({r.recno, f.adjusted, Decimal::fromUnits(r.adjustments, 2)});
    ch.postings.push_back({r.recno, f.open, Decimal::fromUnits(r.amount - r.adjustments, 2)});
  }

  struct GroupTotal {
    Decimal total = Decimal::fromUnits(0, 2), opening = Decimal::fromUnits(0, 2);
    int accounts = 0;
  };
  std::map<std::string, GroupTotal> byGroup;
  for (size_t a = 0; a < books.accounts.size(); ++a) {
    const Owner& account = books.accounts[a];
    if (balances[a] != account.stored) ch.accounts.push_back({account.recno, f.curbal, balances[a]});
    ch.netDifference += balances[a] - account.opening;
    GroupTotal& g = byGroup[account.group];
    g.total += balances[a];
    g.opening += account.opening;
    ++g.accounts;
  }
  for (const Books::Group& g : books.groups) {
    auto t = byGroup.find(g.code);
    const GroupTotal want = t == byGroup.end() ? GroupTotal{} : t->second;
    if (g.total != want.total || g.opening != want.opening || g.accounts.truncated() != want.accounts) {
      ch.groups.push_back({g.recno, f.grptot, want.total});
      ch.groups.push_back({g.recno, f.grpop, want.opening});
      ch.groups.push_back({g.recno, f.totac, Decimal::fromInt(want.accounts)});
    }
  }
}

// The changes of the stock's side: running stock of the movements, the items' stock.
void computeStock(Books& books, const Fields& f, Changes& ch) {
  const std::vector<Decimal> stock = runningBalances(books.items, books.movements, 3, f.movementBalance, ch.movements);
  for (size_t i = 0; i < books.items.size(); ++i)
    if (stock[i] != books.items[i].stored) ch.items.push_back({books.items[i].recno, f.clqty, stock[i]});
}

// Many rows of one table, in file order: under the file lock in one pass over the file; when others
// hold records of the table, record by record under their locks. Returns the number of rows written.
Result<size_t> rewriteRows(Table* t, std::vector<Fix> fixes) {
  if (fixes.empty()) return size_t{0};
  std::sort(fixes.begin(), fixes.end(), [](const Fix& a, const Fix& b) { return a.recno != b.recno ? a.recno < b.recno : a.field < b.field; });
  if (Status locked = t->lockFile(); !locked.ok()) {
    if (locked.code() != Code::Locked) return locked;
    return rewriteRecords(t, fixes);
  }
  std::vector<Table::FieldChange> changes;
  changes.reserve(fixes.size());
  size_t rows = 0;
  for (size_t i = 0; i < fixes.size(); ++i) {
    changes.push_back({fixes[i].recno, fixes[i].field, Value(fixes[i].value)});
    rows += i == 0 || fixes[i].recno != fixes[i - 1].recno;
  }
  const Status st = t->rewriteInPlace(std::move(changes));
  const Status unlocked = t->unlockAll();
  BAHI_TRY(st);
  BAHI_TRY(unlocked);
  return rows;
}

}  // namespace

Result<RecomputeResult> recomputeAll(const std::function<void(double)>& progress) {
  Table* ac = table("Acmast");
  Table* grp = table("Group");
  Table* l = table("Ledger");
  Table* it = table("Item");
  Table* mv = table("ItmTr");
  if (!ac || !grp || !l || !it || !mv) return Status(Code::Invalid, "the company's tables are not open");
  // Without the company's year every posting would look outside it and every balance be rewritten
  // to its opening.
  if (S().OCOMPANY.XFYFROM.empty() || S().OCOMPANY.XFYTO.empty())
    return Status(Code::Invalid, "the company's financial year is not known");
  Keep k1(ac), k2(grp), k3(l), k4(it), k5(mv);
  const Period year{dayOf(S().OCOMPANY.XFYFROM.dtos()), dayOf(S().OCOMPANY.XFYTO.dtos())};
  auto tell = [&](double f) {
    if (progress) progress(f);
  };

  const Fields fields{l->fieldPos("BALANCE"), l->fieldPos("ADJAMT"), l->fieldPos("BALAMT"), ac->fieldPos("CURBAL"),
                      grp->fieldPos("GRPTOT"), grp->fieldPos("GRPOP"), grp->fieldPos("TOTAC"), mv->fieldPos("BALANCE"),
                      it->fieldPos("CLQTY")};
  Books books;
  Changes ch;
  // The stock's side touches nothing of the accounts' side, so it is read and computed on a second
  // thread while this one does the accounts' side: on one thread the recomputation took a quarter
  // longer. Only that thread touches Item and ItmTr and fills books.items, books.movements,
  // ch.movements and ch.items until it is joined; on every way out the future waits for it, before
  // the Keeps put the tables back.
  std::future<Status> stock = std::async(std::launch::async, [&]() -> Status {
    BAHI_TRY(readStock(it, mv, year, books));
    computeStock(books, fields, ch);
    return OkStatus();
  });

  // Read.
  CodeIndex accounts;
  BAHI_TRY(readOwners(ac, "ACCODE", "GRPNO", "YROPBAL", "CURBAL", books.accounts, accounts));
  tell(0.05);
  BAHI_ASSIGN_OR_RETURN(const AdjustedAmounts adjusted, readAdjustments());
  BAHI_TRY(readPostings(l, year, accounts, adjusted, books, tell));
  BAHI_TRY(readGroups(grp, books));
  tell(0.6);

  // Compute.
  computeAccounts(books, fields, ch);
  BAHI_TRY(stock.get());
  RecomputeResult res;
  res.accounts = books.accounts.size();
  res.items = books.items.size();
  res.netDifference = ch.netDifference;
  books = Books();
  tell(0.7);

  // Rewrite.
  BAHI_ASSIGN_OR_RETURN(const size_t postingRows, rewriteRows(l, std::move(ch.postings)));
  BAHI_TRY(rewriteRecords(ac, ch.accounts).status());
  BAHI_TRY(rewriteRecords(grp, ch.groups).status());
  BAHI_ASSIGN_OR_RETURN(const size_t movementRows, rewriteRows(mv, std::move(ch.movements)));
  BAHI_TRY(rewriteRecords(it, ch.items).status());
  res.rowsRewritten = postingRows + movementRows;
  tell(1.0);
  return res;
}

}  // namespace bahi::posting
