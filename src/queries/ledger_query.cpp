// The ledger query and the ledger browse of one account, with the voucher behind each row.
#include <cstdint>
#include <optional>
#include <string>

#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "posting/recompute.h"
#include "queries/queries.h"
#include "session/session.h"
#include "ui/browse_helpers.h"
#include "ui/formatters.h"
#include "ui/lookups.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/readers.h"
#include "ui/values.h"
#include "vouchers/bills.h"
#include "vouchers/rp_vouchers.h"

namespace bahi::queries {

using console::Console;
using console::Get;
using engine::Value;

namespace {

constexpr const char* kAmountPicture = "9999,99,999.99";

std::string accountName(const std::string& code) {
  Value v = ui::RET_FILE(Value(padRight(code, 5)), "Acmast", "AcCode", "ACNAME");
  return v.type() == 'C' ? v.str() : std::string(40, ' ');
}

// Day/month/two-digit year.
std::string shortDate(const Date& d) {
  if (d.empty()) return std::string(8, ' ');
  const std::string s = d.dmy();
  return s.substr(0, 6) + s.substr(8, 2);
}

}  // namespace

namespace {

// The debit and credit totals of the account's rows from `from` (the year's first day when empty)
// up to `to` (no end when empty), walked along tag Act1 a slice of rows at a time: a busy account
// has hundreds of thousands of rows, and the ledger screen shows its rows first and works the
// totals out between keys. Each slice leaves the Ledger table where it found it.
class LedgerWalk {
 public:
  LedgerWalk(const std::string& account, const Date& from, const Date& to)
      : code_(padRight(account, 5)), from_(from.empty() ? S().OCOMPANY.XFYFROM : from), to_(to) {}

  // Walks at most `rows` more rows; true when the totals are complete (also after a failure, which
  // has been told).
  bool step(size_t rows) {
    if (done_) return true;
    engine::Table* t = S().ws().area("Ledger");
    if (!t) return done_ = true;
    const engine::Table::Position at = t->position();
    Status st = t->setOrder("Act1");
    if (st.ok()) st = last_ ? t->goTo(last_) : t->seek(Value(code_ + from_.dtos()), true);
    if (st.ok() && last_ && !t->eof()) st = t->skip(1);
    const int pa = t->fieldPos("ACT1"), pd = t->fieldPos("DRCR"), pv = t->fieldPos("VDATE"), pm = t->fieldPos("AMOUNT");
    bool more = true;
    for (size_t n = 0; st.ok() && n < rows; ++n) {
      if (t->eof() || t->rawField(pa) != code_ || (!to_.empty() && t->getDate(pv) > to_)) {
        more = false;
        break;
      }
      const std::string_view side = t->rawField(pd);
      if (side == "D") debit_ += t->getNum(pm);
      else if (side == "C") credit_ += t->getNum(pm);
      last_ = t->recNo();
      st = t->skip(1);
    }
    ignoreFailure(t->setPosition(at), "only the caller's position: its next move reads again");
    ui::reportFailure(st);
    return done_ = !more || !st.ok();
  }
  bool done() const { return done_; }
  const Decimal& debit() const { return debit_; }
  const Decimal& credit() const { return credit_; }

 private:
  std::string code_;
  Date from_, to_;
  uint32_t last_ = 0;  // the last row counted; 0 before the first
  bool done_ = false;
  Decimal debit_ = Decimal::fromUnits(0, 2), credit_ = Decimal::fromUnits(0, 2);
};

std::pair<Decimal, Decimal> ledgerTotals(const std::string& account, const Date& from, const Date& to) {
  LedgerWalk walk(account, from, to);
  while (!walk.step(SIZE_MAX)) {
  }
  return {walk.debit(), walk.credit()};
}

}  // namespace

Decimal LEGER_TOT(const std::string& account, char side, const Date& from, const Date& to) {
  const bool range = !from.empty() && !to.empty();
  auto [debit, credit] = ledgerTotals(account, range ? from : Date(), range ? to : Date());
  return side == 'D' ? debit : credit;
}

void EDIT_RECORD(char book, const Date& date, int no) {
  const int mode = ui::GET_ALTOPT(8, 23);
  if (mode < 1 || mode > 3) return;  // QUIT, or Esc: back to the ledger
  if (vouchers::isBillBook(book)) {
    vouchers::PSTRNENT(book, date, no, mode);
  } else if (std::string("ABJCD").find(book) != std::string::npos) {
    vouchers::RPENT(book, date, no, static_cast<vouchers::RpMode>(mode));
  } else {
    console::ALERT(S().con(), ui::kNotAvailable);
  }
}

void SHOW_LEDGER(const std::string& account, const std::string& name, const Decimal& current, const Decimal& opening) {
  using namespace console;
  Console& con = S().con();
  ui::AliasScope scope("Ledger");
  if (!scope) {
    ALERT(con, "The Ledger table is not open.");
    return;
  }
  engine::Table& t = *scope.table();
  ScreenState saved(con);
  HotKeyScope f1(con, K_F1, {}), f2(con, K_F2, {}), f3(con, K_F3, {});
  if (!ui::reportFailure(t.setOrder("Act1"))) return;
  const std::string code = padRight(account, 5);
  const TCompany& co = S().OCOMPANY;
  Decimal closing = current;
  auto inAccount = [&t, code] { return !t.eof() && t.getStr("ACT1") == code; };
  auto goFirst = [&t, code, &co] { ignoreFailure(t.seek(Value(code + co.XFYFROM.dtos()), true), "an unreadable table shows empty"); };
  auto goLast = [&t, code, &co] {
    Status st = t.seek(Value(code + (co.XFYTO + 1).dtos()), true);
    if (st.ok()) st = t.eof() ? t.goBottom() : t.skip(-1);
    ignoreFailure(st, "an unreadable table shows empty");
  };
  auto draw = [&] {
    con.SETCOLOR(co.XSCREENCOLOR);
    con.DISPBOX(0, 0, 24, 79, cp437::B_DOUBLE_FILL);
    const std::string title = "Account : " + trimBoth(name);
    con.SAY(1, ui::CENTRE_STR(title, 80), title);
    con.SAY(3, 42, "Opening Balance: " + ui::RET_BAL(opening));
    con.SAY(22, 42, "Closing Balance: " + ui::RET_BAL(closing));
    con.SAY(22, 1, "\x11\xC4\xD9:Edit * F1:Jump * F2: Update");
  };
  draw();
  Browse br = ui::TBROWSEFW(inAccount, {}, goFirst, goLast);
  br.setBounds(5, 1, 21, 78);
  br.setColourSpec("N/W, W/N, W+/B, R+*/N, N/R+, B/W, W/B");
  br.setColSep(" \xB3 ");
  br.setHeadSep("\xCD\xD1\xCD");
  br.setFootSep("\xCD\xCF\xCD");
  auto side = [&t] { return t.eof() ? std::string() : t.getStr("DRCR"); };
  auto amountOn = [&t, side](const char* s) {
    return Value(!t.eof() && side() == s ? t.getNum("AMOUNT") : Decimal::fromUnits(0, 2));
  };
  br.addColumn(TBCOLUMNNEW("Book", [&t] { return Value(t.eof() ? std::string(5, ' ') : posting::RET_BOOK(t.getStr("BOOK"))); }));
  br.addColumn(TBCOLUMNNEW("Vou.;Num.", [&t] { return Value::number(t.eof() ? 0 : t.getNum("VNO").truncated()); }).picture("999"));
  br.addColumn(TBCOLUMNNEW("Voucher;Date", [&t] { return Value(shortDate(t.eof() ? Date() : t.getDate("VDATE"))); }).footing("TOTAL.."));
  br.addColumn(TBCOLUMNNEW("Debit;Amount", [amountOn] { return amountOn("D"); }).picture(kAmountPicture));
  br.addColumn(TBCOLUMNNEW("Credit;Amount", [amountOn] { return amountOn("C"); }).picture(kAmountPicture));
  br.addColumn(TBCOLUMNNEW("Balance", [&t] { return Value(t.eof() ? std::string(20, ' ') : ui::RET_BAL(t.getNum("BALANCE"))); }));
  br.addColumn(TBCOLUMNNEW("", [side] {
    const std::string s = side();
    return Value(s == "D" ? "To" : s == "C" ? "By" : "UD");
  }));
  br.addColumn(TBCOLUMNNEW("Particulars", [&t] { return Value(t.eof() ? std::string(40, ' ') : accountName(t.getStr("ACT2"))); }));
  // Book, number and date stay while the rest pans: with the two amounts frozen too, the balance
  // would never find room beside them.
  br.setFreeze(3);
  // The footings: worked out after the rows are on screen, a slice at a time while no key waits,
  // and again whenever a voucher may have changed. Until they are known they are blank.
  std::optional<LedgerWalk> walk;
  auto showFootings = [&](bool known) {
    br.getColumn(4).footing(known ? TRANSFORM(Value(walk->debit()), kAmountPicture) : std::string(14, ' '));
    br.getColumn(5).footing(known ? TRANSFORM(Value(walk->credit()), kAmountPicture) : std::string(14, ' '));
    br.configure();
    br.invalidate();
  };
  auto footings = [&] {
    walk.emplace(code, Date(), Date());
    showFootings(false);
  };
  footings();
  auto rowVoucher = [&t, inAccount]() -> std::optional<posting::VoucherKey> {
    if (!inAccount()) return std::nullopt;
    const std::string b = t.getStr("BOOK");
    return posting::VoucherKey{b.empty() ? ' ' : b[0], t.getDate("VDATE"), static_cast<int>(t.getNum("VNO").truncated())};
  };
  // After a screen over the browse: the rows read anew, on the same table row when it is still
  // the account's.
  auto rebuild = [&](uint32_t rec) {
    ui::reportFailure(S().ws().DBSELECTAREA("Ledger"));
    ui::reportFailure(t.setOrder("Act1"));
    Status st = t.goTo(rec);
    if (st.ok() && (t.eof() || t.deleted() || !inAccount())) goFirst();
    ui::reportFailure(st);
    draw();
    ui::DBSTABILIZE(br);
  };
  // Rows per slice of the footings: a few milliseconds on the largest books, so that a key is never
  // kept waiting; an account of ordinary size is done in the first slice.
  constexpr size_t kSlice = 20000;
  while (true) {
    br.forceStable();
    if (walk && !walk->done()) {
      con.refresh();
      while (!walk->step(kSlice) && con.NEXTKEY() == 0) {
      }
      if (walk->done()) {
        showFootings(true);
        continue;
      }
    }
    const int key = con.INKEY(0);
    if (ui::STDMETH(br, key)) continue;
    if (key == K_ESC) break;
    const uint32_t rec = t.recNo();
    if (key == K_ENTER) {
      auto v = rowVoucher();
      if (!v) continue;
      EDIT_RECORD(v->book, v->date, v->no);
      Value cur = ui::RET_FILE(Value(code), "Acmast", "AcCode", "CURBAL");
      if (cur.type() == 'N') closing = cur.num();
      rebuild(rec);
      footings();
    } else if (key == K_F1) {
      Date to = S().today();
      {
        ScreenState box(con, 10, 30, 12, 50);
        const std::string was = con.SETCOLOR("W/N,N/W");
        con.DISPBOX(10, 30, 12, 50, cp437::B_SINGLE_FILL);
        con.SAY(11, 32, "GO TO : ");
        GetList form(con);
        form.get(11, 40, to);
        READMODAL(form);
        con.SETCOLOR(was);
      }
      if (con.LASTKEY() != K_ESC && !to.empty()) {
        // The first row on or after the date; after the last row, the last.
        Status st = t.seek(Value(code + to.dtos()), true);
        if (st.ok() && !inAccount()) goLast();
        ui::reportFailure(st);
        if (!inAccount()) goFirst();
        ui::DBSTABILIZE(br);
      }
      draw();
    } else if (key == K_F2) {
      Result<Decimal> now = posting::UPDATE_ACT(code);
      if (ui::reportFailure(now.status())) closing = *now;
      rebuild(rec);
      footings();
    } else if (key == K_F3) {
      auto v = rowVoucher();
      if (!v) continue;
      vouchers::SHOW_REMARK(v->book, v->date, v->no);
      rebuild(rec);
    }
  }
  con.SETLASTKEY(0);
}

void QLEGER() {
  using namespace console;
  Console& con = S().con();
  ScreenState saved(con);
  while (true) {
    ui::PRINT_TITLE("** QUERY LEDGER **");
    con.SAY(20, 20, "Enter Account Code :");
    std::string code(5, ' ');
    GetList form(con);
    form.get(20, 41, code, "99999")
        .when([](Get& g) { return ui::TB_HELP(ui::kAccountHelp, g); })
        .valid([](Get& g) { return ui::VALID_FILE(g, "ACMAST", "ACNAME", "ACCODE", "Account Code", 8, 0, "N"); })
        .reader(ui::HELPREADER);
    READMODAL(form);
    if (con.LASTKEY() == K_ESC || trimBoth(code).empty()) return;
    ui::AliasScope scope("Acmast");
    if (!scope) return;
    engine::Table& a = *scope.table();
    if (!a.setOrder("AcCode").ok() || !ui::seekExact(a, Value(padRight(code, 5))).ok() || !a.found()) continue;
    const std::string name = a.getStr("ACNAME");
    const Decimal cur = a.getNum("CURBAL"), op = a.getNum("YROPBAL");
    SHOW_LEDGER(code, name, cur, op);
  }
}

}  // namespace bahi::queries
