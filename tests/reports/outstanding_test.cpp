// The outstanding statements: bill-wise open amounts party by party against the adjustments
// entered (a part-paid bill, an advance, a journal that settles bills of two parties, adjustments
// after the as-on date), the first-in-first-out spread worked out by hand, the bills of a period,
// the printed text, the menu screens and the command-line options.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "engine/table.h"
#include "posting/opening_bills.h"
#include "posting/posting_fixture.h"
#include "posting/recompute.h"
#include "print/printers.h"
#include "print/printing.h"
#include "reports/outstanding.h"
#include "reports/report.h"
#include "reports/report_test_support.h"
#include "store/company_files.h"
#include "store/company_list.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using posting::VoucherKey;
using reports::BillOsOptions;
using reports::BillwiseOptions;
using reports::FifoOptions;
using reports::OsSide;

namespace {

const Date kAsOn = D(2026, 4, 30);

enum : int { kParty4 = 14, kParty5 = 15 };

// The books of the statements (the posting company's debtors 234 and creditors 151):
//   PARTY ONE   no opening. Sales A/1 100 (1 Apr, 10 days' credit), A/2 50 (10 Apr), A/3 70 (20 Apr,
//               15 days); a journal of 15 Apr charges it 40 (and PARTY TWO 60); the receipt of
//               25 Apr (120) settles A/1 and 20 of A/2; the journal of 28 Apr settles A/3 (70) and
//               100 of PARTY TWO's A/4.
//   PARTY TWO   no opening. An advance received on 2 Apr (500); sale A/4 300 (5 Apr, 30 days);
//               sale A/5 200 (22 Apr) set against the advance; the receipt of 26 Apr (60) settles
//               its charge of 15 Apr.
//   PARTY FOUR  sales 100, 50, 70 (1, 10, 20 Apr) and a receipt of 120 (25 Apr), nothing adjusted.
//   PARTY FIVE  opening 1000 entered as two opening bills (600 and 400); sale A/6 200 (12 Apr);
//               a receipt of 15 Apr (300) settles 300 of the opening bill of 600.
//   SUPPLIER ONE  opening 800 (credit); purchase 300 (3 Apr, bill "PB-77"); payment 100 (8 Apr)
//               against it.
class Outstanding : public ::testing::Test {
 protected:
  Outstanding() : books(app) {}

  void SetUp() override {
    print::setPrintServer("127.0.0.1:1");
    TCompany& co = S().OCOMPANY;
    co.XCONAME = "SHREE GANESH TRADERS";
    co.XPGSIZE = 12;
    co.XDEBIT = "234";
    co.XCREDIT1 = "151";
    co.XCREDIT2 = "";
    books.account(kParty4, "PARTY FOUR", "234", "0");
    books.account(kParty5, "PARTY FIVE", "234", "1000");
    setOpening(kParty1, "0");
    setOpening(kSupplier1, "-800");

    // Opening bills of PARTY FIVE, dated before the year.
    std::vector<posting::OpeningBill> opening(2);
    for (size_t i = 0; i < 2; ++i) {
      opening[i].book = "S";
      opening[i].date = D(2026, 3, 31);
      opening[i].series = std::string(1, posting::kBroughtForward);
      opening[i].billNo = static_cast<int64_t>(i + 1);
      opening[i].amount = opening[i].osAmount = M(i == 0 ? "600" : "400");
    }
    ASSERT_TRUE(posting::saveOpeningBills(code5(kParty5), opening).ok());
    openingBill600 = {'S', D(2026, 3, 31), opening[0].vno};

    bill1 = sale(kParty1, D(2026, 4, 1), "100", 1, 10);
    advance = money('A', kParty2, D(2026, 4, 2), "500");
    bill4 = sale(kParty2, D(2026, 4, 5), "300", 4, 30);
    bill2 = sale(kParty1, D(2026, 4, 10), "50", 2, 0);
    sale(kParty5, D(2026, 4, 12), "200", 6, 0);
    charges = journal(D(2026, 4, 15), 'D', {{kParty1, "40"}, {kParty2, "60"}}, {});
    bill3 = sale(kParty1, D(2026, 4, 20), "70", 3, 15);
    sale(kParty2, D(2026, 4, 22), "200", 5, 0, {{advance, "200"}});
    money('A', kParty1, D(2026, 4, 25), "120", {{bill1, "100"}, {bill2, "20"}});
    money('A', kParty2, D(2026, 4, 26), "60", {{charges, "60"}});
    journal(D(2026, 4, 28), 'C', {{kParty1, "70"}, {kParty2, "100"}}, {{bill3, "70"}, {bill4, "100"}});
    money('A', kParty5, D(2026, 4, 15), "300", {{openingBill600, "300"}});
    // PARTY FOUR: the first-in-first-out case worked by hand.
    sale(kParty4, D(2026, 4, 1), "100", 11, 0);
    sale(kParty4, D(2026, 4, 10), "50", 12, 0);
    sale(kParty4, D(2026, 4, 20), "70", 13, 0);
    money('A', kParty4, D(2026, 4, 25), "120");
    // SUPPLIER ONE.
    purchase1 = bill('P', kSupplier1, D(2026, 4, 3), "300", 0, 0, "PB-77");
    money('B', kSupplier1, D(2026, 4, 8), "100", {{purchase1, "100"}});
  }
  void TearDown() override { print::setPrintServer(""); }

  void setOpening(int code, const char* amount) {
    engine::Table& t = T("Acmast");
    ASSERT_TRUE(t.setOrder("AcCode").ok());
    ASSERT_TRUE(t.seek(Value(code5(code)), false).ok());
    ASSERT_TRUE(t.found());
    ASSERT_TRUE(t.lockRecord(t.recNo()).ok());
    ASSERT_TRUE(t.put("YROPBAL", Value(M(amount))).ok());
    ASSERT_TRUE(t.put("CURBAL", Value(M(amount))).ok());
    ASSERT_TRUE(t.unlockAll().ok());
  }

  using Picks = std::vector<std::pair<VoucherKey, const char*>>;

  // The party's selection list for a voucher, with the given open items marked for the amounts.
  posting::BillSelection picks(int party, char book, Date date, char sideToMatch, const Picks& chosen) {
    posting::BillSelection sel{code5(party), posting::buildBillList(code5(party), book, date, 0, sideToMatch)};
    for (const auto& [key, amount] : chosen) {
      auto it = std::find_if(sel.list.begin(), sel.list.end(), [&](const posting::BillEntry& e) { return e.other == key; });
      EXPECT_NE(it, sel.list.end()) << "no open item " << key.text() << " for " << party;
      if (it == sel.list.end()) continue;
      it->marked = true;
      it->adjusted = M(amount);
    }
    return sel;
  }

  VoucherKey save(const posting::Voucher& v) {
    auto saved = posting::saveVoucher(v);
    EXPECT_TRUE(saved.ok()) << saved.status().message();
    return saved.ok() ? saved->key : VoucherKey{};
  }

  // A bill without item lines: the party against sales or purchases.
  VoucherKey bill(char book, int party, Date date, const char* amount, int64_t billNo, int credit, const char* pbill = "",
                  const Picks& chosen = {}) {
    using posting::PostingLine;
    const bool sale = book == 'S';
    const Decimal total = M(amount);
    posting::Voucher v;
    v.book = book;
    v.date = date;
    v.rows.push_back({{"ACCODE", Value(code5(party))}, {"AMOUNT", Value(total)}, {"TOTAMT", Value(total)},
                      {"BILLAMT", Value(total)}, {"BILLSERIES", Value("A")}, {"BILLNO", Value::number(billNo)},
                      {"PBILLNO", Value(pbill)}, {"CREDIT", Value::number(credit)}, {"CASHDEBIT", Value("D")}});
    const std::string goods = code5(sale ? kSales : kPurchase);
    const char ps = sale ? 'D' : 'C';
    v.postings = {PostingLine{code5(party), goods, ps, total, true}, PostingLine{goods, code5(party), ps == 'D' ? 'C' : 'D', total, false}};
    if (!chosen.empty()) v.bills.push_back(picks(party, book, date, ps == 'D' ? 'C' : 'D', chosen));
    return save(v);
  }
  VoucherKey sale(int party, Date date, const char* amount, int64_t billNo, int credit, const Picks& chosen = {}) {
    return bill('S', party, date, amount, billNo, credit, "", chosen);
  }

  // A receipt (A, the party credited) or a payment (B, the party debited) in cash.
  VoucherKey money(char book, int party, Date date, const char* amount, const Picks& chosen = {}) {
    using posting::PostingLine;
    const Decimal a = M(amount);
    const char ps = book == 'A' ? 'C' : 'D';
    posting::Voucher v;
    v.book = book;
    v.date = date;
    v.rows.push_back({{"BANKCASH", Value(code5(kCash))}, {"ACCODE", Value(code5(party))}, {"AMOUNT", Value(a)},
                      {"DRCR", Value(std::string(1, ps))}, {"DOCSERIES", Value("R")}, {"DOCNO", Value::number(1)}});
    v.postings = {PostingLine{code5(party), code5(kCash), ps, a}, PostingLine{code5(kCash), code5(party), ps == 'D' ? 'C' : 'D', a}};
    if (!chosen.empty()) v.bills.push_back(picks(party, book, date, ps == 'D' ? 'C' : 'D', chosen));
    return save(v);
  }

  // A journal: each party on `side` against the expenses account; the picks go to the party whose
  // open items they are.
  VoucherKey journal(Date date, char side, const std::vector<std::pair<int, const char*>>& lines, const Picks& chosen) {
    using posting::PostingLine;
    posting::Voucher v;
    v.book = 'J';
    v.date = date;
    const char other = side == 'D' ? 'C' : 'D';
    for (const auto& [party, amount] : lines) {
      const Decimal a = M(amount);
      v.rows.push_back({{"ACCODE", Value(code5(party))}, {"AMOUNT", Value(a)}, {"DRCR", Value(std::string(1, side))}});
      v.postings.push_back(PostingLine{code5(party), code5(kExpense), side, a});
      v.postings.push_back(PostingLine{code5(kExpense), code5(party), other, a});
    }
    for (const auto& [party, amount] : lines) {
      Picks mine;
      for (const auto& c : chosen) {
        auto list = posting::buildBillList(code5(party), 'J', date, 0, other);
        if (std::any_of(list.begin(), list.end(), [&](const posting::BillEntry& e) { return e.other == c.first; }))
          mine.push_back(c);
      }
      if (!mine.empty()) v.bills.push_back(picks(party, 'J', date, other, mine));
    }
    return save(v);
  }

  template <class Print>
  std::string printToFile(const std::string& name, const char* style, Print print) {
    return test::printToFile(app, name, style, print);
  }
  std::string partyWiseText(const BillwiseOptions& o, const std::string& name = "PARTYWISE") {
    auto rows = reports::billwiseRows(o);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    return printToFile(name, "E", [&](PrintJob& job) { reports::printPartyWise(job, o, rows.ok() ? *rows : std::vector<reports::OsParty>{}); });
  }
  std::string registerText(const BillwiseOptions& o, const std::string& name = "REGISTER") {
    auto rows = reports::billwiseRows(o);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    return printToFile(name, "C", [&](PrintJob& job) { reports::printBillwiseRegister(job, o, rows.ok() ? *rows : std::vector<reports::OsParty>{}); });
  }
  std::string fifoText(const FifoOptions& o, bool wide, const std::string& name = "FIFO") {
    auto rows = reports::fifoRows(o);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    const std::vector<reports::FifoParty> p = rows.ok() ? *rows : std::vector<reports::FifoParty>{};
    return printToFile(name, wide ? "C" : "E", [&](PrintJob& job) {
      if (wide) reports::printFifo(job, o, p);
      else reports::printFifo2(job, o, p);
    });
  }
  std::string billOsText(const BillOsOptions& o, const std::string& name = "BILLOS") {
    auto rows = reports::billOsRows(o);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    return printToFile(name, "E", [&](PrintJob& job) { reports::printBillOs(job, o, rows.ok() ? *rows : std::vector<reports::BillOsRow>{}); });
  }
  std::string registeredText(const char* report, const reports::OptionValues& given, const std::string& name,
                             Status* failure = nullptr) {
    return test::registeredText(app, report, given, name, failure);
  }

  AppFixture app;
  PostingCompany books;
  VoucherKey bill1, bill2, bill3, bill4, advance, charges, openingBill600, purchase1;
};

// "date book amount outstanding due late" of each row of a party.
std::vector<std::string> rowsOf(const std::vector<reports::OsParty>& parties, int party) {
  std::vector<std::string> out;
  for (const auto& p : parties)
    if (p.code == code5(party))
      for (const auto& r : p.rows)
        out.push_back(r.date.dmy().substr(0, 5) + " " + std::string(1, r.book) + " " + r.amount.toString() + " " +
                      r.outstanding.toString() + " " + r.due.dmy().substr(0, 5) + " " + std::to_string(r.daysLate));
  return out;
}

Decimal totalOf(const std::vector<reports::OsParty>& parties, int party) {
  for (const auto& p : parties)
    if (p.code == code5(party)) return p.total;
  return M("-1");
}

std::vector<std::string> fifoOf(const std::vector<reports::FifoParty>& parties, int party) {
  std::vector<std::string> out;
  for (const auto& p : parties)
    if (p.code == code5(party))
      for (const auto& r : p.rows)
        out.push_back(r.date.dmy().substr(0, 5) + " " + (r.book ? std::string(1, r.book) : "-") + " " + r.amount.toString() +
                      " " + r.outstanding.toString());
  return out;
}

// Pages of a text report (split at form feeds).
std::vector<std::string> pagesOf(const std::string& bytes) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1) pages.push_back(bytes.substr(start, ff - start));
  return pages;
}

}  // namespace

// ---------------------------------------------------------------- bill-wise

// Party by party against the adjustments entered: A/1 settled whole and A/2 part-paid by the
// receipt; A/3 settled by the journal that also settles 100 of PARTY TWO's A/4; PARTY TWO's sale
// set against its advance; the charges of 15 Apr open for PARTY ONE although PARTY TWO's half of
// the same journal was settled (only the party's own adjustments count); the opening bill of 600
// part-paid; postings dated before the year listed.
TEST_F(Outstanding, BillwiseAgreesWithTheAdjustmentsPartyByParty) {
  auto rows = reports::billwiseRows({OsSide::Receivable, false, "", true, kAsOn});
  ASSERT_TRUE(rows.ok()) << rows.status().message();
  std::vector<std::string> names;
  for (const auto& p : *rows) names.push_back(trimBoth(p.name));
  EXPECT_EQ(names, (std::vector<std::string>{"PARTY FIVE", "PARTY FOUR", "PARTY ONE", "PARTY TWO"}));
  EXPECT_EQ(rowsOf(*rows, kParty1), (std::vector<std::string>{"10/04 S 50.00 30.00 10/04 20", "15/04 J 40.00 40.00 15/04 15"}));
  EXPECT_EQ(totalOf(*rows, kParty1), M("70"));
  EXPECT_EQ(rowsOf(*rows, kParty2), (std::vector<std::string>{"05/04 S 300.00 200.00 05/05 -5"}));
  EXPECT_EQ(rowsOf(*rows, kParty4),
            (std::vector<std::string>{"01/04 S 100.00 100.00 01/04 29", "10/04 S 50.00 50.00 10/04 20", "20/04 S 70.00 70.00 20/04 10"}));
  EXPECT_EQ(rowsOf(*rows, kParty5), (std::vector<std::string>{"31/03 S 600.00 300.00 31/03 30", "31/03 S 400.00 400.00 31/03 30",
                                                              "12/04 S 200.00 200.00 12/04 18"}));

  // Payable: the purchase less the payment against it; SUPPLIER TWO has nothing.
  auto payable = reports::billwiseRows({OsSide::Payable, false, "", true, kAsOn});
  ASSERT_TRUE(payable.ok());
  ASSERT_EQ(payable->size(), 2u);
  EXPECT_EQ(rowsOf(*payable, kSupplier1), (std::vector<std::string>{"03/04 P 300.00 200.00 03/04 27"}));
  EXPECT_TRUE(rowsOf(*payable, kSupplier2).empty());
  EXPECT_EQ((*payable)[0].rows[0].docNo, "PB-77     ");
}

// Adjustments by vouchers dated after the as-on date do not count; "Due Only" leaves out what is
// not yet due (a receipt or journal is due on its own date); one party only; an unknown one refused.
TEST_F(Outstanding, AsOnDateDueOnlyAndOneParty) {
  auto early = reports::billwiseRows({OsSide::Receivable, false, code5(kParty1), true, D(2026, 4, 24)});
  ASSERT_TRUE(early.ok());
  ASSERT_EQ(early->size(), 1u);
  EXPECT_EQ(rowsOf(*early, kParty1), (std::vector<std::string>{"01/04 S 100.00 100.00 11/04 13", "10/04 S 50.00 50.00 10/04 14",
                                                               "15/04 J 40.00 40.00 15/04 9", "20/04 S 70.00 70.00 05/05 -11"}));
  auto due = reports::billwiseRows({OsSide::Receivable, true, code5(kParty1), true, D(2026, 4, 24)});
  ASSERT_TRUE(due.ok());
  EXPECT_EQ(rowsOf(*due, kParty1).size(), 3u);  // A/3 is due on 5 May
  EXPECT_EQ(totalOf(*due, kParty1), M("190"));
  // PARTY TWO's A/5 on the day it was set against the advance of 2 Apr: nothing open.
  auto p2 = reports::billwiseRows({OsSide::Receivable, false, code5(kParty2), true, D(2026, 4, 22)});
  ASSERT_TRUE(p2.ok());
  EXPECT_EQ(rowsOf(*p2, kParty2), (std::vector<std::string>{"05/04 S 300.00 300.00 05/05 -13", "15/04 J 60.00 60.00 15/04 7"}));
  EXPECT_EQ(reports::billwiseRows({OsSide::Receivable, false, code5(99), true, kAsOn}).status().code(), Code::Invalid);
}

TEST_F(Outstanding, HelpersOfTheStatements) {
  EXPECT_EQ(reports::OUTSTANDING_FLAG('S', bill1.date, bill1.no), "O");
  EXPECT_EQ(reports::OUTSTANDING_FLAG('J', charges.date, charges.no), "O");
  EXPECT_EQ(reports::OUTSTANDING_FLAG('A', D(2026, 6, 1), 1), "O");  // no such voucher
  // Balances from the year's first day: the opening bills dated before it are in YROPBAL already.
  EXPECT_EQ(reports::AS_ON_BAL(code5(kParty5), kAsOn), M("900"));
  EXPECT_EQ(reports::AS_ON_BAL(code5(kParty1), D(2026, 4, 24)), M("260"));
  const reports::BillDetail s = reports::LEG_BILL_DETL('S', bill3.date, bill3.no);
  EXPECT_EQ(s.due, D(2026, 5, 5));
  EXPECT_EQ(s.billNo, "A     3   ");
  const reports::BillDetail p = reports::LEG_BILL_DETL('P', purchase1.date, purchase1.no);
  EXPECT_EQ(p.due, purchase1.date);
  EXPECT_EQ(p.billNo, "PB-77     ");
  const reports::BillDetail j = reports::LEG_BILL_DETL('J', charges.date, charges.no);
  EXPECT_TRUE(j.due.empty());
  EXPECT_EQ(j.billNo, std::string(10, ' '));
}

// ---------------------------------------------------------------- first in, first out

// Worked by hand on 30 Apr:
//   PARTY FOUR  balance 100 + 50 + 70 - 120 = 100: A/13 (20 Apr) takes 70, A/12 (10 Apr) 30 of 50;
//               A/11 (1 Apr) is paid first and not listed.
//   PARTY ONE   100 + 50 + 40 + 70 - 120 - 70 = 70: A/3 (20 Apr) takes it all.
//   PARTY TWO   -500 + 300 + 60 + 200 - 60 - 100 = -100 (the advance is larger): the newest debit,
//               A/5, shows -100 and the walk stops.
//   PARTY FIVE  1000 + 200 - 300 = 900: A/6 200, then the opening bills dated before the year
//               (newest first: 400, then 300 of 600); no opening-balance row.
//   SUPPLIER ONE (payable) 800 + 300 - 100 = 1000: the purchase 300, and the opening balance row
//               takes the remaining 700 of its 800.
TEST_F(Outstanding, FifoAgreesWithAHandWorkedFifo) {
  auto rows = reports::fifoRows({OsSide::Receivable, "", kAsOn});
  ASSERT_TRUE(rows.ok()) << rows.status().message();
  EXPECT_EQ(fifoOf(*rows, kParty4), (std::vector<std::string>{"10/04 S 50.00 30.00", "20/04 S 70.00 70.00"}));
  EXPECT_EQ(fifoOf(*rows, kParty1), (std::vector<std::string>{"20/04 S 70.00 70.00"}));
  EXPECT_EQ(fifoOf(*rows, kParty2), (std::vector<std::string>{"22/04 S 200.00 -100.00"}));
  EXPECT_EQ(fifoOf(*rows, kParty5),
            (std::vector<std::string>{"31/03 S 600.00 300.00", "31/03 S 400.00 400.00", "12/04 S 200.00 200.00"}));
  for (const auto& p : *rows)
    if (p.code == code5(kParty5)) {
      EXPECT_EQ(p.amountTotal, M("1200"));
      EXPECT_EQ(p.outstandingTotal, M("900"));
    }
  auto payable = reports::fifoRows({OsSide::Payable, "", kAsOn});
  ASSERT_TRUE(payable.ok());
  ASSERT_EQ(payable->size(), 1u);  // SUPPLIER TWO's balance is 0
  EXPECT_EQ(fifoOf(*payable, kSupplier1), (std::vector<std::string>{"01/04 - 800.00 700.00", "03/04 P 300.00 300.00"}));
  EXPECT_EQ((*payable)[0].rows[0].billNo, "Op.Bal.   ");
  EXPECT_EQ((*payable)[0].rows[0].overDue, 29);
  // Before the receipt of 25 Apr PARTY FOUR owes all three.
  auto early = reports::fifoRows({OsSide::Receivable, code5(kParty4), D(2026, 4, 24)});
  ASSERT_TRUE(early.ok());
  EXPECT_EQ(fifoOf(*early, kParty4), (std::vector<std::string>{"01/04 S 100.00 100.00", "10/04 S 50.00 50.00", "20/04 S 70.00 70.00"}));
}

// ---------------------------------------------------------------- bills of a period

// Receivable books of April: the sales still open on 30 Apr (A/5 against the advance and A/1 are
// not); a period, a chosen party; payable: the purchase.
TEST_F(Outstanding, BillsOfAPeriod) {
  auto all = reports::billOsRows({OsSide::Receivable, {}, kAsOn, D(2026, 4, 1), kAsOn});
  ASSERT_TRUE(all.ok()) << all.status().message();
  std::vector<std::string> got;
  for (const auto& r : *all) got.push_back(r.date.dmy().substr(0, 5) + " " + trimBoth(r.party) + " " + r.outstanding.toString());
  EXPECT_EQ(got, (std::vector<std::string>{"01/04 PARTY FOUR 100.00", "05/04 PARTY TWO 200.00", "10/04 PARTY ONE 30.00",
                                           "10/04 PARTY FOUR 50.00", "12/04 PARTY FIVE 200.00", "20/04 PARTY FOUR 70.00"}));
  EXPECT_EQ((*all)[1].billNo, "R A      4 ");
  EXPECT_EQ((*all)[1].due, D(2026, 5, 5));
  auto some = reports::billOsRows({OsSide::Receivable, {code5(kParty1), code5(kParty2)}, kAsOn, D(2026, 4, 6), kAsOn});
  ASSERT_TRUE(some.ok());
  ASSERT_EQ(some->size(), 1u);
  EXPECT_EQ((*some)[0].outstanding, M("30"));
  auto payable = reports::billOsRows({OsSide::Payable, {}, kAsOn, D(2026, 4, 1), kAsOn});
  ASSERT_TRUE(payable.ok());
  ASSERT_EQ(payable->size(), 1u);
  EXPECT_EQ((*payable)[0].billNo, "PB-77      ");
  EXPECT_EQ((*payable)[0].outstanding, M("200"));
  EXPECT_EQ(reports::billOsRows({OsSide::Receivable, {code5(77)}, kAsOn, D(2026, 4, 1), kAsOn}).status().code(), Code::Invalid);
}

// ---------------------------------------------------------------- printed text

TEST_F(Outstanding, PrintedText) {
  EXPECT_GOLDEN("reports/golden/os_partywise.PRN", partyWiseText({OsSide::Receivable, false, "", false, kAsOn}));
  EXPECT_GOLDEN("reports/golden/os_register.PRN", registerText({OsSide::Receivable, false, "", true, kAsOn}));
  EXPECT_GOLDEN("reports/golden/os_fifo.PRN", fifoText({OsSide::Receivable, "", kAsOn}, true));
  EXPECT_GOLDEN("reports/golden/os_fifo2_payable.PRN", fifoText({OsSide::Payable, "", kAsOn}, false));
  EXPECT_GOLDEN("reports/golden/os_billos.PRN", billOsText({OsSide::Receivable, {}, kAsOn, D(2026, 4, 1), kAsOn}));
}

// With page break every party starts a page of its own counted from 1; without, parties follow
// on the page while 12 lines are left.
TEST_F(Outstanding, PartyWisePages) {
  const std::vector<std::string> own = pagesOf(partyWiseText({OsSide::Receivable, false, "", true, kAsOn}, "OWN"));
  ASSERT_EQ(own.size(), 4u);
  const char* order[] = {"PARTY FIVE", "PARTY FOUR", "PARTY ONE", "PARTY TWO"};
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_NE(own[i].find(std::string("Party Name : ") + order[i]), std::string::npos) << i;
    EXPECT_NE(own[i].find("Page :   1"), std::string::npos) << i;
  }
  EXPECT_NE(own.back().find("Total Outstanding :        1,390.00"), std::string::npos);
  // A party with nothing outstanding: its heading only.
  const std::string none = partyWiseText({OsSide::Payable, false, code5(kSupplier2), true, kAsOn}, "NONE");
  EXPECT_NE(none.find("Party Name : SUPPLIER TWO"), std::string::npos);
  EXPECT_EQ(none.find("T O T A L"), std::string::npos);
}

// ---------------------------------------------------------------- screens and the command line

TEST_F(Outstanding, MenuScreensPrintTheChosenReports) {
  const BillwiseOptions one{OsSide::Receivable, true, code5(kParty1), false, kAsOn};
  // Receivable, due only, selected party, without page break, as on 30 Apr; the party's code.
  app.addKeys("{Enter}D{Enter}S{Enter}W{Enter}30042026" "11{Enter}" "{Enter}{Right}{Enter}{Ctrl+Y}MENU1{Enter}");
  reports::OSREPOI();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("MENU1.PRN")), partyWiseText(one, "CHECK1"));

  app.addKeys("P{Enter}{Enter}30042026" "{Enter}{Right}{Enter}{Ctrl+Y}MENU2{Enter}");
  reports::OSREPOII();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("MENU2.PRN")), registerText({OsSide::Payable, false, "", true, kAsOn}, "CHECK2"));

  app.addKeys("{Enter}{Enter}30042026" "{Enter}{Right}{Enter}{Ctrl+Y}MENU3{Enter}");
  reports::OSFIFO2();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("MENU3.PRN")), fifoText({OsSide::Receivable, "", kAsOn}, false, "CHECK3"));
}

TEST_F(Outstanding, RegisteredWithTheirOptions) {
  reports::registerOutstandingReports();
  auto names = [](const char* report) {
    std::vector<std::string> n;
    for (const auto& o : reports::findReport(report)->options) n.push_back(o.name + "=" + o.def);
    return n;
  };
  for (const char* r : {"OSREPOI", "OSREPOII", "OSFIFO", "OSFIFO2", "BILLOS"}) ASSERT_NE(reports::findReport(r), nullptr) << r;
  EXPECT_EQ(names("OSREPOI"), (std::vector<std::string>{"side=receivable", "pending=all", "party=", "pagebreak=yes", "date="}));
  EXPECT_EQ(names("OSREPOII"), (std::vector<std::string>{"side=receivable", "pending=all", "date="}));
  EXPECT_EQ(names("OSFIFO2"), (std::vector<std::string>{"side=receivable", "party=", "date="}));
  EXPECT_EQ(names("BILLOS"), (std::vector<std::string>{"side=receivable", "parties=", "date=", "from=", "to="}));
  EXPECT_EQ(reports::findReport("OSREPOI")->width, 96);
  EXPECT_EQ(reports::findReport("OSREPOII")->width, 132);
  EXPECT_EQ(reports::findReport("OSFIFO")->width, 132);
  EXPECT_EQ(reports::findReport("OSFIFO2")->width, 96);
  EXPECT_EQ(reports::findReport("BILLOS")->width, 95);

  EXPECT_EQ(registeredText("OSREPOI", {{"date", "30/04/2026"}, {"pagebreak", "no"}}, "CMD1"),
            partyWiseText({OsSide::Receivable, false, "", false, kAsOn}, "CHECK1"));
  EXPECT_EQ(registeredText("OSREPOI", {{"date", "2026-04-24"}, {"pending", "due"}, {"party", "11"}}, "CMD2"),
            partyWiseText({OsSide::Receivable, true, code5(kParty1), true, D(2026, 4, 24)}, "CHECK2"));
  EXPECT_EQ(registeredText("OSREPOII", {{"side", "Payable"}, {"date", "30/04/2026"}}, "CMD3"),
            registerText({OsSide::Payable, false, "", true, kAsOn}, "CHECK3"));
  EXPECT_EQ(registeredText("OSFIFO", {{"date", "30/04/2026"}, {"party", "14"}}, "CMD4"),
            fifoText({OsSide::Receivable, code5(kParty4), kAsOn}, true, "CHECK4"));
  EXPECT_EQ(registeredText("BILLOS", {{"date", "30/04/2026"}, {"from", "01/04/2026"}, {"to", "30/04/2026"}, {"parties", "11, 12"}}, "CMD5"),
            billOsText({OsSide::Receivable, {code5(kParty1), code5(kParty2)}, kAsOn, D(2026, 4, 1), kAsOn}, "CHECK5"));

  const struct {
    const char* report;
    reports::OptionValues given;
    const char* says;
  } bad[] = {
      {"OSREPOI", {{"side", "both"}}, "--side"},
      {"OSREPOI", {{"pending", "later"}}, "--pending"},
      {"OSREPOI", {{"party", "x1"}}, "--party"},
      {"OSREPOI", {{"party", "99"}}, "Account Code"},
      {"OSFIFO", {{"date", "31-04-2026"}}, "--date"},
      {"BILLOS", {{"from", "30/04/2026"}, {"to", "01/04/2026"}}, "--to"},
      {"BILLOS", {{"parties", "11,abc"}}, "--parties"},
  };
  for (const auto& b : bad) {
    Status st = OkStatus();
    registeredText(b.report, b.given, "BAD", &st);
    EXPECT_EQ(st.code(), Code::Invalid) << b.says;
    EXPECT_NE(st.message().find(b.says), std::string::npos) << st.message();
  }
}

// ---------------------------------------------------------------- opening balances to opening bills

namespace {

// "book date no account side amount open" of the bills and postings dated before the year.
std::vector<std::string> openingRows() {
  std::vector<std::string> out;
  engine::Table& l = T("Ledger");
  EXPECT_TRUE(l.setOrder("").ok());
  EXPECT_TRUE(l.goTop().ok());
  while (!l.eof()) {
    if (l.getDate("VDATE") < S().OCOMPANY.XFYFROM)
      out.push_back(l.getStr("BOOK") + " " + l.getDate("VDATE").dmy() + " " + l.getNum("VNO").toString() + " " +
                    trimBoth(l.getStr("ACT1")) + " " + l.getStr("DRCR") + " " + l.getNum("AMOUNT").toString() + " " +
                    l.getNum("BALAMT").toString());
    EXPECT_TRUE(l.skip(1).ok());
  }
  engine::Table& p = T("PSTrn");
  EXPECT_TRUE(p.setOrder("").ok());
  EXPECT_TRUE(p.goTop().ok());
  while (!p.eof()) {
    if (p.getDate("VDATE") < S().OCOMPANY.XFYFROM)
      out.push_back("bill " + p.getStr("BOOK") + " " + p.getNum("VNO").toString() + " " + trimBoth(p.getStr("ACCODE")) + " " +
                    p.getStr("PBILLNO") + " " + p.getNum("TOTAMT").toString() + " " +
                    std::to_string(static_cast<unsigned char>(p.getStr("BILLSERIES")[0])));
    EXPECT_TRUE(p.skip(1).ok());
  }
  return out;
}

// BALAMT of the party's posting of a voucher.
Decimal openAmount(const VoucherKey& key, int party) {
  engine::Table& l = T("Ledger");
  EXPECT_TRUE(l.setOrder("VNo").ok());
  EXPECT_TRUE(l.seek(Value(key.text()), false).ok());
  while (!l.eof() && l.getStr("BOOK")[0] == key.book && l.getDate("VDATE") == key.date && l.getNum("VNO").truncated() == key.no) {
    if (l.getStr("ACT1") == code5(party)) return l.getNum("BALAMT");
    EXPECT_TRUE(l.skip(1).ok());
  }
  return M("-1");
}

}  // namespace

// PARTY FIVE's two opening bills give way to one bill of its opening balance, SUPPLIER ONE gets a
// purchase bill of its credit balance; the receipt that settled 300 of a bill taken away is open
// again by as much (no settlement against a bill that no longer exists); a second run gives the
// same bills.
TEST_F(Outstanding, OpeningBalancesBecomeOpeningBills) {
  const VoucherKey receipt5{'A', D(2026, 4, 15), 1};
  ASSERT_EQ(openAmount(receipt5, kParty5), M("0"));
  app.addKeys("{Right}{Enter}");  // "Ok"
  reports::OPBALOS();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_NE(S().ws().area("Ledger"), nullptr);  // the books are open again
  const std::vector<std::string> after = openingRows();
  EXPECT_EQ(after, (std::vector<std::string>{"S 31/03/2026 1 15 D 1000.00 1000.00", "P 31/03/2026 1 21 C 800.00 800.00",
                                             "bill S 1 15 Op.Bal.    1000.00 251", "bill P 1 21 Op.Bal.    800.00 251"}));
  EXPECT_EQ(openAmount(receipt5, kParty5), M("300"));
  EXPECT_EQ(liveRows("BilSl"), 7u);  // the adjustment against the opening bill is gone
  auto rows = reports::billwiseRows({OsSide::Receivable, false, code5(kParty5), true, kAsOn});
  ASSERT_TRUE(rows.ok());
  // The new bill is the party's latest posting record: it comes last on the party's side.
  EXPECT_EQ(rowsOf(*rows, kParty5), (std::vector<std::string>{"12/04 S 200.00 200.00 12/04 18", "31/03 S 1000.00 1000.00 31/03 30"}));

  app.addKeys("{Right}{Enter}");
  reports::OPBALOS();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(openingRows(), after);
  // Every open amount agrees with the adjustments that remain: working them out again changes nothing.
  const Snapshot done = snapshot();
  ASSERT_TRUE(posting::UPDATE_OS().ok());
  EXPECT_EQ(snapshot().ledger, done.ledger);
}

// Another copy that has the company open keeps its PARAM table open: the transfer is refused with
// "File is Openend" and changes nothing; "Cancel" changes nothing; with an earlier year of the
// company in the list it is refused before asking.
TEST_F(Outstanding, OpeningBillsOnlyUnderTheCompanyLock) {
  const std::vector<std::string> before = openingRows();
  {
    auto other = engine::Table::open(companyFilePath("PARAM", S().OCOMPANY.XCMPCODE));
    ASSERT_TRUE(other.ok()) << other.status().message();
    app.addKeys("{Right}{Enter}" "{Enter}");  // "Ok", then the refusal's button
    reports::OPBALOS();
    EXPECT_EQ(app.keys().pendingItems(), 0u);
    ASSERT_NE(S().ws().area("Ledger"), nullptr);
    EXPECT_EQ(openingRows(), before);
  }
  app.addKeys("{Enter}");  // "Cancel"
  reports::OPBALOS();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(openingRows(), before);

  ASSERT_TRUE(addCompanyEntry(S().OCOMPANY.XCONAME, D(2025, 4, 1), D(2026, 3, 31)).ok());
  EXPECT_TRUE(reports::AVAIL_PRYEAR());
  app.addKeys("{Enter}");  // the message's button
  reports::OPBALOS();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(openingRows(), before);
}
