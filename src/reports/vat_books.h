// What the VAT returns read from the books, shared by their rows and their entry screen: bill
// headers and item lines read by field position, the tax classes, and the parties and items the
// bills name (each looked up once per run).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "engine/table.h"

namespace bahi::reports::vat {

Decimal zero2();
Decimal zero3();

// BOOK + DTOS(VDATE) + STR(VNO,3): the key of the VNo tags.
std::string voucherKey(char book, Date date, int no);

// The fields of a bill header the returns use.
struct BillHeader {
  uint32_t recno = 0;
  char book = 0;
  Date date;
  int no = 0;
  std::string series;       // BILLSERIES (2)
  int64_t billNo = 0;       // BILLNO
  std::string partyBillNo;  // PBILLNO (10)
  Date partyBillDate;       // PBILLDT
  std::string acCode, otherCode, taxNo, retail;
  Decimal amount, preTax, tax, postTax, other, total;
  std::string formNo;       // FORMNO (10)

  // BILLSERIES + `between` + BILLNO in five positions.
  std::string salesBillNo(const char* between) const;
  // The party of a sales bill: the buyer named on a cash bill (OTHERCODE, when ACCODE is the cash
  // account), else ACCODE.
  std::string party() const;
};

// Field positions of PSTrn, found once.
struct BillReader {
  int pBook = 0, pDate = 0, pNo = 0, pSeries = 0, pBillNo = 0, pPBillNo = 0, pPBillDt = 0, pAcCode = 0, pOther = 0,
      pTaxNo = 0, pRetail = 0, pAmount = 0, pPrTax = 0, pTax = 0, pPoTax = 0, pOther2 = 0, pTotal = 0, pFormNo = 0;
  Status bind(engine::Table& t);
  char book(engine::Table& t) const;
  BillHeader read(engine::Table& t) const;
};

// Field positions of ItmTr, found once.
struct LineReader {
  int pBook = 0, pDate = 0, pNo = 0, pItem = 0, pQty = 0, pTaxNo = 0, pTax = 0, pAmount = 0;
  Status bind(engine::Table& t);
  char book(engine::Table& t) const;
};

// The item lines of one voucher (ItmTr in its VNo order), in stored order.
Status forEachLine(engine::Table& t, const LineReader& r, const std::string& key,
                   const std::function<Status(engine::Table&)>& each);
// The bill header of a voucher (PSTrn in its VNo order); `found` false when there is none.
Result<BillHeader> findBill(engine::Table& t, const BillReader& r, const std::string& key, bool& found);

struct TaxClass {
  char type = 'V';
  std::string code;  // TAXNO (5)
  std::string name;  // TAXNAME (10)
  bool needsForm = false;
  int order = 0;     // position in type and name order
};
// Every tax class by code.
Result<std::map<std::string, TaxClass>> readTaxClasses();
std::vector<TaxClass> inTypeOrder(const std::map<std::string, TaxClass>& classes);

struct Party {
  std::string code;
  std::string name;   // ACNAME, trimmed; "" for an unknown account
  std::string vatNo;  // ST_VATNO, trimmed
  std::vector<std::string> address;
  std::string phones;
};
Party partyOf(engine::Table& acmast);

struct Item {
  std::string name;  // ITEMNAME, trimmed ("" for an unknown item)
  std::string hsn;   // HSNCODE, trimmed
};

// Parties and items by code, each read once; the entries stay where they are for the run.
class Masters {
 public:
  Result<const Party*> party(std::string_view code);
  Result<const Item*> item(std::string_view code);

 private:
  // Looked up once or more per item line of a large company: hashed.
  std::unordered_map<std::string, Party> parties_;
  std::unordered_map<std::string, Item> items_;
};

}  // namespace bahi::reports::vat
