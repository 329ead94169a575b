// What a bill is made of and what it posts: the kinds, the header row, the movement rows of the
// lines, the postings of each kind, and the way back from a stored bill.
#include <algorithm>
#include <map>

#include "base/text.h"
#include "session/session.h"
#include "ui/lookups.h"
#include "vouchers/bills.h"
#include "vouchers/entry_common.h"

namespace bahi::vouchers {

using engine::Value;

namespace {

// Looks a single field up through RET_FILE and passes on only character values; a value of another
// type comes back as an empty string, which callers here handle like a blank field.
std::string field(const char* alias, const char* tag, const std::string& key, const char* name) {
  Value v = ui::RET_FILE(Value(key), alias, tag, name);
  return v.type() == 'C' ? v.str() : std::string();
}

}  // namespace

// The letter's case matters in all these book tests: P, S and T are the bill and their small
// letters its return, but G is general purchase and g is general sales, not a return of G.
bool isBillBook(char book) { return std::string("PpSsTtGg").find(book) != std::string::npos; }
bool isSale(char book) { return std::string("SsTtg").find(book) != std::string::npos; }
bool ownBillNumber(char book) { return isSale(book); }
// The side on which the party's account is posted: debit for sales and purchase returns, credit
// for the remaining books. toVoucher puts the counter accounts on the opposite side.
char partySide(char book) { return std::string("STgp").find(book) != std::string::npos ? 'D' : 'C'; }

std::string billEntryTitle(char book) {
  switch (book) {
    case 'P': return "PURCHASE";
    case 'p': return "PURCHASE RETURN";
    case 'S': return "RETAIL INVOICE";
    case 's': return "RETURN (RETAIL INVOICE)";
    case 'T': return "TAX INVOICE";
    case 't': return "RETURN (TAX INVOICE)";
    case 'G': return "GENERAL PURCHASE";
    default: return "GENERAL SALES";
  }
}

// Just the four retail and tax invoice books have wording of their own for the browse; the others
// fall through to the entry title.
std::string billBrowseTitle(char book) {
  switch (book) {
    case 'S': return "SALES (RETAIL INVOICE)";
    case 's': return "SALES RETURN (RETAIL INVOICE)";
    case 'T': return "SALES (TAX INVOICE)";
    case 't': return "SALES RETURN (TAX INVOICE)";
    default: return billEntryTitle(book);
  }
}

// The general books add up a different set of fields from the rest. toVoucher posts this sum to
// the party, so an amount added here also needs its own counter posting there, or debit and credit
// part. LABRAMT is in neither sum.
Decimal TPS::total() const {
  if (BOOK == 'G' || BOOK == 'g') return (AMOUNT + OTHERAMT + TAXAMT + SERTAXAMT + SERCESSAMT).rescaled(2);
  return (AMOUNT + PRTAXAMT + TAXAMT + POTAXAMT).rescaled(2);
}

// Picks one of four company accounts by tax type and by purchase or sale. Type C takes the XPOGSAC
// or XSOGSAC account; any other type, a blank one included, takes XPVATAC or XSVATAC. The general
// books get five blanks. The result is only returned; TAXACC stays as it is.
std::string TPS::taxAccountByClass() const {
  if (BOOK == 'G' || BOOK == 'g') return std::string(5, ' ');
  const std::string type = trimBoth(field("Tax", "TaxNo", padRight(TAXNO, 5), "TAXTYPE"));
  const TCompany& co = S().OCOMPANY;
  const bool purchase = BOOK == 'P' || BOOK == 'p';
  const std::string& acc = type == "C" ? (purchase ? co.XPOGSAC : co.XSOGSAC) : (purchase ? co.XPVATAC : co.XSVATAC);
  return padRight(acc, 5);
}

// Builds the whole voucher in memory from the bill: header row, item lines, postings and bill
// references. The item and party sides come from different sources, the lines and AMOUNT, so the
// postings balance only when AMOUNT equals the sum of the lines' amounts. An item group without an
// account ends it with an error and no voucher.
Result<posting::Voucher> TPS::toVoucher() const {
  posting::Voucher v;
  v.book = BOOK;
  v.date = NVDATE;
  v.no = NVNO;
  v.narration = cREM;
  const Decimal totamt = total();
  // The field names must match those fromVoucher reads. It replaces a name it does not find with a
  // blank or zero instead of failing, so a rename on one side alone would lose the value silently.
  v.rows.push_back({{"CASHDEBIT", Value(CASHDEBIT)},   {"BILLSERIES", Value(BILLSERIES)},
                    {"BILLNO", Value::number(BILLNO)}, {"PBILLNO", Value(PBILLNO)},
                    {"PBILLDT", Value(PBILLDT)},       {"ACCODE", Value(padRight(ACCODE, 5))},
                    {"PARTYNAME", Value(PARTYNAME)},   {"TAXNO", Value(padRight(TAXNO, 5))},
                    {"VEHICLENO", Value(VEHICLENO)},   {"OTHERCODE", Value(padRight(OTHERCODE, 5))},
                    {"TAXRETAIL", Value(TAXRETAIL)},   {"PONO", Value(PONO)},
                    {"PODT", Value(PODT)},             {"AMOUNT", Value(AMOUNT.rescaled(2))},
                    {"PRTAXAMT", Value(PRTAXAMT.rescaled(2))}, {"PRTAXRATE", Value(PRTAXRATE.rescaled(2))},
                    {"TAXRATE", Value(TAXRATE.rescaled(2))},   {"TAXAMT", Value(TAXAMT.rescaled(2))},
                    {"POTAXAMT", Value(POTAXAMT.rescaled(2))}, {"LABRAMT", Value(LABRAMT.rescaled(2))},
                    {"OTHERAMT", Value(OTHERAMT.rescaled(2))}, {"PSACC", Value(padRight(PSACC, 5))},
                    {"PRTAXACC", Value(padRight(PRTAXACC, 5))}, {"TAXACC", Value(padRight(TAXACC, 5))},
                    {"POTAXACC", Value(padRight(POTAXACC, 5))}, {"LABRACC", Value(padRight(LABRACC, 5))},
                    {"OTHERACC", Value(padRight(OTHERACC, 5))}, {"SERTAXACC", Value(padRight(SERTAXACC, 5))},
                    {"SERTAXRATE", Value(SERTAXRATE.rescaled(2))}, {"SERTAXAMT", Value(SERTAXAMT.rescaled(2))},
                    {"SERCESSACC", Value(padRight(SERCESSACC, 5))}, {"SERCESSRAT", Value(SERCESSRAT.rescaled(2))},
                    {"SERCESSAMT", Value(SERCESSAMT.rescaled(2))}, {"TOTAMT", Value(totamt)},
                    {"CREDIT", Value::number(CREDIT)},  {"FORMNO", Value(FORMNO)}});

  // The lines' accounts: each item's group gives the purchase or sales account; the accounts in
  // the order they first appear, each with the sum of its lines.
  const bool purchase = BOOK == 'P' || BOOK == 'p';
  // A vector rather than a map, because the order counts: the first account becomes the counter
  // account of the party's posting below, and a map would sort by code instead.
  std::vector<std::pair<std::string, Decimal>> accounts;
  for (size_t i = 0; i < aITEM.size(); ++i) {
    const posting::BillLine& l = aITEM[i];
    if (l.empty()) continue;
    v.items.push_back(posting::toItemLine(l, static_cast<int>(i + 1)));
    // General bills post to the accounts in the header, so their lines need no item group account.
    if (BOOK == 'G' || BOOK == 'g') continue;
    const std::string group = field("Item", "ItemCode", padRight(l.item, 5), "ITMGRPCODE");
    const std::string acc = field("ItGrp", "ItmGrpCode", padRight(group, 5), purchase ? "PURCHAC" : "SALESAC");
    if (trimBoth(acc).empty()) {
      std::string name = trimBoth(field("ItGrp", "ItmGrpCode", padRight(group, 5), "ITMGRPNAME"));
      // The message names the group by the best text at hand: its name, else its code, else the
      // item that has no group.
      if (name.empty()) name = trimBoth(group).empty() ? "(none) of item " + trimBoth(l.item) : trimBoth(group);
      return Status(Code::Invalid, "Item Group " + name + " Has No " + (purchase ? "Purchase" : "Sales") +
                                       " Account;Define It In The Item Group Master");
    }
    // Codes are compared at the padded width of five, so one account cannot appear twice through
    // differing blanks. Lines of 100.00 to A, 50.00 to B and 25.00 to A give A 125.00 and B 50.00.
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.first == padRight(acc, 5); });
    if (it == accounts.end()) accounts.emplace_back(padRight(acc, 5), l.amount.rescaled(2));
    else it->second += l.amount.rescaled(2);
  }

  const std::string party = padRight(ACCODE, 5);
  const char ps = partySide(BOOK);
  const char other = ps == 'D' ? 'C' : 'D';
  // Adds a counter posting with the party as its opposite account. The last flag is true only on
  // the party's own posting.
  auto row = [&](const std::string& acc, char side, const Decimal& amount) {
    v.postings.push_back({padRight(acc, 5), party, side, amount.rescaled(2), false});
  };
  if (BOOK == 'G' || BOOK == 'g') {
    v.postings.push_back({party, padRight(PSACC, 5), ps, totamt, true});
    for (const auto& [acc, amount] : std::vector<std::pair<std::string, Decimal>>{
             {PSACC, AMOUNT}, {TAXACC, TAXAMT}, {OTHERACC, OTHERAMT}, {SERTAXACC, SERTAXAMT}, {SERCESSACC, SERCESSAMT}})
      if (!amount.isZero()) row(acc, other, amount);  // a negative amount stays negative
  } else {
    // Example for book S with lines of 1000.00, PRTAXAMT -50.00 and TAXAMT 118.75: the party is
    // debited 1068.75, the sales account credited 1000.00, PRTAXACC debited 50.00 and TAXACC
    // credited 118.75, which makes 1118.75 on both sides. A bill without lines leaves the counter
    // account blank.
    v.postings.push_back({party, accounts.empty() ? std::string(5, ' ') : accounts.front().first, ps, totamt, true});
    for (const auto& [acc, amount] : accounts) row(acc, other, amount);
    // Additions and tax: on the lines' side when positive, the other when negative, without sign.
    for (const auto& [acc, amount] : std::vector<std::pair<std::string, Decimal>>{
             {PRTAXACC, PRTAXAMT}, {TAXACC, TAXAMT}, {POTAXACC, POTAXAMT}})
      if (!amount.isZero()) row(acc, amount.isNegative() ? ps : other, amount.abs());
  }
  if (!aBILL.empty()) v.bills.push_back({party, aBILL});
  return v;
}

// The reverse of toVoucher, reading just the first header row. Missing fields, or fields of an
// unexpected type, become blanks, zeros or empty dates. TOTAMT is taken as stored and not worked
// out again.
Result<TPS> TPS::fromVoucher(const posting::Voucher& v) {
  if (v.rows.empty()) return Status(Code::NotFound, "The bill has no header row");
  TPS t;
  t.BOOK = v.book;
  // Both pairs start out equal. toVoucher writes the NV pair, so a bill loaded and left unchanged
  // keeps its date and number.
  t.VDATE = t.NVDATE = v.date;
  t.VNO = t.NVNO = v.no;
  t.cREM = v.narration;
  std::map<std::string, Value> h(v.rows.front().begin(), v.rows.front().end());
  auto text = [&](const char* name, size_t width) {
    auto it = h.find(name);
    return padRight(it != h.end() && it->second.type() == 'C' ? it->second.str() : std::string(), width);
  };
  auto number = [&](const char* name) {
    auto it = h.find(name);
    return (it != h.end() && it->second.type() == 'N' ? it->second.num() : Decimal()).rescaled(2);
  };
  auto date = [&](const char* name) {
    auto it = h.find(name);
    return it != h.end() && it->second.type() == 'D' ? it->second.date() : Date();
  };
  t.CASHDEBIT = text("CASHDEBIT", 1);
  t.BILLSERIES = text("BILLSERIES", 2);
  t.BILLNO = number("BILLNO").truncated();
  t.PBILLNO = text("PBILLNO", 10);
  t.PBILLDT = date("PBILLDT");
  t.PONO = text("PONO", 20);
  t.PODT = date("PODT");
  t.ACCODE = text("ACCODE", 5);
  t.PARTYNAME = text("PARTYNAME", 40);
  t.VEHICLENO = text("VEHICLENO", 15);
  t.TAXNO = text("TAXNO", 5);
  t.CREDIT = number("CREDIT").truncated();
  t.TAXRETAIL = text("TAXRETAIL", 1);
  t.OTHERCODE = text("OTHERCODE", 5);
  t.AMOUNT = number("AMOUNT");
  t.PRTAXRATE = number("PRTAXRATE");
  t.PRTAXAMT = number("PRTAXAMT");
  t.PRTAXACC = text("PRTAXACC", 5);
  t.TAXRATE = number("TAXRATE");
  t.TAXAMT = number("TAXAMT");
  t.TAXACC = text("TAXACC", 5);
  t.POTAXAMT = number("POTAXAMT");
  t.POTAXACC = text("POTAXACC", 5);
  t.PSACC = text("PSACC", 5);
  t.OTHERACC = text("OTHERACC", 5);
  t.OTHERAMT = number("OTHERAMT");
  t.SERTAXACC = text("SERTAXACC", 5);
  t.SERTAXRATE = number("SERTAXRATE");
  t.SERTAXAMT = number("SERTAXAMT");
  t.SERCESSACC = text("SERCESSACC", 5);
  t.SERCESSRAT = number("SERCESSRAT");
  t.SERCESSAMT = number("SERCESSAMT");
  t.LABRAMT = number("LABRAMT");
  t.LABRACC = text("LABRACC", 5);
  t.TOTAMT = number("TOTAMT");
  t.FORMNO = text("FORMNO", 10);
  // Refuses the bill rather than cutting it short, since toVoucher rebuilds the items from aITEM
  // and a shortened list would lose lines on saving. Exactly kMaxBillLines lines still pass.
  if (v.items.size() > posting::kMaxBillLines) return Status(Code::Invalid, "The bill has more lines than the screen holds");
  for (const posting::ItemLine& il : v.items) {
    posting::BillLine l;
    l.item = padRight(il.itemCode, 5);
    l.qty = il.qty.rescaled(3);
    std::map<std::string, Value> f(il.fields.begin(), il.fields.end());
    // Like number above, but with the scale given by the caller: rates of items keep three
    // decimals, amounts and percentages two.
    auto num = [&](const char* name, int scale) {
      auto it = f.find(name);
      return (it != f.end() && it->second.type() == 'N' ? it->second.num() : Decimal()).rescaled(scale);
    };
    auto str = [&](const char* name, size_t width) {
      auto it = f.find(name);
      return padRight(it != f.end() && it->second.type() == 'C' ? it->second.str() : std::string(), width);
    };
    l.rate = num("RATE", 3);
    l.amount = num("AMOUNT", 2);
    l.taxNo = str("TAXNO", 5);
    l.taxRate = num("TAXRATE", 2);
    l.taxAmt = num("TAXAMT", 2);
    l.remarks = str("REMARKS", 40);
    l.billNo = str("BILLNO", 10);
    if (auto it = f.find("BILLDT"); it != f.end() && it->second.type() == 'D') l.billDt = it->second.date();
    l.total = num("TOTAMT", 2);
    l.discRate = num("DISCRATE", 2);
    l.discount = num("DISCOUNT", 2);
    l.net = num("NET", 2);
    t.aITEM.push_back(l);
  }
  // Takes back only the references filed under the bill's own party; should several entries match,
  // the last one wins.
  for (const auto& b : v.bills)
    if (padRight(b.party, 5) == t.ACCODE) t.aBILL = b.list;
  return t;
}

// Proposes the highest number of the book and series plus one, without reserving it. It gives 1
// when the series has no bill yet, and also when the table, its order or the seek fails.
int64_t NEXT_BILLNO(char book, const std::string& series) {
  TableVisit t("PSTrn");
  if (!t || !t->setOrder("BillNo").ok()) return 1;
  const std::string key = std::string(1, book) + padRight(series, 2);
  // The last bill of the book and series: past its keys, then one back.
  if (!t->seek(Value(key + "~"), true).ok()) return 1;
  // The tilde sorts after digits and blanks, so the seek stops just past the series. With 41 as
  // the last bill, one step back finds 41 and the result is 42. Past the last record there is
  // nothing to step back from, hence goBottom.
  Status st = t->eof() ? t->goBottom() : t->skip(-1);
  // The record reached may belong to another book or series when this one is empty, so both are
  // checked before its number is used.
  if (!st.ok() || t->eof() || t->getStr("BOOK") != std::string(1, book) || t->getStr("BILLSERIES") != padRight(series, 2))
    return 1;
  return t->getNum("BILLNO").truncated() + 1;
}

// Tells whether another voucher already has this bill number. The bill's own record, given by
// self, does not count, so saving it again under the same number is allowed. A table or order that
// cannot be opened also gives false.
bool billNumberTaken(char book, const std::string& series, int64_t number, const posting::VoucherKey& self) {
  TableVisit t("PSTrn");
  if (!t || !t->setOrder("BillNo").ok()) return false;
  // The index key holds the number right-aligned in five columns, so 41 is sought as three blanks
  // and 41; without the padding the exact seek would miss it.
  std::string no = std::to_string(number);
  if (no.size() < 5) no = std::string(5 - no.size(), ' ') + no;
  if (!t->seek(Value(std::string(1, book) + padRight(series, 2) + no), false).ok()) return false;
  for (; t->found() && !t->eof(); ) {
    if (t->getStr("BOOK") != std::string(1, book) || t->getStr("BILLSERIES") != padRight(series, 2) ||
        t->getNum("BILLNO").truncated() != number)
      break;
    const posting::VoucherKey k{book, t->getDate("VDATE"), static_cast<int>(t->getNum("VNO").truncated())};
    if (!(k == self)) return true;
    if (!t->skip(1).ok()) break;
  }
  return false;
}

}  // namespace bahi::vouchers
