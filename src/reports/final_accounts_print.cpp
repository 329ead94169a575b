// The printed final accounts: the trading account, the profit and loss account and the balance
// sheet in their summary (vertical or T) and detailed forms, the schedules of the groups and the
// grouping discrepancies below them.
#include <algorithm>

#include "base/text.h"
#include "console/picture.h"
#include "reports/final_accounts.h"
#include "reports/report_print.h"
#include "session/session.h"
#include "ui/formatters.h"

namespace bahi::reports {

namespace {

// ---------------------------------------------------------------- common pieces

constexpr const char* kCellPicture = "@Z 99,99,99,999.99 ";    // an amount cell, one blank after
// The pictures are sized to their cells. A marker of 3, the 15 characters of this picture and a
// closing blank fill the 19-column inner cell; 3 + 17 + 1 fill the 21-column outer one. The totals
// picture is 21 wide by itself because totals carry no marker. Widening one of them shifts the
// bars to its right.
constexpr const char* kInnerT = "@Z 99,99,99,999.99";          // T-Format inner cell
constexpr const char* kOuterT = "@Z 9,99,99,99,999.99";        // T-Format outer cell
constexpr const char* kTotalT = "@Z 9,99,99,99,99,999.99 ";    // T-Format totals
// Without @Z a zero account prints as 0.00 here, where the pictures above leave the cell blank.
// The two widths, 15 and 16, are those of the inner and outer cells in dHalf.
constexpr const char* kDetailInner = "99,99,99,999.99";
constexpr const char* kDetailOuter = "99,99,99,999.99 ";

std::string money(const Decimal& d, const char* picture) { return console::TRANSFORM(d, picture); }

// "(-)" before an amount contrary to its side (a debit on the income or liability side, a credit
// on the expense or asset side), three blanks otherwise.
std::string marker(const Decimal& amount, bool creditSide) {
  // Amounts are held debit positive, so on the credit side +500.00 gives "(-)" and -500.00 gives
  // blanks. Zero gives blanks on both sides. Callers print the absolute value after the marker,
  // which makes the marker the sole sign on the paper.
  const bool contrary = creditSide ? amount.sign() > 0 : amount.sign() < 0;
  return contrary ? "(-)" : "   ";
}

std::string fit(std::string_view s, size_t width) { return padRight(s, width); }

// An empty string or one of blanks alone has no last non-blank, and npos + 1 would wrap to 0, so
// that case is answered separately with an empty string.
std::string trimRight(const std::string& s) {
  const size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}


std::string coName() { return trimBoth(S().OCOMPANY.XCONAME); }

// The second year is the first plus one and is not read from XFYTO: a year starting in 2023 prints
// as 2023-2024. The schedules build their own line from both dates.
std::string fyLine() {
  const int y = S().OCOMPANY.XFYFROM.year();
  return "F.Y. : " + std::to_string(y) + "-" + std::to_string(y + 1);
}

// The third argument ends the row. Passing false leaves the row open so that a later call can add
// text further right, as detailedHeading does with its date and page number.
void line(PrintJob& job, std::string_view text) { COMM_PRN(job, 0, true, text); }

void blankLines(PrintJob& job, int n) {
  for (int i = 0; i < n; ++i) BLANK_LINE(job);
}

// The font of a statement's body on the graphics printer: Lucida Console 8 point, `chars`
// characters in 3 inches.
void bodyFont(PrintJob& job, int chars) {
  // Does nothing in text printing or without a printer object, so callers need not test the job
  // type first.
  if (job.type == kGraphicsPrinting && job.printer) job.printer->SETFONT("Lucida Console", 8, {chars, 3});
}

// A group's label: sub-groups indented.
std::string groupLabel(const std::string& desc, bool subGroup, size_t tail) {
  // Both branches give 32 + tail characters: the two blanks stand before a sub-group's name and
  // after a main group's. With a tail of 5 that is 37, which with the blank after the opening bar
  // fills the 38-column label cell.
  return subGroup ? "  " + fit(desc, 30) + std::string(tail, ' ') : fit(desc, 30) + std::string(tail + 2, ' ');
}
bool isSubGroup(const std::string& code) { return trimBoth(code).size() > 2; }

// ---------------------------------------------------------------- vertical form (80 columns)

const std::string kV19(19, ' ');
constexpr const char* kVRule = "|--------------------------------------+-------------------+-------------------|";
constexpr const char* kVEmpty = "|                                      |                   |                   |";

// The marker's 3 characters and the picture's 16 make the 19 columns of an amount cell. Rows that
// print an amount without a marker put three blanks in its place to keep the same width.
std::string vCell(const Decimal& amount, bool creditSide) { return marker(amount, creditSide) + money(amount.abs(), kCellPicture); }
// A row with its label in columns 2-38 and the amount in the outer column.
std::string vOuter(std::string_view label, const std::string& cell) { return "| " + fit(label, 37) + "|" + kV19 + "|" + cell + "|"; }

// A sub-group's amount goes into the inner column and a main group's into the outer one, so the
// outer column reads down as the figures of the main groups. The unused column is filled with 19
// blanks to keep the bars in line.
std::string vGroupRow(const GroupLine& g, bool creditSide) {
  const std::string cell = vCell(g.shown(), creditSide);
  const std::string label = "| " + groupLabel(g.desc, g.subGroup(), 5) + "|";
  return g.subGroup() ? label + cell + "|" + kV19 + "|" : label + kV19 + "|" + cell + "|";
}

void vHeadings(PrintJob& job) {
  line(job, std::string(kVerticalWidth, '-'));
  line(job, "|             Particulars              |      Amount       |      Amount       |");
  line(job, "|                                      |       (Rs.)       |       (Rs.)       |");
  line(job, kVRule);
  line(job, kVEmpty);
}

// ---------------------------------------------------------------- T-Format (153 columns)

const std::string kTRule =
    "|-----------------------------------------------------+---------------------+"
    "-----------------------------------------------------+---------------------|";
// The columns are 33 + 19 + 21 a side with a bar after each, 76 in all, and the opening bar makes
// 2 * 76 + 1 = 153. The rule above has no bar between label and inner cell, hence its run of 33 +
// 1 + 19 = 53 dashes.
const std::string kTEmpty =
    "|                                 |                   |                     |"
    "                                 |                   |                     |";

// One half of a T row: the label (33 columns), the inner (19) and outer (21) cells, each closed
// by a bar.
std::string tHalf(std::string_view label, const std::string& inner, const std::string& outer) {
  // The opening bar of the row is not part of a half. The caller writes "|" once and then joins
  // two halves, so each half must close its own last cell.
  return fit(label, 33) + "|" + fit(inner, 19) + "|" + fit(outer, 21) + "|";
}
std::string tInner(const Decimal& amount, bool creditSide) { return marker(amount, creditSide) + money(amount.abs(), kInnerT) + " "; }
std::string tOuter(const Decimal& amount, bool creditSide) { return marker(amount, creditSide) + money(amount.abs(), kOuterT) + " "; }
std::string tBlankHalf() { return tHalf("", "", ""); }
// Same rule as the vertical form: inner cell for a sub-group, outer cell for a main group. The
// label is 32 wide in either case and fit adds the last blank of the 33-column cell.
std::string tGroupHalf(const GroupLine& g, bool creditSide) {
  const std::string label = g.subGroup() ? "  " + fit(g.desc, 30) : fit(g.desc, 30) + "  ";
  return g.subGroup() ? tHalf(label, tInner(g.shown(), creditSide), "") : tHalf(label, "", tOuter(g.shown(), creditSide));
}

void tHeadings(PrintJob& job, const char* heading) {
  line(job, std::string(kTFormatWidth, '-'));
  line(job, heading);
  line(job,
       "|                                                     |         (Rs.)       |"
       "                                                     |         (Rs.)       |");
  line(job, kTRule);
  line(job, kTEmpty);
}

// Both lists side by side, row k showing element k of each.
void tBody(PrintJob& job, const std::vector<GroupLine>& left, bool leftCredit, const std::vector<GroupLine>& right) {
  // The two lists are paired by position, not by meaning. With 3 groups on the left and 5 on the
  // right there are 5 rows, and the last two have a blank left half. The right list is taken as
  // the opposite side of the left, hence !leftCredit for its markers.
  const size_t n = std::max(left.size(), right.size());
  for (size_t k = 0; k < n; ++k)
    line(job, "|" + (k < left.size() ? tGroupHalf(left[k], leftCredit) : tBlankHalf()) +
                  (k < right.size() ? tGroupHalf(right[k], !leftCredit) : tBlankHalf()));
}

// Back to the normal style after a T-Format statement, for the schedules that follow.
void backToNormal(PrintJob& job) {
  // The schedules print through the same job, so this has to run before schedulesAndDiscrepancies.
  // Graphics printing gets the body font again at 32 characters in 3 inches; text printing gets
  // printer codes instead.
  job.style = "N";
  if (job.type == kGraphicsPrinting)
    bodyFont(job, 32);
  else
    PRINTCODES(job, std::string("\x12") + "\x1bP");
}

// ---------------------------------------------------------------- schedules (67 columns)

constexpr const char* kSchRule = "|------------------------------------------+----------------------|";
// The cells are 42 and 22 columns, 67 with the bars. An account row fills the first with two
// blanks and a 40-character name, and the second leaves 20 columns between its blanks for the text
// of RET_BAL.
constexpr const char* kSchEmpty = "|                                          |                      |";

// Runs at the start of a schedule and again on each page it continues on, so a continued page
// shows the company, the schedule's name and the year by itself. The two public heading functions
// differ just in the title they pass.
void scheduleHeading(PrintJob& job, const Schedule& s, const char* title) {
  CENTRE_PRINT(job, coName(), kScheduleWidth, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, title, kScheduleWidth, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, "SCHEDULE : " + trimBoth(s.desc), kScheduleWidth, true);
  belowCentred(job);
  blankLines(job, 2);
  line(job, "F.Y. : " + std::to_string(S().OCOMPANY.XFYFROM.year()) + "-" + std::to_string(S().OCOMPANY.XFYTO.year()));
  line(job, std::string(kScheduleWidth, '-'));
  line(job, "|               ACCOUNT NAME               |      BALANCE Rs.     |");
  line(job, kSchEmpty);
  line(job, kSchRule);
  line(job, kSchEmpty);
}

// Device units left at the foot of a graphics page for a schedule to begin on it.
constexpr int kScheduleRoom = 1500;

// Prints one schedule as a closed box with its total. It goes back through SCH_HEADING or
// BSSCH_HEADING for the heading, and PRINT_SCH and PRINT_BSSCH are its entry points.
void printSchedule(PrintJob& job, const Schedule& s, bool profitLoss) {
  auto heading = [&] { profitLoss ? SCH_HEADING(job, s) : BSSCH_HEADING(job, s); };
  // Decides once, before the heading, whether the schedule may begin on the current page. Graphics
  // compares the position with the bottom margin in device units. Text counts rows: with a page
  // length of 72 a schedule moves to a new page once the row is past 52.
  const bool full = job.type == kGraphicsPrinting
                        ? job.printer && job.printer->PosY() > job.printer->BottomMargin() - kScheduleRoom
                        : job.row > job.pageLength - 20;
  if (full) newPage(job);
  heading();
  // The sum is not reset at a page break, so the total covers the whole schedule and not the last
  // page. A schedule without lines still prints its box with a zero total.
  Decimal sum = Decimal::fromUnits(0, 2);
  for (const ScheduleLine& l : s.lines) {
    // Tested before the row is written, so that the box can be closed with a rule on the old page
    // and reopened under a repeated heading on the new one.
    if (RET_NEWPG(job, 8)) {
      line(job, std::string(kScheduleWidth, '-'));
      newPage(job);
      heading();
    }
    line(job, "|  " + fit(l.name, 40) + "| " + ui::RET_BAL(l.balance) + " |");
    sum += l.balance;
  }
  line(job, kSchEmpty);
  line(job, kSchRule);
  line(job, "|           T O T A L......                | " + ui::RET_BAL(sum) + " |");
  line(job, std::string(kScheduleWidth, '-'));
  blankLines(job, profitLoss ? 4 : 2);
}

// After a summary statement: a new page with the schedules asked for, then the discrepancies.
void schedulesAndDiscrepancies(PrintJob& job, const std::vector<Schedule>& schedules, const Discrepancies& d,
                               bool profitLoss) {
  // Nothing to follow is no new page (a graphics printer would give out an empty sheet).
  if (schedules.empty() && d.empty()) return;
  // One page change for the whole group. From here each schedule judges for itself whether it
  // still fits, so short ones share a page, and the discrepancies follow directly below the last.
  newPage(job);
  for (const Schedule& s : schedules) profitLoss ? PRINT_SCH(job, s) : PRINT_BSSCH(job, s);
  DISCREP(job, d, job.pageLength);
}

// ---------------------------------------------------------------- detailed forms (157 columns)

constexpr const char* kDRule =
    "|--------------------------------------------+--------------------------------+"
    "--------------------------------------------+--------------------------------|";
const std::string kDEmpty =
    "|                                            |               |                |"
    "                                            |               |                |";

// The cells take 44, 15 and 16 columns, 78 with their bars. Two halves and the opening bar give
// the 157 columns of the detailed page.
std::string dHalf(std::string_view label, const std::string& inner, const std::string& outer) {
  return fit(label, 44) + "|" + fit(inner, 15) + "|" + fit(outer, 16) + "|";
}

// The rows of one side: label, inner and outer cell of each record, the group subtotal in the
// outer cell of a group's last account.
std::vector<std::string> dHalves(const std::vector<LineRecord>& records, bool left) {
  std::vector<std::string> out;
  // Runs over the accounts of a group and is cleared when printed. On the right side, accounts of
  // 100 and 50, a 'G' record and an account of 30 give 150.00 beside the 50 and 30.00 beside the
  // last row.
  Decimal subtotal = Decimal::fromUnits(0, 2);
  for (size_t k = 0; k < records.size(); ++k) {
    const LineRecord& r = records[k];
    // Records other than accounts become label rows with empty cells and leave the subtotal alone.
    // Sub-groups are recognised by a trimmed code longer than two characters.
    if (r.kind != 'A') {
      const std::string label = isSubGroup(r.code) ? "  " + fit(r.text, 30) : fit(r.text, 30) + "  ";
      out.push_back(dHalf(label, "", ""));
      continue;
    }
    // The left side holds credits, which are negative, so they are negated to print as plain
    // figures: -500.00 becomes 500.00. A debit on that side comes out negative; these rows carry
    // no "(-)" marker.
    const Decimal amount = left ? -r.amount : r.amount;
    subtotal += amount;
    const bool last = k + 1 == records.size();
    std::string outer;
    // A subtotal falls due when the next record is a 'G' or when the list ends. A heading of
    // another kind does not close it, so the sum runs on across that heading. At the end of the
    // list a zero subtotal is left out, while before a 'G' it prints as 0.00.
    if ((!last && records[k + 1].kind == 'G') || (last && !subtotal.isZero())) {
      outer = money(subtotal, kDetailOuter);
      subtotal = Decimal::fromUnits(0, 2);
    }
    out.push_back(dHalf("    " + fit(r.text, 40), money(amount, kDetailInner), outer));
  }
  return out;
}

// The page number lives with the caller and is raised before printing. It must therefore start at
// 0 for the first page to be numbered 1.
void detailedHeading(PrintJob& job, const FinalOptions& o, int& page, bool profitLoss) {
  ++page;
  START_PAGE(job);
  CENTRE_PRINT(job, coName(), kDetailedFinalWidth, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, (profitLoss ? "PROFIT & LOSS AS ON " : "BALANCE SHEET AS AT ") + o.date.dmy(), kDetailedFinalWidth, true);
  belowCentred(job);
  BLANK_LINE(job);
  line(job, fyLine());
  COMM_PRN(job, 0, false, "As On : " + o.date.dmy());
  COMM_PRN(job, 147, true, "Page : " + pageNo(page));
  line(job, std::string(kDetailedFinalWidth, '-'));
  line(job, profitLoss ? "|                                I N C O M E                                  |"
                         "                                E X P E N C E                                |"
                       : "|                           L I A B I L I T Y                                 |"
                         "                                A S S E T S                                  |");
  line(job,
       "|-----------------------------------------------------------------------------+"
       "-----------------------------------------------------------------------------|");
  line(job,
       "|                Particulars                 |           Amount               |"
       "                 Particulars                |           Amount               |");
  line(job, kDRule);
  line(job, kDEmpty);
}

}  // namespace

// ---------------------------------------------------------------- the trading account

// The statement sits 7 columns in from the paper's edge: text printing writes it from column 7,
// graphics printing moves the printer's left margin for the run.
namespace {
constexpr int kTradingMargin = 7;
// In graphics the left margin has been moved already, so a column of 7 here would indent the
// statement twice.
int tradingColumn(const PrintJob& job) { return job.type == kGraphicsPrinting ? 0 : kTradingMargin; }
void tline(PrintJob& job, std::string_view text) { COMM_PRN(job, tradingColumn(job), true, text); }
constexpr const char* kTradingPicture = "99,99,99,999.99 ";
}  // namespace

void TRADESC_HDG(PrintJob& job, const FinalOptions& o, const std::string& title) {
  // In text printing the box starts at column 7, so the titles are centred over the box plus 7
  // columns on both sides, which puts their middle over the middle of the box. In graphics the
  // added width is 0.
  const int width = kTradingWidth + 2 * tradingColumn(job);
  START_PAGE(job);
  CENTRE_PRINT(job, coName(), width, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, title, width, true);
  belowCentred(job);
  BLANK_LINE(job);
  bodyFont(job, 30);
  tline(job, "As On : " + o.date.dmy());
  tline(job, fyLine());
  tline(job, std::string(kTradingWidth, '-'));
  tline(job, "|                Account Name                 |   Balance Rs.   |");
  tline(job, "|                                             |                 |");
  tline(job, "|---------------------------------------------+-----------------|");
  tline(job, "|                                             |                 |");
}

void printTrading(PrintJob& job, const FinalOptions& o, const TradingAccount& t) {
  // The margin is kept here because it belongs to the printer and outlives this statement; it is
  // put back at the end for whatever prints next.
  int savedMargin = 0;
  if (job.type == kGraphicsPrinting && job.printer) {
    WIN32PRN& p = *job.printer;
    savedMargin = p.LeftMargin();
    // The style is set before the margin is worked out, because the shift is seven times the
    // character width in force at that moment.
    NORMAL_STR(p, job.style);
    p.SetLeftMargin(savedMargin + kTradingMargin * p.CharWidth());
  }
  TRADESC_HDG(job, o, t.title);
  // Shared by the income and expense lists. At a page break it closes the box and prints the full
  // heading again. Balances are printed without sign, since the block they stand in tells the
  // side.
  auto accounts = [&](const std::vector<FinalAccount>& list) {
    for (const FinalAccount& a : list) {
      if (RET_NEWPG(job, 8)) {
        tline(job, std::string(kTradingWidth, '-'));
        if (job.type == kGraphicsPrinting && job.printer) job.printer->NEWPAGE();
        TRADESC_HDG(job, o, t.title);
      }
      tline(job, "|     " + fit(a.name, 40) + "| " + money(a.balance.abs(), kTradingPicture) + "|");
    }
  };
  tline(job, "| Income                                      |                 |");
  accounts(t.credits);
  if (!o.closingStock.isZero())
    tline(job, "|     CLOSING STOCK                           | " + money(o.closingStock, kTradingPicture) + "|");
  tline(job, "|                    T o t a l   I n c o m e  | " + money(t.income, kTradingPicture) + "|");
  tline(job, "|                                             |                 |");
  tline(job, "| Expense                                     |                 |");
  accounts(t.debits);
  tline(job, "|                    T o t a l   E x p e n s e| " + money(t.expense, kTradingPicture) + "|");
  tline(job, "|---------------------------------------------+-----------------|");
  // The test is strict, so a gross of exactly zero takes the second branch, and as this picture
  // has no @Z it prints as 0.00.
  if (t.gross.sign() > 0)
    tline(job, "|               G R O S S  P R O F I T        | " + money(t.gross, kTradingPicture) + "|");
  else
    tline(job, "|               G R O S S  L O S S            | " + money(t.gross.abs(), kTradingPicture) + "|");
  tline(job, std::string(kTradingWidth, '-'));
  blankLines(job, 3);
  if (job.type == kGraphicsPrinting && job.printer) job.printer->SetLeftMargin(savedMargin);
}

// ---------------------------------------------------------------- profit and loss, summary

void PL_HEADING(PrintJob& job, const FinalOptions& o) {
  const TCompany& co = S().OCOMPANY;
  START_PAGE(job);
  CENTRE_PRINT(job, coName(), kVerticalWidth, true);
  // The three further name lines are optional; those that are blank after trimming take up no row.
  for (const std::string* more : {&co.XCONAME1, &co.XCONAME2, &co.XCONAME3})
    if (!trimBoth(*more).empty()) CENTRE_PRINT(job, trimBoth(*more), kVerticalWidth, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, kProfitLossTitle, kVerticalWidth, true);
  belowCentred(job);
  blankLines(job, 2);
  line(job, fyLine());
  line(job, "As On : " + o.date.dmy());
  vHeadings(job);
}

void TPL_HEADING(PrintJob& job, const FinalOptions& o) {
  START_PAGE(job);
  CENTRE_PRINT(job, coName(), kTFormatWidth, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, "PROFIT & LOSS ACCOUNT", kTFormatWidth, true);
  belowCentred(job);
  BLANK_LINE(job);
  line(job, fyLine());
  line(job, "As On : " + o.date.dmy());
  tHeadings(job,
            "|                    I N C O M E                      |        AMOUNT       |"
            "                  E X P E N S E S                    |        AMOUNT       |");
}

void printProfitAndLoss(PrintJob& job, const FinalOptions& o, const ProfitAndLoss& p) {
  // Brought to two decimals once, so both layouts print the same figure.
  const Decimal stock = o.closingStock.rescaled(2);
  if (o.layout == FinalLayout::Vertical) {
    PL_HEADING(job, o);
    line(job, "|INCOME                                |                   |                   |");
    // Whether this row appears is decided by the grossLine flag and not by the amount. It is
    // marked as on the credit side: a gross of -900.00 prints plainly and +900.00, a loss, prints
    // with "(-)".
    if (p.grossLine) line(job, vOuter("Gross Profit", vCell(p.gross, true)));
    for (const GroupLine& g : p.income) line(job, vGroupRow(g, true));
    if (p.stockLine) line(job, vOuter("Closing Stock", "   " + money(stock, kCellPicture)));
    line(job, "|      T O T A L    I N C O M E........|" + kV19 + "|   " + money(p.incomeTotal, kCellPicture) + "|");
    line(job, kVEmpty);
    line(job, "|EXPENSE                               |                   |                   |");
    for (const GroupLine& g : p.expense) line(job, vGroupRow(g, false));
    line(job, "|      T O T A L    E X P E N S E......|" + kV19 + "|   " + money(p.expenseTotal, kCellPicture) + "|");
    line(job, kVEmpty);
    line(job, kVRule);
    if (p.net.sign() > 0)
      line(job, "|        N E T   P R O F I T           |" + kV19 + "|   " + money(p.net, kCellPicture) + "|");
    else
      line(job, "|        N E T   L O S S               |" + kV19 + "|   " + money(p.net.abs(), kCellPicture) + "|");
    line(job, std::string(kVerticalWidth, '-'));
    blankLines(job, 5);
  } else {
    TPL_HEADING(job, o);
    // In the T-Format one row above the groups holds either the gross profit or the stock, gross
    // profit first; the vertical form can show both. Its right half stays blank, so the first
    // expense group stands beside the first income group.
    std::string first = tBlankHalf();
    if (p.grossLine)
      first = tHalf("Gross Profit", "", tOuter(p.gross, true));
    else if (p.stockLine)
      first = tHalf("Inventory", "", "   " + money(stock, kOuterT) + " ");
    line(job, "|" + first + tBlankHalf());
    tBody(job, p.income, true, p.expense);
    line(job, kTEmpty);
    line(job, kTRule);
    // The label runs across the label and inner cells, 53 columns, matching the rule above it. The
    // totals come ready made in p and are not added up here.
    line(job, "|                          T O T A L   I N C O M E ...|" + money(p.incomeTotal, kTotalT) +
                  "|                     T O T A L    E X P E N S E S ...|" + money(p.expenseTotal, kTotalT) + "|");
    line(job, std::string(kTFormatWidth, '-'));
    blankLines(job, 5);
    backToNormal(job);
  }
  schedulesAndDiscrepancies(job, p.schedules, p.discrepancies, true);
}

// ---------------------------------------------------------------- balance sheet, summary

void BS_HEADING(PrintJob& job, const FinalOptions& o) {
  START_PAGE(job);
  CENTRE_PRINT(job, coName(), kVerticalWidth, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, "BALANCE SHEET AS AT " + o.date.dmy(), kVerticalWidth, true);
  belowCentred(job);
  BLANK_LINE(job);
  line(job, fyLine());
  line(job, "As On : " + o.date.dmy());
  vHeadings(job);
}

void TBS_HEAD(PrintJob& job, const FinalOptions& o) {
  START_PAGE(job);
  CENTRE_PRINT(job, coName(), kTFormatWidth, true);
  BLANK_LINE(job);
  CENTRE_PRINT(job, "BALANCE SHEET AS AT " + o.date.dmy(), kTFormatWidth, true);
  belowCentred(job);
  BLANK_LINE(job);
  line(job, fyLine());
  line(job, "As On : " + o.date.dmy());
  tHeadings(job,
            "|                  L I A B I L I T Y                  |        AMOUNT       |"
            "                     A S S E T S                     |        AMOUNT       |");
}

void printBalanceSheet(PrintJob& job, const FinalOptions& o, const BalanceSheet& b) {
  const Decimal stock = o.closingStock.rescaled(2);
  if (o.layout == FinalLayout::Vertical) {
    BS_HEADING(job, o);
    line(job, "|LIABILITY                             |                   |                   |");
    // A result of zero prints no row. The result counts as a credit, so a profit held as -1,200.00
    // shows as 1,200.00 and a loss held as +1,200.00 shows as "(-)" and 1,200.00.
    if (!b.result.isZero()) line(job, vOuter("Profit & Loss This Year", vCell(b.result, true)));
    for (const GroupLine& g : b.liabilities) line(job, vGroupRow(g, true));
    line(job, "|      T O T A L    L I A B I L I T Y..|" + kV19 + "|   " + money(b.liabilityTotal, kCellPicture) + "|");
    line(job, kVEmpty);
    line(job, "|ASSETS                                |                   |                   |");
    if (!stock.isZero()) line(job, vOuter("Inventory", "   " + money(stock, kCellPicture)));
    for (const GroupLine& g : b.assets) {
      // The break comes before the asset row is written, and the whole heading with its column
      // titles is repeated above the row that moved over.
      if (RET_NEWPG(job, 8)) {
        pageBreak(job, kVerticalWidth);
        BS_HEADING(job, o);
      }
      line(job, vGroupRow(g, false));
    }
    line(job, "|      T O T A L    A S S E T S........|" + kV19 + "|   " + money(b.assetTotal, kCellPicture) + "|");
    line(job, kVEmpty);
    line(job, std::string(kVerticalWidth, '-'));
    blankLines(job, 5);
  } else {
    TBS_HEAD(job, o);
    // The result and the stock share the row above the groups, one on either side. A zero one
    // leaves its half blank; if both are zero the row is still printed, empty.
    const std::string left = b.result.isZero() ? tBlankHalf() : tHalf("Profit & Loss This Year", "", tOuter(b.result, true));
    const std::string right = stock.isZero() ? tBlankHalf() : tHalf("Inventory", "", "   " + money(stock, kOuterT) + " ");
    line(job, "|" + left + right);
    tBody(job, b.liabilities, true, b.assets);
    line(job, kTEmpty);
    line(job, kTRule);
    line(job, "|                    T O T A L   L I A B I L I T Y ...|" + money(b.liabilityTotal, kTotalT) +
                  "|                         T O T A L    A S S E T S ...|" + money(b.assetTotal, kTotalT) + "|");
    line(job, std::string(kTFormatWidth, '-'));
    blankLines(job, 5);
    backToNormal(job);
  }
  schedulesAndDiscrepancies(job, b.schedules, b.discrepancies, false);
}

// ---------------------------------------------------------------- schedules

void SCH_HEADING(PrintJob& job, const Schedule& s) {
  scheduleHeading(job, s, "SCHEDULE FORMING PART OF PROFIT & LOSS ACCOUNT");
}
void BSSCH_HEADING(PrintJob& job, const Schedule& s) { scheduleHeading(job, s, "SCHEDULE FORMING PART OF BALANCE SHEET"); }
void PRINT_SCH(PrintJob& job, const Schedule& s) { printSchedule(job, s, true); }
void PRINT_BSSCH(PrintJob& job, const Schedule& s) { printSchedule(job, s, false); }

// ---------------------------------------------------------------- detailed statements

void PL2_HEAD(PrintJob& job, const FinalOptions& o, int& page) { detailedHeading(job, o, page, true); }
void BS2_HEAD(PrintJob& job, const FinalOptions& o, int& page) { detailedHeading(job, o, page, false); }

void printDetailed(PrintJob& job, const FinalOptions& o, const DetailedStatement& d) {
  // The heading lambda holds this counter by reference, so every call to it moves the page number
  // on by one.
  int page = 0;
  auto heading = [&] { d.profitAndLoss ? PL2_HEAD(job, o, page) : BS2_HEAD(job, o, page); };
  heading();
  const Decimal stock = o.closingStock.rescaled(2);
  const std::string blank = dHalf("", "", "");
  // Twelve blanks and the 3-character marker fill the 15-column inner cell, so a "(-)" stands
  // directly in front of the amount in the outer cell next to it.
  const std::string firstAmount = std::string(12, ' ') + marker(d.first, true);
  std::string left = blank, right = blank;
  // A balance sheet can fill both halves of this row. A profit and loss account uses the left one
  // alone: the gross profit when there is a trading balance, otherwise the stock if it is not
  // zero.
  if (!d.profitAndLoss) {
    left = dHalf("Profit & Loss This Year", firstAmount, money(d.first.abs(), kCellPicture));
    if (!stock.isZero()) right = dHalf("Inventory", "", money(stock, kCellPicture));
  } else if (!d.tradingBalance.isZero()) {
    left = dHalf("Gross Profit", firstAmount, money(d.first.abs(), kCellPicture));
  } else if (!stock.isZero()) {
    left = dHalf("Inventory", "", money(stock, kCellPicture));
  }
  line(job, "|" + left + right);
  // Both sides are turned into finished rows first, because headings and accounts must be counted
  // alike before the two sides can be paired by position. The subtotals are settled here too, so a
  // page break in the loop below cannot disturb them.
  const std::vector<std::string> lefts = dHalves(d.left, true), rights = dHalves(d.right, false);
  for (size_t k = 0; k < std::max(lefts.size(), rights.size()); ++k) {
    if (RET_NEWPG(job, 8)) {
      pageBreak(job, kDetailedFinalWidth);
      heading();
    }
    line(job, "|" + (k < lefts.size() ? lefts[k] : blank) + (k < rights.size() ? rights[k] : blank));
  }
  line(job,
       "|------------------------------------------------------------+----------------+"
       "------------------------------------------------------------+----------------|");
  if (d.profitAndLoss)
    line(job, "|                              T O T A L   I N C O M E . . . |" + money(d.leftTotal, kDetailOuter) +
                  "|                            T O T A L   E X P E N C E . . . |" + money(d.rightTotal, kDetailOuter) + "|");
  else
    line(job, "|                        T O T A L   L I A B I L I T Y . . . |" + money(d.leftTotal, kDetailOuter) +
                  "|                             T O T A L    A S S E T S . . . |" + money(d.rightTotal, kDetailOuter) + "|");
  line(job, std::string(kDetailedFinalWidth, '-'));
  // The discrepancies follow on the same page as the totals, without the page change that the
  // summary statements make first.
  DISCREP(job, d.discrepancies, job.pageLength);
}

// ---------------------------------------------------------------- grouping discrepancies

void DISCREP(PrintJob& job, const Discrepancies& d, int pageLength) {
  // Shared by the three lists, so the general heading appears once, above the first list that has
  // entries. With no entries at all nothing is printed, not even blank lines.
  bool first = true;
  auto list = [&](const char* title, const std::vector<std::string>& entries) {
    if (entries.empty()) return;
    blankLines(job, 2);
    if (first) line(job, "Rectify Group of Following Accounts");
    first = false;
    line(job, title);
    int n = 0;
    for (const std::string& e : entries) {
      // Graphics asks the printer. Text compares the row with the page length passed in: at 72, an
      // entry due after row 64 counts as past the page. The list's title is then repeated before
      // the entry.
      const bool full = job.type == kGraphicsPrinting ? RET_NEWPG(job, 8) : job.row > pageLength - 8;
      if (full) {
        if (job.type == kGraphicsPrinting) {
          if (job.printer) job.printer->NEWPAGE();
        } else {
          job.row = 3;
        }
        line(job, title);
      }
      // The number is written without ending the row, and the name follows from column 8. The
      // count starts again at 1 under each title.
      COMM_PRN(job, 0, false, money(Decimal::fromInt(++n), "9999."));
      COMM_PRN(job, 8, true, trimRight(e));
    }
  };
  // The entries are laid out in fixed widths first so that the second column lines up, for example
  // the group after a 41-character name. The blanks this leaves at the end are trimmed when the
  // entry is printed.
  std::vector<std::string> nonExisting, underMajor, withoutMajor;
  for (const std::string& name : d.nonExisting) nonExisting.push_back(fit(name, 40));
  for (const auto& [name, group] : d.underMajor) underMajor.push_back(fit(name, 41) + "-" + fit(group, 30));
  for (const FinalGroup& g : d.withoutMajor) withoutMajor.push_back(g.code + " - " + fit(g.desc, 30));
  list("* Non-Existing Group", nonExisting);
  list("* A/c. Under Major Group", underMajor);
  list("* Group without Major Group", withoutMajor);
}

}  // namespace bahi::reports
