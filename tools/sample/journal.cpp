/*
 * Turns the open company's tables into one journal file. Group descriptions are gathered first,
 * because the pass over the accounts combines them with codes and names; that pass writes the
 * openings and also fills the map from which the voucher postings take their account names. The
 * text goes to a temporary file that takes the requested name only after it has been closed
 * without error.
 */
#include "journal.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>

#include "engine/workspace.h"
#include "sample_internal.h"
#include "session/session.h"

namespace bahi::sample {

namespace {

// Account names of the journal format end at two blanks or a tab, and brackets or parentheses at
// their start mean virtual postings: keep letters, digits and single blanks, and a few signs.
std::string cleanName(const std::string& s) {
  // Each run of other characters becomes one blank, and none is kept at the start or end: "M/S. A
  // (B)" gives "M/S. A B".
  std::string out;
  for (char ch : s) {
    // std::isalnum is undefined for negative values, which a plain char may hold.
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || ch == '&' || ch == '.' || ch == '-' || ch == '\'' || ch == '/') {
      out += ch;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string isoDate(Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return buf;
}

// Swaps blank padding for zeros, so "   12" becomes "00012"; a code longer than five characters
// stays whole.
std::string digits5(const std::string& code) {
  std::string t = trimCopy(code);
  return std::string(t.size() < 5 ? 5 - t.size() : 0, '0') + t;
}

}  // namespace

std::string journalAccountName(const std::string& groupDesc, const std::string& code, const std::string& name) {
  return cleanName(groupDesc) + ":" + digits5(code) + " " + cleanName(name);
}

Status exportJournal(const std::string& path) {
  auto& ws = S().ws();
  const Date from = S().OCOMPANY.XFYFROM;
  std::map<std::string, std::string> groups;    // group number: description
  std::map<std::string, std::string> accounts;  // code: journal name
  {
    BAHI_TRY(ws.DBSELECTAREA("Group"));
    engine::Table& g = *ws.current();
    BAHI_TRY(g.setOrder(""));
    BAHI_TRY(g.goTop());
    while (!g.eof()) {
      groups[trimCopy(g.getStr("GRPNO"))] = g.getStr("GRPDESC");
      BAHI_TRY(g.skip());
    }
  }
  // Writing beside the target keeps a half-written journal from ever standing under path.
  std::string tmp = path + ".part";
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  if (!out) return Status(Code::Io, "cannot write " + tmp);
  out << "; bahi books of " << trimCopy(S().OCOMPANY.XCONAME) << ", " << isoDate(S().OCOMPANY.XFYFROM) << " to "
      << isoDate(S().OCOMPANY.XFYTO) << "\n\n";
  {
    BAHI_TRY(ws.DBSELECTAREA("Acmast"));
    engine::Table& a = *ws.current();
    BAHI_TRY(a.setOrder("AcCode"));
    BAHI_TRY(a.goTop());
    out << isoDate(from) << " Opening balances\n";
    while (!a.eof()) {
      const std::string code = a.getStr("ACCODE");
      const std::string group = trimCopy(a.getStr("GRPNO"));
      auto g = groups.find(group);
      // The name is stored even when the opening is zero, since the account may still have
      // postings below.
      accounts[code] = journalAccountName(g == groups.end() ? "GROUP " + group : g->second, code, a.getStr("ACNAME"));
      Decimal opening = a.getNum("YROPBAL");
      if (!opening.isZero()) out << "    " << accounts[code] << "  " << opening.rescaled(2).toString() << "\n";
      BAHI_TRY(a.skip());
    }
    // Books whose openings do not net to zero still give a journal the tools accept.
    out << "    Opening difference\n\n";
  }
  BAHI_TRY(ws.DBSELECTAREA("Ledger"));
  engine::Table& l = *ws.current();
  // A new transaction starts whenever the key changes, so this order has to keep the rows of one
  // voucher together.
  BAHI_TRY(l.setOrder("VNo"));
  BAHI_TRY(l.goTop());
  std::string lastKey;
  while (!l.eof()) {
    const Date d = l.getDate("VDATE");
    if (d >= from) {
      const std::string book = l.getStr("BOOK");
      const int64_t no = l.getNum("VNO").truncated();
      // The date has a fixed form between book and number: book S, 5 April 2026, number 12 gives
      // "S2026-04-0512".
      std::string key = book + isoDate(d) + std::to_string(no);
      if (key != lastKey) {
        if (!lastKey.empty()) out << "\n";
        out << isoDate(d) << " (" << book << no << ") Voucher " << book << "/" << no << "\n";
        lastKey = key;
      }
      const std::string act = l.getStr("ACT1");
      auto it = accounts.find(act);
      const std::string name = it != accounts.end() ? it->second : "UNKNOWN:" + digits5(act);
      Decimal amount = l.getNum("AMOUNT").rescaled(2);
      // The journal marks credits by sign: 118.00 stays positive for D and becomes -118.00
      // otherwise.
      if (trimCopy(l.getStr("DRCR")) != "D") amount = -amount;
      out << "    " << name << "  " << amount.toString() << "\n";
    }
    BAHI_TRY(l.skip());
  }
  if (!lastKey.empty()) out << "\n";
  // Closing flushes the buffer, so the check after it also catches a write that fails only at the
  // end.
  out.close();
  if (!out) return Status(Code::Io, "cannot write " + tmp);
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return Status(Code::Io, "cannot rename " + tmp + " to " + path);
  return OkStatus();
}

}  // namespace bahi::sample
