// The VAT return's annexures and tax summaries, and the register of declaration forms:
//
//   Form 201 A / 201 B   the sales to / purchases from registered dealers of a period, bill by bill
//                        with their item lines (F201AB, 158 columns) or one line a bill (FRM201AB,
//                        125 columns), and the upload workbook (EXCEL_201AB, .xlsx in the working
//                        directory's EReturn folder);
//   Form 201 C           the inventory of the period, item by item or item group by item group, the
//                        closing stock valued first in, first out (FORM201C, 132 columns, and a
//                        workbook);
//   tax summaries        by tax class and item (SLTAXSUM, 121 columns) and by tax class for retail
//                        and tax invoices apart (TAXSUM2, 76 columns), with the bills' own
//                        additions and tax beneath;
//   TAXDISC              bills whose tax differs from the sum of their lines' tax (78 columns);
//   PENDFORM             the bills of tax classes that need a declaration form, party by party,
//                        whose form is pending or received (79 columns);
//   FILLFORM             the entry of the form number against those bills.
//
// Each report is options -> rows -> printed text, so that its menu screen and `bahi report NAME`
// print it alike:
//
//   Form201Options o{VatForm::A, InvoiceKind::Tax, from, to};
//   auto bills = form201Rows(o);                     // read from the books
//   printForm201WithItems(job, o, *bills);           // between START_PRINTER and END_PRINTER
//   writeForm201Workbook("x.xlsx", o, *bills);       // or the upload workbook
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "print/printing.h"

namespace bahi::reports {

// ---------------------------------------------------------------- Forms 201 A and 201 B

enum class VatForm { A, B };            // A: sales (books T or S), B: purchases (books P and G)
enum class InvoiceKind { Tax, Retail };  // A: book T or S; B: bills whose TAXRETAIL is "T" or "R"

struct Form201Options {
  VatForm form = VatForm::A;
  InvoiceKind invoice = InvoiceKind::Tax;
  Date from;
  Date to;
};

struct Form201Item {
  std::string name;  // ITEMNAME, trimmed
  std::string hsn;   // HSNCODE, trimmed
};

// One bill of the form, with the figures both the printed form and the upload take.
struct Form201Bill {
  char book = 0;
  Date date;
  int no = 0;
  std::string billNo;     // sales: BILLSERIES + " " + BILLNO in five; purchases: PBILLNO
  std::string partyName;  // ACNAME of the party (for a cash sale naming its buyer: the buyer)
  std::string partyVatNo; // the party's ST_VATNO (11)
  Decimal value;          // on paper: AMOUNT + PRTAXAMT (+ OTHERAMT for purchases)
  Decimal uploadValue;    // in the upload: AMOUNT + PRTAXAMT + OTHERAMT, sales and purchases alike
  Decimal tax;            // TAXAMT
  std::vector<Form201Item> items;  // the bill's item lines in stored order (only when asked for)
};

// The bills of the form's books dated in the period (both ends included), in date and voucher
// number order; with their item lines when `withItems`. A failure to read the books is returned.
Result<std::vector<Form201Bill>> form201Rows(const Form201Options& options, bool withItems);

inline constexpr int kForm201ItemsWidth = 158;
inline constexpr int kForm201Width = 125;

// Form 201 A/B with items on a started print job: one line per item line of each bill (a bill
// without item lines prints its bill line with the goods left blank), the totals and the
// declaration.
void printForm201WithItems(PrintJob& job, const Form201Options& options, const std::vector<Form201Bill>& bills);
// Form 201 A/B without items: one line per bill, the totals and the declaration.
void printForm201(PrintJob& job, const Form201Options& options, const std::vector<Form201Bill>& bills);

// The page headings; `page` is counted up first.
void F201AB_HEAD(PrintJob& job, const Form201Options& options, int& page);
void FRM201AB_HEAD(PrintJob& job, const Form201Options& options, int& page);

// The upload workbook at `path` (.xlsx): the shipped template's sheet ("FORM201A" or "FORM201B")
// and heading rows 1 to 4, then one row per bill from row 5: bill number, date, party name (only
// letters, digits, ".", "&" and blanks kept), the party's registration number, an empty goods
// cell, value, tax and total. Texts are string cells, amounts numbers, the date a date.
Status writeForm201Workbook(const std::string& path, const Form201Options& options, const std::vector<Form201Bill>& bills);

// The plain file name of the upload workbook: company name + "_" + month (three letters) + year of
// the period start + "_201A" or "_201B" + ".xlsx", reduced to one plain file name.
std::string form201WorkbookName(const Form201Options& options);

// From the menu ("Excel Upload"): the workbook written into the EReturn folder of the working
// directory (made when missing) under its name, or under the name with "_1", "_2", ... added when
// that is taken; the path is then shown. Returns the path, or the failure (already told).
Result<std::string> EXCEL_201AB(const Form201Options& options, const std::vector<Form201Bill>& bills);

// From the menu: "T" for Form 201 A (sales), "P" for Form 201 B (purchases). The invoice kind, the
// period, the printing type ("DOS Printing", "Windows Printing" or "Excel Upload"); then the form.
void F201AB(const std::string& kind);
// The same without items (no upload).
void FRM201AB(const std::string& kind);

// ---------------------------------------------------------------- Form 201 C

struct Form201COptions {
  Date from;
  Date to;
  Date reportDate;                  // printed in the declaration
  bool groupwise = false;           // one line per item group instead of per item
  std::vector<std::string> items;   // item codes (five characters); empty for every item
  std::vector<std::string> groups;  // item-group codes; empty for every group
};

struct Form201CLine {
  std::string code;  // the item's code ("" for a group line)
  std::string name;  // the item's or the group's name, trimmed
  std::string hsn;   // HSNCODE ("" for a group line)
  Decimal opening, incoming, outgoing, closing;
  Decimal value;     // closing x first-in-first-out rate at the period's end, to whole rupees
};

// The stock items passing both selections, in name order, with their quantities of the period
// (items whose four quantities are all 0 are left out), folded into their groups when
// `groupwise`; ordered by value, largest first. An unknown item or group code is Code::Invalid.
Result<std::vector<Form201CLine>> form201CRows(const Form201COptions& options);

inline constexpr int kForm201CWidth = 132;

// The printed form (FORM_201C): title block, the table under its heading on every page, the total
// and the declaration.
void FORM_201C(PrintJob& job, const Form201COptions& options, const std::vector<Form201CLine>& lines);
void F201C_HEAD(PrintJob& job, int& page);
// The form as a workbook at `path` (sheet "Form 201C").
Status F201C_EXCEL(const std::string& path, const Form201COptions& options, const std::vector<Form201CLine>& lines);

// From the menu ("Excel Output"): the workbook written into the working directory under a new
// name (F201C + number + .xlsx), whose path is then shown. Returns the path, or the failure
// (already told).
Result<std::string> form201CWorkbook(const Form201COptions& options, const std::vector<Form201CLine>& lines);

// From the menu: items, item groups, itemwise or groupwise, the report date, the picks, the
// period and the printing type ("Excel Output" writes the workbook into the working directory).
void FORM201C();

// ---------------------------------------------------------------- tax summaries

enum class TaxKind { Sales, SalesReturn, Purchase, PurchaseReturn };

struct TaxSummaryOptions {
  TaxKind kind = TaxKind::Sales;
  Date from;
  Date to;
};

struct TaxItemSum {
  std::string item;  // ITEMNAME (40)
  Decimal qty, amount, tax;
};

// One tax class with what its item lines of the period add up to.
struct TaxClassSum {
  char type = 'V';   // TAXTYPE: 'V' VAT, anything else is counted as C.S.T.
  std::string name;  // TAXNAME (10)
  std::vector<TaxItemSum> items;  // per item, by item name (SLTAXSUM only)
  Decimal qty, amount, tax;
};

// The bills' own figures, each bill counted once: additions before tax (PRTAXAMT + OTHERAMT),
// after tax (POTAXAMT) and the billed tax (TAXAMT), for bills met on a VAT class or on another.
struct BillTaxFigures {
  Decimal vatPre, vatPost, vatBilled, cstPre, cstPost, cstBilled;
};

struct TaxItemSummary {
  std::vector<TaxClassSum> classes;  // every class, in type and name order
  BillTaxFigures bills;
};
struct TaxSummary {
  std::vector<TaxClassSum> retail;  // pass 1: retail invoices
  std::vector<TaxClassSum> tax;     // pass 2: tax invoices
  BillTaxFigures bills;
};

Result<TaxItemSummary> taxItemSummaryRows(const TaxSummaryOptions& options);
Result<TaxSummary> taxSummaryRows(const TaxSummaryOptions& options);

inline constexpr int kTaxItemSummaryWidth = 121;
inline constexpr int kTaxSummaryWidth = 76;

// "TAX SUMMARY (SALES)" and the like.
std::string taxSummaryTitle(TaxKind kind);

void printTaxItemSummary(PrintJob& job, const TaxSummaryOptions& options, const TaxItemSummary& rows);
void printTaxSummary(PrintJob& job, const TaxSummaryOptions& options, const TaxSummary& rows);
void TAX_ITEM_SUM_HEAD(PrintJob& job, const TaxSummaryOptions& options, int& page);
void TAX_SUM_HEAD(PrintJob& job, const TaxSummaryOptions& options, int& page);

// From the menu: the kind, the period, the printing type; then the summary.
void SLTAXSUM();
void TAXSUM2();

// ---------------------------------------------------------------- tax discrepancy

struct TaxDiscrepancy {
  Date date;
  int no = 0;
  std::string billNo;  // sales books: BILLSERIES + " " + BILLNO; others: PBILLNO
  Decimal itemTax;     // the sum of the item lines' TAXAMT
  Decimal billTax;     // the bill's TAXAMT
};

// The bills of the kind's books dated in the period, in date order, whose tax differs from the sum
// of their lines' tax after rounding to the paisa.
Result<std::vector<TaxDiscrepancy>> taxDiscrepancyRows(const TaxSummaryOptions& options);

inline constexpr int kTaxDiscrepancyWidth = 78;

void printTaxDiscrepancy(PrintJob& job, const TaxSummaryOptions& options, const std::vector<TaxDiscrepancy>& rows);
void TAX_DISC_HEAD(PrintJob& job, const TaxSummaryOptions& options, int& page);
void TAXDISC();

// ---------------------------------------------------------------- declaration forms

struct PendingFormOptions {
  bool purchase = false;         // Purchase (book P, and G when `generalPurchase`) or Sales (S, T)
  bool received = false;         // Received forms (FORMNO filled) or pending ones (FORMNO empty)
  std::string party;             // one account code; "" for every party
  bool pageBreak = true;         // each party on a page of its own
  bool address = false;          // the party's address and telephones under its name
  bool generalPurchase = false;
  Date from;
  Date to;
};

struct PendingFormBill {
  char book = 0;
  Date date;             // sales: VDATE; purchases: PBILLDT
  std::string billNo;    // sales: BILLSERIES + " -" + BILLNO in five; purchases: PBILLNO
  Decimal total;         // TOTAMT
  std::string taxName;   // TAXNAME of the bill's class
  std::string formNo;    // FORMNO
};

struct PendingFormParty {
  std::string code;
  std::string name;
  std::vector<std::string> address;  // ADD1, ADD2, CITY that are not empty
  std::string phones;                // TELE1, TELE2, TELE3 that are not empty, joined by " - "
  std::vector<PendingFormBill> bills;
};

// The parties in name order with their qualifying bills; parties without any are left out. An
// unknown party is Code::Invalid.
Result<std::vector<PendingFormParty>> pendingFormRows(const PendingFormOptions& options);

inline constexpr int kPendingFormWidth = 79;

void printPendingForms(PrintJob& job, const PendingFormOptions& options, const std::vector<PendingFormParty>& parties);
void PENDFORM();

// The bills of a party from the year's first day whose tax class needs a declaration form, as the
// form-number entry lists them (in party, book, date and number order).
struct FormEntryBill {
  uint32_t recno = 0;
  char book = 0;
  Date date;
  int no = 0;
  std::string billNo;   // books S and T: BILLSERIES + "-" + BILLNO in five; others PBILLNO
  Decimal total;
  std::string formNo;
  std::string taxName;
};
Result<std::vector<FormEntryBill>> formEntryBills(const std::string& party);
// FORM_TOT: the total of those bills.
Decimal FORM_TOT(const std::vector<FormEntryBill>& bills);
// Stores the form number of one bill under its record lock (retried; refused when the bill was
// removed or belongs to another voucher by now).
Status storeFormNo(const FormEntryBill& bill, const std::string& formNo);

// The entry screen: an account code, then the browse of its bills where Enter takes a form number.
void FILLFORM();
// The browse of one party's bills.
void FILL_FORM(const std::string& party);

// ---------------------------------------------------------------- the registry

// Registers F201AB and FRM201AB (options form, invoice, from, to; F201AB also as the upload
// workbook), FORM201C (from, to, date, by, items, groups; also a workbook), SLTAXSUM, TAXSUM2 and
// TAXDISC (kind, from, to) and PENDFORM (kind, forms, party, page-break, address, general, from,
// to).
void registerVatReports();

}  // namespace bahi::reports
