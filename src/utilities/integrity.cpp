/*
 * Walks the open books of a company for internal contradictions and shows the user what it found.
 * checkBooks does the work in passes over the ledger, the account master and the stock
 * transactions, adding a Finding per problem; it also deletes records without an account code or a
 * voucher date, and then has the balances recomputed. runIntegrityCheck wraps that in
 * withBooksAlone, and INTCHECK drives it from the screen, feeding a gauge and a warning box
 * through the IntegrityObserver callbacks. INTCHECK reopens the company's files afterwards and
 * passes the findings to SHOW_ERR, while findingLine renders one finding as plain text.
 */
#include "utilities/integrity.h"

#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "console/picture.h"
#include "console/toolkit.h"
#include "engine/table.h"
#include "posting/posting.h"
#include "posting/recompute.h"
#include "session/session.h"
#include "store/company_files.h"
#include "ui/browse_helpers.h"
#include "ui/gauge.h"
#include "ui/messages.h"
#include "store/books_alone.h"

namespace bahi::utilities {

using engine::Table;

namespace {

// A table that is not open is treated as a programming error: it leaves by exception, not as a
// Status the caller could hand on.
Table& area(const char* alias) {
  Table* t = S().ws().area(alias);
  if (!t) throw std::logic_error(std::string("the table ") + alias + " is not open");
  return *t;
}

// Observer callbacks are optional; an empty one is skipped, so the check also runs without a
// screen.
void begin(const IntegrityObserver& o, const std::string& phase, size_t total) {
  if (o.phase) o.phase(phase, total);
}
// With 600 records the step callback runs at 256, 512 and 600; the test against total lets the
// gauge reach its end when the count is no multiple of 256.
void advance(const IntegrityObserver& o, size_t done, size_t total) {
  // Every record would redraw the gauge a million times on a large company.
  if (o.step && (done % 256 == 0 || done == total)) o.step(done, total);
}

// Identifies one posting's account for the bill-wise sums. The bar keeps number and account apart:
// without it number 1 with account "23" and number 12 with account "3" would give the same key.
// Bill rows and ledger rows must both build their keys here, or the look-up finds nothing.
std::string adjustmentKey(const std::string& book, Date date, const Decimal& no, const std::string& account) {
  return book + date.dtos() + std::to_string(no.truncated()) + "|" + account;
}

// Removes the current record under its lock.
Status removeCurrent(Table& t) {
  const uint32_t r = t.recNo();
  BAHI_TRY(t.lockRecord(r));
  Status st = t.remove();
  ignoreFailure(t.unlockRecord(r), "the record is let go whether or not the removal was written");
  return st;
}

}  // namespace

// Expects Ledger, Acmast, ItmTr and BilSl to be open, and leaves their order and record position
// changed. Findings come back in the order of the passes; an empty list means nothing was found
// and nothing removed.
Result<std::vector<Finding>> checkBooks(const IntegrityObserver& observer) {
  std::vector<Finding> findings;
  const Date yearFrom = S().OCOMPANY.XFYFROM;
  Table& ledger = area("Ledger");
  Table& accounts = area("Acmast");
  Table& movements = area("ItmTr");
  // Set by any deletion in the passes below, so that the recomputation runs once at the end
  // instead of after every removed record.
  bool removed = false;

  // The codes of the account master, once.
  std::unordered_set<std::string> codes;
  BAHI_TRY(accounts.setOrder(""));
  BAHI_TRY(accounts.goTop());
  const int fCode = accounts.fieldPos("ACCODE");
  while (!accounts.eof()) {
    codes.insert(accounts.getStr(fCode));
    BAHI_TRY(accounts.skip());
  }

  // What the bill-wise adjustments take from each posting: (book, date, number, account) -> sum.
  std::unordered_map<std::string, Decimal> adjustedFrom;
  {
    Table& bills = area("BilSl");
    BAHI_TRY(bills.setOrder(""));
    BAHI_TRY(bills.goTop());
    const int fDb = bills.fieldPos("DBOOK"), fDd = bills.fieldPos("DVDATE"), fDn = bills.fieldPos("DVNO"),
              fCb = bills.fieldPos("CBOOK"), fCd = bills.fieldPos("CVDATE"), fCn = bills.fieldPos("CVNO"),
              fAc = bills.fieldPos("ACCODE"), fAm = bills.fieldPos("AMOUNT");
    while (!bills.eof()) {
      const Decimal amount = bills.getNum(fAm);
      const std::string account = bills.getStr(fAc);
      // One adjustment row uses up its amount on both postings it links, the debit side's and the
      // credit side's, so it is added under two keys.
      adjustedFrom[adjustmentKey(bills.getStr(fDb), bills.getDate(fDd), bills.getNum(fDn), account)] += amount;
      adjustedFrom[adjustmentKey(bills.getStr(fCb), bills.getDate(fCd), bills.getNum(fCn), account)] += amount;
      BAHI_TRY(bills.skip());
    }
  }

  {
    BAHI_ASSIGN_OR_RETURN(uint32_t total, ledger.lastRec());
    begin(observer, "Checking Ledger File......", total);
    // The voucher test relies on this order: rows of one voucher must follow one another, because
    // a change of book, date or number is taken as its end.
    BAHI_TRY(ledger.setOrder("VNo"));
    BAHI_TRY(ledger.goTop());
    const int fBook = ledger.fieldPos("BOOK"), fDate = ledger.fieldPos("VDATE"), fNo = ledger.fieldPos("VNO"),
              fAct1 = ledger.fieldPos("ACT1"), fAct2 = ledger.fieldPos("ACT2"), fSide = ledger.fieldPos("DRCR"),
              fAmount = ledger.fieldPos("AMOUNT");
    size_t done = 0;
    bool open = false;
    Finding current;
    Decimal net;
    // Ends the voucher being summed: reports it when its net, rounded to two places, is not zero,
    // then clears the sum for the next. The open flag keeps the first call, made before any
    // voucher was read, from reporting an empty one.
    auto closeVoucher = [&] {
      if (open && !net.rounded(2).isZero()) {
        Finding f = current;
        f.description = kUnbalanced;
        f.amount = net.rounded(2);
        f.hasAmount = true;
        if (observer.unbalanced) observer.unbalanced(f);
        findings.push_back(f);
      }
      open = false;
      net = Decimal();
    };
    while (!ledger.eof()) {
      advance(observer, ++done, total);
      const Date date = ledger.getDate(fDate);
      if (!adjustedFrom.empty()) {
        // Brought-forward bills (dated before the year) are adjusted too.
        auto it = adjustedFrom.find(adjustmentKey(ledger.getStr(fBook), date, ledger.getNum(fNo), ledger.getStr(fAct1)));
        const Decimal amount = ledger.getNum(fAmount);
        // A posting of 1000.00 with adjustments of 700.00 and 450.00 has 1150.00 taken from it and
        // is reported with the excess, 150.00. Equal sums pass.
        if (it != adjustedFrom.end() && it->second > amount) {
          findings.push_back(Finding{ledger.getStr(fBook), date, static_cast<int>(ledger.getNum(fNo).truncated()),
                                     kAdjustedBeyond + ledger.getStr(fAct1), it->second - amount, true});
          adjustedFrom.erase(it);  // once per bill
        }
      }
      // Undated rows and those from before the year take no part in the voucher balance or the
      // account look-up; the undated ones are removed in a later pass.
      if (date.empty() || date < yearFrom) {
        BAHI_TRY(ledger.skip());
        continue;
      }
      const std::string book = ledger.getStr(fBook);
      const int no = static_cast<int>(ledger.getNum(fNo).truncated());
      if (!open || book != current.book || date != current.date || no != current.no) {
        closeVoucher();
        current = Finding{book, date, no, "", Decimal(), false};
        open = true;
      }
      // Both accounts of the row are looked up, so a code missing from the master is reported
      // again for every row that uses it.
      for (int f : {fAct1, fAct2}) {
        const std::string act = ledger.getStr(f);
        if (!codes.count(act)) findings.push_back(Finding{book, date, no, kMissingAccount + act, Decimal(), false});
      }
      const Decimal amount = ledger.getNum(fAmount);
      // Credits count negative, everything else positive: 100.00 against credits of 60.00 and
      // 40.00 nets to zero, while credits of 60.00 and 30.00 leave 10.00 to report.
      net += ledger.getStr(fSide) == "C" ? -amount : amount;
      BAHI_TRY(ledger.skip());
    }
    // The loop closes a voucher when the next one starts, so the last one has to be closed here.
    closeVoucher();
  }

  {
    // Account-master records without a code can be reached by no posting and no look-up.
    BAHI_ASSIGN_OR_RETURN(uint32_t total, accounts.lastRec());
    BAHI_TRY(accounts.setOrder(""));
    BAHI_TRY(accounts.goTop());
    while (!accounts.eof()) {
      if (trimBoth(accounts.getStr(fCode)).empty()) {
        // The finding keeps the account's name, read before the record is removed.
        findings.push_back(Finding{"", Date(), 0, kBlankAccountRemoved + trimRight(accounts.getStr("ACNAME")), Decimal(), false});
        BAHI_TRY(removeCurrent(accounts));
        removed = true;
      }
      BAHI_TRY(accounts.skip());
    }
    begin(observer, "Checking Account Master...", total);
    // Ordered by code, equal codes are neighbours and comparing with the previous record is
    // enough. Three records sharing a code give two findings.
    BAHI_TRY(accounts.setOrder("AcCode"));
    BAHI_TRY(accounts.goTop());
    std::string previous;
    bool first = true;
    size_t done = 0;
    while (!accounts.eof()) {
      advance(observer, ++done, total);
      const std::string code = accounts.getStr(fCode);
      // The first flag is needed because previous starts out empty and would otherwise match an
      // empty code on the first record.
      if (!first && code == previous)
        findings.push_back(Finding{"", Date(), 0, kDuplicateAccount + code, Decimal(), false});
      previous = code;
      first = false;
      BAHI_TRY(accounts.skip());
    }
  }

  // Rows without a date belong to no voucher and no day: left by a save that never finished.
  auto removeUndated = [&](Table& t, const char* phase, const char* what) -> Status {
    BAHI_ASSIGN_OR_RETURN(uint32_t total, t.lastRec());
    begin(observer, phase, total);
    BAHI_TRY(t.setOrder(""));
    BAHI_TRY(t.goTop());
    const int fDate = t.fieldPos("VDATE"), fBook = t.fieldPos("BOOK"), fNo = t.fieldPos("VNO");
    size_t done = 0;
    while (!t.eof()) {
      advance(observer, ++done, total);
      if (t.getDate(fDate).empty()) {
        // Book and number are read from the current record, so the finding must be built before
        // the removal.
        findings.push_back(Finding{t.getStr(fBook), Date(), static_cast<int>(t.getNum(fNo).truncated()), what,
                                   Decimal(), false});
        BAHI_TRY(removeCurrent(t));
        removed = true;
      }
      BAHI_TRY(t.skip());
    }
    return OkStatus();
  };
  BAHI_TRY(removeUndated(ledger, "Checking Ledger Corruption", kBlankLedgerDateRemoved));
  BAHI_TRY(removeUndated(movements, "Checking Stock Transaction Corruption", kBlankStockDateRemoved));

  // What was removed still counted in the balances, group totals and stock.
  if (removed) {
    BAHI_TRY(posting::recomputeAll().status());
    findings.push_back(Finding{"", Date(), 0, kBalancesRecomputed, Decimal(), false});
  }
  BAHI_TRY(S().ws().DBCOMMITALL());
  return findings;
}

Result<std::vector<Finding>> runIntegrityCheck(const IntegrityObserver& observer) {
  std::vector<Finding> findings;
  // The findings are declared outside the lambda because withBooksAlone passes back a Status; a
  // failure there or in the check is returned in place of the list.
  BAHI_TRY(withBooksAlone([&]() -> Status {
    BAHI_ASSIGN_OR_RETURN(findings, checkBooks(observer));
    return OkStatus();
  }));
  return findings;
}

// Missing parts are replaced by blanks of their column's width (5, 10 and 3), so descriptions line
// up; a voucher number of 0 counts as missing.
std::string findingLine(const Finding& f) {
  std::string line = (f.book.empty() ? std::string(5, ' ') : posting::RET_BOOK(f.book)) + "  " +
                     (f.date.empty() ? std::string(10, ' ') : f.date.dmy()) + "  " +
                     (f.no ? console::TRANSFORM(f.no, "999") : std::string(3, ' ')) + "  " + f.description;
  if (f.hasAmount) line += "  " + trimBoth(console::TRANSFORM(f.amount, "99,99,99,999.99"));
  return line;
}

void SHOW_ERR(const std::vector<Finding>& findings) {
  using namespace console;
  auto& con = S().con();
  ScreenState keep(con, 8, 0, 24, 79);
  con.SETCOLOR("N/W");
  con.DISPBOX(8, 0, 16, 79, 1);
  Browse b = ui::ABROWSENEW();
  b.setBounds(9, 1, 15, 78);
  b.setColourSpec("N/W, W/N, W+/B, R+*/N, N/R+, B/W, W/B");
  b.setColSep(" \xB3 ");
  b.setHeadSep("\xCD\xD1\xCD");
  auto cargo = ui::arrayCargo(b);
  // The five values of a row must stay in the order of the columns added below, which pick them by
  // position starting at 1.
  for (const auto& f : findings)
    cargo->rows.push_back({Value(f.book.empty() ? std::string(5, ' ') : posting::RET_BOOK(f.book)),
                           Value(f.date.empty() ? std::string(10, ' ') : f.date.dmy()),
                           Value(f.no ? TRANSFORM(f.no, "999") : std::string(3, ' ')), Value(f.description),
                           Value(f.hasAmount ? TRANSFORM(f.amount, "99,99,99,999.99") : std::string(15, ' '))});
  b.addColumn(TBCOLUMNNEW("Book", ui::arrayColumn(cargo, 1)).width(5));
  b.addColumn(TBCOLUMNNEW("Date", ui::arrayColumn(cargo, 2)).width(10));
  b.addColumn(TBCOLUMNNEW("V.No", ui::arrayColumn(cargo, 3)).width(4));
  b.addColumn(TBCOLUMNNEW("Description", ui::arrayColumn(cargo, 4)).width(40));
  b.addColumn(TBCOLUMNNEW("Amt", ui::arrayColumn(cargo, 5)).width(15));
  b.goTop();
  ui::DISP_MESG("Press Esc To Exit");
  while (true) {
    b.forceStable();
    int key = con.INKEY(0);
    // Keys the browse handles itself, such as movement, go round the loop again; of the others,
    // Esc ends it and the rest are ignored.
    if (ui::STDMETH(b, key)) continue;
    if (key == K_ESC) break;
  }
  ui::DISP_MESG("");
}

void INTCHECK() {
  using namespace console;
  auto& con = S().con();
  SavedRegion all = con.SAVESCREEN();
  std::string oldColour = con.SETCOLOR();
  ui::PRINT_TITLE("** INTEGRITY CHECK IN PROGRESS **");
  ui::Gauge gauge = ui::GAUGENEW(9, 5, 11, 74, "W/B", "W+/B", cp437::SHADE_DARK);
  IntegrityObserver observer;
  observer.phase = [&](const std::string& phase, size_t) {
    // Padding to 40 columns wipes the remains of a longer earlier text: "Checking Ledger
    // File......" has 26 characters and gets 14 blanks.
    con.SAY(8, 10, phase + std::string(phase.size() < 40 ? 40 - phase.size() : 0, ' '));
    // Drops the fraction of the phase before, so the gauge is drawn afresh for the new one.
    gauge.fraction.reset();
    ui::GAUGEDISPLAY(gauge);
    con.refresh();
  };
  observer.step = [&](size_t done, size_t total) {
    ui::GAUGEUPDATE(gauge, static_cast<int64_t>(done), static_cast<int64_t>(total));
  };
  observer.unbalanced = [&](const Finding& f) {
    std::string keepColour = con.SETCOLOR("+W/R");
    con.DISPBOX(11, 1, 16, 78, 2);
    con.SAY(12, 2, "Book  V.Date     V.No       Amount  Description");
    con.SAY(14, 2, posting::RET_BOOK(f.book));
    con.SAY(14, 8, f.date.dmy());
    con.SAY(14, 19, TRANSFORM(f.no, "999"));
    con.SAY(14, 24, TRANSFORM(f.amount, "99,99,99,999"));
    con.SAY(14, 38, f.description);
    con.refresh();
    // Blanks columns 2 to 77, inside the box's borders, after the refresh has shown the finding,
    // so the next one is written on an empty row.
    con.SAY(14, 2, std::string(76, ' '));
    con.SETCOLOR(keepColour);
  };
  auto findings = runIntegrityCheck(observer);
  // The company is the menu's open company again, whatever the check did.
  const bool reopened = OPEN_FILES();
  con.RESTSCREEN(all);
  con.SETCOLOR(oldColour);
  // Tested after the files are reopened and the screen restored, so a failed check leaves the menu
  // in the same state as a successful one.
  if (!findings.ok()) {
    ALERT(con, findings.status().message());
    return;
  }
  if (!reopened) return;  // OPEN_FILES told why
  if (!findings->empty()) SHOW_ERR(*findings);
}

}  // namespace bahi::utilities
