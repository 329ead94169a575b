/*
 * Lets the user pick a code from a table or an array by name, and checks codes and names typed
 * into entry fields. The set-up functions bind F1 (and F2) for a field; the key then opens a list
 * on the field active at that moment, and the choice is converted to the type of the field's
 * variable. Table work runs inside an AliasScope, with the result held in a local, so that fields,
 * alerts and screen output come after the scope has ended. The master forms behind F2 and Alt+E
 * come from a registry in the session, which setMasterForm has to fill first.
 */
#include "ui/lookups.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "console/browse.h"
#include "console/keys.h"
#include "console/menu.h"
#include "console/picture.h"
#include "session/session.h"
#include "ui/formatters.h"
#include "ui/messages.h"
#include "ui/values.h"

namespace bahi::ui {

using console::Browse;
using console::Get;
using console::GetExit;

namespace {

// ---------------------------------------------------------------- small helpers

// A value in the type of the field's variable: codes chosen from a list are text, but a field may
// hold a number (cheque-layout codes), and the entry forms ignore values of another type.
console::Value likeVariable(const Get& g, const console::Value& v) {
  // The variable's present value decides the type. Text going into a numeric field is parsed, so
  // "00012" is stored as 12 and text that is no number as 0; a pair of types not handled here
  // gives back the present value, which leaves the field as it was.
  const console::Value var = g.varGet();
  const char want = console::valueType(var), have = console::valueType(v);
  if (want == have) {
    if (want == 'N') return console::asDecimal(v);
    return v;
  }
  if (want == 'N' && have == 'C') {
    auto d = Decimal::parse(trimBoth(v.str()));
    Decimal n = d ? *d : Decimal();
    return n;
  }
  if (want == 'C' && have == 'N') {
    // The code takes the width of the text the variable holds now, or 5 when that text is empty.
    const size_t width = var.str().size();
    return normaliseCode(v, static_cast<int>(width == 0 ? 5 : width));
  }
  return var;
}

// The variable is set first, then the edit buffer is renewed from it and shown; without the second
// step the field would go on editing the old text.
void putIntoField(Get& g, const console::Value& v) {
  g.varPut(likeVariable(g, v));
  g.updateBuffer();
  g.display();
}

std::string textOf(const console::Value& v) {
  if (v.isText()) return v.str();
  return console::TRANSFORM(v, "");
}

// Finds a width only when the expression is a plain field name; a compound expression is no field
// of the table and takes the fallback.
int fieldWidth(engine::Table& t, const std::string& expression, int fallback) {
  int pos = t.fieldPos(trimBoth(expression));
  return pos > 0 ? t.field(pos).len : fallback;
}

bool isAlias(const std::string& alias, const char* name) { return equalsIgnoreCase(trimBoth(alias), name); }

// ---------------------------------------------------------------- the pick-list loop

struct PickLayout {
  int top = 11, left = 40, bottom = 21, right = 78;
  std::string colour = kPickColours;
  bool frame = true;        // double-line frame in "N/W" around the list
  std::string legend;       // centred on the frame's bottom border
  int searchCol = 55;       // the search text is shown at (bottom + 2, searchCol)
  int searchWidth = 15;
  bool seekEmpty = true;    // an emptied search text goes back to the top
};

// A list over one table in its controlling tag. The caller has selected the table's area and
// saved its position; the list moves the table, which the caller's scope puts back.
class TablePick {
 public:
  TablePick(engine::Table& t, PickLayout layout)
      : t_(t), p_(std::move(layout)), b_(console::TBROWSEDB(S().con(), p_.top, p_.left, p_.bottom, p_.right, scopedSource(t, Scope{}))) {
    b_.setColourSpec(p_.colour);
  }

  Browse& browse() { return b_; }
  void addColumn(console::Column c) { b_.addColumn(std::move(c)); }

  // Runs the list. onEnter is called on a record; true ends the list with that choice. onAltE,
  // when given, is run for Alt+E. `finished`, when given, is asked after every key (hot keys
  // included) and ends the list when true: a record added with F2 has already been put into the
  // field. Returns true when Enter ended the list.
  bool run(const std::function<bool()>& onEnter, const std::function<void()>& onAltE = {},
           const std::function<bool()>& finished = {}) {
    console::Console& con = S().con();
    // The saved area starts at column 5 or further left and reaches row bottom + 2, because the
    // search text is written below the frame. With the default layout it is rows 10 to 23, columns
    // 5 to 79.
    const int saveLeft = std::max(0, std::min(5, p_.left - 1));
    console::ScreenState saved(con, std::max(0, p_.top - 1), saveLeft, std::min(24, p_.bottom + 2),
                               std::min(79, p_.right + 1));
    if (p_.frame) {
      con.DISPBOX(p_.top - 1, p_.left - 1, p_.bottom + 1, p_.right + 1, console::cp437::B_DOUBLE, "N/W");
      if (!p_.legend.empty())
        con.SAY(p_.bottom + 1, p_.left - 1 + CENTRE_STR(p_.legend, p_.right - p_.left + 3), p_.legend, {}, "N/W");
    }
    b_.setFreeze(1);
    std::string search;
    // Keys are tried in a fixed order: the end test, hot keys, browse movement, Esc and Enter,
    // Alt+E, and last the search text. A key that STDMETH takes therefore never becomes part of
    // the search.
    while (true) {
      b_.forceStable();
      // A hot key (F2 adding a record) ends the wait, so that `finished` is asked at once.
      bool hot = false;
      const int key = finished ? con.waitKey(0, true, &hot) : con.INKEY(0);
      if (finished && finished()) return false;
      if (hot) continue;
      if (STDMETH(b_, key)) continue;
      if (key == console::K_ESC) return false;
      if (key == console::K_ENTER) {
        if (t_.eof()) continue;  // an empty list offers nothing to choose
        if (onEnter()) return true;
        // A multi-select list: the row changed colour; the search starts afresh one row down.
        search.clear();
        // The row is redrawn in its new colour before the cursor leaves it, since refreshCurrent
        // applies to the row the cursor is on.
        b_.refreshCurrent();
        b_.forceStable();
        b_.down();
        showSearch(search);
        continue;
      }
      if (key == console::K_ALT_E && onAltE) {
        // The form may have changed names or their order, so all rows are read again afterwards.
        if (!t_.eof()) onAltE();
        b_.refreshAll();
        continue;
      }
      if (key == console::K_DEL) {
        search.clear();
      } else if (key == console::K_BS) {
        if (!search.empty()) search.pop_back();
      } else if (key >= 32 && key <= 122) {
        search += static_cast<char>(std::toupper(key));
      } else {
        continue;
      }
      showSearch(search);
      seek(search);
      b_.refreshAll();
    }
  }

 private:
  void showSearch(const std::string& search) {
    S().con().SAY(p_.bottom + 2, p_.searchCol, padRight(search, static_cast<size_t>(p_.searchWidth)));
  }

  // Moves the table, not the browse; the caller's refreshAll then draws the list around the new
  // record. The seek is a soft one, so a text without an exact match stops at the next name: "M"
  // goes to the first name from M on. A seek that fails leaves the search without effect.
  void seek(const std::string& search) {
    if (search.empty()) {
      if (p_.seekEmpty) reportFailure(t_.goTop());
      return;
    }
    if (!t_.seek(engine::Value(search), true).ok()) return;
    if (t_.eof()) reportFailure(t_.goBottom());  // past every name: stay on the last one
  }

  // The order of these members matters: b_ is built from p_, and the layout passed to the
  // constructor has already been moved into p_ by then.
  engine::Table& t_;
  PickLayout p_;
  Browse b_;
};

// ---------------------------------------------------------------- master forms

// The forms the master screens registered, for the life of the session.
struct MasterForms {
  // Keys are trimmed and in upper case, both when a form is registered and when it is looked up,
  // so that "Acmast" and "ACMAST " reach the same form.
  std::map<std::string, MasterForm> byAlias;
};

std::map<std::string, MasterForm>& masterForms() { return S().part<MasterForms>().byAlias; }

bool hasMasterForm(const std::string& alias) {
  static const char* const kMasters[] = {"ACMAST", "ITEM", "TAX", "ITGRP"};
  return std::any_of(std::begin(kMasters), std::end(kMasters), [&](const char* m) { return isAlias(alias, m); });
}

// An alias outside the four masters is ignored silently, so the same keys can be bound for a table
// that has no form. A master whose form has not been registered gives a message instead.
void openMasterForm(const std::string& alias, FormMode mode, Get* field) {
  if (!hasMasterForm(alias)) return;
  auto it = masterForms().find(upper(trimBoth(alias)));
  if (it == masterForms().end() || !it->second) {
    DISP_MESG(kNotAvailable);
    return;
  }
  it->second(mode, field);
}

// The accounts of the bank groups and the cash group, as (name, code) rows sorted by name.
Array bankCashAccounts() {
  Array rows;
  const TCompany& co = S().OCOMPANY;
  std::vector<std::string> groups;
  // Unset groups are left out; a blank one would match the accounts that have no group.
  for (const std::string& g : {co.XBANK1, co.XBANK2, co.XCASH})
    if (!trimBoth(g).empty()) groups.push_back(trimBoth(g));
  AliasScope scope("Acmast");
  if (!scope || groups.empty()) return rows;
  engine::Table& t = *scope.table();
  Status st = t.setOrder("AcName");
  if (st.ok()) st = t.goTop();
  // The whole account table is read, since the groups do not follow the name order. A read error
  // ends the loop and is reported, and the rows found so far are still returned.
  while (st.ok() && !t.eof()) {
    const std::string grp = trimBoth(t.getStr("GRPNO"));
    if (std::find(groups.begin(), groups.end(), grp) != groups.end())
      rows.push_back({console::Value(t.getStr("ACNAME")), console::Value(t.getStr("ACCODE"))});
    st = t.skip(1);
  }
  if (!st.ok()) reportFailure(st);
  std::stable_sort(rows.begin(), rows.end(), [](const ArrayRow& a, const ArrayRow& b) {
    return a[0].str() < b[0].str();
  });
  return rows;
}

bool inBankCashGroup(const std::string& grpno) {
  const TCompany& co = S().OCOMPANY;
  const std::string g = trimBoth(grpno);
  // Without this test an account that has no group would match a bank or cash group left unset in
  // the company's settings.
  if (g.empty()) return false;
  return g == trimBoth(co.XBANK1) || g == trimBoth(co.XBANK2) || g == trimBoth(co.XCASH);
}

}  // namespace

// ---------------------------------------------------------------- code-field pick lists

bool TB_HELP(const std::string& alias, const std::string& shown, const std::string& tag, const std::string& returned,
             int leftCol, Get& field) {
  console::Console& con = field.console();
  DISP_MESG("Press F1: Help  **  F2 : New  **  Esc: Exit");
  con.SETCURSOR(console::SC_NORMAL);
  // The handler runs after this function has returned, so it holds copies of the texts and asks
  // for the active field when the key is pressed. The binding stays until it is replaced or
  // cleared; VALID_FILE clears F1 and F2 once it has accepted a code.
  con.SETKEY(console::K_F1, [=] {
    if (Get* g = S().con().activeGet()) SEL_HELP(alias, shown, tag, returned, leftCol, g);
  });
  con.SETKEY(console::K_F2, [=] { TB_NEW(S().con().activeGet(), alias); });
  return true;
}

// Returns the chosen value, and also puts it into the field when there is one. Esc, a table that
// cannot be selected and a record added with F2 all return nothing; in the last case the form has
// dealt with the field itself.
std::optional<console::Value> SEL_HELP(const std::string& alias, const std::string& shown, const std::string& tag,
                                       const std::string& returned, int leftCol, Get* field) {
  console::Console& con = S().con();
  const bool items = isAlias(alias, "ITEM");
  const int left = items ? 5 : leftCol;
  con.SETCURSOR(console::SC_NONE);
  con.SETCURSOR(console::SC_NORMAL);
  std::optional<console::Value> chosen;
  {
    AliasScope scope(alias);
    if (!scope) return std::nullopt;
    engine::Table& t = *scope.table();
    reportFailure(t.setOrder(tag));
    reportFailure(t.goTop());
    PickLayout layout;
    layout.left = left;
    layout.legend = "** Alt_E: Edit **";
    layout.searchCol = left + 15;
    TablePick pick(t, layout);
    const FieldReader shownValue(t, shown), returnedValue(t, returned);
    // Two more columns of 15 with a separator each take 32 columns. An item list starts at column
    // 5, so its name column gets at most 78 - 5 + 1 - 32 = 42; other lists can use the full width
    // up to column 78.
    const int extra = items ? 2 * (15 + 1) : 0;
    const int width = std::min(fieldWidth(t, shown, 30), 78 - left + 1 - extra);
    pick.addColumn(console::TBCOLUMNNEW("", [&] { return shownValue(t); }).width(width));
    if (items) {
      const int groupPos = t.fieldPos("ITMGRPCODE"), partPos = t.fieldPos("PARTCODE");
      // Field positions are looked up once, before the rows are drawn, and 0 stands for a field
      // the table lacks, which shows as blank. The group name costs a further lookup in ITGRP each
      // time a row is read.
      pick.addColumn(console::TBCOLUMNNEW("", [&t, groupPos] {
                       if (groupPos == 0) return console::Value(std::string());
                       return RET_FILE(engine::Value(t.getStr(groupPos)), "ITGRP", "ItmGrpCode", "ITMGRPNAME");
                     }).width(15));
      pick.addColumn(console::TBCOLUMNNEW("", [&t, partPos] {
                       return console::Value(partPos ? t.getStr(partPos) : std::string());
                     }).width(15));
    }
    // The three functions are the choice, the edit and the end test. The guard keeps the list's
    // place while the edit form works on the same table; the end test sees that a form opened by
    // F2 has given the field an exit state.
    pick.run(
        [&] {
          chosen = returnedValue(t);
          return true;
        },
        [&] {
          PositionGuard keep;
          TB_EDIT(alias);
        },
        [field] { return field && field->exitState() != GetExit::None; });
  }
  // Done after the scope has closed, so the table is no longer in the list's order. The exit state
  // makes the field finish as if Enter had been pressed in it.
  if (chosen && field) {
    putIntoField(*field, *chosen);
    field->setExitState(GetExit::Enter);
  }
  return chosen;
}

void setMasterForm(const std::string& alias, MasterForm form) { masterForms()[upper(trimBoth(alias))] = std::move(form); }

void TB_NEW(Get* field, const std::string& alias) { openMasterForm(alias, FormMode::Add, field); }

void TB_EDIT(const std::string& alias) { openMasterForm(alias, FormMode::Edit, nullptr); }

bool SET_HELP(const HelpWindow& window, Get& field, const std::string& shown, const std::string& returned,
              const std::string& alias) {
  console::Console& con = field.console();
  DISP_MESG("Press F1 For Help ** Press Esc To Exit");
  con.SETCURSOR(console::SC_NORMAL);
  con.SETKEY(console::K_F1, [=] {
    if (Get* g = S().con().activeGet()) NEW_HELP(window, *g, shown, returned, alias);
  });
  return true;
}

// The names of the shown and the returned field serve as tag names too, so the table needs a tag
// for both. Unlike SEL_HELP it sets no exit state: the cursor stays in the field after a choice.
void NEW_HELP(const HelpWindow& window, Get& field, const std::string& shown, const std::string& returned,
              const std::string& alias) {
  std::optional<console::Value> chosen;
  {
    AliasScope scope(alias);
    if (!scope) return;
    engine::Table& t = *scope.table();
    // Start on the code in the field (or the next one), then list in the order of the names.
    const console::Value current = field.varGet();
    // The seek needs the code tag, and changing to the name tag afterwards keeps the record, so
    // the list opens on the present code within the name order. A blank field, or a code beyond
    // the last one, starts at the top.
    const bool onCode = !isEmptyValue(current) && t.setOrder(returned).ok() &&
                        t.seek(current, true).ok() && !t.eof();
    reportFailure(t.setOrder(shown));
    if (!onCode) reportFailure(t.goTop());
    PickLayout layout;
    layout.top = window.top;
    layout.left = window.left;
    layout.bottom = window.bottom;
    layout.right = window.right;
    layout.colour = window.colour;
    layout.frame = false;
    layout.searchCol = window.left + 15;
    TablePick pick(t, layout);
    const FieldReader shownValue(t, shown), returnedValue(t, returned);
    pick.addColumn(console::TBCOLUMNNEW("", [&] { return shownValue(t); })
                       .width(std::min(fieldWidth(t, shown, 30), window.right - window.left + 1)));
    pick.run([&] {
      chosen = returnedValue(t);
      return true;
    });
  }
  if (chosen) putIntoField(field, *chosen);
}

bool SET_ARHELP(const HelpWindow& window, Get& field, Array rows, size_t column) {
  console::Console& con = field.console();
  DISP_MESG("Press F1 For Help ** Press Esc To Exit");
  // The key handler outlives this call and may be copied; the shared pointer keeps the rows alive
  // with it and saves copying them each time.
  auto shared = std::make_shared<Array>(std::move(rows));
  con.SETKEY(console::K_F1, [=] {
    if (Get* g = S().con().activeGet()) ARRAY_HELP(window, *g, *shared, column);
  });
  return true;
}

// The counterpart of TablePick for rows in memory. The search compares against the first column
// and takes the first row that begins with the text, so the rows need not be sorted; without a
// match the cursor stays where it is. The column to return counts from 1, and a number outside the
// row leaves the field unchanged.
void ARRAY_HELP(const HelpWindow& window, Get& field, const Array& rows, size_t column) {
  if (rows.empty()) return;
  console::Console& con = S().con();
  std::optional<console::Value> chosen;
  {
    console::ScreenState saved(con, std::max(0, window.top - 1), std::max(0, window.left - 1),
                               std::min(24, window.bottom + 2), std::min(79, window.right + 1));
    Browse b = ABROWSENEW();
    b.setBounds(window.top, window.left, window.bottom, window.right);
    b.setColourSpec(window.colour);
    auto cargo = arrayCargo(b);
    cargo->rows = rows;
    b.addColumn(console::TBCOLUMNNEW("", arrayColumn(cargo, 1)).width(window.right - window.left + 1));
    b.refreshAll();
    std::string search;
    while (true) {
      b.forceStable();
      const int key = con.INKEY(0);
      if (STDMETH(b, key)) continue;
      if (key == console::K_ESC) break;
      if (key == console::K_ENTER) {
        // The index counts from 1 and there is at least one row here, because an empty array has
        // returned at the start.
        const ArrayRow& row = cargo->rows[cargo->index - 1];
        if (column >= 1 && column <= row.size()) chosen = row[column - 1];
        break;
      }
      if (key == console::K_DEL) {
        search.clear();
      } else if (key == console::K_BS) {
        if (!search.empty()) search.pop_back();
      } else if (key >= 32 && key <= 122) {
        search += static_cast<char>(std::toupper(key));
      } else {
        continue;
      }
      con.SAY(window.bottom + 2, window.left + 15, padRight(search, 10));
      if (search.empty()) continue;
      for (size_t i = 0; i < cargo->rows.size(); ++i) {
        const ArrayRow& row = cargo->rows[i];
        if (!row.empty() && upper(textOf(row[0])).rfind(search, 0) == 0) {
          cargo->index = i + 1;
          b.refreshAll();
          break;
        }
      }
    }
  }
  if (chosen) putIntoField(field, *chosen);
}

// ---------------------------------------------------------------- bank and cash accounts

bool SET_BANK_CASH(Get& field) {
  Array rows = bankCashAccounts();
  if (rows.empty()) {
    console::ALERT(field.console(), "Please Define Bank/Cash Account Code.");
  } else {
    // The rows hold the name first and the code second: the list shows column 1 and the 2 passed
    // here returns the code.
    HelpWindow window;
    window.left = 39;
    SET_ARHELP(window, field, std::move(rows), 2);
  }
  DISP_MESG("Press F1: Help ** F2: New ** Esc: Exit");
  return true;
}

// The field shows the normalised code even when it is then refused. A blank code is accepted
// without a lookup; any other must belong to an account in one of the bank or cash groups, so an
// existing account of another group is invalid too.
bool VAL_BANK_CASH(Get& field) {
  console::Console& con = field.console();
  const std::string code = normaliseCode(field.varGet(), 5);
  putIntoField(field, code);
  if (trimBoth(code).empty()) return true;
  std::optional<std::string> name;
  Decimal balance;
  {
    AliasScope scope("Acmast");
    if (scope) {
      engine::Table& t = *scope.table();
      if (t.setOrder("AcCode").ok() && seekExact(t, engine::Value(code)).ok() && t.found() &&
          inBankCashGroup(t.getStr("GRPNO"))) {
        name = t.getStr("ACNAME");
        balance = t.getNum("CURBAL");
      }
    }
  }
  if (!name) {
    console::ALERT(con, "Invalid Bank/Cash Account.");
    return false;
  }
  con.SAY(field.row(), field.col() + 8, *name);
  con.SAY(field.row() + 1, field.col() + 8, "Bal. : " + RET_BAL(balance));
  return true;
}

// ---------------------------------------------------------------- stand-alone lists

namespace {

// The layout of SEL_FILE, SEL_MULFILE and GOTO_REC: rows 11-21, from 79 minus the shown field's
// width to column 78.
PickLayout standAlone(engine::Table& t, const std::string& shown) {
  PickLayout layout;
  // A name of 30 columns gives left 49, so that columns 49 to 78 hold it exactly; the limit of 73
  // keeps the list from starting left of column 6.
  const int width = std::clamp(fieldWidth(t, shown, 30), 1, 73);
  layout.left = 79 - width;
  layout.searchCol = layout.left + 15;
  return layout;
}

}  // namespace

std::optional<console::Value> SEL_FILE(const std::string& alias, const std::string& shown, const std::string& returned) {
  AliasScope scope(alias);
  if (!scope) return std::nullopt;
  engine::Table& t = *scope.table();
  reportFailure(t.setOrder(shown));
  reportFailure(t.goTop());
  PickLayout layout = standAlone(t, shown);
  TablePick pick(t, layout);
  const FieldReader shownValue(t, shown), returnedValue(t, returned);
  pick.addColumn(console::TBCOLUMNNEW("", [&] { return shownValue(t); }).width(78 - layout.left + 1));
  std::optional<console::Value> chosen;
  pick.run([&] {
    chosen = returnedValue(t);
    return true;
  });
  return chosen;
}

// Enter switches the current record in or out and the list goes on, so Esc is what ends it, and
// the codes marked by then are returned. They come in the order of marking, not of the names.
std::vector<console::Value> SEL_MULFILE(const std::string& alias, const std::string& shown, const std::string& returned) {
  std::vector<console::Value> codes;
  AliasScope scope(alias);
  if (!scope) return codes;
  engine::Table& t = *scope.table();
  reportFailure(t.setOrder(shown));
  reportFailure(t.goTop());
  PickLayout layout = standAlone(t, shown);
  layout.searchCol = layout.left + 5;
  layout.seekEmpty = false;
  TablePick pick(t, layout);
  const FieldReader shownValue(t, shown), returnedValue(t, returned);
  pick.addColumn(console::TBCOLUMNNEW("", [&] { return shownValue(t); })
                     .width(78 - layout.left + 1)
                     .colourBlock([&](const console::Value&) {
                       return FIND_CODE(codes, returnedValue(t)) ? std::pair{4, 5} : std::pair{1, 2};
                     }));
  // Returning false tells the loop to stay open, redraw the row and move one down. The colour
  // block reads the same vector, so the redrawn row shows its new state.
  pick.run([&] {
    CODE_INSDEL(codes, returnedValue(t));
    return false;
  });
  return codes;
}

// A second call with the same code undoes the first, so the list holds no duplicates; a code put
// back later goes to the end.
void CODE_INSDEL(std::vector<console::Value>& codes, const console::Value& code) {
  auto it = std::find(codes.begin(), codes.end(), code);
  if (it != codes.end())
    codes.erase(it);
  else
    codes.push_back(code);
}

bool FIND_CODE(const std::vector<console::Value>& codes, const console::Value& code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool GOTO_REC(const std::string& alias, const std::string& nameField) {
  console::Console& con = S().con();
  // The browse behind may have bound these keys; the list reads them itself.
  console::HotKeyScope f1(con, console::K_F1, {});
  console::HotKeyScope enter(con, console::K_ENTER, {});
  console::HotKeyScope esc(con, console::K_ESC, {});
  console::HotKeyScope del(con, console::K_DEL, {});
  console::HotKeyScope bs(con, console::K_BS, {});
  // Record number 0 stands for no choice.
  uint32_t chosen = 0;
  {
    AliasScope scope(alias);
    if (!scope) return false;
    engine::Table& t = *scope.table();
    reportFailure(t.setOrder(nameField));
    reportFailure(t.goTop());
    PickLayout layout = standAlone(t, nameField);
    layout.colour = S().OCOMPANY.XMASTCOLOR;
    TablePick pick(t, layout);
    const FieldReader name(t, nameField);
    pick.addColumn(console::TBCOLUMNNEW("", [&] { return name(t); }).width(78 - layout.left + 1));
    pick.run([&] {
      chosen = t.recNo();
      return true;
    });
  }
  if (chosen == 0) return false;
  // The move comes after the scope has ended, since the scope puts the table back on its old
  // record and would undo it. A choice still gives false when the area is missing or the record
  // cannot be reached.
  engine::Table* t = S().ws().area(alias);
  return t && t->goTo(chosen).ok();
}

// ---------------------------------------------------------------- validation

bool VALID_FILE(Get& field, const std::string& alias, const std::string& nameField, const std::string& tag,
                const std::string& label, int colOffset, int maxLen, std::string_view flag) {
  console::Console& con = field.console();
  const bool accounts = isAlias(alias, "ACMAST"), items = isAlias(alias, "ITEM");
  // Width 0 marks a table without numeric codes: the field's value is then used as the key
  // unchanged, with no test for digits.
  const int width = (accounts || items || isAlias(alias, "ITGRP") || isAlias(alias, "TAX")) ? 5
                    : isAlias(alias, "GODWN")                                               ? 4
                                                                                            : 0;
  engine::Value key = field.varGet();
  if (width > 0 && !isDigitsCode(field.varGet())) {
    console::ALERT(con, kCodeDigitsOnly);
    return false;
  }
  if (width > 0) {
    const std::string code = normaliseCode(field.varGet(), width);
    putIntoField(field, code);
    key = engine::Value(code);
  }
  // A blank code passes without a name being shown, and the help keys stay bound.
  if (isEmptyValue(key)) return true;
  std::optional<std::string> name;
  Decimal balance, quantity;
  std::string unit;
  {
    AliasScope scope(alias);
    if (scope) {
      engine::Table& t = *scope.table();
      if (t.setOrder(tag).ok() && seekExact(t, key).ok() && t.found()) {
        engine::Value v = evalOn(t, nameField);
        // Setting the name is what marks the record as found, even when the name itself is blank.
        // The other values are read only if the table has the field, and keep their zero or empty
        // start otherwise.
        name = v.type() == 'C' ? v.str() : textOf(v);
        if (accounts && t.fieldPos("CURBAL")) balance = t.getNum("CURBAL");
        if (items && t.fieldPos("CLQTY")) quantity = t.getNum("CLQTY");
        if (items && t.fieldPos("UNIT")) unit = t.getStr("UNIT");
      }
    }
  }
  if (!name) {
    console::ALERT(con, "Undefined " + label);
    return false;
  }
  DISP_MESG("");
  // The keys belong to this field's help; left bound, they would open its list from the next
  // field.
  con.SETKEY(console::K_F1, {});
  con.SETKEY(console::K_F2, {});
  const int row = field.row(), col = field.col() + colOffset;
  con.SAY(row, col, maxLen > 0 ? name->substr(0, std::min(name->size(), static_cast<size_t>(maxLen))) : *name);
  if (flag != "N") {
    if (accounts) con.SAY(row + 1, col, "Bal. : " + RET_BAL(balance));
    if (items) con.SAY(row + 1, col, "Bal. : " + trimLeft(console::TRANSFORM(quantity, "99,99,99,999.99")) + " - Unit :" + unit);
  }
  return true;
}

bool UNIQUE_NAME(Get& field, const std::string& alias, const std::string& tag, const std::string& codeField,
                 const console::Value& editCode) {
  const console::Value name = field.varGet();
  if (isEmptyValue(name)) return false;
  // The code of the record being edited, in the form the table stores, so that saving a record
  // under its own name is not taken for a duplicate. An empty code, as for a new record, makes a
  // match with a coded record count as taken.
  const std::string editing =
      console::valueType(editCode) == 'N' ? normaliseCode(editCode, 5) : textOf(editCode);
  bool taken = false;
  {
    AliasScope scope(alias);
    if (scope) {
      engine::Table& t = *scope.table();
      if (t.setOrder(tag).ok() && seekExact(t, name).ok() && t.found())
        taken = trimBoth(textOf(evalOn(t, codeField))) != trimBoth(editing);
    }
  }
  if (taken) {
    console::ALERT(field.console(), "Entered Description Already Exist In Master", {}, "N/W,W/N");
    return false;
  }
  return true;
}

bool UNIQUE_CODE(Get& field, const std::string& alias, const std::string& tag) {
  console::Value code = field.varGet();
  if (isEmptyValue(code)) return false;
  const std::string text = trimBoth(textOf(code));
  // A field with a digits-only picture holds a numeric code: what else was typed is refused
  // rather than stored as a code nobody can seek by number.
  const std::string& pic = field.pictureText();
  if (!pic.empty() && pic.find_first_not_of('9') == std::string::npos && !isDigitsCode(code)) {
    console::ALERT(field.console(), kCodeDigitsOnly);
    return false;
  }
  // Digits typed into a text field are treated like a number and normalised to width 5, and the
  // field is rewritten so that what is stored equals what was looked up. A code such as "A12" is
  // compared as typed.
  const bool numeric = console::valueType(code) == 'N' ||
                       (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos);
  engine::Value key = code;
  if (numeric) {
    const std::string normalised = normaliseCode(code, 5);
    if (trimBoth(normalised).empty()) return false;
    putIntoField(field, normalised);
    key = engine::Value(normalised);
  }
  bool exists = false;
  {
    AliasScope scope(alias);
    if (scope) {
      engine::Table& t = *scope.table();
      exists = t.setOrder(tag).ok() && seekExact(t, key).ok() && t.found();
    }
  }
  if (exists) {
    console::ALERT(field.console(), "Code Already Exist");
    return false;
  }
  return true;
}

// Zero passes.
bool notNegative(Get& field) {
  if (!console::asDecimal(field.varGet()).isNegative()) return true;
  console::ALERT(field.console(), kNoNegative);
  return false;
}

// ---------------------------------------------------------------- code to name

engine::Value RET_FILE(const engine::Value& key, const std::string& alias, const std::string& tag,
                       const std::string& expression) {
  AliasScope scope(alias);
  if (!scope) return engine::Value(std::string());
  engine::Table& t = *scope.table();
  if (!t.setOrder(tag).ok() || !seekExact(t, key).ok() || !t.found())
    ignoreFailure(t.goTo(0), "going past the end only sets the position: there is nothing to read");
  // Past the end the record buffer is blank, so the field reads as the blank of its type.
  engine::Value v = evalOn(t, expression);
  return v.isNil() ? engine::Value(std::string()) : v;
}

}  // namespace bahi::ui
