/*
 * Rebuilds the ledger postings of the receipt, payment and journal books from the voucher lines in
 * RPDee. For one book, the year's postings are collected and removed, then the lines are read in
 * voucher order and each voucher's postings are appended anew, with clearing dates carried over
 * through a map. repostBooks runs the ticked books under the company lock and then recomputes
 * balances, which the single-book functions leave stale. REPOST is the screen around it and opens
 * the company's files again at the end.
 */
#include "utilities/repost.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "base/text.h"
#include "console/toolkit.h"
#include "engine/table.h"
#include "posting/posting.h"
#include "posting/recompute.h"
#include "session/session.h"
#include "store/company_files.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "store/books_alone.h"

namespace bahi::utilities {

using engine::Table;
using engine::Value;

namespace {

Table& area(const char* alias) {
  Table* t = S().ws().area(alias);
  if (!t) throw std::logic_error(std::string("the table ") + alias + " is not open");
  return *t;
}

// One ledger row to be written: `side` is the side of act1, and act2 is the account it is posted
// against.
struct NewPosting {
  std::string act1, act2;
  char side;
  Decimal amount;
};

// A voucher's lines as RPDee holds them.
struct Line {
  std::string bankCash, account;
  char side;
  Decimal amount;
};

// The postings a voucher's lines make (see the file comment of repost.h).
std::vector<NewPosting> postingsOf(char book, const std::vector<Line>& lines) {
  std::vector<NewPosting> out;
  if (book == 'A' || book == 'B') {
    for (const auto& l : lines) {
      if (l.amount.isZero()) continue;
      // Each line makes a mirrored pair. A line of 500 in book A gives the bank or cash account D
      // 500 and the account C 500; in book B the two sides are exchanged.
      const char bankSide = book == 'A' ? 'D' : 'C';
      out.push_back({l.bankCash, l.account, bankSide, l.amount});
      out.push_back({l.account, l.bankCash, bankSide == 'D' ? 'C' : 'D', l.amount});
    }
    return out;
  }
  // Journal: the lines of each account netted (debit positive), in the order the accounts first
  // appear; the first line's account is the counter-account of every other.
  if (lines.empty()) return out;
  // A vector searched line by line, not a map, because a map would lose the order of first
  // appearance.
  std::vector<std::pair<std::string, Decimal>> net;
  for (const auto& l : lines) {
    const Decimal signedAmount = l.side == 'C' ? -l.amount : l.amount;
    auto it = std::find_if(net.begin(), net.end(), [&](const auto& n) { return n.first == l.account; });
    if (it == net.end()) net.emplace_back(l.account, signedAmount);
    else it->second += signedAmount;
  }
  const std::string counter = lines.front().account;
  for (const auto& [account, amount] : net) {
    // The counter-account gets its rows only as mirrors of the others. Lines X D 100, Y C 60, Z C
    // 40 give Y C 60 with X D 60, then Z C 40 with X D 40, so X still totals D 100. An account
    // whose lines cancel out gets no row.
    if (account == counter || amount.isZero()) continue;
    const char side = amount.isNegative() ? 'C' : 'D';
    const Decimal a = amount.isNegative() ? -amount : amount;
    out.push_back({account, counter, side, a});
    out.push_back({counter, account, side == 'D' ? 'C' : 'D', a});
  }
  return out;
}

// Works on the open Ledger and RPDee tables and needs the company held alone. A failure part way
// returns at once, and nothing here puts back the rows already removed.
Result<RepostResult> repostBook(char book) {
  const TCompany& c = S().OCOMPANY;
  Table& ledger = area("Ledger");
  Table& lines = area("RPDee");
  RepostResult result;
  const std::string from = std::string(1, book) + c.XFYFROM.dtos();

  // The book's postings of the year, and the clearing dates they carry.
  std::map<std::pair<std::string, std::string>, Date> cleared;  // (voucher key, ACT1) -> CLDATE
  // Record numbers are gathered first and the rows removed in a second pass, so the walk along the
  // VNo order never steps from a row that has just been removed.
  std::vector<uint32_t> old;
  {
    BAHI_TRY(ledger.setOrder("VNo"));
    BAHI_TRY(ledger.seek(Value(from), true));
    const int fBook = ledger.fieldPos("BOOK"), fDate = ledger.fieldPos("VDATE"), fNo = ledger.fieldPos("VNO"),
              fAct1 = ledger.fieldPos("ACT1"), fClear = ledger.fieldPos("CLDATE");
    while (!ledger.eof() && ledger.getStr(fBook) == std::string(1, book)) {
      const Date d = ledger.getDate(fDate);
      // Within a book the order runs by date, so the first date past the year's end finishes the
      // scan.
      if (d > c.XFYTO) break;
      old.push_back(ledger.recNo());
      const Date cl = ledger.getDate(fClear);
      if (!cl.empty()) {
        posting::VoucherKey key{book, d, static_cast<int>(ledger.getNum(fNo).truncated())};
        // emplace keeps the first date found when a voucher has several cleared rows for one
        // account.
        cleared.emplace(std::make_pair(key.text(), ledger.getStr(fAct1)), cl);
      }
      BAHI_TRY(ledger.skip());
    }
  }
  for (uint32_t r : old) {
    BAHI_TRY(ledger.goTo(r));
    BAHI_TRY(ledger.lockRecord(r));
    // The result is held until the record is unlocked; returning on it straight away would leave
    // the lock in place.
    Status st = ledger.remove();
    ignoreFailure(ledger.unlockRecord(r), "the record is let go whether or not the removal was written");
    BAHI_TRY(st);
  }
  result.removed = old.size();

  // The postings made again, voucher by voucher.
  BAHI_TRY(lines.setOrder("VNo"));
  BAHI_TRY(lines.seek(Value(from), true));
  const int fBook = lines.fieldPos("BOOK"), fDate = lines.fieldPos("VDATE"), fNo = lines.fieldPos("VNO"),
            fBank = lines.fieldPos("BANKCASH"), fAcc = lines.fieldPos("ACCODE"), fAmt = lines.fieldPos("AMOUNT"),
            fSide = lines.fieldPos("DRCR");
  std::vector<Line> voucher;
  posting::VoucherKey key;
  // Writes the postings of the voucher gathered so far under `key`, so it must run before `key`
  // moves on to the next voucher.
  auto flush = [&]() -> Status {
    if (voucher.empty()) return OkStatus();
    for (const auto& p : postingsOf(book, voucher)) {
      BAHI_TRY(ledger.append());
      BAHI_TRY(ledger.put("BOOK", Value(std::string(1, book))));
      BAHI_TRY(ledger.put("VDATE", Value(key.date)));
      BAHI_TRY(ledger.put("VNO", Value(key.no)));
      BAHI_TRY(ledger.put("ACT1", Value(p.act1)));
      BAHI_TRY(ledger.put("ACT2", Value(p.act2)));
      BAHI_TRY(ledger.put("DRCR", Value(std::string(1, p.side))));
      BAHI_TRY(ledger.put("AMOUNT", Value(p.amount.rescaled(2))));
      BAHI_TRY(ledger.put("BALAMT", Value(p.amount.rescaled(2))));
      // The lookup uses the account code as padded from the voucher line, so it must be spelled as
      // the ledger's ACT1 was read.
      if (auto it = cleared.find({key.text(), p.act1}); it != cleared.end()) BAHI_TRY(ledger.put("CLDATE", Value(it->second)));
      BAHI_TRY(ledger.unlockAll());
      ++result.made;
    }
    voucher.clear();
    return OkStatus();
  };
  while (!lines.eof() && lines.getStr(fBook) == std::string(1, book)) {
    const Date d = lines.getDate(fDate);
    if (d > c.XFYTO) break;
    const int no = static_cast<int>(lines.getNum(fNo).truncated());
    // A change of date or number ends a voucher. This relies on the VNo order keeping a voucher's
    // lines together.
    if (!voucher.empty() && (d != key.date || no != key.no)) BAHI_TRY(flush());
    key = posting::VoucherKey{book, d, no};
    // Codes are padded to five positions so that the same account compares equal when journal
    // lines are netted. A side other than "C" counts as debit.
    voucher.push_back({padRight(lines.getStr(fBank), 5), padRight(lines.getStr(fAcc), 5),
                       lines.getStr(fSide) == "C" ? 'C' : 'D', lines.getNum(fAmt)});
    BAHI_TRY(lines.skip());
  }
  // The last voucher has no following line to trigger its writing.
  BAHI_TRY(flush());
  return result;
}

}  // namespace

Result<RepostResult> REPOST_RCPT() { return repostBook('A'); }
Result<RepostResult> REPOST_PYMT() { return repostBook('B'); }
Result<RepostResult> REPOST_JRNL() { return repostBook('J'); }

Result<RepostResult> repostBooks(const RepostBooks& books) {
  RepostResult total;
  // The first failure leaves the block, so later books, the recomputation and the commit are
  // skipped and the caller gets the failure instead of counts.
  BAHI_TRY(withBooksAlone([&]() -> Status {
    for (auto [wanted, run] : {std::pair{books.receipts, &REPOST_RCPT}, std::pair{books.payments, &REPOST_PYMT},
                               std::pair{books.journals, &REPOST_JRNL}}) {
      if (!wanted) continue;
      BAHI_ASSIGN_OR_RETURN(RepostResult r, run());
      total.removed += r.removed;
      total.made += r.made;
    }
    // Balances, running balances and open amounts from the rows as they are now.
    BAHI_TRY(posting::recomputeAll().status());
    return S().ws().DBCOMMITALL();
  }));
  return total;
}

void REPOST() {
  using namespace console;
  auto& con = S().con();
  SavedRegion all = con.SAVESCREEN();
  std::string oldColour = con.SETCOLOR();
  ui::DEE_SCR("RE-POSTING");
  RepostBooks books;
  GetList form(con);
  const std::string& colour = S().OCOMPANY.XCHECKCOLOR;
  form.checkBox(14, 10, books.receipts, "Receipt Entry", colour);
  form.checkBox(15, 10, books.payments, "Payment Entry", colour);
  form.checkBox(16, 10, books.journals, "Journal Entry", colour);
  READMODAL(form);
  // Esc is tested first, so the save question is not asked after it. With no box ticked the
  // question still appears, but nothing is run.
  if (con.LASTKEY() != K_ESC && ui::SAVE_RECORD() == 1 && (books.receipts || books.payments || books.journals)) {
    ui::DISP_MESG("Re-Posting In Progress");
    con.refresh();
    auto done = repostBooks(books);
    ui::DISP_MESG("");
    // The files are opened again whether or not the re-posting succeeded, because repostBooks
    // leaves the tables closed. Success is announced only if this worked too.
    const bool reopened = OPEN_FILES();
    if (!done.ok()) ALERT(con, done.status().message());
    else if (reopened) ALERT(con, "Re-Posting Is Over");
  }
  con.RESTSCREEN(all);
  con.SETCOLOR(oldColour);
}

}  // namespace bahi::utilities
