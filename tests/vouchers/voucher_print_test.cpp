// Voucher printing (the voucher and the journal layouts, the bank/cash filter, the number range)
// and the cheque layouts with the cheque page, on the small company of the posting tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "console/toolkit.h"
#include "posting/posting_fixture.h"
#include "print/printers.h"
#include "print/printing.h"
#include "ui/values.h"
#include "vouchers/cheques.h"
#include "vouchers/voucher_print.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using posting::PostingLine;
using posting::Voucher;
using vouchers::PrintedVoucher;
using vouchers::VoucherFilter;
using vouchers::VoucherPrintOptions;

namespace {

const Date kDay = D(2026, 5, 2);

// The posting company with a name and address, full-length stationery, no print server, and
// these vouchers of 2 May 2026:
//   receipts  1 cash from PARTY ONE 1,234.50 with a narration, 2 bank from PARTY TWO 500 without,
//             3 cash from PARTY THREE 75.25;
//   payment   1 bank to SUPPLIER ONE 12,345.67, the cheque made out to "RAMESH KUMAR";
//   credit note 1 to PARTY ONE 300 (sales returns);
//   journal   1 EXPENSES debited 1,000 against PARTY ONE 600 and PARTY TWO 400 (credits).
class VoucherPrintTest : public ::testing::Test {
 protected:
  VoucherPrintTest() : books(app) {}

  void SetUp() override {
    print::setPrintServer("127.0.0.1:1");  // a refused port answers at once
    TCompany& co = S().OCOMPANY;
    co.XCONAME = "SHREE GANESH TRADERS";
    co.XCONAME1 = "12, STATION ROAD";
    co.XCONAME2 = "RAJKOT";
    co.XSTATUS = "PARTNER";
    co.XPGSIZE = 12;
    S().con().SETKEY(console::K_F12, [this] { shots.push_back(S().con().snapshot()); });
    entry('A', kCash, kParty1, "1234.50", 'C', "Received against bill no. 12 in full settlement of the account");
    entry('A', kBank, kParty2, "500", 'C', "");
    entry('A', kCash, kParty3, "75.25", 'C', "");
    entry('B', kBank, kSupplier1, "12345.67", 'D', "", "RAMESH KUMAR");
    entry('C', kSales, kParty1, "300", 'C', "Goods returned");
    Voucher j;
    j.book = 'J';
    j.date = kDay;
    j.narration = "Expenses paid by the parties on our behalf, adjusted against their accounts";
    for (auto [acc, amt] : {std::pair{kParty1, "600"}, std::pair{kParty2, "400"}}) {
      j.rows.push_back({{"ACCODE", Value(code5(acc))}, {"AMOUNT", Value(M(amt))}, {"DRCR", Value("C")}});
      j.postings.push_back(PostingLine{code5(acc), code5(kExpense), 'C', M(amt)});
      j.postings.push_back(PostingLine{code5(kExpense), code5(acc), 'D', M(amt)});
    }
    ASSERT_TRUE(posting::saveVoucher(j).ok());
  }
  void TearDown() override { print::setPrintServer(""); }

  // A receipt, payment or note as the entry screen stores it: the party on `side`, the bank,
  // cash or note account on the other.
  void entry(char book, int bankCash, int party, const char* amount, char side, const std::string& narration,
             const std::string& chequeParty = "") {
    Voucher v;
    v.book = book;
    v.date = kDay;
    v.narration = narration;
    const char other = side == 'D' ? 'C' : 'D';
    v.rows.push_back({{"BANKCASH", Value(code5(bankCash))}, {"ACCODE", Value(code5(party))}, {"AMOUNT", Value(M(amount))},
                      {"DRCR", Value(std::string(1, other))}, {"CHQPARTY", Value(chequeParty)}});
    v.postings.push_back(PostingLine{code5(bankCash), code5(party), other, M(amount)});
    v.postings.push_back(PostingLine{code5(party), code5(bankCash), side, M(amount)});
    ASSERT_TRUE(posting::saveVoucher(v).ok());
  }

  // The vouchers printed as text into NAME.PRN through the "File" device; the file's bytes.
  std::string printToFile(const VoucherPrintOptions& o, const std::string& name) {
    auto vouchers = vouchers::collectVouchers(o);
    EXPECT_TRUE(vouchers.ok()) << vouchers.status().message();
    if (!vouchers.ok()) return {};
    app.addKeys("{Right}{Enter}{Ctrl+Y}" + name + "{Enter}");
    PrintJob job(kTextPrinting, "N", "Voucher Printing");
    EXPECT_FALSE(START_PRINTER(job));
    vouchers::printVouchers(job, *vouchers, o.printNumbers);
    END_PRINTER(job);
    EXPECT_EQ(app.keys().pendingItems(), 0u);
    return readFile(app.file(name + ".PRN"));
  }

  AppFixture app;
  PostingCompany books;
  std::vector<std::string> shots;
};

VoucherPrintOptions options(char book, int fromNo = 1, int toNo = 999, VoucherFilter f = VoucherFilter::All) {
  VoucherPrintOptions o;
  o.book = book;
  o.from = o.to = kDay;
  o.fromNo = fromNo;
  o.toNo = toNo;
  o.filter = f;
  return o;
}

// The printed lines of a text report: line ends removed, control codes dropped.
std::vector<std::string> printedLines(const std::string& bytes) {
  std::string plain = std::regex_replace(bytes, std::regex("\x1b[A-Za-z]|\x1b" "C.|[\x0e\x0f\x12]"), "");
  std::vector<std::string> lines;
  std::string line;
  for (char c : plain) {
    if (c == '\n' || c == '\f') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

// ---------------------------------------------------------------- vouchers

TEST_F(VoucherPrintTest, ReceiptLayoutWithAndWithoutNarration) {
  const std::string bytes = printToFile(options('A', 1, 2), "RECEIPTS");
  EXPECT_GOLDEN("vouchers/golden/voucher_print_receipts.PRN", bytes);
  // One voucher a page: the second starts after a form feed, the report ends with one.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\f'), 2);
  // Without a narration the amount stands on the first body row and 11 empty rows follow.
  const std::vector<std::string> lines = printedLines(bytes.substr(bytes.find('\f')));
  const std::string particulars = "|                   Particulars / Detail                   |      Amount       |";
  auto at = std::find(lines.begin(), lines.end(), particulars);
  ASSERT_NE(at, lines.end());
  const size_t body = static_cast<size_t>(at - lines.begin()) + 2;
  EXPECT_EQ(lines[body], "|" + std::string(58, ' ') + "|            500.00 |");
  for (size_t i = 1; i <= 11; ++i)
    EXPECT_EQ(lines[body + i], "|                                                          |                   |") << i;
  EXPECT_EQ(lines[body + 12].substr(0, 2), "|-");
}

TEST_F(VoucherPrintTest, JournalLayout) {
  const std::string bytes = printToFile(options('J'), "JOURNAL");
  EXPECT_GOLDEN("vouchers/golden/voucher_print_journal.PRN", bytes);
}

TEST_F(VoucherPrintTest, LongJournalGoesOnUnderItsHeading) {
  // EXPENSES debited against every other account: 13 lines. On 4-inch stationery (24 lines, 8 in
  // reserve) the body has rows 12 to 16 of each page: 5, 5 and 3 lines.
  Voucher j;
  j.book = 'J';
  j.date = kDay + 1;
  for (int acc : allAccounts()) {
    if (acc == kExpense) continue;
    j.rows.push_back({{"ACCODE", Value(code5(acc))}, {"AMOUNT", Value(M("10"))}, {"DRCR", Value("C")}});
    j.postings.push_back(PostingLine{code5(acc), code5(kExpense), 'C', M("10")});
    j.postings.push_back(PostingLine{code5(kExpense), code5(acc), 'D', M("10")});
  }
  ASSERT_TRUE(posting::saveVoucher(j).ok());
  S().OCOMPANY.XPGSIZE = 4;
  VoucherPrintOptions o = options('J');
  o.from = o.to = kDay + 1;
  const std::string bytes = printToFile(o, "LONG");
  std::vector<std::string> pages;
  for (size_t start = 0, ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(bytes.substr(start, ff - start));
  ASSERT_EQ(pages.size(), 3u);
  const std::vector<size_t> linesOnPage = {5, 5, 3};
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::vector<std::string> lines = printedLines(pages[p]);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "|                Particulars                 |   Debit Rs.    |   Credit Rs.   |"),
              lines.end())
        << "page " << p + 1;
    size_t body = 0;
    for (const std::string& l : lines) body += l.rfind("|By ", 0) == 0 || l.rfind("|   To ", 0) == 0;
    EXPECT_EQ(body, linesOnPage[p]) << "page " << p + 1;
    EXPECT_EQ(pages[p].find("T O T A L") != std::string::npos, p == 2) << "page " << p + 1;
  }
  EXPECT_NE(pages[0].find("|By EXPENSES"), std::string::npos);
  EXPECT_NE(pages[2].find("T O T A L ..... |         120.00 |         120.00 |"), std::string::npos);
}

TEST_F(VoucherPrintTest, GraphicsPrintingPutsEachVoucherOnItsOwnPage) {
  BAHI_REQUIRE_ORACLE(haveProgram("pdftotext") && haveProgram("pdfinfo"), "poppler-utils (pdftotext, pdfinfo)");
  auto vouchers = vouchers::collectVouchers(options('A', 1, 2));
  ASSERT_TRUE(vouchers.ok());
  // One copy on the PDF file (the only printer without a print server); the saved file is told.
  app.addKeys("{Enter}");
  PrintJob job(kGraphicsPrinting, "N", "Voucher Printing");
  ASSERT_FALSE(START_PRINTER(job));
  vouchers::printVouchers(job, *vouchers, true);
  app.addKeys("{Enter}");
  END_PRINTER(job);
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  const std::string pdf = app.file("Voucher_Printing.PDF");
  std::string info, text;
  ASSERT_EQ(run({"pdfinfo", pdf}, &info), 0);
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\\n"))) << info;
  ASSERT_EQ(run({"pdftotext", "-layout", pdf, "-"}, &text), 0);
  const size_t second = text.find('\f');
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(text.substr(0, second).find("CASH RECEIPT VOUCHER"), std::string::npos) << text;
  EXPECT_NE(text.substr(0, second).find("| Credit A/c. : PARTY ONE"), std::string::npos) << text;
  EXPECT_NE(text.substr(second).find("BANK RECEIPT VOUCHER"), std::string::npos) << text;
  EXPECT_NE(text.substr(second).find("Rupees Five Hundred Only"), std::string::npos) << text;
}

TEST_F(VoucherPrintTest, FilterNumberRangeAndTitles) {
  struct Case {
    const char* name;
    VoucherPrintOptions o;
    std::vector<int> numbers;
    std::vector<std::string> titles;
  };
  VoucherPrintOptions nextDay = options('A');
  nextDay.from = nextDay.to = kDay + 1;
  VoucherPrintOptions period = options('A');
  period.from = kDay - 30;
  period.to = kDay + 30;
  const Case cases[] = {
      {"all receipts", options('A'), {1, 2, 3}, {"CASH RECEIPT VOUCHER", "BANK RECEIPT VOUCHER", "CASH RECEIPT VOUCHER"}},
      {"bank only", options('A', 1, 999, VoucherFilter::BankOnly), {2}, {"BANK RECEIPT VOUCHER"}},
      {"cash only", options('A', 1, 999, VoucherFilter::CashOnly), {1, 3}, {"CASH RECEIPT VOUCHER", "CASH RECEIPT VOUCHER"}},
      {"number range", options('A', 2, 3), {2, 3}, {"BANK RECEIPT VOUCHER", "CASH RECEIPT VOUCHER"}},
      {"bank only within a range", options('A', 3, 3, VoucherFilter::BankOnly), {}, {}},
      {"another day", nextDay, {}, {}},
      {"a longer period", period, {1, 2, 3}, {"CASH RECEIPT VOUCHER", "BANK RECEIPT VOUCHER", "CASH RECEIPT VOUCHER"}},
      {"payment", options('B'), {1}, {"BANK PAYMENT VOUCHER"}},
      {"cash payments", options('B', 1, 999, VoucherFilter::CashOnly), {}, {}},
      {"credit note", options('C'), {1}, {"CREDIT NOTE"}},
  };
  for (const Case& c : cases) {
    auto got = vouchers::collectVouchers(c.o);
    ASSERT_TRUE(got.ok()) << c.name;
    std::vector<int> numbers;
    std::vector<std::string> titles;
    for (const PrintedVoucher& v : *got) numbers.push_back(v.no), titles.push_back(v.title);
    EXPECT_EQ(numbers, c.numbers) << c.name;
    EXPECT_EQ(titles, c.titles) << c.name;
  }
  // The accounts on each side: a receipt debits the cash, a payment credits the bank, a credit
  // note credits the party and debits the note account.
  auto one = [](const VoucherPrintOptions& o) { return vouchers::collectVouchers(o)->front(); };
  PrintedVoucher r = one(options('A', 1, 1)), p = one(options('B')), n = one(options('C'));
  EXPECT_EQ(std::make_pair(r.debitName, r.creditName), std::make_pair(std::string("CASH"), std::string("PARTY ONE")));
  EXPECT_EQ(std::make_pair(p.debitName, p.creditName), std::make_pair(std::string("SUPPLIER ONE"), std::string("BANK")));
  EXPECT_EQ(std::make_pair(n.debitName, n.creditName), std::make_pair(std::string("SALES"), std::string("PARTY ONE")));
  EXPECT_EQ(p.amount, M("12345.67"));
  EXPECT_EQ(r.narration, "Received against bill no. 12 in full settlement of the account");
}

TEST_F(VoucherPrintTest, MenuAsksTheOptionsAndPrintsWithoutNumbers) {
  // Bank Only, "Print Voucher No." unticked, the single day 02/05/2026, numbers 1 to 3, DOS
  // printing into the file MENU.PRN.
  app.addKeys("B{Enter}N{Enter}" "02052026" "02052026" "1{Enter}3{Enter}" "{F12}{Enter}" "{Right}{Enter}{Ctrl+Y}MENU{Enter}");
  vouchers::VCHRPRN('A');
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find("Select Printing Type"), std::string::npos) << shots[0];
  EXPECT_NE(shots[0].find("Voucher No. From :   1 To   3"), std::string::npos) << shots[0];
  const std::string bytes = readFile(app.file("MENU.PRN"));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\f'), 1);  // the one bank receipt
  EXPECT_NE(bytes.find("BANK RECEIPT VOUCHER"), std::string::npos);
  EXPECT_EQ(bytes.find("No. :"), std::string::npos);
  EXPECT_NE(bytes.find("| Credit A/c. : PARTY TWO"), std::string::npos);
}

TEST_F(VoucherPrintTest, NothingToPrintIsSaidAndNothingIsMade) {
  app.addKeys("{F12}{Enter}");
  vouchers::VCHRPRN('D', kDay, 1);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find(vouchers::kNoVoucherToPrint), std::string::npos) << shots[0];
  EXPECT_EQ(app.keys().pendingItems(), 0u);
}

// ---------------------------------------------------------------- cheques

namespace {

using Layout = std::vector<std::pair<std::string, const char*>>;

void addLayout(int code, const char* name, const Layout& positions) {
  engine::Table& t = T("CHEQUE");
  ASSERT_TRUE(t.append().ok());
  ASSERT_TRUE(t.put("BANKCODE", Value::number(code)).ok());
  ASSERT_TRUE(t.put("BANKNAME", Value(name)).ok());
  for (const auto& [f, v] : positions) ASSERT_TRUE(t.put(f, Value(*Decimal::parse(v))).ok()) << f;
  ASSERT_TRUE(t.unlockAll().ok());
}

void setBankCode(int account, int code) {
  engine::Table& t = T("Acmast");
  ASSERT_TRUE(t.setOrder("AcCode").ok());
  ASSERT_TRUE(ui::seekExact(t, Value(code5(account))).ok());
  ASSERT_TRUE(t.found());
  ASSERT_TRUE(t.lockRecord(t.recNo()).ok());
  ASSERT_TRUE(t.put("BANKCODE", Value::number(code)).ok());
  ASSERT_TRUE(t.unlockAll().ok());
}

// The cheque of the fixture's payment: the cheque at 2 cm from the left and 1 cm from the top of
// the sheet; the A/c. Payee item left at 0,0, and the counterfoil's date only.
const Layout kLayout = {{"TOPXPOS", "2"},     {"TOPPOS", "1"},    {"DATEX", "15"},    {"DATEY", "0.5"},
                        {"NAMEX", "2"},       {"NAMEY", "1.5"},   {"AMTWX", "3"},     {"AMTWY", "2.2"},
                        {"AMTW2X", "1"},      {"AMTW2Y", "2.9"},  {"AMTX", "15"},     {"AMTY", "3"},
                        {"COMPNAMEX", "13"},  {"COMPNAMEY", "4"}, {"STATUSX", "14"},  {"STATUSY", "5.5"},
                        {"CDATEX", "0"},      {"CDATEY", "0.2"}};

}  // namespace

TEST_F(VoucherPrintTest, ChequeItemsAtTheirPositions) {
  addLayout(1, "STATE BANK CHEQUE", kLayout);
  setBankCode(kBank, 1);
  auto pages = vouchers::chequePages('B', kDay, 1);
  ASSERT_TRUE(pages.ok()) << pages.status().message();
  ASSERT_EQ(pages->size(), 1u);
  std::vector<std::string> got;
  for (const vouchers::ChequeItem& i : pages->front()) {
    std::ostringstream s;
    s << i.row << "," << i.col << " " << i.text;
    got.push_back(s.str());
  }
  // Sheet position = item position + the cheque's own; "A/c. Payee" at 0,0 is not printed, nor
  // are the counterfoil items left at 0,0; the counterfoil date at 0,0.2 is.
  const std::vector<std::string> expected = {
      "1.5,17 02/05/2026",
      "2.5,4 RAMESH KUMAR",
      "3.2,5 Twelve Thousand Three Hundred Forty Five And Paise Sixty",
      "3.9,3 Seven Only",
      "4,17       12,345.67",
      "5,15 For, SHREE GANESH TRADERS",
      "6.5,16 PARTNER",
      "1.2,2 02/05/2026",
  };
  EXPECT_EQ(got, expected);
  // A bank without a layout prints nothing and says so.
  setBankCode(kBank, 0);
  app.addKeys("{F12}{Enter}");
  vouchers::CHQPRINT('B', kDay, 1);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots.back().find("No Cheque Layout Is Defined"), std::string::npos) << shots.back();
  for (const auto& e : std::filesystem::directory_iterator(app.dir()))
    EXPECT_NE(e.path().extension(), ".PDF") << e.path();
}

TEST_F(VoucherPrintTest, ChequePageAsPdf) {
  BAHI_REQUIRE_ORACLE(haveProgram("pdftotext") && haveProgram("pdfinfo"), "poppler-utils (pdftotext, pdfinfo)");
  addLayout(1, "STATE BANK CHEQUE", kLayout);
  setBankCode(kBank, 1);
  // The printer list offers the PDF file (no print server); the saved file is told.
  app.addKeys("{Enter}{F12}{Enter}");
  vouchers::CHQPRINT('B', kDay, 1);
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find("The Output Is Saved In Cheque_Printing.PDF"), std::string::npos) << shots[0];
  const std::string pdf = app.file("Cheque_Printing.PDF");
  std::string info;
  ASSERT_EQ(run({"pdfinfo", pdf}, &info), 0);
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +841.89 x 595.27"))) << info;  // A4 landscape
  std::string text;
  ASSERT_EQ(run({"pdftotext", "-layout", pdf, "-"}, &text), 0);
  EXPECT_NE(text.find("RAMESH KUMAR"), std::string::npos) << text;
  EXPECT_NE(text.find("12,345.67"), std::string::npos) << text;
  EXPECT_NE(text.find("For, SHREE GANESH TRADERS"), std::string::npos) << text;
  EXPECT_EQ(text.find("Payee"), std::string::npos) << text;
  // Placement: the party's name starts 4 cm from the printable area's left edge and hangs from
  // 2.5 cm below its top (the area starts a quarter inch, 18 points, in from the paper's edges).
  std::string html;
  ASSERT_EQ(run({"pdftotext", "-bbox", pdf, "-"}, &html), 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(html, m, std::regex(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>RAMESH</word>)re")));
  const double pointsPerCm = 72 / 2.54;
  EXPECT_NEAR(std::stod(m[1]), 18 + 4 * pointsPerCm, 1.5);
  EXPECT_GE(std::stod(m[2]), 18 + 2.5 * pointsPerCm - 0.5);
  EXPECT_LT(std::stod(m[2]), 18 + 2.5 * pointsPerCm + 6);
}

TEST_F(VoucherPrintTest, ChequeLayoutFormAddsAndRefusesATakenCode) {
  // The form of a new layout (code 1 proposed), with the name and a few positions; saved.
  app.addKeys("{Enter}STATE BANK{Enter}" "15{Enter}0.5{Enter}" "{F12}{PgDn}{Enter}");
  vouchers::DEF_CHEQUE(ui::FormMode::Add);
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("vouchers/golden/cheque_form.txt", shots[0]);
  engine::Table& t = T("CHEQUE");
  ASSERT_TRUE(t.setOrder("BankCode").ok());
  ASSERT_TRUE(t.goTop().ok());
  ASSERT_FALSE(t.eof());
  EXPECT_EQ(t.getNum("BANKCODE"), Decimal::fromInt(1));
  EXPECT_EQ(trimBoth(t.getStr("BANKNAME")), "STATE BANK");
  EXPECT_EQ(t.getNum("DATEX"), M("15"));
  EXPECT_EQ(t.getNum("DATEY"), M("0.5"));
  EXPECT_TRUE(t.getNum("NAMEX").isZero());

  // Code 1 again: refused, and the field stays until Esc.
  shots.clear();
  app.addKeys("1{Enter}{F12}{Enter}{Esc}");
  vouchers::DEF_CHEQUE(ui::FormMode::Add);
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find(vouchers::kBankCodeExists), std::string::npos) << shots[0];
  int layouts = 0;
  for (Status st = t.goTop(); st.ok() && !t.eof(); st = t.skip()) ++layouts;
  EXPECT_EQ(layouts, 1);
}

TEST_F(VoucherPrintTest, ChequeSetupBrowseEditsAndDeletes) {
  addLayout(1, "STATE BANK CHEQUE", {});
  addLayout(2, "BANK OF BARODA CHEQUE", {});
  // The browse in name order; Alt+E on the first row (BANK OF BARODA) renames it; Del on it asks
  // twice and removes it.
  app.addKeys("{F12}{Alt+E}{Ctrl+Y}BARODA BANK{PgDn}{Enter}{F12}{Del}{Right}{Enter}{Right}{Enter}{F12}{Esc}");
  vouchers::DEFCHQUE();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_GOLDEN("vouchers/golden/cheque_setup.txt", shots[0]);
  EXPECT_NE(shots[1].find("BARODA BANK"), std::string::npos) << shots[1];
  EXPECT_EQ(shots[2].find("BARODA"), std::string::npos) << shots[2];
  EXPECT_NE(shots[2].find("STATE BANK CHEQUE"), std::string::npos) << shots[2];
}
