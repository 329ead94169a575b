/*
 * Shared parts of the voucher entry screens: account checks, form fields, the question for a date
 * and number, and the browse of a book. Voucher keys start with the book letter and the date, and
 * the browse finds its limits by seeking in that order. It leaves adding, opening, printing and
 * searching to the callbacks in BookBrowse and returns to a valid row after each. The field
 * helpers only attach handlers, which run later while the form is read, so variables passed by
 * reference must outlive the form.
 */
#include "vouchers/entry_common.h"

#include "base/text.h"
#include "console/toolkit.h"
#include "session/session.h"
#include "ui/lookups.h"
#include "ui/browse_helpers.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/readers.h"
#include "ui/values.h"
#include "vouchers/rp_vouchers.h"

namespace bahi::vouchers {

using console::Get;

// The code is padded to the five characters of the account code fields. A blank code, or a result
// that is not text, gives an empty name.
std::string accountName(const std::string& code) {
  if (trimBoth(code).empty()) return std::string();
  Value v = ui::RET_FILE(Value(padRight(code, 5)), "Acmast", "AcCode", "ACNAME");
  return v.type() == 'C' ? v.str() : std::string();
}

// A blank setting matches nothing; otherwise an account without a group would count as cash or
// bank whenever the company has left that setting empty.
bool sameGroup(const std::string& group, const std::string& setting) {
  return !trimBoth(setting).empty() && trimBoth(group) == trimBoth(setting);
}
bool cashAccount(const std::string& code) { return sameGroup(posting::RET_GROUP(code), S().OCOMPANY.XCASH); }
bool bankAccount(const std::string& code) {
  const std::string g = posting::RET_GROUP(code);
  return sameGroup(g, S().OCOMPANY.XBANK1) || sameGroup(g, S().OCOMPANY.XBANK2);
}

// Sets the variable and then the edit buffer, so the field shows the new value and does not go on
// editing the old text.
void refill(Get& g, const Value& v) {
  g.varPut(v);
  g.updateBuffer();
  g.display();
}

bool positiveAmount(Get& g) {
  if (!ui::notNegative(g)) return false;
  if (console::asDecimal(g.varGet()).isZero()) {
    console::ALERT(g.console(), "Amount Cannot Be Zero");
    return false;
  }
  return true;
}

// The handlers copy maxLen and balance, because they run after this function has returned.
Get& accountField(console::GetList& form, int row, int col, std::string& var, bool mayBeEmpty, int maxLen, bool balance) {
  Get& g = form.get(row, col, var, "99999")
               .when([](Get& f) { return ui::TB_HELP(ui::kAccountHelp, f); })
               .valid([maxLen, balance](Get& f) {
                 return ui::VALID_FILE(f, "ACMAST", "ACNAME", "ACCODE", "Account Code.", 8, maxLen, balance ? "" : "N");
               });
  if (!mayBeEmpty) g.reader(ui::HELPREADER);
  return g;
}

// Choosing another date proposes the next number of that date; going back to the old date restores
// the old number. A voucher loaded as number 3 thus stays 3 unless its date really changes. The
// number field itself cannot be entered and ignores writes.
void newDateFields(console::GetList& form, int row, int col, char book, const Date& oldDate, int oldNo, Date& newDate,
                   int& newNo) {
  console::Console& con = form.console();
  form.get(row, col, newDate).reader(ui::GETFADATE).valid([&con, &newNo, row, col, book, oldDate, oldNo](Get& g) {
    const Date nd = g.varGet().date();
    newNo = nd == oldDate ? oldNo : posting::nextVoucherNo(book, nd);
    con.SAY(row + 1, col, console::TRANSFORM(newNo, "999"));
    return true;
  });
  form.get(row + 1, col, [&newNo] { return Value::number(newNo); }, [](const Value&) {}, "999").when([](Get&) { return false; });
}

// Remembers the table's position for the destructor to restore. If the alias is not open, t_ is
// null and seekVoucher returns false.
TableVisit::TableVisit(const char* alias) : t_(S().ws().area(alias)) {
  if (t_) at_ = t_->position();
}

TableVisit::~TableVisit() {
  if (t_) ignoreFailure(t_->setPosition(at_), "only a position: the next move of its owner reads again");
}

// An exact seek: on true the table stands on a row of the voucher until the visit ends or moves
// it.
bool TableVisit::seekVoucher(const posting::VoucherKey& key) {
  return t_ && t_->setOrder("VNo").ok() && t_->seek(Value(key.text()), false).ok() && t_->found();
}

bool reportLoadFailure(const Status& st) { return ui::reportFailure(st); }

std::optional<VoucherChoice> askVoucher(char book, Date& date, int row, int col, bool withPrint) {
  console::Console& con = S().con();
  while (true) {
    // Starts from 0 in each round, while the date is the caller's and keeps what was entered.
    int64_t no = 0;
    console::GetList form(con);
    form.get(row, col, date).reader(ui::GETFADATE);
    // The number is proposed on entering its field, since it depends on the date entered just
    // before.
    form.get(row + 1, col, no, "999").when([&date, book](Get& g) {
      refill(g, Value::number(posting::nextVoucherNo(book, date)));
      return true;
    });
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC || date.empty()) return std::nullopt;
    switch (posting::checkVoucherNo(book, date, static_cast<int>(no))) {
      case posting::NumberCheck::OutOfSequence:
        console::ALERT(con, posting::kOutOfSequence);
        continue;
      case posting::NumberCheck::Existing: {
        const int mode = withPrint ? ui::PRINT_ALTOPT(8, 23) : ui::GET_ALTOPT(8, 23);
        if (mode == 0) return std::nullopt;
        // Without the print menu, choice 4 asks for the date and number again; with it, 4 is
        // returned as the mode.
        if (mode == 4 && !withPrint) continue;  // QUIT
        return VoucherChoice{date, static_cast<int>(no), mode};
      }
      case posting::NumberCheck::New:
        // Number 0 stands for the next free one, worked out here. Mode 0 tells the caller that the
        // voucher is new.
        return VoucherChoice{date, no == 0 ? posting::nextVoucherNo(book, date) : static_cast<int>(no), 0};
    }
  }
}

void runBookBrowse(const BookBrowse& b) {
  using namespace console;
  Console& con = S().con();
  ui::AliasScope scope(b.alias);
  if (!scope) {
    ALERT(con, std::string("The ") + b.alias + " table is not open.");
    return;
  }
  engine::Table& t = *scope.table();
  ScreenState saved(con);
  HotKeyScope f1(con, K_F1, {}), f2(con, K_F2, {}), f3(con, K_F3, {}), f6(con, K_F6, {});
  if (!ui::reportFailure(t.setOrder("VNo"))) return;
  const std::string book(1, b.book);
  const TCompany& co = S().OCOMPANY;
  // The upper limit of the rows shown; inYear is the lower one. The year's last day counts only
  // when endsWithTheYear is set.
  auto inBook = [&] { return !t.eof() && t.getStr("BOOK") == book && (!b.endsWithTheYear || t.getDate("VDATE") <= co.XFYTO); };
  auto inYear = [&] { return t.getDate("VDATE") >= co.XFYFROM; };
  // A soft seek: for book B and a year from 1 April 2023 it looks for "B20230401" and stops at the
  // first key not below it.
  auto goFirst = [&] { ignoreFailure(t.seek(Value(book + co.XFYFROM.dtos()), true), "an unreadable table shows empty"); };
  auto goLast = [&] {
    // Past every key of the book (or of the year's last day), then one back.
    Status st = t.seek(Value(book + (b.endsWithTheYear ? co.XFYTO.dtos() : std::string()) + "~"), true);
    if (st.ok()) st = t.eof() ? t.goBottom() : t.skip(-1);
    ignoreFailure(st, "an unreadable table shows empty");
  };
  auto draw = [&] {
    ui::DEE_SCR(b.title);
    con.DISPBOX(4, 1, 22, 79, cp437::B_DOUBLE_FILL);
    ui::DISP_MESG(b.legend);
  };
  draw();
  Browse br = ui::TBROWSEFW(inBook, inYear, goFirst, goLast);
  br.setBounds(5, 2, 21, 78);
  br.setColourSpec("N/W,W/N");
  br.setColSep(" \xB3 ");
  br.setHeadSep("\xCD\xD1\xCD");
  b.columns(br, t);
  br.setFreeze(3);
  // Gives no voucher at the end of the table or on a row numbered 0, so the keys that need one do
  // nothing there.
  auto current = [&t]() -> std::optional<std::pair<Date, int>> {
    if (t.eof()) return std::nullopt;
    const int no = static_cast<int>(t.getNum("VNO").truncated());
    if (no == 0) return std::nullopt;
    return std::make_pair(t.getDate("VDATE"), no);
  };
  // After a screen over the browse: the frame again and the rows read anew, on the same record
  // when it is still there.
  auto afterAction = [&](uint32_t rec) {
    ui::reportFailure(S().ws().DBSELECTAREA(b.alias));
    ui::reportFailure(t.setOrder("VNo"));
    Status st = t.goTo(rec);
    // A record that is gone or now outside the limits is replaced by the first row of the book, or
    // by the bottom record if the book shows none.
    if (st.ok() && (t.eof() || t.deleted() || !inBook() || !inYear())) {
      goFirst();
      if (!inBook()) st = t.goBottom();
    }
    ui::reportFailure(st);
    draw();
    ui::DBSTABILIZE(br);
    br.invalidate();
  };
  while (true) {
    br.forceStable();
    int key;
    {
      ui::OwnKeys own(con, {K_ALT_E});
      key = con.INKEY(0);
    }
    if (ui::STDMETH(br, key)) continue;
    if (key == K_ESC) break;
    // Noted before the action, which may move the table.
    const uint32_t rec = t.recNo();
    if (key == K_INS) {
      b.add();
      afterAction(rec);
    } else if (key == K_ALT_E || key == K_DEL || key == K_ENTER || key == K_F3 || (key == K_F6 && b.print)) {
      auto v = current();
      if (!v) continue;
      if (key == K_F3) vouchers::SHOW_REMARK(b.book, v->first, v->second);
      else if (key == K_F6) b.print(v->first, v->second);
      else b.open(v->first, v->second, key == K_ALT_E ? 2 : key == K_DEL ? 3 : 1);
      afterAction(rec);
    } else if (key == K_F1) {
      // A search result of 0 means nothing was chosen, and the browse stays on its row.
      const uint32_t to = b.search();
      afterAction(to ? to : rec);
    }
  }
  ui::DISP_MESG("");
}

// Enter and Esc both end the list and nothing is returned, so the caller has to tell them apart
// itself; index holds the row.
void showFoundList(size_t& index, size_t count, std::vector<console::Column> columns) {
  using namespace console;
  Console& con = S().con();
  Browse list = TBROWSENEW(con, 7, 2, 19, 78);
  list.setColourSpec("+W/BG,+W/R,R/W,W/R");
  list.setColSep(" \xB3 ");
  list.setHeadSep("\xCD\xD1\xCD");
  list.setFootSep("\xCD\xCF\xCD");
  list.setSource(arraySource(index, [count] { return count; }));
  for (auto& c : columns) list.addColumn(std::move(c));
  ui::DISP_MESG("Press Enter To Goto Record ** Esc: Exit");
  while (true) {
    list.forceStable();
    const int key = con.INKEY(0);
    if (list.applyKey(key)) continue;
    if (key == K_ENTER || key == K_ESC) break;
  }
  ui::DISP_MESG("");
}

}  // namespace bahi::vouchers
