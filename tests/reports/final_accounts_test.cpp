// The final accounts: the figures worked out by hand, the group consolidation, the grouping
// discrepancies, the printed statements against golden files, the menu screens and the options of
// the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/text.h"

#include "posting/posting_fixture.h"
#include "print/printers.h"
#include "print/printing.h"
#include "reports/final_accounts.h"
#include "reports/report.h"
#include "reports/report_test_support.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using reports::BalanceMode;
using reports::FinalLayout;
using reports::FinalOptions;
using reports::GroupLine;

namespace {

// New accounts of the fixture company.
enum : int {
  kCommission = 31, kSalary = 32, kRent = 33, kDiscount = 34, kExpenseCreditor = 35, kFurniture = 36, kDeposit = 37,
  kSuspense = 38,
};

const Date kAsOn = D(2026, 11, 30);

// The posting company made into a small trader's books. Groups (class: first character):
//   1 liabilities  11 CAPITAL; 15 DUTIES with its sub-groups 151 CREDITORS and 152 CREDITORS FOR EXP
//   2 assets       21 FIXED ASSETS; 23 CURRENT ASSETS with 231 CASH, 232 BANK, 234 DEBTORS;
//                  24 EMPTY (no account); 251 DEPOSITS (its major group 25 does not exist)
//   3 income       31 SALES (no account left); 32 COMMISSION
//   4 expenses     41 PURCHASE (no account left); 42 EXPENSES with 421 SALARIES and 422 RENT; 43 DISCOUNT
//   5 trading      5 TRADING ACCOUNT (the title); 51 SALES ACCOUNTS; 52 PURCHASE ACCOUNTS
// Accounts: SALES in 51, PURCHASES in 52; EXPENSES and the two VAT accounts sit directly under a
// major group that has sub-groups; SUSPENSE is in group 39, which does not exist.
//
// Openings: CASH 1000 Dr, BANK 500 Dr, PARTY ONE 200 Dr, CAPITAL 1700 Cr. Journals:
//   10/04 PURCHASES      Dr / SUPPLIER ONE     Cr  6000
//   15/04 PARTY ONE      Dr / SALES            Cr  9000
//   16/04 PARTY ONE      Dr / OUTPUT VAT       Cr   450
//   18/04 CASH           Dr / PARTY ONE        Cr  8000
//   20/04 SALARY         Dr / CASH             Cr  1200
//   25/04 RENT           Dr / CASH             Cr   800
//   30/04 EXPENSES       Dr / CASH             Cr   150
//   05/05 CASH           Dr / COMMISSION RECD  Cr   400
//   10/05 SUPPLIER ONE   Dr / CASH             Cr  5750
//   12/05 EXP. CREDITOR  Dr / BANK             Cr   250   (an advance: 152 is a debit)
//   14/05 CASH           Dr / DISCOUNT RECD    Cr   100   (an expense group in credit)
//   20/05 FURNITURE      Dr / CASH             Cr   300
//   22/05 DEPOSIT        Dr / BANK             Cr   200
//   20/12 SALARY         Dr / CASH             Cr   500   (after the date printed, 30/11)
//
// Balances as on 30/11 (mode 2), debit positive:
//   CAPITAL -1700; OUTPUT VAT -450; SUPPLIER ONE -250; EXP. CREDITOR +250
//   FURNITURE 300; CASH 1300; BANK 50; PARTY ONE 1650; DEPOSIT 200              (assets 3500)
//   COMMISSION -400; EXPENSES 150; SALARY 1200; RENT 800; DISCOUNT -100
//   SALES -9000; PURCHASES 6000                                                 (trading -3000)
// Up to date (mode 1) SALARY is 1700 and CASH 800.
//
// With a closing stock of 1500, as on 30/11:
//   trading account: income 9000 + 1500 = 10500, expense 6000, gross profit 4500
//   profit and loss: gross = -3000 - 1500 = -4500 (a profit); income 4500 + 400 = 4900; expense
//     150 + 1200 + 800 - 100 = 2050; net profit 2850
//   balance sheet:   result = (-400 + 2050 - 3000) - 1500 = -2850 (the profit); liabilities
//     1700 + 450 + 250 - 250 + 2850 = 5000; assets 3500 + 1500 = 5000
class FinalAccounts : public ::testing::Test {
 protected:
  FinalAccounts() : books(app) {}

  void SetUp() override {
    print::setPrintServer("127.0.0.1:1");  // a refused port answers at once
    TCompany& co = S().OCOMPANY;
    co.XCONAME = "SHREE GANESH TRADERS";
    co.XCONAME1 = "MAIN ROAD";
    co.XPGSIZE = 12;
    for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
             {"5", "TRADING ACCOUNT"}, {"51", "SALES ACCOUNTS"}, {"52", "PURCHASE ACCOUNTS"}, {"32", "COMMISSION"},
             {"421", "SALARIES"}, {"422", "RENT"}, {"43", "DISCOUNT"}, {"152", "CREDITORS FOR EXP"},
             {"23", "CURRENT ASSETS"}, {"21", "FIXED ASSETS"}, {"251", "DEPOSITS"}})
      appendRow("Group", {{"GRPNO", Value(no)}, {"GRPDESC", Value(name)}});
    setGroup(kSales, "51");
    setGroup(kPurchase, "52");
    books.account(kCommission, "COMMISSION RECD", "32", "0");
    books.account(kSalary, "SALARY", "421", "0");
    books.account(kRent, "RENT", "422", "0");
    books.account(kDiscount, "DISCOUNT RECD", "43", "0");
    books.account(kExpenseCreditor, "EXP. CREDITOR", "152", "0");
    books.account(kFurniture, "FURNITURE", "21", "0");
    books.account(kDeposit, "DEPOSIT", "251", "0");
    books.account(kSuspense, "SUSPENSE", "39", "0");
    journal(D(2026, 4, 10), kPurchase, kSupplier1, "6000");
    journal(D(2026, 4, 15), kParty1, kSales, "9000");
    journal(D(2026, 4, 16), kParty1, kVatOut, "450");
    journal(D(2026, 4, 18), kCash, kParty1, "8000");
    journal(D(2026, 4, 20), kSalary, kCash, "1200");
    journal(D(2026, 4, 25), kRent, kCash, "800");
    journal(D(2026, 4, 30), kExpense, kCash, "150");
    journal(D(2026, 5, 5), kCash, kCommission, "400");
    journal(D(2026, 5, 10), kSupplier1, kCash, "5750");
    journal(D(2026, 5, 12), kExpenseCreditor, kBank, "250");
    journal(D(2026, 5, 14), kCash, kDiscount, "100");
    journal(D(2026, 5, 20), kFurniture, kCash, "300");
    journal(D(2026, 5, 22), kDeposit, kBank, "200");
    journal(D(2026, 12, 20), kSalary, kCash, "500");
  }
  void TearDown() override { print::setPrintServer(""); }

  void setGroup(int account, const char* group) { setFields("Acmast", "AcCode", Value(code5(account)), {{"GRPNO", Value(group)}}); }

  // Deletes the groups whose code begins with the class character.
  void dropClass(char cls) {
    engine::Table& t = T("Group");
    ASSERT_TRUE(t.setOrder("").ok());
    ASSERT_TRUE(t.goTop().ok());
    while (!t.eof()) {
      if (t.getStr("GRPNO")[0] == cls) {
        ASSERT_TRUE(t.lockRecord(t.recNo()).ok());
        ASSERT_TRUE(t.remove().ok());
        ASSERT_TRUE(t.unlockAll().ok());
      }
      ASSERT_TRUE(t.skip(1).ok());
    }
  }

  // A journal voucher: one account debited, the other credited.
  void journal(Date date, int debit, int credit, const char* amount) {
    posting::Voucher v;
    v.book = 'J';
    v.date = date;
    const Decimal a = M(amount);
    v.rows.push_back({{"ACCODE", Value(code5(credit))}, {"AMOUNT", Value(a)}, {"DRCR", Value("C")}});
    v.postings = {posting::PostingLine{code5(debit), code5(credit), 'D', a},
                  posting::PostingLine{code5(credit), code5(debit), 'C', a}};
    auto saved = posting::saveVoucher(v);
    ASSERT_TRUE(saved.ok()) << saved.status().message();
  }

  static FinalOptions options(BalanceMode mode = BalanceMode::AsOn, const char* stock = "1500",
                              FinalLayout layout = FinalLayout::Vertical, bool schedules = false) {
    FinalOptions o;
    o.mode = mode;
    o.date = kAsOn;
    o.closingStock = M(stock);
    o.layout = layout;
    o.schedules = schedules;
    return o;
  }

  template <class Print>
  std::string printToFile(const std::string& name, const char* style, Print print) {
    return test::printToFile(app, name, style, print);
  }
  std::string tradingText(const FinalOptions& o, const std::string& name = "TRADE") {
    auto t = reports::tradingAccount(o);
    EXPECT_TRUE(t.ok()) << t.status().message();
    if (!t.ok()) return {};
    return printToFile(name, "N", [&](PrintJob& job) { reports::printTrading(job, o, *t); });
  }
  std::string plText(const FinalOptions& o, const std::string& name = "PL") {
    auto p = reports::profitAndLoss(o);
    EXPECT_TRUE(p.ok()) << p.status().message();
    if (!p.ok()) return {};
    const char* style = o.layout == FinalLayout::TFormat ? "B" : "N";
    return printToFile(name, style, [&](PrintJob& job) { reports::printProfitAndLoss(job, o, *p); });
  }
  std::string bsText(const FinalOptions& o, const std::string& name = "BS") {
    auto b = reports::balanceSheet(o);
    EXPECT_TRUE(b.ok()) << b.status().message();
    if (!b.ok()) return {};
    const char* style = o.layout == FinalLayout::TFormat ? "B" : "N";
    return printToFile(name, style, [&](PrintJob& job) { reports::printBalanceSheet(job, o, *b); });
  }
  std::string detailedText(const FinalOptions& o, bool profitLoss, const std::string& name = "DETAIL") {
    auto d = profitLoss ? reports::detailedProfitAndLoss(o) : reports::detailedBalanceSheet(o);
    EXPECT_TRUE(d.ok()) << d.status().message();
    if (!d.ok()) return {};
    return printToFile(name, "B", [&](PrintJob& job) { reports::printDetailed(job, o, *d); });
  }
  // Through the registry, as the command line prints.
  std::string registeredText(const char* report, const reports::OptionValues& given, const std::string& name,
                             Status* failure = nullptr) {
    return test::registeredText(app, report, given, name, failure);
  }

  AppFixture app;
  PostingCompany books;
};

std::string money(const Decimal& d) { return d.toString(); }

// A group line as "code shown-amount [heading]", e.g. "42  2000.00 heading".
std::vector<std::string> linesOf(const std::vector<GroupLine>& lines) {
  std::vector<std::string> out;
  for (const GroupLine& g : lines)
    out.push_back(g.code + " " + g.shown().toString() + (g.own ? "" : " heading"));
  return out;
}

// The lines of plain text that contain `needle`.
std::vector<std::string> rowsWith(const std::string& prn, const std::string& needle) {
  std::vector<std::string> out;
  const std::string text = print::plainText(prn);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string row = text.substr(start, end - start);
    if (row.find(needle) != std::string::npos) out.push_back(row);
    start = end + 1;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- balances

// The one pass over the Ledger of mode 2 gives each account what GET_BALANCE (AC_CL_BAL) gives;
// mode 1 takes CURBAL, the posting of 20/12 included.
TEST_F(FinalAccounts, BalancesByModeAgreeWithTheLedger) {
  for (Date date : {D(2026, 4, 1), D(2026, 4, 17), kAsOn, D(2027, 3, 31)}) {
    auto asOn = reports::readFinalBooks(BalanceMode::AsOn, date);
    ASSERT_TRUE(asOn.ok()) << asOn.status().message();
    for (const reports::FinalAccount& a : asOn->accounts)
      EXPECT_EQ(a.balance, reports::GET_BALANCE(a.code, date)) << a.name << " on " << date.dmy();
  }
  auto upToDate = reports::readFinalBooks(BalanceMode::UpToDate, kAsOn);
  auto asOn = reports::readFinalBooks(BalanceMode::AsOn, kAsOn);
  ASSERT_TRUE(upToDate.ok() && asOn.ok());
  auto balanceOf = [](const reports::FinalBooks& b, int code) {
    for (const reports::FinalAccount& a : b.accounts)
      if (a.code == code5(code)) return a.balance;
    return Decimal();
  };
  EXPECT_EQ(balanceOf(*asOn, kSalary), M("1200"));
  EXPECT_EQ(balanceOf(*upToDate, kSalary), M("1700"));
  EXPECT_EQ(balanceOf(*asOn, kCash), M("1300"));
  EXPECT_EQ(balanceOf(*upToDate, kCash), M("800"));
  EXPECT_EQ(balanceOf(*asOn, kSales), M("-9000"));
}

// ---------------------------------------------------------------- figures

// The figures of the header comment; with balanced books the balance sheet balances and carries
// the summary profit and loss account's net profit, in both modes and with or without a stock.
TEST_F(FinalAccounts, FiguresByHand) {
  auto t = reports::tradingAccount(options());
  ASSERT_TRUE(t.ok()) << t.status().message();
  EXPECT_EQ(t->title, "TRADING ACCOUNT");
  ASSERT_EQ(t->credits.size(), 1u);
  ASSERT_EQ(t->debits.size(), 1u);
  EXPECT_EQ(money(t->income), "10500.00");
  EXPECT_EQ(money(t->expense), "6000.00");
  EXPECT_EQ(money(t->gross), "4500.00");

  auto p = reports::profitAndLoss(options());
  ASSERT_TRUE(p.ok()) << p.status().message();
  EXPECT_EQ(money(p->tradingBalance), "-3000.00");
  EXPECT_EQ(money(p->gross), "-4500.00");
  EXPECT_TRUE(p->grossLine);
  EXPECT_FALSE(p->stockLine);
  EXPECT_EQ(money(p->incomeTotal), "4900.00");
  EXPECT_EQ(money(p->expenseTotal), "2050.00");
  EXPECT_EQ(money(p->net), "2850.00");

  auto b = reports::balanceSheet(options());
  ASSERT_TRUE(b.ok()) << b.status().message();
  EXPECT_EQ(money(b->result), "-2850.00");
  EXPECT_EQ(money(b->liabilityTotal), "5000.00");
  EXPECT_EQ(money(b->assetTotal), "5000.00");

  const struct {
    BalanceMode mode;
    const char* stock;
    const char* net;
    const char* total;
  } cases[] = {
      {BalanceMode::AsOn, "1500", "2850.00", "5000.00"},
      {BalanceMode::AsOn, "0", "1350.00", "3500.00"},
      {BalanceMode::UpToDate, "1500", "2350.00", "4500.00"},  // the salary of 20/12 counted
      {BalanceMode::UpToDate, "250.75", "1100.75", "3250.75"},
  };
  for (const auto& c : cases) {
    auto f = reports::finalFigures(options(c.mode, c.stock));
    ASSERT_TRUE(f.ok()) << f.status().message();
    EXPECT_EQ(money(f->net), c.net) << c.stock;
    EXPECT_EQ(f->result, -f->net) << c.stock;
    EXPECT_EQ(money(f->liabilityTotal), c.total) << c.stock;
    EXPECT_EQ(f->liabilityTotal, f->assetTotal) << c.stock;
    // The detailed statements add up to the same totals.
    auto pl2 = reports::detailedProfitAndLoss(options(c.mode, c.stock));
    auto bs2 = reports::detailedBalanceSheet(options(c.mode, c.stock));
    ASSERT_TRUE(pl2.ok() && bs2.ok());
    EXPECT_EQ(pl2->leftTotal - pl2->rightTotal, f->net) << c.stock;
    EXPECT_EQ(bs2->leftTotal, f->liabilityTotal) << c.stock;
    EXPECT_EQ(bs2->rightTotal, f->assetTotal) << c.stock;
  }
}

// Major groups head their sub-groups only when these come to something: 42 shows 1200 + 800 and
// its own account's 150 is no longer on a line (it stays in the total, and DISCREP names it); 15
// keeps its own 450 because 151 and 152 cancel; 23 shows 3000; a group without accounts shows
// nothing; a sub-group without major group is a plain line.
TEST_F(FinalAccounts, GroupConsolidation) {
  auto p = reports::profitAndLoss(options());
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(linesOf(p->income), (std::vector<std::string>{"31  0.00", "32  -400.00"}));
  EXPECT_EQ(linesOf(p->expense), (std::vector<std::string>{"41  0.00", "42  2000.00 heading", "421 1200.00", "422 800.00",
                                                            "43  -100.00"}));
  auto b = reports::balanceSheet(options());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(linesOf(b->liabilities), (std::vector<std::string>{"11  -1700.00", "15  -450.00", "151 -250.00", "152 250.00"}));
  EXPECT_EQ(linesOf(b->assets), (std::vector<std::string>{"21  300.00", "23  3000.00 heading", "231 1300.00", "232 50.00",
                                                           "234 1650.00", "24  0.00", "251 200.00"}));

  // Plain lists: sub-groups that cancel leave their major group alone, and a sub-group never
  // heads its neighbours.
  auto line = [](const char* code, const char* amount) { return GroupLine{code, "X", true, M(amount), M("0")}; };
  std::vector<GroupLine> l = {line("61 ", "5"), line("611", "100"), line("612", "-100"), line("62 ", "0"), line("621", "7")};
  reports::CONSOLIDATE(l);
  EXPECT_EQ(linesOf(l), (std::vector<std::string>{"61  5.00", "611 100.00", "612 -100.00", "62  7.00 heading", "621 7.00"}));
  std::vector<GroupLine> orphans = {line("711", "3"), line("712", "4")};
  reports::CONSOLIDATE(orphans);
  EXPECT_EQ(linesOf(orphans), (std::vector<std::string>{"711 3.00", "712 4.00"}));
}

TEST_F(FinalAccounts, Discrepancies) {
  auto p = reports::profitAndLoss(options());
  auto b = reports::balanceSheet(options());
  ASSERT_TRUE(p.ok() && b.ok());
  EXPECT_EQ(p->discrepancies.nonExisting, (std::vector<std::string>{padRight("SUSPENSE", 40)}));
  ASSERT_EQ(p->discrepancies.underMajor.size(), 1u);
  EXPECT_EQ(trimBoth(p->discrepancies.underMajor[0].first), "EXPENSES");
  EXPECT_TRUE(p->discrepancies.withoutMajor.empty());
  std::vector<std::string> under;
  for (const auto& [name, group] : b->discrepancies.underMajor) under.push_back(trimBoth(name) + "/" + trimBoth(group));
  EXPECT_EQ(under, (std::vector<std::string>{"INPUT VAT/DUTIES", "OUTPUT VAT/DUTIES"}));
  ASSERT_EQ(b->discrepancies.withoutMajor.size(), 1u);
  EXPECT_EQ(b->discrepancies.withoutMajor[0].code, "251");
  EXPECT_TRUE(b->discrepancies.nonExisting.empty());  // PARTY THREE's group 99 is of neither class
}

// Without trading accounts the profit and loss account shows the closing stock instead of a gross
// profit (vertical: "Closing Stock", T: "Inventory", detailed: "Inventory"); with no stock either,
// neither line. A gross loss is marked "(-)".
TEST_F(FinalAccounts, CompanyWithoutTradingAccounts) {
  setGroup(kSales, "31");
  setGroup(kPurchase, "41");
  auto p = reports::profitAndLoss(options());
  ASSERT_TRUE(p.ok());
  EXPECT_FALSE(p->grossLine);
  EXPECT_TRUE(p->stockLine);
  EXPECT_EQ(money(p->incomeTotal), "10900.00");  // 9000 + 400 + 1500
  EXPECT_EQ(money(p->expenseTotal), "8050.00");  // 6000 + 2050
  EXPECT_EQ(money(p->net), "2850.00");
  const std::string vertical = plText(options(), "NOTRADE");
  EXPECT_EQ(rowsWith(vertical, "Closing Stock"),
            (std::vector<std::string>{"| Closing Stock                        |                   |          1,500.00 |"}));
  EXPECT_TRUE(rowsWith(vertical, "Gross Profit").empty());
  EXPECT_EQ(rowsWith(plText(options(BalanceMode::AsOn, "1500", FinalLayout::TFormat), "NOTRADET"), "Inventory").size(), 1u);
  EXPECT_EQ(rowsWith(detailedText(options(), true, "NOTRADED"), "Inventory").size(), 1u);
  const std::string none = plText(options(BalanceMode::AsOn, "0"), "NOSTOCK");
  EXPECT_TRUE(rowsWith(none, "Closing Stock").empty());
  EXPECT_TRUE(rowsWith(none, "Gross Profit").empty());

  // A trading loss: purchases of 6000 and sales of 1000.
  setGroup(kSales, "51");
  setGroup(kPurchase, "52");
  journal(D(2026, 6, 1), kSales, kParty1, "8000");
  const std::string loss = plText(options(BalanceMode::AsOn, "0"), "LOSS");
  EXPECT_EQ(rowsWith(loss, "Gross Profit"),
            (std::vector<std::string>{"| Gross Profit                         |                   |(-)       5,000.00 |"}));
  EXPECT_EQ(rowsWith(detailedText(options(BalanceMode::AsOn, "0"), true, "DLOSS"), "Gross Profit"),
            (std::vector<std::string>{"|Gross Profit                                |            (-)|       5,000.00 |"
                                      "                                            |               |                |"}));
  // The year's loss carried into the balance sheet: 5000 + 2050 - 400 = 6650, marked.
  EXPECT_EQ(rowsWith(bsText(options(BalanceMode::AsOn, "0"), "BLOSS"), "Profit & Loss This Year"),
            (std::vector<std::string>{"| Profit & Loss This Year              |                   |(-)       6,650.00 |"}));
  EXPECT_EQ(rowsWith(tradingText(options(BalanceMode::AsOn, "0"), "TLOSS"), "G R O S S"),
            (std::vector<std::string>{"       |               G R O S S  L O S S            |        5,000.00 |"}));
}

// A class without groups stops the statement with its alert, from the menu as from the rows.
TEST_F(FinalAccounts, MissingClassesAreRefused) {
  dropClass('4');
  dropClass('2');
  EXPECT_EQ(reports::profitAndLoss(options()).status().message(), "No Expense Account Defined");
  EXPECT_EQ(reports::detailedProfitAndLoss(options()).status().message(), "No Expense Account Defined");
  EXPECT_EQ(reports::balanceSheet(options()).status().message(), "No Assets Account Defined");
  EXPECT_EQ(reports::detailedBalanceSheet(options()).status().message(), "No Assets Account Defined");
  dropClass('3');
  dropClass('1');
  EXPECT_EQ(reports::profitAndLoss(options()).status().message(), "No Income Account Defined");
  EXPECT_EQ(reports::detailedProfitAndLoss(options()).status().code(), Code::NotFound);
  EXPECT_EQ(reports::balanceSheet(options()).status().message(), "No Liability Account Defined");
  EXPECT_EQ(reports::detailedBalanceSheet(options()).status().message(), "No Liability Account Defined");

  // From the menu: the alert, then nothing is printed (the printing type is never asked).
  ScreenShots shots;
  app.addKeys("A" "30112026" "N" "1500{Enter}" "{Enter}" "{F12}{Enter}");
  reports::PL();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_TRUE(shots.saw("No Income Account Defined"));
}

// ---------------------------------------------------------------- printed text

TEST_F(FinalAccounts, TradingAccountText) { EXPECT_GOLDEN("reports/golden/trade_account.PRN", tradingText(options())); }

TEST_F(FinalAccounts, ProfitAndLossText) {
  EXPECT_GOLDEN("reports/golden/pl_vertical.PRN",
                plText(options(BalanceMode::AsOn, "1500", FinalLayout::Vertical, true), "PLV"));
  EXPECT_GOLDEN("reports/golden/pl_tformat.PRN", plText(options(BalanceMode::AsOn, "1500", FinalLayout::TFormat, true), "PLT"));
  EXPECT_GOLDEN("reports/golden/pl_detail.PRN", detailedText(options(), true, "PLD"));
}

TEST_F(FinalAccounts, BalanceSheetText) {
  EXPECT_GOLDEN("reports/golden/bs_vertical.PRN",
                bsText(options(BalanceMode::AsOn, "1500", FinalLayout::Vertical, true), "BSV"));
  EXPECT_GOLDEN("reports/golden/bs_tformat.PRN", bsText(options(BalanceMode::AsOn, "1500", FinalLayout::TFormat, true), "BST"));
  EXPECT_GOLDEN("reports/golden/bs_detail.PRN", detailedText(options(), false, "BSD"));
}

// Every row of the T-Format and detailed statements is drawn on their grid: as wide as the
// statement, with the bars in their columns.
TEST_F(FinalAccounts, RowsKeepToTheirGrid) {
  const struct {
    std::string text;
    size_t width;
    std::vector<size_t> bars;
  } cases[] = {
      {plText(options(BalanceMode::AsOn, "1500", FinalLayout::TFormat), "G1"), 153, {0, 34, 54, 76, 110, 130, 152}},
      {bsText(options(BalanceMode::AsOn, "1500", FinalLayout::TFormat), "G2"), 153, {0, 34, 54, 76, 110, 130, 152}},
      {detailedText(options(), true, "G3"), 157, {0, 45, 61, 78, 123, 139, 156}},
      {detailedText(options(), false, "G4"), 157, {0, 45, 61, 78, 123, 139, 156}},
      {plText(options(), "G5"), 80, {0, 39, 59, 79}},
      {bsText(options(), "G6"), 80, {0, 39, 59, 79}},
  };
  for (const auto& c : cases) {
    int rows = 0;
    for (const std::string& row : rowsWith(c.text, "|")) {
      if (row.find("---") != std::string::npos || row.find("T O T A L") != std::string::npos ||
          row.find("Particulars") != std::string::npos || row.find("(Rs.)") != std::string::npos ||
          row.find("I N C O M E") != std::string::npos || row.find("L I A B I L I T Y") != std::string::npos)
        continue;  // rules and headings span cells
      ++rows;
      EXPECT_EQ(row.size(), c.width) << row;
      for (size_t bar : c.bars) EXPECT_EQ(row.size() > bar ? row[bar] : ' ', '|') << bar << ": " << row;
    }
    EXPECT_GT(rows, 5);
    for (const std::string& row : rowsWith(c.text, "T O T A L")) EXPECT_EQ(row.size(), c.width) << row;
  }
}

// On short stationery the discrepancies go on over a new page, their list's title repeated.
TEST_F(FinalAccounts, DiscrepanciesBreakPages) {
  for (int i = 0; i < 12; ++i) books.account(60 + i, ("LOST " + std::to_string(i)).c_str(), "38", "0");
  S().OCOMPANY.XPGSIZE = 4;  // 24 lines
  const std::string text = detailedText(options(), true, "LOST");
  const size_t lists = rowsWith(text, "* Non-Existing Group").size();
  EXPECT_GE(lists, 2u);
  EXPECT_EQ(rowsWith(text, "Rectify Group of Following Accounts").size(), 1u);
  EXPECT_EQ(rowsWith(text, "  13.").size(), 1u);  // SUSPENSE and the twelve, numbered on
}

// Graphics printing draws the same statements on PDF pages: the balance sheet with its schedules
// and discrepancies, and the trading account inside its margin.
TEST_F(FinalAccounts, GraphicsPrinting) {
  BAHI_REQUIRE_ORACLE(haveProgram("pdftotext"), "poppler-utils (pdftotext)");
  auto b = reports::balanceSheet(options(BalanceMode::AsOn, "1500", FinalLayout::TFormat, true));
  auto t = reports::tradingAccount(options());
  ASSERT_TRUE(b.ok() && t.ok());
  auto pdfText = [&](const char* doc, const char* style, const std::function<void(PrintJob&)>& print) {
    app.addKeys("{Enter}");  // one copy on the PDF file
    PrintJob job(kGraphicsPrinting, style, doc);
    EXPECT_FALSE(START_PRINTER(job));
    print(job);
    app.addKeys("{Enter}");  // the saved file is told
    END_PRINTER(job);
    EXPECT_EQ(app.keys().pendingItems(), 0u);
    std::string text;
    EXPECT_EQ(run({"pdftotext", "-layout", app.file(std::string(doc) + ".PDF"), "-"}, &text), 0);
    return text;
  };
  const std::string bs = pdfText("BalanceSheet", "B", [&](PrintJob& job) {
    reports::printBalanceSheet(job, options(BalanceMode::AsOn, "1500", FinalLayout::TFormat, true), *b);
  });
  for (const char* want : {"BALANCE SHEET AS AT 30/11/2026", "T O T A L    A S S E T S ...", "SCHEDULE : CAPITAL",
                           "SCHEDULE FORMING PART OF BALANCE SHEET", "Rectify Group of Following Accounts", "251 - DEPOSITS"})
    EXPECT_NE(bs.find(want), std::string::npos) << want << "\n" << bs;
  const std::string trade = pdfText("Trading", "N", [&](PrintJob& job) { reports::printTrading(job, options(), *t); });
  EXPECT_NE(trade.find("G R O S S  P R O F I T"), std::string::npos) << trade;
  EXPECT_NE(trade.find("4,500.00"), std::string::npos) << trade;
}

// ---------------------------------------------------------------- screens and the command line

TEST_F(FinalAccounts, MenuScreensPrintTheChosenStatements) {
  // Balance sheet as on a past date, schedules, the T-Format, DOS printing to the file MENU.
  ScreenShots shots;
  app.addKeys("{F12}A" "{F12}30112026" "Y" "1500{Enter}" "T{Enter}" "{Enter}" "{Right}{Enter}{Ctrl+Y}MENU{Enter}");
  reports::BS();
  ASSERT_EQ(shots.shots.size(), 2u);
  EXPECT_NE(screenRow(shots.shots[0], 16).find(" UP-TO-DATE      AS ON PAST DATE "), std::string::npos) << shots.shots[0];
  EXPECT_NE(screenRow(shots.shots[1], 20).find("Balance Sheet As On :"), std::string::npos) << shots.shots[1];
  EXPECT_NE(screenRow(shots.shots[1], 21).find("Print Schedule <Y/N> :"), std::string::npos);
  EXPECT_NE(screenRow(shots.shots[1], 22).find("Please Enter Closing Stock Value Rs."), std::string::npos);
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("MENU.PRN")), bsText(options(BalanceMode::AsOn, "1500", FinalLayout::TFormat, true), "CHECK1"));

  // The trading account up to date: the date only printed.
  app.addKeys("U" "30112026" "1500{Enter}" "{Enter}" "{Right}{Enter}{Ctrl+Y}MENU2{Enter}");
  reports::TRADEAC();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("MENU2.PRN")), tradingText(options(BalanceMode::UpToDate), "CHECK2"));

  // The detailed profit and loss account: no schedule or layout question.
  app.addKeys("{Right}{Enter}" "30112026" "1500{Enter}" "{Enter}" "{Right}{Enter}{Ctrl+Y}MENU3{Enter}");
  reports::PL2();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("MENU3.PRN")), detailedText(options(), true, "CHECK3"));

  // Esc at the balance-mode chooser leaves.
  app.addKeys("{Esc}");
  reports::BS2();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
}

TEST_F(FinalAccounts, RegisteredWithTheirOptions) {
  reports::registerFinalAccountReports();
  auto names = [](const char* report) {
    std::vector<std::string> n;
    for (const auto& o : reports::findReport(report)->options) n.push_back(o.name + "=" + o.def);
    return n;
  };
  for (const char* r : {"TRADEAC", "PL", "PL2", "BS", "BS2"}) ASSERT_NE(reports::findReport(r), nullptr) << r;
  EXPECT_EQ(names("TRADEAC"), (std::vector<std::string>{"mode=uptodate", "date=", "stock=0"}));
  EXPECT_EQ(names("PL2"), (std::vector<std::string>{"mode=uptodate", "date=", "stock=0"}));
  EXPECT_EQ(names("BS"), (std::vector<std::string>{"mode=uptodate", "date=", "stock=0", "schedules=no", "layout=vertical"}));
  const reports::ReportDef* bs = reports::findReport("bs");
  EXPECT_EQ(reports::reportWidth(*bs, {{"layout", "T"}}), 153);
  EXPECT_EQ(reports::reportWidth(*bs, {{"layout", "vertical"}}), 80);
  EXPECT_EQ(reports::findReport("PL2")->width, 157);
  EXPECT_EQ(reports::findReport("TRADEAC")->width, 65);

  // The same text as from the rows.
  EXPECT_EQ(registeredText("BS", {{"mode", "ason"}, {"date", "30/11/2026"}, {"stock", "1500"}, {"layout", "t"}, {"schedules", "yes"}}, "CMD1"),
            bsText(options(BalanceMode::AsOn, "1500", FinalLayout::TFormat, true), "CHECK1"));
  EXPECT_EQ(registeredText("PL", {{"mode", "ason"}, {"date", "2026-11-30"}, {"stock", "1500"}}, "CMD2"), plText(options(), "CHECK2"));
  EXPECT_EQ(registeredText("TRADEAC", {{"date", "30/11/2026"}, {"stock", "1500"}}, "CMD3"),
            tradingText(options(BalanceMode::UpToDate), "CHECK3"));
  EXPECT_EQ(registeredText("BS2", {{"mode", "ASON"}, {"date", "30/11/2026"}, {"stock", "1500"}}, "CMD4"),
            detailedText(options(), false, "CHECK4"));
  // Defaults: up to date, today (15/12/2026), no stock.
  FinalOptions d = options(BalanceMode::UpToDate, "0");
  d.date = D(2026, 12, 15);
  EXPECT_EQ(registeredText("PL2", {}, "CMD5"), detailedText(d, true, "CHECK5"));

  const struct {
    const char* report;
    reports::OptionValues given;
    const char* says;
    Code code;
  } bad[] = {
      {"PL", {{"mode", "past"}}, "--mode", Code::Invalid},
      {"BS", {{"layout", "wide"}}, "--layout", Code::Invalid},
      {"BS", {{"schedules", "maybe"}}, "--schedules", Code::Invalid},
      {"TRADEAC", {{"stock", "12x"}}, "--stock", Code::Invalid},
      {"PL2", {{"stock", "-5"}}, "--stock", Code::Invalid},
      {"BS2", {{"date", "31/02/2026"}}, "--date", Code::Invalid},
  };
  for (const auto& b : bad) {
    Status st = OkStatus();
    registeredText(b.report, b.given, "BAD", &st);
    EXPECT_EQ(st.code(), b.code) << b.says;
    EXPECT_NE(st.message().find(b.says), std::string::npos) << st.message();
  }
  dropClass('3');
  Status st = OkStatus();
  registeredText("PL", {}, "BAD2", &st);
  EXPECT_EQ(st.message(), "No Income Account Defined");
}
