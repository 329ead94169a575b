// Printing of single money vouchers: receipts (book A), payments (B), journals (J), debit notes
// (D) and credit notes (C), one voucher a page, through the printing layer (text or graphics).
//
// Three steps kept apart, so that a batch command can reuse the last two without a screen:
//
//   VoucherPrintOptions o{'A', from, to};          // the choices (VCHRPRN asks them)
//   auto vouchers = collectVouchers(o);              // what is to be printed, read from the books
//   printVouchers(job, *vouchers, o.printNumbers);   // the pages, between START_PRINTER/END_PRINTER
//
// A voucher is read from its posting rows (Ledger, in voucher-key order) and its narration (the
// first Remark row). Receipts, payments and notes print the voucher layout: the debited and the
// credited account, the amount, the narration and the amount in words. Journals print the journal
// layout: one line per account (its postings netted), debits first, with the totals.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "print/printing.h"

namespace bahi::vouchers {

// Which receipts and payments are printed: every one, or only those whose own account (the
// first account of the voucher's posting that belongs to a bank group or to the cash group) is
// a bank account, or is the cash account.
enum class VoucherFilter { All, BankOnly, CashOnly };

struct VoucherPrintOptions {
  char book = 'A';
  Date from;
  Date to;
  int fromNo = 1;  // the number range applies on every day of the period
  int toNo = 999;
  VoucherFilter filter = VoucherFilter::All;
  bool printNumbers = true;  // "Print Voucher No."
};

// One account line of a journal: the account's postings of the voucher netted, on the side of the
// net amount (the side of its first posting when they net to nothing).
struct JournalLine {
  std::string account;
  std::string name;
  char side = 'D';
  Decimal amount;
};

// One voucher as it is printed.
struct PrintedVoucher {
  char book = 0;
  Date date;
  int no = 0;
  // Voucher layout: the title, the accounts of the voucher's (first) posting on each side, and
  // its amount.
  std::string title;
  std::string debitName;
  std::string creditName;
  Decimal amount;
  // Journal layout.
  std::vector<JournalLine> lines;
  Decimal debitTotal;
  Decimal creditTotal;
  std::string narration;  // the first Remark row; "" when none
  bool journal() const { return book == 'J'; }
};

// The vouchers of the options, in voucher-key order. A failure to read the books is returned.
Result<std::vector<PrintedVoucher>> collectVouchers(const VoucherPrintOptions& options);

// Prints the vouchers on an open print job (START_PRINTER done; END_PRINTER is the caller's), one
// a page; 80 columns, style "N".
void printVouchers(PrintJob& job, const std::vector<PrintedVoucher>& vouchers, bool printNumbers);

// The report's title on screen and the print job's document name.
inline constexpr const char* kVoucherPrintTitle = "** PRINTING VOUCHER PRINTING **";
// Said when the choices find no voucher, instead of printing an empty report.
inline constexpr const char* kNoVoucherToPrint = "No Voucher Found To Print";

// From the menu: the options of the book (for A and B the list "All"/"Bank Only"/"Cash Only" and
// "Print Voucher No."), the period and, for a single day, the number range; then the printing
// type, and the vouchers printed.
void VCHRPRN(char book);
// One voucher, right after its save: its day and number, the printing type, and the voucher.
void VCHRPRN(char book, const Date& date, int no);

// The cheque layouts and the cheque of a payment (cheques.h).
void DEFCHQUE();
void CHQPRINT(char book, const Date& date, int no);

}  // namespace bahi::vouchers
