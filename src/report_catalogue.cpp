// The reports of the voucher folders registered by name for `bahi report`: each takes the options
// its screen asks for and prints through the same routines the screen uses.
#include "report_catalogue.h"

#include "base/text.h"
#include "reports/report.h"
#include "session/session.h"
#include "vouchers/bill_print.h"
#include "vouchers/voucher_print.h"

namespace bahi {

namespace {

using reports::OptionValues;

// A missing option becomes an empty text and fails the length test just as "AB" does. The
// comparison keeps the case, because in "SsTtg" the small letters stand for other books than the
// capitals.
Result<char> bookOption(const OptionValues& o, const std::string& books) {
  auto it = o.find("book");
  const std::string b = it == o.end() ? std::string() : trimBoth(it->second);
  if (b.size() != 1 || books.find(b[0]) == std::string::npos)
    return Status(Code::Invalid, "--book takes one of " + books);
  return b[0];
}

// The whole text has to be a number within low..high. An empty text is tested for separately,
// since strtol would read it as 0 without complaint; "12x" fails because the parse stops at the x.
// A number too large for long comes back as the largest long and so falls above the upper limit,
// and what passes fits an int.
Result<int> numberOption(const OptionValues& o, const std::string& name, int low, int high) {
  auto it = o.find(name);
  const std::string text = it == o.end() ? std::string() : trimBoth(it->second);
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || n < low || n > high)
    return Status(Code::Invalid, "--" + name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high));
  return static_cast<int>(n);
}

// The first option that fails its check returns its status, before any voucher is collected. The
// company must be selected by then, because its year supplies the fallback dates.
Status printVoucherReport(PrintJob& job, const OptionValues& o) {
  vouchers::VoucherPrintOptions v;
  BAHI_ASSIGN_OR_RETURN(v.book, bookOption(o, "ABJDC"));
  BAHI_ASSIGN_OR_RETURN(v.from, reports::dateOption(o, "from", S().OCOMPANY.XFYFROM));
  BAHI_ASSIGN_OR_RETURN(v.to, reports::dateOption(o, "to", S().OCOMPANY.XFYTO));
  BAHI_ASSIGN_OR_RETURN(v.fromNo, numberOption(o, "from-no", 1, 999));
  BAHI_ASSIGN_OR_RETURN(v.toNo, numberOption(o, "to-no", 1, 999));
  // The choice is limited to three words, so the last branch below is reached only by "all".
  BAHI_ASSIGN_OR_RETURN(std::string kind, reports::choiceOption(o, "kind", {"all", "bank", "cash"}));
  v.filter = kind == "bank" ? vouchers::VoucherFilter::BankOnly : kind == "cash" ? vouchers::VoucherFilter::CashOnly
                                                                                 : vouchers::VoucherFilter::All;
  BAHI_ASSIGN_OR_RETURN(v.printNumbers, reports::flagOption(o, "numbers"));
  // Collecting comes before printing, so a failed read returns without a voucher sent to the job.
  BAHI_ASSIGN_OR_RETURN(auto found, vouchers::collectVouchers(v));
  vouchers::printVouchers(job, found, v.printNumbers);
  return OkStatus();
}

Status printBillReport(PrintJob& job, const OptionValues& o) {
  vouchers::BillPrintOptions b;
  BAHI_ASSIGN_OR_RETURN(b.book, bookOption(o, "SsTtg"));
  auto series = o.find("series");
  // The series is brought to exactly two capitals or blanks: "a" becomes "A ", "abc" becomes "AB",
  // and a missing option becomes two blanks.
  b.series = padRight(series == o.end() ? std::string() : upper(series->second), 2).substr(0, 2);
  BAHI_ASSIGN_OR_RETURN(b.fromNo, numberOption(o, "from-no", 1, 99999));
  BAHI_ASSIGN_OR_RETURN(b.toNo, numberOption(o, "to-no", 1, 99999));
  BAHI_ASSIGN_OR_RETURN(b.original, reports::flagOption(o, "original"));
  BAHI_ASSIGN_OR_RETURN(b.duplicate, reports::flagOption(o, "duplicate"));
  BAHI_ASSIGN_OR_RETURN(b.triplicate, reports::flagOption(o, "triplicate"));
  BAHI_ASSIGN_OR_RETURN(auto bills, vouchers::collectBills(b));
  // The copy labels are derived from the three flags, so these have to be set before this call.
  vouchers::printBills(job, bills, b.copyLabels());
  return OkStatus();
}

}  // namespace

// The defaults are texts that go through the same checks as typed answers, so each must be valid
// for its option function. The empty dates are the exception: they stand for the first and last
// day of the company's year. The limits 1 and 999 are repeated in printVoucherReport and have to
// change together with it.
void registerVoucherReports() {
  reports::registerReport(reports::reportDef("VCHRPRN",
                           "Voucher printing",
                           {{"book", "A receipts, B payments, J journals, D debit notes, C credit notes", "A"},
                            {"from", "first date (dd/mm/yyyy)", ""},
                            {"to", "last date", ""},
                            {"from-no", "first voucher number of each day", "1"},
                            {"to-no", "last voucher number of each day", "999"},
                            {"kind", "all, bank or cash (receipts and payments)", "all"},
                            {"numbers", "print the voucher numbers (yes/no)", "yes"}},
                           80,
                           printVoucherReport));
  // With these defaults one copy, the original, is printed of the tax invoices. The upper limit
  // 99999 matches the range that printBillReport accepts.
  reports::registerReport(reports::reportDef("BILLPRN",
                           "Bill printing (invoices)",
                           {{"book", "S retail, T tax invoices, s and t their returns, g general sales", "T"},
                            {"series", "bill series", ""},
                            {"from-no", "first bill number", "1"},
                            {"to-no", "last bill number", "99999"},
                            {"original", "print the original (yes/no)", "yes"},
                            {"duplicate", "print the duplicate (yes/no)", "no"},
                            {"triplicate", "print the triplicate (yes/no)", "no"}},
                           80,
                           printBillReport));
}

}  // namespace bahi
