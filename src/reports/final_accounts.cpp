// The books as the final accounts read them, the group lines and their consolidation, and the
// figures of each statement. The printed pages are in final_accounts_print.cpp, the screens and
// the registry in final_accounts_menu.cpp.
#include "reports/final_accounts.h"

#include <unordered_map>

#include "base/text.h"
#include "engine/table.h"
#include "posting/posting.h"
#include "session/session.h"
#include "ui/values.h"
#include "posting/save_log.h"

namespace bahi::reports {

namespace {

// Sums start with two decimals, the same scale to which the balances are brought when they are
// read.
const Decimal kZero = Decimal::fromUnits(0, 2);

Status notOpen(const char* alias) { return Status(Code::NotFound, std::string("The ") + alias + " table is not open."); }

// The class of a group or account is the first character of its group code, so "301" belongs to
// class 3. An empty code gives a blank, which matches none of the digit classes.
char classOf(const std::string& code) { return code.empty() ? ' ' : code[0]; }
std::string trimmed(const std::string& code) { return trimBoth(code); }

// The groups are read in code order, and CONSOLIDATE relies on that: a major group such as "30"
// has to come before "301" and "302". Codes keep their padding, because they are compared whole
// with the group code of an account.
Status readGroups(std::vector<FinalGroup>& out) {
  ui::AliasScope scope("Group");
  if (!scope) return notOpen("Group");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("GrpNo"));
  BAHI_TRY(t.goTop());
  const int pc = t.fieldPos("GRPNO"), pd = t.fieldPos("GRPDESC");
  if (!pc || !pd) return Status(Code::Invalid, "The Group table lacks GRPNO or GRPDESC.");
  while (!t.eof()) {
    // The fields are copied into strings, since moving to the next record may change the buffer
    // they were read from.
    out.push_back({std::string(t.rawField(pc)), std::string(t.rawField(pd))});
    BAHI_TRY(t.skip(1));
  }
  return OkStatus();
}

// The mode picks the starting figure. Up to date takes the current balance as it stands; otherwise
// the year's opening balance is taken, and readFinalBooks adds the postings to it.
Status readAccounts(BalanceMode mode, std::vector<FinalAccount>& out) {
  ui::AliasScope scope("Acmast");
  if (!scope) return notOpen("Acmast");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("GrpNo"));
  BAHI_TRY(t.goTop());
  const int pc = t.fieldPos("ACCODE"), pn = t.fieldPos("ACNAME"), pg = t.fieldPos("GRPNO"),
            pb = t.fieldPos(mode == BalanceMode::UpToDate ? "CURBAL" : "YROPBAL");
  if (!pc || !pn || !pg || !pb) return Status(Code::Invalid, "The Acmast table lacks a field of the accounts.");
  while (!t.eof()) {
    out.push_back({std::string(t.rawField(pc)), std::string(t.rawField(pn)), std::string(t.rawField(pg)),
                   t.getNum(pb).rescaled(2)});
    BAHI_TRY(t.skip(1));
  }
  return OkStatus();
}

// Adds to each account its postings from XFYFROM up to `date`, in one pass over the Ledger in
// record order: on a large company this is one sequential read instead of a walk of the index per
// account. Rows dated before the year are in YROPBAL already.
Status addPostings(std::vector<FinalAccount>& accounts, Date date) {
  ui::AliasScope scope("Ledger");
  if (!scope) return notOpen("Ledger");
  engine::Table& t = *scope.table();
  // The keys are views into the account codes, so the vector must not grow and no code may change
  // while the map is in use. Only the balances are altered below. If a code occurs twice, its
  // postings go to the first account.
  std::unordered_map<std::string_view, size_t> byCode;
  byCode.reserve(accounts.size());
  for (size_t i = 0; i < accounts.size(); ++i) byCode.emplace(accounts[i].code, i);
  // As texts in year, month, day order the dates compare correctly character by character:
  // "20240331" comes before "20240401". Both end dates are included.
  const std::string from = S().OCOMPANY.XFYFROM.dtos(), to = date.dtos();
  BAHI_TRY(t.setOrder(""));
  BAHI_TRY(t.goTop());
  const int pa = t.fieldPos("ACT1"), pd = t.fieldPos("VDATE"), pc = t.fieldPos("DRCR"), pm = t.fieldPos("AMOUNT");
  if (!pa || !pd || !pc || !pm) return Status(Code::Invalid, "The Ledger table lacks a field of the postings.");
  // Sums in whole paise, one Decimal per account at the end.
  std::vector<int64_t> sums(accounts.size(), 0);
  while (!t.eof()) {
    const std::string_view day = t.rawField(pd);
    if (day >= from && day <= to) {
      // The code is matched at its full field width, padding included. A posting whose account is
      // not among those read is passed over.
      if (auto it = byCode.find(t.rawField(pa)); it != byCode.end()) {
        const int64_t units = t.getNum(pm).rescaled(2).units();
        // A debit of 125.50 adds 12550 and a credit of 125.50 takes away 12550. Any mark other
        // than "D" counts as a credit.
        sums[it->second] += t.rawField(pc) == "D" ? units : -units;
      }
    }
    BAHI_TRY(t.skip(1));
  }
  for (size_t i = 0; i < accounts.size(); ++i) accounts[i].balance += Decimal::fromUnits(sums[i], 2);
  return OkStatus();
}

// The sum of the balances of the accounts whose group is exactly `code`.
Decimal amountOf(const FinalBooks& books, const std::string& code) {
  Decimal sum = kZero;
  for (const FinalAccount& a : books.accounts)
    if (a.group == code) sum += a.balance;
  return sum;
}

// The sum of the balances of the accounts whose group code begins with one of the characters.
Decimal balanceOfClasses(const FinalBooks& books, const std::string& classes) {
  Decimal sum = kZero;
  for (const FinalAccount& a : books.accounts)
    if (classes.find(classOf(a.group)) != std::string::npos && !a.group.empty()) sum += a.balance;
  return sum;
}

// Has to be taken before CONSOLIDATE, which sets the amount of a heading group to zero. A balance
// posted directly to that group would otherwise be missing from the total.
Decimal ownTotal(const std::vector<GroupLine>& lines) {
  Decimal sum = kZero;
  for (const GroupLine& g : lines) sum += g.amount;
  return sum;
}

std::vector<Schedule> schedulesOf(const FinalBooks& books, const std::vector<GroupLine>& left,
                                  const std::vector<GroupLine>& right) {
  std::vector<Schedule> out;
  for (const auto* side : {&left, &right})
    for (const GroupLine& g : *side) {
      // Expects lines that have been through CONSOLIDATE: a heading is skipped because its
      // sub-groups get schedules of their own. A group whose accounts cancel out, such as 100.00
      // and -100.00, gets none.
      if (!g.own || g.amount.isZero()) continue;
      Schedule s{g.desc, {}};
      for (const FinalAccount& a : books.accounts)
        if (a.group == g.code && !a.balance.isZero()) s.lines.push_back({a.name, a.balance});
      out.push_back(std::move(s));
    }
  return out;
}

Result<FinalBooks> booksFor(const FinalOptions& o) { return readFinalBooks(o.mode, o.date); }

// The records of a class for the detailed statements: each group, then its accounts with a
// balance.
std::vector<LineRecord> recordsOf(const FinalBooks& books, char cls) {
  std::vector<LineRecord> out;
  for (const FinalGroup& g : books.groups) {
    if (classOf(g.code) != cls) continue;
    // The group is recorded even when no account follows. The result is therefore empty only when
    // the class has no group at all, which is what the callers test for.
    out.push_back({g.code, g.desc, kZero, 'G'});
    for (const FinalAccount& a : books.accounts)
      if (a.group == g.code && !a.balance.isZero()) out.push_back({g.code, a.name, a.balance, 'A'});
  }
  return out;
}

// What the detailed statements add up on a side: the subtotals of the groups printed (credits
// positive on the left side).
Decimal detailedTotal(const std::vector<LineRecord>& records, bool left) {
  Decimal sum = kZero;
  // Only account records count. The balances are debit-positive, so the left side turns the sign:
  // a credit of -500.00 adds 500.00 there.
  for (const LineRecord& r : records)
    if (r.kind == 'A') sum += left ? -r.amount : r.amount;
  return sum;
}

}  // namespace

// ---------------------------------------------------------------- the books

Result<FinalBooks> readFinalBooks(BalanceMode mode, Date date) {
  // Saves are held off until this function returns, so that groups, accounts and postings are read
  // as one consistent state. If the hold is refused, nothing is read.
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  FinalBooks books;
  BAHI_TRY(readGroups(books.groups));
  BAHI_TRY(readAccounts(mode, books.accounts));
  // The date matters only in this mode; up-to-date balances ignore it.
  if (mode == BalanceMode::AsOn) BAHI_TRY(addPostings(books.accounts, date));
  return books;
}

Decimal GET_BALANCE(const std::string& account, Date date) { return posting::AC_CL_BAL(account, date); }

// ---------------------------------------------------------------- group lines

bool GroupLine::subGroup() const { return trimmed(code).size() > 2; }

// Each group starts as a line of its own with the sum of its accounts and no subtotal. An account
// whose group is not in the Group table appears in none of these lines.
std::vector<GroupLine> groupLinesOf(const FinalBooks& books, char cls) {
  std::vector<GroupLine> out;
  for (const FinalGroup& g : books.groups)
    if (classOf(g.code) == cls) out.push_back({g.code, g.desc, true, amountOf(books, g.code), kZero});
  return out;
}

// Gathers sub-groups under their major group. With "30" at 0.00, "301" at -400.00 and "302" at
// -600.00, line "30" gets the subtotal -1000.00 and is no longer marked as its own, while the two
// sub-groups keep their amounts. Totals and figures that need the heading's own amount must be
// taken beforehand.
void CONSOLIDATE(std::vector<GroupLine>& lines) {
  for (size_t i = 0; i < lines.size();) {
    // Only a major group heads sub-groups: a sub-group never takes its neighbours' amounts.
    if (trimmed(lines[i].code).size() != 2) {
      ++i;
      continue;
    }
    const std::string prefix = lines[i].code.substr(0, 2);
    Decimal sum = kZero;
    size_t last = i;
    for (size_t k = i + 1; k < lines.size(); ++k)
      if (lines[k].code.substr(0, 2) == prefix) {
        sum += lines[k].amount;
        last = k;
      }
    // With no sub-groups, or with sub-groups that cancel out, the major group stays an ordinary
    // line and keeps its own amount.
    if (sum.isZero()) {
      ++i;
      continue;
    }
    lines[i].subTotal = sum;
    lines[i].amount = kZero;
    lines[i].own = false;
    // A sum other than zero means at least one sub-group was found, so this always moves forward.
    // Because the lines are in code order, the jump passes over just the sub-groups of this
    // heading.
    i = last + 1;
  }
}

// ---------------------------------------------------------------- discrepancies

Discrepancies discrepanciesOf(const FinalBooks& books, char c1, char c2) {
  // Finds what keeps a statement from adding up or grouping properly within the two classes:
  // accounts whose group does not exist, accounts placed directly on a major group that has
  // sub-groups, and sub-groups without their major group. Nothing is corrected here; the statement
  // carries the lists along.
  Discrepancies d;
  auto ofClasses = [&](const std::string& code) { return classOf(code) == c1 || classOf(code) == c2; };
  // Codes are compared without padding. The pointer leads into books.groups and is valid only as
  // long as the books are.
  auto findGroup = [&](const std::string& code) -> const FinalGroup* {
    for (const FinalGroup& g : books.groups)
      if (trimmed(g.code) == code) return &g;
    return nullptr;
  };
  // A sub-group has three characters, the first two being its major group: "301" belongs to "30".
  auto hasSubGroups = [&](const std::string& major) {
    for (const FinalGroup& g : books.groups) {
      const std::string c = trimmed(g.code);
      if (c.size() == 3 && c.compare(0, 2, major) == 0) return true;
    }
    return false;
  };
  for (const FinalAccount& a : books.accounts) {
    if (!ofClasses(a.group)) continue;
    const std::string code = trimmed(a.group);
    const FinalGroup* g = findGroup(code);
    // The order of the tests matters, since the description of the group can be read only once it
    // was found. An account on "30" is listed here only if some "301" or the like exists.
    if (!g)
      d.nonExisting.push_back(a.name);
    else if (code.size() == 2 && hasSubGroups(code))
      d.underMajor.push_back({a.name, g->desc});
  }
  for (const FinalGroup& g : books.groups) {
    const std::string code = trimmed(g.code);
    // For example, "415" is listed when there is no group "41".
    if (ofClasses(g.code) && code.size() == 3 && !findGroup(code.substr(0, 2))) d.withoutMajor.push_back(g);
  }
  return d;
}

// ---------------------------------------------------------------- the trading account

Result<TradingAccount> tradingAccount(const FinalOptions& o) {
  // Reads the books and passes them on. The other form takes books already read, so that
  // finalFigures can build several statements from a single reading.
  BAHI_ASSIGN_OR_RETURN(FinalBooks books, booksFor(o));
  return tradingAccount(o, books);
}

Result<TradingAccount> tradingAccount(const FinalOptions& o, const FinalBooks& books) {
  TradingAccount t;
  t.title = "TRADING ACCOUNT";
  // The title is the description of the group whose code is just "5", when there is one.
  for (const FinalGroup& g : books.groups)
    if (trimmed(g.code) == "5") t.title = trimmed(g.desc);
  // The closing stock counts as income from the start, because it is an entered figure and not an
  // account balance.
  t.income = o.closingStock.rescaled(2);
  t.expense = kZero;
  for (const FinalAccount& a : books.accounts) {
    if (classOf(a.group) != '5') continue;
    if (a.balance.isNegative()) {
      t.credits.push_back(a);
      // Credits are negative, so subtracting one raises the income. With a stock of 100.00, a
      // credit of -900.00 and a debit of 700.00, income is 1000.00, expense 700.00 and gross
      // 300.00; a positive gross is a profit.
      t.income -= a.balance;
    } else if (!a.balance.isZero()) {
      t.debits.push_back(a);
      t.expense += a.balance;
    }
  }
  t.gross = t.income - t.expense;
  return t;
}

// ---------------------------------------------------------------- profit and loss

Result<ProfitAndLoss> profitAndLoss(const FinalOptions& o) {
  BAHI_ASSIGN_OR_RETURN(FinalBooks books, booksFor(o));
  return profitAndLoss(o, books);
}

// The totals are added up from the plain group lines, and only then are the lines consolidated and
// the schedules drawn from the result. That order has to be kept, because consolidation clears the
// amounts of heading groups.
Result<ProfitAndLoss> profitAndLoss(const FinalOptions& o, const FinalBooks& books) {
  ProfitAndLoss p;
  p.income = groupLinesOf(books, '3');
  p.expense = groupLinesOf(books, '4');
  if (p.income.empty()) return Status(Code::NotFound, "No Income Account Defined");
  if (p.expense.empty()) return Status(Code::NotFound, "No Expense Account Defined");
  const Decimal stock = o.closingStock.rescaled(2);
  // Income as a credit (negative) figure while it is added up, as the balances are.
  Decimal income = ownTotal(p.income);
  p.expenseTotal = ownTotal(p.expense);
  p.tradingBalance = balanceOfClasses(books, "5");
  // This gross is credit-negative, unlike that of the trading account. A trading balance of
  // -200.00 with a stock of 100.00 gives -300.00, which is a profit of 300.00.
  p.gross = p.tradingBalance - stock;
  // At most one of the two lines is shown. The gross already contains the stock, so the stock gets
  // its own line only when there is no trading balance; otherwise it would be counted twice.
  p.grossLine = !p.tradingBalance.isZero();
  p.stockLine = !p.grossLine && !stock.isZero();
  if (p.grossLine) income += p.gross;
  if (p.stockLine) income -= stock;
  // The sign is turned once, after everything has been added. Income groups of -500.00 and a gross
  // of -300.00 give 800.00, and against expenses of 650.00 the net is a profit of 150.00.
  p.incomeTotal = -income;
  p.net = p.incomeTotal - p.expenseTotal;
  CONSOLIDATE(p.income);
  CONSOLIDATE(p.expense);
  if (o.schedules) p.schedules = schedulesOf(books, p.income, p.expense);
  p.discrepancies = discrepanciesOf(books, '3', '4');
  return p;
}

// ---------------------------------------------------------------- balance sheet

Result<BalanceSheet> balanceSheet(const FinalOptions& o) {
  BAHI_ASSIGN_OR_RETURN(FinalBooks books, booksFor(o));
  return balanceSheet(o, books);
}

Result<BalanceSheet> balanceSheet(const FinalOptions& o, const FinalBooks& books) {
  BalanceSheet b;
  b.liabilities = groupLinesOf(books, '1');
  b.assets = groupLinesOf(books, '2');
  if (b.liabilities.empty()) return Status(Code::NotFound, "No Liability Account Defined");
  if (b.assets.empty()) return Status(Code::NotFound, "No Assets Account Defined");
  const Decimal stock = o.closingStock.rescaled(2);
  // The profit or loss is the sum of classes 3, 4 and 5, so it also takes in accounts whose group
  // is missing from the Group table. The stock is then deducted: -50.00 with a stock of 100.00
  // gives -150.00, a profit of 150.00.
  b.resultBalance = balanceOfClasses(books, "345");
  b.result = b.resultBalance - stock;
  // The result sits on the liability side and the stock on the asset side, which keeps the two
  // equal when the books balance. Liabilities of -1000.00 and a result of -150.00 give 1150.00, as
  // do assets of 1050.00 and a stock of 100.00.
  b.liabilityTotal = -(ownTotal(b.liabilities) + b.result);
  b.assetTotal = ownTotal(b.assets) + stock;
  CONSOLIDATE(b.liabilities);
  CONSOLIDATE(b.assets);
  if (o.schedules) b.schedules = schedulesOf(books, b.liabilities, b.assets);
  b.discrepancies = discrepanciesOf(books, '1', '2');
  return b;
}

// The three statements are built from one reading of the books, so their figures belong together.
// If one fails, for instance because there is no income group, no figures are returned.
Result<FinalFigures> finalFigures(const FinalOptions& o) {
  BAHI_ASSIGN_OR_RETURN(FinalBooks books, booksFor(o));
  FinalOptions plain = o;
  // Only totals are wanted here, so the copied options switch off the work of building schedules.
  plain.schedules = false;
  BAHI_ASSIGN_OR_RETURN(TradingAccount t, tradingAccount(plain, books));
  BAHI_ASSIGN_OR_RETURN(ProfitAndLoss p, profitAndLoss(plain, books));
  BAHI_ASSIGN_OR_RETURN(BalanceSheet b, balanceSheet(plain, books));
  // The signs differ: gross and net are positive for a profit, while the trading balance and the
  // balance sheet result are negative for one.
  return FinalFigures{p.tradingBalance, t.gross, p.net, b.result, b.liabilityTotal, b.assetTotal};
}

// ---------------------------------------------------------------- detailed statements

Result<DetailedStatement> detailedProfitAndLoss(const FinalOptions& o) {
  BAHI_ASSIGN_OR_RETURN(FinalBooks books, booksFor(o));
  DetailedStatement d;
  d.profitAndLoss = true;
  d.left = recordsOf(books, '3');
  d.right = recordsOf(books, '4');
  if (d.left.empty()) return Status(Code::NotFound, "No Income Account Defined");
  if (d.right.empty()) return Status(Code::NotFound, "No Expense Account Defined");
  const Decimal stock = o.closingStock.rescaled(2);
  d.tradingBalance = balanceOfClasses(books, "5");
  // As in the short statement, a gross profit is negative here, so taking it away from the left
  // total raises that total.
  d.first = d.tradingBalance - stock;
  d.leftTotal = detailedTotal(d.left, true);
  // Without a trading balance the first figure is just the stock with its sign turned, so either
  // branch brings the stock in once.
  if (!d.tradingBalance.isZero())
    d.leftTotal -= d.first;
  else
    d.leftTotal += stock;
  d.rightTotal = detailedTotal(d.right, false);
  d.discrepancies = discrepanciesOf(books, '3', '4');
  return d;
}

Result<DetailedStatement> detailedBalanceSheet(const FinalOptions& o) {
  BAHI_ASSIGN_OR_RETURN(FinalBooks books, booksFor(o));
  DetailedStatement d;
  d.profitAndLoss = false;
  d.left = recordsOf(books, '1');
  d.right = recordsOf(books, '2');
  if (d.left.empty()) return Status(Code::NotFound, "No Liability Account Defined");
  if (d.right.empty()) return Status(Code::NotFound, "No Assets Account Defined");
  const Decimal stock = o.closingStock.rescaled(2);
  d.tradingBalance = balanceOfClasses(books, "5");
  // Here the first figure is the result of classes 3, 4 and 5, not the gross as in the detailed
  // profit and loss.
  d.first = balanceOfClasses(books, "345") - stock;
  // A profit of 150.00 is held as -150.00, so credits of 1000.00 on the left come to 1150.00. The
  // stock is added on the right to match the stock within the result.
  d.leftTotal = detailedTotal(d.left, true) - d.first;
  d.rightTotal = detailedTotal(d.right, false) + stock;
  d.discrepancies = discrepanciesOf(books, '1', '2');
  return d;
}

}  // namespace bahi::reports
