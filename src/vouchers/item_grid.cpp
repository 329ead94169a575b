/*
 * Lets the user enter and look over the item lines of a bill. ITEM_DETAIL shows the lines in a
 * grid and opens GET_IND_ITEM on the highlighted one; that form works on a copy and writes it back
 * to the shared vector unless it is left with Esc. The form's amounts build on one another from
 * top to bottom, in one of two sequences depending on whether the book's prices include tax. After
 * each key the grid sums the lines again for its footings, and on closing it hands the totals to
 * the caller.
 */
#include "vouchers/item_grid.h"

#include "console/toolkit.h"
#include "posting/posting_internal.h"
#include "session/session.h"
#include "ui/calculator.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/readers.h"

namespace bahi::vouchers {

using engine::Value;
using namespace posting;

namespace {

// A look-up that gives no number counts as a rate of 0.00, so the tax sums built on it still work.
Decimal taxRateOf(const std::string& taxNo) {
  Value v = ui::RET_FILE(Value(padRight(taxNo, 5)), "Tax", "TaxNo", "TAXRATE");
  return v.type() == 'N' ? v.num().rescaled(2) : Decimal::fromUnits(0, 2);
}

std::string nameOf(const char* alias, const char* tag, const std::string& code, const char* field) {
  Value v = ui::RET_FILE(Value(padRight(code, 5)), alias, tag, field);
  return v.type() == 'C' ? v.str() : std::string();
}

}  // namespace

bool GET_IND_ITEM(size_t index, std::vector<BillLine>& lines, char book, const std::string& headerTax) {
  using namespace console;
  // The vector grows to reach the index and stays grown even when the form is left with Esc.
  if (index >= lines.size()) lines.resize(index + 1);
  auto& con = S().con();
  const VatSettings vs = vatSettingsFor(book);
  BillLine w = lines[index];
  DEFAULT_TAX_NO(w.item, w.taxNo, headerTax);
  SavedRegion saved = con.SAVESCREEN();
  const bool ret = book == 's' || book == 't';
  con.DISPBOX(ret ? 7 : 10, 6, 22, 73, 1);
  if (ret) {
    con.SAY(8, 8, "Bill No.:");
    con.SAY(9, 8, "Bill Dt.:");
  }
  con.SAY(11, 8, "Item    :      -");
  con.SAY(13, 8, "Quantity:");
  con.SAY(14, 8, "Rate    :");
  con.SAY(15, 8, "Tax Type:      -");
  con.SAY(16, 8, "Tax Rate:");
  if (vs.inclusive) {
    con.SAY(17, 8, "Discount:       -");
    con.SAY(18, 8, "Total   :");
    con.SAY(19, 8, "Amount  :");
    con.SAY(20, 8, "Tax Amt.:");
  } else {
    con.SAY(17, 8, "Amount  :");
    con.SAY(18, 8, "Discount:       -");
    con.SAY(19, 8, "Tax Amt.:");
    con.SAY(20, 8, "Total   :");
  }
  con.SAY(21, 8, "Remarks :");
  con.SAY(11, 26, nameOf("Item", "ItemCode", w.item, "ITEMNAME").substr(0, 40));
  con.SAY(15, 26, nameOf("Tax", "TaxNo", w.taxNo, "TAXNAME"));
  // A negative setting is read as no decimals, so the tax is worked out in whole units.
  const int d = vs.decimals < 0 ? 0 : vs.decimals;
  const Decimal hundred = Decimal::fromInt(100);
  auto refill = [](Get& g, const Decimal& v) {
    g.varPut(console::Value(v));
    g.updateBuffer();
    g.display();
  };
  GetList form(con);
  // These books ask for two more fields above the item, which is why their box starts at row 7
  // instead of 10.
  if (ret) {
    form.get(8, 18, w.billNo, "@!");
    form.get(9, 18, w.billDt);
  }
  form.get(11, 18, w.item, "99999")
      .when([](Get& g) { return ui::TB_HELP(ui::kItemHelp, g); })
      .valid([](Get& g) { return ui::VALID_FILE(g, "ITEM", "ITEMNAME", "ITEMCODE", "Item Code", 8, 40, "N"); })
      .reader(ui::HELPREADER);
  form.get(13, 18, w.qty, "9999999.999").valid([&](Get&) { return w.qty > Decimal::fromUnits(0, 3); });
  form.get(14, 18, w.rate, "9999999.999")
      .when([&](Get& g) {
        // Only a zero rate is replaced by the item's standard one, so a rate agreed for this bill
        // survives another pass through the field.
        if (w.rate.isZero()) {
          const bool sale = book == 'S' || book == 's' || book == 'T' || book == 't';
          Value v = ui::RET_FILE(Value(padRight(w.item, 5)), "Item", "ItemCode", sale ? "SALERATE" : "PURCRATE");
          if (v.type() == 'N') refill(g, v.num().rescaled(3));
        }
        return true;
      })
      .valid([&](Get&) {
        // The item may have changed since the form opened, so the default tax code is settled
        // again just before the cursor moves on to the tax field.
        DEFAULT_TAX_NO(w.item, w.taxNo, headerTax);
        return true;
      });
  form.get(15, 18, w.taxNo, "99999")
      .when([](Get& g) { return ui::TB_HELP(ui::kTaxHelp, g); })
      .valid([](Get& g) { return ui::VALID_FILE(g, "TAX", "TAXNAME", "TAXNO", "Tax Code", 8, 0, "N"); })
      .reader(ui::HELPREADER);
  form.get(16, 18, w.taxRate, "99.99").when([&](Get& g) {
    // Returning false keeps the cursor out: the rate always comes from the tax code, and is read
    // again on each pass.
    refill(g, taxRateOf(w.taxNo));
    return false;
  });
  // Tax is added on top here. 10 at 50.000 give an amount of 500.00; 10% discount is 50.00; 5% tax
  // on the remaining 450.00 is 22.50 with two tax decimals; the total is 472.50.
  if (!vs.inclusive) {
    form.get(17, 18, w.net, "999999999.99").when([&](Get& g) {
      if (w.net.isZero()) refill(g, (w.qty * w.rate).rescaled(2));
      return true;
    });
    form.get(18, 18, w.discRate, "99.99");
    form.get(18, 26, w.discount, "999999999.99").when([&](Get& g) {
      if (w.discount.isZero()) refill(g, (w.net * w.discRate).divide(hundred, 2));
      return true;
    });
    form.get(19, 18, w.taxAmt, "999999999.99").when([&](Get& g) {
      if (w.taxAmt.isZero()) refill(g, ((w.net - w.discount) * w.taxRate).divide(hundred, d).rescaled(2));
      return true;
    });
    form.get(20, 18, w.total, "999999999.99").when([&](Get& g) {
      refill(g, w.net - w.discount + w.taxAmt);
      return false;
    });
  } else {
    form.get(17, 18, w.discRate, "99.99");
    form.get(17, 26, w.discount, "999999999.99").when([&](Get& g) {
      if (w.discount.isZero()) refill(g, ((w.qty * w.rate).rescaled(2) * w.discRate).divide(hundred, 2));
      return true;
    });
    form.get(18, 18, w.total, "999999999.99").when([&](Get& g) {
      if (w.total.isZero()) refill(g, (w.qty * w.rate).rescaled(2) - w.discount);
      return true;
    });
    form.get(19, 18, w.net, "999999999.99").when([&](Get& g) {
      // The tax is taken out of a total that already holds it: total * rate / (100 + rate). At 5%,
      // a total of 105.00 holds 5.00 of tax and leaves 100.00 net. The tax amount below is then
      // the difference, so net and tax add up to the total exactly.
      const Decimal div = hundred + w.taxRate;
      refill(g, w.total - (div.isZero() ? Decimal::fromUnits(0, 2) : roundedTax((w.total * w.taxRate).divide(div, d), d)));
      return true;
    });
    form.get(20, 18, w.taxAmt, "999999999.99").when([&](Get& g) {
      refill(g, w.total - w.net);
      return false;
    });
  }
  form.get(21, 18, w.remarks);
  READMODAL(form);
  const bool escaped = con.LASTKEY() == K_ESC;
  if (!escaped) {
    // A line entered by its amount gets its rate worked back: 250.00 for 4 gives 62.500. The
    // quantity test keeps the division off zero.
    if (w.rate.isZero() && book != 'S' && book != 's' && book != 't' && !w.qty.isZero()) w.rate = w.net.divide(w.qty, 3);
    // Either way the line's amount excludes both tax and discount: in inclusive mode the net was
    // derived from a total already discounted.
    w.amount = vs.inclusive ? w.net : w.net - w.discount;
    // Worked out again because the total's when block runs only if the cursor gets that far.
    if (!vs.inclusive) w.total = w.net - w.discount + w.taxAmt;
    lines[index] = w;
  }
  con.RESTSCREEN(saved);
  return !escaped;
}

void ITEM_DETAIL(char book, std::vector<BillLine>& lines, Decimal& amount, Decimal& taxAmount,
                 const std::string& headerTax, Decimal& taxRate, EntryMode mode) {
  (void)taxRate;  // the header's rate is not changed by the lines
  using namespace console;
  auto& con = S().con();
  // Blank lines fill the vector up to the limit, giving the user rows to move onto; they remain in
  // the caller's vector afterwards.
  if (lines.size() < kMaxBillLines) lines.resize(kMaxBillLines);
  SavedRegion whole = con.SAVESCREEN();
  const std::string oldColour = con.SETCOLOR();
  con.SETCOLOR("N/W");
  con.DISPBOX(12, 2, 16, 78, 2);
  ui::DISP_MESG("Press Enter To Enter Item Details");
  size_t index = 0;
  Browse b = TBROWSENEW(con, 13, 3, 15, 77);
  b.setColourSpec("N/W, W/N, W+/B, R+*/N, N/R+, B/W, W/B");
  b.setColSep(" \xB3 ");
  b.setSource(arraySource(index, [&] { return lines.size(); }));
  auto cur = [&]() -> const BillLine& { return lines[std::min(index, lines.size() - 1)]; };
  b.addColumn(TBCOLUMNNEW("Sr.", [&] { return console::Value(static_cast<int64_t>(index + 1)); }).picture("999"));
  b.addColumn(TBCOLUMNNEW("Item", [&] {
    return console::Value(cur().empty() ? std::string() : nameOf("Item", "ItemCode", cur().item, "ITEMNAME"));
  }).width(23));
  b.addColumn(TBCOLUMNNEW("Qty", [&] { return console::Value(cur().qty); }).picture("999999.999"));
  b.addColumn(TBCOLUMNNEW("Rate", [&] { return console::Value(cur().rate); }).picture("999999.999"));
  b.addColumn(TBCOLUMNNEW("Amount", [&] { return console::Value(cur().amount); }).picture("99999999.99"));
  b.addColumn(TBCOLUMNNEW("VAT", [&] { return console::Value(cur().taxAmt); }).picture("99999999.99"));
  b.addColumn(TBCOLUMNNEW("Total", [&] { return console::Value(cur().total); }).picture("99999999.99"));
  auto footings = [&] {
    Decimal a, t, tot = Decimal::fromUnits(0, 2);
    billLineTotals(lines, a, t);
    for (const auto& l : lines) tot += l.total;
    b.getColumn(5).footing(TRANSFORM(console::Value(a), "99999999.99"));
    b.getColumn(6).footing(TRANSFORM(console::Value(t), "99999999.99"));
    b.getColumn(7).footing(TRANSFORM(console::Value(tot), "99999999.99"));
    b.configure();
    b.invalidate();
  };
  footings();
  while (true) {
    b.forceStable();
    const int key = con.INKEY(0);
    if (b.applyKey(key)) {
    } else if (key == K_ESC) {
      break;
    } else if (key == K_ENTER && mode != EntryMode::View) {
      // The result is not used, so the highlight moves down after Esc as well.
      GET_IND_ITEM(index, lines, book, headerTax);
      if (index + 1 < kMaxBillLines) b.down();
      b.refreshAll();
    } else if (key == K_DEL && mode != EntryMode::View) {
      if (ALERT(con, "Are You Sure To Delete The Item ?", {"No", "Yes"}) == 2) {
        // The line is blanked in place, so the lines below keep their positions.
        lines[index] = BillLine{};
        b.refreshAll();
      }
    } else if (key == K_F10) {
      ui::CALCULATOR();  // its value is not used here
    }
    footings();
  }
  billLineTotals(lines, amount, taxAmount);
  if (book == 'G' || book == 'g') con.RESTSCREEN(whole);
  con.SETCOLOR(oldColour);
  // Clears the Esc that closed the grid, so that code testing LASTKEY next does not take it for a
  // cancelled bill.
  con.SETLASTKEY(0);
}

}  // namespace bahi::vouchers
