/*
 * Gives the posting tests random vouchers, a copy of the books to compare, and an independent
 * check of the stored balances. VoucherGenerator builds the entry rows together with the ledger
 * postings expected from them, and pickBills then fills the bill selections that make left empty.
 * snapshot and expectBalancesConsistent walk the tables in natural order through eachLive, while
 * KeepOrders puts the callers' index orders back. For tests with several users, spawnUser runs a
 * body in a forked process with its own session, and waitForUsers turns the exit codes into test
 * results.
 */
#include "posting/posting_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace bahi::test {

using engine::Table;
using engine::Value;
using posting::Voucher;

namespace {

// Strips spaces only, at both ends; a field of nothing but spaces becomes the empty string.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

template <class Fn>
void eachLive(Table& t, Fn fn) {
  ASSERT_TRUE(t.setOrder("").ok());
  ASSERT_TRUE(t.goTop().ok());
  while (!t.eof()) {
    fn(t);
    ASSERT_TRUE(t.skip(1).ok());
  }
}

// Natural order is kept by every check, and the current tags put back.
struct KeepOrders {
  std::vector<std::pair<Table*, std::string>> saved;
  KeepOrders() {
    for (const char* a : {"Acmast", "Group", "Item", "Ledger", "ItmTr", "BilSl", "RPDee", "PSTrn", "Remark"})
      if (Table* t = S().ws().area(a)) saved.emplace_back(t, t->orderName());
  }
  ~KeepOrders() {
    for (auto& [t, o] : saved) EXPECT_TRUE(t->setOrder(o).ok());
  }
};

}  // namespace

// Works in two passes: the accounts are summed and counted per group first, then each group record
// is overwritten. A group without accounts gets zero totals and a count of 0, because the map
// lookup creates an empty entry. GRPTOT and GRPOP receive the same sum.
void PostingCompany::setGroupTotals() {
  KeepOrders keep;
  std::map<std::string, std::pair<Decimal, int>> sum;
  eachLive(T("Acmast"), [&](Table& t) {
    auto& s = sum[trim(t.getStr("GRPNO"))];
    s.first += t.getNum("CURBAL");
    ++s.second;
  });
  Table& g = T("Group");
  eachLive(g, [&](Table& t) {
    auto s = sum[trim(t.getStr("GRPNO"))];
    // The record is locked around the three writes and released before the walk moves on.
    ASSERT_TRUE(t.lockRecord(t.recNo()).ok());
    ASSERT_TRUE(t.put("GRPTOT", Value(s.first.rescaled(2))).ok());
    ASSERT_TRUE(t.put("GRPOP", Value(s.first.rescaled(2))).ok());
    ASSERT_TRUE(t.put("TOTAC", Value::number(s.second)).ok());
    ASSERT_TRUE(t.unlockRecord(t.recNo()).ok());
  });
}

// Amounts are kept as text, so two snapshots compare field by field without any arithmetic.
Snapshot snapshot() {
  KeepOrders keep;
  Snapshot s;
  eachLive(T("Acmast"), [&](Table& t) { s.accounts[t.getStr("ACCODE")] = t.getNum("CURBAL").toString(); });
  eachLive(T("Group"), [&](Table& t) {
    s.groups[t.getStr("GRPNO")] = t.getNum("GRPTOT").toString() + "/" + t.getNum("GRPOP").toString() + "/" +
                                  t.getNum("TOTAC").toString();
  });
  eachLive(T("Item"), [&](Table& t) { s.items[t.getStr("ITEMCODE")] = t.getNum("CLQTY").toString(); });
  eachLive(T("Ledger"), [&](Table& t) {
    std::string row = t.recordBytes();
    const auto& f = t.field(t.fieldPos("BALANCE"));
    s.ledgerBalance.push_back(std::to_string(t.recNo()) + ":" + row.substr(f.offset, f.len));
    // BALANCE is masked in the row and kept apart in ledgerBalance, so a test can compare the rest
    // of the ledger even where running balances differ. The mask has the field's own length, so
    // all other bytes keep their offsets.
    row.replace(f.offset, f.len, std::string(f.len, '#'));
    s.ledger.push_back(row);
  });
  eachLive(T("ItmTr"), [&](Table& t) {
    std::string row = t.recordBytes();
    const auto& f = t.field(t.fieldPos("BALANCE"));
    s.itmtrBalance.push_back(std::to_string(t.recNo()) + ":" + row.substr(f.offset, f.len));
    row.replace(f.offset, f.len, std::string(f.len, '#'));
    s.itmtr.push_back(row);
  });
  eachLive(T("BilSl"), [&](Table&) { ++s.bilsl; });
  return s;
}

// Recomputes every derived figure from the detail rows and compares it with the stored one: open
// amounts, account balances, group totals and item stock. The where text goes into each message to
// tell which step of a test failed.
void expectBalancesConsistent(const std::string& where) {
  KeepOrders keep;
  // Account: opening + its rows.
  std::map<std::string, Decimal> moved;
  std::map<std::string, Decimal> adjusted;  // voucher key + account -> adjusted amount
  eachLive(T("BilSl"), [&](Table& t) {
    const std::string acc = t.getStr("ACCODE");
    // One BilSl row settles a debit voucher against a credit voucher, so its amount counts towards
    // both. The key must be put together exactly like the one built from the ledger row below, or
    // the lookup misses.
    adjusted[t.getStr("DBOOK") + t.getDate("DVDATE").dtos() + t.getNum("DVNO").toString() + acc] += t.getNum("AMOUNT");
    adjusted[t.getStr("CBOOK") + t.getDate("CVDATE").dtos() + t.getNum("CVNO").toString() + acc] += t.getNum("AMOUNT");
  });
  Decimal debits, credits;
  const TCompany& year = S().OCOMPANY;
  eachLive(T("Ledger"), [&](Table& t) {
    const Decimal a = t.getNum("AMOUNT");
    // Rows dated before the year are bills brought forward: their amounts are in the openings
    // already, and only their open amounts count.
    const bool inYear = !(t.getDate("VDATE") < year.XFYFROM) && !(year.XFYTO < t.getDate("VDATE"));
    // A row outside the year adds nothing to the movements but still goes through the open amount
    // checks below.
    if (!inYear) {
    } else if (t.getStr("DRCR") == "D") {
      // Debits count as positive and credits as negative: an opening of 100 with a debit of 50 and
      // a credit of 30 must give a CURBAL of 120.
      moved[t.getStr("ACT1")] += a;
      debits += a;
    } else {
      moved[t.getStr("ACT1")] -= a;
      credits += a;
    }
    const Decimal adj = t.getNum("ADJAMT"), bal = t.getNum("BALAMT");
    const std::string key = t.getStr("BOOK") + t.getDate("VDATE").dtos() + t.getNum("VNO").toString() + t.getStr("ACT1");
    // A row with an amount but zero ADJAMT and BALAMT carries no open amount, so nothing may be
    // adjusted against it. Any other row must add up: 100 with 30 adjusted leaves 70, and a fully
    // settled row reads 100, 100, 0 and still lands here.
    if (!(adj.isZero() && bal.isZero() && !a.isZero())) {
      EXPECT_EQ(bal, a - adj) << where << ": BALAMT of ledger record " << t.recNo();
      EXPECT_EQ(adj, adjusted.count(key) ? adjusted[key] : Decimal()) << where << ": ADJAMT of ledger record " << t.recNo();
    } else {
      EXPECT_FALSE(adjusted.count(key)) << where << ": adjustment against a row without open amount " << t.recNo();
    }
  });
  EXPECT_EQ(debits, credits) << where << ": debits and credits differ";
  std::map<std::string, Decimal> groupSum;
  Decimal total;
  eachLive(T("Acmast"), [&](Table& t) {
    const std::string code = t.getStr("ACCODE");
    EXPECT_EQ(t.getNum("CURBAL"), t.getNum("YROPBAL") + moved[code]) << where << ": CURBAL of account " << code;
    groupSum[trim(t.getStr("GRPNO"))] += t.getNum("CURBAL");
    total += t.getNum("CURBAL");
  });
  EXPECT_EQ(total, Decimal()) << where << ": the trial balance does not net to zero";
  eachLive(T("Group"), [&](Table& t) {
    EXPECT_EQ(t.getNum("GRPTOT"), groupSum[trim(t.getStr("GRPNO"))]) << where << ": GRPTOT of group " << t.getStr("GRPNO");
  });
  std::map<std::string, Decimal> stock;
  eachLive(T("ItmTr"), [&](Table& t) {
    Decimal q = t.getNum("QTY");
    // The direction of each movement comes from posting::COUNT_STOCK by book letter, so no sign
    // table is kept here.
    posting::COUNT_STOCK(t.getStr("BOOK")[0], q, stock[t.getStr("ITEMCODE")]);
  });
  eachLive(T("Item"), [&](Table& t) {
    EXPECT_EQ(t.getNum("CLQTY"), t.getNum("OPQTY") + stock[t.getStr("ITEMCODE")]) << where << ": CLQTY of item " << t.getStr("ITEMCODE");
  });
}

// ---------------------------------------------------------------------------------------------
// Generator

Date VoucherGenerator::date() { return from_ + uniform(0, days_ - 1); }

char VoucherGenerator::book() {
  static const char books[] = "ABCDJSTstPpGgYx";
  // sizeof counts the terminating zero, so the last valid index is sizeof - 2: 15 letters give a
  // size of 16 and indexes 0 to 14.
  return books[uniform(0, static_cast<int>(sizeof(books)) - 2)];
}

// Between 0.01 and 5000.00, so a generated amount is never zero.
Decimal VoucherGenerator::amount() { return Decimal::fromUnits(uniform(1, 500000), 2); }

Voucher VoucherGenerator::makeAny(Date date) { return make(book(), date); }

// Fills the rows as a user would enter them and, beside them, the postings they should lead to,
// with debits equal to credits. Bill selections are only opened here, with an empty list;
// pickBills completes them.
Voucher VoucherGenerator::make(char book, Date date) {
  using posting::PostingLine;
  Voucher v;
  v.book = book;
  v.date = date;
  if (uniform(0, 2) != 0) v.narration = "Narration " + std::to_string(uniform(1, 9999));
  auto party = [&] { return code5(parties()[static_cast<size_t>(uniform(0, static_cast<int>(parties().size()) - 1))]); };
  auto cashOrBank = [&] { return code5(uniform(0, 1) ? kCash : kBank); };
  switch (posting::kindOf(book)) {
    case posting::VoucherKind::Entry: {
      if (book == 'J') {
        // A counter account against several lines of the opposite side.
        const std::string counter = party();
        const char side = uniform(0, 1) ? 'D' : 'C';
        const char other = side == 'D' ? 'C' : 'D';
        int lines = uniform(1, 4);
        for (int i = 0; i < lines; ++i) {
          std::string acc = code5(allAccounts()[static_cast<size_t>(uniform(0, static_cast<int>(allAccounts().size()) - 1))]);
          // Keeps a line from posting the counter account against itself.
          if (acc == counter) acc = code5(kExpense);
          const Decimal a = amount();
          v.rows.push_back({{"ACCODE", Value(acc)}, {"AMOUNT", Value(a)}, {"DRCR", Value(std::string(1, other))}});
          // Each line gives a mirrored pair. With side D and 100.00, the counter account is
          // debited 100.00 and the line's account credited 100.00, so the voucher balances however
          // many lines it has.
          v.postings.push_back(PostingLine{counter, acc, side, a});
          v.postings.push_back(PostingLine{acc, counter, other, a});
        }
      } else {
        const std::string p = party();
        std::string contra = cashOrBank();
        if (book == 'C') contra = code5(kSales);
        if (book == 'D') contra = code5(kPurchase);
        const Decimal a = amount();
        // Receipts and credit notes credit the party; payments and debit notes debit it.
        const char ps = (book == 'A' || book == 'C') ? 'C' : 'D';
        v.rows.push_back({{"BANKCASH", Value(contra)}, {"ACCODE", Value(p)}, {"AMOUNT", Value(a)},
                          {"DRCR", Value(std::string(1, ps))}, {"DOCSERIES", Value("R")}, {"DOCNO", Value::number(uniform(1, 500))}});
        v.postings.push_back(PostingLine{p, contra, ps, a});
        v.postings.push_back(PostingLine{contra, p, ps == 'D' ? 'C' : 'D', a});
        if (uniform(0, 1)) v.bills.push_back({p, {}});
      }
      break;
    }
    case posting::VoucherKind::Bill: {
      // The stock flag alone does not tell sales from purchases, since returns move goods the
      // other way. So 'p' is taken out of the "M" books, and 's' and 't' are added from the
      // others.
      const bool sale = posting::QTY_PM_FLAG(book) == "M" ? book != 'p' : (book == 's' || book == 't');
      const bool isReturn = book == 's' || book == 't' || book == 'p';
      const std::string p = sale ? code5(uniform(0, 1) ? kParty1 : kParty2) : code5(uniform(0, 1) ? kSupplier1 : kSupplier2);
      const posting::VatSettings vs{book == 'S' && uniform(0, 1), uniform(0, 2)};
      int lines = uniform(1, 4);
      Decimal amt = Decimal::fromUnits(0, 2), tax = amt;
      for (int i = 0; i < lines; ++i) {
        posting::BillLine l;
        l.item = code5(uniform(1, 6));
        l.qty = Decimal::fromUnits(uniform(1, 20000), 3);
        l.rate = Decimal::fromUnits(uniform(100, 99999), 3);
        l.taxNo = code5(uniform(1, 2));
        l.taxRate = l.taxNo == code5(1) ? M("12.5") : M("4");
        l.discRate = Decimal::fromUnits(uniform(0, 1) ? 0 : uniform(1, 1000), 2);
        posting::computeBillLine(l, book, vs);
        amt += l.amount;
        tax += l.taxAmt;
        // About one line in four is numbered 2i + 1 instead of i + 1, so the third line may get 5
        // rather than 3 and the numbers need not be consecutive.
        v.items.push_back(posting::toItemLine(l, i + 1 + (uniform(0, 3) == 0 ? 1 : 0) * i));
      }
      const Decimal total = amt + tax;
      // Braced initializers are evaluated left to right, so PBILLNO already sees the incremented
      // counter: bill 7 carries "PB8".
      v.rows.push_back({{"ACCODE", Value(p)}, {"AMOUNT", Value(amt)}, {"TAXAMT", Value(tax)}, {"TOTAMT", Value(total)},
                        {"BILLAMT", Value(total)}, {"BILLNO", Value::number(billNo_++)}, {"PBILLNO", Value("PB" + std::to_string(billNo_))},
                        {"CASHDEBIT", Value("D")}, {"TAXNO", Value(code5(1))}});
      // Party against goods and tax; returns the other way round.
      const bool partyDebit = sale != isReturn;
      const char ps = partyDebit ? 'D' : 'C', os = partyDebit ? 'C' : 'D';
      const std::string goods = code5(sale ? kSales : kPurchase), vat = code5(sale ? kVatOut : kVatIn);
      // The party takes the whole total and the other side is split: 200.00 of goods and 25.00 of
      // tax post 225.00 against 200.00 and 25.00. Without tax there is no tax posting.
      v.postings.push_back(PostingLine{p, goods, ps, total, true});
      v.postings.push_back(PostingLine{goods, p, os, amt, false});
      if (!tax.isZero()) v.postings.push_back(PostingLine{vat, p, os, tax, false});
      if (uniform(0, 1)) v.bills.push_back({p, {}});
      break;
    }
    case posting::VoucherKind::Production: {
      posting::ItemLine out;
      out.itemCode = code5(uniform(1, 3));
      out.qty = Decimal::fromUnits(uniform(1, 10000), 3);
      v.items.push_back(out);
      if (book == 'Y') {
        // Inputs come from items 4 to 6 and the output from 1 to 3, so a voucher never consumes
        // the item it produces. The inputs carry book 'Z' on their own lines.
        int inputs = uniform(1, 3);
        for (int i = 0; i < inputs; ++i) {
          posting::ItemLine in;
          in.book = 'Z';
          in.itemCode = code5(uniform(4, 6));
          in.qty = Decimal::fromUnits(uniform(1, 10000), 3);
          v.items.push_back(in);
        }
      }
      break;
    }
    default: break;
  }
  return v;
}

// Chooses bills for each selection opened by make, so v.postings must already be filled. Pass the
// stored voucher's key when v replaces it, or null for a new voucher.
void VoucherGenerator::pickBills(Voucher& v, const posting::VoucherKey* editing) {
  for (auto& sel : v.bills) {
    Decimal amount;
    char side = 'D';
    for (const auto& p : v.postings)
      if (p.act1 == sel.party) {
        amount = p.amount;
        // Bills are sought on the side opposite to the party's own posting: a receipt credits the
        // party, so it settles debits. The first posting of the party decides both side and
        // amount.
        side = p.drcr == 'D' ? 'C' : 'D';
        break;
      }
    sel.list = editing ? posting::buildBillList(sel.party, v.book, editing->date, editing->no, side)
                       : posting::buildBillList(sel.party, v.book, v.date, 0, side);
    // What stays marked must fit the (new) amount, as the grid's Esc check insists.
    if (posting::selectedTotal(sel.list) > amount)
      for (auto& e : sel.list) {
        e.marked = false;
        e.adjusted = Decimal();
      }
    for (size_t i = 0; i < sel.list.size(); ++i)
      if (!sel.list[i].marked && uniform(0, 2) == 0) posting::toggleBillEntry(sel.list, i, amount);
  }
}

// Runs body in a child process that opens the company for itself; returns the child's pid. The
// child exits with 0 when body returned 0 and no message was shown.
pid_t spawnUser(const std::string& dir, int companyCode, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  int rc = 0;
  {
    AppFixture user(dir, D(2026, 12, 15));
    Session& s = user.session();
    s.OCOMPANY.XCMPCODE = companyCode;
    s.OCOMPANY.XFYFROM = D(2026, 4, 1);
    s.OCOMPANY.XFYTO = D(2027, 3, 31);
    s.hooks().booksOpened = posting::recoverInterruptedSaves;
    if (!GET_PARAM().ok() || !OPEN_FILES()) ::_exit(10);
    s.OCOMPANY.XCASH = "231";
    s.OCOMPANY.XBANK1 = "232";
    // Ignores the requested delay and sleeps 200 microseconds, so processes competing for a lock
    // retry quickly.
    s.hooks().retryWait = [](double) { ::usleep(200); };
    posting::installPostingUi(std::make_unique<posting::QuietPostingUi>([&](const std::string&) { rc = 11; }));
    // The first failure is kept: a message shown during body leaves 11 in rc, and body's own code
    // does not replace it. Commit and close still run after a failure.
    if (int r = body(); r != 0 && rc == 0) rc = r;
    if (!s.ws().DBCOMMITALL().ok() && rc == 0) rc = 13;
    if (!s.ws().DBCLOSEALL().ok() && rc == 0) rc = 14;
  }
  ::_exit(rc);
}

// Waits for every child; each must have exited with 0.
void waitForUsers(const std::vector<pid_t>& kids) {
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code and ends the loop here, while a nonzero code is
    // reported below and the remaining children are still waited for.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}


}  // namespace bahi::test
