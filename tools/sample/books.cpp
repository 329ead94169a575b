/*
 * Reads the open company's books by scanning its tables: balances as on a date, one account's
 * ledger as text, and the account with the largest number of postings. The readings share the
 * session's workspace; each selects its table, sets an order and positions itself first, so none
 * relies on where an earlier call stopped. Balances start from YROPBAL, add D amounts and subtract
 * the others. Account codes are matched as the tables return them, without trimming.
 */
#include "books.h"

#include <cstdio>
#include <map>

#include "engine/workspace.h"
#include "sample_internal.h"
#include "session/session.h"
#include "posting/posting.h"

namespace bahi::sample {

namespace {

std::string dmy(Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day(), d.month(), d.year());
  return buf;
}

}  // namespace

Result<std::vector<TrialBalanceLine>> trialBalance(Date date) {
  auto& ws = S().ws();
  const Date from = S().OCOMPANY.XFYFROM;
  // One pass over the postings in file order gathers every account's movement of the year up to
  // the date: the same sums as walking each account's rows by its tag, without a seek per account
  // and a read per row in key order.
  std::map<std::string, Decimal> moved;
  {
    BAHI_TRY(ws.DBSELECTAREA("Ledger"));
    engine::Table& l = *ws.current();
    BAHI_TRY(l.setOrder(""));
    BAHI_TRY(l.goTop());
    // Field positions are looked up once because the loop reads these fields row after row.
    const int act = l.fieldPos("ACT1"), vdate = l.fieldPos("VDATE"), drcr = l.fieldPos("DRCR"),
              amount = l.fieldPos("AMOUNT");
    while (!l.eof()) {
      const Date d = l.getDate(vdate);
      if (d >= from && d <= date) {
        Decimal& m = moved[l.getStr(act)];
        // With an opening of 100.00, a debit of 50.00 and a credit of 30.00 leave 20.00 here and a
        // balance of 120.00 below.
        m = l.getStr(drcr) == "D" ? m + l.getNum(amount) : m - l.getNum(amount);
      }
      BAHI_TRY(l.skip());
    }
  }
  BAHI_TRY(ws.DBSELECTAREA("Acmast"));
  engine::Table& a = *ws.current();
  BAHI_TRY(a.setOrder("GrpNo"));
  BAHI_TRY(a.goTop());
  std::vector<TrialBalanceLine> lines;
  while (!a.eof()) {
    TrialBalanceLine l;
    l.code = a.getStr("ACCODE");
    l.name = a.getStr("ACNAME");
    l.group = a.getStr("GRPNO");
    l.balance = a.getNum("YROPBAL");
    if (auto it = moved.find(l.code); it != moved.end()) l.balance = l.balance + it->second;
    if (!l.balance.isZero()) lines.push_back(std::move(l));
    BAHI_TRY(a.skip());
  }
  return lines;
}

Result<size_t> writeLedger(const std::string& account, std::ostream& out) {
  auto& ws = S().ws();
  const Date from = S().OCOMPANY.XFYFROM, to = S().OCOMPANY.XFYTO;
  BAHI_TRY(ws.DBSELECTAREA("Acmast"));
  engine::Table& a = *ws.current();
  BAHI_TRY(a.setOrder("AcCode"));
  // An unknown account is reported before anything is written to out.
  BAHI_TRY(a.seek(engine::Value(account), false));
  if (!a.found()) return Status(Code::NotFound, "no account " + trimCopy(account));
  Decimal running = a.getNum("YROPBAL");
  out << "Ledger of " << trimCopy(a.getStr("ACNAME")) << " (" << trimCopy(account) << ")\n";
  out << "Opening balance " << running.rescaled(2).toString() << "\n";
  BAHI_TRY(ws.DBSELECTAREA("Ledger"));
  engine::Table& l = *ws.current();
  BAHI_TRY(l.setOrder("Act1"));
  // The inexact seek lands on the account's first posting on or after the year's start, even when
  // none is dated that very day. It needs Act1 to order rows by account and then date.
  BAHI_TRY(l.seek(engine::Value(account + from.dtos()), true));
  size_t n = 0;
  std::string line;
  while (!l.eof() && l.getStr("ACT1") == account) {
    const Date d = l.getDate("VDATE");
    // Dates rise within one account, so the first row past the year ends the reading.
    if (d > to) break;
    const Decimal amount = l.getNum("AMOUNT");
    const bool debit = l.getStr("DRCR") == "D";
    running = debit ? running + amount : running - amount;
    line.clear();
    line += dmy(d);
    line += ' ';
    line += posting::RET_BOOK(l.getStr("BOOK"));
    line += ' ';
    line += std::to_string(l.getNum("VNO").truncated());
    line += ' ';
    line += l.getStr("ACT2");
    line += debit ? " Dr " : " Cr ";
    line += amount.rescaled(2).toString();
    line += ' ';
    line += running.rescaled(2).toString();
    line += '\n';
    out << line;
    ++n;
    BAHI_TRY(l.skip());
  }
  out << "Closing balance " << running.rescaled(2).toString() << "\n";
  return n;
}

Result<std::string> busiestAccount() {
  auto& ws = S().ws();
  const Date from = S().OCOMPANY.XFYFROM, to = S().OCOMPANY.XFYTO;
  BAHI_TRY(ws.DBSELECTAREA("Ledger"));
  engine::Table& l = *ws.current();
  BAHI_TRY(l.setOrder(""));
  BAHI_TRY(l.goTop());
  std::map<std::string, size_t> counts;
  while (!l.eof()) {
    const Date d = l.getDate("VDATE");
    if (d >= from && d <= to) ++counts[l.getStr("ACT1")];
    BAHI_TRY(l.skip());
  }
  std::string best;
  size_t most = 0;
  // The map runs in code order and only a larger count replaces the best, so among equal counts
  // the lowest code wins.
  for (const auto& [code, n] : counts)
    if (n > most) most = n, best = code;
  if (best.empty()) return Status(Code::NotFound, "the company has no postings");
  return best;
}

}  // namespace bahi::sample
