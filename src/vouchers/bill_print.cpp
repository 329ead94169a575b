#include "vouchers/bill_print.h"

#include <map>
#include <memory>
#include <utility>

#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "session/session.h"
#include "ui/formatters.h"
#include "ui/messages.h"
#include "ui/values.h"

namespace bahi::vouchers {

using console::Console;

std::vector<std::string> BillPrintOptions::copyLabels() const {
  std::vector<std::string> labels;
  if (original) labels.emplace_back("Original");
  if (duplicate) labels.emplace_back("Duplicate");
  if (triplicate) labels.emplace_back("Triplicate");
  return labels;
}

std::string PrintedBill::customerName() const {
  if (cash && !cashName.empty()) return cashName;
  return party.name;
}

namespace {

// ---------------------------------------------------------------- reading the books

// The header row of a bill, as stored.
struct BillHeader {
  char book = 0;
  Date date;
  int no = 0;
  bool cash = false;
  std::string series;
  int billNo = 0;
  std::string acCode, otherCode, partyName, taxNo, vehicleNo, poNo;
  Date poDate;
  Decimal amount, total;
  // Additions and tax with their accounts, before tax to after tax.
  std::vector<std::pair<std::string, Decimal>> additions;  // account, amount
  Decimal taxAmt;  // printed after the first addition
};

// One look-up of a master record by its code: the reader is called on the record when found.
template <typename Read>
Status lookUp(const char* alias, const char* tag, const std::string& code, Read read) {
  ui::AliasScope scope(alias);
  if (!scope) return Status(Code::NotFound, std::string("The ") + alias + " table is not open.");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder(tag));
  BAHI_TRY(ui::seekExact(t, engine::Value(code)));
  if (t.found()) read(t);
  return Status();
}

// Masters read once each during one collection.
class Masters {
 public:
  Result<BillParty> party(const std::string& code) {
    if (trimBoth(code).empty()) return BillParty{};
    auto it = parties_.find(code);
    if (it != parties_.end()) return it->second;
    BillParty p;
    BAHI_TRY(lookUp("Acmast", "AcCode", code, [&](engine::Table& t) {
      p.name = trimBoth(t.getStr("ACNAME"));
      p.add1 = trimBoth(t.getStr("ADD1"));
      p.add2 = trimBoth(t.getStr("ADD2"));
      p.city = trimBoth(t.getStr("CITY"));
      p.vatNo = trimBoth(t.getStr("ST_VATNO"));
      p.vatDate = t.getDate("ST_VATDT");
      p.cstNo = trimBoth(t.getStr("CSTNO"));
      p.cstDate = t.getDate("CSTDT");
    }));
    parties_.emplace(code, p);
    return p;
  }

  Result<std::string> accountName(const std::string& code) {
    BAHI_ASSIGN_OR_RETURN(BillParty p, party(code));
    return p.name;
  }

  struct Item {
    std::string name, hsn;
  };
  Result<Item> item(const std::string& code) {
    auto it = items_.find(code);
    if (it != items_.end()) return it->second;
    Item i;
    BAHI_TRY(lookUp("Item", "ItemCode", code, [&](engine::Table& t) {
      i.name = trimBoth(t.getStr("ITEMNAME"));
      i.hsn = trimBoth(t.getStr("HSNCODE"));
    }));
    items_.emplace(code, i);
    return i;
  }

  struct TaxClass {
    std::string name, formName;
  };
  Result<TaxClass> taxClass(const std::string& code) {
    if (trimBoth(code).empty()) return TaxClass{};
    auto it = taxes_.find(code);
    if (it != taxes_.end()) return it->second;
    TaxClass c;
    BAHI_TRY(lookUp("Tax", "TaxNo", code, [&](engine::Table& t) {
      c.name = trimBoth(t.getStr("TAXNAME"));
      c.formName = trimBoth(t.getStr("FORMNAME"));
    }));
    taxes_.emplace(code, c);
    return c;
  }

 private:
  std::map<std::string, BillParty> parties_;
  std::map<std::string, Item> items_;
  std::map<std::string, TaxClass> taxes_;
};

// BILLSERIES as the tag holds it: two characters.
std::string seriesKey(const std::string& series) { return padRight(series.substr(0, 2), 2); }

// STR(n, 5).
std::string number5(int n) {
  std::string d = std::to_string(n);
  return d.size() >= 5 ? d : std::string(5 - d.size(), ' ') + d;
}

// The header rows of the range in bill-number order.
Result<std::vector<BillHeader>> readHeaders(const BillPrintOptions& o) {
  std::vector<BillHeader> out;
  ui::AliasScope scope("PSTrn");
  if (!scope) return Status(Code::NotFound, "The PSTrn table is not open.");
  engine::Table& t = *scope.table();
  const std::string book(1, o.book);
  const std::string series = seriesKey(o.series);
  BAHI_TRY(t.setOrder("BillNo"));
  BAHI_TRY(t.seek(engine::Value(book + series + number5(o.fromNo)), true));
  for (; !t.eof(); ) {
    if (t.getStr("BOOK") != book || t.getStr("BILLSERIES") != series) break;
    const int billNo = static_cast<int>(t.getNum("BILLNO").truncated());
    if (billNo > o.toNo) break;
    BillHeader h;
    h.book = o.book;
    h.date = t.getDate("VDATE");
    h.no = static_cast<int>(t.getNum("VNO").truncated());
    h.cash = t.getStr("CASHDEBIT") == "C";
    h.series = trimRight(t.getStr("BILLSERIES"));
    h.billNo = billNo;
    h.acCode = t.getStr("ACCODE");
    h.otherCode = t.getStr("OTHERCODE");
    h.partyName = trimBoth(t.getStr("PARTYNAME"));
    h.taxNo = t.getStr("TAXNO");
    h.vehicleNo = trimBoth(t.getStr("VEHICLENO"));
    h.poNo = trimBoth(t.getStr("PONO"));
    h.poDate = t.getDate("PODT");
    h.amount = t.getNum("AMOUNT");
    h.total = t.getNum("TOTAMT");
    h.taxAmt = t.getNum("TAXAMT");
    if (o.book == 'g') {
      // General sales keep their additions elsewhere: the pre-tax one in OTHERACC, the post-tax
      // one in SERTAXACC and one more in SERCESSACC. Printing PRTAXAMT/POTAXAMT (always 0 there)
      // would leave a footer that does not add up to the net total.
      h.additions = {{t.getStr("OTHERACC"), t.getNum("OTHERAMT")}, {t.getStr("SERTAXACC"), t.getNum("SERTAXAMT")}};
      const Decimal cess = t.getNum("SERCESSAMT");
      if (!cess.isZero()) h.additions.emplace_back(t.getStr("SERCESSACC"), cess);
    } else {
      h.additions = {{t.getStr("PRTAXACC"), t.getNum("PRTAXAMT")}, {t.getStr("POTAXACC"), t.getNum("POTAXAMT")}};
    }
    out.push_back(std::move(h));
    BAHI_TRY(t.skip(1));
  }
  return out;
}

struct RawLine {
  std::string item;
  Decimal qty, rate, taxRate, amount;
};

// The item lines of a bill in stored order.
Result<std::vector<RawLine>> readLines(const BillHeader& h) {
  std::vector<RawLine> out;
  ui::AliasScope scope("ItmTr");
  if (!scope) return Status(Code::NotFound, "The ItmTr table is not open.");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("VNo"));
  BAHI_TRY(ui::seekExact(t, engine::Value(posting::VoucherKey{h.book, h.date, h.no}.text())));
  if (!t.found()) return out;
  const std::string book(1, h.book);
  while (!t.eof() && t.getStr("BOOK") == book && t.getDate("VDATE") == h.date &&
         t.getNum("VNO").truncated() == h.no) {
    out.push_back({t.getStr("ITEMCODE"), t.getNum("QTY"), t.getNum("RATE"), t.getNum("TAXRATE"), t.getNum("AMOUNT")});
    BAHI_TRY(t.skip(1));
  }
  return out;
}

}  // namespace

Result<std::vector<PrintedBill>> collectBills(const BillPrintOptions& o) {
  BAHI_ASSIGN_OR_RETURN(std::vector<BillHeader> headers, readHeaders(o));
  Masters masters;
  std::vector<PrintedBill> out;
  for (const BillHeader& h : headers) {
    PrintedBill b;
    b.book = h.book;
    b.date = h.date;
    b.no = h.no;
    b.cash = h.cash;
    b.series = h.series;
    b.billNo = h.billNo;
    // The party account of a cash bill is the cash account itself: its address is not the
    // customer's, so the buyer account named on the bill stands in for it.
    BAHI_ASSIGN_OR_RETURN(b.party, masters.party(h.cash ? h.otherCode : h.acCode));
    b.cashName = h.partyName;
    b.vehicleNo = h.vehicleNo;
    b.poNo = h.poNo;
    b.poDate = h.poDate;
    BAHI_ASSIGN_OR_RETURN(Masters::TaxClass tax, masters.taxClass(h.taxNo));
    b.taxFormName = tax.formName;
    BAHI_ASSIGN_OR_RETURN(std::vector<RawLine> lines, readLines(h));
    for (const RawLine& l : lines) {
      BAHI_ASSIGN_OR_RETURN(Masters::Item item, masters.item(l.item));
      b.items.push_back({item.name, item.hsn, l.qty, l.rate, l.taxRate, l.amount});
    }
    b.amount = h.amount;
    for (size_t i = 0; i < h.additions.size(); ++i) {
      if (i == 1) b.taxRows.push_back({tax.name, h.taxAmt});
      BAHI_ASSIGN_OR_RETURN(std::string name, masters.accountName(h.additions[i].first));
      b.taxRows.push_back({name, h.additions[i].second});
    }
    b.total = h.total;
    out.push_back(std::move(b));
  }
  return out;
}

// ---------------------------------------------------------------- the text invoice

namespace {

constexpr int kWidth = 80;
constexpr int kTextRowsPerPage = 25;
const std::string kDashes(kWidth, '-');
constexpr const char* kBlockRule = "|                                              |-------------------------------|";
constexpr const char* kItemRule = "|------------------------------------------------------------------------------|";
constexpr const char* kItemHeads = "|No |         Item Name          |H.S.N.|Quantity|  Rate  | VAT %|   Amount    |";
constexpr const char* kItemSeparator = "|---+----------------------------+------+--------+--------+------+-------------|";
constexpr const char* kEmptyItemRow = "|   |                            |      |        |        |      |             |";
constexpr const char* kFootSeparator = "|----------------------------------------------------------------+-------------|";
constexpr const char* kFootEmpty = "|                                                                |             |";
constexpr const char* kContinuedTotal = "|                                                  T O T A L ....|Continued....|";
constexpr const char* kContinuedNext = "|                                                                |on next Page.|";
constexpr const char* kFinalTotal = "|                                                T O T A L ..... |";
constexpr const char* kTerms[] = {
    "| TERMS OF SUPPLY                                                  E. & O.E.   |",
    "|                                                                              |",
    nullptr,  // the payment line, with the company's name
    "|    by A/c. payee's cheque/DD only.                                           |",
    "| 2. Our responsibility ceases after goods leave our premises.                 |",
    "| 3. Interest : If not paid in stipulated time interest @ 24% will be          |",
    "|    charged extra.                                                            |",
    "| 4. Subject to MERIDOLAN Jurisdiction                                         |",
    "|------------------------------------------------------------------------------|",
};

std::string padLeft(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// An amount in the 13 columns of the invoice's amount column: Indian grouping as far as it fits,
// the plain figure beyond (a bill of a crore or more would otherwise print asterisks).
std::string amountColumn(const Decimal& amount, bool blankZero) {
  if (blankZero && amount.isZero()) return std::string(13, ' ');
  std::string s = console::TRANSFORM(amount, "99,99,999.99");
  if (s.find('*') != std::string::npos) s = console::TRANSFORM(amount, "999999999.99");
  return s + " ";
}

std::string invoiceTitle(char book) {
  switch (book) {
    case 'S': return "RETAIL INVOICE";
    case 'T': return "TAX INVOICE";
    case 'g': return "INVOICE";
    default: return "CREDIT NOTE";
  }
}

// The lines of the amount in words at a width (at least `atLeast` of them, blank when missing).
std::vector<std::string> wordLines(const Decimal& amount, int width, size_t atLeast) {
  const std::string words = trimBoth(ui::AMT_WORDS(amount));
  std::vector<std::string> lines;
  const int n = console::MLCOUNT(words, width);
  for (int i = 1; i <= n; ++i) lines.push_back(console::MEMOLINE(words, width, i));
  while (lines.size() < atLeast) lines.emplace_back(static_cast<size_t>(width), ' ');
  return lines;
}

std::string dateOrBlank(const Date& d) { return d.empty() ? std::string() : d.dmy(); }

// One line of the party and invoice block.
void blockLine(PrintJob& job, const std::string& left, const std::string& right, const std::string& value,
               bool boldLeft = false, bool boldValue = false) {
  COMM_PRN(job, 0, false, "|");
  if (!left.empty()) COMM_PRN(job, 6, false, left, boldLeft);
  COMM_PRN(job, 47, false, right);
  if (!value.empty()) COMM_PRN(job, 68, false, value, boldValue);
  COMM_PRN(job, 79, true, "|");
}

// The heading of every page of a bill: the company, the copy, the title, the party and invoice
// block and the column heads.
void INV_HEAD(PrintJob& job, const PrintedBill& b, const std::string& copy) {
  START_PAGE(job);
  const TCompany& co = S().OCOMPANY;
  CENTRE_PRINT(job, trimBoth(co.XCONAME), kWidth, true);
  BLANK_LINE(job);
  for (const std::string* line : {&co.XCONAME1, &co.XCONAME2, &co.XCONAME3})
    if (!trimBoth(*line).empty()) CENTRE_PRINT(job, trimBoth(*line), kWidth, false);
  ++job.row;  // below the centred lines
  if (b.cash) COMM_PRN(job, 0, false, "CASH MEMO", true);
  COMM_PRN(job, 65, false, copy, true);
  CENTRE_PRINT(job, invoiceTitle(b.book), kWidth, true);
  ++job.row;
  COMM_PRN(job, 0, true, kDashes);

  const BillParty& p = b.party;
  COMM_PRN(job, 0, false, "| M/s ");
  COMM_PRN(job, 6, false, b.customerName().substr(0, 40), true);
  COMM_PRN(job, 47, false, "|   Invoice Book   : ");
  COMM_PRN(job, 68, false, b.series, true);
  COMM_PRN(job, 79, true, "|");
  blockLine(job, b.cash ? std::string() : p.add1, "|   Invoice No.    : ", std::to_string(b.billNo), false, true);
  blockLine(job, p.add2, "|   Invoice Date   : ", b.date.dmy());
  blockLine(job, p.city, "|   Delivery Date  : ", b.date.dmy());
  COMM_PRN(job, 0, true, kBlockRule);
  const std::string vat = b.cash ? std::string() : "VAT.TIN. : " + p.vatNo + " Dt. : " + dateOrBlank(p.vatDate);
  blockLine(job, vat, "|Truck No : " + b.vehicleNo, "");
  // A cash bill's buyer is often unregistered: its CST line only when it has a number.
  const bool showCst = !b.cash || !p.cstNo.empty();
  const std::string cst = showCst ? "CST.TIN. : " + p.cstNo + " Dt. : " + dateOrBlank(p.cstDate) : std::string();
  blockLine(job, cst, "|P.O.No.  : " + b.poNo, "");
  COMM_PRN(job, 0, true, kItemRule);
  COMM_PRN(job, 0, true, kItemHeads);
  COMM_PRN(job, 0, true, kItemSeparator);
}

// The footer of a page: "continued" on every page but the bill's last, the totals on that one.
void INV_FOOT(PrintJob& job, const PrintedBill& b, bool continued) {
  COMM_PRN(job, 0, true, kFootSeparator);
  if (continued) {
    COMM_PRN(job, 0, true, kContinuedTotal);
    COMM_PRN(job, 0, true, kContinuedNext);
    COMM_PRN(job, 0, true, kFootEmpty);
    COMM_PRN(job, 0, true, kFootEmpty);
    COMM_PRN(job, 0, true, kFootSeparator);
    COMM_PRN(job, 0, true, kFootEmpty);
    COMM_PRN(job, 0, true, kFootEmpty);
    return;
  }
  const TCompany& co = S().OCOMPANY;
  COMM_PRN(job, 0, true, kFinalTotal + amountColumn(b.amount, false) + "|");
  for (const BillTaxRow& r : b.taxRows) {
    if (r.amount.isZero()) {
      COMM_PRN(job, 0, true, kFootEmpty);
      continue;
    }
    COMM_PRN(job, 0, true, "|" + padLeft(r.name.substr(0, 58), 58) + "..... |" + amountColumn(r.amount, true) + "|");
  }
  COMM_PRN(job, 0, true, kFootSeparator);
  // Every line of the words is printed: 40 columns hold two lines of all but the largest bills.
  const std::vector<std::string> words = wordLines(b.total, 40, 2);
  COMM_PRN(job, 0, false, "|Rupees : " + words[0] + "   NET TOTAL   |");
  COMM_PRN(job, 66, false, amountColumn(b.total, false), true);
  COMM_PRN(job, 79, true, "|");
  for (size_t i = 1; i < words.size(); ++i)
    COMM_PRN(job, 0, true, "|          " + words[i] + "              |             |");
  COMM_PRN(job, 0, true, kDashes);
  for (const char* line : kTerms) {
    if (line) {
      COMM_PRN(job, 0, true, line);
      continue;
    }
    COMM_PRN(job, 0, false, "| 1. Payment Should be in favour of " + trimBoth(co.XCONAME));
    COMM_PRN(job, 79, true, "|");
  }
  COMM_PRN(job, 0, false, "|");
  COMM_PRN(job, 33, false, padLeft("For " + trimBoth(co.XCONAME), 45), true);
  COMM_PRN(job, 79, true, "|");
  COMM_PRN(job, 0, false, "|");
  COMM_PRN(job, 2, false, "Our. VAT.TIN. : " + trimBoth(co.XST_VATNO), true);
  COMM_PRN(job, 79, true, "|");
  COMM_PRN(job, 0, false, "|");
  COMM_PRN(job, 2, false, "Our. CST.TIN. : " + trimBoth(co.XCSTNO), true);
  COMM_PRN(job, 79, true, "|");
  COMM_PRN(job, 0, false, "|");
  COMM_PRN(job, 58, false, padLeft("Authorised Signatory", 20));
  COMM_PRN(job, 79, true, "|");
  COMM_PRN(job, 0, true, kDashes);
}

void itemRow(PrintJob& job, int serial, const BillItemRow& r) {
  std::string line = "|" + console::TRANSFORM(serial, "999") + "| " + padRight(r.itemName.substr(0, 27), 27) + "|" +
                     padRight(r.hsnCode.substr(0, 6), 6) + "|" + console::TRANSFORM(r.qty, "9999.999") + "|" +
                     console::TRANSFORM(r.rate, "99999.99") + "|" + console::TRANSFORM(r.taxRate, "@Z 99.99") +
                     " |" + amountColumn(r.amount, false) + "|";
  COMM_PRN(job, 0, true, line);
}

}  // namespace

void INVPRN(PrintJob& job, const PrintedBill& b, const std::string& copy) {
  INV_HEAD(job, b, copy);
  int onPage = 0;
  for (size_t i = 0; i < b.items.size(); ++i) {
    // A page holds 25 rows; the next row goes under the heading of a new page.
    if (onPage == kTextRowsPerPage) {
      INV_FOOT(job, b, true);
      INV_HEAD(job, b, copy);
      onPage = 0;
    }
    itemRow(job, static_cast<int>(i) + 1, b.items[i]);
    ++onPage;
  }
  // The last page keeps the body's size: empty rows up to the 25th.
  for (; onPage < kTextRowsPerPage; ++onPage) COMM_PRN(job, 0, true, kEmptyItemRow);
  INV_FOOT(job, b, false);
}

// ---------------------------------------------------------------- the graphics invoice

namespace {

constexpr int kGraphicsRowsPerPage = 20;
constexpr int kCorner = 85;

class Drawing {
 public:
  explicit Drawing(WIN32PRN& prn) : p_(prn) {}

  void font(double points, int chars, double inches, bool bold = false) {
    p_.SETFONT("Arial", points, {chars, inches});
    p_.BOLD(bold ? 800 : 0);
  }
  void bold(bool on) { p_.BOLD(on ? 800 : 0); }
  void box(double top, double bottom, double left, double right) {
    p_.RoundBox(p_.Inch2Pix(left), p_.Inch2Pix(top), p_.Inch2Pix(right), p_.Inch2Pix(bottom), kCorner, kCorner);
  }
  void across(double row, double left, double right) {
    p_.Line(p_.Inch2Pix(left), p_.Inch2Pix(row), p_.Inch2Pix(right), p_.Inch2Pix(row));
  }
  void down(double col, double top, double bottom) {
    p_.Line(p_.Inch2Pix(col), p_.Inch2Pix(top), p_.Inch2Pix(col), p_.Inch2Pix(bottom));
  }
  void say(double row, double col, const std::string& text) { p_.InchSay(row, col, text); }
  // Text cut to what fits the width, placed in the band.
  void say(double row, double col, const std::string& text, Align align, double width) {
    p_.InchSay(row, col, fitted(text, width), align, width);
  }
  std::string fitted(std::string text, double inches) {
    while (!text.empty() && p_.TextWidth(text) > p_.Inch2Pix(inches)) text.pop_back();
    return text;
  }
  WIN32PRN& printer() { return p_; }

 private:
  WIN32PRN& p_;
};

std::string graphicsTitle(char book) {
  switch (book) {
    case 'S': return "RETAIL INVOICE";
    case 'T': return "TAX INVOICE";
    case 's':
    case 't': return "CREDIT NOTE";  // a sales return is no invoice, as the text invoice says too
    default: return "INVOICE";
  }
}

std::string figure(const Decimal& d, const char* picture) { return trimBoth(console::TRANSFORM(d, picture)); }

// Everything above the item rows: title, copy, party box, invoice box and the item box.
void graphicsHeading(Drawing& d, const PrintedBill& b, const std::string& copy) {
  d.font(12, 32, 3, true);
  d.say(2.0, 0.3, graphicsTitle(b.book), Align::Centre, 7.55);
  if (b.cash) {
    d.font(10, 45, 3);
    d.say(2.0, 0.3, "Cash Memo");
  }
  d.font(10, 45, 3, true);
  d.say(2.0, 0.3, copy, Align::Right, 7.55);

  // The party.
  const BillParty& p = b.party;
  d.box(2.2, 3.55, 0.3, 4.6);
  d.font(10, 55, 3, true);
  d.say(2.35, 0.35, "M/s ");
  d.say(2.35, 0.65, b.cash && p.name.empty() ? b.cashName : p.name, Align::Left, 3.9);
  d.bold(false);
  d.say(2.55, 0.65, p.add1, Align::Left, 3.9);
  d.say(2.75, 0.65, p.add2, Align::Left, 3.9);
  d.say(2.95, 0.65, p.city, Align::Left, 3.9);
  d.font(10, 50, 3);
  d.say(3.15, 0.35, "V.A.T. TIN. : " + p.vatNo + (p.vatDate.empty() ? "" : " Dt. " + p.vatDate.dmy()));
  if (!p.cstNo.empty())
    d.say(3.35, 0.35, "C.S.T. TIN. : " + p.cstNo + (p.cstDate.empty() ? "" : " Dt. " + p.cstDate.dmy()));

  // The invoice.
  d.box(2.2, 3.55, 4.65, 7.9);
  d.font(10, 45, 3);
  std::string po = b.poNo;
  if (!b.poDate.empty()) po += " - " + ui::CTOD2(b.poDate);
  const std::pair<double, std::pair<const char*, std::string>> lines[] = {
      {2.35, {"Invoice Book ", b.series}},     {2.55, {"Invoice No. ", std::to_string(b.billNo)}},
      {2.75, {"Invoice Date ", b.date.dmy()}}, {2.95, {"Date of Delivery", b.date.dmy()}},
      {3.15, {"P.O.No. & Dt.", po}},           {3.35, {"Truck No.", b.vehicleNo}},
  };
  for (const auto& [row, line] : lines) {
    d.bold(true);
    d.say(row, 4.8, line.first);
    d.bold(false);
    d.say(row, 6.1, ":");
    const bool boldValue = row < 2.6;  // the series and the number
    d.bold(boldValue);
    d.say(row, 6.2, line.second, Align::Left, 1.65);
    d.bold(false);
  }

  // The item box and its column heads.
  d.box(3.6, 7.1, 0.3, 7.85);
  d.across(4.0, 0.3, 7.85);
  for (double col : {0.6, 3.5, 4.3, 5.2, 6.1, 6.6}) d.down(col, 3.6, 7.1);
  d.font(10, 55, 3, true);
  d.say(3.7, 0.4, "Sr.", Align::Centre, 0.2);
  d.say(3.85, 0.4, "No.", Align::Centre, 0.2);
  d.say(3.7, 0.7, "Description of Goods", Align::Centre, 2.5);
  d.say(3.7, 3.5, "H.S.N.", Align::Centre, 0.7);
  d.say(3.85, 3.5, "Code", Align::Centre, 0.7);
  d.say(3.7, 4.4, "Quantity", Align::Centre, 0.7);
  d.say(3.7, 5.3, "Rate", Align::Centre, 0.7);
  d.say(3.7, 6.1, "VAT %", Align::Centre, 0.5);
  d.say(3.7, 6.7, "Amount", Align::Centre, 0.8);
  d.bold(false);
}

void graphicsRow(Drawing& d, double row, int serial, const BillItemRow& r) {
  d.say(row, 0.4, std::to_string(serial), Align::Centre, 0.2);
  d.say(row, 0.75, r.itemName, Align::Left, 2.7);
  d.say(row, 3.55, r.hsnCode, Align::Left, 0.7);
  d.say(row, 4.45, figure(r.qty, "99,999.999"), Align::Right, 0.7);
  d.say(row, 5.35, figure(r.rate, "99,99,999.999"), Align::Right, 0.7);
  d.say(row, 6.05, figure(r.taxRate, "99.99"), Align::Right, 0.5);
  d.say(row, 6.75, figure(r.amount, "99,99,99,999.99"), Align::Right, 1.0);
}

// Below the item rows of the bill's last page: the company's numbers, the totals, the amount in
// words, the terms and the signature.
void graphicsFooter(Drawing& d, const PrintedBill& b) {
  const TCompany& co = S().OCOMPANY;
  const char* kAmount = "99,99,99,999.99";

  d.box(7.15, 7.85, 0.3, 4.6);
  d.font(10, 55, 3);
  const std::pair<double, std::pair<const char*, std::string>> ours[] = {
      {7.25, {"VAT TIN.", trimBoth(co.XST_VATNO)}},
      {7.45, {"CST TIN.", trimBoth(co.XCSTNO)}},
      {7.65, {"Tax Type.", b.taxFormName}},
  };
  for (const auto& [row, line] : ours) {
    if (row > 7.6 && line.second.empty()) continue;
    d.bold(true);
    d.say(row, 0.45, line.first);
    d.bold(false);
    d.say(row, 1.45, ":");
    d.say(row, 1.55, line.second, Align::Left, 3.0);
  }

  d.box(7.15, 8.4, 4.65, 7.85);
  d.down(6.6, 7.15, 8.4);
  d.across(8.15, 4.65, 7.85);
  d.bold(true);
  d.say(7.25, 4.75, "Amount");
  d.bold(false);
  d.say(7.25, 6.75, figure(b.amount, kAmount), Align::Right, 1.0);
  // The additions and the tax, each on its row when not 0; the tax is called "VAT".
  double row = 7.45;
  for (size_t i = 0; i < b.taxRows.size(); ++i, row += 0.2) {
    const BillTaxRow& r = b.taxRows[i];
    if (r.amount.isZero()) continue;
    // A fourth row (the cess of general sales) stands just above the grand total's rule.
    const double at = i < 3 ? row : 7.98;
    d.say(at, 4.75, i == 1 ? std::string("VAT") : r.name, Align::Left, 1.8);
    d.say(at, 6.75, figure(r.amount, kAmount), Align::Right, 1.0);
  }
  d.bold(true);
  d.say(8.25, 4.75, "GRAND TOTAL");
  d.say(8.25, 6.75, figure(b.total, kAmount), Align::Right, 1.0);
  d.bold(false);

  d.box(7.9, 8.4, 0.3, 4.6);
  d.bold(true);
  d.say(8.0, 0.45, "Total Amount (in Words) Rs.");
  d.bold(false);
  const std::vector<std::string> words = wordLines(b.total, 40, 1);
  d.say(8.0, 2.0, ": " + trimRight(words[0]));
  if (words.size() == 2) {
    d.say(8.15, 2.0, "  " + trimRight(words[1]));
  } else if (words.size() > 2) {
    // Words of a large bill that two lines of 40 do not hold go on across the whole box.
    std::string rest;
    for (size_t i = 1; i < words.size(); ++i) rest += (rest.empty() ? "" : " ") + trimBoth(words[i]);
    const int n = console::MLCOUNT(rest, 75);
    for (int i = 1; i <= n; ++i) d.say(8.15 + 0.12 * (i - 1), 0.45, trimRight(console::MEMOLINE(rest, 75, i)));
  }

  d.box(8.45, 9.65, 0.3, 7.85);
  d.down(5.3, 8.45, 9.65);
  d.font(9, 45, 2, true);
  d.say(8.6, 0.45, "TERMS OF SUPPLY");
  d.bold(false);
  d.say(8.8, 0.45, "1. Payment should be in favour of " + trimBoth(co.XCONAME) + " by A/c. payee's Cheque/D.D. Only.");
  d.say(8.95, 0.45, "2. Our responsibility ceases after goods leave our premises.");
  d.say(9.1, 0.45, "3. Interest : If not paid in stipulated time interest @ 24 % will be charged extra.");
  d.say(9.25, 0.45, "4. Subject To MERIDOLAN Jurisdiction");
  d.say(9.4, 0.45, "E. & O. E.");
  d.font(10, 60, 3, true);
  d.say(8.6, 4.2, "For, " + trimBoth(co.XCONAME), Align::Right, 3.5);
  d.bold(false);
  d.say(9.3, 4.2, "Authorised Signatory", Align::Right, 3.5);
}

}  // namespace

void WBILLPRN(WIN32PRN& prn, const PrintedBill& b, const std::string& copy) {
  Drawing d(prn);
  prn.SetPen(2, 4, 0);
  graphicsHeading(d, b, copy);
  int onPage = 0;
  for (size_t i = 0; i < b.items.size(); ++i) {
    // The item box holds 20 rows; the next row goes under the heading of a new page.
    if (onPage == kGraphicsRowsPerPage) {
      d.font(10, 55, 3, true);
      d.say(7.25, 4.75, "Continued on next Page.", Align::Right, 3.0);
      prn.NEWPAGE();
      graphicsHeading(d, b, copy);
      onPage = 0;
    }
    // The rows are a point smaller than the heads, so that the 20th (at 7.0 inches) stays
    // nearly clear of the box's bottom at 7.1.
    d.font(9, 55, 3);
    graphicsRow(d, 4.15 + 0.15 * onPage, static_cast<int>(i) + 1, b.items[i]);
    ++onPage;
  }
  graphicsFooter(d, b);
}

void printBills(PrintJob& job, const std::vector<PrintedBill>& bills, const std::vector<std::string>& copies) {
  bool first = true;
  for (const PrintedBill& b : bills) {
    for (const std::string& copy : copies) {
      if (job.type == kGraphicsPrinting) {
        if (!job.printer) return;
        // Every copy after the very first of the run starts on a new page; text printing starts
        // each bill's page itself.
        if (!first) job.printer->NEWPAGE();
        WBILLPRN(*job.printer, b, copy);
      } else {
        INVPRN(job, b, copy);
      }
      first = false;
    }
  }
}

// ---------------------------------------------------------------- the screen

namespace {

constexpr const char* kPrinterListColour = "+W/BR, +W/BR, +W/BR, +W/G, +W/BR, N/W, +R/W, +W/BR";

// "DOS Printing" or "Windows Only."; 0 on Esc.
int printingType() {
  return console::ALERT(S().con(), "Select Printing Type", {"DOS Printing", "Windows Only."});
}

// The graphics printer of the run: chosen from the list when there is more than one, opened and
// its document started. Nothing (after telling why) when abandoned.
std::unique_ptr<WIN32PRN> openGraphicsPrinter() {
  Console& con = S().con();
  print::PrinterChoice choice = print::graphicsPrinters();
  std::string printer = choice.defaultName;
  if (choice.names.size() > 1) {
    console::GetList form(con);
    form.listBox(19, 42, printer, choice.names, "Sel. Printer :", 23, 67, kPrinterListColour);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return nullptr;
  }
  auto prn = std::make_unique<WIN32PRN>(printer);
  prn->FormType = WIN32PRN::kA4;
  prn->Copies = 1;
  if (!prn->CREATE()) {
    print::tellUser("Cannot Create Printer" + (prn->message().empty() ? std::string() : ";" + prn->message()));
    return nullptr;
  }
  if (!prn->STARTDOC(kInvoiceGraphicsDocument)) {
    print::tellUser("StartDoc() Failed" + (prn->message().empty() ? std::string() : ";" + prn->message()));
    prn->DESTROY();
    return nullptr;
  }
  return prn;
}

void runBillPrint(BillPrintOptions o) {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE(kBillPrintTitle);
  const TCompany& co = S().OCOMPANY;
  con.SETCOLOR(co.XSCREENCOLOR);
  std::string series = seriesKey(o.series);
  int64_t first = o.fromNo, last = o.toNo;
  {
    console::GetList form(con);
    form.checkBox(14, 20, o.original, "Original", co.XCHECKCOLOR);
    form.checkBox(15, 20, o.duplicate, "Duplicate", co.XCHECKCOLOR);
    form.checkBox(16, 20, o.triplicate, "Triplicate", co.XCHECKCOLOR);
    con.SAY(17, 20, "Bill Series    ");
    form.get(17, 35, series, "@!");
    con.SAY(18, 20, "Bill No. From  ");
    form.get(18, 35, first, "99999").valid([&](console::Get&) { return first > 0; });
    con.SAY(19, 20, "         To    ");
    form.get(19, 35, last, "99999").valid([&](console::Get&) { return last >= first; });
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  o.series = series;
  o.fromNo = static_cast<int>(first);
  o.toNo = static_cast<int>(last);
  const std::vector<std::string> copies = o.copyLabels();
  if (copies.empty()) {
    console::ALERT(con, kNoCopyToPrint);
    return;
  }
  Result<std::vector<PrintedBill>> bills = collectBills(o);
  if (!ui::reportFailure(bills.status())) return;
  if (bills->empty()) {
    console::ALERT(con, kNoBillToPrint);
    return;
  }
  const int type = printingType();
  if (type == kTextPrinting) {
    PrintJob job(kTextPrinting, "N", kInvoiceDocument);
    if (START_PRINTER(job)) return;
    printBills(job, *bills, copies);
    END_PRINTER(job);
  } else if (type == kGraphicsPrinting) {
    PrintJob job(kGraphicsPrinting, "N", kInvoiceGraphicsDocument);
    job.printer = openGraphicsPrinter();
    if (!job.printer) return;
    printBills(job, *bills, copies);
    END_PRINTER(job);
  }
}

}  // namespace

void BILLPRN(char book) {
  BillPrintOptions o;
  o.book = book;
  o.fromNo = o.toNo = 0;
  runBillPrint(o);
}

void BILLPRN(char book, const Date& date, int no) {
  BillPrintOptions o;
  o.book = book;
  bool found = false;
  Status st = lookUp("PSTrn", "VNo", posting::VoucherKey{book, date, no}.text(), [&](engine::Table& t) {
    found = true;
    o.series = t.getStr("BILLSERIES");
    o.fromNo = o.toNo = static_cast<int>(t.getNum("BILLNO").truncated());
  });
  if (!ui::reportFailure(st)) return;
  if (!found) {
    console::ALERT(S().con(), kNoBillToPrint);
    return;
  }
  runBillPrint(o);
}

}  // namespace bahi::vouchers
