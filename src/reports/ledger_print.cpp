// The books as the ledger and the ledger summary read them: the accounts of a run, an account's
// opening balance and postings with the bill, voucher and narration behind each, and the summary's
// months. The printed pages are in ledger_print_text.cpp, the screens and the registry in
// ledger_print_screens.cpp.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>

#include "base/text.h"
#include "engine/cdx.h"
#include "engine/table.h"
#include "reports/ledger_print.h"
#include "session/session.h"
#include "ui/values.h"
#include "posting/save_log.h"

namespace bahi::reports {

namespace {

const Decimal kZero = Decimal::fromUnits(0, 2);

Status notOpen(const char* alias) { return Status(Code::NotFound, std::string("The ") + alias + " table is not open."); }
Status lacksField(const char* alias) { return Status(Code::Invalid, std::string("The ") + alias + " table lacks a field the ledger reads."); }

Status unknownAccount(const std::string& code) { return Status(Code::NotFound, "Undefined Account Code. " + trimBoth(code)); }

// A table of the books held for the run: selected with its position kept, put back at the end.
struct Held {
  std::optional<ui::AliasScope> scope;
  engine::Table* t = nullptr;
  Status hold(const char* alias, const char* tag) {
    scope.emplace(alias);
    if (!*scope) return notOpen(alias);
    t = scope->table();
    return t->setOrder(tag);
  }
};

// The group codes of the cash and bank books, trimmed; an unset one is none.
bool cashOrBankGroup(std::string_view group) {
  const TCompany& co = S().OCOMPANY;
  const std::string_view g = trimBothView(group);
  if (g.empty()) return false;
  for (const std::string* s : {&co.XCASH, &co.XBANK1, &co.XBANK2})
    if (trimBothView(*s) == g) return true;
  return false;
}

int64_t wholeNumber(engine::Table& t, int pos) { return t.getNum(pos).truncated(); }

// STR(VNO,3): the number right-aligned in three places, asterisks when it does not fit.
std::string vnoText(int vno) {
  const std::string no = std::to_string(vno);
  if (no.size() > 3) return "***";
  return std::string(3 - no.size(), ' ') + no;
}

bool salesBook(char b) { return b == 'S' || b == 'T' || b == 's' || b == 't'; }

constexpr uint16_t kNoSlot = 0xFFFF;
// The postings read into memory at a time, with what their vouchers print: a few megabytes.
uint32_t gBatchRows = 1u << 16;
constexpr size_t kBatchIndexCache = size_t(4) << 20;

}  // namespace

// ---------------------------------------------------------------- the accounts of a run

Result<std::string> LedgerSequence::START_LEGER() {
  codes_.clear();
  next_ = 0;
  Held ac;
  switch (options_.accounts) {
    case LedgerAccounts::Selected: {
      BAHI_TRY(ac.hold("Acmast", "AcCode"));
      for (const std::string& c : options_.codes) {
        const std::string code = padRight(c, 5);
        BAHI_TRY(ui::seekExact(*ac.t, engine::Value(code)));
        if (ac.t->found()) codes_.push_back(code);
      }
      break;
    }
    case LedgerAccounts::All:
    case LedgerAccounts::Group: {
      BAHI_TRY(ac.hold("Acmast", "GrpNo"));
      const int pc = ac.t->fieldPos("ACCODE"), pg = ac.t->fieldPos("GRPNO");
      if (!pc || !pg) return lacksField("Acmast");
      const bool all = options_.accounts == LedgerAccounts::All;
      const std::string group = padRight(options_.group, 3);
      if (all)
        BAHI_TRY(ac.t->goTop());
      else
        BAHI_TRY(ac.t->seek(engine::Value(group), true));
      while (!ac.t->eof()) {
        const std::string_view g = ac.t->rawField(pg);
        if (!all && g != group) break;
        // The cash and bank accounts have their own books; the first account of all is printed
        // whatever its group.
        if (!all || codes_.empty() || !cashOrBankGroup(g)) codes_.emplace_back(ac.t->rawField(pc));
        BAHI_TRY(ac.t->skip(1));
      }
      break;
    }
  }
  return SKIP_LEGER();
}

Result<std::string> LedgerSequence::SKIP_LEGER() {
  if (next_ >= codes_.size()) return std::string();
  return codes_[next_++];
}

// ---------------------------------------------------------------- an account's postings

struct LedgerBooks::Impl {
  explicit Impl(const LedgerOptions& o) : o(o) {}
  ~Impl() {
    if (cacheBefore) engine::CdxFile::setCacheLimit(cacheBefore);
  }
  // A batched run walks each index in key order and needs few of its pages at a time: the page
  // cache is kept small meanwhile (its size before, to put back).
  size_t cacheBefore = 0;
  const LedgerOptions& o;
  // Declared in the order they are held, so that they are put back in the reverse order.
  Held acmast, ledger, pstrn, rpdee, remark;
  int pAct1 = 0, pAct2 = 0, pBook = 0, pDate = 0, pVno = 0, pDrcr = 0, pAmount = 0, pAcName = 0;
  int pSeries = 0, pBillNo = 0, pPBillNo = 0, pCheque = 0, pBank = 0, pNarration = 0;
  // The contra accounts' names once read: a ledger names the same few accounts over and over.
  std::unordered_map<std::string, std::string> names;
  std::string code;  // the account being read
  std::string to;    // the period's last day as yyyymmdd ("" for the whole year)
  std::string key;
  // Held while an account (or a batch) is read, so its rows are those of whole vouchers.
  posting::SavesPaused still;

  // What the options print of a voucher of this book: its bill header, its receipt or payment row,
  // its narration; the vertical layout prints the cheque only in front of a narration.
  struct Needs {
    bool bill = false, voucher = false, narration = false, voucherWithNarration = false;
  };
  Needs needsOf(char b) const {
    Needs n;
    if (o.layout == LedgerLayout::Vertical) {
      n.bill = salesBook(b) || (o.remarks && (b == 'P' || b == 'G'));
      n.narration = o.remarks;
      n.voucherWithNarration = n.narration && (b == 'A' || b == 'B');
    } else if (o.remarks) {
      n.bill = b == 'S' || b == 'P';
      n.voucher = b == 'A' || b == 'B';
      n.narration = true;
    }
    return n;
  }

  // ---- the run read a batch of accounts at a time (prepare)
  struct Row {
    uint16_t slot = 0;
    char book = ' ', drcr = 'D';
    std::array<char, 5> act2{};
    std::array<char, 11> order{};  // DTOS(VDATE) + STR(VNO,3): the Act1 tag's order within an account
    uint32_t recno = 0;
    int vno = 0;
    Date date;
    Decimal amount;
  };
  struct Text {
    uint32_t at = 0, len = 0;
  };
  // What the other tables hold of one voucher of the batch.
  struct Found {
    std::array<char, 12> key{};
    bool narration = false, bill = false, voucher = false;
    Text narrationText, series, partyBillNo, bankName;
    int64_t billNo = 0, chequeNo = 0;
  };
  bool batched = false;
  std::vector<std::string> runCodes;                  // the run's accounts in order
  std::vector<uint16_t> runSlots;                     // each one's slot
  std::vector<std::string> slotCodes;                 // a slot's account
  std::unordered_map<std::string, uint16_t> slotOf;   // account -> slot
  std::vector<uint32_t> slotRows;                     // rows of each slot found by the first walk
  std::vector<uint16_t> recSlot;                      // record - 1 -> slot (kNoSlot: none)
  uint32_t walked = 0;                                // records of the first walk
  size_t started = 0;                                 // accounts started so far
  size_t batchEnd = 0;                                // the batch holds the run's accounts before this
  std::vector<char> inBatch;                          // per slot
  std::vector<Row> rows;                              // the batch's postings, account by account
  std::vector<std::pair<uint32_t, uint32_t>> range;   // per slot: its rows
  std::vector<Found> found;                           // by key
  std::string arena;                                  // the texts of found
  bool serving = false;                               // next() gives rows[cursor, cursorEnd)
  uint32_t cursor = 0, cursorEnd = 0;
  // An account with more postings than a batch holds is read in parts in its printing order: the
  // order of all its postings first, then each part's rows and vouchers as the printing reaches it.
  struct Place {
    std::array<char, 11> order{};
    uint32_t recno = 0;
  };
  std::vector<Place> places;  // the account's postings in order
  size_t placed = 0;          // places read into rows so far

  uint16_t slotFor(std::string_view act1) {
    key.assign(act1);
    auto it = slotOf.find(key);
    return it == slotOf.end() ? kNoSlot : it->second;
  }
  bool inPeriod(std::string_view date) const {
    return date >= yearFrom && (to.empty() || date <= to);
  }
  Text keep(std::string_view t) {
    Text x{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(t.size())};
    arena.append(t);
    return x;
  }
  std::string text(const Text& t) const { return arena.substr(t.at, t.len); }
  std::string yearFrom;  // XFYFROM as yyyymmdd

  Status addRow(engine::Table& l, uint16_t slot, uint32_t recno) {
    Row& r = rows.emplace_back();
    r.slot = slot;
    r.recno = recno;
    const std::string_view book = l.rawField(pBook), act2 = l.rawField(pAct2), date = l.rawField(pDate);
    r.book = book.empty() ? ' ' : book[0];
    r.drcr = l.rawField(pDrcr) == "D" ? 'D' : 'C';
    r.vno = static_cast<int>(wholeNumber(l, pVno));
    r.date = l.getDate(pDate);
    r.act2.fill(' ');
    std::copy_n(act2.begin(), std::min(act2.size(), r.act2.size()), r.act2.begin());
    r.order.fill(' ');
    std::copy_n(date.begin(), std::min<size_t>(date.size(), 8), r.order.begin());
    const std::string no = vnoText(r.vno);
    std::copy_n(no.begin(), 3, r.order.begin() + 8);
    r.amount = l.getNum(pAmount);
    return OkStatus();
  }

  Status loadBatch(size_t at);
  Status loadPart();
  Status lookUpAll();
  // The next row of the account, reading its next part when the last is used up; null after the last.
  Result<const Row*> nextRow() {
    if (cursor >= cursorEnd && placed < places.size()) {
      BAHI_TRY(loadPart());
      cursor = 0;
      cursorEnd = static_cast<uint32_t>(rows.size());
    }
    return cursor < cursorEnd ? &rows[cursor] : nullptr;
  }
  Status lookUp(Held& h, bool Needs::*what, const std::function<Status(engine::Table&, Found&)>& take);
  const Found* foundFor(const LedgerPosting& p) {
    const std::string& k = keyOf(p);
    if (k.size() != 12) return nullptr;
    auto it = std::lower_bound(found.begin(), found.end(), k, [](const Found& f, const std::string& x) {
      return std::memcmp(f.key.data(), x.data(), 12) < 0;
    });
    return it != found.end() && std::string_view(it->key.data(), it->key.size()) == k ? &*it : nullptr;
  }
  // What the batch's reads left resident of the files goes between batches.
  void releaseMemory() {
    for (Held* h : {&acmast, &ledger, &pstrn, &rpdee, &remark})
      if (h->t) h->t->releaseMemory();
  }

  // The account's name (forty characters), blanks when there is no such account.
  Result<const std::string*> nameOf(std::string_view c) {
    key.assign(c);
    auto it = names.find(key);
    if (it != names.end()) return &it->second;
    engine::Table& m = *acmast.t;
    BAHI_TRY(ui::seekExact(m, engine::Value(key)));
    std::string name = m.found() ? m.getStr(pAcName) : std::string(40, ' ');
    return &names.emplace(key, std::move(name)).first->second;
  }

  // BOOK + DTOS(VDATE) + STR(VNO,3), the key of the voucher tables' VNo tags.
  const std::string& keyOf(const LedgerPosting& p) {
    key.assign(1, p.book);
    key += p.date.dtos();
    key += vnoText(p.vno);
    return key;
  }
};

LedgerBooks::LedgerBooks(const LedgerOptions& options) : impl_(std::make_unique<Impl>(options)) {}
LedgerBooks::~LedgerBooks() = default;

Status LedgerBooks::open() {
  Impl& d = *impl_;
  BAHI_TRY(d.acmast.hold("Acmast", "AcCode"));
  BAHI_TRY(d.ledger.hold("Ledger", "Act1"));
  engine::Table& l = *d.ledger.t;
  d.pAct1 = l.fieldPos("ACT1"), d.pAct2 = l.fieldPos("ACT2"), d.pBook = l.fieldPos("BOOK"), d.pDate = l.fieldPos("VDATE"),
  d.pVno = l.fieldPos("VNO"), d.pDrcr = l.fieldPos("DRCR"), d.pAmount = l.fieldPos("AMOUNT");
  if (!d.pAct1 || !d.pAct2 || !d.pBook || !d.pDate || !d.pVno || !d.pDrcr || !d.pAmount) return lacksField("Ledger");
  engine::Table& a = *d.acmast.t;
  d.pAcName = a.fieldPos("ACNAME");
  for (const char* f : {"GRPNO", "YROPBAL", "ADD1", "ADD2", "CITY", "PAN"})
    if (!a.fieldPos(f)) return lacksField("Acmast");
  if (!d.pAcName) return lacksField("Acmast");
  // The vertical layout names the sales bills in every case; the rest only with remarks.
  if (d.o.remarks || d.o.layout == LedgerLayout::Vertical) {
    BAHI_TRY(d.pstrn.hold("PSTrn", "VNo"));
    d.pSeries = d.pstrn.t->fieldPos("BILLSERIES"), d.pBillNo = d.pstrn.t->fieldPos("BILLNO"),
    d.pPBillNo = d.pstrn.t->fieldPos("PBILLNO");
    if (!d.pSeries || !d.pBillNo || !d.pPBillNo) return lacksField("PSTrn");
  }
  if (d.o.remarks) {
    BAHI_TRY(d.rpdee.hold("RPDee", "VNo"));
    d.pCheque = d.rpdee.t->fieldPos("CHEQUENO"), d.pBank = d.rpdee.t->fieldPos("BANKNAME");
    if (!d.pCheque || !d.pBank) return lacksField("RPDee");
    BAHI_TRY(d.remark.hold("Remark", "VNo"));
    d.pNarration = d.remark.t->fieldPos("NARRATION");
    if (!d.pNarration) return lacksField("Remark");
  }
  return OkStatus();
}

Status LedgerBooks::start(const std::string& account, LedgerAccount& a) {
  Impl& d = *impl_;
  const std::string code = padRight(account, 5);
  engine::Table& m = *d.acmast.t;
  BAHI_TRY(ui::seekExact(m, engine::Value(code)));
  if (!m.found()) return unknownAccount(code);
  a.code = code;
  a.name = m.getStr(d.pAcName);
  a.group = m.getStr("GRPNO");
  a.add1 = trimBoth(m.getStr("ADD1"));
  a.add2 = trimBoth(m.getStr("ADD2"));
  a.city = trimBoth(m.getStr("CITY"));
  a.pan = trimBoth(m.getStr("PAN"));
  a.opening = m.getNum("YROPBAL");
  a.openingDate = d.o.periodical ? d.o.from : S().OCOMPANY.XFYFROM;
  a.entries.clear();
  d.names.emplace(code, a.name);
  d.serving = false;
  if (d.batched && d.started < d.runCodes.size() && d.runCodes[d.started] == code) {
    const size_t at = d.started++;
    if (at >= d.batchEnd) BAHI_TRY(d.loadBatch(at));
    const auto [first, end] = d.range[d.runSlots[at]];
    d.cursor = first;
    d.cursorEnd = end;
    d.serving = true;
    if (d.o.periodical) {
      while (true) {
        BAHI_ASSIGN_OR_RETURN(const Impl::Row* r, d.nextRow());
        if (!r || !(r->date < d.o.from)) break;
        if (r->drcr == 'D')
          a.opening += r->amount;
        else
          a.opening -= r->amount;
        ++d.cursor;
      }
    }
    return OkStatus();
  }
  // Saves wait while an account is read, not while the whole ledger prints.
  d.still.release();
  BAHI_TRY(d.still.hold());
  d.code = code;
  d.to = d.o.periodical ? d.o.to.dtos() : std::string();
  // Rows dated before the year are opening bills, in YROPBAL already.
  engine::Table& l = *d.ledger.t;
  BAHI_TRY(l.seek(engine::Value(code + S().OCOMPANY.XFYFROM.dtos()), true));
  if (d.o.periodical) {
    const std::string from = d.o.from.dtos();
    while (!l.eof() && l.rawField(d.pAct1) == code && l.rawField(d.pDate) < from) {
      if (l.rawField(d.pDrcr) == "D")
        a.opening += l.getNum(d.pAmount);
      else
        a.opening -= l.getNum(d.pAmount);
      BAHI_TRY(l.skip(1));
    }
  }
  return OkStatus();
}

Result<bool> LedgerBooks::next(LedgerPosting& p) {
  Impl& d = *impl_;
  if (d.serving) {
    BAHI_ASSIGN_OR_RETURN(const Impl::Row* row, d.nextRow());
    if (!row) return false;
    ++d.cursor;
    const Impl::Row& r = *row;
    p.book = r.book;
    p.drcr = r.drcr;
    p.vno = r.vno;
    p.date = r.date;
    p.act2 = r.act2;
    p.amount = r.amount;
    return true;
  }
  engine::Table& l = *d.ledger.t;
  if (l.eof() || l.rawField(d.pAct1) != d.code) return false;
  if (!d.to.empty() && l.rawField(d.pDate) > d.to) return false;
  const std::string_view book = l.rawField(d.pBook), act2 = l.rawField(d.pAct2);
  p.book = book.empty() ? ' ' : book[0];
  p.drcr = l.rawField(d.pDrcr) == "D" ? 'D' : 'C';
  p.vno = static_cast<int>(wholeNumber(l, d.pVno));
  p.date = l.getDate(d.pDate);
  p.act2.fill(' ');
  std::copy_n(act2.begin(), std::min(act2.size(), p.act2.size()), p.act2.begin());
  p.amount = l.getNum(d.pAmount);
  BAHI_TRY(l.skip(1));
  return true;
}

Status LedgerBooks::describe(const LedgerPosting& p, LedgerEntry& e) {
  Impl& d = *impl_;
  e.book = p.book;
  e.date = p.date;
  e.vno = p.vno;
  e.drcr = p.drcr;
  e.amount = p.amount;
  BAHI_ASSIGN_OR_RETURN(const std::string* name, d.nameOf(std::string_view(p.act2.data(), p.act2.size())));
  e.contra = *name;
  e.bill = e.voucher = e.hasNarration = false;
  e.billSeries.clear();
  e.billNo = e.chequeNo = 0;
  e.partyBillNo.clear();
  e.bankName.clear();
  e.narration.clear();
  // Only what the layout prints is read.
  const Impl::Needs n = d.needsOf(p.book);
  bool voucher = n.voucher;
  if (!n.bill && !n.voucher && !n.narration) return OkStatus();
  // A batch has looked its vouchers up already; a posting of an earlier part of a long account (the
  // T layout describes them after reading them all) is looked up on its own.
  if (const Impl::Found* f = d.serving ? d.foundFor(p) : nullptr) {
    if (n.narration && f->narration) {
      e.hasNarration = true;
      e.narration = d.text(f->narrationText);
      if (n.voucherWithNarration) voucher = true;
    }
    if (n.bill && f->bill) {
      e.bill = true;
      e.billSeries = d.text(f->series);
      e.billNo = f->billNo;
      e.partyBillNo = d.text(f->partyBillNo);
    }
    if (voucher && f->voucher) {
      e.voucher = true;
      e.chequeNo = f->chequeNo;
      e.bankName = d.text(f->bankName);
    }
    return OkStatus();
  }
  if (n.narration) {
    engine::Table& r = *d.remark.t;
    BAHI_TRY(r.seek(engine::Value(d.keyOf(p)), false));
    if (r.found()) {
      BAHI_ASSIGN_OR_RETURN(engine::Value v, r.get(d.pNarration));
      e.hasNarration = true;
      if (v.type() == 'C' || v.type() == 'M') e.narration = v.str();
    }
    if (e.hasNarration && n.voucherWithNarration) voucher = true;
  }
  if (n.bill) {
    engine::Table& t = *d.pstrn.t;
    BAHI_TRY(t.seek(engine::Value(d.keyOf(p)), false));
    if (t.found()) {
      e.bill = true;
      e.billSeries = t.getStr(d.pSeries);
      e.billNo = wholeNumber(t, d.pBillNo);
      e.partyBillNo = trimBoth(t.getStr(d.pPBillNo));
    }
  }
  if (voucher) {
    engine::Table& t = *d.rpdee.t;
    BAHI_TRY(t.seek(engine::Value(d.keyOf(p)), false));
    if (t.found()) {
      e.voucher = true;
      e.chequeNo = wholeNumber(t, d.pCheque);
      e.bankName = trimBoth(t.getStr(d.pBank));
    }
  }
  return OkStatus();
}

// ---------------------------------------------------------------- a run read a batch at a time

void LedgerBooks::setBatchRows(uint32_t rows) { gBatchRows = std::max<uint32_t>(rows, 1); }

Status LedgerBooks::prepare(const std::vector<std::string>& codes) {
  Impl& d = *impl_;
  d.batched = false;
  d.runCodes.clear();
  d.runSlots.clear();
  d.slotCodes.clear();
  d.slotOf.clear();
  for (const std::string& c : codes) {
    const std::string code = padRight(c, 5);
    auto [it, added] = d.slotOf.emplace(code, static_cast<uint16_t>(d.slotCodes.size()));
    if (added) d.slotCodes.push_back(code);
    d.runCodes.push_back(code);
    d.runSlots.push_back(it->second);
    // Past this many accounts each is read on its own.
    if (d.slotCodes.size() >= kNoSlot) return OkStatus();
  }
  // One account reads as well through the index.
  if (d.slotCodes.size() < 2) return OkStatus();
  if (!d.cacheBefore) {
    d.cacheBefore = engine::CdxFile::cacheLimit();
    engine::CdxFile::setCacheLimit(std::min(d.cacheBefore, kBatchIndexCache));
  }
  d.yearFrom = S().OCOMPANY.XFYFROM.dtos();
  d.to = d.o.periodical ? d.o.to.dtos() : std::string();
  // The first walk: whose posting each record is. Later batches read only their own records, and
  // those appended since.
  engine::Table& l = *d.ledger.t;
  BAHI_TRY(d.still.hold());
  BAHI_TRY(l.setOrder(0));
  BAHI_ASSIGN_OR_RETURN(const uint32_t n, l.lastRec());
  d.recSlot.assign(n, kNoSlot);
  d.slotRows.assign(d.slotCodes.size(), 0);
  for (uint32_t r = 1; r <= n; ++r) {
    BAHI_ASSIGN_OR_RETURN(const bool visible, l.goToAhead(r));
    if (!visible || !d.inPeriod(l.rawField(d.pDate))) continue;
    const uint16_t slot = d.slotFor(l.rawField(d.pAct1));
    if (slot == kNoSlot) continue;
    d.recSlot[r - 1] = slot;
    ++d.slotRows[slot];
  }
  d.walked = n;
  BAHI_TRY(l.setOrder("Act1"));
  d.still.release();
  d.started = d.batchEnd = 0;
  d.batched = true;
  return OkStatus();
}

Status LedgerBooks::Impl::loadBatch(size_t at) {
  // The accounts from this one on while their rows fit the batch (one at least).
  const size_t slots = slotCodes.size();
  inBatch.assign(slots, 0);
  uint64_t total = 0;
  size_t end = at, accounts = 0;
  for (; end < runCodes.size(); ++end) {
    const uint16_t s = runSlots[end];
    if (inBatch[s]) continue;
    if (accounts > 0 && total + slotRows[s] > gBatchRows) break;
    inBatch[s] = 1;
    ++accounts;
    total += slotRows[s];
  }
  batchEnd = end;
  const bool parts = total > gBatchRows;  // the batch's one account, read in parts
  rows.clear();
  places.clear();
  placed = 0;
  still.release();
  BAHI_TRY(still.hold());
  engine::Table& l = *ledger.t;
  BAHI_TRY(l.setOrder(0));
  auto take = [&](uint16_t s, uint32_t r) -> Status {
    if (!parts) return addRow(l, s, r);
    Place& x = places.emplace_back();
    x.recno = r;
    const std::string_view date = l.rawField(pDate);
    x.order.fill(' ');
    std::copy_n(date.begin(), std::min<size_t>(date.size(), 8), x.order.begin());
    const std::string no = vnoText(static_cast<int>(wholeNumber(l, pVno)));
    std::copy_n(no.begin(), 3, x.order.begin() + 8);
    return OkStatus();
  };
  for (uint32_t r = 1; r <= walked; ++r) {
    const uint16_t s = recSlot[r - 1];
    if (s == kNoSlot || !inBatch[s]) continue;
    BAHI_ASSIGN_OR_RETURN(const bool visible, l.goToAhead(r));
    // Postings are appended and deleted, never moved to another account; checked all the same.
    if (!visible || l.rawField(pAct1) != slotCodes[s] || !inPeriod(l.rawField(pDate))) continue;
    BAHI_TRY(take(s, r));
  }
  // Postings saved since the first walk.
  BAHI_ASSIGN_OR_RETURN(const uint32_t n, l.lastRec());
  for (uint32_t r = walked + 1; r <= n; ++r) {
    BAHI_ASSIGN_OR_RETURN(const bool visible, l.goToAhead(r));
    if (!visible || !inPeriod(l.rawField(pDate))) continue;
    const uint16_t s = slotFor(l.rawField(pAct1));
    if (s != kNoSlot && inBatch[s]) BAHI_TRY(take(s, r));
  }
  BAHI_TRY(l.setOrder("Act1"));
  range.assign(slots, {0, 0});
  if (parts) {
    // Saves wait until the account is printed, so that its parts are of one moment.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
      if (int c = std::memcmp(a.order.data(), b.order.data(), a.order.size()); c != 0) return c < 0;
      return a.recno < b.recno;
    });
    places.shrink_to_fit();
    BAHI_TRY(loadPart());
    range[runSlots[at]] = {0, static_cast<uint32_t>(rows.size())};
    return OkStatus();
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.slot != b.slot) return a.slot < b.slot;
    if (int c = std::memcmp(a.order.data(), b.order.data(), a.order.size()); c != 0) return c < 0;
    return a.recno < b.recno;
  });
  for (uint32_t i = 0; i < rows.size();) {
    uint32_t j = i;
    while (j < rows.size() && rows[j].slot == rows[i].slot) ++j;
    range[rows[i].slot] = {i, j};
    i = j;
  }
  BAHI_TRY(lookUpAll());
  still.release();
  return OkStatus();
}

// The next part of a long account: its rows read in record order, then put in printing order.
Status LedgerBooks::Impl::loadPart() {
  const size_t end = std::min(places.size(), placed + gBatchRows);
  std::vector<uint32_t> recnos;
  recnos.reserve(end - placed);
  for (size_t i = placed; i < end; ++i) recnos.push_back(places[i].recno);
  placed = end;
  std::sort(recnos.begin(), recnos.end());
  rows.clear();
  engine::Table& l = *ledger.t;
  BAHI_TRY(l.setOrder(0));
  for (uint32_t r : recnos) {
    BAHI_ASSIGN_OR_RETURN(const bool visible, l.goToAhead(r));
    if (!visible) continue;
    BAHI_TRY(addRow(l, 0, r));
  }
  BAHI_TRY(l.setOrder("Act1"));
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (int c = std::memcmp(a.order.data(), b.order.data(), a.order.size()); c != 0) return c < 0;
    return a.recno < b.recno;
  });
  return lookUpAll();
}

// What the other tables print of the vouchers of the rows read.
Status LedgerBooks::Impl::lookUpAll() {
  found.clear();
  arena.clear();
  for (const Row& r : rows) {
    const Needs n = needsOf(r.book);
    if (!n.bill && !n.voucher && !n.narration) continue;
    Found& f = found.emplace_back();
    f.key[0] = r.book;
    std::copy(r.order.begin(), r.order.end(), f.key.begin() + 1);
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return std::memcmp(a.key.data(), b.key.data(), a.key.size()) < 0; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Found& a, const Found& b) { return std::memcmp(a.key.data(), b.key.data(), a.key.size()) == 0; }),
              found.end());
  if (remark.t)
    BAHI_TRY(lookUp(remark, &Needs::narration, [&](engine::Table& t, Found& f) -> Status {
      BAHI_ASSIGN_OR_RETURN(engine::Value v, t.get(pNarration));
      f.narration = true;
      if (v.type() == 'C' || v.type() == 'M') f.narrationText = keep(v.str());
      return OkStatus();
    }));
  if (pstrn.t)
    BAHI_TRY(lookUp(pstrn, &Needs::bill, [&](engine::Table& t, Found& f) -> Status {
      f.bill = true;
      f.series = keep(t.rawField(pSeries));
      f.billNo = wholeNumber(t, pBillNo);
      f.partyBillNo = keep(trimBothView(t.rawField(pPBillNo)));
      return OkStatus();
    }));
  if (rpdee.t)
    BAHI_TRY(lookUp(rpdee, &Needs::voucher, [&](engine::Table& t, Found& f) -> Status {
      f.voucher = true;
      f.chequeNo = wholeNumber(t, pCheque);
      f.bankName = keep(trimBothView(t.rawField(pBank)));
      return OkStatus();
    }));
  releaseMemory();
  return OkStatus();
}

// Each voucher of the batch that needs it looked up in one table by its key: the record numbers
// from the index first, then the records read in record order. The first visible record of a key
// in the tag's order (the lowest record number among equal keys) is the one a seek finds.
Status LedgerBooks::Impl::lookUp(Held& h, bool Needs::*what, const std::function<Status(engine::Table&, Found&)>& take) {
  engine::Table& t = *h.t;
  std::vector<std::pair<uint32_t, uint32_t>> hits;  // record, voucher
  std::vector<uint32_t> recnos;
  for (uint32_t i = 0; i < found.size(); ++i) {
    Needs n = needsOf(found[i].key[0]);
    n.voucher = n.voucher || n.voucherWithNarration;
    if (!(n.*what)) continue;
    BAHI_TRY(t.recordsWithKey(std::string_view(found[i].key.data(), found[i].key.size()), recnos));
    for (uint32_t r : recnos) hits.emplace_back(r, i);
  }
  std::sort(hits.begin(), hits.end());
  const std::string tag = t.orderName();
  BAHI_TRY(t.setOrder(0));
  std::vector<char> done(found.size(), 0);
  for (const auto& [r, i] : hits) {
    if (done[i]) continue;
    BAHI_ASSIGN_OR_RETURN(const bool visible, t.goToAhead(r));
    if (!visible) continue;
    done[i] = 1;
    BAHI_TRY(take(t, found[i]));
  }
  return t.setOrder(tag);
}

Result<Decimal> GET_LEGRBAL(const std::string& account, const LedgerOptions& options) {
  LedgerOptions o = options;
  o.remarks = false;
  o.layout = LedgerLayout::T;  // nothing to look up
  LedgerBooks books(o);
  BAHI_TRY(books.open());
  LedgerAccount a;
  BAHI_TRY(books.start(account, a));
  return a.opening;
}

Result<LedgerAccount> readLedgerAccount(const std::string& account, const LedgerOptions& options) {
  LedgerBooks books(options);
  BAHI_TRY(books.open());
  LedgerAccount a;
  BAHI_TRY(books.start(account, a));
  LedgerPosting p;
  while (true) {
    BAHI_ASSIGN_OR_RETURN(bool more, books.next(p));
    if (!more) break;
    BAHI_TRY(books.describe(p, a.entries.emplace_back()));
  }
  return a;
}

// ---------------------------------------------------------------- the ledger summary's rows

namespace {

Result<SummaryAccount> summaryOf(engine::Table& m, engine::Table& l) {
  const TCompany& co = S().OCOMPANY;
  SummaryAccount s;
  s.code = m.getStr("ACCODE");
  s.name = m.getStr("ACNAME");
  s.opening = m.getNum("YROPBAL");
  s.debit = s.credit = kZero;
  // The months of the year, one after another from the first day's month to the last day's.
  for (int y = co.XFYFROM.year(), mo = co.XFYFROM.month();
       y < co.XFYTO.year() || (y == co.XFYTO.year() && mo <= co.XFYTO.month());) {
    s.months.push_back({y, mo, kZero, kZero, kZero});
    if (++mo > 12) mo = 1, ++y;
  }
  const int pa = l.fieldPos("ACT1"), pd = l.fieldPos("VDATE"), pc = l.fieldPos("DRCR"), pm = l.fieldPos("AMOUNT");
  if (!pa || !pd || !pc || !pm) return lacksField("Ledger");
  BAHI_TRY(l.seek(engine::Value(s.code + co.XFYFROM.dtos()), true));
  size_t at = 0;
  while (!l.eof() && l.rawField(pa) == s.code) {
    const Date d = l.getDate(pd);
    while (at < s.months.size() && (s.months[at].year < d.year() || (s.months[at].year == d.year() && s.months[at].month < d.month())))
      ++at;
    if (at >= s.months.size()) break;  // after the year
    if (s.months[at].year == d.year() && s.months[at].month == d.month()) {
      if (l.rawField(pc) == "D")
        s.months[at].debit += l.getNum(pm);
      else
        s.months[at].credit += l.getNum(pm);
    }
    BAHI_TRY(l.skip(1));
  }
  Decimal balance = s.opening;
  for (SummaryMonth& mo : s.months) {
    balance += mo.debit - mo.credit;
    mo.balance = balance;
    s.debit += mo.debit;
    s.credit += mo.credit;
  }
  s.closing = balance;
  return s;
}

}  // namespace

Result<std::vector<SummaryAccount>> summaryLedgerRows(const SummaryOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  std::vector<SummaryAccount> out;
  if (!o.account.empty()) {
    Held ac;
    BAHI_TRY(ac.hold("Acmast", "AcCode"));
    const std::string code = padRight(o.account, 5);
    BAHI_TRY(ui::seekExact(*ac.t, engine::Value(code)));
    if (!ac.t->found()) return Status(Code::Invalid, "Undefined Account Code. " + trimBoth(o.account));
    Held l;
    BAHI_TRY(l.hold("Ledger", "Act1"));
    BAHI_ASSIGN_OR_RETURN(SummaryAccount s, summaryOf(*ac.t, *l.t));
    out.push_back(std::move(s));
    return out;
  }
  const std::string code = padRight(o.group, 3);
  {
    Held group;
    BAHI_TRY(group.hold("Group", "GrpNo"));
    BAHI_TRY(ui::seekExact(*group.t, engine::Value(code)));
    if (!group.t->found()) return Status(Code::Invalid, "Undefined Group Code. " + trimBoth(o.group));
  }
  Held ac;
  BAHI_TRY(ac.hold("Acmast", "GrpNo"));
  Held l;
  BAHI_TRY(l.hold("Ledger", "Act1"));
  BAHI_TRY(ac.t->seek(engine::Value(code), true));
  while (!ac.t->eof() && ac.t->getStr("GRPNO") == code) {
    BAHI_ASSIGN_OR_RETURN(SummaryAccount s, summaryOf(*ac.t, *l.t));
    out.push_back(std::move(s));
    BAHI_TRY(ac.t->skip(1));
  }
  return out;
}

}  // namespace bahi::reports
