// Voucher screens benchmark: the receipt browse of a book of many vouchers (time to its first
// screen, and to its last row after Ctrl+PgDn) and the save of one receipt, as the entry screen
// makes it (durable), in a company of many vouchers. The screen runs on the in-memory console, so
// what is measured is the program's own work, not a terminal's.
//
//   bahi-bench-vouchers [--receipts N] [--vouchers TOTAL] [--saves M] [--dir DIR]
//
// The company holds N receipts (the browsed book) and TOTAL vouchers in all (the others payments
// and notes, since a book holds at most 999 vouchers a day).
//
// Then 100 tax invoices of 20 lines each are saved in that company (durable, as the bill screen
// saves) and printed as one range to a file.
//
// Prints "compare NAME: bahi X s, goal Y s, ratio R" against the goals of the screens: 50 ms to a
// browse's first screen, 2 ms per voucher save, 5 ms per 20-line invoice, 1 s for printing a range
// of 100 invoices.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "console/memory_backend.h"
#include "engine/table.h"
#include "posting/posting.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "store/params.h"
#include "print/printing.h"
#include "vouchers/bill_print.h"
#include "vouchers/bills.h"
#include "vouchers/rp_vouchers.h"

using namespace bahi;
using engine::Value;

namespace {

double seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

void check(const Status& st) {
  if (!st.ok()) die(st.message());
}

Date D(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

constexpr int kParties = 300;

void append(const char* alias, const std::vector<std::pair<std::string, Value>>& fields) {
  engine::Table* t = S().ws().area(alias);
  check(t->append());
  for (const auto& [n, v] : fields) check(t->put(n, v));
  check(t->unlockAll());
}

// A voucher of the book (A receipt, B payment, C and D notes) between party p and the cash
// account (code 1).
posting::Voucher receipt(Date date, int p, long amountPaise, char book = 'A') {
  vouchers::TRP t;
  t.BOOK = book;
  t.NVDATE = date;
  t.BANKCASH = accountCode(1);
  t.ACCODE = accountCode(p);
  t.AMOUNT = Decimal::fromUnits(amountPaise, 2);
  return t.toVoucher();
}

void compare(const char* name, double bahi, double goal) {
  std::printf("compare %s: bahi %.4f s, goal %.4f s, ratio %.2f\n", name, bahi, goal, bahi / goal);
}

// Runs a screen until its key script runs out; the seconds it took.
double screenTime(console::MemoryBackend& keys, const std::string& script, const std::function<void()>& screen) {
  keys.addScript(script);
  return seconds([&] {
    try {
      screen();
    } catch (const console::ScriptExhausted&) {
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  long receipts = 100000;
  long n = 100000;
  long saves = 200;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--receipts" && i + 1 < argc) receipts = std::stol(argv[++i]);
    else if (a == "--vouchers" && i + 1 < argc) n = std::stol(argv[++i]);
    else if (a == "--saves" && i + 1 < argc) saves = std::stol(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else die("usage: bahi-bench-vouchers [--receipts N] [--vouchers TOTAL] [--saves M] [--dir DIR]");
  }
  if (n < receipts) n = receipts;
  const bool ownDir = dir.empty();
  if (ownDir) {
    char tmpl[] = "/tmp/bahi-vouchers-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  {
    auto* keys = new console::MemoryBackend();
    Session session(dir, std::unique_ptr<console::Backend>(keys), std::make_unique<FixedClock>(D(2027, 3, 31)));
    SessionScope scope(session);
    auto code = createCompany("VOUCHER BENCH", D(2026, 4, 1), D(2027, 3, 31));
    if (!code.ok()) die(code.status().message());
    check(GET_PARAM());
    if (!OPEN_FILES()) die("cannot open the company");
    S().OCOMPANY.XCASH = "231";
    posting::installPostingUi(std::make_unique<posting::QuietPostingUi>([](const std::string& m) { die("message: " + m); }));
    append("Group", {{"GRPNO", Value("231")}, {"GRPDESC", Value("CASH")}});
    append("Group", {{"GRPNO", Value("234")}, {"GRPDESC", Value("DEBTORS")}});
    append("Acmast", {{"ACCODE", Value(accountCode(1))}, {"ACNAME", Value("CASH")}, {"GRPNO", Value("231")}});
    for (int p = 2; p <= kParties; ++p)
      append("Acmast", {{"ACCODE", Value(accountCode(p))}, {"ACNAME", Value("PARTY " + std::to_string(p))}, {"GRPNO", Value("234")}});

    // The receipts, then the other vouchers, each spread over the year.
    posting::SaveOptions quick;
    quick.commit = false;
    quick.tell = false;
    const long others = n - receipts;
    const double made = seconds([&] {
      for (long i = 0; i < n; ++i) {
        const bool rec = i < receipts;
        const long k = rec ? i : i - receipts, of = rec ? receipts : others;
        const Date d = D(2026, 4, 1) + static_cast<int>(rec ? k * 365 / (of + 1) : (k / 3) * 365 / (of / 3 + 1));
        const char book = rec ? 'A' : "BCD"[k % 3];
        if (!posting::saveVoucher(receipt(d, 2 + static_cast<int>(i % (kParties - 1)), 10000 + i, book), quick).ok())
          die("a voucher was refused");
      }
      check(S().ws().DBCOMMITALL());
    });
    std::printf("folder: %s\nvouchers: %ld made in %.1f s (%ld receipts)\n", dir.c_str(), n, made, receipts);

    const double first = screenTime(*keys, "", [] { vouchers::RPDEE('A'); });
    const double last = screenTime(*keys, "{Ctrl+PgDn}", [] { vouchers::RPDEE('A'); });
    compare("receipt browse, first screen", first, 0.050);
    compare("receipt browse, to the last row", last, 0.050);

    posting::SaveOptions durable;
    durable.tell = false;
    const double saving = seconds([&] {
      for (long i = 0; i < saves; ++i)
        if (!posting::saveVoucher(receipt(D(2027, 3, 31), 2 + static_cast<int>(i % (kParties - 1)), 500 + i), durable).ok())
          die("a receipt was refused");
    });
    std::printf("saves: %ld durable receipts in a company of %ld vouchers\n", saves, n);
    compare("receipt save", saving / static_cast<double>(saves), 0.002);

    // Tax invoices of 20 lines.
    S().OCOMPANY.XSVATAC = accountCode(kParties + 1);
    append("Acmast", {{"ACCODE", Value(accountCode(kParties + 1))}, {"ACNAME", Value("OUTPUT VAT")}, {"GRPNO", Value("15")}});
    append("Acmast", {{"ACCODE", Value(accountCode(kParties + 2))}, {"ACNAME", Value("SALES")}, {"GRPNO", Value("31")}});
    append("Tax", {{"TAXTYPE", Value("V")}, {"TAXNO", Value(accountCode(1))}, {"TAXNAME", Value("VAT 12.5")},
                   {"TAXRATE", Value(Decimal::fromUnits(1250, 2))}});
    append("ItGrp", {{"ITMGRPCODE", Value(accountCode(1))}, {"ITMGRPNAME", Value("GOODS")},
                     {"SALESAC", Value(accountCode(kParties + 2))}});
    for (int i = 1; i <= 20; ++i)
      append("Item", {{"ITEMCODE", Value(accountCode(i))}, {"ITEMNAME", Value("ITEM " + std::to_string(i))},
                       {"ITMGRPCODE", Value(accountCode(1))}, {"OPQTY", Value(Decimal::fromInt(100000))},
                       {"CLQTY", Value(Decimal::fromInt(100000))}, {"SALERATE", Value(Decimal::fromInt(25))},
                       {"VTAXNO", Value(accountCode(1))}});
    constexpr int kBills = 100;
    double billing = 0;
    for (int b = 1; b <= kBills; ++b) {
      vouchers::TPS t;
      t.BOOK = 'T';
      t.NVDATE = D(2027, 3, 30);
      t.ACCODE = accountCode(2 + b % (kParties - 1));
      t.BILLSERIES = "TX";
      t.BILLNO = b;
      t.TAXNO = accountCode(1);
      for (int i = 1; i <= 20; ++i) {
        posting::BillLine l;
        l.item = accountCode(i);
        l.qty = Decimal::fromInt(i);
        l.rate = Decimal::fromInt(25);
        l.taxNo = accountCode(1);
        l.taxRate = Decimal::fromUnits(1250, 2);
        posting::computeBillLine(l, 'T', posting::vatSettingsFor('T'));
        t.AMOUNT += l.amount;
        t.TAXAMT += l.taxAmt;
        t.aITEM.push_back(l);
      }
      t.TAXACC = t.taxAccountByClass();
      auto v = t.toVoucher();
      if (!v.ok()) die(v.status().message());
      billing += seconds([&] {
        if (!posting::saveVoucher(*v, durable).ok()) die("an invoice was refused");
      });
    }
    compare("20-line tax invoice save", billing / kBills, 0.005);
    vouchers::BillPrintOptions range;
    range.book = 'T';
    range.series = "TX";
    range.fromNo = 1;
    range.toNo = kBills;
    range.duplicate = false;
    const double printing = seconds([&] {
      auto bills = vouchers::collectBills(range);
      if (!bills.ok()) die(bills.status().message());
      // The output device "File" and its name, as the print screen asks them.
      keys->addScript("{Right}{Enter}{Ctrl+Y}BENCH{Enter}");
      PrintJob job(kTextPrinting, "N", "INVOICE");
      if (START_PRINTER(job)) die("the printing could not start");
      vouchers::printBills(job, *bills, range.copyLabels());
      END_PRINTER(job);
    });
    compare("100 invoices printed to a file", printing, 1.0);
    check(S().ws().DBCLOSEALL());
  }
  if (ownDir) std::filesystem::remove_all(dir);
  return 0;
}
