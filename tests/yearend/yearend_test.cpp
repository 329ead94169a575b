// The balance update, the year end and bringing a year forward, on the posting tests' company:
// damaged balances repaired by each scope, the closing journal vouchers worked out by hand, and a
// year closed and carried into the next with its balances, stock and open bills.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "posting/posting_fixture.h"
#include "base/text.h"
#include "posting/recompute.h"
#include "yearend/balance_update.h"
#include "store/books_alone.h"
#include "yearend/bring_forward.h"
#include "yearend/year_end.h"

using namespace bahi;
using namespace bahi::test;
using engine::Table;
using engine::Value;
using yearend::UpdateScope;

namespace {

// Accounts added to the posting company for the year end.
enum : int { kTrading = 30, kProfitLoss = 31, kGoodsBought = 40, kGoodsSold = 41, kFreight = 42 };

// A field of one record, found by its code on the given tag.
Decimal numberOf(const char* alias, const char* tag, const std::string& code, const char* field) {
  Table& t = T(alias);
  EXPECT_TRUE(t.setOrder(tag).ok());
  EXPECT_TRUE(t.seek(Value(code), false).ok());
  EXPECT_TRUE(t.found()) << alias << " " << code;
  return t.found() ? t.getNum(field) : Decimal();
}

// Overwrites one field of the first record the tag finds for code, as a damaged file would hold it.
void damage(const char* alias, const char* tag, const std::string& code, const char* field, const Decimal& value) {
  Table& t = T(alias);
  ASSERT_TRUE(t.setOrder(tag).ok());
  ASSERT_TRUE(t.seek(Value(code), false).ok());
  ASSERT_TRUE(t.found());
  ASSERT_TRUE(t.lockRecord(t.recNo()).ok());
  ASSERT_TRUE(t.put(field, Value(value)).ok());
  ASSERT_TRUE(t.unlockRecord(t.recNo()).ok());
}

posting::Voucher journal(Date date, int debit, int credit, const char* amount) {
  posting::Voucher v;
  v.book = 'J';
  v.date = date;
  v.rows = {{{"ACCODE", Value(code5(debit))}, {"AMOUNT", Value(M(amount))}, {"DRCR", Value("D")}},
            {{"ACCODE", Value(code5(credit))}, {"AMOUNT", Value(M(amount))}, {"DRCR", Value("C")}}};
  v.postings = {{code5(debit), code5(credit), 'D', M(amount)}, {code5(credit), code5(debit), 'C', M(amount)}};
  return v;
}

// Walks the live records of a table in file order.
class Walk {
 public:
  explicit Walk(Table& t) : t_(t) {
    EXPECT_TRUE(t.setOrder("").ok());
    EXPECT_TRUE(t.goTop().ok());
  }
  bool more() const { return !t_.eof(); }
  void next() { EXPECT_TRUE(t_.skip().ok()); }

 private:
  Table& t_;
};

// Every live record of a table, one text a record.
std::vector<std::string> rows(Table& t) {
  std::vector<std::string> out;
  EXPECT_TRUE(t.setOrder("").ok());
  EXPECT_TRUE(t.goTop().ok());
  while (!t.eof()) {
    std::string r;
    for (int i = 1; i <= t.fieldCount(); ++i)
      if (t.field(i).type != 'M') r += t.field(i).name + "=" + std::string(t.rawField(i)) + ";";
    out.push_back(r);
    EXPECT_TRUE(t.skip(1).ok());
  }
  return out;
}

// The bytes of every file of a company (its code in the name), by name.
std::map<std::string, std::string> companyFiles(const std::string& dir, int code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d.", code);
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name[0] != '.' && name.find(digits) != std::string::npos && name.find(".LCK") == std::string::npos)
      out[name] = readFile(e.path().string());
  }
  return out;
}

class YearEndBooks : public ::testing::Test {
 protected:
  YearEndBooks() : books(app) {}

  void SetUp() override {
    app.noRetryWait();
    appendRow("Group", {{"GRPNO", Value("12")}, {"GRPDESC", Value("RESERVES & SURPLUS")}});
    appendRow("Group", {{"GRPNO", Value("51")}, {"GRPDESC", Value("TRADING ACCOUNTS")}});
    books.account(kTrading, "TRADING A/C", "12", "0");
    books.account(kProfitLoss, "PROFIT & LOSS A/C", "12", "0");
    books.account(kGoodsBought, "GOODS BOUGHT", "51", "0");
    books.account(kGoodsSold, "GOODS SOLD", "51", "0");
    books.account(kFreight, "FREIGHT INWARD", "51", "0");
    // Every account in a group of the chart: the closing balances then all carry or close.
    damage("Acmast", "AcCode", code5(kParty3), "YROPBAL", M("0"));
    {
      Table& t = T("Acmast");
      ASSERT_TRUE(t.lockRecord(t.recNo()).ok());
      ASSERT_TRUE(t.put("GRPNO", Value("234")).ok());
      ASSERT_TRUE(t.unlockRecord(t.recNo()).ok());
    }
    PostingCompany::setGroupTotals();
  }

  void save(const posting::Voucher& v) { ASSERT_TRUE(posting::saveVoucher(v).ok()) << books.messages.size(); }

  // Vouchers of every kind, bills adjusted against one another, then the income and expense
  // accounts put on their proper sides.
  void trade(uint32_t seed, int vouchers) {
    VoucherGenerator gen(seed, D(2026, 4, 1), 300);
    for (int i = 0; i < vouchers; ++i) {
      posting::Voucher v = gen.makeAny(gen.date());
      gen.pickBills(v, nullptr);
      save(v);
    }
    save(journal(D(2026, 9, 1), kGoodsBought, kCapital, "100"));
    save(journal(D(2026, 9, 2), kFreight, kCapital, "50"));
    save(journal(D(2026, 9, 3), kCapital, kGoodsSold, "400"));
    for (int income : {kSales}) {
      const Decimal b = curBal(income);
      if (b.sign() >= 0) save(journal(D(2027, 3, 1), kCapital, income, (b + M("10")).toString().c_str()));
    }
    for (int expense : {kPurchase, kExpense}) {
      const Decimal b = curBal(expense);
      if (b.sign() <= 0) save(journal(D(2027, 3, 1), expense, kCapital, (M("10") - b).toString().c_str()));
    }
  }

  AppFixture app;
  PostingCompany books;
};

// ---------------------------------------------------------------------------------------------
// The balance update

TEST_F(YearEndBooks, BalanceUpdateRepairsWhatEachScopeCovers) {
  trade(7, 40);
  // The running balances of the rows in date order, as every recomputation leaves them.
  ASSERT_TRUE(posting::recomputeAll().ok());
  const Snapshot good = snapshot();
  auto damageAll = [&] {
    damage("Acmast", "AcCode", code5(kCash), "CURBAL", M("12345.67"));
    damage("Acmast", "AcCode", code5(kBank), "CURBAL", M("-1"));
    damage("Group", "GrpNo", "231", "GRPTOT", M("99"));
    damage("Item", "ItemCode", code5(2), "CLQTY", Q("-5"));
    damage("Ledger", "Act1", code5(kCash), "BALANCE", M("1"));
  };
  damageAll();
  ASSERT_FALSE(sameBooks(good, snapshot()));

  // One account: its balance, its rows and its group's total; nothing else.
  auto one = yearend::updateBalances(UpdateScope::Account, "1");
  ASSERT_TRUE(one.ok()) << one.status().message();
  EXPECT_EQ(one->accounts, 1u);
  Snapshot s = snapshot();
  EXPECT_EQ(s.accounts[code5(kCash)], good.accounts.at(code5(kCash)));
  EXPECT_EQ(s.groups["231"], good.groups.at("231"));
  EXPECT_EQ(s.ledgerBalance, good.ledgerBalance);
  EXPECT_EQ(s.accounts[code5(kBank)], "-1.00");
  EXPECT_EQ(s.items[code5(2)], "-5.000");
  // The net difference of the accounts as they stand (the books balance): the bank's damage.
  EXPECT_EQ(one->netDifference, M("-1") - *Decimal::parse(good.accounts.at(code5(kBank))));

  // The stock: every item, and nothing of the accounts.
  auto stock = yearend::updateBalances(UpdateScope::Stock);
  ASSERT_TRUE(stock.ok());
  EXPECT_EQ(stock->items, 6u);
  s = snapshot();
  EXPECT_EQ(s.items, good.items);
  EXPECT_EQ(s.itmtrBalance, good.itmtrBalance);
  EXPECT_EQ(s.accounts[code5(kBank)], "-1.00");

  // All: everything as it was.
  damageAll();
  auto all = yearend::updateBalances(UpdateScope::All);
  ASSERT_TRUE(all.ok());
  EXPECT_TRUE(sameBooks(good, snapshot()));
  EXPECT_EQ(snapshot().ledgerBalance, good.ledgerBalance);
  EXPECT_TRUE(all->netDifference.isZero());
  EXPECT_FALSE(yearend::showsNetDifference(all->netDifference));
  expectBalancesConsistent("after the balance update");

  auto missing = yearend::updateBalances(UpdateScope::Account, "777");
  EXPECT_EQ(missing.status().code(), Code::NotFound);
  EXPECT_EQ(missing.status().message(), "Account Not Found");
}

TEST_F(YearEndBooks, NetDifferenceOfAnUnbalancedVoucher) {
  trade(3, 10);
  // One posting written by hand without its other side.
  appendRow("Ledger", {{"BOOK", Value("J")}, {"VDATE", Value(D(2026, 6, 1))}, {"VNO", Value::number(900)},
                       {"ACT1", Value(code5(kCash))}, {"ACT2", Value(code5(kBank))}, {"DRCR", Value("D")},
                       {"AMOUNT", Value(M("250.40"))}});
  auto all = yearend::updateBalances(UpdateScope::All);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->netDifference, M("250.40"));
  EXPECT_TRUE(yearend::showsNetDifference(all->netDifference));
  EXPECT_FALSE(yearend::showsNetDifference(M("0.49")));
  EXPECT_TRUE(yearend::showsNetDifference(M("-0.50")));
}

TEST_F(YearEndBooks, BalanceUpdateScreen) {
  trade(11, 10);
  appendRow("Ledger", {{"BOOK", Value("J")}, {"VDATE", Value(D(2026, 6, 1))}, {"VNO", Value::number(900)},
                       {"ACT1", Value(code5(kCash))}, {"ACT2", Value(code5(kBank))}, {"DRCR", Value("C")},
                       {"AMOUNT", Value(M("1234567.5"))}});
  const Decimal stock = clQty(3);
  damage("Item", "ItemCode", code5(3), "CLQTY", Q("7"));
  ScreenShots shots;
  // "All", then the net difference waits for a key.
  app.addKeys("{Enter}{F12}{Enter}");
  yearend::UPDATE();
  EXPECT_TRUE(shots.saw("NET DIFFERENCE :   -12,34,567.50")) << shots.shots.back();
  EXPECT_TRUE(shots.saw("PERFORMED TASK PERCENTAGE"));
  EXPECT_EQ(clQty(3), stock);
  // The company is open again as before.
  EXPECT_NE(S().ws().area("Param"), nullptr);
  EXPECT_NE(S().ws().area("Ledger"), nullptr);

  // "Stock" repairs the stock, and the accounts' difference is not shown.
  damage("Item", "ItemCode", code5(3), "CLQTY", Q("8"));
  app.addKeys("SS{Enter}");  // a letter picks the next scope starting with it
  EXPECT_FALSE(runUntilKeysRunOut([] { yearend::UPDATE(); }));
  EXPECT_EQ(clQty(3), stock);

  // "Selected A/c.": the account is picked from the list.
  const Decimal bank = curBal(kBank);
  damage("Acmast", "AcCode", code5(kBank), "CURBAL", M("5"));
  app.addKeys("S{Enter}BANK{Enter}");
  runUntilKeysRunOut([] { yearend::UPDATE(); });
  EXPECT_EQ(curBal(kBank), bank);
}

TEST_F(YearEndBooks, WorkAloneIsRefusedWhileAnotherCopyHasTheCompanyOpen) {
  trade(5, 5);
  damage("Acmast", "AcCode", code5(kCash), "CURBAL", M("1"));
  // Another copy of the program keeps the company's PARAM open, as every copy with it open does.
  auto other = Table::open(companyFilePath("PARAM", S().OCOMPANY.XCMPCODE));
  ASSERT_TRUE(other.ok());
  auto alone = bahi::openBooksAlone(S().OCOMPANY.XCMPCODE, false);
  EXPECT_EQ(alone.status().code(), Code::Locked);
  EXPECT_EQ(alone.status().message(), "File is Openend");
  ASSERT_TRUE(OPEN_FILES());

  ScreenShots shots;
  app.addKeys("{Enter}{F12}{Enter}");
  runUntilKeysRunOut([] { yearend::UPDATE(); });
  EXPECT_TRUE(shots.saw("File is Openend"));
  EXPECT_EQ(curBal(kCash), M("1"));  // nothing was written
  EXPECT_NE(S().ws().area("Ledger"), nullptr);

  (*other).reset();
  auto now = bahi::openBooksAlone(S().OCOMPANY.XCMPCODE, false);
  ASSERT_TRUE(now.ok());
  ASSERT_TRUE(yearend::updateBalances(UpdateScope::All).ok());
  EXPECT_NE(curBal(kCash), M("1"));
}

// ---------------------------------------------------------------------------------------------
// The year end

TEST_F(YearEndBooks, TradingAccountsCloseInThreeVouchers) {
  save(journal(D(2026, 9, 1), kGoodsBought, kCapital, "100"));
  save(journal(D(2026, 9, 2), kFreight, kCapital, "50"));
  save(journal(D(2026, 9, 3), kCapital, kGoodsSold, "400"));
  save(journal(D(2026, 9, 4), kCash, kSales, "700"));
  save(journal(D(2026, 9, 5), kExpense, kCash, "120"));
  auto done = yearend::closeYear(code5(kTrading), code5(kProfitLoss));
  ASSERT_TRUE(done.ok()) << done.status().message();
  EXPECT_EQ(done->grossResult, M("-250"));
  // Three trading vouchers, one for the income and one for the expenses.
  ASSERT_EQ(done->vouchers, (std::vector<int>{1, 2, 3, 4, 5}));
  auto load = [](int no) { return posting::loadVoucher({'J', D(2027, 3, 31), no}); };
  auto postings = [&](int no) {
    std::set<std::string> out;
    auto v = load(no);
    EXPECT_TRUE(v.ok());
    if (v.ok())
      for (const auto& p : v->postings) out.insert(p.act1 + p.drcr + p.amount.toString() + p.act2);
    return out;
  };
  const std::string tr = code5(kTrading), pl = code5(kProfitLoss);
  EXPECT_EQ(postings(1), (std::set<std::string>{code5(kGoodsBought) + "C100.00" + tr, code5(kFreight) + "C50.00" + tr,
                                                tr + "D100.00" + code5(kGoodsBought), tr + "D50.00" + code5(kFreight)}));
  EXPECT_EQ(postings(2), (std::set<std::string>{code5(kGoodsSold) + "D400.00" + tr, tr + "C400.00" + code5(kGoodsSold)}));
  EXPECT_EQ(postings(3), (std::set<std::string>{tr + "D250.00" + pl, pl + "C250.00" + tr}));
  EXPECT_EQ(postings(4), (std::set<std::string>{code5(kSales) + "D700.00" + pl, pl + "C700.00" + code5(kSales)}));
  EXPECT_EQ(postings(5), (std::set<std::string>{code5(kExpense) + "C120.00" + pl, pl + "D120.00" + code5(kExpense)}));
  // The voucher lines: one an account and side, the account closed into first.
  auto first = load(1);
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first->rows.size(), 3u);
  auto field = [](const posting::FieldValues& row, const char* name) {
    for (const auto& [n, v] : row)
      if (n == name) return v.type() == 'C' ? v.str() : v.num().toString();
    return std::string();
  };
  EXPECT_EQ(field(first->rows[0], "ACCODE"), tr);
  EXPECT_EQ(field(first->rows[0], "DRCR"), "D");
  EXPECT_EQ(field(first->rows[0], "AMOUNT"), "150.00");
  for (int a : std::vector<int>{kGoodsBought, kGoodsSold, kFreight, kSales, kExpense, kTrading}) EXPECT_TRUE(curBal(a).isZero()) << a;
  EXPECT_EQ(curBal(kProfitLoss), M("-830"));  // 250 + 700 - 120, a net profit
  expectBalancesConsistent("after the year end");
}

TEST_F(YearEndBooks, YearEndRefusals) {
  // Accounts that would be posted against themselves are refused as choices.
  EXPECT_NE(yearend::tradingAccountProblem(code5(kGoodsBought)), "");
  EXPECT_EQ(yearend::tradingAccountProblem(code5(kTrading)), "");
  for (int a : std::vector<int>{kSales, kExpense, kGoodsSold, kTrading})
    EXPECT_NE(yearend::profitAndLossAccountProblem(code5(a), code5(kTrading)), "") << a;
  EXPECT_EQ(yearend::profitAndLossAccountProblem(code5(kProfitLoss), code5(kTrading)), "");
  const Snapshot before = snapshot();
  EXPECT_FALSE(yearend::closeYear(code5(kGoodsBought), code5(kProfitLoss)).ok());
  EXPECT_FALSE(yearend::closeYear(code5(kTrading), code5(kTrading)).ok());
  EXPECT_FALSE(yearend::closeYear("", code5(kProfitLoss)).ok());  // trading groups exist

  // An income account with a debit balance stops everything before a voucher is written.
  save(journal(D(2026, 9, 4), kSales, kCash, "5"));
  auto wrong = yearend::CHECK_PL();
  ASSERT_TRUE(wrong.ok());
  ASSERT_EQ(wrong->size(), 1u);
  EXPECT_EQ((*wrong)[0].message(), "Error : Following Income A/c Has Debit Balance;SALES");
  const size_t ledger = liveRows("Ledger");
  auto refused = yearend::closeYear(code5(kTrading), code5(kProfitLoss));
  EXPECT_EQ(refused.status().message(), "Cannot Continue;Please Set Right Groupings");
  EXPECT_EQ(liveRows("Ledger"), ledger);
  (void)before;
}

TEST_F(YearEndBooks, YearEndScreenRefusesASelfPostingChoice) {
  save(journal(D(2026, 9, 1), kGoodsBought, kCapital, "100"));
  ScreenShots shots;
  // Ok; the trading account: GOODS BOUGHT is refused, then TRADING A/C; the profit and loss
  // account: SALES is refused, then PROFIT & LOSS A/C.
  app.addKeys("{Left}{Enter}" "GOODS{Enter}{F12}{Enter}" "TRADING{Enter}" "SALES{Enter}{F12}{Enter}" "PROFIT{Enter}");
  yearend::YEAREND();
  EXPECT_TRUE(shots.saw("Trading A/c Cannot Be Of A Trading Group")) << (shots.shots.empty() ? "" : shots.shots[0]);
  EXPECT_TRUE(shots.saw("Profit & Loss A/c Cannot Be Of An Income"));
  EXPECT_TRUE(curBal(kGoodsBought).isZero());
  EXPECT_EQ(curBal(kProfitLoss), M("100"));
  EXPECT_NE(S().ws().area("Ledger"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// A year closed and carried forward

TEST_F(YearEndBooks, ClosedYearCarriedForward) {
  trade(17, 120);
  ASSERT_TRUE(posting::recomputeAll().ok());
  {
    auto alone = bahi::openBooksAlone(S().OCOMPANY.XCMPCODE, false);
    ASSERT_TRUE(alone.ok());
    auto closed = yearend::closeYear(code5(kTrading), code5(kProfitLoss));
    ASSERT_TRUE(closed.ok()) << closed.status().message();
  }
  ASSERT_TRUE(OPEN_FILES());
  const int oldCode = S().OCOMPANY.XCMPCODE;
  // The old year as it closed: closing balances, stock, open postings of the parties.
  std::map<std::string, std::pair<std::string, Decimal>> closing;  // code -> group, CURBAL
  std::map<std::string, std::string> nameOf;                        // code -> name
  std::map<std::string, std::string> itemClosing;
  std::multiset<std::string> openBills;  // voucher key|account name|BALAMT
  {
    Table& ac = T("Acmast");
    for (Walk w(ac); w.more(); w.next())
    {
      closing[ac.getStr("ACCODE")] = {trimBoth(ac.getStr("GRPNO")), ac.getNum("CURBAL")};
      nameOf[ac.getStr("ACCODE")] = trimRight(ac.getStr("ACNAME"));
    }
    Table& it = T("Item");
    for (Walk w(it); w.more(); w.next())
      itemClosing[it.getStr("ITEMCODE")] = it.getNum("CLQTY").toString();
    Table& l = T("Ledger");
    for (Walk w(l); w.more(); w.next()) {
      const std::string g = closing[l.getStr("ACT1")].first;
      if (!l.getNum("BALAMT").isZero() && (g == "234" || g == "151"))
        openBills.insert(l.getStr("BOOK") + l.getDate("VDATE").dtos() + l.getNum("VNO").toString() + "|" +
                         nameOf[l.getStr("ACT1")] + "|" + l.getNum("BALAMT").toString());
    }
  }
  ASSERT_FALSE(openBills.empty());
  for (const auto& [code, c] : closing) {
    if (c.first[0] >= '3') {
      EXPECT_TRUE(c.second.isZero()) << code << " is closed by the year end";
    }
  }

  // The next year, with a receipt of its own already entered before the balances come.
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  auto next = createCompany("POSTING TEST", D(2027, 4, 1), D(2028, 3, 31));
  ASSERT_TRUE(next.ok());
  ASSERT_TRUE(GET_PARAM().ok());
  ASSERT_TRUE(OPEN_FILES());
  for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{{"231", "CASH"}, {"234", "DEBTORS"}})
    appendRow("Group", {{"GRPNO", Value(no)}, {"GRPDESC", Value(name)}});
  books.account(5, "CASH", "231", "0");  // CASH under another code than last year's
  books.account(6, "PARTY ONE", "234", "0");
  posting::Voucher receipt;
  receipt.book = 'A';
  receipt.date = D(2027, 4, 5);
  receipt.rows = {{{"BANKCASH", Value(code5(5))}, {"ACCODE", Value(code5(6))}, {"AMOUNT", Value(M("75"))}, {"DRCR", Value("C")}}};
  receipt.postings = {{code5(5), code5(6), 'D', M("75")}, {code5(6), code5(5), 'C', M("75")}};
  save(receipt);

  const auto oldFiles = companyFiles(app.dir(), oldCode);
  yearend::CarryResult carried;
  {
    auto alone = bahi::openBooksAlone(S().OCOMPANY.XCMPCODE, false);
    ASSERT_TRUE(alone.ok());
    auto years = yearend::earlierYears();
    ASSERT_TRUE(years.ok());
    ASSERT_EQ(years->size(), 1u);
    EXPECT_EQ((*years)[0].code, oldCode);
    auto r = yearend::bringForward(oldCode, yearend::CarryOptions{});
    ASSERT_TRUE(r.ok()) << r.status().message();
    carried = *r;
  }
  ASSERT_TRUE(OPEN_FILES());
  // The earlier year is only read.
  EXPECT_EQ(companyFiles(app.dir(), oldCode), oldFiles);
  EXPECT_EQ(S().OCOMPANY.XFYFROM, D(2027, 4, 1));
  EXPECT_EQ(carried.accountsUpdated, 2u);
  EXPECT_EQ(carried.billsCarried, openBills.size());

  // Openings: the closing balances of balance-sheet accounts, matched by name.
  std::map<std::string, std::string> codeByName;
  Decimal openings = M("0");
  {
    Table& ac = T("Acmast");
    for (Walk w(ac); w.more(); w.next()) {
      codeByName[trimRight(ac.getStr("ACNAME"))] = ac.getStr("ACCODE");
      openings += ac.getNum("YROPBAL");
    }
  }
  EXPECT_TRUE(openings.isZero()) << openings.toString();
  EXPECT_EQ(codeByName["CASH"], code5(5));
  EXPECT_EQ(codeByName["PARTY ONE"], code5(6));
  // Old codes by name, from the old year's master as read before.
  auto opening = [&](int account) { return numberOf("Acmast", "AcCode", code5(account), "YROPBAL"); };
  EXPECT_EQ(opening(5), closing[code5(kCash)].second);
  EXPECT_EQ(opening(6), closing[code5(kParty1)].second);
  EXPECT_EQ(curBal(5), closing[code5(kCash)].second + M("75"));  // this year's receipt still counts
  EXPECT_EQ(curBal(6), closing[code5(kParty1)].second - M("75"));
  for (const char* name : {"BANK", "CAPITAL", "PROFIT & LOSS A/C", "SUPPLIER ONE", "PARTY TWO", "OUTPUT VAT"})
    EXPECT_NE(codeByName.count(name), 0u) << name;
  EXPECT_TRUE(numberOf("Acmast", "AcCode", codeByName["SALES"], "YROPBAL").isZero());
  EXPECT_EQ(numberOf("Acmast", "AcCode", codeByName["SALES"], "PREYRBAL"), M("0"));
  // Stock: the closing quantities open the year.
  for (const auto& [code, qty] : itemClosing) EXPECT_EQ(numberOf("Item", "ItemCode", code, "OPQTY").toString(), qty) << code;
  // Open bills: every one with its open amount, under this year's account of the same name.
  std::map<std::string, std::string> newName;
  for (const auto& [name, code] : codeByName) newName[code] = name;
  std::multiset<std::string> carriedBills;
  {
    Table& l = T("Ledger");
    for (Walk w(l); w.more(); w.next())
      if (l.getDate("VDATE") < D(2027, 4, 1))
        carriedBills.insert(l.getStr("BOOK") + l.getDate("VDATE").dtos() + l.getNum("VNO").toString() + "|" +
                            newName[l.getStr("ACT1")] + "|" + l.getNum("BALAMT").toString());
  }
  EXPECT_EQ(carriedBills, openBills);
  auto net = yearend::updateBalances(UpdateScope::All);
  ASSERT_TRUE(net.ok());
  EXPECT_TRUE(net->netDifference.isZero());
  expectBalancesConsistent("after bringing forward");

  // Again: nothing is doubled.
  const Snapshot once = snapshot();
  const auto masters = rows(T("Acmast"));
  {
    auto alone = bahi::openBooksAlone(S().OCOMPANY.XCMPCODE, false);
    ASSERT_TRUE(alone.ok());
    ASSERT_TRUE(yearend::bringForward(oldCode, yearend::CarryOptions{}).ok());
  }
  ASSERT_TRUE(OPEN_FILES());
  EXPECT_TRUE(sameBooks(once, snapshot()));
  EXPECT_EQ(rows(T("Acmast")), masters);
  EXPECT_EQ(companyFiles(app.dir(), oldCode), oldFiles);
}

}  // namespace

namespace {

TEST_F(YearEndBooks, BringForwardScreen) {
  trade(23, 15);
  // The only year of the business: nothing to bring forward.
  ScreenShots shots;
  app.addKeys("Y{F12}{Enter}");
  yearend::BFBAL();
  EXPECT_TRUE(shots.saw("Company Not Available"));

  const int oldCode = S().OCOMPANY.XCMPCODE;
  const Decimal cash = curBal(kCash);
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  ASSERT_TRUE(createCompany("POSTING TEST", D(2027, 4, 1), D(2028, 3, 31)).ok());
  ASSERT_TRUE(GET_PARAM().ok());
  ASSERT_TRUE(OPEN_FILES());
  // Yes; the earlier year from the picker; the options as they stand.
  app.addKeys("Y{Enter}{PgDn}");
  yearend::BFBAL();
  EXPECT_NE(S().OCOMPANY.XCMPCODE, oldCode);
  EXPECT_EQ(liveRows("Acmast"), 18u);
  EXPECT_EQ(numberOf("Acmast", "AcCode", code5(kCash), "YROPBAL"), cash);
  EXPECT_EQ(curBal(kCash), cash);
  EXPECT_EQ(liveRows("Item"), 6u);
  EXPECT_NE(S().ws().area("Param"), nullptr);
}

}  // namespace
