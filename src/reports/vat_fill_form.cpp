// The entry of declaration-form numbers: an account, then the browse of its bills of the year
// whose tax class needs a form, where Enter takes the form number of the bill under the cursor.
// Only FORMNO of the bill changes, under the bill's record lock.
#include "base/text.h"
#include "console/toolkit.h"
#include "posting/posting.h"
#include "reports/vat_returns.h"
#include "session/session.h"
#include "ui/browse_helpers.h"
#include "ui/calculator.h"
#include "ui/formatters.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/readers.h"
#include "ui/values.h"

namespace bahi::reports {

using console::Console;
using console::Value;

namespace {

// Grouped in lakhs and crores, so 1234567.50 shows as 12,34,567.50. The Amount column and its
// footing share it, which keeps the total aligned under the figures.
constexpr const char* kAmountPicture = "99,99,99,999.99";

// The seven values of a row stand in the order of the headings in FILL_FORM, whose columns pick
// them by position from 1. A value added or moved here needs the same change there.
ui::Array browseRows(const std::vector<FormEntryBill>& bills) {
  ui::Array rows;
  for (const FormEntryBill& b : bills)
    rows.push_back({Value(posting::RET_BOOK(b.book)), Value(ui::CTOD2(b.date)), Value::number(b.no),
                    Value(b.billNo), Value(b.total),
                    Value(b.formNo), Value(b.taxName)});
  return rows;
}

}  // namespace

void FILL_FORM(const std::string& party) {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  Result<std::vector<FormEntryBill>> bills = formEntryBills(party);
  if (!ui::reportFailure(bills.status())) return;
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  con.DISPBOX(4, 1, 22, 79, console::cp437::B_DOUBLE_FILL);
  con.SAY(5, 2, "Party Name : " + trimRight(ui::RET_FILE(engine::Value(party), "ACMAST", "ACCODE", "ACNAME").str()));
  ui::DISP_MESG("Enter: Enter Form No");

  console::Browse b = ui::ABROWSENEW();
  b.setBounds(8, 2, 21, 78);
  b.setColourSpec("N/W,W/N");
  b.setColSep(" \xB3 ");
  b.setHeadSep("\xCD\xD1\xCD");
  b.setFootSep("\xCD\xCF\xCD");
  auto cargo = ui::arrayCargo(b);
  // The columns read their cells through this cargo, so putting new rows into it later changes
  // what the browse shows without building the columns again.
  cargo->rows = browseRows(*bills);
  const char* headings[] = {"Book", "Voucher;Date", "Vou.;No", "Bill;No.", "Amount", "Form;No.", "Tax"};
  for (size_t c = 0; c < 7; ++c) {
    console::Column col = console::TBCOLUMNNEW(headings[c], ui::arrayColumn(cargo, c + 1));
    if (c == 2) col.picture("999");
    if (c == 3) col.width(8);
    if (c == 4) col.picture(kAmountPicture).footing(console::TRANSFORM(FORM_TOT(*bills), kAmountPicture));
    b.addColumn(std::move(col));
  }
  b.setFreeze(5);
  b.refreshAll();
  while (true) {
    b.forceStable();
    const int key = con.INKEY(0);
    // The browse's own keys are handled first; only what STDMETH declines reaches the tests below.
    if (ui::STDMETH(b, key)) continue;
    if (key == console::K_ESC) break;
    if (key == console::K_F10) {
      ui::CALCULATOR();
      continue;
    }
    // With no bills, Enter must stop here: the lines below would index an empty vector.
    if (key != console::K_ENTER || bills->empty()) continue;
    // The cargo counts rows from 1 and the vector from 0, so the third row is (*bills)[2].
    const size_t at = cargo->index - 1;
    FormEntryBill bill = (*bills)[at];
    std::string formNo = padRight(bill.formNo, 10);
    {
      console::ScreenState box(con, 4, 20, 6, 60);
      con.DISPBOX(4, 20, 6, 60, console::cp437::B_DOUBLE_FILL);
      con.SAY(5, 22, "Form No. : ");
      console::GetList form(con);
      form.get(5, 33, formNo, "@!");
      console::READMODAL(form);
      // Esc drops the typed number and returns to the browse. LASTKEY is read straight after
      // READMODAL, before another key can replace it.
      if (con.LASTKEY() == console::K_ESC) continue;
    }
    if (ui::SAVE_RECORD() != 1) continue;
    // A bill that cannot be locked is left as it was; the user is told why.
    if (Status st = storeFormNo(bill, formNo); !st.ok()) {
      console::ALERT(con, st.message());
      continue;
    }
    // The list is read again after a store, so it shows what the table now holds, including other
    // users' changes.
    Result<std::vector<FormEntryBill>> again = formEntryBills(party);
    if (!ui::reportFailure(again.status())) break;
    bills = std::move(again);
    cargo->rows = browseRows(*bills);
    // This is the row just edited, held within the new list and never below 1. With at = 2 and
    // five rows the index is 3, and down() then moves to row 4, ready for the next bill; if only
    // two rows remain it becomes 2.
    cargo->index = std::min(at + 1, std::max<size_t>(cargo->rows.size(), 1));
    b.refreshAll();
    b.down();
  }
  ui::DISP_MESG("");
}

void FILLFORM() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  while (true) {
    ui::DEE_SCR("FILL FORM ENTRY");
    std::string code(5, ' ');
    con.SAY(20, 20, "Enter Account Code :");
    console::GetList form(con);
    form.get(20, 41, code, "99999")
        .when([](console::Get& g) { return ui::TB_HELP(ui::kAccountHelp, g); })
        .valid([](console::Get& g) { return ui::VALID_FILE(g, "ACMAST", "ACNAME", "ACCODE", "Account Code", 8, 0, "N"); })
        .reader(ui::HELPREADER);
    console::READMODAL(form);
    if (con.LASTKEY() == console::K_ESC) return;
    if (trimBoth(code).empty()) continue;
    // The code is brought to five places because formEntryBills compares it with the raw ACCODE
    // field, padding included.
    FILL_FORM(ui::normaliseCode(Value(code), 5));
  }
}

}  // namespace bahi::reports
