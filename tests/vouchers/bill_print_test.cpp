// Bill printing: the text invoice (heading, party block, 25 item rows a page, the footers), the
// graphics invoice on A4 pages, the range of bills with their copies, and the screen that asks
// for them, on the small company of the posting tests.
#include <gtest/gtest.h>

#include <regex>

#include "console/toolkit.h"
#include "posting/posting_fixture.h"
#include "print/printers.h"
#include "print/printing.h"
#include "ui/values.h"
#include "vouchers/bill_print.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using posting::ItemLine;
using posting::PostingLine;
using posting::Voucher;
using vouchers::BillPrintOptions;
using vouchers::PrintedBill;

namespace {

// The day a NewBill gets unless its date is changed. save() also derives the order date from it,
// kDay - 5, which is 27 April 2026. The graphics test hands the same day to BILLPRN together with
// the saved number, so the two must agree.
const Date kDay = D(2026, 5, 2);

// A sales bill to be saved. Line i (from 0) sells i + 1 of item i % 6 + 1 at 50.00, with VAT at
// 12.5% for the odd items and 4% for the even ones.
struct NewBill {
  // Starts as a credit sale to party one in book T, series TX, with no freight. The setters below
  // change one aspect each and return the bill itself, so a test can chain them inside the call to
  // save().
  NewBill(int no, int count) : billNo(no), lines(count) {}
  NewBill& inBook(char b, std::string s) {
    book = b;
    series = std::move(s);
    return *this;
  }
  // A cash sale, with its customer's name or its buyer account.
  NewBill& cashSale(std::string name, int buyerAccount = 0) {
    // Once this is set, save() posts the bill to the cash account and leaves `party` unused. The
    // name goes to PARTYNAME and the buyer's code to OTHERCODE; a buyer of 0 leaves OTHERCODE
    // blank.
    cash = true;
    partyName = std::move(name);
    buyer = buyerAccount;
    return *this;
  }
  // The pointer is kept, not the text, so the argument must live until save() has run. String
  // literals do.
  NewBill& freight(const char* amount) {
    preTax = amount;
    return *this;
  }
  // Adds a header field that save() does not set itself or that one book needs. Such fields are
  // appended as they are and take no part in the total or the postings.
  NewBill& with(const char* field, Value value) {
    extra.emplace_back(field, std::move(value));
    return *this;
  }

  char book = 'T';
  std::string series = "TX";
  int billNo;
  int lines;
  bool cash = false;
  int party = kParty1;
  std::string partyName;
  int buyer = 0;
  // With zero here save() leaves PRTAXACC blank and writes no posting for EXPENSES.
  const char* preTax = "0";  // on EXPENSES
  Date date = kDay;
  std::vector<std::pair<std::string, Value>> extra;  // more header fields
};

// Gives each test a fresh company whose names, addresses and tax numbers are known, so that the
// printed text can be checked. Tests save bills with save(), then either read them with
// collectBills(), print them through printToFile(), or drive the BILLPRN screen with queued keys.
class BillPrintTest : public ::testing::Test {
 protected:
  BillPrintTest() : books(app) {}

  void SetUp() override {
    print::setPrintServer("127.0.0.1:1");  // a refused port answers at once: no printers
    TCompany& co = S().OCOMPANY;
    co.XCONAME = "SHREE GANESH TRADERS";
    co.XCONAME1 = "12, STATION ROAD";
    co.XCONAME2 = "RAJKOT";
    co.XST_VATNO = "24000011111";
    co.XCSTNO = "24500011111";
    co.XPGSIZE = 12;
    // Each {F12} in a key script stores the screen as it stands at that moment. The tests count on
    // this order: shots[0] belongs to the first F12 pressed, shots[1] to the second.
    S().con().SETKEY(console::K_F12, [this] { shots.push_back(S().con().snapshot()); });
    // Only the fields that the heading tests look for are filled. PartiesOfCreditAndCashBills
    // tells the two parties apart by their cities, JAMNAGAR here and MORBI for party two.
    setField("Acmast", "AcCode", code5(kParty1),
             {{"ADD1", Value("4, MAIN BAZAR")}, {"ADD2", Value("NEAR BUS STAND")}, {"CITY", Value("JAMNAGAR")},
              {"ST_VATNO", Value("24123456789")}, {"ST_VATDT", Value(D(2020, 4, 1))}});
    setField("Acmast", "AcCode", code5(kParty2), {{"ADD1", Value("9, GANDHI ROAD")}, {"CITY", Value("MORBI")}});
    setField("Item", "ItemCode", code5(1), {{"HSNCODE", Value("84713010")}});
  }
  // The print server is set through a free function and not on the fixture, so it has to be put
  // back after each test.
  void TearDown() override { print::setPrintServer(""); }

  static void setField(const char* alias, const char* tag, const std::string& code,
                       const std::vector<std::pair<std::string, Value>>& fields) {
    // Finds one record by its code and overwrites the given fields. The order is set before the
    // seek and the record is locked before the first put. A failed ASSERT leaves this function
    // only: the test is marked as failed, but SetUp goes on with its next call.
    engine::Table& t = T(alias);
    ASSERT_TRUE(t.setOrder(tag).ok());
    ASSERT_TRUE(ui::seekExact(t, Value(code)).ok());
    // A seek can succeed as a call and still find no record, so both results are checked before
    // anything is written.
    ASSERT_TRUE(t.found()) << alias << " " << code;
    ASSERT_TRUE(t.lockRecord(t.recNo()).ok());
    for (const auto& [f, v] : fields) ASSERT_TRUE(t.put(f, v).ok()) << f;
    ASSERT_TRUE(t.unlockAll().ok());
  }

  // Saves the bill through the posting core; its voucher number.
  int save(const NewBill& s) {
    // Builds the item lines, one header row and postings that balance: the party's debit equals
    // the credits to sales, tax and freight. For NewBill(10, 3).freight("40") the amounts are 50 +
    // 100 + 150 = 300.00, the tax is 6.25 + 4.00 + 18.75 = 29.00, and the total is 300 + 40 + 29 =
    // 369.00.
    Voucher v;
    v.book = s.book;
    v.date = s.date;
    Decimal amount = M("0"), tax = M("0");
    for (int i = 0; i < s.lines; ++i) {
      const int item = i % 6 + 1;
      const bool odd = item % 2 == 1;
      ItemLine l;
      l.srno = i + 1;
      l.itemCode = code5(item);
      l.qty = Decimal::fromUnits(1000 * (i + 1), 3);
      const Decimal lineAmount = Decimal::fromUnits(5000 * (i + 1), 2);
      // The tax on one piece of 50.00 is 6.25 at 12.5% and 2.00 at 4%. Multiplying these by the
      // quantity stays exact, so no rounding rule enters the expected figures.
      const Decimal lineTax = Decimal::fromUnits((odd ? 625 : 200) * (i + 1), 2);
      l.fields = {{"RATE", Value(Decimal::fromUnits(50000, 3))}, {"AMOUNT", Value(lineAmount)},
                  {"TAXNO", Value(code5(odd ? 1 : 2))},          {"TAXRATE", Value(M(odd ? "12.5" : "4"))},
                  {"TAXAMT", Value(lineTax)},                    {"TOTAMT", Value(lineAmount + lineTax)}};
      v.items.push_back(l);
      amount += lineAmount;
      tax += lineTax;
    }
    const Decimal pre = M(s.preTax);
    const Decimal total = amount + pre + tax;
    // This one choice feeds both the header and the postings, so that ACCODE and the posted party
    // account cannot differ.
    const int party = s.cash ? kCash : s.party;
    // The header carries tax class 1 even when the lines mix two rates. That is why the footer's
    // tax row is named "VAT 12.5" whatever items were sold. The freight account is filled only
    // when there is freight.
    v.rows.push_back({{"ACCODE", Value(code5(party))},
                      {"CASHDEBIT", Value(s.cash ? "C" : "D")},
                      {"BILLSERIES", Value(s.series)},
                      {"BILLNO", Value::number(s.billNo)},
                      {"PARTYNAME", Value(s.partyName)},
                      {"OTHERCODE", Value(s.buyer ? code5(s.buyer) : std::string())},
                      {"VEHICLENO", Value("GJ03AB1234")},
                      {"PONO", Value("PO/77")},
                      {"PODT", Value(kDay - 5)},
                      {"TAXNO", Value(code5(1))},
                      {"AMOUNT", Value(amount)},
                      {"PRTAXAMT", Value(pre)},
                      {"PRTAXACC", Value(pre.isZero() ? std::string() : code5(kExpense))},
                      {"TAXAMT", Value(tax)},
                      {"TAXACC", Value(code5(kVatOut))},
                      {"TOTAMT", Value(total)}});
    // The extra fields come after the total is worked out. A general sale given 5, 7 and 2 in this
    // way still has a TOTAMT of 56.25 for its single line.
    for (const auto& f : s.extra) v.rows.back().push_back(f);
    // The party's row holds the whole bill and is the one marked as open for adjustment. The rows
    // after it split the same total among the other accounts, and a part that is zero gets no row.
    v.postings.push_back(PostingLine{code5(party), code5(kSales), 'D', total, true});
    v.postings.push_back(PostingLine{code5(kSales), code5(party), 'C', amount, false});
    if (!tax.isZero()) v.postings.push_back(PostingLine{code5(kVatOut), code5(party), 'C', tax, false});
    if (!pre.isZero()) v.postings.push_back(PostingLine{code5(kExpense), code5(party), 'C', pre, false});
    // An EXPECT is used because ASSERT cannot return from a function that gives back a value. A
    // failed save is reported here and yields 0.
    auto saved = posting::saveVoucher(v);
    EXPECT_TRUE(saved.ok()) << saved.status().message();
    return saved.ok() ? saved->key.no : 0;
  }

  // The bills printed as text into NAME.PRN through the "File" device; the file's bytes.
  std::string printToFile(const BillPrintOptions& o, const std::string& name) {
    auto bills = vouchers::collectBills(o);
    EXPECT_TRUE(bills.ok()) << bills.status().message();
    if (!bills.ok()) return {};
    // The keys must be queued before START_PRINTER runs, since its questions take them. The name
    // is typed without an extension, and the file is looked for as NAME.PRN.
    app.addKeys("{Right}{Enter}{Ctrl+Y}" + name + "{Enter}");
    PrintJob job(kTextPrinting, "N", vouchers::kInvoiceDocument);
    // False is the answer on which printing goes ahead here.
    EXPECT_FALSE(START_PRINTER(job));
    vouchers::printBills(job, *bills, o.copyLabels());
    END_PRINTER(job);
    // Keys left over would mean that fewer questions were asked than scripted, and they would run
    // into the next screen. The file is read only after END_PRINTER.
    EXPECT_EQ(app.keys().pendingItems(), 0u);
    return readFile(app.file(name + ".PRN"));
  }

  // Must stay declared before books: members are built in the order of declaration, and the
  // constructor passes app to books.
  AppFixture app;
  PostingCompany books;
  std::vector<std::string> shots;
};

// Both ends of the range belong to it. With `second` set, each bill comes out twice, as Original
// and as Duplicate; the remaining options keep their defaults.
BillPrintOptions range(char book, const std::string& series, int from, int to, bool second = false) {
  BillPrintOptions o;
  o.book = book;
  o.series = series;
  o.fromNo = from;
  o.toNo = to;
  o.duplicate = second;
  return o;
}

// The printed lines of a text report: line ends removed, control codes dropped.
std::vector<std::string> printedLines(const std::string& bytes) {
  // The codes go before the text is cut into lines, so that a line can be compared by its columns.
  // Form feeds stay in, so on a whole file the text after one begins with that character.
  std::string plain = std::regex_replace(bytes, std::regex("\x1b[A-Za-z]|\x1b" "C.|[\x0e\x0f\x12]"), "");
  std::vector<std::string> lines;
  std::string line;
  for (char c : plain) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // The text after the last line end counts as a line too, even when it is empty.
  lines.push_back(line);
  return lines;
}

// The pages of a text report: what stands before each form feed.
std::vector<std::string> pagesOf(const std::string& bytes) {
  // A page counts only when a form feed closes it: "a\fb\fc" gives "a" and "b" and drops "c". The
  // page counts in the tests therefore also prove that the last page is ejected.
  std::vector<std::string> pages;
  for (size_t start = 0, ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(bytes.substr(start, ff - start));
  return pages;
}

// regex_match wants the whole line to fit, which is why kItemRow ends in ".*".
size_t countLines(const std::vector<std::string>& lines, const std::regex& re) {
  auto matches = [&](const std::string& l) { return std::regex_match(l, re); };
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), matches));
}

// A printed item row: a serial number padded to three places, then a name starting with ITEM. The
// two strings below are compared as whole lines of 80 characters, so a changed column width must
// be carried into them.
const std::regex kItemRow(R"(\|[ 0-9]{3}\| ITEM .*)");
const std::string kItemHeads = "|No |         Item Name          |H.S.N.|Quantity|  Rate  | VAT %|   Amount    |";
const std::string kEmptyRow = "|   |                            |      |        |        |      |             |";

}  // namespace

// ---------------------------------------------------------------- reading the bills

TEST_F(BillPrintTest, RangeOfOneBookAndSeries) {
  // Number 11 is also saved in another series and in another book. If either were ignored when
  // bills are read, the first case would return it twice.
  for (int no : {10, 11, 12, 13}) save(NewBill(no, 1));
  save(NewBill(11, 1).inBook('T', "AB"));
  save(NewBill(11, 1).inBook('S', "TX"));
  struct Case {
    const char* name;
    BillPrintOptions o;
    std::vector<int> billNos;
  };
  // A range without bills is an empty list and not an error. Typing "A" must not find series "AB",
  // so the series is matched in full and not by its beginning.
  const Case cases[] = {
      {"10 to 12", range('T', "TX", 10, 12), {10, 11, 12}},
      {"from below the first", range('T', "TX", 1, 10), {10}},
      {"one bill", range('T', "TX", 13, 13), {13}},
      {"beyond the last", range('T', "TX", 14, 99999), {}},
      {"another series", range('T', "AB", 1, 99999), {11}},
      {"a series typed short", range('T', "A", 1, 99999), {}},
      {"another book", range('S', "TX", 1, 99999), {11}},
  };
  for (const Case& c : cases) {
    auto got = vouchers::collectBills(c.o);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.status().message();
    std::vector<int> numbers;
    for (const PrintedBill& b : *got) numbers.push_back(b.billNo);
    // Comparing the vectors checks the order of the bills as well as their numbers.
    EXPECT_EQ(numbers, c.billNos) << c.name;
  }
}

TEST_F(BillPrintTest, PartiesOfCreditAndCashBills) {
  save(NewBill(1, 1));
  save(NewBill(2, 1).cashSale("RAMESH KUMAR"));
  save(NewBill(3, 1).cashSale("", kParty2));
  auto bills = vouchers::collectBills(range('T', "TX", 1, 3));
  ASSERT_TRUE(bills.ok());
  ASSERT_EQ(bills->size(), 3u);
  // The references rely on the bills coming back in number order, the order in which they were
  // saved.
  const PrintedBill &credit = (*bills)[0], &named = (*bills)[1], &buyer = (*bills)[2];
  EXPECT_EQ(credit.customerName(), "PARTY ONE");
  EXPECT_EQ(credit.party.city, "JAMNAGAR");
  // A cash bill never shows the cash account as its customer: its own name, else its buyer.
  EXPECT_EQ(named.customerName(), "RAMESH KUMAR");
  // The name typed on the bill does not fill the party block; that stays empty, since no buyer
  // account was given.
  EXPECT_EQ(named.party.name, "");
  EXPECT_EQ(buyer.customerName(), "PARTY TWO");
  EXPECT_EQ(buyer.party.city, "MORBI");
  // The footer's rows: before tax, the tax (named after the bill's tax class), after tax.
  ASSERT_EQ(credit.taxRows.size(), 3u);
  EXPECT_EQ(credit.taxRows[1].name, "VAT 12.5");
  // 12.5% of one piece at 50.00.
  EXPECT_EQ(credit.taxRows[1].amount, M("6.25"));
  EXPECT_EQ(credit.items.at(0).hsnCode, "84713010");
}

// ---------------------------------------------------------------- the text invoice

TEST_F(BillPrintTest, TaxInvoiceText) {
  // Three lines, freight before tax, nothing after tax: the third tax row is empty.
  save(NewBill(10, 3).freight("40"));
  const std::string bytes = printToFile(range('T', "TX", 10, 10), "TAXINV");
  // The golden file holds the raw bytes, control codes included. The counts below work on the
  // cleaned lines, so they still tell what is wrong when only the codes have changed.
  EXPECT_GOLDEN("vouchers/golden/bill_print_tax_invoice.PRN", bytes);
  const std::vector<std::string> lines = printedLines(bytes);
  EXPECT_EQ(countLines(lines, kItemRow), 3u);
  // 25 body rows less the 3 items leave 22 empty ones.
  EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), kEmptyRow)), 22u);
}

TEST_F(BillPrintTest, CashMemoShowsItsOwnCustomer) {
  save(NewBill(5, 1).inBook('S', "R").cashSale("RAMESH KUMAR"));
  const std::string bytes = printToFile(range('S', "R", 5, 5), "CASHMEMO");
  const std::vector<std::string> lines = printedLines(bytes);
  auto title = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("RETAIL INVOICE") != std::string::npos; });
  ASSERT_NE(title, lines.end()) << bytes;
  // The line above the title is read next, so the title must not be the first line.
  ASSERT_NE(title, lines.begin());
  EXPECT_EQ(*(title - 1), "CASH MEMO" + std::string(56, ' ') + "Original");
  // rfind with position 0 looks at the start of the line only, so this is a test for a prefix.
  auto customer = [](const std::string& l) { return l.rfind("| M/s RAMESH KUMAR ", 0) == 0; };
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), customer), lines.end()) << bytes;
  // No VAT number of the cash account, no address of it.
  EXPECT_EQ(bytes.find("|     VAT.TIN. :"), std::string::npos);
  // The two spaces matter: the heading "CASH MEMO" has one after CASH and may appear, while the
  // account name CASH padded in a column may not.
  EXPECT_EQ(bytes.find("CASH  "), std::string::npos);
}

TEST_F(BillPrintTest, TwentyFiveRowsAPage) {
  // (lines of the bill, item rows on each page)
  const std::vector<std::pair<int, std::vector<size_t>>> cases = {{25, {25}}, {26, {25, 1}}, {30, {25, 5}}};
  for (const auto& [count, rows] : cases) {
    // The bills of earlier rounds stay in the books, so each count gets its own number (125, 126,
    // 130) and a range of just that bill.
    const int billNo = 100 + count;
    save(NewBill(billNo, count));
    const std::string bytes = printToFile(range('T', "TX", billNo, billNo), "LONG" + std::to_string(count));
    const std::vector<std::string> pages = pagesOf(bytes);
    ASSERT_EQ(pages.size(), rows.size()) << count;
    for (size_t p = 0; p < pages.size(); ++p) {
      SCOPED_TRACE(testing::Message() << count << " lines, page " << p + 1);
      const std::vector<std::string> lines = printedLines(pages[p]);
      const bool last = p + 1 == pages.size();
      EXPECT_EQ(countLines(lines, kItemRow), rows[p]);
      // Every page has its heading and 25 body rows; the last is padded with empty ones.
      EXPECT_NE(std::find(lines.begin(), lines.end(), kItemHeads), lines.end());
      // For 26 lines the second page holds 1 item and 24 empty rows; for 30 lines it holds 5 and
      // 20. Pages before the last are full and have none.
      EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), kEmptyRow)), last ? 25 - rows[p] : 0);
      EXPECT_EQ(pages[p].find("|Continued....|") != std::string::npos, !last);
      EXPECT_EQ(pages[p].find("NET TOTAL") != std::string::npos, last);
    }
    // The serial numbers run on across the pages.
    if (rows.size() > 1) {
      EXPECT_NE(pages[1].find("| 26| ITEM 2"), std::string::npos) << pages[1];
    }
  }
}

TEST_F(BillPrintTest, EachBillInEachCopyInOrder) {
  // Bill 13 lies outside the range asked for and must add no page: three bills in two copies make
  // six.
  for (int no : {10, 11, 12, 13}) save(NewBill(no, 2));
  const std::string bytes = printToFile(range('T', "TX", 10, 12, true), "COPIES");
  const std::vector<std::string> pages = pagesOf(bytes);
  ASSERT_EQ(pages.size(), 6u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"10", "Original"}, {"10", "Duplicate"}, {"11", "Original"},
      {"11", "Duplicate"}, {"12", "Original"},  {"12", "Duplicate"}};
  for (size_t p = 0; p < pages.size(); ++p) {
    // The invoice number is printed between bold codes, which would stand between the colon and
    // the digits and keep the pattern below from matching.
    const std::string text = std::regex_replace(pages[p], std::regex("\x1b[A-Za-z]"), "");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(Invoice No\.    : +([0-9]+))"))) << text;
    EXPECT_EQ(m[1], expected[p].first) << "page " << p + 1;
    EXPECT_NE(text.find(expected[p].second), std::string::npos) << "page " << p + 1;
  }
}

TEST_F(BillPrintTest, TitlesAndFooterRowsOfEachBook) {
  // All four bills can carry number 1 because numbers are kept apart by book and series.
  save(NewBill(1, 1).inBook('S', "R"));
  save(NewBill(1, 1).inBook('T', "TX"));
  save(NewBill(1, 1).inBook('t', "TR"));
  // A general sale keeps its additions in other fields than the other sales do: before tax
  // OTHERAMT, after tax SERTAXAMT, and the cess SERCESSAMT.
  save(NewBill(1, 1).inBook('g', "GS")
           .with("OTHERACC", Value(code5(kExpense))).with("OTHERAMT", Value(M("5")))
           .with("SERTAXACC", Value(code5(kCapital))).with("SERTAXAMT", Value(M("7")))
           .with("SERCESSACC", Value(code5(kVatIn))).with("SERCESSAMT", Value(M("2"))));
  struct Case {
    char book;
    const char* series;
    const char* file;
    const char* title;
  };
  const Case cases[] = {
      {'S', "R", "RETAIL", "RETAIL INVOICE"},
      {'T', "TX", "TAX", "TAX INVOICE"},
      {'t', "TR", "RETURN", "CREDIT NOTE"},
      {'g', "GS", "GENERAL", "INVOICE"},
  };
  for (const Case& c : cases) {
    const std::string bytes = printToFile(range(c.book, c.series, 1, 1), c.file);
    // The title in bold and double width.
    EXPECT_NE(bytes.find("\x1b" "E\x0e" + std::string(c.title) + "\x1b" "F"), std::string::npos) << c.book << bytes;
  }
  auto g = vouchers::collectBills(range('g', "GS", 1, 1));
  ASSERT_TRUE(g.ok());
  std::vector<std::string> rows;
  for (const auto& r : g->front().taxRows) rows.push_back(r.name + " " + r.amount.toString());
  // The additions are named after their accounts and the tax after its class. The order is that of
  // the footer: before tax, tax, after tax, cess.
  EXPECT_EQ(rows, (std::vector<std::string>{"EXPENSES 5.00", "VAT 12.5 6.25", "CAPITAL 7.00", "INPUT VAT 2.00"}));
  const std::string bytes = readFile(app.file("GENERAL.PRN"));
  // Each row ends at column 79, the name at 58.
  const std::vector<std::string> lines = printedLines(bytes);
  for (const char* row : {"CAPITAL..... |        7.00 |", "INPUT VAT..... |        2.00 |"}) {
    // Rebuilds the full line of 80 characters. The CAPITAL text has 28, so the opening bar is
    // followed by 80 - 1 - 28 = 51 spaces; the longer INPUT VAT text gets 49. Names of different
    // length thus end at the same column.
    const std::string want = "|" + std::string(80 - 1 - std::string(row).size(), ' ') + row;
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << "\n" << bytes;
  }
}

// ---------------------------------------------------------------- the graphics invoice

TEST_F(BillPrintTest, GraphicsInvoiceGoesOnUnderItsHeading) {
  BAHI_REQUIRE_ORACLE(haveProgram("pdftotext") && haveProgram("pdfinfo"), "poppler-utils (pdftotext, pdfinfo)");
  const int no = save(NewBill(7, 23).freight("40"));
  // The bill just saved: its series and number proposed; the duplicate unticked; Windows
  // printing on the only printer (the PDF file), whose name is told.
  app.addKeys("{Enter}{Space}{Enter}{Enter}{F12}{Enter}{Enter}{Enter}" "{Right}{Enter}" "{F12}{Enter}");
  // Given a day and a voucher number, the screen starts from that bill. The number is the one
  // save() returned, not the bill number 7.
  vouchers::BILLPRN('T', kDay, no);
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(shots[0].find("Bill Series    TX"), std::string::npos) << shots[0];
  EXPECT_NE(shots[0].find("Bill No. From      7"), std::string::npos) << shots[0];
  EXPECT_NE(shots[1].find("The Output Is Saved In Invoice_Print.PDF"), std::string::npos) << shots[1];

  const std::string pdf = app.file("Invoice_Print.PDF");
  std::string info, text;
  ASSERT_EQ(run({"pdfinfo", pdf}, &info), 0);
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +595.2[0-9]* x 841.8[0-9]*"))) << info;  // A4
  ASSERT_EQ(run({"pdftotext", "-layout", pdf, "-"}, &text), 0);
  // pdftotext ends each page with a form feed, so the first one parts the two pages. page2 keeps
  // that character at its start.
  const size_t second = text.find('\f');
  ASSERT_NE(second, std::string::npos);
  const std::string page1 = text.substr(0, second), page2 = text.substr(second);
  for (const std::string* page : {&page1, &page2}) {
    EXPECT_NE(page->find("TAX INVOICE"), std::string::npos) << *page;
    EXPECT_NE(page->find("Original"), std::string::npos) << *page;
    EXPECT_NE(page->find("Description of Goods"), std::string::npos) << *page;
    EXPECT_NE(page->find("PARTY ONE"), std::string::npos) << *page;
  }
  // Rows 1 to 20 on the first page, 21 to 23 on the second, with the totals.
  EXPECT_TRUE(std::regex_search(page1, std::regex(R"(\n *20 +ITEM 2 )"))) << page1;
  EXPECT_FALSE(std::regex_search(page1, std::regex(R"(\n *21 +ITEM 3 )"))) << page1;
  EXPECT_TRUE(std::regex_search(page2, std::regex(R"(\n *21 +ITEM 3 )"))) << page2;
  EXPECT_TRUE(std::regex_search(page2, std::regex(R"(\n *23 +ITEM 5 )"))) << page2;
  EXPECT_NE(page1.find("Continued"), std::string::npos) << page1;
  EXPECT_EQ(page1.find("GRAND TOTAL"), std::string::npos) << page1;
  EXPECT_NE(page2.find("GRAND TOTAL"), std::string::npos) << page2;
  EXPECT_NE(page2.find("EXPENSES"), std::string::npos) << page2;
  EXPECT_NE(page2.find("TERMS OF SUPPLY"), std::string::npos) << page2;

  // Placement: "M/s" at 2.35 in down and 0.35 in across the printable area, which starts a
  // quarter inch (18 points) in from the paper's edges.
  std::string html;
  // With -bbox the words come with their positions in points, 72 to the inch, measured from the
  // top left corner of the page.
  ASSERT_EQ(run({"pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, "-"}, &html), 0);
  std::smatch m;
  // The raw string needs its own delimiter because the pattern contains a bracket followed by a
  // quote, which would end a plain one.
  ASSERT_TRUE(std::regex_search(html, m, std::regex(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>M/s</word>)re"))) << html;
  // Across: 18 + 0.35 * 72 = 43.2 points. Down: 18 + 2.35 * 72 = 187.2, with a window from 186.7
  // to just under 193.2 for the top of the word.
  EXPECT_NEAR(std::stod(m[1]), 18 + 0.35 * 72, 1.5);
  EXPECT_GE(std::stod(m[2]), 18 + 2.35 * 72 - 0.5);
  EXPECT_LT(std::stod(m[2]), 18 + 2.35 * 72 + 6);
}

TEST_F(BillPrintTest, GraphicsCopiesEachOnItsOwnPage) {
  BAHI_REQUIRE_ORACLE(haveProgram("pdftotext"), "poppler-utils (pdftotext)");
  for (int no : {10, 11, 12}) save(NewBill(no, 2));
  auto bills = vouchers::collectBills(range('T', "TX", 10, 12, true));
  ASSERT_TRUE(bills.ok());
  PrintJob job(kGraphicsPrinting, "N", vouchers::kInvoiceGraphicsDocument);
  // The printer is put into the job directly, without the dialog, so the calls follow here in the
  // order they need: CREATE, STARTDOC, the bills, ENDDOC. The PDF is read only after ENDDOC has
  // succeeded.
  job.printer = std::make_unique<WIN32PRN>(WIN32PRN::kPdfPrinter, app.dir());
  ASSERT_TRUE(job.printer->CREATE());
  ASSERT_TRUE(job.printer->STARTDOC(vouchers::kInvoiceGraphicsDocument));
  vouchers::printBills(job, *bills, {"Original", "Duplicate"});
  ASSERT_TRUE(job.printer->ENDDOC()) << job.printer->message();
  std::string text;
  ASSERT_EQ(run({"pdftotext", "-layout", app.file("Invoice_Print.PDF"), "-"}, &text), 0);
  std::vector<std::string> pages;
  for (size_t start = 0, ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(text.substr(start, ff - start));
  ASSERT_EQ(pages.size(), 6u) << text;
  for (size_t p = 0; p < pages.size(); ++p) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pages[p], m, std::regex(R"(Invoice No\. +: +([0-9]+))"))) << pages[p];
    // Two pages a bill: p = 0 to 5 gives 10, 10, 11, 11, 12, 12, with the even pages as Original.
    EXPECT_EQ(m[1], std::to_string(10 + p / 2)) << "page " << p + 1;
    EXPECT_NE(pages[p].find(p % 2 ? "Duplicate" : "Original"), std::string::npos) << "page " << p + 1;
  }
}

// ---------------------------------------------------------------- the screen

TEST_F(BillPrintTest, BrowseAsksTheRangeAndPrints) {
  for (int no : {3, 4, 5}) save(NewBill(no, 1));
  // Original only, Triplicate ticked; series TX, bills 4 to 9; DOS printing into RANGE.PRN.
  app.addKeys("{Enter}{Space}{Enter}{Space}{Enter}TX" "4{Enter}9{Enter}" "{F12}{Enter}" "{Right}{Enter}{Ctrl+Y}RANGE{Enter}");
  // Without a day and a number the screen asks for series and range itself.
  vouchers::BILLPRN('T');
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find("Select Printing Type"), std::string::npos) << shots[0];
  EXPECT_NE(shots[0].find("Windows Only."), std::string::npos) << shots[0];
  const std::vector<std::string> pages = pagesOf(readFile(app.file("RANGE.PRN")));
  // Bills 4 and 5 lie between 4 and 9, each in two copies. Bill 3 is left out, and the missing
  // numbers 6 to 9 do no harm.
  ASSERT_EQ(pages.size(), 4u);
  const char* labels[] = {"Original", "Triplicate", "Original", "Triplicate"};
  for (size_t p = 0; p < pages.size(); ++p) {
    EXPECT_NE(pages[p].find(labels[p]), std::string::npos) << p;
    // The bill number stands in bold between its two codes. The literals are split because a hex
    // escape takes in every hex digit after it, and E and F are such digits.
    EXPECT_NE(pages[p].find(p < 2 ? "\x1b" "E4\x1b" "F" : "\x1b" "E5\x1b" "F"), std::string::npos) << p;
  }

  // A range without bills says so and makes nothing.
  shots.clear();
  // The earlier shots are cleared first, so shots[0] below is the screen of this second run. There
  // is no key for a printer here: with no bill found, that question must not come.
  app.addKeys("{Enter}{Enter}{Enter}TX" "50{Enter}60{Enter}" "{F12}{Enter}");
  vouchers::BILLPRN('T');
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find(vouchers::kNoBillToPrint), std::string::npos) << shots[0];
}
