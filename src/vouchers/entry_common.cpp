#include "vouchers/entry_common.h"

#include "base/text.h"
#include "console/toolkit.h"
#include "session/session.h"
#include "ui/lookups.h"
#include "ui/readers.h"

namespace bahi::vouchers {

using console::Get;

std::string accountName(const std::string& code) {
  if (trimBoth(code).empty()) return std::string();
  Value v = ui::RET_FILE(Value(padRight(code, 5)), "Acmast", "AcCode", "ACNAME");
  return v.type() == 'C' ? v.str() : std::string();
}

bool sameGroup(const std::string& group, const std::string& setting) {
  return !trimBoth(setting).empty() && trimBoth(group) == trimBoth(setting);
}
bool cashAccount(const std::string& code) { return sameGroup(posting::RET_GROUP(code), S().OCOMPANY.XCASH); }
bool bankAccount(const std::string& code) {
  const std::string g = posting::RET_GROUP(code);
  return sameGroup(g, S().OCOMPANY.XBANK1) || sameGroup(g, S().OCOMPANY.XBANK2);
}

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

Get& accountField(console::GetList& form, int row, int col, std::string& var, bool mayBeEmpty, int maxLen, bool balance) {
  Get& g = form.get(row, col, var, "99999")
               .when([](Get& f) { return ui::TB_HELP(ui::kAccountHelp, f); })
               .valid([maxLen, balance](Get& f) {
                 return ui::VALID_FILE(f, "ACMAST", "ACNAME", "ACCODE", "Account Code.", 8, maxLen, balance ? "" : "N");
               });
  if (!mayBeEmpty) g.reader(ui::HELPREADER);
  return g;
}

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

TableVisit::TableVisit(const char* alias) : t_(S().ws().area(alias)) {
  if (t_) at_ = t_->position();
}

TableVisit::~TableVisit() {
  if (t_) ignoreFailure(t_->setPosition(at_), "only a position: the next move of its owner reads again");
}

bool TableVisit::seekVoucher(const posting::VoucherKey& key) {
  return t_ && t_->setOrder("VNo").ok() && t_->seek(Value(key.text()), false).ok() && t_->found();
}

}  // namespace bahi::vouchers
