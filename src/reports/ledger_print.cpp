// The books as the ledger and the ledger summary read them: the accounts of a run, an account's
// opening balance and postings with the bill, voucher and narration behind each, and the summary's
// months. The printed pages are in ledger_print_text.cpp, the screens and the registry in
// ledger_print_screens.cpp.
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/text.h"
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
  // Held while an account is read, so its rows are those of whole vouchers.
  posting::SavesPaused still;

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
    const std::string no = std::to_string(p.vno);
    key.append(no.size() < 3 ? 3 - no.size() : 0, ' ');
    key += no;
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

namespace {
bool salesBook(char b) { return b == 'S' || b == 'T' || b == 's' || b == 't'; }
}  // namespace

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
  const bool vertical = d.o.layout == LedgerLayout::Vertical;
  const char b = p.book;
  bool bill = false, voucher = false, narration = false;
  if (vertical) {
    bill = salesBook(b) || (d.o.remarks && (b == 'P' || b == 'G'));
    narration = d.o.remarks;
  } else if (d.o.remarks) {
    bill = b == 'S' || b == 'P';
    voucher = b == 'A' || b == 'B';
    narration = true;
  }
  if (narration) {
    engine::Table& r = *d.remark.t;
    BAHI_TRY(r.seek(engine::Value(d.keyOf(p)), false));
    if (r.found()) {
      BAHI_ASSIGN_OR_RETURN(engine::Value v, r.get(d.pNarration));
      e.hasNarration = true;
      if (v.type() == 'C' || v.type() == 'M') e.narration = v.str();
    }
    // The vertical layout prints the cheque only in front of a narration.
    if (vertical && e.hasNarration && (b == 'A' || b == 'B')) voucher = true;
  }
  if (bill) {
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
