// The browse of one kind of bill and its search box.
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "console/toolkit.h"
#include "session/session.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "ui/values.h"
#include "vouchers/bill_print.h"
#include "vouchers/bills.h"
#include "vouchers/entry_common.h"
#include "vouchers/rp_vouchers.h"

namespace bahi::vouchers {

using console::Console;
using console::Get;
using engine::Value;

namespace {

constexpr const char* kAmountPicture = "99,99,99,999.99";

std::string number5(int64_t n) {
  std::string s = std::to_string(n);
  return s.size() >= 5 ? s : std::string(5 - s.size(), ' ') + s;
}

// The bill number a list shows: series, "-" and the number for own numbers, the party's bill
// number otherwise.
std::string billNumberOf(engine::Table& t, char book, const char* between) {
  if (ownBillNumber(book)) return t.getStr("BILLSERIES") + between + number5(t.getNum("BILLNO").truncated());
  return t.getStr("PBILLNO");
}

}  // namespace

uint32_t SEARCH_PSTRN(char book) {
  using namespace console;
  Console& con = S().con();
  ScreenState saved(con);
  con.DISPBOX(7, 5, 13, 75, cp437::B_SINGLE_FILL);
  con.SAY(8, 10, "Enter The Search Value");
  con.SAY(10, 10, "Party Name  :");
  con.SAY(11, 10, "Period From :            To");
  con.SAY(12, 10, "Bill No.    :");
  std::string party(5, ' '), series(2, ' '), pbill(10, ' ');
  int64_t billNo = 0;
  Date from, to;
  GetList form(con);
  accountField(form, 10, 24, party, true);
  form.get(11, 24, from);
  form.get(11, 38, to).when([&from](Get&) { return !from.empty(); });
  if (ownBillNumber(book)) {
    form.get(12, 24, series, "@!");
    form.get(12, 26, billNo, "99999");
  } else {
    form.get(12, 24, pbill, "@!");
  }
  READMODAL(form);
  if (con.LASTKEY() == K_ESC) return 0;

  struct Found {
    uint32_t recno;
    Date date;
    int64_t no;
    std::string bill, party;
    Decimal amount;
  };
  std::vector<Found> rows;
  {
    TableVisit t("PSTrn");
    if (!t) return 0;
    const std::string b(1, book);
    const Date first = from.empty() ? S().OCOMPANY.XFYFROM : from;
    Status st = t->setOrder("VNo");
    if (st.ok()) st = t->seek(Value(b + first.dtos()), true);
    const bool byNumber = ownBillNumber(book) ? billNo != 0 : !trimBoth(pbill).empty();
    while (st.ok() && !t->eof() && t->getStr("BOOK") == b) {
      const Date d = t->getDate("VDATE");
      if (!from.empty() && !to.empty() && d > to) break;
      const std::string code = t->getStr("ACCODE");
      bool match = trimBoth(party).empty() || code == padRight(party, 5);
      if (match && byNumber)
        match = ownBillNumber(book) ? t->getStr("BILLSERIES") == padRight(series, 2) && t->getNum("BILLNO").truncated() == billNo
                                    : t->getStr("PBILLNO") == padRight(pbill, 10);
      if (match)
        rows.push_back({t->recNo(), d, t->getNum("VNO").truncated(), billNumberOf(*t.get(), book, " "), accountName(code),
                        t->getNum("TOTAMT")});
      st = t->skip(1);
    }
    if (!ui::reportFailure(st)) return 0;
  }
  if (rows.empty()) {
    ALERT(con, "No Transaction Found For the Specified Combination.");
    return 0;
  }
  Decimal total = Decimal::fromUnits(0, 2);
  for (const auto& r : rows) total += r.amount;
  size_t index = 0;
  Browse list = TBROWSENEW(con, 7, 2, 19, 78);
  list.setColourSpec("+W/BG,+W/R,R/W,W/R");
  list.setColSep(" \xB3 ");
  list.setHeadSep("\xCD\xD1\xCD");
  list.setFootSep("\xCD\xCF\xCD");
  list.setSource(arraySource(index, [&] { return rows.size(); }));
  list.addColumn(TBCOLUMNNEW("Date", [&] {
    const std::string d = rows[index].date.dmy();
    return Value(d.substr(0, 6) + d.substr(8, 2));
  }));
  list.addColumn(TBCOLUMNNEW("Vou.No", [&] { return Value::number(rows[index].no); }).picture("999"));
  list.addColumn(TBCOLUMNNEW("Bill.No", [&] { return Value(rows[index].bill); }));
  list.addColumn(TBCOLUMNNEW("Party", [&] { return Value(rows[index].party); }).width(22));
  list.addColumn(TBCOLUMNNEW("Amount", [&] { return Value(rows[index].amount); })
                     .picture(kAmountPicture)
                     .footing(TRANSFORM(Value(total), kAmountPicture)));
  ui::DISP_MESG("Press Enter To Goto Record ** Esc: Exit");
  while (true) {
    list.forceStable();
    const int key = con.INKEY(0);
    if (list.applyKey(key)) continue;
    if (key == K_ENTER || key == K_ESC) break;
  }
  ui::DISP_MESG("");
  return rows[index].recno;
}

void PSTRNDEE(char book) {
  using namespace console;
  Console& con = S().con();
  if (!isBillBook(book)) return;
  ui::AliasScope scope("PSTrn");
  if (!scope) {
    ALERT(con, "The PSTrn table is not open.");
    return;
  }
  engine::Table& t = *scope.table();
  ScreenState saved(con);
  HotKeyScope f1(con, K_F1, {}), f2(con, K_F2, {}), f3(con, K_F3, {}), f6(con, K_F6, {});
  if (!ui::reportFailure(t.setOrder("VNo"))) return;
  const std::string b(1, book);
  const TCompany& co = S().OCOMPANY;
  // The bills of the kind from the year's first day on.
  auto inBook = [&t, b] { return !t.eof() && t.getStr("BOOK") == b; };
  auto inYear = [&t, &co] { return t.getDate("VDATE") >= co.XFYFROM; };
  auto goFirst = [&t, b, &co] { ignoreFailure(t.seek(Value(b + co.XFYFROM.dtos()), true), "an unreadable table shows empty"); };
  auto goLast = [&t, b] {
    Status st = t.seek(Value(b + "~"), true);
    if (st.ok()) st = t.eof() ? t.goBottom() : t.skip(-1);
    ignoreFailure(st, "an unreadable table shows empty");
  };
  const bool sale = isSale(book);
  auto draw = [&] {
    ui::DEE_SCR(billBrowseTitle(book));
    con.DISPBOX(4, 1, 22, 79, cp437::B_DOUBLE_FILL);
    ui::DISP_MESG(sale ? "Ins: New ** Alt_E: Edit ** Del: Delete ** Enter:View ** F6: Print"
                       : "Ins: New ** Alt_E: Edit ** Del: Delete ** Enter:View ");
  };
  draw();
  Browse br = ui::TBROWSEFW(inBook, inYear, goFirst, goLast);
  br.setBounds(5, 2, 21, 78);
  br.setColourSpec("N/W,W/N");
  br.setColSep(" \xB3 ");
  br.setHeadSep("\xCD\xD1\xCD");
  br.addColumn(TBCOLUMNNEW("Voucher;Date", [&t] { return Value(t.eof() ? Date() : t.getDate("VDATE")); }));
  br.addColumn(TBCOLUMNNEW("Vou.;No", [&t] { return Value::number(t.eof() ? 0 : t.getNum("VNO").truncated()); }).picture("999"));
  if (book != 'p')
    br.addColumn(TBCOLUMNNEW("Bill;No.", [&t, book] { return Value(t.eof() ? std::string() : billNumberOf(t, book, "-")); }));
  br.addColumn(TBCOLUMNNEW("Party", [&t] { return Value(t.eof() ? std::string() : accountName(t.getStr("ACCODE"))); }).width(20));
  br.addColumn(TBCOLUMNNEW("Amount", [&t] { return Value(t.eof() ? Decimal::fromUnits(0, 2) : t.getNum("TOTAMT")); })
                   .picture(kAmountPicture));
  br.setFreeze(3);
  auto current = [&t]() -> std::optional<std::pair<Date, int>> {
    if (t.eof()) return std::nullopt;
    const int no = static_cast<int>(t.getNum("VNO").truncated());
    if (no == 0) return std::nullopt;
    return std::make_pair(t.getDate("VDATE"), no);
  };
  auto afterAction = [&](uint32_t rec) {
    ui::reportFailure(S().ws().DBSELECTAREA("PSTrn"));
    ui::reportFailure(t.setOrder("VNo"));
    Status st = t.goTo(rec);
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
    const uint32_t rec = t.recNo();
    if (key == K_INS) {
      PSTRNENT(book);
      afterAction(rec);
    } else if (key == K_ALT_E || key == K_DEL || key == K_ENTER) {
      auto v = current();
      if (!v) continue;
      PSTRNENT(book, v->first, v->second, key == K_ALT_E ? 2 : key == K_DEL ? 3 : 1);
      afterAction(rec);
    } else if (key == K_F6 && sale) {
      auto v = current();
      if (!v) continue;
      BILLPRN(book, v->first, v->second);
      afterAction(rec);
    } else if (key == K_F1) {
      const uint32_t to = SEARCH_PSTRN(book);
      afterAction(to ? to : rec);
    } else if (key == K_F3) {
      auto v = current();
      if (!v) continue;
      SHOW_REMARK(book, v->first, v->second);
      afterAction(rec);
    }
  }
  ui::DISP_MESG("");
}

}  // namespace bahi::vouchers
