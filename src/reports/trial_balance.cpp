// The books as the trial balance and the group reports read them: accounts, group names, the
// postings summed per account, and the rows of the four reports. The printed pages, the screens
// and the registry are in trial_balance_print.cpp, the workbook in excel_tb.cpp.
#include "reports/trial_balance.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "base/text.h"
#include "engine/table.h"
#include "session/session.h"
#include "ui/values.h"
#include "posting/save_log.h"

namespace bahi::reports {

namespace {

const Decimal kZero = Decimal::fromUnits(0, 2);

Status notOpen(const char* alias) { return Status(Code::NotFound, std::string("The ") + alias + " table is not open."); }

// ---------------------------------------------------------------- accounts and groups

struct Account {
  std::string code, name, group;
  Decimal opening, current, previous;  // YROPBAL, CURBAL, PREYRBAL
};

// The accounts in tag GrpNo order (group, then name); with `group` given only that group's.
Result<std::vector<Account>> readAccounts(const std::string& group = {}) {
  ui::AliasScope scope("Acmast");
  if (!scope) return notOpen("Acmast");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("GrpNo"));
  if (group.empty())
    BAHI_TRY(t.goTop());
  else
    BAHI_TRY(t.seek(engine::Value(group), true));
  const int pc = t.fieldPos("ACCODE"), pn = t.fieldPos("ACNAME"), pg = t.fieldPos("GRPNO"), po = t.fieldPos("YROPBAL"),
            pb = t.fieldPos("CURBAL"), pp = t.fieldPos("PREYRBAL");
  if (!pc || !pn || !pg || !po || !pb || !pp) return Status(Code::Invalid, "The Acmast table lacks a field of the balances.");
  std::vector<Account> out;
  while (!t.eof()) {
    if (!group.empty() && t.rawField(pg) != group) break;
    out.push_back({std::string(t.rawField(pc)), std::string(t.rawField(pn)), std::string(t.rawField(pg)), t.getNum(po),
                   t.getNum(pb), t.getNum(pp)});
    BAHI_TRY(t.skip(1));
  }
  return out;
}

// GRPNO -> GRPDESC (as stored) of every group.
Result<std::map<std::string, std::string>> readGroupNames() {
  ui::AliasScope scope("Group");
  if (!scope) return notOpen("Group");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("GrpNo"));
  BAHI_TRY(t.goTop());
  const int pg = t.fieldPos("GRPNO"), pd = t.fieldPos("GRPDESC");
  if (!pg || !pd) return Status(Code::Invalid, "The Group table lacks GRPNO or GRPDESC.");
  std::map<std::string, std::string> out;
  while (!t.eof()) {
    out.emplace(std::string(t.rawField(pg)), std::string(t.rawField(pd)));
    BAHI_TRY(t.skip(1));
  }
  return out;
}

// The description of a group, or blanks of its width for a code the master does not hold (an
// account may name a group that was deleted).
std::string groupName(const std::map<std::string, std::string>& names, const std::string& code) {
  auto it = names.find(code);
  return it != names.end() ? it->second : std::string(30, ' ');
}

// A group code as typed, in the form the tables hold it: three characters.
std::string groupKey(const std::string& code) { return padRight(trimRight(code), 3); }

// ---------------------------------------------------------------- postings summed per account

// Accounts by their code as stored. A code of digits right-aligned in its field, as the masters
// write them, goes straight to a slot by its number: a hash look-up for each of millions of
// posting rows costs more than the rest of the pass.
class CodeSlots {
 public:
  // The slot of the code, made when new.
  size_t add(std::string_view code) {
    if (const int n = number(code); n >= 0) {
      if (static_cast<size_t>(n) >= byNumber_.size()) byNumber_.resize(static_cast<size_t>(n) + 1, kNone);
      if (byNumber_[static_cast<size_t>(n)] == kNone) byNumber_[static_cast<size_t>(n)] = count_++;
      return byNumber_[static_cast<size_t>(n)];
    }
    auto [it, made] = other_.try_emplace(std::string(code), count_);
    if (made) ++count_;
    return it->second;
  }
  // The slot of the code, or kNone.
  size_t find(std::string_view code) const {
    if (const int n = number(code); n >= 0)
      return static_cast<size_t>(n) < byNumber_.size() ? byNumber_[static_cast<size_t>(n)] : kNone;
    auto it = other_.find(std::string(code));
    return it == other_.end() ? kNone : it->second;
  }
  size_t size() const { return count_; }
  static constexpr size_t kNone = SIZE_MAX;

 private:
  // Blanks, then digits without a leading zero (five characters at most): the number; else -1.
  static int number(std::string_view code) {
    size_t i = code.find_first_not_of(' ');
    if (i == std::string_view::npos || code.size() > 5 || (code[i] == '0' && i + 1 != code.size())) return -1;
    int n = 0;
    for (; i < code.size(); ++i) {
      if (code[i] < '0' || code[i] > '9') return -1;
      n = n * 10 + (code[i] - '0');
    }
    return n;
  }
  std::vector<size_t> byNumber_;
  std::unordered_map<std::string, size_t> other_;
  size_t count_ = 0;
};

// An account's postings from XFYFROM to the period's last day: those dated before the period's
// first day, and the period's debits and credits.
struct Sums {
  Decimal before = kZero, debit = kZero, credit = kZero;
};

// What a posting row counts for, from its stored date (yyyymmdd; the text compares as the date
// does, blanks before every date).
struct DateWindow {
  std::string first, from, to;  // XFYFROM, the period's first day (not before XFYFROM), its last
  DateWindow(Date yearStart, Date periodFrom, Date periodTo)
      : first(yearStart.dtos()), from(std::max(periodFrom, yearStart).dtos()), to(periodTo.dtos()) {}
};

inline void tally(Sums& s, std::string_view date, std::string_view side, const Decimal& amount, const DateWindow& w) {
  if (date < w.from) s.before += side == "D" ? amount : -amount;
  else if (side == "D") s.debit += amount;
  else s.credit += amount;
}

struct LedgerFields {
  int act = 0, date = 0, side = 0, amount = 0;
};

Result<LedgerFields> ledgerFields(engine::Table& t) {
  LedgerFields f{t.fieldPos("ACT1"), t.fieldPos("VDATE"), t.fieldPos("DRCR"), t.fieldPos("AMOUNT")};
  if (!f.act || !f.date || !f.side || !f.amount) return Status(Code::Invalid, "The Ledger table lacks a field of the postings.");
  return f;
}

// Each account's rows in tag Act1 (account, date), from XFYFROM to the last day. Gives up (false)
// once more than `budget` rows were read.
Result<bool> sumByAccount(engine::Table& t, const CodeSlots& slots, const std::vector<std::string>& codes,
                          const DateWindow& w, size_t budget, std::vector<Sums>& sums) {
  BAHI_ASSIGN_OR_RETURN(LedgerFields f, ledgerFields(t));
  BAHI_TRY(t.setOrder("Act1"));
  std::vector<bool> done(slots.size(), false);
  size_t read = 0;
  for (const std::string& code : codes) {
    const size_t slot = slots.find(code);
    if (done[slot]) continue;
    done[slot] = true;
    BAHI_TRY(t.seek(engine::Value(code + w.first), true));
    while (!t.eof() && t.rawField(f.act) == code) {
      if (++read > budget) return false;
      const std::string_view date = t.rawField(f.date);
      if (date > w.to) break;
      tally(sums[slot], date, t.rawField(f.side), t.getNum(f.amount), w);
      BAHI_TRY(t.skip(1));
    }
  }
  return true;
}

// One pass over the posting file in record order.
Status sumInOnePass(engine::Table& t, const CodeSlots& slots, const DateWindow& w, std::vector<Sums>& sums) {
  BAHI_ASSIGN_OR_RETURN(LedgerFields f, ledgerFields(t));
  BAHI_TRY(t.setOrder(""));
  BAHI_TRY(t.goTop());
  while (!t.eof()) {
    const std::string_view date = t.rawField(f.date);
    if (date >= w.first && date <= w.to) {
      if (const size_t slot = slots.find(t.rawField(f.act)); slot != CodeSlots::kNone)
        tally(sums[slot], date, t.rawField(f.side), t.getNum(f.amount), w);
    }
    BAHI_TRY(t.skip(1));
  }
  return OkStatus();
}

// The sums of each account given (codes as stored), in their order.
//
// Reading a row through the index costs many times what reading it in a pass over the file does
// (on 100,000 vouchers the walk of every account took four times the user time and three times the
// memory of one pass), so Auto walks by account only while the accounts own a small share of the
// rows: once it has read a sixty-fourth of the file it starts again with one pass.
Result<std::vector<Sums>> sumPostings(const std::vector<std::string>& codes, Date from, Date to, LedgerWalk walk) {
  CodeSlots slots;
  std::vector<size_t> slotOf;
  slotOf.reserve(codes.size());
  for (const std::string& c : codes) slotOf.push_back(slots.add(c));
  std::vector<Sums> bySlot(slots.size());
  const DateWindow window(S().OCOMPANY.XFYFROM, from, to);
  if (!codes.empty() && !(to < S().OCOMPANY.XFYFROM)) {
    ui::AliasScope scope("Ledger");
    if (!scope) return notOpen("Ledger");
    engine::Table& t = *scope.table();
    bool summed = false;
    if (walk != LedgerWalk::OnePass) {
      BAHI_ASSIGN_OR_RETURN(uint32_t rows, t.lastRec());
      const size_t budget = walk == LedgerWalk::ByAccount ? SIZE_MAX : std::max<size_t>(rows / 64, 16);
      BAHI_ASSIGN_OR_RETURN(summed, sumByAccount(t, slots, codes, window, budget, bySlot));
      if (!summed) bySlot.assign(slots.size(), Sums{});
    }
    if (!summed) BAHI_TRY(sumInOnePass(t, slots, window, bySlot));
  }
  std::vector<Sums> out;
  out.reserve(codes.size());
  for (size_t s : slotOf) out.push_back(bySlot[s]);
  return out;
}

PeriodFigures figuresOf(const Decimal& yearOpening, const Sums& s) {
  PeriodFigures f;
  f.opening = (yearOpening + s.before).rescaled(2);
  f.debit = s.debit.rescaled(2);
  f.credit = s.credit.rescaled(2);
  f.closing = f.opening + f.debit - f.credit;
  return f;
}

std::vector<std::string> codesOf(const std::vector<Account>& accounts) {
  std::vector<std::string> codes;
  codes.reserve(accounts.size());
  for (const Account& a : accounts) codes.push_back(a.code);
  return codes;
}

// The opening balances of accounts by code (0 for a code the master does not hold).
Result<std::vector<Decimal>> yearOpenings(const std::vector<std::string>& codes) {
  ui::AliasScope scope("Acmast");
  if (!scope) return notOpen("Acmast");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("AcCode"));
  std::vector<Decimal> out;
  for (const std::string& code : codes) {
    BAHI_TRY(t.seek(engine::Value(code), false));
    out.push_back(t.found() && t.getStr("ACCODE") == code ? t.getNum("YROPBAL") : kZero);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- balances from the ledger

PeriodFigures& PeriodFigures::operator+=(const PeriodFigures& o) {
  opening += o.opening;
  debit += o.debit;
  credit += o.credit;
  closing += o.closing;
  return *this;
}

Result<std::vector<PeriodFigures>> periodFigures(const std::vector<std::string>& accounts, Date from, Date to,
                                                 LedgerWalk walk) {
  std::vector<std::string> codes;
  for (const std::string& a : accounts) codes.push_back(padRight(a, 5));
  BAHI_ASSIGN_OR_RETURN(std::vector<Decimal> openings, yearOpenings(codes));
  BAHI_ASSIGN_OR_RETURN(std::vector<Sums> sums, sumPostings(codes, from, to, walk));
  std::vector<PeriodFigures> out;
  for (size_t i = 0; i < codes.size(); ++i) out.push_back(figuresOf(openings[i], sums[i]));
  return out;
}

Result<Decimal> RET_CLBAL(const std::string& account, Date date) {
  BAHI_ASSIGN_OR_RETURN(PeriodFigures f, RET_DETCLBAL(account, S().OCOMPANY.XFYFROM, date));
  return f.closing;
}

Result<PeriodFigures> RET_DETCLBAL(const std::string& account, Date from, Date to) {
  BAHI_ASSIGN_OR_RETURN(std::vector<PeriodFigures> f, periodFigures({account}, from, to));
  return f.front();
}

Status GET_PRBAL(const std::string& account, Date from, Date to, Decimal& debit, Decimal& credit) {
  BAHI_ASSIGN_OR_RETURN(PeriodFigures f, RET_DETCLBAL(account, from, to));
  debit = f.debit;
  credit = f.credit;
  return OkStatus();
}

// ---------------------------------------------------------------- the trial balance

Result<TrialBalance> trialBalanceRows(const TbOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  BAHI_ASSIGN_OR_RETURN(auto names, readGroupNames());
  BAHI_ASSIGN_OR_RETURN(std::vector<Account> accounts, readAccounts());
  std::vector<Sums> sums;
  if (o.mode == TbMode::AsOnDate) {
    // Every account: their rows are the whole file.
    BAHI_ASSIGN_OR_RETURN(sums, sumPostings(codesOf(accounts), S().OCOMPANY.XFYFROM, o.date, LedgerWalk::OnePass));
  }
  TrialBalance tb;
  tb.openingSum = tb.currentSum = kZero;
  for (size_t i = 0; i < accounts.size(); ++i) {
    const Account& a = accounts[i];
    // The differences are over every account, printed or not.
    tb.openingSum += a.opening;
    tb.currentSum += a.current;
    Decimal balance = o.mode == TbMode::UpToDate ? a.current
                      : o.mode == TbMode::Opening ? a.opening
                                                  : figuresOf(a.opening, sums[i]).closing;
    balance = balance.rescaled(2);
    if (balance.isZero()) continue;
    if (tb.groups.empty() || tb.groups.back().code != a.group) tb.groups.push_back({a.group, groupName(names, a.group), {}});
    tb.groups.back().lines.push_back({a.code, a.name, balance, a.previous.rescaled(2)});
  }
  tb.openingSum = tb.openingSum.rescaled(2);
  tb.currentSum = tb.currentSum.rescaled(2);
  return tb;
}

// ---------------------------------------------------------------- the detailed trial balance

Result<DetailedTrialBalance> detailedTrialBalanceRows(const DetailedOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  BAHI_ASSIGN_OR_RETURN(auto names, readGroupNames());
  BAHI_ASSIGN_OR_RETURN(std::vector<Account> accounts, readAccounts());
  BAHI_ASSIGN_OR_RETURN(std::vector<Sums> sums, sumPostings(codesOf(accounts), o.from, o.to, LedgerWalk::OnePass));
  DetailedTrialBalance tb;
  tb.grand = {kZero, kZero, kZero, kZero};
  for (size_t i = 0; i < accounts.size(); ++i) {
    const Account& a = accounts[i];
    const PeriodFigures f = figuresOf(a.opening, sums[i]);
    if (f.allZero()) continue;
    if (tb.groups.empty() || tb.groups.back().code != a.group)
      tb.groups.push_back({a.group, groupName(names, a.group), {}, {kZero, kZero, kZero, kZero}});
    tb.groups.back().lines.push_back({a.code, a.name, f});
    tb.groups.back().total += f;
    tb.grand += f;
  }
  return tb;
}

// ---------------------------------------------------------------- group report I

Result<std::vector<GroupReportGroup>> groupReportRows(const GroupReportOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  BAHI_ASSIGN_OR_RETURN(auto names, readGroupNames());
  // Every picked group's accounts first, so that their postings are summed in one go.
  std::vector<std::vector<Account>> accounts;
  std::vector<std::string> codes;
  for (const std::string& picked : o.groups) {
    const std::string code = groupKey(picked);
    if (!names.count(code)) return Status(Code::Invalid, std::string(kUndefinedGroup) + " " + trimBoth(picked));
    BAHI_ASSIGN_OR_RETURN(std::vector<Account> those, readAccounts(code));
    for (const Account& a : those) codes.push_back(a.code);
    accounts.push_back(std::move(those));
  }
  std::vector<Sums> sums;
  if (o.selection == GroupSelection::PastDate) {
    BAHI_ASSIGN_OR_RETURN(sums, sumPostings(codes, S().OCOMPANY.XFYFROM, o.date, LedgerWalk::Auto));
  } else if (o.selection == GroupSelection::Periodical) {
    BAHI_ASSIGN_OR_RETURN(sums, sumPostings(codes, o.from, o.to, LedgerWalk::Auto));
  }
  std::vector<GroupReportGroup> out;
  size_t next = 0;  // the first account of the group in `codes` and `sums`
  for (size_t gi = 0; gi < o.groups.size(); ++gi) {
    const std::string code = groupKey(o.groups[gi]);
    GroupReportGroup g{code, names[code], {}, {}};
    for (const Account& a : accounts[gi]) {
      const size_t i = next++;
      GroupReportLine l{a.name, kZero, kZero, kZero};
      if (o.selection == GroupSelection::Periodical) {
        const PeriodFigures f = figuresOf(a.opening, sums[i]);
        if (f.debit.isZero() && f.credit.isZero()) continue;
        l.debit = f.debit;
        l.credit = f.credit;
        g.total.debit += f.debit;
        g.total.credit += f.credit;
      } else {
        l.balance = (o.selection == GroupSelection::Today ? a.current : figuresOf(a.opening, sums[i]).closing).rescaled(2);
        if (l.balance.isZero()) continue;
        if (l.balance.isNegative()) g.total.credit -= l.balance;
        else g.total.debit += l.balance;
      }
      g.lines.push_back(std::move(l));
    }
    out.push_back(std::move(g));
  }
  return out;
}

// ---------------------------------------------------------------- group report II

Result<GroupPeriodReport> groupPeriodRows(const GroupPeriodOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  BAHI_ASSIGN_OR_RETURN(auto names, readGroupNames());
  const std::string code = groupKey(o.group);
  auto known = names.find(code);
  if (trimBoth(o.group).empty() || known == names.end()) return Status(Code::Invalid, kUndefinedGroup);
  BAHI_ASSIGN_OR_RETURN(std::vector<Account> accounts, readAccounts(code));
  BAHI_ASSIGN_OR_RETURN(std::vector<Sums> sums, sumPostings(codesOf(accounts), o.from, o.to, LedgerWalk::Auto));
  GroupPeriodReport r;
  r.name = known->second;
  r.grand = {kZero, kZero, kZero, kZero};
  for (size_t i = 0; i < accounts.size(); ++i) {
    const PeriodFigures f = figuresOf(accounts[i].opening, sums[i]);
    if (f.allZero()) continue;
    r.lines.push_back({accounts[i].code, accounts[i].name, f});
    r.grand += f;
  }
  return r;
}

}  // namespace bahi::reports
