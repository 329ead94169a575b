// The books as the VAT returns read them: the bills (PSTrn) and their item lines (ItmTr), the tax
// classes, parties and items they name; the rows of Forms 201 A, 201 B and 201 C, of the tax
// summaries, the tax discrepancy and the declaration-form register; the form-number store. The
// printed pages, screens and registry are in vat_returns_print.cpp, the workbooks in
// vat_workbooks.cpp, the form-number entry screen in vat_fill_form.cpp.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "base/text.h"
#include "console/toolkit.h"
#include "engine/table.h"
#include "posting/posting.h"
#include "reports/stock_reports.h"
#include "reports/vat_books.h"
#include "reports/vat_returns.h"
#include "session/session.h"
#include "store/retry.h"
#include "ui/values.h"
#include "posting/save_log.h"

namespace bahi::reports {

namespace vat {

namespace {

Status notOpen(const char* alias) { return Status(Code::NotFound, std::string("The ") + alias + " table is not open."); }

// Records only the first missing field and returns 0 for each one that is absent. A bind can
// therefore look up all its fields in a row and test a single status at the end.
int pos(engine::Table& t, const char* name, Status& missing) {
  const int p = t.fieldPos(name);
  if (!p && missing.ok()) missing = Status(Code::Invalid, "The " + t.fileName() + " table lacks the field " + name + ".");
  return p;
}

}  // namespace

Decimal zero2() { return Decimal::fromUnits(0, 2); }
Decimal zero3() { return Decimal::fromUnits(0, 3); }

// The text is twelve characters long: voucher 7 of book S on 5 April 2024 gives "S20240405  7",
// with the number padded on the left by blanks. forEachLine and LineCursor compare it with the raw
// fields, so the widths must stay 1, 8 and 3.
std::string voucherKey(char book, Date date, int no) { return posting::VoucherKey{book, date, no}.text(); }

// ---------------------------------------------------------------- bill headers

Status BillReader::bind(engine::Table& t) {
  // The positions can be used only after this has returned OK, as a field that was not found
  // leaves its position at 0.
  Status missing = OkStatus();
  pBook = pos(t, "BOOK", missing);
  pDate = pos(t, "VDATE", missing);
  pNo = pos(t, "VNO", missing);
  pSeries = pos(t, "BILLSERIES", missing);
  pBillNo = pos(t, "BILLNO", missing);
  pPBillNo = pos(t, "PBILLNO", missing);
  pPBillDt = pos(t, "PBILLDT", missing);
  pAcCode = pos(t, "ACCODE", missing);
  pOther = pos(t, "OTHERCODE", missing);
  pTaxNo = pos(t, "TAXNO", missing);
  pRetail = pos(t, "TAXRETAIL", missing);
  pAmount = pos(t, "AMOUNT", missing);
  pPrTax = pos(t, "PRTAXAMT", missing);
  pTax = pos(t, "TAXAMT", missing);
  pPoTax = pos(t, "POTAXAMT", missing);
  pOther2 = pos(t, "OTHERAMT", missing);
  pTotal = pos(t, "TOTAMT", missing);
  pFormNo = pos(t, "FORMNO", missing);
  return missing;
}

char BillReader::book(engine::Table& t) const {
  const std::string_view b = t.rawField(pBook);
  return b.empty() ? ' ' : b[0];
}

BillHeader BillReader::read(engine::Table& t) const {
  // Takes the current record of the table and leaves the table where it is. The text fields are
  // copied with their padding, since other methods match them against equally padded codes: taxNo
  // is looked up in the tax classes just as it stands. Money is brought to two decimals, so sums
  // and comparisons work on one scale.
  BillHeader h;
  h.recno = t.recNo();
  h.book = book(t);
  h.date = t.getDate(pDate);
  h.no = static_cast<int>(t.getNum(pNo).rescaled(0).units());
  h.series = std::string(t.rawField(pSeries));
  h.billNo = t.getNum(pBillNo).rescaled(0).units();
  h.partyBillNo = std::string(t.rawField(pPBillNo));
  h.partyBillDate = t.getDate(pPBillDt);
  h.acCode = std::string(t.rawField(pAcCode));
  h.otherCode = std::string(t.rawField(pOther));
  h.taxNo = std::string(t.rawField(pTaxNo));
  h.retail = std::string(t.rawField(pRetail));
  h.amount = t.getNum(pAmount).rescaled(2);
  h.preTax = t.getNum(pPrTax).rescaled(2);
  h.tax = t.getNum(pTax).rescaled(2);
  h.postTax = t.getNum(pPoTax).rescaled(2);
  h.other = t.getNum(pOther2).rescaled(2);
  h.total = t.getNum(pTotal).rescaled(2);
  h.formNo = std::string(t.rawField(pFormNo));
  return h;
}

std::string BillHeader::salesBillNo(const char* between) const {
  // BILLNO in five places, right-aligned (the field holds five digits).
  std::string no = std::to_string(billNo);
  // Bill 42 of series AB with "-" between gives "AB-   42". A number of more than five digits is
  // left whole, not cut.
  if (no.size() < 5) no.insert(0, 5 - no.size(), ' ');
  return series + between + no;
}

std::string BillHeader::party() const {
  const std::string& cash = S().OCOMPANY.XCASHAC;
  // The other code is taken only when the account is the cash account and a buyer is really named.
  // The test for a blank ACCODE keeps a bill without an account from matching a cash account that
  // is itself blank.
  if (trimBoth(acCode) == trimBoth(cash) && !trimBoth(acCode).empty() && !trimBoth(otherCode).empty()) return otherCode;
  return acCode;
}

// ---------------------------------------------------------------- masters

Result<std::map<std::string, TaxClass>> readTaxClasses() {
  ui::AliasScope scope("Tax");
  if (!scope) return notOpen("Tax");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("TaxType"));
  BAHI_TRY(t.goTop());
  std::map<std::string, TaxClass> out;
  // The map below sorts by code and would lose the TaxType order of this walk, so each class keeps
  // its place in it as a number; inTypeOrder sorts by that number.
  int order = 0;
  while (!t.eof()) {
    TaxClass c;
    const std::string type = trimBoth(t.getStr("TAXTYPE"));
    c.type = type.empty() ? ' ' : type[0];
    // Kept as stored, without trimming, because the raw TAXNO of bills and item lines is matched
    // against it.
    c.code = t.getStr("TAXNO");
    c.name = t.getStr("TAXNAME");
    c.needsForm = upper(trimBoth(t.getStr("FORM"))) == "Y";
    c.order = order++;
    // When two records carry the same code, emplace keeps the first and ignores the later one.
    out.emplace(c.code, c);
    BAHI_TRY(t.skip(1));
  }
  return out;
}

std::vector<TaxClass> inTypeOrder(const std::map<std::string, TaxClass>& classes) {
  std::vector<TaxClass> v;
  for (const auto& [code, c] : classes) v.push_back(c);
  // Each class has a different order number, so there are no ties and a plain sort is enough.
  std::sort(v.begin(), v.end(), [](const TaxClass& a, const TaxClass& b) { return a.order < b.order; });
  return v;
}

Result<const Party*> Masters::party(std::string_view code) {
  // A returned pointer stays good while this object lives, because an unordered_map does not move
  // its elements when it grows. Erasing entries or changing the container type would break callers
  // that hold pointers.
  auto it = parties_.find(std::string(code));
  if (it != parties_.end()) return &it->second;
  ui::AliasScope scope("Acmast");
  if (!scope) return notOpen("Acmast");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("AcCode"));
  BAHI_TRY(t.seek(engine::Value(std::string(code)), false));
  Party p;
  // An unknown code is stored as well, with just the code filled in. The caller gets a party with
  // an empty name instead of an error, and the table is not searched for that code again.
  p.code = std::string(code);
  if (t.found()) p = partyOf(t);
  return &parties_.emplace(std::string(code), std::move(p)).first->second;
}

Party partyOf(engine::Table& t) {
  Party p;
  p.code = t.getStr("ACCODE");
  p.name = trimRight(t.getStr("ACNAME"));
  p.vatNo = trimRight(t.getStr("ST_VATNO"));
  // Blank address lines are dropped, so the address holds from none to three lines and a caller
  // can't tell a line's field from its index.
  for (const char* f : {"ADD1", "ADD2", "CITY"}) {
    const std::string line = trimRight(t.getStr(f));
    if (!trimBoth(line).empty()) p.address.push_back(line);
  }
  for (const char* f : {"TELE1", "TELE2", "TELE3"}) {
    const std::string phone = trimBoth(t.getStr(f));
    if (phone.empty()) continue;
    // The separator goes in only between numbers that exist: with TELE2 blank, the first and third
    // are joined as "TELE1 - TELE3" in their values, with no empty place between them.
    p.phones += (p.phones.empty() ? "" : " - ") + phone;
  }
  return p;
}

Result<const Item*> Masters::item(std::string_view code) {
  auto it = items_.find(std::string(code));
  if (it != items_.end()) return &it->second;
  ui::AliasScope scope("Item");
  if (!scope) return notOpen("Item");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("ItemCode"));
  BAHI_TRY(t.seek(engine::Value(std::string(code)), false));
  // As with parties, an unknown code is remembered as an item with empty name and HSN code, so its
  // bill line is still listed.
  Item i;
  if (t.found()) {
    i.name = trimRight(t.getStr("ITEMNAME"));
    i.hsn = trimRight(t.getStr("HSNCODE"));
  }
  return &items_.emplace(std::string(code), std::move(i)).first->second;
}

// ---------------------------------------------------------------- item lines

Status LineReader::bind(engine::Table& t) {
  Status missing = OkStatus();
  pBook = pos(t, "BOOK", missing);
  pDate = pos(t, "VDATE", missing);
  pNo = pos(t, "VNO", missing);
  pItem = pos(t, "ITEMCODE", missing);
  pQty = pos(t, "QTY", missing);
  pTaxNo = pos(t, "TAXNO", missing);
  pTax = pos(t, "TAXAMT", missing);
  pAmount = pos(t, "AMOUNT", missing);
  return missing;
}

char LineReader::book(engine::Table& t) const {
  const std::string_view b = t.rawField(pBook);
  return b.empty() ? ' ' : b[0];
}

Status forEachLine(engine::Table& t, const LineReader& r, const std::string& key,
                   const std::function<Status(engine::Table&)>& each) {
  BAHI_TRY(t.seek(engine::Value(key), false));
  // A voucher without item lines is not an error; `each` is simply not called.
  if (!t.found()) return OkStatus();
  while (!t.eof()) {
    // The VNo key is BOOK + DTOS(VDATE) + STR(VNO,3), which is how the three fields are stored:
    // the voucher's own rows are the ones whose raw fields give the key back.
    const std::string_view k(key);
    if (t.rawField(r.pBook) != k.substr(0, 1) || t.rawField(r.pDate) != k.substr(1, 8) ||
        t.rawField(r.pNo) != k.substr(9, 3))
      break;
    // The skip below starts from the current record, so `each` must leave this table's position
    // and order alone.
    BAHI_TRY(each(t));
    BAHI_TRY(t.skip(1));
  }
  return OkStatus();
}

Result<BillHeader> findBill(engine::Table& t, const BillReader& r, const std::string& key, bool& found) {
  BAHI_TRY(t.seek(engine::Value(key), false));
  found = t.found();
  // The caller has to test `found` first, as this empty header looks like a bill with no number
  // and no amounts.
  if (!found) return BillHeader{};
  return r.read(t);
}

}  // namespace vat

using vat::BillHeader;
using vat::BillReader;
using vat::LineReader;

namespace {

Status notOpen(const char* alias) { return Status(Code::NotFound, std::string("The ") + alias + " table is not open."); }

// Upper case marks the sales books and lower case their returns; both number their bills with the
// firm's own series.
bool isSalesBook(char b) { return b == 'S' || b == 'T' || b == 's' || b == 't'; }

// The books of a kind of tax summary.
std::vector<char> summaryBooks(TaxKind k) {
  // The case of the letters matters: 'S' and 's' are different books, as are 'P' and 'p'.
  switch (k) {
    case TaxKind::Sales: return {'S', 'T'};
    case TaxKind::SalesReturn: return {'s', 't'};
    case TaxKind::Purchase: return {'P', 'G'};
    case TaxKind::PurchaseReturn: return {'p'};
  }
  return {};
}

bool has(const std::vector<char>& books, char b) { return std::find(books.begin(), books.end(), b) != books.end(); }

void addFigures(vat::TaxClass const& cls, const BillHeader& h, BillTaxFigures& f) {
  // Types other than 'V', a blank one included, go to the cst figures. Other charges are counted
  // with the pre-tax amount: preTax 50.00, other 20.00, postTax 10.00 and tax 125.00 add 70.00,
  // 10.00 and 125.00 to the three figures.
  if (cls.type == 'V') {
    f.vatPre += h.preTax + h.other;
    f.vatPost += h.postTax;
    f.vatBilled += h.tax;
  } else {
    f.cstPre += h.preTax + h.other;
    f.cstPost += h.postTax;
    f.cstBilled += h.tax;
  }
}

BillTaxFigures noFigures() {
  const Decimal z = vat::zero2();
  return {z, z, z, z, z, z};
}

// What the two tax summaries share: the walk of a class's item lines in the period (tag TaxDate),
// and the bill headers of the vouchers met, each looked up once.
class SummaryWalk {
 public:
  // Has to succeed before lines, header or countBill is called: it binds the field positions and
  // sets the orders that their seeks rely on.
  Status open() {
    if (!lines_) return notOpen("ItmTr");
    if (!bills_) return notOpen("PSTrn");
    BAHI_TRY(lr_.bind(*lines_.table()));
    BAHI_TRY(br_.bind(*bills_.table()));
    BAHI_TRY(lines_.table()->setOrder("TaxDate"));
    BAHI_TRY(bills_.table()->setOrder("VNo"));
    return OkStatus();
  }

  // Every line of the class dated from..to, with its voucher key.
  Status lines(const std::string& taxNo, Date from, Date to,
               const std::function<Status(engine::Table&, char book, const std::string& key)>& each) {
    engine::Table& t = *lines_.table();
    // The soft seek lands on the class's first line dated `from` or later. For class 00012 and 1
    // April 2024 the key is "0001220240401", so taxNo must come with its full field width or the
    // date would fall in the wrong place of the key.
    BAHI_TRY(t.seek(engine::Value(taxNo + from.dtos()), true));
    while (!t.eof() && t.rawField(lr_.pTaxNo) == taxNo) {
      const Date d = t.getDate(lr_.pDate);
      // Within one class the tag runs by date, so the first line past `to` ends the walk.
      if (d > to) break;
      const char b = lr_.book(t);
      const int no = static_cast<int>(t.getNum(lr_.pNo).rescaled(0).units());
      // `each` may call header or countBill while the walk is under way: they move only the PSTrn
      // table, and the place in ItmTr is kept.
      BAHI_TRY(each(t, b, vat::voucherKey(b, d, no)));
      BAHI_TRY(t.skip(1));
    }
    return OkStatus();
  }

  // The bill header of a voucher; nullptr when it cannot be found.
  Result<const BillHeader*> header(const std::string& key) {
    auto it = headers_.find(key);
    if (it == headers_.end()) {
      bool found = false;
      BAHI_ASSIGN_OR_RETURN(BillHeader h, vat::findBill(*bills_.table(), br_, key, found));
      // A voucher without a header is stored as nullopt, so the miss too is remembered and not
      // sought again for the voucher's next line. The pointer returned below stays valid as the
      // map grows, because map elements do not move.
      it = headers_.emplace(key, found ? std::optional<BillHeader>(h) : std::nullopt).first;
    }
    return it->second ? &*it->second : nullptr;
  }

  // The bill-level figures of a voucher, counted the first time it is met.
  Status countBill(const vat::TaxClass& cls, const std::string& key, BillTaxFigures& f) {
    // The set holds vouchers and not voucher and class pairs. A bill with lines in two classes is
    // counted once, under the class whose line is met first, so its header amounts are not doubled
    // in the totals.
    if (!counted_.insert(key).second) return OkStatus();
    BAHI_ASSIGN_OR_RETURN(const BillHeader* h, header(key));
    if (h) addFigures(cls, *h, f);
    return OkStatus();
  }

  const LineReader& reader() const { return lr_; }

 private:
  ui::AliasScope lines_{"ItmTr"};
  ui::AliasScope bills_{"PSTrn"};
  LineReader lr_;
  BillReader br_;
  std::map<std::string, std::optional<BillHeader>> headers_;
  std::set<std::string> counted_;
};

}  // namespace

// ---------------------------------------------------------------- Forms 201 A and 201 B

namespace {

// The item lines of Form 201 A's bills: the book's lines in key order (tag VNo), walked once in
// step with the bills, which come in the same order.
class LineCursor {
 public:
  // Both the table and the reader are held by reference and must outlive the cursor.
  LineCursor(engine::Table& t, const LineReader& r) : t_(t), r_(r) {}
  Status start(const std::string& from) { return t_.seek(engine::Value(from), true); }
  // The lines of the voucher `key`, passing over those of vouchers before it.
  Status linesOf(const std::string& key, const std::function<Status(engine::Table&)>& each) {
    // Calls must come with rising keys, because the cursor only moves forward. With lines of
    // vouchers 5, 6 and 8 and bills 5 and 8, the call for 5 stops at the first line of 6, and the
    // call for 8 passes over 6 and takes its own.
    while (!t_.eof()) {
      current_.assign(t_.rawField(r_.pBook));
      current_.append(t_.rawField(r_.pDate));
      current_.append(t_.rawField(r_.pNo));
      // The line that belongs to a later voucher is left as the current record, where the next
      // call will find it.
      if (current_ > key) break;
      if (current_ == key) BAHI_TRY(each(t_));
      BAHI_TRY(t_.skip(1));
    }
    return OkStatus();
  }

 private:
  engine::Table& t_;
  const LineReader& r_;
  std::string current_;
};

}  // namespace

Result<std::vector<Form201Bill>> form201Rows(const Form201Options& o, bool withItems) {
  // Taken before the tables are opened and kept in scope to the end, so bill headers and item
  // lines are read under one pause of saves.
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  ui::AliasScope bills("PSTrn");
  if (!bills) return notOpen("PSTrn");
  ui::AliasScope lines("ItmTr");
  // The item table is required only when the items are asked for; the form without them can do
  // with PSTrn alone.
  if (withItems && !lines) return notOpen("ItmTr");
  engine::Table& t = *bills.table();
  BillReader br;
  BAHI_TRY(br.bind(t));
  LineReader lr;
  if (withItems) {
    BAHI_TRY(lr.bind(*lines.table()));
    BAHI_TRY(lines.table()->setOrder("VNo"));
  }
  vat::Masters masters;
  const bool sales = o.form == VatForm::A;
  const char salesBook = o.invoice == InvoiceKind::Tax ? 'T' : 'S';
  const std::string retail = o.invoice == InvoiceKind::Tax ? "T" : "R";
  // Sales are one book: its bills in VNo order (book, date, number) come in the date and number
  // order of tag VDate, and its lines in the same order. Purchases mix two books: by tag VDate,
  // each bill's lines sought.
  LineCursor cursor(withItems ? *lines.table() : t, lr);
  if (sales) {
    // A partial key of book and date: for tax invoices from 1 April 2024 it is "T20240401", and
    // the soft seek stops at the first such bill on or after that day.
    const std::string from = std::string(1, salesBook) + o.from.dtos();
    BAHI_TRY(t.setOrder("VNo"));
    BAHI_TRY(t.seek(engine::Value(from), true));
    if (withItems) BAHI_TRY(cursor.start(from));
  } else {
    BAHI_TRY(t.setOrder("VDate"));
    BAHI_TRY(t.seek(engine::Value(o.from.dtos()), true));
  }
  std::vector<Form201Bill> out;
  while (!t.eof()) {
    const char b = br.book(t);
    // The book leads the VNo key, so a different letter means that all bills of this book have
    // passed. In purchases the letters alternate and are filtered below instead.
    if (sales && b != salesBook) break;
    const Date d = t.getDate(br.pDate);
    if (d > o.to) break;
    // A sales bill's invoice kind is told by its book letter, already fixed by the seek. Books P
    // and G hold both kinds, so there TAXRETAIL decides.
    const bool wanted = sales || ((b == 'P' || b == 'G') && trimBoth(t.rawField(br.pRetail)) == retail);
    if (!wanted || d < o.from) {
      BAHI_TRY(t.skip(1));
      continue;
    }
    const BillHeader h = br.read(t);
    Form201Bill bill;
    bill.book = h.book;
    bill.date = h.date;
    bill.no = h.no;
    bill.billNo = sales ? h.salesBillNo(" ") : h.partyBillNo;
    BAHI_ASSIGN_OR_RETURN(const vat::Party* party, masters.party(sales ? h.party() : h.acCode));
    bill.partyName = party->name;
    bill.partyVatNo = party->vatNo;
    // With amount 1000.00, pre-tax 50.00 and other charges 20.00 the upload value is 1070.00. The
    // printed value is then 1050.00 for a sale and 1070.00 for a purchase.
    bill.uploadValue = h.amount + h.preTax + h.other;
    // On paper the sales' value leaves the other charges out; the upload counts them.
    bill.value = sales ? h.amount + h.preTax : bill.uploadValue;
    bill.tax = h.tax;
    if (withItems) {
      auto add = [&](engine::Table& l) -> Status {
        BAHI_ASSIGN_OR_RETURN(const vat::Item* item, masters.item(l.rawField(lr.pItem)));
        if (bill.items.empty()) bill.items.reserve(4);
        bill.items.push_back({item->name, item->hsn});
        return OkStatus();
      };
      const std::string key = vat::voucherKey(h.book, h.date, h.no);
      if (sales) BAHI_TRY(cursor.linesOf(key, add));
      else BAHI_TRY(vat::forEachLine(*lines.table(), lr, key, add));
    }
    // The bill is moved away here, so its items must be complete by this point: `add` writes into
    // it by reference.
    out.push_back(std::move(bill));
    BAHI_TRY(t.skip(1));
  }
  return out;
}

// ---------------------------------------------------------------- Form 201 C

Result<std::vector<Form201CLine>> form201CRows(const Form201COptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  // The picks must exist: a code typed wrongly would silently print an empty form.
  std::map<std::string, std::string> groupNames;
  {
    ui::AliasScope scope("ItGrp");
    if (!scope) return notOpen("ItGrp");
    engine::Table& t = *scope.table();
    BAHI_TRY(t.setOrder("ItmGrpCode"));
    BAHI_TRY(t.goTop());
    while (!t.eof()) {
      // The codes keep their stored padding, and the picks in o.groups are compared with them
      // character by character.
      groupNames[t.getStr("ITMGRPCODE")] = trimRight(t.getStr("ITMGRPNAME"));
      BAHI_TRY(t.skip(1));
    }
  }
  for (const std::string& g : o.groups)
    if (!groupNames.count(g)) return Status(Code::Invalid, "Undefined Item Group Code. " + trimBoth(g));
  BAHI_ASSIGN_OR_RETURN(std::vector<StockItem> items, stockItemsWithMoves(o.to));
  {
    ui::AliasScope scope("Item");
    if (!scope) return notOpen("Item");
    engine::Table& t = *scope.table();
    BAHI_TRY(t.setOrder("ItemCode"));
    for (const std::string& code : o.items) {
      BAHI_TRY(t.seek(engine::Value(code), false));
      // A blank code is refused even when the seek finds a record for it.
      if (!t.found() || trimBoth(code).empty()) return Status(Code::Invalid, "Undefined Item Code. " + trimBoth(code));
    }
  }
  auto picked = [](const std::vector<std::string>& list, const std::string& code) {
    // An empty list means no restriction, so with neither items nor groups picked every item
    // passes. When both are given an item has to satisfy both.
    return list.empty() || std::find(list.begin(), list.end(), code) != list.end();
  };
  std::vector<Form201CLine> lines;
  std::vector<std::string> groupOf;
  for (const StockItem& item : items) {
    if (!picked(o.items, item.code) || !picked(o.groups, item.group)) continue;
    Form201CLine l;
    l.code = item.code;
    l.name = item.name;
    l.hsn = item.hsn;
    // The opening is the stock at the end of the day before: for a period from 1 April it is that
    // of 31 March.
    l.opening = stockOn(item, o.from - 1);
    l.incoming = vat::zero3();
    l.outgoing = vat::zero3();
    for (const StockMovement& m : item.moves) {
      // Earlier movements are already in the opening stock; adding them again would count them
      // twice.
      if (m.date < o.from || m.date > o.to) continue;
      // 'P' adds to the stock and 'M' takes from it. A book with some other direction changes
      // neither figure.
      const char d = posting::stockDirection(m.book);
      if (d == 'P') l.incoming += m.qty;
      else if (d == 'M') l.outgoing += m.qty;
    }
    l.closing = l.opening + l.incoming - l.outgoing;
    // An item with movements that cancel out is still listed: 5 in and 5 out close at zero, yet
    // the incoming and outgoing columns have figures.
    if (l.opening.isZero() && l.incoming.isZero() && l.outgoing.isZero() && l.closing.isZero()) continue;
    // A rate is worked out only for stock that is really there. A zero or negative closing gets
    // rate zero, and so value zero.
    const Decimal rate = l.closing.sign() > 0 ? FIFO_RATE(item, l.closing, o.to) : vat::zero2();
    // The value is brought to a whole number and then given two decimals again: 7 at 12.35 is
    // 86.45, which becomes 86.00.
    l.value = (l.closing * rate).rescaled(0).rescaled(2);
    lines.push_back(std::move(l));
    // Runs parallel to `lines`: both are appended together after the last `continue`, so
    // groupOf[i] is the group of lines[i].
    groupOf.push_back(item.group);
  }
  if (o.groupwise) {
    // One line per group in the order its first item came.
    std::vector<Form201CLine> groups;
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The size before the append is the index the new group will get. Items of groups B, A, B
      // find places 0, 1 and 0, and `fresh` is true for the first two.
      auto [it, fresh] = at.emplace(groupOf[i], groups.size());
      if (fresh) {
        Form201CLine g;
        auto name = groupNames.find(groupOf[i]);
        // A group that items carry but ItGrp does not know is kept with an empty name, so its
        // stock still counts.
        g.name = name == groupNames.end() ? std::string() : name->second;
        g.opening = g.incoming = g.outgoing = g.closing = vat::zero3();
        g.value = vat::zero2();
        groups.push_back(g);
      }
      // Taken after the push_back above, which may move the vector's elements and would leave an
      // earlier reference dangling.
      Form201CLine& g = groups[it->second];
      g.opening += lines[i].opening;
      g.incoming += lines[i].incoming;
      g.outgoing += lines[i].outgoing;
      g.closing += lines[i].closing;
      // Sums values that are already whole, so a group's value equals the total of its items'
      // lines.
      g.value += lines[i].value;
    }
    lines = std::move(groups);
  }
  // The largest value comes first, and lines of equal value keep their earlier order. The sort has
  // to wait until the grouping is done, as it would break the pairing with groupOf.
  std::stable_sort(lines.begin(), lines.end(), [](const Form201CLine& a, const Form201CLine& b) { return b.value < a.value; });
  return lines;
}

// ---------------------------------------------------------------- tax summaries

std::string taxSummaryTitle(TaxKind k) {
  switch (k) {
    case TaxKind::Sales: return "TAX SUMMARY (SALES)";
    case TaxKind::SalesReturn: return "TAX SUMMARY (SALES RETURN)";
    case TaxKind::Purchase: return "TAX SUMMARY (PURCHASE)";
    case TaxKind::PurchaseReturn: return "TAX SUMMARY (PURCHASE RETURN)";
  }
  return {};
}

Result<TaxItemSummary> taxItemSummaryRows(const TaxSummaryOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  BAHI_ASSIGN_OR_RETURN(auto classes, vat::readTaxClasses());
  SummaryWalk walk;
  BAHI_TRY(walk.open());
  vat::Masters masters;
  const std::vector<char> books = summaryBooks(o.kind);
  TaxItemSummary out;
  out.bills = noFigures();
  for (const vat::TaxClass& cls : vat::inTypeOrder(classes)) {
    TaxClassSum sum;
    sum.type = cls.type;
    sum.name = cls.name;
    sum.qty = vat::zero3();
    sum.amount = sum.tax = vat::zero2();
    std::map<std::string, size_t> at;  // item code -> line
    BAHI_TRY(walk.lines(cls.code, o.from, o.to, [&](engine::Table& t, char book, const std::string& key) -> Status {
      // The walk gives the class's lines from all books, so those of other kinds are passed over
      // here before anything is added or their bill counted.
      if (!has(books, book)) return OkStatus();
      const LineReader& r = walk.reader();
      const std::string code(t.rawField(r.pItem));
      // Lines are gathered by item code and not by name: two items with the same name stay two
      // lines. The map holds positions in sum.items, so that vector must not be reordered during
      // the walk.
      auto [it, fresh] = at.emplace(code, sum.items.size());
      if (fresh) {
        BAHI_ASSIGN_OR_RETURN(const vat::Item* item, masters.item(code));
        sum.items.push_back({item->name, vat::zero3(), vat::zero2(), vat::zero2()});
      }
      TaxItemSum& line = sum.items[it->second];
      const Decimal qty = t.getNum(r.pQty).rescaled(3), amount = t.getNum(r.pAmount).rescaled(2),
                    tax = t.getNum(r.pTax).rescaled(2);
      line.qty += qty;
      line.amount += amount;
      line.tax += tax;
      sum.qty += qty;
      sum.amount += amount;
      sum.tax += tax;
      // Called for each line, yet the bill's figures are added only at its first one.
      return walk.countBill(cls, key, out.bills);
    }));
    // Sorting by name comes after the walk because it makes the positions in `at` useless. Items
    // with an empty name come first.
    std::stable_sort(sum.items.begin(), sum.items.end(),
                     [](const TaxItemSum& a, const TaxItemSum& b) { return a.item < b.item; });
    // A class without lines in the period is included too, with zero sums.
    out.classes.push_back(std::move(sum));
  }
  return out;
}

Result<TaxSummary> taxSummaryRows(const TaxSummaryOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  BAHI_ASSIGN_OR_RETURN(auto classes, vat::readTaxClasses());
  SummaryWalk walk;
  BAHI_TRY(walk.open());
  TaxSummary out;
  out.bills = noFigures();
  const bool byHeader = o.kind == TaxKind::Purchase || o.kind == TaxKind::PurchaseReturn;
  // The first pass fills out.retail and the second out.tax. For sales and their returns the book
  // letter differs between the passes; for purchases the books are the same and the bill's
  // TAXRETAIL, R or T, sorts the lines. One walk serves both passes, so headers found in the first
  // are used again in the second and no voucher is counted twice.
  for (int pass = 1; pass <= 2; ++pass) {
    std::vector<char> books;
    switch (o.kind) {
      case TaxKind::Sales: books = {pass == 1 ? 'S' : 'T'}; break;
      case TaxKind::SalesReturn: books = {pass == 1 ? 's' : 't'}; break;
      case TaxKind::Purchase: books = {'P', 'G'}; break;
      case TaxKind::PurchaseReturn: books = {'p'}; break;
    }
    const std::string retail = pass == 1 ? "R" : "T";
    std::vector<TaxClassSum>& target = pass == 1 ? out.retail : out.tax;
    for (const vat::TaxClass& cls : vat::inTypeOrder(classes)) {
      TaxClassSum sum;
      sum.type = cls.type;
      sum.name = cls.name;
      sum.qty = vat::zero3();
      sum.amount = sum.tax = vat::zero2();
      BAHI_TRY(walk.lines(cls.code, o.from, o.to, [&](engine::Table& t, char book, const std::string& key) -> Status {
        if (!has(books, book)) return OkStatus();
        if (byHeader) {
          // Purchases are told apart by their bill's invoice kind.
          BAHI_ASSIGN_OR_RETURN(const BillHeader* h, walk.header(key));
          // A purchase line without a bill header belongs to neither pass and is left out of both
          // sums.
          if (!h || trimBoth(h->retail) != retail) return OkStatus();
        }
        const LineReader& r = walk.reader();
        // Just amount and tax are summed here; sum.qty stays at the zero set above.
        sum.amount += t.getNum(r.pAmount).rescaled(2);
        sum.tax += t.getNum(r.pTax).rescaled(2);
        return walk.countBill(cls, key, out.bills);
      }));
      target.push_back(std::move(sum));
    }
  }
  return out;
}

// ---------------------------------------------------------------- tax discrepancy

Result<std::vector<TaxDiscrepancy>> taxDiscrepancyRows(const TaxSummaryOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  ui::AliasScope bills("PSTrn");
  if (!bills) return notOpen("PSTrn");
  ui::AliasScope lines("ItmTr");
  if (!lines) return notOpen("ItmTr");
  engine::Table& t = *bills.table();
  BillReader br;
  BAHI_TRY(br.bind(t));
  LineReader lr;
  BAHI_TRY(lr.bind(*lines.table()));
  BAHI_TRY(lines.table()->setOrder("VNo"));
  std::vector<char> books = summaryBooks(o.kind);
  // Narrower than the summary's list: book G takes no part in the comparison of purchases.
  if (o.kind == TaxKind::Purchase) books = {'P'};
  BAHI_TRY(t.setOrder("VDate"));
  BAHI_TRY(t.seek(engine::Value(o.from.dtos()), true));
  std::vector<TaxDiscrepancy> out;
  while (!t.eof()) {
    const Date d = t.getDate(br.pDate);
    if (d > o.to) break;
    if (d < o.from || !has(books, br.book(t))) {
      BAHI_TRY(t.skip(1));
      continue;
    }
    const BillHeader h = br.read(t);
    Decimal itemTax = vat::zero2();
    BAHI_TRY(vat::forEachLine(*lines.table(), lr, vat::voucherKey(h.book, h.date, h.no), [&](engine::Table& l) -> Status {
      itemTax += l.getNum(lr.pTax);
      return OkStatus();
    }));
    itemTax = itemTax.rescaled(2);
    // Lines with tax 12.50 and 7.50 under a bill with tax 20.00 agree and give no row; a bill tax
    // of 20.01 gives one. A bill without item lines counts as item tax zero, so it is listed
    // whenever its own tax is not zero.
    if (itemTax != h.tax) {
      TaxDiscrepancy r;
      r.date = h.date;
      r.no = h.no;
      r.billNo = isSalesBook(h.book) ? h.salesBillNo(" ") : h.partyBillNo;
      r.itemTax = itemTax;
      r.billTax = h.tax;
      out.push_back(std::move(r));
    }
    BAHI_TRY(t.skip(1));
  }
  return out;
}

// ---------------------------------------------------------------- declaration forms

Result<std::vector<PendingFormParty>> pendingFormRows(const PendingFormOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  BAHI_ASSIGN_OR_RETURN(auto classes, vat::readTaxClasses());
  // The accounts are read into memory first, and the bills are then sought account by account.
  // With no party given, the AcName order of this reading is also the order of the result.
  std::vector<vat::Party> parties;
  {
    ui::AliasScope scope("Acmast");
    if (!scope) return notOpen("Acmast");
    engine::Table& t = *scope.table();
    if (!o.party.empty()) {
      BAHI_TRY(t.setOrder("AcCode"));
      BAHI_TRY(t.seek(engine::Value(o.party), false));
      if (!t.found()) return Status(Code::Invalid, "Undefined Account Code. " + trimBoth(o.party));
      parties.push_back(vat::partyOf(t));
    } else {
      BAHI_TRY(t.setOrder("AcName"));
      BAHI_TRY(t.goTop());
      while (!t.eof()) {
        parties.push_back(vat::partyOf(t));
        BAHI_TRY(t.skip(1));
      }
    }
  }
  ui::AliasScope bills("PSTrn");
  if (!bills) return notOpen("PSTrn");
  engine::Table& t = *bills.table();
  BillReader br;
  BAHI_TRY(br.bind(t));
  BAHI_TRY(t.setOrder("AcDate"));
  std::vector<char> books = o.purchase ? std::vector<char>{'P'} : std::vector<char>{'S', 'T'};
  if (o.purchase && o.generalPurchase) books.push_back('G');
  std::vector<PendingFormParty> out;
  for (const vat::Party& p : parties) {
    PendingFormParty party;
    party.code = p.code;
    party.name = p.name;
    party.address = p.address;
    party.phones = p.phones;
    // The key is the account code followed by the date, as AcDate orders the bills, so p.code must
    // keep its stored padding. Within the account the dates rise, and the loop can stop at the
    // first bill past o.to.
    BAHI_TRY(t.seek(engine::Value(p.code + o.from.dtos()), true));
    while (!t.eof() && t.rawField(br.pAcCode) == p.code) {
      const Date d = t.getDate(br.pDate);
      if (d > o.to) break;
      const char b = br.book(t);
      if (has(books, b)) {
        const BillHeader h = br.read(t);
        auto cls = classes.find(h.taxNo);
        const bool filled = !trimBoth(h.formNo).empty();
        // `filled == o.received` serves both lists: with received set, bills that have a form
        // number are taken; without it, those whose number is still blank. Bills with an unknown
        // tax class are left out of both.
        if (cls != classes.end() && cls->second.needsForm && filled == o.received) {
          PendingFormBill bill;
          bill.book = b;
          // A purchase shows the date and number of the party's own bill, while the period above
          // is tested on the voucher date. The printed date can therefore lie outside the period.
          bill.date = o.purchase ? h.partyBillDate : h.date;
          bill.billNo = o.purchase ? h.partyBillNo : h.salesBillNo(" -");
          bill.total = h.total;
          bill.taxName = cls->second.name;
          bill.formNo = h.formNo;
          party.bills.push_back(std::move(bill));
        }
      }
      BAHI_TRY(t.skip(1));
    }
    // Parties left with no matching bill do not appear in the result.
    if (!party.bills.empty()) out.push_back(std::move(party));
  }
  return out;
}

Result<std::vector<FormEntryBill>> formEntryBills(const std::string& party) {
  BAHI_ASSIGN_OR_RETURN(auto classes, vat::readTaxClasses());
  ui::AliasScope bills("PSTrn");
  if (!bills) return notOpen("PSTrn");
  engine::Table& t = *bills.table();
  BillReader br;
  BAHI_TRY(br.bind(t));
  BAHI_TRY(t.setOrder("AcCode"));
  BAHI_TRY(t.seek(engine::Value(party), true));
  const Date yearStart = S().OCOMPANY.XFYFROM;
  std::vector<FormEntryBill> out;
  // The seek above is soft and may stop at the next account, so this comparison decides whether
  // there is any bill at all. `party` must have the full width of ACCODE to match.
  while (!t.eof() && t.rawField(br.pAcCode) == party) {
    const BillHeader h = br.read(t);
    auto cls = classes.find(h.taxNo);
    // Bills before the year are skipped and do not end the loop, since the order used here is
    // relied on for the account only, not for dates.
    if (!(h.date < yearStart) && cls != classes.end() && cls->second.needsForm) {
      FormEntryBill b;
      // The record number is what storeFormNo goes back to; book, date and number let it check
      // that the record is still the same bill.
      b.recno = h.recno;
      b.book = h.book;
      b.date = h.date;
      b.no = h.no;
      b.billNo = h.book == 'S' || h.book == 'T' ? h.salesBillNo("-") : h.partyBillNo;
      b.total = h.total;
      b.formNo = h.formNo;
      b.taxName = cls->second.name;
      out.push_back(std::move(b));
    }
    BAHI_TRY(t.skip(1));
  }
  return out;
}

Decimal FORM_TOT(const std::vector<FormEntryBill>& bills) {
  Decimal total = vat::zero2();
  // Adds up the bills as listed, whether or not their form number has been entered.
  for (const FormEntryBill& b : bills) total += b.total;
  return total;
}

Status storeFormNo(const FormEntryBill& bill, const std::string& formNo) {
  ui::AliasScope bills("PSTrn");
  if (!bills) return notOpen("PSTrn");
  engine::Table& t = *bills.table();
  BillReader br;
  BAHI_TRY(br.bind(t));
  BAHI_TRY(t.goTo(bill.recno));
  // The record must still be this bill: another user may have deleted it (and a re-index packed
  // the table) while the list was on the screen.
  auto same = [&] {
    return !t.eof() && !t.deleted() && br.book(t) == bill.book && t.getDate(br.pDate) == bill.date &&
           t.getNum(br.pNo).rescaled(0).units() == bill.no;
  };
  if (!same()) return Status(Code::NotFound, "The bill is no longer in the books.");
  // From here on the record is locked, so errors are gathered in `st` and not returned at once: an
  // early return before unlockRecord would leave the lock behind.
  BAHI_TRY(lockRecordWithRetry(t, bill.recno));
  // The record could have changed between the first check and the lock. It is read afresh and
  // checked once more, now that the lock is held.
  Status st = t.refresh();
  if (st.ok() && !same()) st = Status(Code::NotFound, "The bill is no longer in the books.");
  if (st.ok()) st = t.put(br.pFormNo, engine::Value(padRight(formNo, 10)));
  // Flushed while the lock is still held, so the next user to lock the record finds the new
  // number.
  if (st.ok()) st = t.flush();
  Status unlocked = t.unlockRecord(bill.recno);
  // A failed store is reported ahead of a failed unlock, as it tells the user that the number was
  // not saved.
  if (!st.ok()) return st;
  return unlocked;
}

}  // namespace bahi::reports
