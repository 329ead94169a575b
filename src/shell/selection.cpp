/*
 * Takes the user from the start menu to a chosen company, and serves the quick queries once one is
 * open. GET_COMP opens the company list and browses it; on Enter, GET_YEAR puts the chosen year
 * into S().OCOMPANY, and for accounts GET_PARAM and GET_PASS must follow in that order, because
 * the sign-in checks against passwords held there. NEW_CMP and EDIT_NAME change the list from
 * within the same browse. The helpers share the work area "Cofile", and those that need another
 * index order switch it for their own search.
 */
#include "shell/selection.h"

#include <algorithm>

#include "base/text.h"
#include "console/toolkit.h"
#include "engine/table.h"
#include "store/params.h"
#include "store/passwords.h"
#include "session/session.h"
#include "shell/company_setup.h"
#include "shell/menu_tree.h"
#include "shell/startup.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "store/retry.h"
#include "ui/browse_helpers.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/values.h"

namespace bahi {

using namespace console;
using engine::Table;
using DbValue = engine::Value;

namespace {

// Leaves the list in "unqname" order, the order GET_COMP browses and searches in. refuseTakenName
// and EDIT_NAME switch to other orders and set this one again when done.
Status openCompanyList() {
  auto& ws = S().ws();
  // A list still open from before is opened afresh; there may be none.
  ignoreFailure(ws.closeArea("Cofile"), "the list need not be open");
  // In xBase, selecting area 0 means the first unused work area, so the list does not push out a
  // table that is open elsewhere.
  BAHI_TRY(ws.DBSELECTAREA(0));
  BAHI_ASSIGN_OR_RETURN(int slot, ws.DBUSEAREA(S().path("COFILE.DBF"), "Cofile", true));
  (void)slot;
  BAHI_TRY(ws.ORDSETFOCUS("unqname"));
  return ws.DBGOTOP();
}

// Looked up by alias at each call, because reopening the list can yield another Table; null when
// the list is not open.
Table* companies() { return S().ws().area("Cofile"); }

// True (and said) when `name` already belongs to a business in the list: two businesses of one
// name would share their years in the year picker and in carrying balances forward.
bool refuseTakenName(const std::string& name) {
  // Expects the name already trimmed. Without an open list nothing can be compared, and the name
  // is let through.
  Table* list = companies();
  if (!list) return false;
  PositionGuard keep;
  bool taken = false;
  // The whole trimmed field is compared after the seek, since a character seek in xBase also
  // accepts a longer entry that begins with the key: "RAM" is not taken because "RAM TRADERS"
  // exists.
  if (list->setOrder("cmpname").ok() && list->seek(DbValue(name), false).ok())
    taken = !list->eof() && trimRight(list->getStr("CMPNAME")) == name;
  ui::reportFailure(list->setOrder("unqname"));
  if (taken) ui::DISP_MESG("Entered Description Already Exist In Master");
  return taken;
}

}  // namespace

// Goes a few days less than a year ahead and then to the end of that month. From 1 April 2022, 360
// days lead to 27 March 2023, which becomes 31 March 2023; from 15 April 2022 they lead to 10
// April 2023, so 30 April 2023 is proposed.
Date proposedYearEnd(Date from) {
  Date d = from + 360;
  return *Date::fromYmd(d.year(), d.month(), Date::daysInMonth(d.year(), d.month()));
}

// Returns the message to show, or an empty string when the period is acceptable. An empty start
// also gives an empty string, so callers have to test for it themselves.
std::string yearPeriodProblem(Date from, Date to) {
  if (from.empty()) return "";
  if (to.empty() || !(from < to)) return "Period To Must Be After Period From";
  // Months are counted from year 0 so that the carry into the next year comes from plain division.
  // For 1 April 2023 this is 2023 * 12 + 3 + 15 = 24294, which gives year 2024 and month 7: the
  // limit is 1 July 2024.
  int months = from.year() * 12 + (from.month() - 1) + 15;
  int y = months / 12, m = months % 12 + 1;
  // The day is cut to the length of the target month, as the date might not exist otherwise: 30
  // November 2023 leads to 28 February 2025.
  Date limit = *Date::fromYmd(y, m, std::min(from.day(), Date::daysInMonth(y, m)));
  // The limit is the first day that is too late, so a year from 1 April 2023 may end on 30 June
  // 2024 at the latest.
  if (!(to < limit)) return "A Financial Year Cannot Be Longer Than 15 Months";
  return "";
}

int SEL_MENU() {
  auto& con = S().con();
  std::string old = con.SETCOLOR("+W/B");
  drawBanner("FINANCIAL ACCOUNTING SYSTEM");
  con.DISPBOX(7, 31, 13, 47, 2);
  con.SETCOLOR("+W/BG");
  ATPROMPT(con, 8, 33, "1. Account   ");
  ATPROMPT(con, 10, 33, "2. Utility   ");
  ATPROMPT(con, 12, 33, "X. Exit      ");
  int choice = MENUTO(con, 1);
  con.SETCOLOR(old);
  return choice;
}

// Returns the code of the company chosen, or 0 when the user leaves with Esc or the list cannot be
// opened. Utilities need only a company and a year; accounts also need the settings and a sign-in.
int GET_COMP(CompanyListFor purpose) {
  auto& con = S().con();
  auto& ws = S().ws();
  TCompany& c = S().OCOMPANY;
  con.SETCOLOR("+W/B");
  drawBanner(purpose == CompanyListFor::Accounts ? "FINANCIAL ACCOUNTING SYSTEM" : "UTILITIES");
  // Each step runs only if the one before it succeeded, and the first failure is the one reported.
  Status st = ensureCompanyList();
  if (st.ok()) {
    Status tags = rebuildCompanyListTags();
    // Somebody else having the list open keeps its index as it is.
    if (!tags.ok() && tags.code() != Code::Locked) st = tags;
  }
  if (st.ok()) st = openCompanyList();
  if (!st.ok()) {
    ALERT(con, "Company List Cannot Be Opened;" + st.message());
    return 0;
  }
  SavedRegion saved = con.SAVESCREEN(4, 1, 23, 78);
  // The shadow, then the empty grid.
  con.screen().paint(7, 22, 21, 62, con.attrOf("N/N"));
  // The shadow covers the grid's rectangle moved one row down and two columns right, so the grid
  // has to be painted after it.
  con.SCROLL(6, 20, 20, 60);
  con.screen().fill(6, 20, 20, 60, ' ', con.attrOf("W/W"));
  Table* list = companies();
  Browse b = TBROWSEDB(con, 6, 20, 20, 60, ui::scopedSource(*list, {}));
  b.setColourSpec("N/W,W/N");
  b.addColumn(TBCOLUMNNEW("", [list] { return console::Value(list->getStr("CMPNAME")); }).width(40));
  if (purpose == CompanyListFor::Accounts) {
    const std::string keys = "Ins : Add New Company ** Alt_F: New Year ** Alt-E : Change Name";
    con.SAY(23, ui::CENTRE_STR(keys, 80), keys);
  }
  // The text typed so far to find a name. Navigation keys, handled by STDMETH, leave it as it is.
  std::string search;
  int result = 0;
  while (true) {
    b.forceStable();
    int key = con.INKEY(0);
    if (ui::STDMETH(b, key)) continue;
    if (key == K_ESC) break;
    // Stays true for the keys that change the search text or the list, so they share the seek and
    // redraw at the end of the loop. Keys with no meaning here skip that with continue.
    bool seekAfter = true;
    if (key == K_ENTER) {
      if (list->eof()) continue;
      int code = static_cast<int>(list->getNum("CMPCODE").truncated());
      if (code == 0) continue;
      // A 0 means no year was picked; the list stays up and S().OCOMPANY is unchanged.
      if (GET_YEAR(code, list->getStr("CMPNAME")) == 0) continue;
      if (purpose == CompanyListFor::Utilities) {
        result = c.XCMPCODE;
        break;
      }
      // Without its settings file the company opens with the initial settings; the sign-in says
      // why the file could not be read.
      if (Status st = GET_PARAM(); !st.ok()) ALERT(con, "Settings Cannot Be Read;" + st.message());
      if (GET_PASS()) {
        result = c.XCMPCODE;
        break;
      }
      if (!ui::reportFailure(openCompanyList())) break;
      seekAfter = false;
      b.setSource(ui::scopedSource(*companies(), {}));
      list = companies();
      b.refreshAll();
    } else if (key == K_ALT_F && purpose == CompanyListFor::Accounts) {
      // ALERT returns the position of the button, so 2 is "Yes". The end date of the highlighted
      // entry goes along, and NEW_CMP starts the new year on the day after it.
      if (!list->eof() && ALERT(con, "Do You Wish To Open New Year ?", {"No", "Yes"}) == 2) {
        NEW_CMP(list->getStr("CMPNAME"), list->getDate("FYTO"));
      }
    } else if (key == K_INS && purpose == CompanyListFor::Accounts) {
      NEW_CMP();
    } else if (key == K_ALT_E && purpose == CompanyListFor::Accounts) {
      if (!list->eof()) EDIT_NAME(static_cast<int>(list->getNum("CMPCODE").truncated()));
    } else if (key == K_DEL) {
      search.clear();
    } else if (key == K_BS) {
      if (!search.empty()) search.pop_back();
    } else if (key >= 32 && key <= 255) {
      // Folded to upper case because the name fields of NEW_CMP and EDIT_NAME take capitals only.
      search += upperChar(static_cast<char>(key));
    } else {
      continue;
    }
    if (seekAfter) {
      if (companies() != list) {
        list = companies();
        b.setSource(ui::scopedSource(*list, {}));
      }
      // A soft seek: without an exact match it stops at the next name in order, so the highlight
      // follows the typing.
      ui::reportFailure(list->seek(DbValue(search), true));
      // Only the first 15 characters are shown; the seek uses the full text. The padding wipes
      // what a longer search left on the screen.
      std::string shown = search.substr(0, 15);
      shown.resize(15, ' ');
      con.SAY(22, 35, shown);
      b.refreshAll();
      ui::DBSTABILIZE(b);
    }
  }
  con.RESTSCREEN(saved);
  // Closes all work areas, not just the list, whether or not a company was chosen.
  ui::reportFailure(ws.DBCLOSEALL());
  return result;
}

// Returns the position of the chosen year, counted from 1, or 0. The session's company is written
// only after a choice has been made.
int GET_YEAR(int code, const std::string& name) {
  (void)code;
  TCompany& c = S().OCOMPANY;
  PositionGuard keep;
  Table* list = companies();
  std::vector<YearEntry> years;
  if (list && list->setOrder("cmpname").ok()) {
    // Entries of one business lie next to each other in "cmpname" order, so the walk starts at the
    // first and ends at the first other name. The name is compared with its padding and must be
    // passed just as the field holds it.
    for (Status st = list->seek(DbValue(name), true); st.ok() && !list->eof() && list->getStr("CMPNAME") == name;
         st = list->skip())
      years.push_back({list->getDate("FYFROM"), list->getDate("FYTO"),
                       static_cast<int>(list->getNum("CMPCODE").truncated()), list->getStr("CMPNAME")});
  }
  if (years.empty()) return 0;
  // Newest year first. This has to come before SEL_YEAR, because the position it returns is used
  // as an index into the sorted list.
  std::stable_sort(years.begin(), years.end(), [](const YearEntry& a, const YearEntry& b) { return a.from > b.from; });
  // With a single year there is nothing to pick, and the list is not shown.
  int chosen = years.size() == 1 ? 1 : SEL_YEAR(years);
  if (chosen == 0) return 0;
  const YearEntry& y = years[static_cast<size_t>(chosen - 1)];
  c.XCMPCODE = y.code;
  c.XCONAME = trimRight(y.name);
  c.XFYFROM = y.from;
  c.XFYTO = y.to;
  return chosen;
}

// Returns the row chosen, counted from 1, or 0 for Esc. The rows appear in the order given.
int SEL_YEAR(const std::vector<YearEntry>& years) {
  auto& con = S().con();
  ScreenState keep(con, 9, 52, 16, 78);
  con.SETCOLOR("N/W");
  con.DISPBOX(9, 52, 16, 78, 1);
  Browse b = ui::ABROWSENEW();
  b.setBounds(10, 53, 15, 77);
  b.setColourSpec("N/W, W/N, W+/B, R+*/N, N/R+, B/W, W/B");
  auto cargo = ui::arrayCargo(b);
  for (const auto& y : years) cargo->rows.push_back({console::Value(y.from.dmy() + " To " + y.to.dmy())});
  b.addColumn(TBCOLUMNNEW("", ui::arrayColumn(cargo, 1)).width(24));
  b.goTop();
  while (true) {
    b.forceStable();
    int key = con.INKEY(0);
    if (ui::STDMETH(b, key)) continue;
    if (key == K_ESC) return 0;
    if (key == K_ENTER) return static_cast<int>(cargo->index);
  }
}

// Serves two cases: with no name it sets up a new business, with a name it adds a further year to
// an existing one. Returns the new company code, or 0 when the user gave up or the entry could not
// be written.
int NEW_CMP(const std::string& givenName, Date lastTo) {
  auto& con = S().con();
  TCompany& c = S().OCOMPANY;
  PositionGuard keep;
  // A full list is said before the user fills the form, not after.
  if (Result<int> next = nextCompanyCode(); !next.ok() || *next == 0) {
    ALERT(con, next.ok() ? std::string(kNoMoreCompanyCodes) : "Company List Cannot Be Opened;" + next.status().message());
    return 0;
  }
  std::string name = givenName.empty() ? std::string(40, ' ') : givenName;
  name.resize(40, ' ');
  // The new year follows the old one without a gap: 31 March 2024 gives 1 April 2024.
  Date from = lastTo.empty() ? Date() : lastTo + 1;
  Date to;
  // Decides whether the name can be edited; blanks alone count as no name.
  bool newBusiness = trimRight(givenName).empty();
  int created = 0;
  {
    ScreenState area(con, 9, 13, 14, 70);
    // The message line goes back as it was: a refusal shown in the form ends with it.
    ScreenState messageLine(con, ui::kMessageRow, 0, ui::kMessageRow, 79);
    con.SETCOLOR("+W/N");
    con.DISPBOX(9, 13, 14, 70, cp437::B_SINGLE_FILL);
    GetList form(con);
    con.SAY(11, 15, "Comp.  Name : ");
    // For a further year the field is skipped together with its check, which would otherwise
    // refuse the name as already taken.
    form.get(11, 29, name, "@!")
        .when([&](Get&) { return newBusiness; })
        .valid([&](Get& g) {
          std::string n = trimRight(name);
          if (n.empty() || !settingsText(g)) return false;
          return !refuseTakenName(n);
        });
    con.SAY(13, 15, "Period From : ");
    form.get(13, 29, from, "").valid([&](Get&) { return !from.empty(); });
    con.SAY(13, 41, "To");
    // The proposal is filled in each time the field is entered, so that it follows a changed start
    // date. updateBuffer() is needed for the field to show the new value.
    form.get(13, 44, to, "")
        .when([&](Get& g) {
          if (!from.empty()) {
            to = proposedYearEnd(from);
            g.updateBuffer();
          }
          return true;
        })
        .valid([&](Get& g) {
          std::string problem = yearPeriodProblem(from, to);
          if (problem.empty()) return true;
          ALERT(g.console(), problem);
          return false;
        });
    READMODAL(form);
    // A form ended early (PgDn) has not checked the fields it skipped.
    std::string problem = from.empty() ? "Period From Cannot Be Empty" : yearPeriodProblem(from, to);
    // Tested last, so a missing name is the message shown even when the period is wrong too.
    if (con.LASTKEY() != K_ESC && trimRight(name).empty()) problem = "Company Name Cannot Be Empty";
    if (con.LASTKEY() != K_ESC && !problem.empty()) {
      ALERT(con, problem);
    } else if (con.LASTKEY() != K_ESC && ui::SAVE_RECORD() == 1) {
      std::string n = trimRight(name);
      // The code is taken and the entry written under one lock on the list; then the files.
      auto code = addCompanyEntry(n, from, to);
      if (!code.ok()) {
        ALERT(con, code.status().message());
      } else {
        // CREATE_FILES takes no arguments, so the new company is put into the session before it is
        // called.
        c.XCMPCODE = *code;
        c.XCONAME = n;
        c.XFYFROM = from;
        c.XFYTO = to;
        Status st = CREATE_FILES();
        if (!st.ok()) ALERT(con, "Company Files Cannot Be Created;" + st.message());
        ui::reportFailure(S().ws().DBCOMMITALL());
        created = *code;
      }
    }
  }
  return created;
}

// The code only serves to find the old name; the change then goes to the entries of that name,
// whatever their year.
void EDIT_NAME(int code) {
  auto& con = S().con();
  PositionGuard keep;
  Table* list = companies();
  if (!list) return;
  std::string old;
  {
    PositionGuard find;
    if (!ui::reportFailure(list->setOrder("cmpcode"))) return;
    if (!ui::reportFailure(list->seek(DbValue::number(code), false)) || !list->found()) return;
    old = list->getStr("CMPNAME");
  }
  std::string name = old;
  ScreenState area(con, 9, 13, 14, 70);
  ScreenState messageLine(con, ui::kMessageRow, 0, ui::kMessageRow, 79);
  con.SETCOLOR("+W/N");
  con.DISPBOX(9, 13, 14, 70, cp437::B_SINGLE_FILL);
  GetList form(con);
  con.SAY(11, 15, "New Name : ");
  // Keeping the old name is allowed, since the lookup would find the business itself and call the
  // name taken.
  form.get(11, 26, name, "@!").valid([&](Get&) {
    std::string n = trimRight(name);
    if (n.empty()) return false;
    return n == trimRight(old) || !refuseTakenName(n);
  });
  READMODAL(form);
  if (con.LASTKEY() == K_ESC || name == old || ui::SAVE_RECORD() != 1) return;
  // Every year of the business gets the new name; an entry another user holds is retried for a
  // while, then left with a message rather than waited for without end.
  if (!ui::reportFailure(list->setOrder("cmpname"))) return;
  std::string oldKey = trimRight(old);
  int skipped = 0;
  // Records already dealt with. One that stayed locked still has the old name, and without this
  // list each new seek would find it again and the loop would not end.
  std::vector<uint32_t> tried;
  while (true) {
    // Each pass seeks afresh instead of skipping on, because writing the name moves the record to
    // another place in this order. With three years under the old name, each pass finds the first
    // one left until none matches.
    Status moved = list->seek(DbValue(oldKey), false);
    while (moved.ok() && !list->eof() && trimRight(list->getStr("CMPNAME")) == oldKey &&
           std::find(tried.begin(), tried.end(), list->recNo()) != tried.end())
      moved = list->skip();
    if (!ui::reportFailure(moved)) break;
    if (list->eof() || trimRight(list->getStr("CMPNAME")) != oldKey) break;
    uint32_t r = list->recNo();
    tried.push_back(r);
    // The rename asks nothing: an entry still held after the retries keeps its name.
    if (!lockRecordWithRetry(*list, r, [] { return false; }).ok()) {
      ++skipped;
      continue;
    }
    Status st = list->goTo(r);
    if (st.ok()) st = list->put("CMPNAME", DbValue(name));
    // The unlock is done even after a failed write, and its own error counts only when nothing
    // failed before it.
    if (Status unlocked = list->unlockAll(); st.ok()) st = unlocked;  // writes the entry
    if (!ui::reportFailure(st)) break;
  }
  if (skipped) ALERT(con, "Another User Is Working On This Company;" + std::to_string(skipped) + " Year(s) Keep The Old Name");
  ui::reportFailure(list->setOrder("unqname"));
}

// Replaces the normal field reader, so that the typed text never reaches the screen. Only Enter
// ends the field; other keys that are neither characters nor Backspace just redraw it.
void GETPASSWORD(Get& g) {
  if (!GETPREVALIDATE(g)) return;
  auto& con = g.console();
  std::string typed;
  g.setFocus();
  auto show = [&] {
    std::string stars(typed.size(), '*');
    int width = static_cast<int>(g.buffer().size());
    // The text may be longer than the field. The row of stars then stays at the field's width,
    // while the characters are still collected.
    if (static_cast<int>(stars.size()) > width) stars = stars.substr(stars.size() - static_cast<size_t>(width));
    stars.resize(static_cast<size_t>(width), ' ');
    con.SAY(g.row(), g.col(), stars, "", "");
    con.DEVPOS(g.row(), g.col() + std::min(static_cast<int>(typed.size()), width));
  };
  show();
  while (true) {
    int key = GETNEXTKEY(g);
    if (key >= 32 && key <= 255) {
      typed.push_back(static_cast<char>(key));
    } else if (key == K_BS) {
      if (!typed.empty()) typed.pop_back();
    } else if (key == K_ENTER) {
      g.varPut(console::Value(typed));
      g.setExitState(GetExit::Enter);
      // The variable holds the typed text; valid callbacks see it as it is.
      if (g.validCallback() && !g.validCallback()(g)) {
        // The typed text is kept after a refusal, so it can be corrected and entered again.
        g.setExitState(GetExit::None);
        continue;
      }
      break;
    }
    show();
  }
  g.killFocus();
}

// Allows three tries, each with a fresh choice of status; Esc at the status menu ends the sign-in
// at once. Returns true as soon as a password matches, with the screen and colour restored in
// either case.
bool GET_PASS() {
  auto& con = S().con();
  TCompany& c = S().OCOMPANY;
  const InstallSettings install = loadInstallSettings(S().dir());
  SavedRegion all = con.SAVESCREEN();
  std::string oldColour = con.SETCOLOR("+W/BG");
  // Pointers, so that a new hash lands directly in the session's company. This array, the setting
  // names below and the prompts must stay in the same order, since the chosen level indexes both
  // arrays.
  std::string* stored[] = {&c.XPASS1, &c.XPASS2, &c.XPASS3};
  const char* keys[] = {"Password Data Entry", "Password Accountant", "Password Owner"};
  bool ok = false;
  // Beside the box, where the next attempt's box does not cover it.
  const std::string wrong = "Invalid aPassWord........Try again";
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    // Filled boxes: the company list must not show through.
    con.DISPBOX(14, 1, 24, 30, cp437::B_DOUBLE_FILL);
    con.SAY(14, 3, " Select Status ");
    con.DISPBOX(15, 6, 21, 24, cp437::B_SINGLE_FILL);
    ATPROMPT(con, 16, 7, " 1. Data Entry ");
    ATPROMPT(con, 18, 7, " 2. Accountant ");
    ATPROMPT(con, 20, 7, " 3. Owner      ");
    int level = MENUTO(con, 3);
    c.PASS = c.XUSER = level;
    if (level == 0) break;
    // The field shows only stars; what was typed goes to `typed` alone.
    std::string typed, shown(10, ' ');
    GetList form(con);
    con.SAY(23, 3, "Enter PassWord :");
    // The getter hands out stars only, and its ten characters set the width of the field. The
    // setter gets the full text from GETPASSWORD and keeps at most ten stars: twelve characters
    // typed still show as ten.
    form.get(23, 20, [&] { return console::Value(shown); },
             [&](const console::Value& v) {
               typed = v.str();
               shown = std::string(std::min<size_t>(typed.size(), 10), '*');
               shown.resize(10, ' ');
             },
             "")
        .reader(GETPASSWORD);
    READMODAL(form);
    const std::string& s = *stored[level - 1];
    PasswordCheck check = checkPassword(s, typed, install.cipherKey);
    if (check == PasswordCheck::Wrong) {
      con.TONE(246.9, 3);
      con.SAY(24, 32, wrong, {}, ui::kMessageColour);
      continue;
    }
    ok = true;
    if (check == PasswordCheck::MatchLegacy) {
      // An enciphered password of an earlier version is replaced by a hash now that it is known.
      auto h = hashPassword(typed);
      // The user is signed in already, so a failure here changes nothing for them. The session's
      // copy is replaced only once the file has been written, which keeps the two the same.
      if (h.ok()) {
        std::string key = keys[level - 1];
        if (setParams(c.XCMPCODE, [&](SettingsFile& f) { f.set("Main", key, *h); }).ok())
          *stored[level - 1] = *h;
      }
    }
  }
  con.SETCOLOR(oldColour);
  con.RESTSCREEN(all);
  return ok;
}

int DISP_MENU() {
  auto& con = S().con();
  SavedRegion all = con.SAVESCREEN();
  std::string old = con.SETCOLOR("W/BG");
  con.DISPBOX(2, 58, 9, 78, "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA ");
  // Two end pieces and 19 line characters make 21, the width of the box from column 58 to 78.
  con.SAY(4, 58, "\xC7" + std::string(19, '\xC4') + "\xB6");
  con.SAY(3, 63, std::string("(\xAE\xAF)   (\xAE\xAF)"));
  ATPROMPT(con, 5, 60, "1. Ledger        ");
  ATPROMPT(con, 6, 60, "2. Trial Balance ");
  ATPROMPT(con, 7, 60, "3. Final Account ");
  ATPROMPT(con, 8, 60, "4. Item          ");
  int choice = MENUTO(con, 1);
  con.SETCOLOR(old);
  con.RESTSCREEN(all);
  return choice;
}

// Runs one quick query on top of whatever screen is active, then brings back the screen and the
// work area that were current before.
void DISP_LEDGER() {
  // Nothing to look at while no company is open.
  if (S().OCOMPANY.XCMPCODE == 0 || !S().ws().isOpen("Ledger")) return;
  auto& con = S().con();
  static bool running = false;
  if (running) return;  // F5 inside the quick queries does not open them again
  struct Running {
    Running() { running = true; }
    ~Running() { running = false; }  // also when a query ends by an exception
  } mark;
  int slot = S().ws().SELECT();
  SavedRegion all = con.SAVESCREEN();
  S().DSTKPUSH();
  int choice = DISP_MENU();
  // In the order of the prompts in DISP_MENU: choice 2, the trial balance, takes entry 1, "QTB".
  // Esc gives 0 and runs nothing.
  static const char* const kQueries[] = {"QLEGER", "QTB", "QFA", "QITEM"};
  if (choice >= 1 && choice <= 4) {
    const MenuCommand* query = commandOf(kQueries[choice - 1]);
    // Said in a box the user dismisses: a line on the message line would go with the screen
    // restored below before anyone could read it.
    if (query && *query) (*query)("");
    else ALERT(con, ui::kNotAvailable);
  }
  // Clears the F2 and F1 handlers, so that none set during a query stays active after it.
  con.SETKEY(K_F2, nullptr);
  con.SETKEY(K_F1, nullptr);
  S().DSTKPOP();
  con.RESTSCREEN(all);
  ignoreFailure(S().ws().DBSELECTAREA(slot), "the caller's area can only be gone when it was closed meanwhile");
}

}  // namespace bahi
