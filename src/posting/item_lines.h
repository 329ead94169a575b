// Item lines of purchase and sales bills: the line's discount, VAT and total, worked out with the
// company's choice of tax-inclusive rates and of the decimals the tax is rounded to, per kind of
// sales bill. All figures are exact decimals; every rounding is half away from zero.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "posting/posting.h"

namespace bahi::posting {

// One entry of a bill's item lines (the 14 positions the bill entry keeps).
struct BillLine {
  std::string item = "     ";                  // 1  ITEMCODE
  Decimal qty = Decimal::fromUnits(0, 3);       // 2  QTY
  Decimal rate = Decimal::fromUnits(0, 3);      // 3  RATE
  Decimal amount = Decimal::fromUnits(0, 2);    // 4  AMOUNT: taxable value (after discount, before tax)
  std::string taxNo = "     ";                 // 5  TAXNO
  Decimal taxRate = Decimal::fromUnits(0, 2);   // 6  TAXRATE
  Decimal taxAmt = Decimal::fromUnits(0, 2);    // 7  TAXAMT
  std::string remarks = std::string(40, ' ');  // 8  REMARKS
  std::string billNo = std::string(10, ' ');   // 9  BILLNO (returns)
  Date billDt;                                  // 10 BILLDT
  Decimal total = Decimal::fromUnits(0, 2);     // 11 TOTAMT
  Decimal discRate = Decimal::fromUnits(0, 2);  // 12 DISCRATE
  Decimal discount = Decimal::fromUnits(0, 2);  // 13 DISCOUNT
  Decimal net = Decimal::fromUnits(0, 2);       // 14 NET: the form's "Amount" field

  bool empty() const;  // no item code: skipped by the save
};

constexpr size_t kMaxBillLines = 1000;

// How a book's lines are computed: tax contained in the price, and the decimals of the tax.
struct VatSettings {
  bool inclusive = false;
  int decimals = 0;
};
VatSettings vatSettingsFor(char book);
// The tax rounded to the book's decimals, kept at two decimals for the stored fields.
Decimal roundedTax(const Decimal& tax, int decimals);

// The line form's arithmetic, in the order of its fields: values already there (non-zero) are
// kept, the others filled; the fields the form always recomputes are recomputed. Then the rate is
// back-calculated when it is 0 (except for books S, s and t) and the amount of position 4 set.
void computeBillLine(BillLine& line, char book, const VatSettings& settings);

// Sum of positions 4 and 7 over the lines (ITEM_DETAIL's totals on leaving).
void billLineTotals(const std::vector<BillLine>& lines, Decimal& amount, Decimal& taxAmount);

// The movement row of a line for the bill save (money fields named as ItmTr has them).
ItemLine toItemLine(const BillLine& line, int srno);

// When the line's tax class is empty: the item's VTAXNO when the header's tax class is of type
// "V", else its OTAXNO.
void DEFAULT_TAX_NO(const std::string& item, std::string& taxNo, const std::string& headerTax);

}  // namespace bahi::posting
