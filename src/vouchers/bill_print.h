// Printing of sales bills (invoices) and sales returns: books S, T, s, t and g, one bill after
// another over a range of bill numbers of one book and series, each in the copies ticked
// ("Original", "Duplicate", "Triplicate"), as 80-column text or as a drawn A4 page.
//
// Three steps kept apart, so that a batch command can reuse the last two without a screen:
//
//   BillPrintOptions o{'T', "TX", 10, 12};           // the choices (BILLPRN asks them)
//   auto bills = collectBills(o);                    // what is to be printed, read from the books
//   printBills(job, *bills, o.copyLabels());         // the pages, on an open print job
//
// A bill is read from its header row (PSTrn, found through the bill-number tag) and its item lines
// (ItmTr, in stored order), with the names of its party, items, accounts and tax class. Text
// printing (INVPRN) puts 25 item rows on a page and pads the last page with empty rows; the
// graphics invoice (WBILLPRN) has room for 20 item rows on a page. A longer bill goes on under its
// heading on a new page in both.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "print/printing.h"

namespace bahi::vouchers {

struct BillPrintOptions {
  char book = 'T';
  std::string series = "  ";  // BILLSERIES, two characters
  int fromNo = 1;
  int toNo = 1;
  bool original = true;
  bool duplicate = true;
  bool triplicate = false;

  // The captions of the ticked copies in check-box order: each bill is printed once per caption,
  // with the caption as its copy label.
  std::vector<std::string> copyLabels() const;
};

// The party block of a bill.
struct BillParty {
  std::string name;
  std::string add1, add2, city;
  std::string vatNo;  // ST_VATNO
  Date vatDate;
  std::string cstNo;  // CSTNO
  Date cstDate;
};

// One item line as it is printed.
struct BillItemRow {
  std::string itemName;
  std::string hsnCode;
  Decimal qty;
  Decimal rate;
  Decimal taxRate;
  Decimal amount;  // the taxable value of the line (ItmTr AMOUNT)
};

// One addition or tax of the bill's footer: the name of its account (or of the tax class) and its
// amount (0: an empty row).
struct BillTaxRow {
  std::string name;
  Decimal amount;
};

// One bill as it is printed.
struct PrintedBill {
  char book = 0;
  Date date;
  int no = 0;
  bool cash = false;  // CASHDEBIT "C"
  std::string series;
  int billNo = 0;
  // For a credit bill the party account (ACCODE); for a cash bill the buyer account (OTHERCODE),
  // blank when the cash sale names none. The cash account itself is never shown as the customer.
  BillParty party;
  std::string cashName;  // PARTYNAME of a cash bill
  std::string vehicleNo;
  std::string poNo;
  Date poDate;
  std::string taxFormName;  // FORMNAME of the bill's tax class
  std::vector<BillItemRow> items;
  Decimal amount;  // AMOUNT
  // The additions and the tax, in footer order: before tax, tax, after tax (and for general
  // sales the cess, which that book keeps apart).
  std::vector<BillTaxRow> taxRows;
  Decimal total;  // TOTAMT

  // The name printed after "M/s": a credit bill's party; a cash bill's PARTYNAME, else its buyer.
  std::string customerName() const;
};

// The bills of the options in bill-number order. A failure to read the books is returned.
Result<std::vector<PrintedBill>> collectBills(const BillPrintOptions& options);

// Prints every bill in every copy, in that order (bill 1 copy 1, bill 1 copy 2, bill 2 ...), on an
// open print job: text printing through INVPRN between START_PRINTER and END_PRINTER, graphics
// printing through WBILLPRN on job.printer (STARTDOC done; ENDDOC is the caller's).
void printBills(PrintJob& job, const std::vector<PrintedBill>& bills, const std::vector<std::string>& copies);

// The 80-column text invoice of one bill in one copy; every bill starts on a new page.
void INVPRN(PrintJob& job, const PrintedBill& bill, const std::string& copy);
// The graphics A4 invoice of one bill in one copy, drawn from the current page on; a bill of more
// than 20 item rows goes on to further pages.
void WBILLPRN(WIN32PRN& prn, const PrintedBill& bill, const std::string& copy);

// The report's title on screen, the text print job's and the graphics document's names.
inline constexpr const char* kBillPrintTitle = "** BILL PRINTING **";
inline constexpr const char* kInvoiceDocument = "INVOICE";
inline constexpr const char* kInvoiceGraphicsDocument = "Invoice Print";
// Said instead of printing an empty report.
inline constexpr const char* kNoBillToPrint = "No Bill Found To Print";
inline constexpr const char* kNoCopyToPrint = "No Copy Is Ticked To Print";

// From a bill browse: the copies, the series and the range of bill numbers; then the printing
// type, and the bills printed.
void BILLPRN(char book);
// One bill, right after its save ("Want To Print Invoice"): the same choices with its series and
// number proposed.
void BILLPRN(char book, const Date& date, int no);

}  // namespace bahi::vouchers
