/*
 * Prints the vouchers of one book, each starting on its own page, in two stages. Collecting reads
 * the Ledger rows of a period, groups them by date and number, adds account names and narration,
 * and builds finished records. The layouts then work from those records and the company details in
 * the session: journals get a debit and credit table, the other books a box with one amount. Both
 * VCHRPRN entry points fill a VoucherPrintOptions and pass it to printChosen, which collects
 * before it asks for a printing type, and starts and ends the print job around printVouchers.
 */
#include "vouchers/voucher_print.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "session/session.h"
#include "ui/formatters.h"
#include "ui/messages.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi::vouchers {

using console::Console;

namespace {

constexpr int kWidth = 80;
const std::string kDashes(kWidth, '-');
// The fixed rows set the column grid that the layouts print into by number. Here the bars stand at
// columns 0, 59 and 79, so changing a width means changing the COMM_PRN columns in voucherLayout
// too.
constexpr const char* kBlankBodyRow = "|                                                          |                   |";
constexpr const char* kBodySeparator = "|----------------------------------------------------------+-------------------|";
constexpr const char* kParticulars = "|                   Particulars / Detail                   |      Amount       |";
// The journal grid has its bars at columns 0, 45, 62 and 79; journalLayout relies on these
// positions.
constexpr const char* kJournalHeads = "|                Particulars                 |   Debit Rs.    |   Credit Rs.   |";
constexpr const char* kJournalSeparator = "|--------------------------------------------+----------------+----------------|";
constexpr const char* kJournalBlank = "|                                            |                |                |";
// Ends with the bar at column 45, so that the debit total can follow at column 46.
constexpr const char* kJournalTotal = "|                            T O T A L ..... |";
constexpr const char* kSignatures = "Authorised By                  Accountant                    Recipient Signature";
// 18 characters: printed from column 60 and followed by " |", an amount puts the closing bar
// exactly at 79. The journal picture below has 15, which fills 46 to 60 or 63 to 77 in the same
// way.
constexpr const char* kVoucherAmount = "99,99,99,99,999.99";
constexpr const char* kJournalAmount = "99,99,99,999.99";

// Text of blanks only gives an empty string, as find_last_not_of then finds nothing.
std::string trimRight(const std::string& s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

// The voucher number as STR(VNO,3).
std::string number3(int no) {
  // Pads on the left to three characters, so 7 becomes two blanks and a 7. A longer number is kept
  // whole: 1234 prints all four digits.
  std::string d = std::to_string(no);
  return d.size() >= 3 ? d : std::string(3 - d.size(), ' ') + d;
}

// ---------------------------------------------------------------- reading the books

// One posting row of a voucher.
struct Posting {
  // The side belongs to act1; act2 stands on the opposite side. With side 'C', act1 is credited
  // and act2 debited.
  std::string act1, act2;
  char side = 'D';
  Decimal amount;
};

// One voucher's rows in index order. readPostings adds a group together with its first row, so
// postings is never empty and collectVouchers may take front() unchecked.
struct VoucherRows {
  Date date;
  int no = 0;
  std::vector<Posting> postings;
};

// None also covers an account that is not in Acmast or has no group.
enum class BankCash { None, Bank, Cash };

// Names and groups of accounts, read once each.
class Accounts {
 public:
  // Both fields are stored without outer padding and stay empty for an unknown account.
  struct Info {
    std::string name;
    std::string group;
  };
  // An unknown code is no error: it is cached with an empty name and group, so it prints as a
  // blank name and is not looked up again. Failures of the table itself are returned and not
  // cached.
  Result<Info> get(const std::string& code) {
    auto it = cache_.find(code);
    if (it != cache_.end()) return it->second;
    Info info;
    {
      ui::AliasScope scope("Acmast");
      if (!scope) return Status(Code::NotFound, "The Acmast table is not open.");
      engine::Table& t = *scope.table();
      BAHI_TRY(t.setOrder("AcCode"));
      BAHI_TRY(ui::seekExact(t, engine::Value(code)));
      if (t.found()) info = {trimRight(t.getStr("ACNAME")), trimBoth(t.getStr("GRPNO"))};
    }
    cache_.emplace(code, info);
    return info;
  }

  // Of which kind the account's group is: one of the bank groups, the cash group, or neither.
  Result<BankCash> kind(const std::string& code) {
    BAHI_ASSIGN_OR_RETURN(Info info, get(code));
    const TCompany& co = S().OCOMPANY;
    // Must come before the comparisons: a company group that is left blank trims to an empty
    // string and would otherwise match each account without a group.
    if (info.group.empty()) return BankCash::None;
    // Cash is tested first, so a group entered both as cash and as a bank group counts as cash.
    if (info.group == trimBoth(co.XCASH)) return BankCash::Cash;
    if (info.group == trimBoth(co.XBANK1) || info.group == trimBoth(co.XBANK2)) return BankCash::Bank;
    return BankCash::None;
  }

 private:
  std::map<std::string, Info> cache_;
};

// The posting rows of the book's vouchers in the period, grouped by voucher in key order.
Result<std::vector<VoucherRows>> readPostings(const VoucherPrintOptions& o) {
  std::vector<VoucherRows> out;
  ui::AliasScope scope("Ledger");
  if (!scope) return Status(Code::NotFound, "The Ledger table is not open.");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("VNo"));
  // The key is the book letter and the start date without a number. The second argument lets the
  // search stop at the next higher key when no voucher has that date, so the walk begins at the
  // first voucher on or after it.
  BAHI_TRY(t.seek(engine::Value(std::string(1, o.book) + o.from.dtos()), true));
  for (; !t.eof(); ) {
    // The index runs by book, then date, then number, so the first row of another book or past the
    // end date ends the reading.
    if (t.getStr("BOOK") != std::string(1, o.book)) break;
    const Date date = t.getDate("VDATE");
    if (date > o.to) break;
    const int no = static_cast<int>(t.getNum("VNO").truncated());
    // A number outside the range is passed over and does not end the loop, because a later date in
    // the period can hold numbers inside it again.
    if (no >= o.fromNo && no <= o.toNo) {
      // Comparing with the last group is enough, since index order keeps the rows of one voucher
      // together.
      if (out.empty() || out.back().date != date || out.back().no != no) out.push_back({date, no, {}});
      const std::string side = t.getStr("DRCR");
      // Anything but "C" in DRCR is taken as a debit.
      out.back().postings.push_back({t.getStr("ACT1"), t.getStr("ACT2"), side == "C" ? 'C' : 'D', t.getNum("AMOUNT")});
    }
    BAHI_TRY(t.skip(1));
  }
  return out;
}

// The narration of the voucher: its first Remark row, "" when there is none.
Result<std::string> narrationOf(char book, Date date, int no) {
  ui::AliasScope scope("Remark");
  if (!scope) return Status(Code::NotFound, "The Remark table is not open.");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("VNo"));
  BAHI_TRY(ui::seekExact(t, engine::Value(posting::VoucherKey{book, date, no}.text())));
  if (!t.found()) return std::string();
  return t.getStr("NARRATION");
}

// Notes are named by book alone. A receipt or payment without a cash account gets the bank title,
// even when neither of its accounts belongs to a bank group.
std::string voucherTitle(char book, BankCash own) {
  if (book == 'C') return "CREDIT NOTE";
  if (book == 'D') return "DEBIT NOTE";
  const bool cash = own == BankCash::Cash;
  if (book == 'A') return cash ? "CASH RECEIPT VOUCHER" : "BANK RECEIPT VOUCHER";
  return cash ? "CASH PAYMENT VOUCHER" : "BANK PAYMENT VOUCHER";
}

}  // namespace

// The first failed lookup ends the whole collection with its status, so the caller gets either the
// complete list or none of it.
Result<std::vector<PrintedVoucher>> collectVouchers(const VoucherPrintOptions& o) {
  BAHI_ASSIGN_OR_RETURN(std::vector<VoucherRows> found, readPostings(o));
  Accounts accounts;
  std::vector<PrintedVoucher> out;
  for (const VoucherRows& rows : found) {
    PrintedVoucher v;
    v.book = o.book;
    v.date = rows.date;
    v.no = rows.no;
    const Posting& first = rows.postings.front();
    // The voucher's own account: the first account of its (first) posting that is a bank or the
    // cash account.
    BAHI_ASSIGN_OR_RETURN(BankCash own, accounts.kind(first.act1));
    if (own == BankCash::None) {
      BAHI_ASSIGN_OR_RETURN(own, accounts.kind(first.act2));
    }
    // A voucher whose own account is None is left out by both filters and appears only under All.
    // Filtering here also spares the name and narration lookups for vouchers that will not be
    // printed.
    if (o.filter == VoucherFilter::BankOnly && own != BankCash::Bank) continue;
    if (o.filter == VoucherFilter::CashOnly && own != BankCash::Cash) continue;
    if (v.journal()) {
      v.title = "JOURNAL VOUCHER";
      // One line per account in the order the accounts first appear; an account posted on both
      // sides is shown once with what it nets to.
      std::vector<std::pair<std::string, Decimal>> net;  // account, signed (debit positive)
      // Remembers the side of each account's first posting, needed when its net is zero and the
      // sign can no longer tell the side.
      std::map<std::string, char> firstSide;
      // Only act1 of each row is counted. An account debited 500.00 and credited 200.00 ends at
      // +300.00 and prints as one debit line; credited 700.00 instead, it ends at -200.00 and
      // prints as a credit.
      for (const Posting& p : rows.postings) {
        auto it = std::find_if(net.begin(), net.end(), [&](const auto& e) { return e.first == p.act1; });
        if (it == net.end()) {
          net.emplace_back(p.act1, Decimal());
          it = net.end() - 1;
          firstSide[p.act1] = p.side;
        }
        it->second += p.side == 'D' ? p.amount : -p.amount;
      }
      for (const auto& [account, amount] : net) {
        JournalLine line;
        line.account = account;
        BAHI_ASSIGN_OR_RETURN(Accounts::Info info, accounts.get(account));
        line.name = info.name;
        line.side = amount.isZero() ? firstSide[account] : amount.isNegative() ? 'C' : 'D';
        // The side now carries the sign, so lines and totals hold positive amounts. The totals add
        // up the netted lines, not the gross postings.
        line.amount = amount.abs();
        (line.side == 'D' ? v.debitTotal : v.creditTotal) += line.amount;
        v.lines.push_back(std::move(line));
      }
      // Debits go before credits, as the layout prints them; the stable form keeps the order of
      // first appearance within each side.
      std::stable_partition(v.lines.begin(), v.lines.end(), [](const JournalLine& l) { return l.side == 'D'; });
    } else {
      v.title = voucherTitle(o.book, own);
      // The side is that of act1, so it decides which of the two accounts is named as debited.
      // Names and amount come from the first posting.
      const std::string& debit = first.side == 'D' ? first.act1 : first.act2;
      const std::string& credit = first.side == 'D' ? first.act2 : first.act1;
      BAHI_ASSIGN_OR_RETURN(Accounts::Info d, accounts.get(debit));
      BAHI_ASSIGN_OR_RETURN(Accounts::Info c, accounts.get(credit));
      v.debitName = d.name;
      v.creditName = c.name;
      v.amount = first.amount;
    }
    BAHI_ASSIGN_OR_RETURN(v.narration, narrationOf(o.book, v.date, v.no));
    out.push_back(std::move(v));
  }
  return out;
}

// ---------------------------------------------------------------- the printed layouts

namespace {

// Text printing leaves the row on a centred line; the next line goes below it. (The graphics
// printer has moved down already.)
void belowCentred(PrintJob& job) {
  if (job.type != kGraphicsPrinting) ++job.row;
}

// The company's name in double width, its address lines and the voucher's title, centred.
void companyHeading(PrintJob& job, const std::string& title) {
  // Each heading begins a page, so a layout that continues on a new page calls pageBreak first and
  // then its heading again.
  START_PAGE(job);
  const TCompany& co = S().OCOMPANY;
  CENTRE_PRINT(job, trimBoth(co.XCONAME), kWidth, true);
  for (const std::string* line : {&co.XCONAME1, &co.XCONAME2, &co.XCONAME3})
    if (!trimBoth(*line).empty()) CENTRE_PRINT(job, trimBoth(*line), kWidth, false);
  CENTRE_PRINT(job, title, kWidth, false);
  belowCentred(job);
}

void signatures(PrintJob& job) {
  // Leaves room to sign above the captions.
  for (int i = 0; i < 3; ++i) BLANK_LINE(job);
  COMM_PRN(job, 0, true, kSignatures);
}

// The lines of a text wrapped at a width ("" gives none).
std::vector<std::string> wrapped(const std::string& text, int width) {
  // MEMOLINE counts lines from 1 and pads them to the width; the padding is cut off here.
  std::vector<std::string> lines;
  const int n = console::MLCOUNT(text, width);
  for (int i = 1; i <= n; ++i) lines.push_back(trimRight(console::MEMOLINE(text, width, i)));
  return lines;
}

// Prints a receipt, payment or note. Pieces of a row are placed by column, and the call that
// passes true finishes the row.
void voucherLayout(PrintJob& job, const PrintedVoucher& v, bool printNumbers) {
  const bool receipt = v.book == 'A';
  const std::string amount = console::TRANSFORM(v.amount, kVoucherAmount);
  auto heading = [&] {
    companyHeading(job, v.title);
    COMM_PRN(job, 0, true, kDashes);
    // A receipt names the debited account first, the other books the credited one, with the
    // opposite account two rows below.
    COMM_PRN(job, 0, false, receipt ? "| Debit A/c.  : " + v.debitName : "| Credit A/c. : " + v.creditName);
    // Without numbers the bar is still printed, to keep the box closed.
    COMM_PRN(job, 59, false, printNumbers ? "|  No. : " + number3(v.no) : std::string("|"));
    COMM_PRN(job, 79, true, "|");
    COMM_PRN(job, 0, true, kBlankBodyRow);
    COMM_PRN(job, 0, false, receipt ? "| Credit A/c. : " + v.creditName : "| Debit A/c.  : " + v.debitName);
    COMM_PRN(job, 59, false, "| Date : " + v.date.dmy());
    COMM_PRN(job, 79, true, "|");
    COMM_PRN(job, 0, true, kBodySeparator);
    COMM_PRN(job, 0, true, kParticulars);
    COMM_PRN(job, 0, true, kBodySeparator);
  };
  heading();
  // Printed from column 2, 55 characters end at column 56, clear of the bar at 59.
  const std::vector<std::string> lines = wrapped(v.narration, 55);
  // Without narration the loop below does not run, so the amount row has to be printed here.
  if (lines.empty()) {
    COMM_PRN(job, 0, false, "|" + std::string(58, ' ') + "|");
    COMM_PRN(job, 60, true, amount + " |");
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // A narration longer than the page goes on under the heading of a new page.
    if (i > 0 && RET_NEWPG(job, 8)) {
      pageBreak(job, kWidth);
      heading();
    }
    COMM_PRN(job, 0, false, "|");
    COMM_PRN(job, 2, false, lines[i]);
    COMM_PRN(job, 59, false, "|");
    // The amount stands beside the first narration line only and is not repeated on continuation
    // pages.
    if (i == 0) COMM_PRN(job, 60, false, amount);
    COMM_PRN(job, 79, true, "|");
  }
  // The body keeps its size on short narrations: without one, the amount row and 11 empty rows.
  if (lines.size() < 10)
    for (size_t i = lines.size(); i < 11; ++i) COMM_PRN(job, 0, true, kBlankBodyRow);
  COMM_PRN(job, 0, true, kBodySeparator);
  // Every line of the words is printed: 35 columns hold two lines of small amounts only.
  std::vector<std::string> words = wrapped(trimBoth(ui::AMT_WORDS(v.amount)), 35);
  // Makes words[0] valid even for empty text and keeps a second row in the box when the words fit
  // on one line.
  if (words.size() < 2) words.resize(2);
  // The lead takes 9 columns and the words up to 35, ending at column 43, before TOTAL at 47.
  // Further lines are indented by the same 9 columns.
  COMM_PRN(job, 0, false, "| Rupees " + words[0]);
  COMM_PRN(job, 47, false, "TOTAL ..... |");
  COMM_PRN(job, 60, true, amount + " |");
  for (size_t i = 1; i < words.size(); ++i) {
    COMM_PRN(job, 0, false, "|        " + words[i]);
    COMM_PRN(job, 59, true, "|                   |");
  }
  COMM_PRN(job, 0, true, kDashes);
  signatures(job);
}

// Prints the netted lines with debits as "By" in the left amount column and credits as "To",
// indented, in the right one, then totals, words and remarks.
void journalLayout(PrintJob& job, const PrintedVoucher& v, bool printNumbers) {
  auto heading = [&] {
    companyHeading(job, v.title);
    if (printNumbers) COMM_PRN(job, 0, false, "Voucher No. : " + number3(v.no));
    // Finishes the row whether or not the number was printed to its left.
    COMM_PRN(job, 55, true, "Voucher Date : " + v.date.dmy());
    COMM_PRN(job, 0, true, kDashes);
    COMM_PRN(job, 0, true, kJournalHeads);
    COMM_PRN(job, 0, true, kJournalSeparator);
    COMM_PRN(job, 0, true, kJournalBlank);
  };
  heading();
  for (const JournalLine& l : v.lines) {
    // A journal longer than the page goes on under the heading of a new page.
    if (RET_NEWPG(job, 8)) {
      pageBreak(job, kWidth);
      heading();
    }
    const std::string amount = console::TRANSFORM(l.amount, kJournalAmount);
    COMM_PRN(job, 0, false, "|");
    if (l.side == 'D') {
      COMM_PRN(job, 1, false, "By");
      COMM_PRN(job, 4, false, l.name);
      COMM_PRN(job, 45, false, "|");
      // The amount fills columns 46 to 60 and its bar lands on 62; the credit column stays empty
      // up to the bar at 79.
      COMM_PRN(job, 46, false, amount + " |");
      COMM_PRN(job, 79, true, "|");
    } else {
      COMM_PRN(job, 4, false, "To");
      // Cut to 38 characters, the name fills columns 7 to 44 at most and cannot reach the bar at
      // 45.
      COMM_PRN(job, 7, false, l.name.substr(0, 38));
      COMM_PRN(job, 45, false, "|");
      COMM_PRN(job, 62, true, "|" + amount + " |");
    }
  }
  COMM_PRN(job, 0, true, kJournalSeparator);
  COMM_PRN(job, 0, false, kJournalTotal);
  COMM_PRN(job, 46, false, console::TRANSFORM(v.debitTotal, kJournalAmount) + " |");
  COMM_PRN(job, 63, true, console::TRANSFORM(v.creditTotal, kJournalAmount) + " |");
  COMM_PRN(job, 0, true, kDashes);
  // The words are those of the debit total. The width leaves 7 columns for "Rupees ", under which
  // continuation lines are indented; the loop runs at least once, so that label is printed even
  // without words.
  const std::vector<std::string> words = wrapped(trimBoth(ui::AMT_WORDS(v.debitTotal)), kWidth - 7);
  for (size_t i = 0; i < std::max<size_t>(words.size(), 1); ++i)
    COMM_PRN(job, i == 0 ? 0 : 7, true, (i == 0 ? "Rupees " : "") + (i < words.size() ? words[i] : std::string()));
  const std::vector<std::string> remarks = wrapped(v.narration, 35);
  // The row is finished here only when there are no remarks; otherwise the first remark goes on
  // the same row at column 11.
  COMM_PRN(job, 0, remarks.empty(), "Remarks :");
  for (const std::string& line : remarks) COMM_PRN(job, 11, true, line);
  signatures(job);
}

// "DOS Printing" or "Windows Printing"; 0 on Esc.
int printingType() {
  return console::ALERT(S().con(), "Select Printing Type", {"DOS Printing", "Windows Printing"});
}

// Vouchers are collected first, so a failure or an empty selection is reported before the user is
// asked for a printing type and before a job is started.
void printChosen(const VoucherPrintOptions& o) {
  Result<std::vector<PrintedVoucher>> vouchers = collectVouchers(o);
  if (!ui::reportFailure(vouchers.status())) return;
  if (vouchers->empty()) {
    console::ALERT(S().con(), kNoVoucherToPrint);
    return;
  }
  const int type = printingType();
  // Esc gives 0, which is neither type, and leaves without printing.
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  PrintJob job(type, "N", "Voucher Printing");
  // A true result means the job did not start, so END_PRINTER is skipped.
  if (START_PRINTER(job)) return;
  printVouchers(job, *vouchers, o.printNumbers);
  END_PRINTER(job);
}

}  // namespace

// Expects a job that START_PRINTER has started, and leaves ending it to the caller.
void printVouchers(PrintJob& job, const std::vector<PrintedVoucher>& vouchers, bool printNumbers) {
  for (size_t i = 0; i < vouchers.size(); ++i) {
    // One voucher a page: text printing starts its page by going back to the top (a form feed),
    // the graphics printer is told.
    if (i > 0 && job.type == kGraphicsPrinting && job.printer) job.printer->NEWPAGE();
    if (vouchers[i].journal())
      journalLayout(job, vouchers[i], printNumbers);
    else
      voucherLayout(job, vouchers[i], printNumbers);
  }
}

void VCHRPRN(char book) {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE(kVoucherPrintTitle);
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  VoucherPrintOptions o;
  o.book = book;
  // Only receipts and payments are asked for a bank or cash choice and for number printing; other
  // books keep the defaults of VoucherPrintOptions.
  if (book == 'A' || book == 'B') {
    static const std::vector<std::string> kinds = {"All", "Bank Only", "Cash Only"};
    std::string kind = kinds[0];
    console::GetList form(con);
    form.listBox(14, 10, kind, kinds, "", 18, 25, S().OCOMPANY.XLISTCOLOR);
    form.checkBox(14, 35, o.printNumbers, "Print Voucher No.", S().OCOMPANY.XCHECKCOLOR);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
    o.filter = kind == kinds[1] ? VoucherFilter::BankOnly : kind == kinds[2] ? VoucherFilter::CashOnly : VoucherFilter::All;
  }
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  // A number range is asked for only when the period is a single day; for a longer one the default
  // range stays.
  if (o.from == o.to) {
    int64_t first = 1, last = 1;
    con.SAY(20, 10, "Voucher No. From :     To");
    console::GetList form(con);
    // The picture allows three digits, so the range asked for here ends at 999 at most.
    form.get(20, 29, first, "999").valid([&](console::Get&) { return first > 0; });
    form.get(20, 36, last, "999").valid([&](console::Get&) { return last >= first; });
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
    o.fromNo = static_cast<int>(first);
    o.toNo = static_cast<int>(last);
  }
  printChosen(o);
}

void VCHRPRN(char book, const Date& date, int no) {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE(kVoucherPrintTitle);
  VoucherPrintOptions o;
  o.book = book;
  // Equal ends for date and number narrow the ledger reading to this one voucher; filter and
  // number printing keep their defaults.
  o.from = o.to = date;
  o.fromNo = o.toNo = no;
  printChosen(o);
}

}  // namespace bahi::vouchers
