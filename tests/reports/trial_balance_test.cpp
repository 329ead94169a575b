// The trial balance and the group reports: balances and period figures checked by hand and
// against the posting core's AC_CL_BAL, the printed text of every mode against golden files, the
// workbook read back by an independent reader, the menu screens and the command-line options.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "base/text.h"
#include "posting/posting_fixture.h"
#include "print/printers.h"
#include "print/printing.h"
#include "reports/report.h"
#include "reports/report_test_support.h"
#include "reports/trial_balance.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using reports::DetailedOptions;
using reports::GroupPeriodOptions;
using reports::GroupReportOptions;
using reports::GroupSelection;
using reports::LedgerWalk;
using reports::PeriodFigures;
using reports::TbMode;
using reports::TbOptions;

namespace {

const Date kAsOn = D(2026, 5, 31);

// The posting company made into small books (year 1 Apr 2026 - 31 Mar 2027):
//   openings  CASH 1000, BANK 500, "=SUM(1)" (party one, DEBTORS) 200, CAPITAL -1700, and EXPENSES 25,
//             which leaves the books 25.00 Dr out of balance; previous-year balances CASH 800,
//             CAPITAL -800
//   a row of 20 Mar 2026 (before the year) for party one, already in its opening: never counted
//   10 Apr  PURCHASES Dr 300 / SUPPLIER ONE Cr 300
//   20 Apr  INPUT VAT Dr 40 / OUTPUT VAT Cr 40        (DUTIES: its accounts net to 0)
//    5 May  party one Dr 1000 / SALES Cr 1000
//   15 May  CASH Dr 600 / party one Cr 600
//   25 May  PARTY THREE Dr 50 / BANK Cr 50           (PARTY THREE's group 99 is not in the master)
//   10 Jun  EXPENSES Dr 150 / CASH Cr 150            (after 31 May)
//   20 Jun  PARTY TWO Dr 75.50 / SALES Cr 75.50
class TrialBalanceReports : public ::testing::Test {
 protected:
  TrialBalanceReports() : books(app) {}

  void SetUp() override {
    print::setPrintServer("127.0.0.1:1");  // a refused port answers at once
    TCompany& co = S().OCOMPANY;
    co.XCONAME = "SHREE GANESH TRADERS";
    co.XCONAME1 = "MAIN ROAD";
    co.XCONAME2 = "";
    co.XCONAME3 = "PUNE";
    co.XPGSIZE = 12;
    setAccount(kParty1, {{"ACNAME", Value("=SUM(1)")}});
    setAccount(kExpense, {{"YROPBAL", Value(M("25"))}, {"CURBAL", Value(M("25"))}});
    setAccount(kCash, {{"PREYRBAL", Value(M("800"))}});
    setAccount(kCapital, {{"PREYRBAL", Value(M("-800"))}});
    appendRow("Ledger", {{"BOOK", Value("J")}, {"VDATE", Value(D(2026, 3, 20))}, {"VNO", Value::number(1)},
                         {"ACT1", Value(code5(kParty1))}, {"ACT2", Value(code5(kSales))}, {"DRCR", Value("D")},
                         {"AMOUNT", Value(M("999"))}});
    journal(D(2026, 4, 10), kPurchase, kSupplier1, "300");
    journal(D(2026, 4, 20), kVatIn, kVatOut, "40");
    journal(D(2026, 5, 5), kParty1, kSales, "1000");
    journal(D(2026, 5, 15), kCash, kParty1, "600");
    journal(D(2026, 5, 25), kParty3, kBank, "50");
    journal(D(2026, 6, 10), kExpense, kCash, "150");
    journal(D(2026, 6, 20), kParty2, kSales, "75.50");
  }
  void TearDown() override { print::setPrintServer(""); }

  void setAccount(int code, const std::vector<std::pair<std::string, Value>>& fields) {
    setFields("Acmast", "AcCode", Value(code5(code)), fields);
  }

  // A journal of one line: `debit` against `credit`.
  void journal(Date date, int debit, int credit, const char* amount) {
    posting::Voucher v;
    v.book = 'J';
    v.date = date;
    v.rows.push_back({{"ACCODE", Value(code5(debit))}, {"AMOUNT", Value(M(amount))}, {"DRCR", Value("D")}});
    v.postings = {posting::PostingLine{code5(credit), code5(debit), 'C', M(amount)},
                  posting::PostingLine{code5(debit), code5(credit), 'D', M(amount)}};
    auto saved = posting::saveVoucher(v);
    ASSERT_TRUE(saved.ok()) << saved.status().message();
  }

  template <class Print>
  std::string printToFile(const std::string& name, const char* style, Print print) {
    return test::printToFile(app, name, style, print);
  }
  std::string tbText(const TbOptions& o, const std::string& name = "TB") {
    auto rows = reports::trialBalanceRows(o);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    if (!rows.ok()) return {};
    return printToFile(name, "N", [&](PrintJob& job) { reports::printTrialBalance(job, o, *rows); });
  }
  std::string tb2Text(const DetailedOptions& o, const std::string& name = "TB2") {
    auto rows = reports::detailedTrialBalanceRows(o);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    if (!rows.ok()) return {};
    return printToFile(name, "C", [&](PrintJob& job) { reports::printDetailedTrialBalance(job, o, *rows); });
  }
  std::string groupText(const GroupReportOptions& o, const std::string& name = "GRP") {
    auto rows = reports::groupReportRows(o);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    if (!rows.ok()) return {};
    return printToFile(name, "N", [&](PrintJob& job) { reports::printGroupReport(job, o, *rows); });
  }
  std::string group2Text(const GroupPeriodOptions& o, const std::string& name = "GRP2") {
    auto rows = reports::groupPeriodRows(o);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    if (!rows.ok()) return {};
    return printToFile(name, "C", [&](PrintJob& job) { reports::printGroupPeriodReport(job, o, *rows); });
  }
  // Through the registry, as the command line prints.
  std::string registeredText(const char* report, const reports::OptionValues& given, const std::string& name,
                             Status* failure = nullptr) {
    return test::registeredText(app, report, given, name, failure);
  }

  AppFixture app;
  PostingCompany books;
};

std::vector<std::string> accountCodes() {
  std::vector<std::string> codes;
  for (int a : allAccounts()) codes.push_back(code5(a));
  return codes;
}

std::string figures(const PeriodFigures& f) {
  return f.opening.toString() + " " + f.debit.toString() + " " + f.credit.toString() + " " + f.closing.toString();
}

// The lines of the plain text of a report.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> out;
  std::istringstream in(print::plainText(bytes));
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

const std::string* lineWith(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return &l;
  return nullptr;
}

// The pages of a text report: each ends with a form feed.
size_t pagesText(const std::string& bytes) { return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\f')); }

// An amount of a 17-column debit or credit cell, as a Decimal ("-" for none is 0).
Decimal cell(const std::string& line, size_t at) {
  std::string s = line.substr(at, 17);
  std::string digits;
  for (char c : s)
    if (c != ',' && c != ' ') digits += c;
  return digits == "-" || digits.empty() ? M("0") : M(digits.c_str());
}

}  // namespace

// ---------------------------------------------------------------- balances

// RET_CLBAL and the period figures against the posting core's AC_CL_BAL; the row dated before the
// year is counted by neither. The walk by account and the one pass give the same figures.
TEST_F(TrialBalanceReports, BalancesAgreeWithThePostingCore) {
  for (Date d : {D(2026, 3, 31), D(2026, 4, 1), D(2026, 4, 20), kAsOn, D(2026, 6, 15), D(2027, 3, 31)}) {
    for (int a : allAccounts()) {
      auto b = reports::RET_CLBAL(code5(a), d);
      ASSERT_TRUE(b.ok()) << b.status().message();
      EXPECT_EQ(*b, posting::AC_CL_BAL(code5(a), d)) << a << " on " << d.dmy();
    }
  }
  EXPECT_EQ(*reports::RET_CLBAL(code5(kParty1), kAsOn), M("600"));  // 200 + 1000 - 600, not the 999
  EXPECT_EQ(*reports::RET_CLBAL(code5(99), kAsOn), M("0"));          // no such account

  // Enough rows that the walk by account gives up for a pass when it must read them all: the
  // figures it had gathered are not counted twice.
  for (int i = 0; i < 6; ++i) journal(D(2026, 7, 1 + i), kCash, kBank, "10");
  const std::pair<Date, Date> periods[] = {{D(2026, 5, 1), kAsOn}, {D(2026, 4, 1), D(2027, 3, 31)}, {D(2026, 6, 1), D(2026, 7, 3)}};
  for (const auto& [from, to] : periods) {
    auto byAccount = reports::periodFigures(accountCodes(), from, to, LedgerWalk::ByAccount);
    auto onePass = reports::periodFigures(accountCodes(), from, to, LedgerWalk::OnePass);
    auto chosen = reports::periodFigures(accountCodes(), from, to, LedgerWalk::Auto);
    auto few = reports::periodFigures({code5(kCapital), code5(kBank), code5(kCapital)}, from, to, LedgerWalk::Auto);
    ASSERT_TRUE(byAccount.ok() && onePass.ok() && chosen.ok() && few.ok());
    EXPECT_EQ(figures((*few)[0]), figures((*byAccount)[6]));
    EXPECT_EQ(figures((*few)[1]), figures((*byAccount)[1]));
    EXPECT_EQ(figures((*few)[2]), figures((*byAccount)[6]));
    for (size_t i = 0; i < allAccounts().size(); ++i) {
      const PeriodFigures& f = (*byAccount)[i];
      EXPECT_EQ(figures(f), figures((*onePass)[i])) << allAccounts()[i];
      EXPECT_EQ(figures(f), figures((*chosen)[i])) << allAccounts()[i];
      EXPECT_EQ(f.opening, posting::AC_CL_BAL(code5(allAccounts()[i]), from - 1)) << allAccounts()[i];
      EXPECT_EQ(f.closing, posting::AC_CL_BAL(code5(allAccounts()[i]), to)) << allAccounts()[i];
      EXPECT_EQ(f.closing, f.opening + f.debit - f.credit);
    }
  }
  // By hand: party one in May; CASH in June; PARTY TWO has nothing before June.
  EXPECT_EQ(figures(*reports::RET_DETCLBAL(code5(kParty1), D(2026, 5, 1), kAsOn)), "200.00 1000.00 600.00 600.00");
  EXPECT_EQ(figures(*reports::RET_DETCLBAL(code5(kCash), D(2026, 6, 1), D(2026, 6, 30))), "1600.00 0.00 150.00 1450.00");
  EXPECT_EQ(figures(*reports::RET_DETCLBAL(code5(kCash), D(2026, 6, 1), D(2026, 7, 3))), "1600.00 30.00 150.00 1480.00");
  Decimal debit, credit;
  ASSERT_TRUE(reports::GET_PRBAL(code5(kSales), D(2026, 5, 1), D(2026, 6, 30), debit, credit).ok());
  EXPECT_EQ(debit, M("0"));
  EXPECT_EQ(credit, M("1075.50"));
}

// ---------------------------------------------------------------- the trial balance

// Mode 1 prints CURBAL: the grand debit less the grand credit is the sum of CURBAL, the debit
// total the sum of the debit balances; the differences count every account.
TEST_F(TrialBalanceReports, UpToDateTotalsAreTheCurrentBalances) {
  Decimal debit = M("0"), credit = M("0");
  for (int a : allAccounts()) {
    const Decimal b = curBal(a);
    if (b.isNegative()) credit -= b;
    else debit += b;
  }
  EXPECT_EQ(debit, M("3140.50"));
  EXPECT_EQ(credit, M("3115.50"));
  const std::vector<std::string> lines = linesOf(tbText({TbMode::UpToDate, D(2026, 12, 15)}));
  const std::string* grand = lineWith(lines, "G R A N D");
  ASSERT_NE(grand, nullptr);
  EXPECT_EQ(cell(*grand, 44), debit);
  EXPECT_EQ(cell(*grand, 62), credit);
  ASSERT_NE(lineWith(lines, "Opening Balance Difference :           25.00 (Dr)"), nullptr);
  ASSERT_NE(lineWith(lines, "Current Balance Difference :           25.00 (Dr)"), nullptr);
  for (const std::string& l : lines) {
    if (!l.empty() && l[0] == '|') {
      EXPECT_EQ(l.size(), 80u) << l;
    }
  }
}

// As on 31 May: zero balances (SUPPLIER TWO, PARTY TWO, ...) and the empty group are left out;
// DUTIES, whose accounts net to 0, shows both and its total; the group not in the master has a
// blank description; credits without sign in the credit column.
TEST_F(TrialBalanceReports, TrialBalanceText) {
  EXPECT_GOLDEN("reports/golden/tb_ason.PRN", tbText({TbMode::AsOnDate, kAsOn}));
  EXPECT_GOLDEN("reports/golden/tb_uptodate.PRN", tbText({TbMode::UpToDate, D(2026, 12, 15)}, "TB1"));
  EXPECT_GOLDEN("reports/golden/tb_opening.PRN", tbText({TbMode::Opening, D(2026, 12, 15)}, "TB3"));
}

TEST_F(TrialBalanceReports, RowsAsOnADate) {
  auto tb = reports::trialBalanceRows({TbMode::AsOnDate, kAsOn});
  ASSERT_TRUE(tb.ok()) << tb.status().message();
  std::vector<std::string> got;
  for (const auto& g : tb->groups)
    for (const auto& l : g.lines) got.push_back(trimBoth(g.code) + " " + trimRight(l.name) + " " + l.balance.toString());
  EXPECT_EQ(got, (std::vector<std::string>{"11 CAPITAL -1700.00", "15 INPUT VAT 40.00", "15 OUTPUT VAT -40.00",
                                           "151 SUPPLIER ONE -300.00", "231 CASH 1600.00", "232 BANK 450.00",
                                           "234 =SUM(1) 600.00", "31 SALES -1000.00", "41 PURCHASES 300.00",
                                           "42 EXPENSES 25.00", "99 PARTY THREE 50.00"}));
  EXPECT_EQ(tb->openingSum, M("25"));
  EXPECT_EQ(tb->currentSum, M("25"));
  EXPECT_EQ(trimBoth(tb->groups.back().name), "");
}

// On 5-inch stationery (30 lines, 9 in reserve) each page ends with the rule and where the report
// goes on, and the heading comes again with the next page number.
TEST_F(TrialBalanceReports, TrialBalanceBreaksPagesUnderItsHeading) {
  S().OCOMPANY.XPGSIZE = 5;
  const std::string bytes = tbText({TbMode::AsOnDate, kAsOn});
  const std::vector<std::string> lines = linesOf(bytes);
  auto three = [](size_t n) {
    const std::string d = std::to_string(n);
    return std::string(3 - d.size(), ' ') + d;
  };
  size_t pages = 0, continued = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("|               Description                |") != std::string::npos) ++pages;
    if (lines[i].find("Continued on Page : ") != std::string::npos) {
      ++continued;
      EXPECT_EQ(lines[i], std::string(55, ' ') + "Continued on Page : " + three(continued + 1));
      EXPECT_EQ(lines[i - 1], std::string(80, '-'));
    }
  }
  EXPECT_GE(pages, 2u);
  EXPECT_EQ(continued, pages - 1);
  EXPECT_NE(lineWith(lines, "Page : " + three(pages)), nullptr) << print::plainText(bytes);
  EXPECT_EQ(pagesText(bytes), pages);
  // Every account and the grand total are there once.
  EXPECT_NE(lineWith(lines, "| PARTY THREE"), nullptr);
  EXPECT_NE(lineWith(lines, "G R A N D"), nullptr);
}

// ---------------------------------------------------------------- the detailed trial balance

// May: the opening column holds April's postings; each closing is opening + debits - credits;
// PARTY TWO and SUPPLIER TWO, all zero, are left out.
TEST_F(TrialBalanceReports, DetailedTrialBalanceForAPeriodAfterTheYearStart) {
  const DetailedOptions o{D(2026, 5, 1), kAsOn};
  auto tb = reports::detailedTrialBalanceRows(o);
  ASSERT_TRUE(tb.ok()) << tb.status().message();
  std::vector<std::string> got;
  for (const auto& g : tb->groups)
    for (const auto& l : g.lines) {
      got.push_back(trimRight(l.name) + " " + figures(l.figures));
      EXPECT_EQ(l.figures.closing, l.figures.opening + l.figures.debit - l.figures.credit) << l.name;
    }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "CAPITAL -1700.00 0.00 0.00 -1700.00", "INPUT VAT 40.00 0.00 0.00 40.00",
                     "OUTPUT VAT -40.00 0.00 0.00 -40.00", "SUPPLIER ONE -300.00 0.00 0.00 -300.00",
                     "CASH 1000.00 600.00 0.00 1600.00", "BANK 500.00 0.00 50.00 450.00",
                     "=SUM(1) 200.00 1000.00 600.00 600.00", "SALES 0.00 0.00 1000.00 -1000.00",
                     "PURCHASES 300.00 0.00 0.00 300.00", "EXPENSES 25.00 0.00 0.00 25.00",
                     "PARTY THREE 0.00 50.00 0.00 50.00"}));
  EXPECT_EQ(figures(tb->grand), "25.00 1650.00 1650.00 25.00");
  EXPECT_GOLDEN("reports/golden/tb2_may.PRN", tb2Text(o));
}

// ---------------------------------------------------------------- group reports

TEST_F(TrialBalanceReports, GroupReportOneText) {
  GroupReportOptions o;
  o.groups = {"234", "15 "};  // in the order picked
  o.date = D(2026, 12, 15);
  EXPECT_GOLDEN("reports/golden/grpprn_today.PRN", groupText(o, "G1"));
  o.selection = GroupSelection::PastDate;
  o.date = kAsOn;
  EXPECT_GOLDEN("reports/golden/grpprn_past.PRN", groupText(o, "G2"));
  // June: party one has postings only in May and is left out.
  o.selection = GroupSelection::Periodical;
  o.from = D(2026, 6, 1);
  o.to = D(2026, 6, 30);
  auto rows = reports::groupReportRows(o);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ((*rows)[0].lines.size(), 1u);
  EXPECT_EQ(trimRight((*rows)[0].lines[0].name), "PARTY TWO");
  EXPECT_TRUE((*rows)[1].lines.empty());
  EXPECT_GOLDEN("reports/golden/grpprn_period.PRN", groupText(o, "G3"));

  o.groups = {"234", "77"};
  EXPECT_EQ(reports::groupReportRows(o).status().code(), Code::Invalid);
}

TEST_F(TrialBalanceReports, GroupReportTwoText) {
  const GroupPeriodOptions o{"234", D(2026, 5, 1), kAsOn};
  auto rows = reports::groupPeriodRows(o);
  ASSERT_TRUE(rows.ok()) << rows.status().message();
  ASSERT_EQ(rows->lines.size(), 1u);  // PARTY TWO has nothing in May
  EXPECT_EQ(figures(rows->grand), "200.00 1000.00 600.00 600.00");
  EXPECT_GOLDEN("reports/golden/grpprn_ii_may.PRN", group2Text(o));
  auto unknown = reports::groupPeriodRows({"77", D(2026, 5, 1), kAsOn});
  EXPECT_EQ(unknown.status().code(), Code::Invalid);
  EXPECT_EQ(unknown.status().message(), "Undefined Group");
}

// ---------------------------------------------------------------- the workbook

namespace {

// The workbook as an independent reader sees it: one line per fact.
std::string readBack(const std::string& path) {
  const char* script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets", wb.sheetnames)
ws = wb.worksheets[0]
print("merged", sorted(str(r) for r in ws.merged_cells.ranges))
print("setup", ws.page_setup.orientation, ws.page_setup.paperSize, ws.print_options.gridLines)
print("widths", [ws.column_dimensions[c].width for c in "ABCDE"])
for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
    cells = []
    for c in row:
        if c.value is None: cells.append("")
        elif c.data_type == "n": cells.append("%.2f" % c.value)
        else: cells.append(c.data_type + ":" + str(c.value))
    print("row", row[0].row, "|".join(cells))
if ws.max_row >= 8:
    print("font", ws["A7"].font.name, ws["A7"].font.sz, ws["A1"].font.sz, ws["A1"].font.b)
    print("format", ws["B8"].number_format)
)PY";
  std::string out;
  const int rc = run({"/usr/bin/python3", "-c", script, path}, &out, true);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

std::vector<std::string> rowsOf(const std::string& dump) {
  std::vector<std::string> rows;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("row ", 0) == 0) rows.push_back(l);
  return rows;
}

}  // namespace

TEST_F(TrialBalanceReports, WorkbookReadBack) {
  BAHI_REQUIRE_ORACLE(havePythonModule("openpyxl"), "python3-openpyxl");
  reports::registerTrialBalanceReports();
  const reports::ReportDef* def = reports::findReport("TB");
  ASSERT_NE(def, nullptr);
  ASSERT_TRUE(def->workbook);
  auto values = reports::withDefaults(*def, {{"date", "31/05/2026"}});
  ASSERT_TRUE(values.ok());
  const std::string path = app.file("tb.xlsx");
  Status st = def->workbook(path, *values);
  ASSERT_TRUE(st.ok()) << st.message();
  const std::string dump = readBack(path);
  EXPECT_NE(dump.find("sheets ['Trial Balance']"), std::string::npos) << dump;
  EXPECT_NE(dump.find("merged ['A1:E1', 'A3:E3', 'B6:C6', 'D6:E6']"), std::string::npos) << dump;
  EXPECT_NE(dump.find("setup portrait 9 True"), std::string::npos) << dump;
  EXPECT_NE(dump.find("widths [40"), std::string::npos) << dump;
  EXPECT_NE(dump.find("font Arial 10.0 14.0 True"), std::string::npos) << dump;
  EXPECT_NE(dump.find("format ########0.00"), std::string::npos) << dump;
  const std::vector<std::string> rows = rowsOf(dump);
  const std::vector<std::string> want = {
      "row 1 s:SHREE GANESH TRADERS||||",
      "row 2 ||||",
      "row 3 s:TRIAL BALANCE||||",
      "row 4 s:F.Y. : 2026 - 2027||||",
      "row 5 s:As On Date 31/05/2026||||",
      "row 6 s:Particulars|s:Current Balance||s:Previous Year Balance|",
      "row 7 s:    Group : CAPITAL||||",
      "row 8 s:CAPITAL|1700.00|s:Cr|800.00|s:Cr",
      "row 9 s:              G R O U P   T O T A L...... |1700.00|s:Cr|800.00|s:Cr",
      "row 10 s:    Group : DUTIES||||",
      "row 11 s:INPUT VAT|40.00|s:Dr|0.00|",
      "row 12 s:OUTPUT VAT|40.00|s:Cr|0.00|",  // the group nets to 0: no total row
      "row 13 s:    Group : CREDITORS||||",
      "row 14 s:SUPPLIER ONE|300.00|s:Cr|0.00|",
      "row 15 s:              G R O U P   T O T A L...... |300.00|s:Cr|0.00|",
      "row 16 s:    Group : CASH||||",
      "row 17 s:CASH|1600.00|s:Dr|800.00|s:Dr",
      "row 18 s:              G R O U P   T O T A L...... |1600.00|s:Dr|800.00|s:Dr",
      "row 19 s:    Group : BANK||||",
      "row 20 s:BANK|450.00|s:Dr|0.00|",
      "row 21 s:              G R O U P   T O T A L...... |450.00|s:Dr|0.00|",
      "row 22 s:    Group : DEBTORS||||",
      "row 23 s:=SUM(1)|600.00|s:Dr|0.00|",  // a string, not a formula
      "row 24 s:              G R O U P   T O T A L...... |600.00|s:Dr|0.00|",
      "row 25 s:    Group : SALES||||",
      "row 26 s:SALES|1000.00|s:Cr|0.00|",
      "row 27 s:              G R O U P   T O T A L...... |1000.00|s:Cr|0.00|",
      "row 28 s:    Group : PURCHASE||||",
      "row 29 s:PURCHASES|300.00|s:Dr|0.00|",
      "row 30 s:              G R O U P   T O T A L...... |300.00|s:Dr|0.00|",
      "row 31 s:    Group : EXPENSES||||",
      "row 32 s:EXPENSES|25.00|s:Dr|0.00|",
      "row 33 s:              G R O U P   T O T A L...... |25.00|s:Dr|0.00|",
      "row 34 s:    Group : ||||",
      "row 35 s:PARTY THREE|50.00|s:Dr|0.00|",
      "row 36 s:              G R O U P   T O T A L...... |50.00|s:Dr|0.00|",
      "row 37 s:              G R A N D   T O T A L...... |25.00|s:Dr|0.00|",
  };
  EXPECT_EQ(rows, want) << dump;

  // The net grand total is the text report's grand debit less its grand credit.
  const std::vector<std::string> lines = linesOf(tbText({TbMode::AsOnDate, kAsOn}));
  const std::string* grand = lineWith(lines, "G R A N D");
  ASSERT_NE(grand, nullptr);
  EXPECT_EQ(cell(*grand, 44) - cell(*grand, 62), M("25"));

  // No account with a balance: the heading rows only.
  const std::string empty = app.file("empty.xlsx");
  ASSERT_TRUE(reports::writeTrialBalanceWorkbook(empty, reports::TrialBalance{}, kAsOn).ok());
  const std::vector<std::string> headings = rowsOf(readBack(empty));
  EXPECT_EQ(headings, std::vector<std::string>(want.begin(), want.begin() + 6));

  // A file that cannot be written is a failure, told.
  EXPECT_FALSE(reports::writeTrialBalanceWorkbook(app.file("no/such/dir/tb.xlsx"), reports::TrialBalance{}, kAsOn).ok());
}

// ---------------------------------------------------------------- screens and the command line

TEST_F(TrialBalanceReports, MenuScreensPrintTheChosenReports) {
  // DOS printing, "As On Date", the date typed, to the file MENU.
  app.addKeys("{Enter}" "{Right}{Enter}" "31052026" "{Right}{Enter}{Ctrl+Y}MENU{Enter}");
  reports::TB();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("MENU.PRN")), tbText({TbMode::AsOnDate, kAsOn}, "CHECK1"));

  // "Opening T.B." with today's date as proposed.
  app.addKeys("{Enter}" "{Right}{Right}{Enter}" "{Enter}" "{Right}{Enter}{Ctrl+Y}OPEN{Enter}");
  reports::TB();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("OPEN.PRN")), tbText({TbMode::Opening, D(2026, 12, 15)}, "CHECK2"));

  // Esc at the mode: nothing.
  app.addKeys("{Enter}{Esc}");
  reports::TB();
  EXPECT_EQ(app.keys().pendingItems(), 0u);

  // The detailed trial balance for May.
  app.addKeys("01052026" "31052026" "{Enter}" "{Right}{Enter}{Ctrl+Y}DET{Enter}");
  reports::TB2();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("DET.PRN")), tb2Text({D(2026, 5, 1), kAsOn}, "CHECK3"));

  // Group report II for DEBTORS in May.
  app.addKeys("234" "01052026" "31052026" "{Enter}" "{Right}{Enter}{Ctrl+Y}GRP2{Enter}");
  reports::GRPPRN2();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("GRP2.PRN")), group2Text({"234", D(2026, 5, 1), kAsOn}, "CHECK4"));
}

TEST_F(TrialBalanceReports, ExcelOutputFromTheMenu) {
  BAHI_REQUIRE_ORACLE(havePythonModule("openpyxl"), "python3-openpyxl");
  ScreenShots shots;
  // "Excel Output" asks no mode: the date, then the path is shown.
  app.addKeys("{Right}{Right}{Enter}" "31052026" "{F12}{Enter}");
  reports::TB();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  const std::string made = app.file("TB36000.xlsx");  // from the seconds of the day
  ASSERT_TRUE(std::filesystem::exists(made));
  EXPECT_TRUE(shots.saw("TB36000.xlsx")) << shots.shots.back();
  EXPECT_NE(readBack(made).find("row 23 s:=SUM(1)|600.00"), std::string::npos);
  // A second one at the same second gets a name of its own.
  app.addKeys("{Right}{Right}{Enter}" "31052026" "{Enter}");
  reports::TB();
  EXPECT_TRUE(std::filesystem::exists(app.file("TB36001.xlsx")));
}

TEST_F(TrialBalanceReports, GroupReportTwoRefusesAnUndefinedGroup) {
  ScreenShots shots;
  app.addKeys("77{Enter}" "01052026" "31052026" "{F12}{Enter}");
  reports::GRPPRN2();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_TRUE(shots.saw("Undefined Group"));
  EXPECT_FALSE(std::filesystem::exists(app.file("GRP2.PRN")));
}

TEST_F(TrialBalanceReports, RegisteredWithTheirOptions) {
  reports::registerTrialBalanceReports();
  auto names = [](const char* report) {
    std::vector<std::string> n;
    const reports::ReportDef* d = reports::findReport(report);
    EXPECT_NE(d, nullptr) << report;
    if (d)
      for (const auto& o : d->options) n.push_back(o.name + "=" + o.def);
    return n;
  };
  EXPECT_EQ(names("tb"), (std::vector<std::string>{"mode=uptodate", "date="}));
  EXPECT_EQ(names("TB2"), (std::vector<std::string>{"from=", "to="}));
  EXPECT_EQ(names("GRPPRN"), (std::vector<std::string>{"groups=", "mode=today", "date=", "from=", "to="}));
  EXPECT_EQ(names("GRPPRN2"), (std::vector<std::string>{"group=", "from=", "to="}));
  EXPECT_EQ(reports::findReport("TB2")->width, 126);
  EXPECT_EQ(reports::findReport("GRPPRN")->width, 80);

  // The same text as from the rows; defaults from the year and today.
  EXPECT_EQ(registeredText("TB", {{"mode", "ASON"}, {"date", "2026-05-31"}}, "CMD1"), tbText({TbMode::AsOnDate, kAsOn}, "CHK1"));
  EXPECT_EQ(registeredText("TB", {}, "CMD2"), tbText({TbMode::UpToDate, D(2026, 12, 15)}, "CHK2"));
  EXPECT_EQ(registeredText("TB2", {{"from", "01/05/2026"}, {"to", "31/05/2026"}}, "CMD3"), tb2Text({D(2026, 5, 1), kAsOn}, "CHK3"));
  GroupReportOptions g;
  g.groups = {"234", "15 "};
  g.selection = GroupSelection::Periodical;
  g.date = D(2026, 12, 15);
  g.from = D(2026, 6, 1);
  g.to = D(2026, 6, 30);
  EXPECT_EQ(registeredText("GRPPRN", {{"groups", "234, 15"}, {"mode", "period"}, {"from", "01/06/2026"}, {"to", "30/06/2026"}}, "CMD4"),
            groupText(g, "CHK4"));
  EXPECT_EQ(registeredText("GRPPRN2", {{"group", "234"}, {"from", "01/05/2026"}, {"to", "31/05/2026"}}, "CMD5"),
            group2Text({"234", D(2026, 5, 1), kAsOn}, "CHK5"));

  const struct {
    const char* report;
    reports::OptionValues given;
    const char* says;
  } bad[] = {
      {"TB", {{"mode", "weekly"}}, "--mode"},
      {"TB", {{"date", "31/13/2026"}}, "--date"},
      {"TB2", {{"from", "31/05/2026"}, {"to", "01/05/2026"}}, "--to"},
      {"GRPPRN", {}, "--groups"},
      {"GRPPRN", {{"groups", "234,1234"}}, "--groups"},
      {"GRPPRN", {{"groups", "77"}}, "Undefined Group"},
      {"GRPPRN", {{"groups", "234"}, {"mode", "yearly"}}, "--mode"},
      {"GRPPRN2", {{"group", "77"}}, "Undefined Group"},
      {"GRPPRN2", {}, "Undefined Group"},
  };
  for (const auto& b : bad) {
    Status st = OkStatus();
    registeredText(b.report, b.given, "BAD", &st);
    EXPECT_EQ(st.code(), Code::Invalid) << b.report << " " << b.says;
    EXPECT_NE(st.message().find(b.says), std::string::npos) << st.message();
  }
}
