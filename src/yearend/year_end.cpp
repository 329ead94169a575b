/*
 * Closes a financial year with journal vouchers. The account master is copied into memory, each
 * account is classed by the first digit of its group, and the balances of classes 3, 4 and 5 are
 * posted on their opposite side against the account they close into. Trading accounts go first,
 * then their net result moves to profit and loss, then income and expenses follow. The screen
 * picks the accounts, takes the company alone and calls the closing, which repeats the checks
 * itself before it writes. Balances are signed: debit positive, credit negative.
 */
#include "yearend/year_end.h"

#include <algorithm>
#include <functional>

#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "session/session.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "store/books_alone.h"

namespace bahi::yearend {

using engine::Table;
using engine::Value;

namespace {

// A copy of one master row: vouchers saved later do not change it, so every amount of a closing
// comes from the balances before its first voucher.
struct Account {
  std::string code, name, group;  // group trimmed
  Decimal balance;                // CURBAL
};

// Codes are compared right-aligned in five characters: "12" becomes three blanks and "12". A blank
// code becomes five blanks, so callers test for blank before padding.
std::string code5(const std::string& code) {
  std::string t = trimBoth(code);
  return t.size() >= 5 ? t : std::string(5 - t.size(), ' ') + t;
}

// A blank group gives 0, which equals no class digit, so such an account is neither checked for
// its side nor closed.
char classOf(const Account& a) { return a.group.empty() ? 0 : a.group[0]; }

// Every account in group-and-name order (the order of the GrpNo tag).
Result<std::vector<Account>> readAccounts() {
  Table* ac = S().ws().area("Acmast");
  if (!ac) return Status(Code::Invalid, "the company's tables are not open");
  engine::Table::Position at = ac->position();
  std::vector<Account> out;
  Status st = ac->setOrder("");
  if (st.ok()) st = ac->goTop();
  while (st.ok() && !ac->eof()) {
    out.push_back({ac->getStr("ACCODE"), ac->getStr("ACNAME"), trimBoth(ac->getStr("GRPNO")), ac->getNum("CURBAL")});
    st = ac->skip(1);
  }
  // Put back before the status is looked at, so that a failed walk also leaves the table where the
  // caller had it.
  ignoreFailure(ac->setPosition(at), "only read");
  BAHI_TRY(st);
  // This order carries through to the lines of the vouchers and to the list of grouping errors.
  // Accounts alike in group and name stay in the order they were read.
  std::stable_sort(out.begin(), out.end(), [](const Account& a, const Account& b) {
    return a.group != b.group ? padRight(a.group, 3) < padRight(b.group, 3) : a.name < b.name;
  });
  return out;
}

// The result points into `all` and is good only while that vector lives unchanged; null when no
// account has the code.
const Account* findAccount(const std::vector<Account>& all, const std::string& code) {
  const std::string c = code5(code);
  for (const Account& a : all)
    if (a.code == c) return &a;
  return nullptr;
}

// The journal screen holds 100 lines: a closing voucher carries at most 99 accounts beside the
// account they close into, so that every one of them can be opened and printed like any journal.
constexpr size_t kAccountsPerVoucher = 99;
// The largest amount a voucher line holds (AMOUNT is 14 wide with 2 decimals). The total line of a
// voucher closing many accounts of a large business goes past it: such accounts are spread over
// more vouchers, and an amount larger still over more lines.
const Decimal kLargestAmount = Decimal::fromUnits(9999999999999, 2);

// One closing voucher or more: each account's amount on `side`, the total on the other side of
// `into`. The numbers written are added to `numbers`.
Status writeClosing(const std::string& into, const std::vector<std::pair<std::string, Decimal>>& accounts, char side,
                    std::vector<int>& numbers) {
  // Amounts arrive without sign, so `side` alone says which way the accounts are posted; `into`
  // takes the opposite side. An empty list writes no voucher.
  const char other = side == 'D' ? 'C' : 'D';
  std::vector<std::pair<std::string, Decimal>> lines;
  for (const auto& [account, amount] : accounts) {
    Decimal left = amount;
    // An amount of 250,000,000,000.00 becomes two lines of 99,999,999,999.99 and one of
    // 50,000,000,000.02, all for the same account.
    while (kLargestAmount < left) {
      lines.push_back({account, kLargestAmount});
      left -= kLargestAmount;
    }
    // A balance that rounded to 0.00 gets no line.
    if (!left.isZero()) lines.push_back({account, left});
  }
  size_t from = 0;
  while (from < lines.size()) {
    posting::Voucher v;
    v.book = 'J';
    v.date = S().OCOMPANY.XFYTO;
    Decimal total = Decimal::fromUnits(0, 2);
    size_t to = from;
    // Fills the voucher until the next line would be the hundredth account line or push the total
    // past the field. No single line exceeds the limit, so at least one is taken each time and the
    // outer loop moves on. With small amounts, 150 lines give vouchers of 99 and 51.
    while (to < lines.size() && to - from < kAccountsPerVoucher && !(kLargestAmount < total + lines[to].second))
      total += lines[to++].second;
    v.rows.push_back({{"ACCODE", Value(into)}, {"AMOUNT", Value(total)}, {"DRCR", Value(std::string(1, other))}});
    for (size_t i = from; i < to; ++i) {
      const auto& [account, amount] = lines[i];
      v.rows.push_back({{"ACCODE", Value(account)}, {"AMOUNT", Value(amount)}, {"DRCR", Value(std::string(1, side))}});
      // Each line is posted twice, once from either account with the other as its counterpart, so
      // the postings balance line by line and those of `into` add up to its total row.
      v.postings.push_back({account, into, side, amount});
      v.postings.push_back({into, account, other, amount});
    }
    posting::SaveOptions opts;
    opts.tell = false;
    // A failed save returns from here; vouchers saved in earlier rounds are not taken back.
    BAHI_ASSIGN_OR_RETURN(posting::SaveOutcome saved, posting::saveVoucher(v, opts));
    numbers.push_back(saved.key.no);
    from = to;
  }
  return OkStatus();
}

// Drops the sign, which the caller has already turned into a side, and rounds to the two decimals
// of a voucher line.
Decimal amountOf(const Decimal& signedBalance) { return signedBalance.abs().rescaled(2); }

}  // namespace

// Goes by the group master and not by the accounts, so a "5" group without any account still makes
// a trading account necessary. The walk ends at the first such group.
bool tradingGroupsExist() {
  Table* g = S().ws().area("Group");
  if (!g) return false;
  engine::Table::Position at = g->position();
  bool found = false;
  Status st = g->setOrder("");
  if (st.ok()) st = g->goTop();
  while (st.ok() && !g->eof() && !found) {
    found = trimBoth(g->getStr("GRPNO")).starts_with('5');
    st = g->skip(1);
  }
  ignoreFailure(g->setPosition(at), "only read");
  return found;
}

std::string tradingAccountProblem(const std::string& account) {
  // A failure to read the master is handed back as the reason too, so an account is not accepted
  // unchecked.
  auto all = readAccounts();
  if (!all.ok()) return all.status().message();
  const Account* a = findAccount(*all, account);
  if (!a) return "Undefined Account Code.";
  if (classOf(*a) == '5') return "Trading A/c Cannot Be Of A Trading Group;It Would Be Closed Into Itself";
  return "";
}

std::string profitAndLossAccountProblem(const std::string& account, const std::string& tradingAccount) {
  auto all = readAccounts();
  if (!all.ok()) return all.status().message();
  const Account* a = findAccount(*all, account);
  if (!a) return "Undefined Account Code.";
  const char k = classOf(*a);
  if (k == '3' || k == '4' || k == '5')
    return "Profit & Loss A/c Cannot Be Of An Income, Expense Or Trading Group;It Would Be Closed Into Itself";
  // The typed code is padded first because the master's codes are; an empty trading account means
  // there is none to collide with.
  if (!trimBoth(tradingAccount).empty() && code5(tradingAccount) == a->code)
    return "Profit & Loss A/c Cannot Be The Trading A/c;The Gross Result Would Be Posted Against Itself";
  return "";
}

std::string GroupingError::message() const {
  return std::string(income ? "Error : Following Income A/c Has Debit Balance;" : "Error : Following Expense A/c Has Credit Balance;") +
         trimRight(name);
}

Result<std::vector<GroupingError>> CHECK_PL() {
  BAHI_ASSIGN_OR_RETURN(std::vector<Account> all, readAccounts());
  std::vector<GroupingError> errors;
  for (const Account& a : all) {
    // Debit is positive, so income is wrong above zero and expenses below it; a zero balance
    // passes in both. Trading accounts may stand on either side and are not looked at.
    if (classOf(a) == '3' && (a.balance.sign() > 0)) errors.push_back({a.code, a.name, true});
    if (classOf(a) == '4' && a.balance.isNegative()) errors.push_back({a.code, a.name, false});
  }
  return errors;
}

Result<YearEndResult> closeYear(const std::string& tradingAccount, const std::string& profitAndLossAccount) {
  // Everything up to the grouping check only reads, so a refusal there leaves the books untouched.
  const bool trading = tradingGroupsExist();
  if (trimBoth(profitAndLossAccount).empty()) return Status(Code::Invalid, "No Profit & Loss A/c Chosen");
  if (trading && trimBoth(tradingAccount).empty()) return Status(Code::Invalid, "No Trading A/c Chosen");
  if (trading) {
    if (std::string p = tradingAccountProblem(tradingAccount); !p.empty()) return Status(Code::Invalid, p);
  }
  if (std::string p = profitAndLossAccountProblem(profitAndLossAccount, trading ? tradingAccount : ""); !p.empty())
    return Status(Code::Invalid, p);
  BAHI_ASSIGN_OR_RETURN(std::vector<GroupingError> wrong, CHECK_PL());
  if (!wrong.empty()) return Status(Code::Invalid, "Cannot Continue;Please Set Right Groupings");

  BAHI_ASSIGN_OR_RETURN(std::vector<Account> all, readAccounts());
  YearEndResult r;
  const std::string pl = code5(profitAndLossAccount);
  // With purchases at 600.00 debit and sales at 1,000.00 credit, purchases are credited and sales
  // debited, leaving 400.00 credit in the trading account; grossResult is -400.00.
  if (trading) {
    const std::string tr = code5(tradingAccount);
    std::vector<std::pair<std::string, Decimal>> debits, credits;
    for (const Account& a : all) {
      if (classOf(a) != '5') continue;
      if ((a.balance.sign() > 0)) debits.push_back({a.code, amountOf(a.balance)});
      if (a.balance.isNegative()) credits.push_back({a.code, amountOf(a.balance)});
      r.grossResult += a.balance;
    }
    // Debit balances are credited to close them, credit balances debited.
    BAHI_TRY(writeClosing(tr, debits, 'C', r.vouchers));
    BAHI_TRY(writeClosing(tr, credits, 'D', r.vouchers));
    if (!r.grossResult.isZero()) {
      // A credit result is a gross profit: out of the trading account into profit and loss.
      const char plSide = r.grossResult.isNegative() ? 'C' : 'D';
      // Here profit and loss is the account being posted and trading the one it is posted against.
      // In the example above it is credited 400.00 and trading debited 400.00, which clears what
      // the two closings put there.
      BAHI_TRY(writeClosing(tr, {{pl, amountOf(r.grossResult)}}, plSide, r.vouchers));
    }
  }
  // CHECK_PL has already refused balances on the wrong side, so these tests leave out only the
  // zero ones.
  std::vector<std::pair<std::string, Decimal>> income, expenses;
  for (const Account& a : all) {
    if (classOf(a) == '3' && a.balance.isNegative()) income.push_back({a.code, amountOf(a.balance)});
    if (classOf(a) == '4' && (a.balance.sign() > 0)) expenses.push_back({a.code, amountOf(a.balance)});
  }
  BAHI_TRY(writeClosing(pl, income, 'D', r.vouchers));
  BAHI_TRY(writeClosing(pl, expenses, 'C', r.vouchers));
  BAHI_TRY(S().ws().DBCOMMITALL());
  return r;
}

namespace {

// A single-choice pick from the account master, shown at (row, col), refused while `problem`
// names a reason; empty when the user leaves the list.
std::string pickAccount(int row, int col, const std::function<std::string(const std::string&)>& problem) {
  // Asks again after each refused account, until one is accepted or the list is left. The code
  // comes back padded to five characters.
  auto& con = S().con();
  while (true) {
    auto picked = ui::SEL_FILE("ACMAST", "ACNAME", "ACCODE");
    if (!picked || trimBoth(picked->str()).empty()) return "";
    const std::string code = code5(picked->str());
    if (std::string p = problem(code); !p.empty()) {
      console::ALERT(con, p);
      continue;
    }
    // Read again only to show the name; if that fails the accepted code is still returned.
    auto all = readAccounts();
    if (all.ok())
      if (const Account* a = findAccount(*all, code)) con.SAY(row, col, trimRight(a->name));
    return code;
  }
}

}  // namespace

// Nothing is written until both accounts are chosen and the company is held alone; leaving the
// prompt or either list ends the procedure.
void YEAREND() {
  using namespace console;
  Console& con = S().con();
  TCompany& c = S().OCOMPANY;
  ScreenState saved(con, 0, 0, kRows - 1, kCols - 1);
  ui::DEE_SCR("Year End Procedure");
  {
    std::string old = con.SETCOLOR("+W/B");
    con.DISPBOX(4, 15, 17, 64, 1);
    con.SAY(5, 19, "Before Proceeding You Must :");
    con.SAY(6, 21, "* Backup Data.");
    con.SAY(7, 21, "* Update Balance.");
    con.SAY(8, 21, "* Check Groupings.");
    con.SAY(10, 19, "After This Process You Will Not Be Able To");
    con.SAY(11, 21, "* Print Trading Account.");
    con.SAY(12, 21, "* Print Profit & Loss Account.");
    ATPROMPT(con, 15, 33, " Ok ");
    ATPROMPT(con, 15, 38, " Cancel ");
    const int choice = MENUTO(con, 2);
    con.SETCOLOR(old);
    if (choice != 1) return;
  }
  std::string trading;
  if (tradingGroupsExist()) {
    con.SAY(18, 10, "Select Trading A/c :");
    trading = pickAccount(18, 31, tradingAccountProblem);
    if (trading.empty()) return;
  }
  con.SAY(20, 10, "Select Profit & Loss A/c :");
  const std::string pl = pickAccount(20, 37, [&](const std::string& code) { return profitAndLossAccountProblem(code, trading); });
  if (pl.empty()) return;

  // Stands as the outcome when the company is locked by others, since that case sets nothing
  // below; the last test knows it by its message and stays silent. Other failures to open replace
  // it and are shown.
  Result<YearEndResult> done = Status(Code::Locked, kCompanyInUse);
  bool groupings = false;
  {
    auto alone = openBooksAlone(c.XCMPCODE);
    if (alone.ok()) {
      // The groupings are checked with the company to ourselves, so nothing changes after the check.
      auto wrong = CHECK_PL();
      if (wrong.ok() && !wrong->empty()) {
        // Names every misgrouped account, where closeYear would refuse with one general message.
        for (const GroupingError& e : *wrong) ALERT(con, e.message());
        ALERT(con, "Cannot Continue;Please Set Right Groupings");
        groupings = true;
      } else if (!wrong.ok()) {
        done = wrong.status();
      } else {
        ui::DISP_MESG("Closing The Year.....");
        done = closeYear(trading, pl);
        ui::DISP_MESG("");
      }
    } else if (alone.status().code() != Code::Locked) {
      done = alone.status();
    }
  }
  // Runs on every outcome, and only after the block above has ended and `alone` is gone.
  OPEN_FILES();
  if (groupings) return;
  if (!done.ok() && done.status().message() != kCompanyInUse)
    ALERT(con, "The Year Cannot Be Closed;" + done.status().message() +
                   ";Vouchers Written So Far Stay: Check The Journal Of " + c.XFYTO.dmy());
}

}  // namespace bahi::yearend
