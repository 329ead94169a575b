/*
 * Matches a party's vouchers against each other, so that a payment can settle particular bills. A
 * list is built from the open ledger rows of the other side and from what this voucher has already
 * settled; the user marks entries until the amount is used up; saving writes a BilSl row for a
 * marked entry and moves the amounts in Ledger. A BilSl row names one debit and one credit
 * voucher, so building, saving and deleting must agree on the side of each. Saving only adds to
 * the adjusted amounts and does not look for earlier rows.
 */
#include "posting/billwise.h"

#include <algorithm>

#include "base/text.h"
#include "session/session.h"
#include "posting/posting_internal.h"

namespace bahi::posting {

using engine::Table;
using engine::Value;
using namespace detail;

namespace {

bool isBillBook(char b) { return kindOf(b) == VoucherKind::Bill; }
bool isEntryBook(char b) { return kindOf(b) == VoucherKind::Entry; }

std::string str5(int64_t n) {
  std::string s = std::to_string(n);
  return s.size() >= 5 ? s : std::string(5 - s.size(), ' ') + s;
}

// Document reference of a bill (PSTrn positioned on it).
std::string billRef(Table* ps, char book) {
  // The first group shows series and number, such as "A-   42", or just the padded number when the
  // series is blank; the second shows PBILLNO as stored.
  switch (book) {
    case 'S': case 'T': case 's': case 't': case 'g': {
      std::string series = trimBoth(ps->getStr("BILLSERIES"));
      return series + (series.empty() ? "" : "-") + str5(ps->getNum("BILLNO").truncated());
    }
    case 'P': case 'p': case 'G': return ps->getStr("PBILLNO");
    default: return "";
  }
}

// Moves ADJAMT and BALAMT of the party's rows of a voucher by `change`; returns the side of the
// last row seen ('D'/'C', 0 when none) and whether every row could be locked.
char moveAdjusted(const VoucherKey& key, const std::string& party, const Decimal& change, bool& ok) {
  Table* l = table("Ledger");
  char side = 0;
  if (!l) return side;
  for (uint32_t r : partyRowsOf(l, key, party)) {
    // The amounts are read only once the row is locked, so the sum does not start from a figure
    // another user is changing. A row that fails clears ok, and the rest are still done.
    if (!lockRow(l, r) || !l->goTo(r).ok()) {
      ok = false;
      continue;
    }
    side = l->getStr("DRCR") == "C" ? 'C' : 'D';
    const Decimal adj = l->getNum("ADJAMT") + change;
    // BALAMT is worked out afresh from AMOUNT, which keeps the three in step: AMOUNT 1000 with
    // ADJAMT 300 and a change of 200 gives 500 and 500; a change of -200 then leads back to 300
    // and 700.
    if (!l->put("ADJAMT", Value(adj)).ok() || !l->put("BALAMT", Value(l->getNum("AMOUNT") - adj)).ok()) ok = false;
    if (!l->unlockRecord(r).ok()) ok = false;
  }
  return side;
}

}  // namespace

std::string BOOK_DRCR(char book) {
  switch (book) {
    case 'B': case 'S': return "D";
    case 'P': case 'A': return "C";
    // Empty means that the book alone does not fix the side; SAVE_BILL_SEL then takes it from the
    // ledger rows.
    default: return "";
  }
}

bool isCashOrBank(const std::string& account) {
  const std::string g = trimBoth(RET_GROUP(account));
  if (g.empty()) return false;
  const TCompany& c = S().OCOMPANY;
  for (const std::string* s : {&c.XCASH, &c.XBANK1, &c.XBANK2})
    if (!trimBoth(*s).empty() && trimBoth(*s) == g) return true;
  return false;
}

// sideToMatch is the side of the bills wanted, opposite to this voucher's own: 'D' when this
// voucher is the credit.
BillList buildBillList(const std::string& party, char book, Date date, int no, char sideToMatch) {
  BillList list;
  Table* l = table("Ledger");
  Table* ps = table("PSTrn");
  Table* rp = table("RPDee");
  Table* bs = table("BilSl");
  if (!l || !ps || !rp || !bs) return list;
  if (isCashOrBank(party)) return list;
  Keep k1(l), k2(ps), k3(rp), k4(bs);
  const std::string code = padRight(party, 5);
  const VoucherKey self{book, date, no};
  const std::string side(1, sideToMatch);

  // Open items of the side to match.
  if (order(l, "Act1Drcr").ok() && l->seek(Value(code + side), false).ok() && l->found()) {
    std::vector<std::pair<uint32_t, BillEntry>> found;
    while (!l->eof() && l->getStr("ACT1") == code && l->getStr("DRCR") == side) {
      VoucherKey k{l->getStr("BOOK")[0], l->getDate("VDATE"), static_cast<int>(l->getNum("VNO").truncated())};
      const Decimal bal = l->getNum("BALAMT");
      // A voucher is not offered against itself, and rows with nothing left open stay out; bills
      // this voucher settled in full come back in the second step.
      if (!(k == self) && bal > Decimal::fromUnits(0, 2)) {
        BillEntry e;
        e.docAmount = l->getNum("AMOUNT");
        e.balance = bal;
        e.adjusted = Decimal::fromUnits(0, 2);
        e.other = k;
        list.push_back(e);
      }
      if (!l->skip(1).ok()) break;
    }
    for (auto& e : list) {
      if (!isBillBook(e.other.book)) continue;
      auto rows = rowsOf(ps, e.other);
      if (!rows.empty() && ps->goTo(rows.front()).ok()) e.ref = billRef(ps, e.other.book);
    }
  }

  // Adjustments already recorded for this voucher.
  const bool thisIsCredit = sideToMatch == 'D';
  // A credit voucher stands in the CBOOK, CVDATE and CVNO fields, so its partners are read from
  // DBOOK, DVDATE and DVNO, and the other way round for a debit.
  auto rows = thisIsCredit ? rowsOf(bs, self, "CVNo", "CBOOK", "CVDATE", "CVNO") : rowsOf(bs, self, "DVNo", "DBOOK", "DVDATE", "DVNO");
  struct Found {
    VoucherKey other;
    Decimal amount;
  };
  std::vector<Found> recorded;
  for (uint32_t r : rows) {
    if (!bs->goTo(r).ok() || bs->getStr("ACCODE") != code) continue;
    VoucherKey k = thisIsCredit ? VoucherKey{bs->getStr("DBOOK")[0], bs->getDate("DVDATE"), static_cast<int>(bs->getNum("DVNO").truncated())}
                                : VoucherKey{bs->getStr("CBOOK")[0], bs->getDate("CVDATE"), static_cast<int>(bs->getNum("CVNO").truncated())};
    recorded.push_back({k, bs->getNum("AMOUNT")});
  }
  for (const auto& f : recorded) {
    Decimal docAmount;
    std::string ref;
    bool partyMatches = false;
    if (isBillBook(f.other.book)) {
      for (uint32_t r : rowsOf(ps, f.other)) {
        if (!ps->goTo(r).ok() || ps->getStr("ACCODE") != code) continue;
        partyMatches = true;
        docAmount = ps->getNum("TOTAMT");
        ref = billRef(ps, f.other.book);
        break;
      }
    } else if (isEntryBook(f.other.book)) {
      for (uint32_t r : rowsOf(rp, f.other)) {
        if (!rp->goTo(r).ok() || rp->getStr("ACCODE") != code) continue;
        partyMatches = true;
        docAmount = rp->getNum("AMOUNT");
        std::string no = trimBoth(std::to_string(rp->getNum("DOCNO").truncated()));
        ref = rp->getStr("DOCSERIES") + "-" + no;
        break;
      }
    }
    if (!partyMatches) continue;
    auto same = std::find_if(list.begin(), list.end(), [&](const BillEntry& e) { return e.other == f.other; });
    if (same != list.end()) {
      // The open balance already lacks what this voucher took, so it is added back: a bill of 1000
      // with 300 settled here and 200 elsewhere has 500 open and is listed with balance 800, of
      // which 300 is adjusted.
      same->balance += f.amount;
      same->adjusted += f.amount;
      same->marked = true;
    } else {
      // The bill was not among the open ones, so the amount this voucher took is also the most it
      // can take again.
      BillEntry e;
      e.marked = true;
      e.ref = ref;
      e.docAmount = docAmount;
      e.balance = f.amount;
      e.adjusted = f.amount;
      e.other = f.other;
      list.push_back(e);
    }
  }
  // Oldest first; entries of one date keep their order, open ones ahead of those added from the
  // recorded rows.
  std::stable_sort(list.begin(), list.end(), [](const BillEntry& a, const BillEntry& b) { return a.other.date < b.other.date; });
  return list;
}

Decimal selectedTotal(const BillList& list) {
  Decimal t = Decimal::fromUnits(0, 2);
  for (const auto& e : list)
    if (e.marked) t += e.adjusted;
  return t;
}

std::string toggleBillEntry(BillList& list, size_t index, const Decimal& amount) {
  if (index >= list.size()) return "";
  BillEntry& e = list[index];
  if (e.marked) {
    e.marked = false;
    e.adjusted = Decimal::fromUnits(0, 2);
    return "";
  }
  // With an amount of 1000, 700 selected and a balance of 500, 300 is left and only 300 is taken;
  // with nothing left the mark is refused.
  const Decimal left = amount - selectedTotal(list);
  if (!(left > Decimal::fromUnits(0, 2))) return "Full Bill Amount has been Selected.";
  e.marked = true;
  e.adjusted = std::min(e.balance, left);
  return "";
}

bool SAVE_BILL_SEL(char book, Date date, int no, const BillList& list, const std::string& party) {
  Table* bs = table("BilSl");
  Table* l = table("Ledger");
  if (!bs || !l) return false;
  if (isCashOrBank(party)) return true;
  Keep k1(bs), k2(l);
  bool ok = true;
  const VoucherKey self{book, date, no};
  const std::string code = padRight(party, 5);
  for (const auto& e : list) {
    if (!e.marked) continue;
    const char otherSide = moveAdjusted(e.other, code, e.adjusted, ok);
    const char ownSide = moveAdjusted(self, code, e.adjusted, ok);
    const std::string fixed = BOOK_DRCR(book);
    char side;
    // The book's fixed side comes first, then the side of this voucher's ledger row, then the
    // opposite of the partner's, and C when no row was found.
    if (!fixed.empty()) side = fixed[0];
    else if (ownSide) side = ownSide;
    else side = otherSide == 'D' ? 'C' : otherSide == 'C' ? 'D' : 'C';
    const VoucherKey& debit = side == 'D' ? self : e.other;
    const VoucherKey& credit = side == 'D' ? e.other : self;
    if (!appendRow(bs)) {
      ok = false;
      continue;
    }
    bool put = bs->put("DBOOK", Value(std::string(1, debit.book))).ok() && bs->put("DVDATE", Value(debit.date)).ok() &&
               bs->put("DVNO", Value::number(debit.no)).ok() && bs->put("CBOOK", Value(std::string(1, credit.book))).ok() &&
               bs->put("CVDATE", Value(credit.date)).ok() && bs->put("CVNO", Value::number(credit.no)).ok() &&
               bs->put("ACCODE", Value(code)).ok() && bs->put("AMOUNT", Value(e.adjusted.rescaled(2))).ok();
    if (!put || !noted(bs->flush())) ok = false;
    if (!bs->unlockRecord(bs->recNo()).ok()) ok = false;
  }
  return ok;
}

bool DEL_BILL_SEL(char book, Date date, int no) {
  Table* bs = table("BilSl");
  if (!bs) return false;
  Keep keep(bs);
  bool ok = true;
  const VoucherKey self{book, date, no};
  // The voucher can be the debit in some rows and the credit in others, so both indexes are
  // searched.
  for (int pass = 0; pass < 2; ++pass) {
    const bool asDebit = pass == 0;
    auto rows = asDebit ? rowsOf(bs, self, "DVNo", "DBOOK", "DVDATE", "DVNO") : rowsOf(bs, self, "CVNo", "CBOOK", "CVDATE", "CVNO");
    for (uint32_t r : rows) {
      if (!bs->goTo(r).ok()) continue;
      const std::string party = bs->getStr("ACCODE");
      const Decimal amount = bs->getNum("AMOUNT");
      VoucherKey other = asDebit ? VoucherKey{bs->getStr("CBOOK")[0], bs->getDate("CVDATE"), static_cast<int>(bs->getNum("CVNO").truncated())}
                                 : VoucherKey{bs->getStr("DBOOK")[0], bs->getDate("DVDATE"), static_cast<int>(bs->getNum("DVNO").truncated())};
      // The adjustment row is locked first, so that open amounts are given back only for a row
      // that is then removed.
      if (!lockRow(bs, r) || !bs->goTo(r).ok()) {
        ok = false;
        continue;
      }
      // Only the other voucher gets its open amount back here; the ledger rows of this voucher are
      // not touched.
      moveAdjusted(other, party, -amount, ok);
      if (!bs->goTo(r).ok() || !bs->remove().ok()) ok = false;
      if (!bs->unlockRecord(r).ok()) ok = false;
    }
  }
  return ok;
}

}  // namespace bahi::posting
