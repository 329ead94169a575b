// The final accounts from the menu (the balance mode, the date, the closing stock, the layout and
// the printing type asked on the screen) and from the command line (the registry).
#include <functional>
#include <optional>

#include "base/text.h"
#include "console/toolkit.h"
#include "reports/final_accounts.h"
#include "reports/report_print.h"
#include "reports/report.h"
#include "session/session.h"
#include "ui/messages.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi::reports {

using console::Console;

namespace {

// These two texts are both what the list box shows and what ask() compares the answer with, so a
// changed wording stays consistent as long as both uses go through the constants.
inline constexpr const char* kVerticalFormat = "Vertical Format";
inline constexpr const char* kTFormat = "T-Format";

// What the screens of the statements ask.
struct Questions {
  const char* asOn;    // the date's prompt in mode 2
  // At 20 the date leaves row 21 free for the schedule question; the trading account, which has no
  // such question, puts its date on 21, directly above the closing stock on row 22.
  int dateRow;         // 21 for the trading account, 20 for the others
  bool schedules;      // the summary forms
  bool layout;         // the summary forms
};

// The date, the closing stock and, for the summary forms, the schedule answer and the layout;
// false on Esc.
bool ask(int mode, const Questions& q, FinalOptions& o) {
  Console& con = S().con();
  // Mode 2 alone selects AsOn, and any other number counts as up to date. Mode 0 (Esc in the
  // chooser) must therefore be stopped before this call, as the callers do.
  o.mode = mode == 2 ? BalanceMode::AsOn : BalanceMode::UpToDate;
  o.closingStock = Decimal::fromUnits(0, 2);
  // Declared outside the block because the form edits it and its value is read after the form is
  // gone. When the question isn't asked it stays "N", so the schedules stay off.
  std::string schedule = "N";
  {
    con.SETCOLOR("+W/B, N/W");
    console::GetList form(con);
    const std::string prompt = mode == 2 ? q.asOn : "Enter Today's Date :";
    con.SAY(q.dateRow, 20, prompt.c_str());
    // The field starts one column past the prompt: "Enter Today's Date :" is 20 characters, giving
    // column 41, and "Trading Account As On :" is 23, giving 44. The date already in o is the
    // proposal the user edits, so the caller must set it first.
    form.get(q.dateRow, 20 + static_cast<int>(prompt.size()) + 1, o.date);
    if (q.schedules) {
      con.SAY(21, 20, "Print Schedule <Y/N> :");
      form.get(21, 43, schedule, "!");
    }
    con.SAY(22, 17, "Please Enter Closing Stock Value Rs.");
    form.get(22, 54, o.closingStock, "999999999.99");
    console::READMODAL(form);
    // Esc may leave o half filled. Each caller returns at once and drops its local options, so
    // nothing is worked out from them.
    if (con.LASTKEY() == console::K_ESC) return false;
  }
  o.schedules = schedule == "Y";
  if (q.layout) {
    // The starting value is the vertical layout, and the list box writes the chosen text back into
    // the same string.
    std::string layout = kVerticalFormat;
    console::GetList form(con);
    form.listBox(9, 8, layout, {kVerticalFormat, kTFormat}, "", 12, 26, S().OCOMPANY.XLISTCOLOR);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return false;
    o.layout = layout == kTFormat ? FinalLayout::TFormat : FinalLayout::Vertical;
  }
  return true;
}

// The printing type, the printer started with the style and title, the statement printed.
template <class Print>
void printOut(const std::string& style, const char* title, Print print) {
  // Asked after the figures have been worked out, so a statement that can't be produced is
  // reported before the user is asked about printing. Any answer other than the two printing types
  // leaves without starting the printer.
  const int type = printingType();
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  PrintJob job(type, style, title, false, "A");
  // A true result means the job didn't start, so neither the statement nor END_PRINTER is run.
  if (START_PRINTER(job)) return;
  print(job);
  END_PRINTER(job);
}

// The style has to follow the layout, since the T-format is 153 columns wide against 80 for the
// vertical form.
std::string summaryStyle(const FinalOptions& o) { return o.layout == FinalLayout::TFormat ? "B" : "N"; }

// ---------------------------------------------------------------- option values

Result<FinalOptions> optionsOf(const OptionValues& v, bool summary, const Date& defaultDate) {
  // The command line's counterpart of ask(): it fills the same FinalOptions, but a bad value comes
  // back as a Status instead of being corrected on a screen.
  FinalOptions o;
  BAHI_ASSIGN_OR_RETURN(std::string mode, choiceOption(v, "mode", {"uptodate", "ason"}));
  o.mode = mode == "ason" ? BalanceMode::AsOn : BalanceMode::UpToDate;
  BAHI_ASSIGN_OR_RETURN(o.date, dateOption(v, "date", defaultDate));
  auto s = v.find("stock");
  const std::string stock = trimBoth(s == v.end() ? std::string() : s->second);
  // A missing or blank stock counts as 0.00, while text that doesn't parse leaves the optional
  // empty and is refused by the test below.
  std::optional<Decimal> value = stock.empty() ? std::optional<Decimal>(Decimal::fromUnits(0, 2)) : Decimal::parse(stock);
  // What the screen's picture "999999999.99" can hold.
  if (!value || value->isNegative() || value->scale() > 2 || *value > *Decimal::parse("999999999.99"))
    return Status(Code::Invalid, "--stock takes an amount from 0 to 999999999.99, not \"" + stock + "\"");
  // Nothing is rounded here, because more than two decimals was refused above: "12.5" becomes
  // 12.50, but "1.005" has scale 3 and never gets this far.
  o.closingStock = value->rescaled(2);
  // The other reports don't offer these two options, so for them the defaults of FinalOptions
  // stand: no schedules, vertical layout.
  if (summary) {
    BAHI_ASSIGN_OR_RETURN(o.schedules, flagOption(v, "schedules"));
    BAHI_ASSIGN_OR_RETURN(std::string layout, choiceOption(v, "layout", {"vertical", "t"}));
    o.layout = layout == "t" ? FinalLayout::TFormat : FinalLayout::Vertical;
  }
  return o;
}

// The default of the date is left blank because it differs by report; optionsOf() receives the
// actual date from its caller.
std::vector<ReportOption> commonOptions(const char* dateHelp) {
  return {{"mode", "uptodate (the current balances) or ason (the balances as on --date)", "uptodate"},
          {"date", dateHelp, ""},
          {"stock", "closing stock value in rupees", "0"}};
}

// Works on the raw option text, so it does its own trimming and upper-casing: " t " gives 153
// columns, and a missing or different value gives 80.
int summaryWidth(const OptionValues& v) {
  auto it = v.find("layout");
  return it != v.end() && upper(trimBoth(it->second)) == "T" ? kTFormatWidth : kVerticalWidth;
}

}  // namespace

// ---------------------------------------------------------------- the balance-mode chooser

void GET_AODATE(int& mode) {
  Console& con = S().con();
  console::ScreenState saved(con, 15, 21, 17, 57);
  con.DISPBOX(15, 21, 17, 57, console::cp437::B_DOUBLE_FILL, "N/W");
  // The braces build a three-character string from codes 27, space and 26, which code page 437
  // draws as a left and a right arrow, a hint for moving between the two choices.
  con.SAY(17, 36, std::string{27, ' ', 26}.c_str(), "", "N*/W");
  con.SETCOLOR("N/W,+W/N");
  // The order of the two prompts fixes the result: the first gives 1 and the second 2, the numbers
  // ask() tests. Swapping them would swap the balance modes.
  console::ATPROMPT(con, 16, 23, " UP-TO-DATE  ");
  console::ATPROMPT(con, 16, 39, " AS ON PAST DATE ");
  mode = console::MENUTO(con, 1);
}

// ---------------------------------------------------------------- the statements from the menu

void TRADEAC() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING TRADING ACCOUNT **");
  int mode = 0;
  GET_AODATE(mode);
  if (mode == 0) return;
  FinalOptions o;
  // Today's date as it is, where the other statements propose proposedDate().
  o.date = S().today();
  if (!ask(mode, {"Trading Account As On :", 21, false, false}, o)) return;
  Result<TradingAccount> t = tradingAccount(o);
  // False means the calculation failed and there is no value, so returning here is what makes the
  // later uses of *t valid.
  if (!ui::reportFailure(t.status())) return;
  // The title comes from the books here instead of a constant. Capturing by reference is fine
  // because printOut() runs the lambda before it returns, while o and t still exist.
  printOut("N", t->title.c_str(), [&](PrintJob& job) { printTrading(job, o, *t); });
}

void PL() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING PROFIT & LOSS **");
  int mode = 0;
  GET_AODATE(mode);
  // PL1() runs while the saved screen is still in scope, so its questions are covered by the same
  // save. PL2(), BS() and BS2() hand over in the same way.
  if (mode != 0) PL1(mode);
}

void PL2() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING PROFIT & LOSS **");
  int mode = 0;
  GET_AODATE(mode);
  if (mode != 0) PLNEW(mode);
}

void BS() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING BALANCE SHEET **");
  int mode = 0;
  GET_AODATE(mode);
  if (mode != 0) BS1(mode);
}

void BS2() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING BALANCE SHEET **");
  int mode = 0;
  GET_AODATE(mode);
  if (mode != 0) BSNEW(mode);
}

void PL1(int mode) {
  FinalOptions o;
  // Set before ask(), which shows it as the proposal and lets the user overtype it.
  o.date = proposedDate();
  if (!ask(mode, {"Profit & Loss As On :", 20, true, true}, o)) return;
  Result<ProfitAndLoss> p = profitAndLoss(o);
  if (!ui::reportFailure(p.status())) return;
  printOut(summaryStyle(o), kProfitLossTitle, [&](PrintJob& job) { printProfitAndLoss(job, o, *p); });
}

void PLNEW(int mode) {
  FinalOptions o;
  o.date = proposedDate();
  if (!ask(mode, {"Profit & Loss As On :", 20, false, false}, o)) return;
  Result<DetailedStatement> d = detailedProfitAndLoss(o);
  if (!ui::reportFailure(d.status())) return;
  // The style is fixed at "B" because the detailed form has one layout, 157 columns wide, and
  // ask() put no layout question.
  printOut("B", kProfitLossTitle, [&](PrintJob& job) { printDetailed(job, o, *d); });
}

void BS1(int mode) {
  FinalOptions o;
  o.date = proposedDate();
  if (!ask(mode, {"Balance Sheet As On :", 20, true, true}, o)) return;
  // The typed closing stock goes into both the result carried to the liabilities and the asset
  // total, so the statement has to be worked out after ask() has filled o.
  Result<BalanceSheet> b = balanceSheet(o);
  if (!ui::reportFailure(b.status())) return;
  printOut(summaryStyle(o), kBalanceSheetTitle, [&](PrintJob& job) { printBalanceSheet(job, o, *b); });
}

void BSNEW(int mode) {
  FinalOptions o;
  o.date = proposedDate();
  if (!ask(mode, {"Balance Sheet As On :", 20, false, false}, o)) return;
  Result<DetailedStatement> d = detailedBalanceSheet(o);
  if (!ui::reportFailure(d.status())) return;
  printOut("B", kBalanceSheetTitle, [&](PrintJob& job) { printDetailed(job, o, *d); });
}

// ---------------------------------------------------------------- the registry

void registerFinalAccountReports() {
  registerReport(reportDef("TRADEAC", "Trading Account", commonOptions("as on, dd/mm/yyyy (default: today)"), kTradingWidth,
                            [](PrintJob& job, const OptionValues& v) -> Status {
                              // The default date is read inside the lambda, so it is taken when
                              // the report runs and not when it is registered. The lambda gets its
                              // job from outside and neither starts nor ends it, unlike
                              // printOut().
                              BAHI_ASSIGN_OR_RETURN(FinalOptions o, optionsOf(v, false, S().today()));
                              BAHI_ASSIGN_OR_RETURN(TradingAccount t, tradingAccount(o));
                              printTrading(job, o, t);
                              return OkStatus();
                            }));
  const char* dateHelp = "as on, dd/mm/yyyy (default: today, or the year's last day when today is later)";
  // One list serves both PL and BS, so the two extra options must be added before either
  // definition is built from it.
  std::vector<ReportOption> summary = commonOptions(dateHelp);
  summary.push_back({"schedules", "yes or no: a schedule of each group's accounts", "no"});
  summary.push_back({"layout", "vertical (80 columns) or t (153 columns)", "vertical"});
  ReportDef pl = reportDef("PL", "Profit & Loss Account (summary)", summary, kVerticalWidth,
                            [](PrintJob& job, const OptionValues& v) -> Status {
                              BAHI_ASSIGN_OR_RETURN(FinalOptions o, optionsOf(v, true, proposedDate()));
                              BAHI_ASSIGN_OR_RETURN(ProfitAndLoss p, profitAndLoss(o));
                              printProfitAndLoss(job, o, p);
                              return OkStatus();
                            });
  // The fixed 80 given above fits the default layout; this function supplies 153 when the layout
  // is "t". It is set before the definition is registered.
  pl.widthFor = summaryWidth;
  registerReport(pl);
  ReportDef bs = reportDef("BS", "Balance Sheet (summary)", summary, kVerticalWidth,
                            [](PrintJob& job, const OptionValues& v) -> Status {
                              BAHI_ASSIGN_OR_RETURN(FinalOptions o, optionsOf(v, true, proposedDate()));
                              BAHI_ASSIGN_OR_RETURN(BalanceSheet b, balanceSheet(o));
                              printBalanceSheet(job, o, b);
                              return OkStatus();
                            });
  bs.widthFor = summaryWidth;
  registerReport(bs);
  registerReport(reportDef("PL2", "Profit & Loss Account (detail)", commonOptions(dateHelp), kDetailedFinalWidth,
                            [](PrintJob& job, const OptionValues& v) -> Status {
                              // Passing false matches the option list of this report, which has
                              // neither schedules nor layout.
                              BAHI_ASSIGN_OR_RETURN(FinalOptions o, optionsOf(v, false, proposedDate()));
                              BAHI_ASSIGN_OR_RETURN(DetailedStatement d, detailedProfitAndLoss(o));
                              printDetailed(job, o, d);
                              return OkStatus();
                            }));
  registerReport(reportDef("BS2", "Balance Sheet (detail)", commonOptions(dateHelp), kDetailedFinalWidth,
                            [](PrintJob& job, const OptionValues& v) -> Status {
                              BAHI_ASSIGN_OR_RETURN(FinalOptions o, optionsOf(v, false, proposedDate()));
                              // A failure returns its Status before anything has been printed on
                              // the job.
                              BAHI_ASSIGN_OR_RETURN(DetailedStatement d, detailedBalanceSheet(o));
                              printDetailed(job, o, d);
                              return OkStatus();
                            }));
}

}  // namespace bahi::reports
