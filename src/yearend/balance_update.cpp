/*
 * Works out stored balances again from the rows beneath them and drives the screen that asks for
 * it. updateBalances picks the path by scope: one account is recomputed, then its group, then the
 * net difference; stock goes item by item; everything goes to posting::recomputeAll. In the
 * account path each step reads what the step before has written, so the order matters. UPDATE asks
 * its questions first, holds the company alone only while the update runs, and opens the files
 * again before it reports the outcome.
 */
#include "yearend/balance_update.h"

#include <cmath>
#include <vector>

#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "posting/recompute.h"
#include "session/session.h"
#include "store/retry.h"
#include "ui/gauge.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "store/books_alone.h"

namespace bahi::yearend {

using engine::Table;
using engine::Value;

namespace {

Table* open(const char* alias) { return S().ws().area(alias); }

// A code as the masters store it: right-aligned in five positions.
std::string code5(const std::string& code) {
  // "12" becomes three spaces and "12"; a code of five or more characters is not cut, and an empty
  // one becomes five spaces.
  std::string t = trimBoth(code);
  return t.size() >= 5 ? t : std::string(5 - t.size(), ' ') + t;
}

Status tablesMissing() { return Status(Code::Invalid, "the company's tables are not open"); }

// A record's fields written under its lock.
Status writeRecord(Table& t, uint32_t recno, const std::vector<std::pair<const char*, Value>>& fields) {
  BAHI_TRY(lockRecordWithRetry(t, recno, [] { return posting::postingUi().retryLock(); }));
  Status st = t.goTo(recno);
  for (const auto& [name, value] : fields)
    if (st.ok()) st = t.put(name, value);
  // Unlocked even after a failed put, so that the record does not stay locked; the put's error is
  // then reported ahead of the unlock's.
  const Status unlocked = t.unlockRecord(recno);
  BAHI_TRY(st);
  return unlocked;
}

// GRPTOT, GRPOP and TOTAC of one group from its accounts as they are stored now.
Status recomputeGroup(const std::string& group) {
  Table* ac = open("Acmast");
  Table* grp = open("Group");
  if (!ac || !grp) return tablesMissing();
  const std::string code = trimBoth(group);
  Decimal total = Decimal::fromUnits(0, 2), opening = Decimal::fromUnits(0, 2);
  int accounts = 0;
  // No index order: the accounts are visited in file order, whatever order an earlier step had
  // set.
  BAHI_TRY(ac->setOrder(""));
  BAHI_TRY(ac->goTop());
  while (!ac->eof()) {
    if (trimBoth(ac->getStr("GRPNO")) == code) {
      total += ac->getNum("CURBAL");
      opening += ac->getNum("YROPBAL");
      ++accounts;
    }
    BAHI_TRY(ac->skip(1));
  }
  BAHI_TRY(grp->setOrder(""));
  BAHI_TRY(grp->goTop());
  while (!grp->eof()) {
    // Both sides are trimmed, so padding does not matter; the first group that matches is written
    // and the search ends.
    if (trimBoth(grp->getStr("GRPNO")) == code)
      return writeRecord(*grp, grp->recNo(), {{"GRPTOT", Value(total)}, {"GRPOP", Value(opening)}, {"TOTAC", Value(accounts)}});
    BAHI_TRY(grp->skip(1));
  }
  return OkStatus();  // an account of a group that does not exist: no total to keep
}

// The sum of CURBAL - YROPBAL over all accounts, as stored.
Result<Decimal> storedNetDifference(size_t* accounts) {
  Table* ac = open("Acmast");
  if (!ac) return tablesMissing();
  Decimal net = Decimal::fromUnits(0, 2);
  BAHI_TRY(ac->setOrder(""));
  BAHI_TRY(ac->goTop());
  size_t n = 0;
  while (!ac->eof()) {
    // Each account adds its movement of the year. If one goes from 100.00 to 150.00 and another
    // from 0.00 to -50.00, they add 50.00 and -50.00 and the net is zero.
    net += ac->getNum("CURBAL") - ac->getNum("YROPBAL");
    ++n;
    BAHI_TRY(ac->skip(1));
  }
  if (accounts) *accounts = n;
  return net;
}

Result<BalanceUpdateResult> updateAccount(const std::string& account, const std::function<void(double)>& tell) {
  Table* ac = open("Acmast");
  if (!ac || !open("Ledger") || !open("Group")) return tablesMissing();
  const std::string code = code5(account);
  BAHI_TRY(ac->setOrder("AcCode"));
  BAHI_TRY(ac->seek(Value(code), false));
  // The stored code is compared as well, so that a seek that stops on a different code counts as
  // not found.
  if (!ac->found() || ac->getStr("ACCODE") != code) return Status(Code::NotFound, "Account Not Found");
  const std::string group = ac->getStr("GRPNO");
  // Has to come before the group and the net difference, which both sum the CURBAL stored by now.
  BAHI_TRY(posting::UPDATE_ACT(code, posting::ShowProgress::No).status());
  tell(0.6);
  BAHI_TRY(recomputeGroup(group));
  tell(0.8);
  BalanceUpdateResult r;
  r.accounts = 1;
  // Taken over all accounts although one was updated, so a difference left in another account
  // shows here too.
  BAHI_ASSIGN_OR_RETURN(r.netDifference, storedNetDifference(nullptr));
  tell(1.0);
  return r;
}

Result<BalanceUpdateResult> updateStock(const std::function<void(double)>& tell) {
  Table* it = open("Item");
  if (!it || !open("ItmTr")) return tablesMissing();
  // The codes are collected first, so the loop below does not depend on where UPDATE_ITEM leaves
  // the table's position.
  std::vector<std::string> codes;
  BAHI_TRY(it->setOrder("ItemCode"));
  BAHI_TRY(it->goTop());
  while (!it->eof()) {
    codes.push_back(it->getStr("ITEMCODE"));
    BAHI_TRY(it->skip(1));
  }
  BalanceUpdateResult r;
  for (size_t i = 0; i < codes.size(); ++i) {
    BAHI_TRY(posting::UPDATE_ITEM(codes[i], posting::ShowProgress::No).status());
    ++r.items;
    tell(static_cast<double>(i + 1) / static_cast<double>(codes.size()));
  }
  tell(1.0);
  return r;
}

}  // namespace

Result<BalanceUpdateResult> updateBalances(UpdateScope scope, const std::string& account,
                                           const std::function<void(double)>& progress) {
  auto tell = [&](double f) {
    if (progress) progress(f);
  };
  switch (scope) {
    case UpdateScope::Account: return updateAccount(account, tell);
    case UpdateScope::Stock: return updateStock(tell);
    case UpdateScope::All: break;
  }
  BAHI_ASSIGN_OR_RETURN(posting::RecomputeResult all, posting::recomputeAll(progress));
  BalanceUpdateResult r;
  r.netDifference = all.netDifference;
  r.accounts = all.accounts;
  r.items = all.items;
  r.rowsRewritten = all.rowsRewritten;
  // Everything written goes to the disk before the company is let go.
  BAHI_TRY(S().ws().DBCOMMITALL());
  return r;
}

// 40 paise round to zero rupees and stay unshown; 60 paise round to one and are shown, whatever
// the sign.
bool showsNetDifference(const Decimal& difference) { return !difference.rescaled(0).isZero(); }

void UPDATE() {
  using namespace console;
  Console& con = S().con();
  TCompany& c = S().OCOMPANY;
  ScreenState saved(con, 0, 0, kRows - 1, kCols - 1);
  ui::DEE_SCR("UPDATE BALANCE");
  static const std::vector<std::string> kScopes = {"All", "Selected A/c.", "Stock"};
  std::string chosen = kScopes[0];
  {
    GetList form(con);
    form.listBox(10, 30, chosen, kScopes, "", 14, 50, c.XLISTCOLOR);
    READMODAL(form);
    if (con.LASTKEY() == K_ESC) return;
  }
  const UpdateScope scope = chosen == kScopes[1] ? UpdateScope::Account : chosen == kScopes[2] ? UpdateScope::Stock : UpdateScope::All;
  std::string account;
  if (scope == UpdateScope::Account) {
    auto picked = ui::SEL_FILE("ACMAST", "ACNAME", "ACCODE");
    if (!picked) return;
    account = picked->str();
  }

  // Starts as the refusal: if the company lock is not obtained, this value stands and the alert
  // below is skipped.
  Result<BalanceUpdateResult> done = Status(Code::Locked, kCompanyInUse);
  {
    auto alone = openBooksAlone(c.XCMPCODE);
    if (alone.ok()) {
      std::string old = con.SETCOLOR("N/W");
      con.DISPBOX(8, 23, 14, 56, 2);
      con.SAY(11, 29, "Updating Balances.....");
      con.SETCOLOR(old);
      if (scope == UpdateScope::Stock) ui::DISP_MESG("Updating Stock");
      ui::HORIZIND(0);
      con.refresh();
      int shown = 0;
      done = updateBalances(scope, account, [&](double f) {
        const int percent = static_cast<int>(std::floor(f * 100.0));
        // Redraws only when a whole percent is gained: with 400 items, the third gives 0.75,
        // floored to 0, and draws nothing; the fourth gives 1.
        if (percent > shown) {
          shown = percent;
          ui::HORIZIND(percent);
          con.refresh();
        }
      });
      ui::DISP_MESG("");
      if (done.ok()) {
        con.TONE(2750, 3);
        con.TONE(2950, 3);
      }
    } else if (alone.status().code() != Code::Locked) {
      done = alone.status();
    }
  }
  // The company is opened again as the menus left it, whatever happened.
  const bool reopened = OPEN_FILES();
  // Checked before reopened, so a failed update is told even if the files did not open again.
  if (!done.ok()) {
    if (done.status().message() != kCompanyInUse)
      ALERT(con, "Balances Cannot Be Updated;" + done.status().message() + ";Run The Balance Update Again");
    return;
  }
  if (!reopened) return;  // told by the opening
  if (showsNetDifference(done->netDifference)) {
    std::string old = con.SETCOLOR("*+W/N");
    con.SAY(15, 25, "NET DIFFERENCE : " + TRANSFORM(Value(done->netDifference), "99,99,99,999.99"));
    con.SETCOLOR(old);
    con.INKEY(0);
  }
}

}  // namespace bahi::yearend
