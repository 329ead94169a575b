// The ledger and the ledger summary: the accounts of a run, the rows read from the books checked by
// hand, the printed text of both layouts against golden files, the page index, the menu screens
// and the command-line options.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "base/text.h"
#include "posting/posting_fixture.h"
#include "print/printers.h"
#include "print/printing.h"
#include "reports/ledger_print.h"
#include "reports/report.h"
#include "reports/report_test_support.h"
#include "console/picture.h"
#include "ui/formatters.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using reports::LedgerAccount;
using reports::LedgerAccounts;
using reports::LedgerLayout;
using reports::LedgerOptions;

namespace {

// The posting company's books with a few vouchers of the kinds the ledger prints differently:
//   05/04 sales bill A 7 to PARTY ONE        1,040.00 (sales 1,000.00 + VAT 40.00)
//   12/04 sales bill without number, PARTY ONE 520.00 (500.00 + 20.00)
//   20/04 receipt from PARTY ONE into BANK     800.00, cheque 123456 on STATE BANK OF INDIA, narration
//   25/04 receipt from PARTY ONE into BANK     300.00, cheque 654321, no narration
//   03/05 receipt from PARTY ONE in CASH       100.00, no cheque, narration
//   10/05 purchase bill SB-991 of SUPPLIER ONE 2,080.00 (purchase 2,000.00 + VAT 80.00)
//   01/10 payment to SUPPLIER ONE from BANK  1,000.00, cheque 777
//   15/04 receipt from PARTY ONE in CASH        50.00, saved last (back-dated), narration
// PARTY ONE opens at 200.00 Dr and has an address and a PAN; PARTY TWO has nothing at all.
class LedgerPrint : public ::testing::Test {
 protected:
  LedgerPrint() : books(app) {}

  void SetUp() override {
    print::setPrintServer("127.0.0.1:1");  // a refused port answers at once
    TCompany& co = S().OCOMPANY;
    co.XCONAME = "SHREE GANESH TRADERS";
    co.XCONAME1 = "MAIN ROAD, PUNE";
    co.XPGSIZE = 12;
    setAccount(kParty1, {{"ADD1", Value("12 STATION ROAD")}, {"CITY", Value("NASIK")}, {"PAN", Value("ABCDE1234F")}});
    bill('S', D(2026, 4, 5), kParty1, "A", 7, "", "1000", "40");
    bill('S', D(2026, 4, 12), kParty1, "", 0, "", "500", "20");
    entry('A', D(2026, 4, 20), kParty1, kBank, "800", 123456, "STATE BANK OF INDIA",
          "Being part payment against bill A 7 received by cheque");
    entry('A', D(2026, 4, 25), kParty1, kBank, "300", 654321, "STATE BANK OF INDIA", "");
    entry('A', D(2026, 5, 3), kParty1, kCash, "100", 0, "", "Cash received");
    bill('P', D(2026, 5, 10), kSupplier1, "", 0, "SB-991", "2000", "80");
    entry('B', D(2026, 10, 1), kSupplier1, kBank, "1000", 777, "", "");
    entry('A', D(2026, 4, 15), kParty1, kCash, "50", 0, "", "Back dated receipt");
  }
  void TearDown() override { print::setPrintServer(""); }

  void setAccount(int code, const std::vector<std::pair<std::string, Value>>& fields) {
    setFields("Acmast", "AcCode", Value(code5(code)), fields);
  }

  // A receipt (A: the party credited) or payment (B: the party debited) against cash or bank.
  void entry(char book, Date date, int party, int cashBank, const char* amount, int64_t cheque, const char* bank,
             const char* narration) {
    using posting::PostingLine;
    posting::Voucher v;
    v.book = book;
    v.date = date;
    const Decimal a = M(amount);
    const char ps = book == 'A' ? 'C' : 'D', cs = ps == 'D' ? 'C' : 'D';
    v.rows.push_back({{"BANKCASH", Value(code5(cashBank))}, {"ACCODE", Value(code5(party))}, {"AMOUNT", Value(a)},
                      {"DRCR", Value(std::string(1, ps))}, {"CHEQUENO", Value::number(cheque)}, {"BANKNAME", Value(bank)}});
    v.postings = {PostingLine{code5(party), code5(cashBank), ps, a}, PostingLine{code5(cashBank), code5(party), cs, a}};
    v.narration = narration;
    auto saved = posting::saveVoucher(v);
    ASSERT_TRUE(saved.ok()) << saved.status().message();
  }

  // A sales (S) or purchase (P) bill of one amount and its VAT.
  void bill(char book, Date date, int party, const char* series, int64_t billNo, const char* partyBillNo,
            const char* amount, const char* vat) {
    using posting::PostingLine;
    const bool sale = book == 'S';
    const Decimal a = M(amount), tax = M(vat), total = a + tax;
    posting::Voucher v;
    v.book = book;
    v.date = date;
    v.rows.push_back({{"ACCODE", Value(code5(party))}, {"AMOUNT", Value(a)}, {"TAXAMT", Value(tax)},
                      {"TOTAMT", Value(total)}, {"BILLAMT", Value(total)}, {"BILLSERIES", Value(series)},
                      {"BILLNO", Value::number(billNo)}, {"PBILLNO", Value(partyBillNo)}, {"CASHDEBIT", Value("D")}});
    const char ps = sale ? 'D' : 'C', os = sale ? 'C' : 'D';
    const std::string p = code5(party), goods = code5(sale ? kSales : kPurchase), vatAc = code5(sale ? kVatOut : kVatIn);
    v.postings = {PostingLine{p, goods, ps, total, true}, PostingLine{goods, p, os, a, false},
                  PostingLine{vatAc, p, os, tax, false}};
    auto saved = posting::saveVoucher(v);
    ASSERT_TRUE(saved.ok()) << saved.status().message();
  }

  template <class Print>
  std::string printToFile(const std::string& name, const char* style, Print print) {
    return test::printToFile(app, name, style, print);
  }
  std::string ledgerText(const LedgerOptions& o, const std::string& name = "LEDGER") {
    return printToFile(name, o.layout == LedgerLayout::Vertical ? "C" : "B", [&](PrintJob& job) {
      Status st = reports::printLedger(job, o);
      EXPECT_TRUE(st.ok()) << st.message();
    });
  }
  std::string summaryText(const reports::SummaryOptions& o, const std::string& name = "SUMMARY") {
    auto rows = reports::summaryLedgerRows(o);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    if (!rows.ok()) return {};
    return printToFile(name, "N", [&](PrintJob& job) { reports::printSummaryLedger(job, *rows); });
  }
  // Through the registry, as the command line prints.
  std::string registeredText(const char* report, const reports::OptionValues& given, const std::string& name,
                             Status* failure = nullptr) {
    return test::registeredText(app, report, given, name, failure);
  }

  static LedgerOptions selected(std::vector<int> accounts, LedgerLayout layout = LedgerLayout::Vertical) {
    LedgerOptions o;
    o.layout = layout;
    for (int a : accounts) o.codes.push_back(code5(a));
    return o;
  }
  static LedgerOptions fromMay(LedgerOptions o) {
    o.periodical = true;
    o.from = D(2026, 5, 1);
    o.to = D(2027, 3, 31);
    return o;
  }

  AppFixture app;
  PostingCompany books;
};

// Pages of a text report (split at form feeds).
std::vector<std::string> pagesOf(const std::string& bytes) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(bytes.substr(start, ff - start));
  if (start < bytes.size()) pages.push_back(bytes.substr(start));
  return pages;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

std::vector<std::string> sequence(const LedgerOptions& o) {
  reports::LedgerSequence s(o);
  std::vector<std::string> codes;
  for (auto c = s.START_LEGER(); c.ok() && !c->empty(); c = s.SKIP_LEGER()) codes.push_back(trimBoth(*c));
  return codes;
}

}  // namespace

// ---------------------------------------------------------------- rows

// Along tag Act1 in date order (the back-dated receipt in its place), each posting with what the
// vertical layout prints of its voucher: the sales bill's number (none for the bill without one),
// the cheque only where a narration is there to carry it.
TEST_F(LedgerPrint, AccountRowsInDateOrderWithTheirVouchers) {
  auto a = reports::readLedgerAccount(code5(kParty1), selected({kParty1}));
  ASSERT_TRUE(a.ok()) << a.status().message();
  EXPECT_EQ(a->opening, M("200"));
  EXPECT_EQ(a->openingDate, D(2026, 4, 1));
  EXPECT_EQ(a->add1, "12 STATION ROAD");
  EXPECT_EQ(a->pan, "ABCDE1234F");
  std::vector<std::string> got;
  for (const reports::LedgerEntry& e : a->entries)
    got.push_back(std::string(1, e.book) + " " + e.date.dmy() + " " + e.drcr + " " + e.amount.toString() + " " +
                  trimBoth(e.contra) + " bill=" + (e.bill ? trimBoth(e.billSeries) + std::to_string(e.billNo) : "-") +
                  " chq=" + (e.voucher ? std::to_string(e.chequeNo) + "/" + e.bankName : "-") +
                  " narr=" + (e.hasNarration ? e.narration : "-"));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "S 05/04/2026 D 1040.00 SALES bill=A7 chq=- narr=-",
                     "S 12/04/2026 D 520.00 SALES bill=0 chq=- narr=-",
                     "A 15/04/2026 C 50.00 CASH bill=- chq=0/ narr=Back dated receipt",
                     "A 20/04/2026 C 800.00 BANK bill=- chq=123456/STATE BANK OF INDIA "
                     "narr=Being part payment against bill A 7 received by cheque",
                     "A 25/04/2026 C 300.00 BANK bill=- chq=- narr=-",
                     "A 03/05/2026 C 100.00 CASH bill=- chq=0/ narr=Cash received",
                 }));

  // From mid-year: April folded into the opening (200 + 1040 + 520 - 50 - 800 - 300 = 610).
  auto may = reports::readLedgerAccount(code5(kParty1), fromMay(selected({kParty1})));
  ASSERT_TRUE(may.ok());
  EXPECT_EQ(may->opening, M("610"));
  EXPECT_EQ(may->openingDate, D(2026, 5, 1));
  ASSERT_EQ(may->entries.size(), 1u);
  EXPECT_EQ(may->entries[0].amount, M("100"));
  auto opening = reports::GET_LEGRBAL(code5(kParty1), fromMay(selected({kParty1})));
  ASSERT_TRUE(opening.ok());
  EXPECT_EQ(*opening, M("610"));

  // Without remarks nothing is looked up but the sales bills' numbers.
  LedgerOptions plain = selected({kParty1});
  plain.remarks = false;
  auto bare = reports::readLedgerAccount(code5(kParty1), plain);
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(bare->entries[0].bill);
  EXPECT_FALSE(bare->entries[3].hasNarration);
  EXPECT_FALSE(bare->entries[3].voucher);
  EXPECT_EQ(reports::readLedgerAccount(code5(99), plain).status().code(), Code::NotFound);
}

// The picked accounts in picking order (an unknown code passed over); "All" in group and name
// order without the cash and bank groups, save the very first account; a group in name order.
TEST_F(LedgerPrint, AccountsOfARun) {
  LedgerOptions all;
  all.accounts = LedgerAccounts::All;
  LedgerOptions group;
  group.accounts = LedgerAccounts::Group;
  group.group = "234";
  LedgerOptions none = group;
  none.group = "24";
  EXPECT_EQ(sequence(selected({kSupplier1, 99, kParty1})), (std::vector<std::string>{"21", "11"}));
  EXPECT_EQ(sequence(selected({})), std::vector<std::string>{});
  EXPECT_EQ(sequence(all), (std::vector<std::string>{"7", "6", "5", "21", "22", "11", "12", "3", "4", "8", "13"}));
  EXPECT_EQ(sequence(group), (std::vector<std::string>{"11", "12"}));
  EXPECT_EQ(sequence(none), std::vector<std::string>{});
  // CAPITAL's group made the cash group: it comes first and stays; CASH is an account like any.
  S().OCOMPANY.XCASH = "11";
  EXPECT_EQ(sequence(all), (std::vector<std::string>{"7", "6", "5", "21", "22", "1", "11", "12", "3", "4", "8", "13"}));
  // An unset bank group is no group: accounts without a group are not left out for it.
  S().OCOMPANY.XBANK2 = "";
  setAccount(kParty3, {{"GRPNO", Value("")}});
  setAccount(kParty2, {{"GRPNO", Value("")}});
  // They come first now: CAPITAL is no longer the first account and stays out with the cash group.
  EXPECT_EQ(sequence(all), (std::vector<std::string>{"13", "12", "6", "5", "21", "22", "1", "11", "3", "4", "8"}));
}

TEST_F(LedgerPrint, NarrationWrapsAt35WithTheChequeInFront) {
  EXPECT_EQ(reports::narrationLines("", "Cash received"), (std::vector<std::string>{"Cash received" + std::string(22, ' ')}));
  const auto lines = reports::narrationLines("Chq.No : 123456  Bank : SBI", "Being part payment received");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(trimRight(lines[0]), "Chq.No : 123456  Bank : SBI  Being");
  EXPECT_EQ(trimRight(lines[1]), "part payment received");
  EXPECT_TRUE(reports::narrationLines("", "").empty());
}

// The figures of a million rows are laid out without the picture code: the same text.
TEST_F(LedgerPrint, FiguresAsThePicturesShowThem) {
  for (const char* v : {"0", "0.05", "0.5", "7", "99.99", "100", "999.99", "1000", "1040", "12345.67", "100000", "1234567.89",
                        "99999999.99", "100000000", "999999999.99", "1000000000", "-5", "-1234.5", "0.005", "12.345"}) {
    const Decimal d = *Decimal::parse(v);
    const Decimal money = d.scale() < 2 ? d.rescaled(2) : d;
    EXPECT_EQ(reports::ledgerAmount(money), console::TRANSFORM(money, "99,99,99,999.99")) << v;
    EXPECT_EQ(reports::ledgerBalance(money), ui::RET_BAL(money)) << v;
    EXPECT_EQ(reports::ledgerBalance(-money), ui::RET_BAL(-money)) << v;
  }
}

// ---------------------------------------------------------------- printed text

// PARTY ONE with its address: the opening row, the sales bill's number and the empty particulars
// of the bill without one, the cheque and bank in front of the narration, the receipt with a
// cheque and no narration without a line; SUPPLIER ONE's party bill number; PARTY TWO without
// postings (0.00 and five blanks) on the same page under an account heading.
TEST_F(LedgerPrint, VerticalText) {
  LedgerOptions o = selected({kParty1, kSupplier1, kParty2});
  o.address = true;
  EXPECT_GOLDEN("reports/golden/ledger_vertical.PRN", ledgerText(o));
}

// From 1 May without remarks: the opening row carries the period's first day and April's postings.
TEST_F(LedgerPrint, VerticalPeriodWithoutRemarksText) {
  LedgerOptions o = fromMay(selected({kParty1, kSupplier1}));
  o.remarks = false;
  EXPECT_GOLDEN("reports/golden/ledger_vertical_period.PRN", ledgerText(o));
}

// Debits left, credits right, each side padded with empty halves; the opening on its side and
// "0.00 |" on the other (both for PARTY TWO), added into the totals.
TEST_F(LedgerPrint, TText) {
  EXPECT_GOLDEN("reports/golden/ledger_t.PRN", ledgerText(selected({kParty1, kSupplier1, kParty2}, LedgerLayout::T)));
}

TEST_F(LedgerPrint, TPeriodWithoutRemarksText) {
  LedgerOptions o = fromMay(selected({kParty1, kSupplier1}, LedgerLayout::T));
  o.remarks = false;
  EXPECT_GOLDEN("reports/golden/ledger_t_period.PRN", ledgerText(o));
}

// "All": every ledger, then the index by name with the page each ledger starts on; the page
// numbers are checked against the pages themselves.
TEST_F(LedgerPrint, PageIndexOfAll) {
  LedgerOptions o;
  o.accounts = LedgerAccounts::All;
  o.pageBreak = true;
  const std::string bytes = ledgerText(o);
  const std::vector<std::string> pages = pagesOf(print::plainText(bytes));
  ASSERT_GE(pages.size(), 12u);
  auto found = std::find_if(pages.begin(), pages.end(), [](const std::string& p) { return p.find("PAGE INDEX OF LEDGER") != std::string::npos; });
  ASSERT_NE(found, pages.end());
  EXPECT_EQ(found - pages.begin(), 11);  // after the eleven ledgers, each on a page of its own
  const std::string& index = *found;
  std::regex row(R"(^\|\s*(\d+) \| (.+?)\s*\|\s+(\d+) \|$)");
  std::vector<std::string> names;
  for (const std::string& line : linesOf(index)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    names.push_back(m[2]);
    const size_t page = std::stoul(m[3]);
    ASSERT_LE(page, pages.size());
    EXPECT_NE(pages[page - 1].find("Account Name : " + m[2].str()), std::string::npos) << line;
    if (page > 1) {
      EXPECT_EQ(pages[page - 2].find("Account Name : " + m[2].str()), std::string::npos) << line;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"CAPITAL", "EXPENSES", "INPUT VAT", "OUTPUT VAT", "PARTY ONE", "PARTY THREE",
                                             "PARTY TWO", "PURCHASES", "SALES", "SUPPLIER ONE", "SUPPLIER TWO"}));
  EXPECT_GOLDEN("reports/golden/ledger_index.txt", index);
}

// A run told its accounts reads them a batch at a time, and an account longer than a batch in
// parts. Batches of one or three postings (the back-dated receipt of PARTY ONE is the last record
// of its account but not the last it prints; accounts without postings lie before longer ones)
// print what one batch holding every account prints, which the golden files above check.
TEST_F(LedgerPrint, BatchesAndPartsPrintAsOneBatch) {
  struct Case {
    const char* name;
    LedgerOptions o;
  };
  LedgerOptions all;
  all.accounts = LedgerAccounts::All;
  LedgerOptions allT = all;
  allT.layout = LedgerLayout::T;
  LedgerOptions group;
  group.accounts = LedgerAccounts::Group;
  group.group = "234";
  LedgerOptions twice = fromMay(selected({kParty2, kParty1, kSupplier1, kParty1}));
  twice.remarks = false;
  const std::vector<Case> cases = {
      {"all", all}, {"all T", allT}, {"group", group}, {"twice, from May", twice},
      {"T from May", fromMay(selected({kParty2, kParty1, kSupplier1}, LedgerLayout::T))}};
  struct Restore {
    ~Restore() { reports::LedgerBooks::setBatchRows(65536); }
  } restore;
  for (const Case& c : cases) {
    reports::LedgerBooks::setBatchRows(65536);
    const std::string whole = ledgerText(c.o);
    ASSERT_NE(whole.find("PARTY ONE"), std::string::npos) << c.name;
    for (uint32_t rows : {1u, 3u}) {
      reports::LedgerBooks::setBatchRows(rows);
      EXPECT_EQ(ledgerText(c.o), whole) << c.name << ", batches of " << rows;
    }
  }
}

// On 6-inch stationery (36 lines, 12 kept free) PARTY ONE runs over several pages: each closes
// with a rule and the next opens with the page heading (the address only on the first), the
// serial numbers and the running balance going on.
TEST_F(LedgerPrint, LongLedgerBreaksPages) {
  S().OCOMPANY.XPGSIZE = 6;
  LedgerOptions o = selected({kParty1});
  o.address = true;
  std::vector<std::string> pages = pagesOf(print::plainText(ledgerText(o)));
  while (!pages.empty() && trimBoth(pages.back(), " \r\n").empty()) pages.pop_back();
  ASSERT_GE(pages.size(), 3u);
  const std::string dashes(reports::kLedgerWidth, '-');
  std::string all;
  for (size_t p = 0; p < pages.size(); ++p) {
    EXPECT_NE(pages[p].find("Page :    " + std::to_string(p + 1)), std::string::npos) << p;
    EXPECT_NE(pages[p].find("Account Name : PARTY ONE"), std::string::npos) << p;
    EXPECT_EQ(pages[p].find("12 STATION ROAD") != std::string::npos, p == 0) << p;
    EXPECT_EQ(trimBoth(linesOf(pages[p]).empty() ? "" : pages[p].substr(pages[p].find_last_of('|') + 1), " \r\n"), dashes) << p;
    all += pages[p];
  }
  for (const char* serial : {"|    1 |", "|    2 |", "|    3 |", "|    4 |", "|    5 |", "|    6 |"})
    EXPECT_NE(all.find(serial), std::string::npos) << serial;
  EXPECT_NE(all.find("510.00 (Dr) |"), std::string::npos);
}

// April to December of the first year, then January to March of the next; the balance runs on
// from YROPBAL.
TEST_F(LedgerPrint, SummaryText) {
  auto rows = reports::summaryLedgerRows({code5(kParty1), ""});
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  const reports::SummaryAccount& a = rows->front();
  ASSERT_EQ(a.months.size(), 12u);
  EXPECT_EQ(a.months.front().month, 4);
  EXPECT_EQ(a.months[8].month, 12);
  EXPECT_EQ(a.months[9].year, 2027);
  EXPECT_EQ(a.months.back().month, 3);
  EXPECT_EQ(a.months[0].debit, M("1560"));
  EXPECT_EQ(a.months[0].credit, M("1150"));
  EXPECT_EQ(a.months[0].balance, M("610"));
  EXPECT_EQ(a.closing, M("510"));
  EXPECT_GOLDEN("reports/golden/summary_ledger_party.PRN", summaryText({code5(kParty1), ""}));
  // A group: each of its accounts; unknown account or group refused.
  auto group = reports::summaryLedgerRows({"", "151"});
  ASSERT_TRUE(group.ok());
  EXPECT_EQ(group->size(), 2u);
  EXPECT_EQ(reports::summaryLedgerRows({code5(99), ""}).status().code(), Code::Invalid);
  EXPECT_EQ(reports::summaryLedgerRows({"", "777"}).status().code(), Code::Invalid);
}

// ---------------------------------------------------------------- graphics printing

// The T layout drawn on the graphics printer (a PDF) shows the same lines as the text report.
TEST_F(LedgerPrint, GraphicsPrintingMatchesTheText) {
  BAHI_REQUIRE_ORACLE(haveProgram("pdftotext"), "poppler-utils (pdftotext)");
  const LedgerOptions o = selected({kParty1, kSupplier1}, LedgerLayout::T);
  const std::string text = print::plainText(ledgerText(o));
  app.addKeys("{Enter}");
  PrintJob job(kGraphicsPrinting, "B", "Ledger");
  ASSERT_FALSE(START_PRINTER(job));
  ASSERT_TRUE(reports::printLedger(job, o).ok());
  app.addKeys("{Enter}");
  END_PRINTER(job);
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  std::string pdf;
  ASSERT_EQ(run({"pdftotext", "-layout", app.file("Ledger.PDF"), "-"}, &pdf), 0);
  // Blanks may come out a little wider or narrower: lines are compared with runs of blanks as one.
  auto squeeze = [](const std::string& s) {
    std::string out;
    for (char c : trimBoth(s))
      if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
  };
  std::vector<std::string> drawn;
  for (const std::string& l : linesOf(pdf))
    if (!trimBoth(l).empty()) drawn.push_back(squeeze(l));
  size_t at = 0, matched = 0;
  for (const std::string& l : linesOf(text)) {
    if (l.find('|') == std::string::npos) continue;
    auto it = std::find(drawn.begin() + static_cast<long>(at), drawn.end(), squeeze(l));
    EXPECT_NE(it, drawn.end()) << "not drawn in order: " << l;
    if (it == drawn.end()) continue;
    at = static_cast<size_t>(it - drawn.begin()) + 1;
    ++matched;
  }
  EXPECT_GT(matched, 20u);

  // Every page renders, with ink on it (pixels clearly not white): pdftoppm draws it in grey levels (a binary PGM: "P5",
  // width, height, 255, then one byte a pixel).
  if (!haveProgram("pdftoppm")) return;
  std::string said;
  ASSERT_EQ(run({"pdftoppm", "-r", "30", "-gray", app.file("Ledger.PDF"), app.file("page")}, &said, true), 0) << said;
  int pages = 0;
  for (const auto& e : std::filesystem::directory_iterator(app.dir())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("page", 0) != 0 || e.path().extension() != ".pgm") continue;
    ++pages;
    std::istringstream in(readFile(e.path().string()));
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    ASSERT_EQ(magic, "P5") << name;
    std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(pixels.size())) << name;
    const auto dark = std::count_if(pixels.begin(), pixels.end(), [](char c) { return static_cast<unsigned char>(c) < 224; });
    EXPECT_GT(dark, 500) << name << " is blank";
  }
  EXPECT_GE(pages, 1);
}

// ---------------------------------------------------------------- screens and the command line

TEST_F(LedgerPrint, MenuScreenPrintsThePickedAccounts) {
  // The defaults; PARTY ONE and SUPPLIER ONE picked by typing; DOS printing to the file MENU.
  app.addKeys("{PgDn}" "PARTY O{Enter}" "SUP{Enter}" "{Esc}" "{Enter}" "{Right}{Enter}{Ctrl+Y}MENU{Enter}");
  reports::LEGERPRN();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("MENU.PRN")), ledgerText(selected({kParty1, kSupplier1}), "CHECK"));

  // One account passed in: no account choice; T format, periodical, without remarks.
  app.addKeys("T{Enter}" "P{Enter}" "{Right}{Enter}" "{PgDn}" "01052026" "31032027" "{Enter}"
              "{Right}{Enter}{Ctrl+Y}ONE{Enter}");
  reports::LEGERPRN(code5(kParty1));
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  LedgerOptions t = fromMay(selected({kParty1}, LedgerLayout::T));
  t.remarks = false;
  EXPECT_EQ(readFile(app.file("ONE.PRN")), ledgerText(t, "CHECK2"));

  // A group typed at its prompt: its accounts and their page index.
  app.addKeys("{Enter}" "G{Enter}" "{PgDn}" "15{Enter}" "{Enter}" "{Right}{Enter}{Ctrl+Y}GROUP{Enter}");
  reports::LEGERPRN();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  LedgerOptions g;
  g.accounts = LedgerAccounts::Group;
  g.group = "15 ";
  const std::string group = ledgerText(g, "CHECK3");
  EXPECT_EQ(readFile(app.file("GROUP.PRN")), group);
  EXPECT_NE(print::plainText(group).find("PAGE INDEX OF LEDGER"), std::string::npos);
  EXPECT_NE(print::plainText(group).find("OUTPUT VAT"), std::string::npos);

  // Esc on the form prints nothing.
  app.addKeys("{Esc}");
  reports::LEGERPRN();
  EXPECT_EQ(app.keys().pendingItems(), 0u);

  // The summary of one account picked from the list.
  app.addKeys("{Enter}" "PARTY O{Enter}" "{Enter}" "{Right}{Enter}{Ctrl+Y}SUM{Enter}");
  reports::SUMLEGER();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_EQ(readFile(app.file("SUM.PRN")), summaryText({code5(kParty1), ""}, "CHECK4"));
}

TEST_F(LedgerPrint, RegisteredWithTheirOptions) {
  reports::registerLedgerReports();
  const reports::ReportDef* ledger = reports::findReport("legerprn");
  const reports::ReportDef* summary = reports::findReport("SUMLEGER");
  ASSERT_NE(ledger, nullptr);
  ASSERT_NE(summary, nullptr);
  auto names = [](const reports::ReportDef* d) {
    std::vector<std::string> n;
    for (const auto& o : d->options) n.push_back(o.name + "=" + o.def);
    return n;
  };
  EXPECT_EQ(names(ledger), (std::vector<std::string>{"layout=vertical", "accounts=selected", "account=", "group=", "from=",
                                                     "to=", "remarks=yes", "pagebreak=no", "address=no"}));
  EXPECT_EQ(names(summary), (std::vector<std::string>{"account=", "group="}));
  EXPECT_EQ(reports::reportWidth(*ledger, {{"layout", "T"}}), 157);
  EXPECT_EQ(reports::reportWidth(*ledger, {{"layout", "vertical"}}), 132);

  // The same text as printed from the options; codes as typed.
  EXPECT_EQ(registeredText("LEGERPRN", {{"account", "11, 21"}, {"address", "yes"}}, "CMD1"),
            [&] {
              LedgerOptions o = selected({kParty1, kSupplier1});
              o.address = true;
              return ledgerText(o, "CHECK1");
            }());
  LedgerOptions t = fromMay(selected({kParty1}, LedgerLayout::T));
  t.remarks = false;
  t.pageBreak = true;
  EXPECT_EQ(registeredText("LEGERPRN", {{"layout", "t"}, {"account", "11"}, {"from", "01/05/2026"}, {"to", "2027-03-31"},
                                        {"remarks", "no"}, {"pagebreak", "yes"}},
                           "CMD2"),
            ledgerText(t, "CHECK2"));
  LedgerOptions g;
  g.accounts = LedgerAccounts::Group;
  g.group = "234";
  EXPECT_EQ(registeredText("LEGERPRN", {{"accounts", "group"}, {"group", "234"}}, "CMD3"), ledgerText(g, "CHECK3"));
  EXPECT_EQ(registeredText("SUMLEGER", {{"account", "11"}}, "CMD4"), summaryText({code5(kParty1), ""}, "CHECK4"));

  const struct {
    const char* report;
    reports::OptionValues given;
    const char* says;
  } bad[] = {
      {"LEGERPRN", {{"layout", "wide"}, {"account", "11"}}, "--layout"},
      {"LEGERPRN", {{"accounts", "some"}}, "--accounts"},
      {"LEGERPRN", {}, "--account"},
      {"LEGERPRN", {{"account", "11,x"}}, "--account"},
      {"LEGERPRN", {{"account", "77"}}, "Account Code"},
      {"LEGERPRN", {{"accounts", "group"}, {"group", "777"}}, "Group Code"},
      {"LEGERPRN", {{"accounts", "group"}}, "--group"},
      {"LEGERPRN", {{"accounts", "all"}, {"group", "234"}}, "--group"},
      {"LEGERPRN", {{"account", "11"}, {"from", "31/05/2026"}, {"to", "01/05/2026"}}, "--to"},
      {"LEGERPRN", {{"account", "11"}, {"remarks", "maybe"}}, "--remarks"},
      {"SUMLEGER", {}, "--account"},
      {"SUMLEGER", {{"account", "11"}, {"group", "234"}}, "--group"},
      {"SUMLEGER", {{"group", "777"}}, "Group Code"},
  };
  for (const auto& b : bad) {
    Status st = OkStatus();
    registeredText(b.report, b.given, "BAD", &st);
    EXPECT_EQ(st.code(), Code::Invalid) << b.says;
    EXPECT_NE(st.message().find(b.says), std::string::npos) << st.message();
  }
}
