// The printed pages of the trial balance, the detailed trial balance and the two group reports,
// their selection screens, and their entries in the registry of reports.
#include <algorithm>
#include <functional>
#include <string_view>

#include "base/text.h"
#include "console/toolkit.h"
#include "reports/report.h"
#include "reports/report_print.h"
#include "reports/trial_balance.h"
#include "session/session.h"
#include "ui/formatters.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi::reports {

using console::Console;

namespace {

// ---------------------------------------------------------------- common to the four

constexpr const char* kAmount = "999,99,99,999.99 ";  // 17 columns
constexpr int kPageReserve = 9;
constexpr int kGroupPageReserve = 8;

// The trailing blank of the picture brings the 16 characters of the number to the 17 columns
// between two bars, so callers add the bar and no padding.
std::string amount(const Decimal& d) { return console::TRANSFORM(d, kAmount); }

// A heading line centred without emphasis. Like CENTRE_PRINT, on text printing it moves to the
// next line first and leaves the row on the line it printed.
void centred(PrintJob& job, const std::string& text, int width) {
  // Held at 0 or more, so that a text wider than the line starts at the left edge.
  const int column = std::max(ui::CENTRE_STR(text, width), 0);
  if (job.type == kGraphicsPrinting) {
    COMM_PRN(job, column, true, text);
    return;
  }
  // The third argument of COMM_PRN moves to the next line after printing. Here it is false because
  // the row has already been moved, so whatever follows must first step below this line.
  ++job.row;
  COMM_PRN(job, column, false, text);
}

// The page break of the trial balances: the rule, where the report goes on, a new page on the
// graphics printer. The caller prints its heading again.
void continuedBreak(PrintJob& job, int width, int page) {
  // The rule closes the table on the old page. The heading counts the page up itself, so page
  // still holds the old number here: leaving page 1 prints 2, and the heading that follows turns
  // page into 2.
  COMM_PRN(job, 0, true, std::string(static_cast<size_t>(width), '-'));
  COMM_PRN(job, 55, true, "Continued on Page : " + pageNo(page + 1));
  if (job.type == kGraphicsPrinting && job.printer) job.printer->NEWPAGE();
}

// "F.Y. : 2026-2027" from the year's first day.
std::string yearOf(int first, int last) { return "F.Y. : " + std::to_string(first) + "-" + std::to_string(last); }

// ---------------------------------------------------------------- the trial balance's lines

constexpr std::string_view kTbHeads[] = {
    "|               Description                |             B A L A N C E         |",
    "|                                          |-----------------------------------|",
    "|                                          |      Debit      |     Credit      |",
    "|------------------------------------------+-----------------+-----------------|",
    "|                                          |                 |                 |",
};
// The last two heading lines serve again as the empty ruled line and the rule, picked by index. A
// line inserted into kTbHeads shifts both, and the width checks below would not notice.
constexpr std::string_view kTbBlank = kTbHeads[4];
constexpr std::string_view kTbRule = kTbHeads[3];
constexpr std::string_view kTbGroupTotal = "|              G R O U P   T O T A L...... |";
constexpr std::string_view kTbGrandTotal = "|            G R A N D    T O T A L........|";
constexpr std::string_view kTbGroupLine = "|    Group : ";
constexpr std::string_view kTbGroupColumns = "|                 |                 |";
constexpr std::string_view kGroupReportTotal = "|                          T O T A L.......|";
// The printers join these pieces without measuring them, so a piece one character off would push
// its bars out of line. The checks cover the lengths, not the positions of the bars inside a line.
static_assert(kTbHeads[0].size() == 80 && kTbHeads[1].size() == 80 && kTbHeads[2].size() == 80 && kTbRule.size() == 80 &&
              kTbBlank.size() == 80);
// 44 is the width of the name part of a row: "| ", 40 characters of name and " |". A total
// therefore takes the place of a name, and 44 + 17 + 1 + 17 + 1 gives the 80 columns.
static_assert(kTbGroupTotal.size() == 44 && kTbGrandTotal.size() == 44 && kGroupReportTotal.size() == 44);
// The 30 is the width the group name is padded to when printed: 13 + 30 + 37 = 80.
static_assert(kTbGroupLine.size() + 30 + kTbGroupColumns.size() == 80);

// The 36 characters that complete a 44 character total label to 80.
std::string drCr(const DrCrTotals& t) { return amount(t.debit) + "|" + amount(t.credit) + "|"; }

// ---------------------------------------------------------------- the detailed lines

constexpr std::string_view kDetHeads[] = {
    "|               Particulars                |    Opening Balance   |     Transaction During Period     |    Closing Balance   |",
    "|                                          |                      |      Debit      |      Credit     |                      |",
    "|------------------------------------------+----------------------+-----------------+-----------------+----------------------|",
    "|                                          |                      |                 |                 |                      |",
};
// Taken by index from the heading like the trial balance's rule and blank line, so the order of
// kDetHeads matters.
constexpr std::string_view kDetRule = kDetHeads[2];
constexpr std::string_view kDetBlank = kDetHeads[3];
constexpr std::string_view kDetGroupTotal = "|                        Group Total ..... |";
constexpr std::string_view kDetGrandTotal = "|                        GRAND TOTAL ..... |";
constexpr std::string_view kDetGroupColumns = "|                      |                 |                 |                      |";
static_assert(kDetHeads[0].size() == 126 && kDetHeads[1].size() == 126 && kDetRule.size() == 126 && kDetBlank.size() == 126);
static_assert(kDetGroupTotal.size() == 44 && kDetGrandTotal.size() == 44);
// The heading of a group is shared with the trial balance and only the columns after it differ: 13
// + 30 + 83 = 126.
static_assert(kTbGroupLine.size() + 30 + kDetGroupColumns.size() == 126);

// The four figures of a detailed row or total, each closed by "|".
std::string detColumns(const PeriodFigures& f) {
  // The balance columns are 22 wide in the heading, so with the blank added here RET_MBAL has to
  // give 21 characters. The line is then 44 + 22 + 1 + 17 + 1 + 17 + 1 + 22 + 1 = 126. No
  // static_assert covers this.
  return ui::RET_MBAL(f.opening) + " |" + amount(f.debit) + "|" + amount(f.credit) + "|" + ui::RET_MBAL(f.closing) + " |";
}

// The page-number column of the 126-column reports: ten before the width, as every report's title
// block has it (beyond the width it would fall off the page).
constexpr int kDetPageColumn = kDetailedTbWidth - 10;

// PeriodFigures has no initial values of its own, unlike DrCrTotals, so totals start here from
// zeros with two decimals.
PeriodFigures zeroFigures() {
  const Decimal z = Decimal::fromUnits(0, 2);
  return {z, z, z, z};
}

}  // namespace

// ---------------------------------------------------------------- the trial balance

void TBAL_HEAD(PrintJob& job, const TbOptions& o, int& page) {
  // Callers start page at 0, so the first heading prints page 1. The count is kept by the caller
  // and must be the same variable from one heading to the next.
  ++page;
  titleBlock(job, o.mode == TbMode::Opening ? kOpeningTbTitle : kTbTitle, kTbWidth);
  const TCompany& co = S().OCOMPANY;
  COMM_PRN(job, 0, true, yearOf(co.XFYFROM.year(), co.XFYTO.year()));
  // The false keeps the row, so that the page number lands on the same line at column 70. In the
  // up-to-date and opening modes the date says when the report was printed and has no part in the
  // balances.
  COMM_PRN(job, 0, false, (o.mode == TbMode::AsOnDate ? "AS ON : " : "PRINTED ON : ") + o.date.dmy());
  COMM_PRN(job, 70, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kTbWidth, '-'));
  // The last of these is the empty ruled line, so rows can follow directly.
  for (std::string_view line : kTbHeads) COMM_PRN(job, 0, true, line);
}

// The amount is shown without sign and the column tells the side. Both columns are 17 wide, the
// unused one holding a centred dash. A balance of 0 would go to the debit side.
void PRINT_TB(PrintJob& job, const std::string& name, const Decimal& balance, DrCrTotals& group, DrCrTotals& grand) {
  std::string line = "| " + padRight(name, 40) + " |";
  if (balance.isNegative()) {
    line += "        -        |" + amount(-balance) + "|";
    // Subtracting the negative balance makes the credit total grow: -250.00 prints as 250.00 under
    // Credit and raises both credit totals by 250.00.
    group.credit -= balance;
    grand.credit -= balance;
  } else {
    line += amount(balance) + "|        -        |";
    group.debit += balance;
    grand.debit += balance;
  }
  COMM_PRN(job, 0, true, line);
}

// Prints the groups in the order given and sums the totals while the rows print, so the printed
// totals match the printed rows. The two differences at the end come from tb instead, which has
// them over all accounts.
void printTrialBalance(PrintJob& job, const TbOptions& o, const TrialBalance& tb) {
  int page = 0;
  TBAL_HEAD(job, o, page);
  // Runs before a row, never between a row and its group total. The new heading does not repeat
  // the group's name, so a group that goes on over the page continues with its next account.
  auto pageCheck = [&] {
    if (!RET_NEWPG(job, kPageReserve)) return;
    continuedBreak(job, kTbWidth, page);
    TBAL_HEAD(job, o, page);
  };
  auto groupTotal = [&](const DrCrTotals& t) {
    // Debits and credits are summed apart, so they cannot cancel out: a group with 100.00 Dr and
    // 100.00 Cr still gets its total. Both are 0 only when the group had no amount to print.
    if (t.debit.isZero() && t.credit.isZero()) return;
    COMM_PRN(job, 0, true, std::string(kTbGroupTotal) + drCr(t), true);
    COMM_PRN(job, 0, true, kTbBlank);
  };
  DrCrTotals grand;
  for (const TbGroup& g : tb.groups) {
    DrCrTotals group;
    for (size_t i = 0; i < g.lines.size(); ++i) {
      // The check comes before the group heading, so that the heading is not left at the foot of a
      // page without its first account.
      pageCheck();
      if (i == 0) {
        COMM_PRN(job, 0, true, std::string(kTbGroupLine) + padRight(g.name, 30) + std::string(kTbGroupColumns), true);
        COMM_PRN(job, 0, true, kTbBlank);
      }
      PRINT_TB(job, g.lines[i].name, g.lines[i].balance, group, grand);
    }
    groupTotal(group);
  }
  // One check serves the whole closing block, which is at most eight lines: rule, grand total,
  // rule, two differences and three blank lines.
  pageCheck();
  COMM_PRN(job, 0, true, kTbRule);
  COMM_PRN(job, 0, true, std::string(kTbGrandTotal) + drCr(grand));
  COMM_PRN(job, 0, true, std::string(kTbWidth, '-'));
  // These are sums of YROPBAL and CURBAL whatever the mode, so a report as on a past date still
  // shows the current difference, not the one of that date.
  if (!tb.openingSum.isZero()) COMM_PRN(job, 0, true, "Opening Balance Difference : " + ui::RET_BAL(tb.openingSum));
  if (!tb.currentSum.isZero()) COMM_PRN(job, 0, true, "Current Balance Difference : " + ui::RET_BAL(tb.currentSum));
  for (int i = 0; i < 3; ++i) BLANK_LINE(job);
}

// ---------------------------------------------------------------- the detailed trial balance

void DETBAL_HEAD(PrintJob& job, const DetailedOptions& o, int& page) {
  ++page;
  titleBlock(job, kTbTitle, kDetailedTbWidth);
  // The second year printed is the first plus 1; XFYTO is not read here, as it is in TBAL_HEAD.
  const int year = S().OCOMPANY.XFYFROM.year();
  COMM_PRN(job, 0, true, yearOf(year, year + 1));
  COMM_PRN(job, 0, false, "Period From : " + o.from.dmy() + " To " + o.to.dmy());
  // Column 116 of 126 leaves ten characters, seven of them taken by "Page : ".
  COMM_PRN(job, kDetPageColumn, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kDetailedTbWidth, '-'));
  for (std::string_view line : kDetHeads) COMM_PRN(job, 0, true, line);
}

// Takes two lines on paper, which the page reserve has to allow for. The caller sees to the page
// break and passes totals begun with zeroFigures.
void PRINT_DETTB(PrintJob& job, const std::string& name, const PeriodFigures& f, PeriodFigures& group, PeriodFigures& grand) {
  COMM_PRN(job, 0, true, "| " + padRight(name, 40) + " |" + detColumns(f));
  COMM_PRN(job, 0, true, kDetBlank);
  group += f;
  grand += f;
}

// Follows the same course as printTrialBalance with four figures in place of two columns. The
// group and grand totals are added up by PRINT_DETTB as the rows print.
void printDetailedTrialBalance(PrintJob& job, const DetailedOptions& o, const DetailedTrialBalance& tb) {
  int page = 0;
  DETBAL_HEAD(job, o, page);
  auto pageCheck = [&] {
    if (!RET_NEWPG(job, kPageReserve)) return;
    continuedBreak(job, kDetailedTbWidth, page);
    DETBAL_HEAD(job, o, page);
  };
  PeriodFigures grand = zeroFigures();
  for (const DetailedGroup& g : tb.groups) {
    PeriodFigures group = zeroFigures();
    for (size_t i = 0; i < g.lines.size(); ++i) {
      pageCheck();
      if (i == 0) {
        COMM_PRN(job, 0, true, std::string(kTbGroupLine) + padRight(g.name, 30) + std::string(kDetGroupColumns), true);
        COMM_PRN(job, 0, true, kDetBlank);
      }
      PRINT_DETTB(job, g.lines[i].name, g.lines[i].figures, group, grand);
    }
    // Balances are signed here and can cancel. Two accounts with openings of 100.00 Dr and 100.00
    // Cr and no postings print their rows, but the four sums are 0 and the group gets no total
    // line.
    if (!group.allZero()) {
      COMM_PRN(job, 0, true, std::string(kDetGroupTotal) + detColumns(group), true);
      COMM_PRN(job, 0, true, kDetBlank);
    }
  }
  COMM_PRN(job, 0, true, kDetRule);
  pageCheck();
  COMM_PRN(job, 0, true, std::string(kDetGrandTotal) + detColumns(grand));
  COMM_PRN(job, 0, true, std::string(kDetailedTbWidth, '-'));
  // The differences are the signed sums of the printed rows. Accounts left out have four zero
  // figures and would add nothing, so this is also the difference over all accounts. "Current"
  // here means the closing at the end of the chosen period.
  if (!grand.opening.isZero()) COMM_PRN(job, 0, true, "Opening Balance Difference : " + ui::RET_MBAL(grand.opening));
  if (!grand.closing.isZero()) COMM_PRN(job, 0, true, "Current Balance Difference : " + ui::RET_MBAL(grand.closing));
  for (int i = 0; i < 3; ++i) BLANK_LINE(job);
}

// ---------------------------------------------------------------- group report I

void GRP_HEAD(PrintJob& job, const GroupReportOptions& o, const std::string& groupName, int& page) {
  // Builds the title block itself, since the group's name stands centred under the title. The name
  // is printed again on a continued page, so no group line is needed among the rows.
  ++page;
  const TCompany& co = S().OCOMPANY;
  START_PAGE(job);
  CENTRE_PRINT(job, trimBoth(co.XCONAME), kGroupReportWidth, true);
  for (const std::string* line : {&co.XCONAME1, &co.XCONAME2, &co.XCONAME3})
    if (!trimBoth(*line).empty()) centred(job, trimBoth(*line), kGroupReportWidth);
  BLANK_LINE(job);
  CENTRE_PRINT(job, kGroupReportTitle, kGroupReportWidth, true);
  CENTRE_PRINT(job, trimBoth(groupName), kGroupReportWidth, true);
  // Centred printing leaves text output on the line it wrote. Without this step the lines that
  // follow would start from the row of the group name.
  belowCentred(job);
  BLANK_LINE(job);
  // Any selection other than the first two prints the period, so from and to have to be set for
  // Periodical.
  const std::string when = o.selection == GroupSelection::Today      ? "Printed On : " + o.date.dmy()
                           : o.selection == GroupSelection::PastDate ? "As On : " + o.date.dmy()
                                                                     : "Period From : " + o.from.dmy() + " To " + o.to.dmy();
  COMM_PRN(job, 0, false, when);
  COMM_PRN(job, 70, true, "Page : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kGroupReportWidth, '-'));
  // The trial balance's heading fits because the rows have its layout, in part printed by PRINT_TB
  // itself.
  for (std::string_view line : kTbHeads) COMM_PRN(job, 0, true, line);
}

void printGroupReport(PrintJob& job, const GroupReportOptions& o, const std::vector<GroupReportGroup>& groups) {
  // The page number runs on through the groups and does not start again at 1 with each of them.
  int page = 0;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const GroupReportGroup& g = groups[gi];
    // Each group from a new page: text printing starts one when its heading goes back to the top.
    if (gi > 0 && job.type == kGraphicsPrinting && job.printer) job.printer->NEWPAGE();
    // Printed before the rows are looked at, so a group without lines still gets a page with its
    // heading and total.
    GRP_HEAD(job, o, g.name, page);
    for (const GroupReportLine& l : g.lines) {
      if (RET_NEWPG(job, kGroupPageReserve)) {
        pageBreak(job, kGroupReportWidth);
        GRP_HEAD(job, o, g.name, page);
      }
      if (o.selection == GroupSelection::Periodical) {
        // A period row can have a figure on both sides, so it is not passed to PRINT_TB, which
        // fills one side by the sign of a single balance.
        COMM_PRN(job, 0, true, "| " + padRight(l.name, 40) + " |" + amount(l.debit) + "|" + amount(l.credit) + "|");
      } else {
        DrCrTotals ignoredGroup, ignoredGrand;  // the rows' totals come with them
        PRINT_TB(job, l.name, l.balance, ignoredGroup, ignoredGrand);
      }
    }
    // Three closing lines follow without a check of their own; they depend on the room kept by the
    // check before the last row.
    COMM_PRN(job, 0, true, kTbRule);
    COMM_PRN(job, 0, true, std::string(kGroupReportTotal) + drCr(g.total));
    COMM_PRN(job, 0, true, std::string(kGroupReportWidth, '-'));
  }
}

// ---------------------------------------------------------------- group report II

void DETGRP_HEAD(PrintJob& job, const GroupPeriodOptions& o, const std::string& groupName, int& page) {
  ++page;
  titleBlock(job, kGroupReportTitle, kDetailedTbWidth);
  // The detailed title block has no place for a group, so the name goes on a line of its own at
  // the left.
  COMM_PRN(job, 0, true, "Group : " + groupName);
  const int year = S().OCOMPANY.XFYFROM.year();
  COMM_PRN(job, 0, true, yearOf(year, year + 1));
  COMM_PRN(job, 0, false, "Period From : " + o.from.dmy() + " To " + o.to.dmy());
  COMM_PRN(job, kDetPageColumn, true, "PAGE : " + pageNo(page));
  COMM_PRN(job, 0, true, std::string(kDetailedTbWidth, '-'));
  for (std::string_view line : kDetHeads) COMM_PRN(job, 0, true, line);
}

void printGroupPeriodReport(PrintJob& job, const GroupPeriodOptions& o, const GroupPeriodReport& r) {
  int page = 0;
  DETGRP_HEAD(job, o, r.name, page);
  // PRINT_DETTB adds to two totals. With a single group they are equal, and just the grand one is
  // printed.
  PeriodFigures group = zeroFigures(), grand = zeroFigures();
  for (const DetailedLine& l : r.lines) {
    if (RET_NEWPG(job, kPageReserve)) {
      continuedBreak(job, kDetailedTbWidth, page);
      DETGRP_HEAD(job, o, r.name, page);
    }
    PRINT_DETTB(job, l.name, l.figures, group, grand);
  }
  COMM_PRN(job, 0, true, kDetRule);
  COMM_PRN(job, 0, true, std::string(kDetGrandTotal) + detColumns(grand));
  COMM_PRN(job, 0, true, std::string(kDetailedTbWidth, '-'));
}

// ---------------------------------------------------------------- option values

namespace {

Result<TbOptions> tbOptionsOf(const OptionValues& v) {
  // The options that follow are those of the command line. A value that cannot be read returns its
  // status at once, and no rows are fetched.
  TbOptions o;
  BAHI_ASSIGN_OR_RETURN(std::string mode, choiceOption(v, "mode", {"uptodate", "ason", "opening"}));
  o.mode = mode == "ason" ? TbMode::AsOnDate : mode == "opening" ? TbMode::Opening : TbMode::UpToDate;
  // Read in each of the modes, since the heading prints it even where the balances do not depend
  // on it.
  BAHI_ASSIGN_OR_RETURN(o.date, dateOption(v, "date", proposedDate()));
  return o;
}

Result<std::pair<Date, Date>> periodOf(const OptionValues& v) {
  BAHI_ASSIGN_OR_RETURN(Date from, dateOption(v, "from", S().OCOMPANY.XFYFROM));
  BAHI_ASSIGN_OR_RETURN(Date to, dateOption(v, "to", proposedDate()));
  // Equal dates pass and give a period of one day; 01/04/2026 to 31/03/2026 is refused.
  if (to < from) return Status(Code::Invalid, "--to may not be before --from");
  return std::make_pair(from, to);
}

Result<DetailedOptions> detailedOptionsOf(const OptionValues& v) {
  BAHI_ASSIGN_OR_RETURN(auto period, periodOf(v));
  return DetailedOptions{period.first, period.second};
}

// A missing option reads the same as an empty one, and both callers refuse the empty value.
std::string valueOf(const OptionValues& v, const std::string& name) {
  auto it = v.find(name);
  return it == v.end() ? std::string() : it->second;
}

Result<GroupReportOptions> groupReportOptionsOf(const OptionValues& v) {
  GroupReportOptions o;
  const std::string groups = valueOf(v, "groups");
  // Splits at the commas. For "A1, B2" the first piece ends at 2 and start becomes 3; the second
  // finds no comma, ends at 6 and leaves start at 7, which is past the length and stops the loop.
  // Empty pieces, as in "A1,,B2", are skipped. Order and repeated codes are kept.
  for (size_t start = 0; start <= groups.size();) {
    size_t comma = groups.find(',', start);
    if (comma == std::string::npos) comma = groups.size();
    const std::string code = trimBoth(groups.substr(start, comma - start));
    if (code.size() > 3) return Status(Code::Invalid, "--groups takes group codes of up to 3 characters, not \"" + code + "\"");
    // Codes are compared as stored, so a shorter one is filled with blanks to the three characters
    // of GRPNO.
    if (!code.empty()) o.groups.push_back(padRight(code, 3));
    start = comma + 1;
  }
  if (o.groups.empty()) return Status(Code::Invalid, "--groups needs one or more group codes");
  BAHI_ASSIGN_OR_RETURN(std::string mode, choiceOption(v, "mode", {"today", "past", "period"}));
  o.selection = mode == "past" ? GroupSelection::PastDate : mode == "period" ? GroupSelection::Periodical : GroupSelection::Today;
  BAHI_ASSIGN_OR_RETURN(o.date, dateOption(v, "date", S().today()));
  // The period is checked in each of the modes, so a --to before --from is refused even when the
  // report is as on a date.
  BAHI_ASSIGN_OR_RETURN(auto period, periodOf(v));
  o.from = period.first;
  o.to = period.second;
  return o;
}

Result<GroupPeriodOptions> groupPeriodOptionsOf(const OptionValues& v) {
  GroupPeriodOptions o;
  const std::string code = trimBoth(valueOf(v, "group"));
  // Refused before the books are read. A code longer than three characters cannot be a stored
  // group, and cutting it could pick a different one.
  if (code.empty() || code.size() > 3) return Status(Code::Invalid, std::string(kUndefinedGroup) + " (--group \"" + code + "\")");
  o.group = padRight(code, 3);
  BAHI_ASSIGN_OR_RETURN(auto period, periodOf(v));
  o.from = period.first;
  o.to = period.second;
  return o;
}

}  // namespace

// ---------------------------------------------------------------- the screens

void TB() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING TRIAL BALANCE **");
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  const int type = printingType(true);
  if (type < 1 || type > 3) return;
  TbOptions o;
  // Set before the type is looked at, because a workbook skips the mode question: its balances are
  // those as on the date, and the prompt below then asks for that date.
  o.mode = TbMode::AsOnDate;
  if (type != 3) {
    const int mode = console::ALERT(con, "ENTER YOUR SELECTION", {"Up-To-Date", "As On Date", "Opening T.B."}, "N/W,W/N");
    if (mode < 1 || mode > 3) return;
    // The choices count from 1 in the order listed, which has to stay the order of the TbMode
    // values.
    o.mode = static_cast<TbMode>(mode);
  }
  o.date = proposedDate();
  // The date goes in as the proposal and comes back as the answer; giving up here ends the report
  // with nothing read.
  if (!askDate(22, 10, o.mode == TbMode::AsOnDate ? "Trial Balance As on : " : "Enter Today's Date : ", o.date)) return;
  if (type == 3) {
    EXCEL_TB(o.date);
    return;
  }
  // The rows are read in full before the print job begins, so a failure is told on the screen and
  // leaves no half-printed report.
  Result<TrialBalance> rows = trialBalanceRows(o);
  if (!ui::reportFailure(rows.status())) return;
  printAs(type, "N", o.mode == TbMode::Opening ? kOpeningTbTitle : kTbTitle,
          [&](PrintJob& job) { printTrialBalance(job, o, *rows); });
}

void TB2() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING TRIAL BALANCE **");
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  DetailedOptions o;
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  const int type = printingType();
  // There is no workbook of this report, so just the two printing types go on.
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  Result<DetailedTrialBalance> rows = detailedTrialBalanceRows(o);
  if (!ui::reportFailure(rows.status())) return;
  printAs(type, "C", kTbTitle, [&](PrintJob& job) { printDetailedTrialBalance(job, o, *rows); });
}

void GRPPRN() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING GROUP REPORT **");
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  GroupReportOptions o;
  for (const console::Value& code : ui::SEL_MULFILE("GROUP", "GRPDESC", "GRPNO")) o.groups.push_back(padRight(code.str(), 3));
  // Nothing picked is nothing to print.
  if (o.groups.empty()) return;
  const int selection =
      console::ALERT(con, "Enter Your Selection", {"As On Today", "As On Past Date", "Periodical"}, "N/W,W/N");
  if (selection < 1 || selection > 3) return;
  // As with TbMode, the cast relies on the choices standing in the order of the GroupSelection
  // values.
  o.selection = static_cast<GroupSelection>(selection);
  // As On Today asks for no date and prints this one. As On Past Date offers it as the proposal,
  // and Periodical leaves it unused in the heading.
  o.date = S().today();
  if (o.selection == GroupSelection::PastDate && !askDate(22, 25, "Report As On : ", o.date)) return;
  if (o.selection == GroupSelection::Periodical && !ui::GET_PERIOD(o.from, o.to, -1)) return;
  const int type = printingType();
  if (type != kTextPrinting && type != kGraphicsPrinting) return;
  Result<std::vector<GroupReportGroup>> rows = groupReportRows(o);
  if (!ui::reportFailure(rows.status())) return;
  printAs(type, "N", kGroupReportTitle, [&](PrintJob& job) { printGroupReport(job, o, *rows); });
}

void GRPPRN2() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::PRINT_TITLE("** PRINTING GROUP REPORT **");
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  GroupPeriodOptions o;
  // Three blanks give the entry field its width, matching the picture "XXX" and the stored length
  // of GRPNO.
  o.group = std::string(3, ' ');
  {
    const std::string prompt = "Enter Group Code : ";
    con.SAY(15, 10, prompt);
    console::GetList form(con);
    // The field starts just after the prompt: 10 + 19 = column 29. The when step sets up the help
    // list of groups as the field is entered.
    form.get(15, 10 + static_cast<int>(prompt.size()), o.group, "XXX").when([](console::Get& g) {
      return ui::SET_HELP(ui::HelpWindow{}, g, "GRPDESC", "GRPNO", "GROUP");
    });
    console::READMODAL(form);
    // Looked at straight after the form, before another question can change the last key.
    if (con.LASTKEY() == console::K_ESC) return;
  }
  if (!ui::GET_PERIOD(o.from, o.to, -1)) return;
  Result<GroupPeriodReport> rows = groupPeriodRows(o);
  if (!rows.ok()) {
    // Told apart by its exact text, so groupPeriodRows has to return kUndefinedGroup unchanged.
    // With anything added to the message, the failure would be shown by reportFailure instead.
    if (rows.status().message() == kUndefinedGroup) console::ALERT(con, kUndefinedGroup);
    else ui::reportFailure(rows.status());
    return;
  }
  // Shows the name found for the typed code before the printing type is asked.
  con.SAY(15, 35, rows->name);
  const int type = printingType();
  printAs(type, "C", kGroupReportTitle, [&](PrintJob& job) { printGroupPeriodReport(job, o, *rows); });
}

// ---------------------------------------------------------------- the registry

void registerTrialBalanceReports() {
  const std::string dateHelp = "dd/mm/yyyy (default: today, or the year's last day when today is later)";
  // One definition of from and to serves the three reports that take a period; periodOf supplies
  // the defaults described here.
  const ReportOption from{"from", "first day of the period, dd/mm/yyyy (default: the year's first day)", ""};
  const ReportOption to{"to", "last day of the period, " + dateHelp, ""};
  ReportDef tb = reportDef("TB", "Trial Balance",
                           {{"mode", "uptodate (current balances), ason (balances as on --date) or opening (opening "
                                     "balances); a workbook is always as on the date",
                             "uptodate"},
                            {"date", "the balances' date in mode ason, else the date printed; " + dateHelp, ""}},
                           kTbWidth, [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(TbOptions o, tbOptionsOf(v));
                             // The same rows and printing function as the menu's, so both ways
                             // give the same report. A failure returns before the first line is
                             // printed.
                             BAHI_ASSIGN_OR_RETURN(TrialBalance rows, trialBalanceRows(o));
                             printTrialBalance(job, o, rows);
                             return OkStatus();
                           });
  tb.workbook = [](const std::string& path, const OptionValues& v) -> Status {
    BAHI_ASSIGN_OR_RETURN(TbOptions o, tbOptionsOf(v));
    // The mode given is read but not used for the rows: a workbook has the balances as on the
    // date. The same date goes to the writer, so that heading and figures agree.
    BAHI_ASSIGN_OR_RETURN(TrialBalance rows, trialBalanceRows({TbMode::AsOnDate, o.date}));
    return writeTrialBalanceWorkbook(path, rows, o.date);
  };
  // The definition is moved away here, so its workbook function has to be set before this call.
  registerReport(std::move(tb));
  registerReport(reportDef("TB2", "Detail Trial Balance", {from, to}, kDetailedTbWidth,
                           [](PrintJob& job, const OptionValues& v) -> Status {
                             BAHI_ASSIGN_OR_RETURN(DetailedOptions o, detailedOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(DetailedTrialBalance rows, detailedTrialBalanceRows(o));
                             printDetailedTrialBalance(job, o, rows);
                             return OkStatus();
                           }));
  registerReport(reportDef("GRPPRN", "Group Report I",
                           {{"groups", "group codes separated by commas, in the order to print", ""},
                            {"mode", "today (current balances), past (balances as on --date) or period (debits and "
                                     "credits from --from to --to)",
                             "today"},
                            {"date", "the balances' date in mode past, dd/mm/yyyy (default: today)", ""},
                            from,
                            to},
                           kGroupReportWidth, [](PrintJob& job, const OptionValues& v) -> Status {
                             // The help texts above repeat the defaults that groupReportOptionsOf
                             // applies, so a change there needs one here. Its date defaults to
                             // today itself, unlike the trial balance, which uses proposedDate.
                             BAHI_ASSIGN_OR_RETURN(GroupReportOptions o, groupReportOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(std::vector<GroupReportGroup> rows, groupReportRows(o));
                             printGroupReport(job, o, rows);
                             return OkStatus();
                           }));
  registerReport(reportDef("GRPPRN2", "Group Report II", {{"group", "the group code", ""}, from, to}, kDetailedTbWidth,
                           [](PrintJob& job, const OptionValues& v) -> Status {
                             // The group code has been padded to its stored width by then; a group
                             // not in the master comes back as a failure of groupPeriodRows,
                             // before any printing.
                             BAHI_ASSIGN_OR_RETURN(GroupPeriodOptions o, groupPeriodOptionsOf(v));
                             BAHI_ASSIGN_OR_RETURN(GroupPeriodReport rows, groupPeriodRows(o));
                             printGroupPeriodReport(job, o, rows);
                             return OkStatus();
                           }));
}

}  // namespace bahi::reports
