// The selection screens of the ledger and of the ledger summary, the account and group pickers,
// and their entries in the registry of reports.
#include "base/text.h"
#include "console/toolkit.h"
#include "reports/ledger_print.h"
#include "reports/report_print.h"
#include "reports/report.h"
#include "session/session.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi::reports {

using console::Console;

namespace {

std::string styleOf(LedgerLayout layout) { return layout == LedgerLayout::Vertical ? "C" : "B"; }

// Starts the printer, prints and ends it; a failure to read the books is told after.
template <class Print>
void printOn(int type, const std::string& style, const char* title, Print print) {
  // The job lives for this one call. The callable gets it by reference and must return a Status,
  // which is why SUMLEGER, whose printing returns nothing, ends its lambda with OkStatus().
  PrintJob job(type, style, title);
  // A true result drops the job here: nothing is printed and END_PRINTER is not called. Past this
  // point END_PRINTER runs whether print succeeded or failed, so a failure halfway still ends the
  // job before the message is shown.
  if (START_PRINTER(job)) return;
  Status st = print(job);
  END_PRINTER(job);
  ui::reportFailure(st);
}

// The screen hands back the chosen text, and runLedger compares it with these same entries by
// position. Reordering a list therefore changes what is printed, while rewording an entry does
// not.
const std::vector<std::string> kStyles = {"Vertical Format", "T Format"};
const std::vector<std::string> kAcsel = {"Selected", "All", "Group"};
const std::vector<std::string> kPersel = {"Yearly", "Periodical"};
const std::vector<std::string> kRemsel = {"With Remark", "Without Remark"};
const std::vector<std::string> kPgBrek = {"With Page Break", "Without Page Break"};

// A null account means the menu call, where the user picks which accounts to print. With an
// account given, that list box is left out and the ledger is printed for the one code. Leaving a
// screen with Escape ends the routine before a job is made.
void runLedger(const std::string* account) {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  const TCompany& co = S().OCOMPANY;
  ui::PRINT_TITLE("** PRINTING LEDGER **");
  con.SETCOLOR(co.XSCREENCOLOR);
  ui::DISP_MESG("Press PgDn For Default Settings");
  // These strings are both the defaults and the variables the list boxes write to. The page-break
  // choice starts at its second entry, so accounts share pages unless the user asks otherwise.
  std::string cStyle = kStyles[0], cAcsel = kAcsel[0], cPersel = kPersel[0], cRemsel = kRemsel[0], cPgBrek = kPgBrek[1];
  bool lAddress = false;
  {
    console::GetList form(con);
    form.listBox(10, 10, cStyle, kStyles, "", 13, 28, co.XLISTCOLOR);
    if (!account) form.listBox(10, 40, cAcsel, kAcsel, "", 14, 52, co.XLISTCOLOR);
    form.listBox(14, 10, cPersel, kPersel, "", 17, 24, co.XLISTCOLOR);
    form.listBox(14, 40, cRemsel, kRemsel, "", 17, 57, co.XLISTCOLOR);
    form.listBox(18, 10, cPgBrek, kPgBrek, "", 21, 31, co.XLISTCOLOR);
    form.checkBox(19, 40, lAddress, "Print Party Address", co.XCHECKCOLOR);
    console::READMODAL(form);
    ui::DISP_MESG("");
    if (con.LASTKEY() == console::K_ESC) return;
  }
  LedgerOptions o;
  o.layout = cStyle == kStyles[1] ? LedgerLayout::T : LedgerLayout::Vertical;
  o.remarks = cRemsel == kRemsel[0];
  o.pageBreak = cPgBrek == kPgBrek[0];
  o.address = lAddress;
  if (account) {
    // The code is filled with blanks on the right to the five characters used for account codes;
    // blanks on its left are kept.
    o.codes = {padRight(*account, 5)};
  } else if (cAcsel == kAcsel[1]) {
    o.accounts = LedgerAccounts::All;
  } else if (cAcsel == kAcsel[2]) {
    o.accounts = LedgerAccounts::Group;
    // GET_GROUP returns a code even when the user pressed Escape, so the last key, not the
    // returned text, tells whether to go on.
    o.group = GET_GROUP();
    if (con.LASTKEY() == console::K_ESC) return;
  } else {
    o.codes = SEL_MULAC();
  }
  if (cPersel == kPersel[1]) {
    o.periodical = true;
    // A false result abandons the whole report instead of falling back to the yearly one.
    if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  }
  const int type = printingType();
  // Any other answer from printingType ends the routine with nothing printed.
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  // The lambda holds the options by reference, which works because printOn calls it before
  // returning.
  printOn(type, styleOf(o.layout), kLedgerTitle, [&](PrintJob& job) { return printLedger(job, o); });
}

// ---------------------------------------------------------------- option values

// An account code as typed ("12") in the form the tables hold ("   12").
Result<std::string> accountOption(const std::string& text, const std::string& name) {
  // Blanks around the code are dropped first, so "12, 7" is accepted in a comma list. An empty
  // piece is refused along with anything that is not digits.
  const std::string t = trimBoth(text);
  if (t.empty() || !ui::isDigitsCode(console::Value(t)))
    return Status(Code::Invalid, "--" + name + " takes account codes of digits, not \"" + t + "\"");
  return ui::normaliseCode(console::Value(t), 5);
}

// A missing option and one holding blanks both come back as an empty string, so the callers need a
// single empty() test for "not given".
std::string optionText(const OptionValues& v, const std::string& name) {
  auto it = v.find(name);
  return it == v.end() ? std::string() : trimBoth(it->second);
}

// Every code given must be an account of the master.
Status checkAccounts(const std::vector<std::string>& codes) {
  // Checking stops at the first unknown code, and the message names that one.
  for (const std::string& code : codes) {
    // The lookup asks for the same column it searches by, so a hit gives back the code itself. A
    // result that is not of type 'C', or is blank, counts as no such account.
    const engine::Value name = ui::RET_FILE(engine::Value(code), "Acmast", "AcCode", "ACCODE");
    if (name.type() != 'C' || trimBoth(name.str()).empty()) return Status(Code::Invalid, "Undefined Account Code. " + trimBoth(code));
  }
  return OkStatus();
}

// Works as checkAccounts does, for one group. The caller passes the code already padded to three
// characters.
Status checkGroup(const std::string& group) {
  const engine::Value found = ui::RET_FILE(engine::Value(group), "Group", "GrpNo", "GRPNO");
  if (found.type() != 'C' || trimBoth(found.str()).empty()) return Status(Code::Invalid, "Undefined Group Code. " + trimBoth(group));
  return OkStatus();
}

// Turns the typed options into the LedgerOptions that runLedger fills from its screen. The first
// option that fails ends the work with its message, so printLedger gets a complete set or is not
// called.
Result<LedgerOptions> ledgerOptionsOf(const OptionValues& v) {
  LedgerOptions o;
  auto layout = choiceOption(v, "layout", {"vertical", "t"});
  if (!layout.ok()) return layout.status();
  o.layout = *layout == "vertical" ? LedgerLayout::Vertical : LedgerLayout::T;
  BAHI_ASSIGN_OR_RETURN(std::string accounts, choiceOption(v, "accounts", {"selected", "all", "group"}));
  const std::string codes = optionText(v, "account"), group = optionText(v, "group");
  if (accounts == "selected") {
    if (codes.empty()) return Status(Code::Invalid, "--account is needed with --accounts selected");
    // The test is <= so that a trailing comma is noticed. For "12,7" the pieces start at 0 and 3,
    // and start then becomes 5, past the size of 4. For "12," start becomes 3, equal to the size,
    // and the empty last piece is refused by accountOption. A code given twice is kept twice.
    for (size_t start = 0; start <= codes.size();) {
      size_t comma = codes.find(',', start);
      if (comma == std::string::npos) comma = codes.size();
      BAHI_ASSIGN_OR_RETURN(std::string code, accountOption(codes.substr(start, comma - start), "account"));
      o.codes.push_back(code);
      start = comma + 1;
    }
    // The accounts are looked up after the whole list has been parsed, so a badly typed code is
    // reported before an unknown one.
    BAHI_TRY(checkAccounts(o.codes));
  } else if (accounts == "group") {
    o.accounts = LedgerAccounts::Group;
    if (group.empty() || group.size() > 3) return Status(Code::Invalid, "--group takes a group code of up to 3 characters");
    // A shorter code is padded to the three characters of a group code, for example "5" to "5" and
    // two blanks, before it is looked up.
    o.group = padRight(group, 3);
    BAHI_TRY(checkGroup(o.group));
  } else {
    o.accounts = LedgerAccounts::All;
  }
  // An account or group that does not fit the chosen kind of selection is an error. Ignoring it
  // would print a different set of accounts than the user named.
  if (accounts != "selected" && !codes.empty()) return Status(Code::Invalid, "--account goes with --accounts selected");
  if (accounts != "group" && !group.empty()) return Status(Code::Invalid, "--group goes with --accounts group");
  const std::string from = optionText(v, "from"), to = optionText(v, "to");
  // Either date alone makes the report periodical. With only --to, the period starts on the first
  // day of the financial year; with only --from, it ends on the proposed day worked out below.
  if (!from.empty() || !to.empty()) {
    o.periodical = true;
    Date proposed;
    ui::INC_DAYS(S().OCOMPANY.XFYFROM, -1, proposed);
    BAHI_ASSIGN_OR_RETURN(o.from, dateOption(v, "from", S().OCOMPANY.XFYFROM));
    BAHI_ASSIGN_OR_RETURN(o.to, dateOption(v, "to", proposed));
    // A period of a single day, with both dates equal, is allowed.
    if (o.to < o.from) return Status(Code::Invalid, "--to may not be before --from");
  }
  BAHI_ASSIGN_OR_RETURN(o.remarks, flagOption(v, "remarks"));
  BAHI_ASSIGN_OR_RETURN(o.pageBreak, flagOption(v, "pagebreak"));
  BAHI_ASSIGN_OR_RETURN(o.address, flagOption(v, "address"));
  return o;
}

Result<SummaryOptions> summaryOptionsOf(const OptionValues& v) {
  SummaryOptions o;
  const std::string account = optionText(v, "account"), group = optionText(v, "group");
  // The two empty() results are equal when both options are missing and when both are given, so
  // one comparison refuses both cases.
  if (account.empty() == group.empty()) return Status(Code::Invalid, "SUMLEGER takes either --account or --group");
  if (!account.empty()) {
    BAHI_ASSIGN_OR_RETURN(o.account, accountOption(account, "account"));
  } else {
    if (group.size() > 3) return Status(Code::Invalid, "--group takes a group code of up to 3 characters");
    o.group = padRight(group, 3);
  }
  return o;
}

}  // namespace

// ---------------------------------------------------------------- pickers

std::vector<std::string> SEL_MULAC() {
  std::vector<std::string> codes;
  // An empty selection gives an empty list. Codes are padded on the right to five characters, as
  // in runLedger.
  for (const console::Value& v : ui::SEL_MULFILE("ACMAST", "ACNAME", "ACCODE")) codes.push_back(padRight(v.str(), 5));
  return codes;
}

// Returns the three-character field as it stands, whether or not the group exists and also after
// Escape. Callers must look at LASTKEY themselves, so nothing here may read another key after the
// form.
std::string GET_GROUP() {
  Console& con = S().con();
  ui::DISP_MESG("ENTER GROUP CODE  **  PRESS F1 FOR HELP");
  con.SAY(21, 14, "ENTER GROUP CODE :");
  // The field starts as three blanks to match the "XXX" picture it is edited with.
  std::string code(3, ' ');
  {
    console::GetList form(con);
    form.get(21, 33, code, "XXX").when([](console::Get& g) {
      return ui::SET_HELP(ui::HelpWindow{11, 49, 21, 78, ui::kPickColours}, g, "GRPDESC", "GRPNO", "GROUP");
    });
    console::READMODAL(form);
  }
  // The F1 help belongs to this field, so the key is released once the form is done, whichever way
  // it was left.
  con.SETKEY(console::K_F1, {});
  if (con.LASTKEY() != console::K_ESC) {
    const engine::Value desc = ui::RET_FILE(engine::Value(code), "Group", "GrpNo", "GRPDESC");
    // The description is written over the typed code at the same place; an unknown code simply
    // stays on the screen.
    if (desc.type() == 'C' && !trimBoth(desc.str()).empty()) con.SAY(21, 33, desc.str());
  }
  ui::DISP_MESG("");
  return code;
}

// ---------------------------------------------------------------- menu routines

void LEGERPRN() { runLedger(nullptr); }

void LEGERPRN(const std::string& account) { runLedger(&account); }

// Asks for one account or one group, reads the figures and then prints them. Escape at the first
// list or no choice in the picker ends it early.
void SUMLEGER() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE(kSummaryTitle);
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  static const std::vector<std::string> kinds = {"Selected Account", "Selected Group"};
  std::string cAcSel = kinds[0];
  {
    console::GetList form(con);
    form.listBox(14, 10, cAcSel, kinds, "", 17, 28, S().OCOMPANY.XLISTCOLOR);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
  }
  SummaryOptions o;
  if (cAcSel == kinds[0]) {
    std::optional<console::Value> code = ui::SEL_FILE("ACMAST", "ACNAME", "ACCODE");
    if (!code) return;
    o.account = padRight(code->str(), 5);
  } else {
    std::optional<console::Value> group = ui::SEL_FILE("GROUP", "GRPDESC", "GRPNO");
    if (!group) return;
    o.group = padRight(group->str(), 3);
  }
  // The rows are read before a printer is chosen, so a failure in the books is told without
  // starting a job. printOn then has only the printing left to do.
  Result<std::vector<SummaryAccount>> rows = summaryLedgerRows(o);
  if (!ui::reportFailure(rows.status())) return;
  const int type = printingType();
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  printOn(type, "N", kSummaryTitle, [&](PrintJob& job) {
    printSummaryLedger(job, *rows);
    return OkStatus();
  });
}

// ---------------------------------------------------------------- the registry

void registerLedgerReports() {
  ReportDef ledger;
  ledger.name = "LEGERPRN";
  ledger.title = "Ledger";
  // Each entry is a name, its help text and its default. The parsers above pass no default of
  // their own for layout, accounts or the yes/no options, so those defaults are stated here alone.
  ledger.options = {{"layout", "vertical (132 columns) or t (157 columns)", "vertical"},
                    {"accounts", "selected, all or group", "selected"},
                    {"account", "account codes separated by commas (with --accounts selected)", ""},
                    {"group", "group code (with --accounts group)", ""},
                    {"from", "first day of the period, dd/mm/yyyy (none: the year)", ""},
                    {"to", "last day of the period (default with --from: today, or the year's last day)", ""},
                    {"remarks", "narration, cheque and bill-number lines: yes or no", "yes"},
                    {"pagebreak", "each account on a new page: yes or no", "no"},
                    {"address", "the party's address under its name: yes or no", "no"}};
  ledger.width = kLedgerWidth;
  ledger.print = [](PrintJob& job, const OptionValues& v) -> Status {
    BAHI_ASSIGN_OR_RETURN(LedgerOptions o, ledgerOptionsOf(v));
    return printLedger(job, o);
  };
  // Looks at the raw text because the width is asked for without parsing the options. "t" and " T
  // " both give the wide form; any other text gives the vertical width, and refusing a wrong
  // layout is left to ledgerOptionsOf.
  ledger.widthFor = [](const OptionValues& v) {
    auto it = v.find("layout");
    return it != v.end() && upper(trimBoth(it->second)) == "T" ? kTLedgerWidth : kLedgerWidth;
  };
  registerReport(std::move(ledger));

  ReportDef summary;
  summary.name = "SUMLEGER";
  summary.title = "Ledger Summary";
  summary.options = {{"account", "account code", ""}, {"group", "group code (every account of the group)", ""}};
  summary.width = kSummaryWidth;
  summary.print = [](PrintJob& job, const OptionValues& v) -> Status {
    // Options and rows are both settled before the first line is printed, so an error in either
    // leaves the job without a partly printed summary.
    BAHI_ASSIGN_OR_RETURN(SummaryOptions o, summaryOptionsOf(v));
    BAHI_ASSIGN_OR_RETURN(std::vector<SummaryAccount> rows, summaryLedgerRows(o));
    printSummaryLedger(job, rows);
    return OkStatus();
  };
  registerReport(std::move(summary));
}

}  // namespace bahi::reports
