#include "posting/recompute.h"

#include <algorithm>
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

// Writes new values into fields of records one record at a time, each under its own lock, in the
// order given; neighbouring changes of one record go under one lock. A record whose lock the user
// gave up on (lockRow has asked) keeps its values; a failed write stops and is returned. Returns
// how many groups of neighbouring changes were written.
Result<size_t> rewriteRecords(Table* t, const std::vector<Table::FieldChange>& changes) {
  size_t written = 0;
  for (size_t i = 0; i < changes.size();) {
    const uint32_t recno = changes[i].recno;
    size_t end = i;
    while (end < changes.size() && changes[end].recno == recno) ++end;
    if (lockRow(t, recno)) {
      Status st = t->goTo(recno);
      for (size_t k = i; k < end && st.ok(); ++k) st = t->put(changes[k].field, changes[k].value);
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
      if (l->getNum(pb) != running) BAHI_TRY(rewriteRecords(l, {{rows[i], pb, Value(running)}}).status());
      progress.step(i + 1, rows.size());
    }
  }
  BAHI_TRY(rewriteRecords(ac, {{acRec, ac->fieldPos("CURBAL"), Value(running)}}).status());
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
      if (mv->getNum(pb) != running) BAHI_TRY(rewriteRecords(mv, {{rows[i], pb, Value(running)}}).status());
      progress.step(i + 1, rows.size());
    }
  }
  BAHI_TRY(rewriteRecords(it, {{itRec, it->fieldPos("CLQTY"), Value(running)}}).status());
  return running;
}

namespace {

// Adjusted amounts by posting row, from every BilSl row: both sides of each adjustment count. The
// key of a row is the bytes of its book, date, number and account as the rows store them.
using AdjustedAmounts = std::unordered_map<std::string, Decimal>;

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
    const Decimal amount = b->getNum(pm);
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
bool carriesOpenAmount(const Decimal& amount, const Decimal& adj, const Decimal& bal) {
  return !(bal.isZero() && adj.isZero() && !amount.isZero());
}

// The open amount of a posting row as stored, and the adjustments made against it.
struct OpenAmount {
  uint32_t recno = 0;
  Decimal amount, adjusted, open;  // AMOUNT, ADJAMT, BALAMT
  Decimal adjustments;             // the sum of the BilSl rows that name the row
};

// What the posting row's ADJAMT and BALAMT should be: the adjustments and what they leave open.
bool openAmountWrong(const OpenAmount& r) { return r.adjusted != r.adjustments || r.open != r.amount - r.adjustments; }

}  // namespace

Status UPDATE_OS() {
  Table* l = table("Ledger");
  if (!l) return OkStatus();
  Keep keep(l);
  postingUi().status("Updating Outstanding");
  Result<AdjustedAmounts> adjusted = readAdjustments();
  std::vector<Table::FieldChange> fixes;
  Status st = adjusted.status();
  if (st.ok()) st = order(l, "");
  if (st.ok()) st = l->goTop();
  const int pb = l->fieldPos("BOOK"), pd = l->fieldPos("VDATE"), pn = l->fieldPos("VNO"), pa = l->fieldPos("ACT1"),
            pm = l->fieldPos("AMOUNT"), pj = l->fieldPos("ADJAMT"), pl = l->fieldPos("BALAMT");
  std::string key;
  while (st.ok() && !l->eof()) {
    OpenAmount r{l->recNo(), l->getNum(pm), l->getNum(pj), l->getNum(pl), {}};
    if (carriesOpenAmount(r.amount, r.adjusted, r.open)) {
      makeAdjustmentKey(key, l->rawField(pb), l->rawField(pd), l->rawField(pn), l->rawField(pa));
      if (auto f = adjusted->find(key); f != adjusted->end()) r.adjustments = f->second;
      if (openAmountWrong(r)) {
        fixes.push_back({r.recno, pj, Value(r.adjustments)});
        fixes.push_back({r.recno, pl, Value(r.amount - r.adjustments)});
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
// its place among the owner's rows, what it adds, and the running balance it stores. The place is
// what the owner's tag reads after the code, as stored (the date as yyyymmdd, the voucher number,
// for movements the book), and then the record number, as in the index.
struct Row {
  std::string place;
  uint32_t recno = 0;
  Decimal change;  // debits and stock coming in add
  Decimal stored;  // BALANCE
};

bool inTagOrder(const Row& a, const Row& b) { return a.place != b.place ? a.place < b.place : a.recno < b.recno; }

// Owners found by their code as stored, the first record of a code standing for it: a code stored
// twice is one account for the tag walk, and the seek finds the first.
using CodeIndex = std::unordered_map<std::string, uint32_t>;

// Everything the recomputation reads.
struct Books {
  std::vector<Owner> accounts, items;
  std::vector<std::vector<Row>> postings;   // by account: its rows of the year, in file order
  std::vector<std::vector<Row>> movements;  // by item: its rows of the year that move stock
  std::vector<OpenAmount> openAmounts;      // posting rows that carry an open amount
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

// The financial year, as dates are stored (yyyymmdd).
struct Period {
  std::string from, to;
  bool holds(std::string_view date) const { return date.front() != ' ' && date >= from && date <= to; }
};

Status readOwners(Table* t, const char* codeField, const char* groupField, const char* openingField,
                  const char* storedField, std::vector<Owner>& owners, CodeIndex& index) {
  BAHI_TRY(order(t, ""));
  BAHI_TRY(t->goTop());
  const int pc = t->fieldPos(codeField), pg = groupField ? t->fieldPos(groupField) : 0, po = t->fieldPos(openingField),
            ps = t->fieldPos(storedField);
  while (!t->eof()) {
    if (index.try_emplace(std::string(t->rawField(pc)), static_cast<uint32_t>(owners.size())).second)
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
  std::string code, key;
  for (uint32_t n = 1; !l->eof(); ++n) {
    const Decimal amount = l->getNum(pm);
    code.assign(l->rawField(pa));
    if (auto a = accounts.find(code); a != accounts.end() && year.holds(l->rawField(pd))) {
      Row r{std::string(l->rawField(pd)), l->recNo(), l->rawField(pc) == "D" ? amount : -amount, l->getNum(pbal)};
      r.place.append(l->rawField(pn));
      books.postings[a->second].push_back(std::move(r));
    }
    OpenAmount r{l->recNo(), amount, l->getNum(pj), l->getNum(pl), {}};
    if (carriesOpenAmount(r.amount, r.adjusted, r.open)) {
      if (!adjusted.empty()) {
        makeAdjustmentKey(key, l->rawField(pb), l->rawField(pd), l->rawField(pn), l->rawField(pa));
        if (auto f = adjusted.find(key); f != adjusted.end()) r.adjustments = f->second;
      }
      books.openAmounts.push_back(r);
    }
    BAHI_TRY(l->skip(1));
    if (n % 65536 == 0 && total) tell(0.05 + 0.5 * n / total);
  }
  return OkStatus();
}

Status readMovements(Table* mv, const Period& year, const CodeIndex& items, Books& books) {
  BAHI_TRY(order(mv, ""));
  BAHI_TRY(mv->goTop());
  books.movements.resize(books.items.size());
  const int pi = mv->fieldPos("ITEMCODE"), pd = mv->fieldPos("VDATE"), pn = mv->fieldPos("VNO"), pbk = mv->fieldPos("BOOK"),
            pq = mv->fieldPos("QTY"), pb = mv->fieldPos("BALANCE");
  std::string code;
  while (!mv->eof()) {
    code.assign(mv->rawField(pi));
    const char book = mv->rawField(pbk)[0];
    // Rows of books without a stock direction (and of book C) move nothing.
    const char direction = book == 'C' ? 0 : stockDirection(book);
    if (auto i = items.find(code); i != items.end() && direction && year.holds(mv->rawField(pd))) {
      const Decimal qty = mv->getNum(pq);
      Row r{std::string(mv->rawField(pd)), mv->recNo(), direction == 'P' ? qty : -qty, mv->getNum(pb)};
      r.place.append(mv->rawField(pn)).append(mv->rawField(pbk));
      books.movements[i->second].push_back(std::move(r));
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
  std::vector<Table::FieldChange> postings, movements;
  size_t postingRows = 0, movementRows = 0;  // rows whose running balance or open amount is wrong
  // Accounts, groups and items, a few: record by record.
  std::vector<Table::FieldChange> accounts, groups, items;
  Decimal netDifference = Decimal::fromUnits(0, 2);
};

// Each owner's rows in tag order, the balance after each row; a row that stores another balance
// gets a change of its field. Returns each owner's balance after its last row.
std::vector<Decimal> runningBalances(const std::vector<Owner>& owners, std::vector<std::vector<Row>>& rowsByOwner,
                                     int field, std::vector<Table::FieldChange>& changes, size_t& rowsChanged) {
  std::vector<Decimal> closing;
  closing.reserve(owners.size());
  for (size_t o = 0; o < owners.size(); ++o) {
    std::vector<Row>& rows = rowsByOwner[o];
    // Rows entered in date order, the usual case, are in tag order already.
    if (!std::is_sorted(rows.begin(), rows.end(), inTagOrder)) std::sort(rows.begin(), rows.end(), inTagOrder);
    Decimal running = owners[o].opening;
    for (const Row& r : rows) {
      running += r.change;
      if (running != r.stored) {
        changes.push_back({r.recno, field, Value(running)});
        ++rowsChanged;
      }
    }
    closing.push_back(running);
  }
  return closing;
}

Changes compute(Books& books, const Fields& f) {
  Changes ch;
  const std::vector<Decimal> balances = runningBalances(books.accounts, books.postings, f.postingBalance, ch.postings, ch.postingRows);
  for (const OpenAmount& r : books.openAmounts)
    if (openAmountWrong(r)) {
      ch.postings.push_back({r.recno, f.adjusted, Value(r.adjustments)});
      ch.postings.push_back({r.recno, f.open, Value(r.amount - r.adjustments)});
      ++ch.postingRows;
    }

  struct GroupTotal {
    Decimal total = Decimal::fromUnits(0, 2), opening = Decimal::fromUnits(0, 2);
    int accounts = 0;
  };
  std::map<std::string, GroupTotal> byGroup;
  for (size_t a = 0; a < books.accounts.size(); ++a) {
    const Owner& account = books.accounts[a];
    if (balances[a] != account.stored) ch.accounts.push_back({account.recno, f.curbal, Value(balances[a])});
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
      ch.groups.push_back({g.recno, f.grptot, Value(want.total)});
      ch.groups.push_back({g.recno, f.grpop, Value(want.opening)});
      ch.groups.push_back({g.recno, f.totac, Value::number(want.accounts)});
    }
  }

  const std::vector<Decimal> stock = runningBalances(books.items, books.movements, f.movementBalance, ch.movements, ch.movementRows);
  for (size_t i = 0; i < books.items.size(); ++i)
    if (stock[i] != books.items[i].stored) ch.items.push_back({books.items[i].recno, f.clqty, Value(stock[i])});
  return ch;
}

// Many rows of one table: under the file lock, in one pass over the file. When others hold records
// of the table, record by record under their locks. Returns the number of rows written.
Result<size_t> rewriteRows(Table* t, std::vector<Table::FieldChange> changes, size_t rows) {
  if (changes.empty()) return size_t{0};
  if (Status locked = t->lockFile(); !locked.ok()) {
    if (locked.code() != Code::Locked) return locked;
    return rewriteRecords(t, changes);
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
  Keep k1(ac), k2(grp), k3(l), k4(it), k5(mv);
  const Period year{S().OCOMPANY.XFYFROM.dtos(), S().OCOMPANY.XFYTO.dtos()};
  auto tell = [&](double f) {
    if (progress) progress(f);
  };

  // Read.
  Books books;
  CodeIndex accounts, items;
  BAHI_TRY(readOwners(ac, "ACCODE", "GRPNO", "YROPBAL", "CURBAL", books.accounts, accounts));
  tell(0.05);
  BAHI_ASSIGN_OR_RETURN(const AdjustedAmounts adjusted, readAdjustments());
  BAHI_TRY(readPostings(l, year, accounts, adjusted, books, tell));
  BAHI_TRY(readGroups(grp, books));
  BAHI_TRY(readOwners(it, "ITEMCODE", nullptr, "OPQTY", "CLQTY", books.items, items));
  BAHI_TRY(readMovements(mv, year, items, books));
  tell(0.6);

  // Compute.
  const Fields fields{l->fieldPos("BALANCE"), l->fieldPos("ADJAMT"), l->fieldPos("BALAMT"), ac->fieldPos("CURBAL"),
                      grp->fieldPos("GRPTOT"), grp->fieldPos("GRPOP"), grp->fieldPos("TOTAC"), mv->fieldPos("BALANCE"),
                      it->fieldPos("CLQTY")};
  Changes ch = compute(books, fields);
  RecomputeResult res;
  res.accounts = books.accounts.size();
  res.items = books.items.size();
  res.netDifference = ch.netDifference;
  books = Books();
  tell(0.7);

  // Rewrite.
  BAHI_ASSIGN_OR_RETURN(const size_t postingRows, rewriteRows(l, std::move(ch.postings), ch.postingRows));
  BAHI_TRY(rewriteRecords(ac, ch.accounts).status());
  BAHI_TRY(rewriteRecords(grp, ch.groups).status());
  BAHI_ASSIGN_OR_RETURN(const size_t movementRows, rewriteRows(mv, std::move(ch.movements), ch.movementRows));
  BAHI_TRY(rewriteRecords(it, ch.items).status());
  res.rowsRewritten = postingRows + movementRows;
  tell(1.0);
  return res;
}

}  // namespace bahi::posting
