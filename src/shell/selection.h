// The screens between start-up and the menu bar: the start menu, the company list with new
// company, new year and renaming, the year picker, sign-in, and the F5 quick-query menu.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"

namespace bahi {
namespace console {
class Get;
}

// SEL_MENU: the start menu; 1 accounts, 2 utilities, 3 exit, 0 Esc.
int SEL_MENU();
// What the company list is opened for: the accounts (a year is chosen, its settings loaded and
// the user signed in) or the utilities (the company alone).
enum class CompanyListFor { Accounts = 1, Utilities = 2 };
// GET_COMP: the company list. The chosen code, or 0 on Esc.
int GET_COMP(CompanyListFor purpose);

struct YearEntry {
  Date from, to;
  int code = 0;
  std::string name;
};
// GET_YEAR: picks one year of the named business (without asking when it has one); sets XCMPCODE,
// XCONAME, XFYFROM, XFYTO. The position of the chosen year, or 0 on Esc.
int GET_YEAR(int code, const std::string& name);
// SEL_YEAR: the year picker over entries (newest first); the chosen position or 0.
int SEL_YEAR(const std::vector<YearEntry>& years);
// NEW_CMP: a new business (empty name) or a new year of one (its name and the last day of the
// year it follows). The new code, or 0 when nothing was added.
int NEW_CMP(const std::string& name = "", Date lastTo = Date());
// EDIT_NAME: renames the business of the given code in every year.
void EDIT_NAME(int code);
// GET_PASS: the sign-in box; sets PASS and XUSER; true when the user signed in.
bool GET_PASS();
// GETPASSWORD: the masked reader of an entry field (typed characters show as "*"; the text as
// typed goes into the field's variable).
void GETPASSWORD(console::Get& g);
// DISP_LEDGER: the F5 quick-query menu; DISP_MENU draws it and returns the choice.
void DISP_LEDGER();
int DISP_MENU();
// The proposed last day of a year starting on `from`: the end of the month of from + 360 days.
Date proposedYearEnd(Date from);
// Why a financial year from `from` to `to` cannot be made ("" when it can): the end must come
// after the start, and a year lasts at most 15 months (a first year begun in January may run to
// the 31st of March of the next year).
std::string yearPeriodProblem(Date from, Date to);

}  // namespace bahi
