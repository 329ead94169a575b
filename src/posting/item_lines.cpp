/*
 * Works out the money figures of a bill's item lines and shapes them for storage. The book picks
 * the settings from the company record, computeBillLine fills the line in place with them, and
 * only then can billLineTotals and toItemLine read finished figures. DEFAULT_TAX_NO alone reads
 * tables; it sets just the tax class, so the caller must supply taxRate before computing.
 */
#include "posting/item_lines.h"

#include "session/session.h"
#include "posting/posting_internal.h"

namespace bahi::posting {

using engine::Table;
using engine::Value;
using namespace detail;

namespace {

const Decimal kHundred = Decimal::fromInt(100);

Decimal r2(const Decimal& d) { return d.rescaled(2); }
Decimal rd(const Decimal& d, int decimals) { return roundedTax(d, decimals); }

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Rounds twice: 12.50 at 0 decimals becomes 13, then 13.00.
Decimal roundedTax(const Decimal& tax, int decimals) { return tax.rescaled(decimals).rescaled(2); }

bool BillLine::empty() const { return blank(item); }

// Case matters: 's' and 't' have settings of their own, apart from 'S' and 'T'. Other books add
// tax on top, rounded to whole units; an empty flag also means not inclusive.
VatSettings vatSettingsFor(char book) {
  const TCompany& c = S().OCOMPANY;
  auto flag = [](const std::string& f) { return !f.empty() && (f[0] == 'Y' || f[0] == 'y'); };
  switch (book) {
    case 'S': return {flag(c.XSRETAILCALC), c.XSRETAILVAT};
    case 'T': return {flag(c.XSTAXCALC), c.XSTAXVAT};
    case 's': return {flag(c.XSRRETAILCALC), c.XSRRETAILVAT};
    case 't': return {flag(c.XSRTAXCALC), c.XSRTAXVAT};
    default: return {false, 0};
  }
}

void computeBillLine(BillLine& l, char book, const VatSettings& s) {
  const int d = s.decimals < 0 ? 0 : s.decimals;
  const Decimal gross0 = r2(l.qty * l.rate);
  if (!s.inclusive) {
    if (l.net.isZero()) l.net = gross0;                                      // gross
    // Zero means not filled in, so a zero discount is worked out again whenever discRate is
    // non-zero.
    if (l.discount.isZero()) l.discount = (l.net * l.discRate).divide(kHundred, 2);
    const Decimal taxable = l.net - l.discount;
    if (l.taxAmt.isZero()) l.taxAmt = (taxable * l.taxRate).divide(kHundred, d).rescaled(2);
    l.total = taxable + l.taxAmt;
    l.amount = taxable;
  } else {
    if (l.discount.isZero()) l.discount = (gross0 * l.discRate).divide(kHundred, 2);
    if (l.total.isZero()) l.total = gross0 - l.discount;
    const Decimal divisor = kHundred + l.taxRate;
    // Extracts the tax contained in the total: 100.00 at 5% and 0 decimals gives 500 / 105 = 4.76,
    // so 5.00, leaving net 95.00. A rate of -100 would make the divisor zero.
    const Decimal tax = divisor.isZero() ? Decimal::fromUnits(0, 2) : rd((l.total * l.taxRate).divide(divisor, d), d);
    l.net = l.total - tax;  // taxable value
    l.taxAmt = l.total - l.net;
    l.amount = l.net;
  }
  if (l.rate.isZero() && book != 'S' && book != 's' && book != 't' && !l.qty.isZero())
    l.rate = l.net.divide(l.qty, 3);
}

void billLineTotals(const std::vector<BillLine>& lines, Decimal& amount, Decimal& taxAmount) {
  amount = Decimal::fromUnits(0, 2);
  taxAmount = Decimal::fromUnits(0, 2);
  for (const auto& l : lines) {
    amount += l.amount;
    taxAmount += l.taxAmt;
  }
}

ItemLine toItemLine(const BillLine& l, int srno) {
  ItemLine out;
  out.srno = srno;
  out.itemCode = l.item;
  out.qty = l.qty;
  // The names must match ItmTr's columns, because putField silently skips a name the table lacks.
  out.fields = {{"RATE", Value(l.rate)},         {"AMOUNT", Value(l.amount)},     {"TAXNO", Value(l.taxNo)},
                {"TAXRATE", Value(l.taxRate)},   {"TAXAMT", Value(l.taxAmt)},     {"REMARKS", Value(l.remarks)},
                {"BILLNO", Value(l.billNo)},     {"BILLDT", Value(l.billDt)},     {"TOTAMT", Value(l.total)},
                {"DISCRATE", Value(l.discRate)}, {"DISCOUNT", Value(l.discount)}, {"NET", Value(l.net)}};
  return out;
}

void DEFAULT_TAX_NO(const std::string& item, std::string& taxNo, const std::string& headerTax) {
  if (!blank(taxNo)) return;
  Table* it = table("Item");
  Table* tx = table("Tax");
  if (!it || !tx) return;
  Keep k1(it), k2(tx);
  std::string type;
  // A header class that is not found leaves type empty, which selects OTAXNO below.
  if (order(tx, "TaxNo").ok() && tx->seek(Value(padRight(headerTax, 5)), false).ok() && tx->found() &&
      tx->getStr("TAXNO") == padRight(headerTax, 5))
    type = tx->getStr("TAXTYPE");
  const std::string code = padRight(item, 5);
  // An unknown item leaves taxNo blank.
  if (!order(it, "ItemCode").ok() || !it->seek(Value(code), false).ok() || !it->found() || it->getStr("ITEMCODE") != code)
    return;
  taxNo = type == "V" ? it->getStr("VTAXNO") : it->getStr("OTAXNO");
}

// ---------------------------------------------------------------------------------------------
// The line form and the grid

}  // namespace bahi::posting
