// The entry screen of the eight kinds of bill: the set-up check, the date and number, the
// operation menu of a stored bill, the header form of each kind with the item grid, the
// narration, the bill-wise selection, the save through the posting core and the invoice print.
#include <algorithm>

#include "base/text.h"
#include "console/toolkit.h"
#include "session/session.h"
#include "ui/lookups.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/readers.h"
#include "ui/remarks.h"
#include "ui/values.h"
#include "vouchers/bill_print.h"
#include "vouchers/bill_selection.h"
#include "vouchers/bills.h"
#include "vouchers/entry_common.h"
#include "vouchers/item_grid.h"

namespace bahi::vouchers {

using console::Console;
using console::Get;
using console::GetList;
using engine::Value;
using posting::VoucherKey;

namespace {

constexpr const char* kAmount = "999999999.99";

// An account left at "0" counts as not set up, just like a blank one.
bool setUp(const std::string& account) { return !trimBoth(account).empty() && trimBoth(account) != "0"; }

// Only a character result is taken as a name; anything else gives an empty text, so the screen
// shows nothing beside the code.
std::string taxName(const std::string& code) {
  if (trimBoth(code).empty()) return std::string();
  Value v = ui::RET_FILE(Value(padRight(code, 5)), "Tax", "TaxNo", "TAXNAME");
  return v.type() == 'C' ? v.str() : std::string();
}

// The code is checked against the Tax table and its name is shown colOffset columns to the right.
// The offset must agree with showBill: column 20 + 8 = 28 on item bills, and 58 + 7 = 65 on
// general ones.
Get& taxField(GetList& form, int row, int col, std::string& var, int colOffset = 8) {
  return form.get(row, col, var, "99999")
      .when([](Get& g) { return ui::TB_HELP(ui::kTaxHelp, g); })
      .valid([colOffset](Get& g) { return ui::VALID_FILE(g, "TAX", "TAXNAME", "TAXNO", "Tax Code.", colOffset, 0, "N"); });
}

// 'G' is a general purchase and 'g' a general sale. Both post to accounts line by line and use
// their own screen layout and form.
bool generalBook(char book) { return book == 'G' || book == 'g'; }

// What the last bill of the book in the year gives a new one: its date, and (DEFAULT_VALUE) its
// series, pre-tax and post-tax accounts and tax class.
struct BillDefaults {
  Date date;
  // Blanks at full field width, so a book without an earlier bill starts with empty fields of the
  // right length.
  std::string series = "  ";
  std::string preTax = std::string(5, ' ');
  std::string postTax = std::string(5, ' ');
  std::string taxNo = std::string(5, ' ');
};

BillDefaults lastBillDefaults(char book) {
  BillDefaults d;
  TableVisit t("PSTrn");
  if (!t || !t->setOrder("VNo").ok()) return d;
  // "~" sorts after digits and blanks, so the key lies beyond every voucher of the year's last
  // day, such as S20250331~ for a year ending 31 March 2025. The soft seek lands just past the
  // book's last bill and one step back reaches it.
  const std::string past = std::string(1, book) + S().OCOMPANY.XFYTO.dtos() + "~";
  if (!t->seek(Value(past), true).ok()) return d;
  Status st = t->eof() ? t->goBottom() : t->skip(-1);
  // The step back may land in another book when this one has no bills, so the book is tested
  // again.
  if (!st.ok() || t->eof() || t->getStr("BOOK") != std::string(1, book)) return d;
  const Date vd = t->getDate("VDATE");
  // A bill from outside the open year gives no defaults; the date stays empty.
  if (vd < S().OCOMPANY.XFYFROM || vd > S().OCOMPANY.XFYTO) return d;
  d.date = vd;
  d.series = padRight(t->getStr("BILLSERIES"), 2);
  d.preTax = padRight(t->getStr("PRTAXACC"), 5);
  d.postTax = padRight(t->getStr("POTAXACC"), 5);
  d.taxNo = padRight(t->getStr("TAXNO"), 5);
  return d;
}

// Draws only the fixed labels. showBill and the form functions place their values by the same row
// and column numbers, so moving a label means moving its field in all of them.
void drawBillScreen(char book) {
  Console& con = S().con();
  ui::DEE_SCR(billEntryTitle(book));
  if (generalBook(book)) {
    con.DISPBOX(4, 3, 19, 75, console::cp437::B_SINGLE);
    con.SAY(5, 5, "Voucher Date :");
    con.SAY(5, 47, "Bill No. :");
    // The dash at column 60 sits between the two-character series at 58 and the number at 62.
    if (book == 'g') con.SAY(5, 60, "-");
    con.SAY(6, 14, "No. :");
    if (book == 'G') {
      con.SAY(5, 60, "-");
      con.SAY(6, 51, "Date :");
    }
    con.SAY(7, 44, "Vehicle No. :");
    con.SAY(8, 7, "Party Name :");
    con.SAY(8, 26, "-");
    con.SAY(10, 47, "Tax Type :");
    con.SAY(10, 63, "-");
    con.SAY(11, 49, "Credit :");
    if (book == 'G') {
      con.SAY(12, 7, "Purch. A/c.:");
      con.SAY(13, 7, "Other Amt. :");
      con.SAY(14, 7, "ST/CST/VAT :");
      con.SAY(15, 7, "Service Tax:");
      con.SAY(16, 7, "Serv. CESS :");
      for (int r = 12; r <= 16; ++r) con.SAY(r, 26, "-");
      for (int r = 13; r <= 16; ++r) con.SAY(r, 60, "% -");
      con.SAY(12, 62, "-");
    } else {
      con.SAY(12, 9, "Sales A/c:");
      con.SAY(13, 7, "Pre Tax A/c:");
      con.SAY(14, 8, "ST/CST/VAT:");
      con.SAY(15, 6, "Post Tax A/c:");
      con.SAY(16, 9, "Other A/c:");
      for (int r = 12; r <= 16; ++r) {
        con.SAY(r, 26, "-");
        con.SAY(r, 62, "-");
      }
    }
    con.SAY(17, 63, std::string(12, '\xCD'));
    con.SAY(18, 55, "TOTAL. :");
    return;
  }
  con.DISPBOX(4, 3, 23, 77, console::cp437::B_SINGLE);
  con.SAY(5, 5, "Voucher Date :");
  con.SAY(5, 47, "Bill No. :");
  con.SAY(6, 14, "No. :");
  if (book == 'P' || book == 'p') {
    con.SAY(6, 28, "Type :");
    con.SAY(6, 51, "Date :");
  } else {
    // Sales have their own series and number with a dash between them, and a purchase order line;
    // purchases show type and bill date instead.
    con.SAY(5, 60, "-");
    con.SAY(7, 5, "P.O. No.");
    con.SAY(7, 18, ":");
  }
  con.SAY(7, 44, "Vehicle No. :");
  con.SAY(8, 7, "Party Name :");
  con.SAY(8, 26, "-");
  con.SAY(10, 9, "Tax Type :");
  con.SAY(10, 26, "-");
  con.SAY(10, 49, "Credit :");
  con.SAY(18, 49, "Amount");
  con.SAY(18, 62, ":");
  con.SAY(19, 17, "-");
  con.SAY(19, 49, "Pre Tax");
  con.SAY(19, 62, ":");
  con.SAY(20, 49, "Tax/VAT");
  con.SAY(20, 62, "%");
  con.SAY(21, 17, "-");
  con.SAY(21, 49, "Post Tax");
  con.SAY(21, 62, ":");
  con.SAY(22, 49, "Total ...... :");
}

// The bill's fields shown (view, delete, and before an edit).
void showBill(const TPS& t) {
  Console& con = S().con();
  auto money = [](const Decimal& d) { return console::TRANSFORM(d, kAmount); };
  con.SAY(5, 20, console::TRANSFORM(t.VDATE, ""));
  con.SAY(6, 20, console::TRANSFORM(t.VNO, "999"));
  if (ownBillNumber(t.BOOK)) {
    con.SAY(5, 58, t.BILLSERIES);
    con.SAY(5, 62, console::TRANSFORM(t.BILLNO, "99999"));
  } else {
    con.SAY(5, 58, t.PBILLNO);
    con.SAY(6, 58, console::TRANSFORM(t.PBILLDT, ""));
  }
  con.SAY(7, 58, t.VEHICLENO);
  con.SAY(8, 20, t.ACCODE);
  con.SAY(8, 28, accountName(t.ACCODE));
  if (generalBook(t.BOOK)) {
    con.SAY(10, 58, t.TAXNO);
    con.SAY(10, 65, taxName(t.TAXNO));
    con.SAY(11, 58, console::TRANSFORM(t.CREDIT, "999"));
    // The order must follow the labels of rows 12 to 16. General sales keep the same fields under
    // other labels: OTHERACC is shown as Pre Tax, SERTAXACC as Post Tax and SERCESSACC as Other.
    const std::pair<const std::string*, const Decimal*> rows[] = {
        {&t.PSACC, &t.AMOUNT}, {&t.OTHERACC, &t.OTHERAMT}, {&t.TAXACC, &t.TAXAMT}, {&t.SERTAXACC, &t.SERTAXAMT},
        {&t.SERCESSACC, &t.SERCESSAMT}};
    for (int i = 0; i < 5; ++i) {
      con.SAY(12 + i, 20, *rows[i].first);
      // Cut to 25 characters, columns 28 to 52, so a long name does not run into the rate at
      // column 54.
      con.SAY(12 + i, 28, accountName(*rows[i].first).substr(0, 25));
      con.SAY(12 + i, 64, console::TRANSFORM(*rows[i].second, "99999999.99"));
    }
    con.SAY(18, 64, console::TRANSFORM(t.TOTAMT, "99999999.99"));
    return;
  }
  if (t.BOOK == 'P' || t.BOOK == 'p') con.SAY(6, 35, t.TAXRETAIL == "R" ? "Ret.Inv." : "Tax.Inv.");
  if (isSale(t.BOOK)) {
    // "Cash " carries a trailing blank to wipe the last letter of a "Debit" shown before.
    con.SAY(6, 58, t.CASHDEBIT == "C" ? "Cash " : "Debit");
    con.SAY(7, 20, t.PONO.substr(0, 10));
    con.SAY(7, 32, console::TRANSFORM(t.PODT, ""));
    con.SAY(9, 20, t.OTHERCODE);
    con.SAY(9, 28, accountName(t.OTHERCODE));
  }
  con.SAY(10, 20, t.TAXNO);
  con.SAY(10, 28, taxName(t.TAXNO));
  con.SAY(10, 58, console::TRANSFORM(t.CREDIT, "999"));
  con.SAY(18, 64, money(t.AMOUNT));
  con.SAY(19, 11, t.PRTAXACC);
  // Cut to 28 characters so the name ends at column 46, before the label at 49.
  con.SAY(19, 19, accountName(t.PRTAXACC).substr(0, 28));
  con.SAY(19, 57, console::TRANSFORM(t.PRTAXRATE, "99.99"));
  con.SAY(19, 64, money(t.PRTAXAMT));
  con.SAY(20, 57, console::TRANSFORM(t.TAXRATE, "99.99"));
  con.SAY(20, 64, money(t.TAXAMT));
  con.SAY(21, 11, t.POTAXACC);
  con.SAY(21, 19, accountName(t.POTAXACC).substr(0, 28));
  con.SAY(21, 64, money(t.POTAXAMT));
  con.SAY(22, 64, money(t.TOTAMT));
}

// The item grid opened when the form's cursor reaches the item row; the cursor then moves on.
Get& itemRow(GetList& form, int row, int col, TPS& t, EntryMode mode) {
  // The field holds no data: its reader gives an empty text and its writer does nothing. The work
  // is done in the when test, and its false answer keeps the cursor from stopping here.
  return form.get(row, col, [] { return Value(std::string()); }, [](const Value&) {}).when([&t, mode](Get&) {
    Decimal taxRate = t.TAXRATE;
    Decimal amount, tax;
    ITEM_DETAIL(t.BOOK, t.aITEM, amount, tax, t.TAXNO, taxRate, mode);
    ui::DISP_MESG("");
    // The grid's sums replace the header's amount and tax, brought to two decimals like the other
    // money fields. showBill then repaints the header with them.
    t.AMOUNT = amount.rescaled(2);
    t.TAXAMT = tax.rescaled(2);
    showBill(t);
    return false;
  });
}

// The total field: worked out on arrival, never entered.
Get& totalField(GetList& form, int row, int col, TPS& t, const char* picture) {
  return form.get(row, col, t.TOTAMT, picture).when([&t](Get& g) {
    refill(g, Value(t.total()));
    return false;
  });
}

// An amount whose change moves the total shown at (row, col).
Get& amountField(GetList& form, int row, int col, Decimal& var, TPS& t, int totalRow, const char* picture = kAmount) {
  // The check never refuses; it serves to refresh the total each time the field is left. Callers
  // may chain a when test of their own without losing it.
  return form.get(row, col, var, picture).valid([&t, totalRow, picture](Get& g) {
    t.TOTAMT = t.total();
    g.console().SAY(totalRow, 64, console::TRANSFORM(t.TOTAMT, picture));
    return true;
  });
}

// The account of an addition before or after tax at (row, 11): entered only when its amount is not
// 0; the name beside it, no balance line (the row below holds the next figure).
void additionAccount(GetList& form, int row, std::string& account, const Decimal& amount) {
  // The amount is held by reference and read when the cursor arrives. The form must therefore ask
  // for the amount before the account, though the account stands to its left on the screen.
  accountField(form, row, 11, account, false, 28, false).when([&amount](Get& g) {
    return !amount.isZero() && ui::TB_HELP(ui::kAccountHelp, g);
  });
}

// The bill series and own bill number at (5, 58) and (5, 62): a new bill is proposed the next number
// of its book and series, and a number another bill of them has is refused.
void ownBillNumberFields(GetList& form, TPS& t, bool isNew) {
  // Identifies the bill being edited, so that its own number is not reported as taken. A new bill
  // has no stored voucher yet and passes number 0.
  const VoucherKey self{t.BOOK, t.VDATE, isNew ? 0 : t.VNO};
  form.get(5, 58, t.BILLSERIES, "@!");
  form.get(5, 62, t.BILLNO, "99999")
      .when([&t, isNew](Get& g) {
        // Worked out on arrival and not when the form is built, because the number depends on the
        // series just typed. An edited bill keeps its number.
        if (isNew) refill(g, Value::number(NEXT_BILLNO(t.BOOK, t.BILLSERIES)));
        return true;
      })
      .valid([&t, self](Get& g) {
        if (!billNumberTaken(t.BOOK, t.BILLSERIES, t.BILLNO, self)) return true;
        console::ALERT(g.console(), "Bill No. Already Exist.");
        return false;
      });
}

// Whole rupees of amount * rate / 100.
Decimal percentRupees(const Decimal& amount, const Decimal& rate) {
  // The division keeps no decimals and the result is then given two again: 1234.00 at 12.5 is
  // 154.25, which becomes 154.00.
  return (amount * rate).divide(Decimal::fromInt(100), 0).rescaled(2);
}

// The header of purchases and purchase returns; false when left with Esc.
bool formP(TPS& t, bool isNew) {
  Console& con = S().con();
  const EntryMode mode = isNew ? EntryMode::New : EntryMode::Edit;
  GetList form(con);
  // Only a stored bill can be moved. The new date and number go to NVDATE and NVNO, while VDATE
  // and VNO keep the old key for finding the voucher at the save.
  if (!isNew) newDateFields(form, 5, 20, t.BOOK, t.VDATE, t.VNO, t.NVDATE, t.NVNO);
  // The list box works on its display text; the one-letter code is set from it only when the form
  // was not left with Esc.
  std::string kind = t.TAXRETAIL == "R" ? "Ret.Inv." : "Tax.Inv.";
  form.listBox(6, 35, kind, {"Tax.Inv.", "Ret.Inv."}, "", 9, 45);
  form.get(5, 58, t.PBILLNO, "@!");
  form.get(6, 58, t.PBILLDT).when([&t](Get& g) {
    // An empty bill date is proposed as the voucher date; one already entered is left alone.
    if (t.PBILLDT.empty()) refill(g, Value(t.NVDATE));
    return true;
  });
  form.get(7, 58, t.VEHICLENO, "@!");
  accountField(form, 8, 20, t.ACCODE);
  taxField(form, 10, 20, t.TAXNO);
  form.get(10, 58, t.CREDIT, "999");
  itemRow(form, 11, 20, t, mode);
  // Display only: the amount comes from the item grid, so the cursor is never let in.
  form.get(18, 64, t.AMOUNT, kAmount).when([](Get&) { return false; });
  form.get(19, 57, t.PRTAXRATE, "99.99");
  amountField(form, 19, 64, t.PRTAXAMT, t, 22);
  additionAccount(form, 19, t.PRTAXACC, t.PRTAXAMT);
  form.get(20, 57, t.TAXRATE, "99.99");
  amountField(form, 20, 64, t.TAXAMT, t, 22);
  amountField(form, 21, 64, t.POTAXAMT, t, 22);
  additionAccount(form, 21, t.POTAXACC, t.POTAXAMT);
  totalField(form, 22, 64, t, kAmount);
  console::READMODAL(form);
  if (con.LASTKEY() == console::K_ESC) return false;
  t.TAXRETAIL = kind == "Ret.Inv." ? "R" : "T";
  return true;
}

// The header of sales and sales returns (retail and tax invoices); false when left with Esc.
bool formS(TPS& t, bool isNew) {
  Console& con = S().con();
  const EntryMode mode = isNew ? EntryMode::New : EntryMode::Edit;
  GetList form(con);
  if (!isNew) newDateFields(form, 5, 20, t.BOOK, t.VDATE, t.VNO, t.NVDATE, t.NVNO);
  ownBillNumberFields(form, t, isNew);
  std::string cash = t.CASHDEBIT == "C" ? "Cash" : "Debit";
  form.listBox(6, 58, cash, {"Debit", "Cash"}, "", 9, 68);
  // The check hangs on the field that follows the Debit or Cash choice, so the account is filled
  // and shown before the cursor gets to it.
  form.get(7, 58, t.VEHICLENO, "@!").valid([&t, &cash, &con](Get&) {
    // A cash sale is the cash account's.
    if (cash == "Cash") {
      t.ACCODE = padRight(S().OCOMPANY.XCASHAC, 5);
      con.SAY(8, 20, t.ACCODE);
      con.SAY(8, 28, accountName(t.ACCODE));
    }
    return true;
  });
  form.get(7, 20, t.PONO, "@S10");
  form.get(7, 32, t.PODT);
  // Open for debit bills only; a cash sale already has its account. These tests take the place of
  // those accountField set.
  accountField(form, 8, 20, t.ACCODE)
      .when([&cash](Get& g) { return cash == "Debit" && ui::TB_HELP(ui::kAccountHelp, g); })
      .valid([&t](Get& g) {
        // The buyer's account takes the row below: no balance line.
        if (!ui::VALID_FILE(g, "ACMAST", "ACNAME", "ACCODE", "Account Code.", 8, 0, "N")) return false;
        // In book 'T' a party without a VAT number brings a warning, but the account is still
        // accepted.
        if (t.BOOK == 'T' && !trimBoth(t.ACCODE).empty()) {
          Value tin = ui::RET_FILE(Value(padRight(t.ACCODE, 5)), "Acmast", "AcCode", "ST_VATNO");
          if (tin.type() == 'C' && trimBoth(tin.str()).empty()) console::ALERT(g.console(), "Plase Define Party Guj. TIN No.");
        }
        return true;
      });
  accountField(form, 9, 20, t.OTHERCODE, true, 0, false);
  taxField(form, 10, 20, t.TAXNO);
  form.get(10, 58, t.CREDIT, "999");
  itemRow(form, 11, 20, t, mode);
  form.get(18, 64, t.AMOUNT, kAmount).when([](Get&) { return false; });
  form.get(19, 57, t.PRTAXRATE, "99.99");
  amountField(form, 19, 64, t.PRTAXAMT, t, 22);
  additionAccount(form, 19, t.PRTAXACC, t.PRTAXAMT);
  // Sales offer no tax rate field on this row; the tax comes from the item grid and can be changed
  // here as an amount.
  amountField(form, 20, 64, t.TAXAMT, t, 22);
  amountField(form, 21, 64, t.POTAXAMT, t, 22);
  additionAccount(form, 21, t.POTAXACC, t.POTAXAMT);
  totalField(form, 22, 64, t, kAmount);
  console::READMODAL(form);
  if (con.LASTKEY() == console::K_ESC) return false;
  t.CASHDEBIT = cash == "Cash" ? "C" : "D";
  // Set once more because the form can end without the cursor passing the vehicle field after the
  // choice was changed to Cash.
  if (t.CASHDEBIT == "C") t.ACCODE = padRight(S().OCOMPANY.XCASHAC, 5);
  // Books 'S' and 's' are the retail invoices; the others reaching this form, 'T' and 't', are tax
  // invoices.
  t.TAXRETAIL = t.BOOK == 'S' || t.BOOK == 's' ? "R" : "T";
  return true;
}

// The header of general purchases and general sales; false when left with Esc.
bool formG(TPS& t, bool isNew) {
  Console& con = S().con();
  const bool purchase = t.BOOK == 'G';
  const EntryMode mode = isNew ? EntryMode::New : EntryMode::Edit;
  const char* pic = "99999999.99";
  GetList form(con);
  if (!isNew) newDateFields(form, 5, 20, t.BOOK, t.VDATE, t.VNO, t.NVDATE, t.NVNO);
  std::string kind = t.TAXRETAIL == "R" ? "Ret.Inv." : "Tax.Inv.";
  // A purchase takes the supplier's bill number and date as typed. A sale gets its number from our
  // own series, with the check for duplicates.
  if (purchase) {
    form.listBox(5, 35, kind, {"Tax.Inv.", "Ret.Inv."}, "", 8, 45);
    form.get(5, 58, t.PBILLNO, "@!");
    form.get(6, 58, t.PBILLDT).when([&t](Get& g) {
      if (t.PBILLDT.empty()) refill(g, Value(t.NVDATE));
      return true;
    });
  } else {
    ownBillNumberFields(form, t, isNew);
  }
  form.get(7, 58, t.VEHICLENO, "@!");
  accountField(form, 8, 20, t.ACCODE);
  taxField(form, 10, 58, t.TAXNO, 7);
  form.get(11, 58, t.CREDIT, "999");
  itemRow(form, 11, 20, t, mode);
  accountField(form, 12, 20, t.PSACC, false, 25, false);
  // showBill paints over the whole form, so the field the cursor is in must be displayed again
  // afterwards.
  auto redisplay = [&t](Get& g) {
    showBill(t);
    g.display();
  };
  form.get(12, 64, t.AMOUNT, pic)
      .when([&t, purchase, redisplay](Get& g) {
        if (purchase) {
          // The tax account and rate follow the tax class.
          const std::string type = trimBoth(ui::RET_FILE(Value(padRight(t.TAXNO, 5)), "Tax", "TaxNo", "TAXTYPE").display());
          // Class "C" takes the XPOGSAC account and "V" the XPVATAC account; with another class
          // the account stays as it was.
          if (type == "C") t.TAXACC = padRight(S().OCOMPANY.XPOGSAC, 5);
          else if (type == "V") t.TAXACC = padRight(S().OCOMPANY.XPVATAC, 5);
          Value rate = ui::RET_FILE(Value(padRight(t.TAXNO, 5)), "Tax", "TaxNo", "TAXRATE");
          // Used only when the lookup gave a number, so a missing class leaves the rate untouched.
          if (rate.type() == 'N') t.TAXRATE = rate.num().rescaled(2);
          redisplay(g);
        }
        return true;
      })
      .valid(positiveAmount);
  const std::string& filled = t.OTHERACC;
  accountField(form, 13, 20, t.OTHERACC, true, 25, false);
  // Entered only when its account was filled on the field before; the test reads the account at
  // the moment the cursor arrives.
  amountField(form, 13, 64, t.OTHERAMT, t, 18, pic).when([&filled](Get&) { return !trimBoth(filled).empty(); });
  accountField(form, 14, 20, t.TAXACC, true, 25, false);
  // In a sale the tax is worked out from a typed rate, in a purchase the amount is copied from the
  // supplier's bill.
  if (!purchase) {
    form.get(14, 54, t.TAXRATE, "99.99").when([&t](Get&) { return !trimBoth(t.TAXACC).empty(); });
    amountField(form, 14, 64, t.TAXAMT, t, 18, pic).when([&t](Get& g) {
      if (trimBoth(t.TAXACC).empty()) return false;
      // Tax is charged on the amount and the other amount together: 1000 + 200 at 12.5 gives
      // 150.00. It is proposed again at every arrival on the field.
      refill(g, Value(percentRupees(t.AMOUNT + t.OTHERAMT, t.TAXRATE)));
      return true;
    });
  } else {
    amountField(form, 14, 64, t.TAXAMT, t, 18, pic);
  }
  accountField(form, 15, 20, t.SERTAXACC, true, 25, false);
  if (purchase)
    form.get(15, 54, t.SERTAXRATE, "99.99").when([&t](Get&) { return !trimBoth(t.SERTAXACC).empty(); });
  amountField(form, 15, 64, t.SERTAXAMT, t, 18, pic).when([&t](Get& g) {
    if (trimBoth(t.SERTAXACC).empty()) return false;
    // The base includes the tax from the row above: amount 1000, nothing else, tax 100, rate 10
    // gives 110.00. The rows must therefore be filled from top to bottom.
    refill(g, Value(percentRupees(t.AMOUNT + t.OTHERAMT + t.TAXAMT, t.SERTAXRATE)));
    return true;
  });
  accountField(form, 16, 20, t.SERCESSACC, true, 25, false);
  if (purchase)
    form.get(16, 54, t.SERCESSRAT, "99.99").when([&t](Get&) { return !trimBoth(t.SERCESSACC).empty(); });
  amountField(form, 16, 64, t.SERCESSAMT, t, 18, pic).when([&t](Get& g) {
    if (trimBoth(t.SERCESSACC).empty()) return false;
    // Charged on the service tax alone: 110.00 at 3 is 3.30, kept as 3.00.
    refill(g, Value(percentRupees(t.SERTAXAMT, t.SERCESSRAT)));
    return true;
  });
  totalField(form, 18, 64, t, pic);
  console::READMODAL(form);
  if (con.LASTKEY() == console::K_ESC) return false;
  // A general sale has no type box, so its stored TAXRETAIL must not be overwritten from kind.
  if (purchase) t.TAXRETAIL = kind == "Ret.Inv." ? "R" : "T";
  return true;
}

// After the form: an account whose amount is 0 is not kept.
void clearUnusedAccounts(TPS& t) {
  // Writes five blanks, the empty form of an account code. PSACC and TAXACC are not cleared here;
  // for bills with items runBill sets TAXACC afterwards from the tax class.
  auto clear = [](std::string& acc, const Decimal& amount) {
    if (amount.isZero()) acc = std::string(5, ' ');
  };
  if (generalBook(t.BOOK)) {
    clear(t.OTHERACC, t.OTHERAMT);
    clear(t.SERTAXACC, t.SERTAXAMT);
    clear(t.SERCESSACC, t.SERCESSAMT);
    return;
  }
  clear(t.PRTAXACC, t.PRTAXAMT);
  clear(t.POTAXACC, t.POTAXAMT);
}

void viewBill(TPS& t) {
  showBill(t);
  // The grid needs somewhere to put its sums, but in a view they are dropped and the stored
  // figures of the bill stay.
  Decimal amount, tax, rate = t.TAXRATE;
  ITEM_DETAIL(t.BOOK, t.aITEM, amount, tax, t.TAXNO, rate, EntryMode::View);
  showBill(t);
  ui::DISP_REMARKS(t.cREM);
  // Bill-wise selection is for party accounts; a bill on a cash or bank account skips it.
  if (!cashAccount(t.ACCODE) && !bankAccount(t.ACCODE))
    SEL_RP_BILL(EntryMode::View, t.ACCODE, t.TOTAMT, t.aBILL, t.BOOK, t.VDATE, t.VNO, partySide(t.BOOK), false);
}

// Carries one bill through to the end. Mode 0 enters a new one, 1 views, 3 views and then offers
// deletion, 4 prints, and other values edit. The defaults are changed only after a successful
// save.
void runBill(char book, const Date& date, int no, int mode, BillDefaults& defaults) {
  Console& con = S().con();
  const VoucherKey key{book, date, no};
  if (mode == 4) {
    if (isSale(book)) BILLPRN(book, date, no);
    return;
  }
  TPS t;
  t.BOOK = book;
  // Declared outside the branch that fills it, so the lock taken while loading lasts through the
  // form and the save.
  posting::VoucherLock held;
  if (mode == 0) {
    // Old and new key start out equal; for a new bill the forms do not offer the fields that
    // change them.
    t.VDATE = t.NVDATE = date;
    t.VNO = t.NVNO = no;
    // Carried over from the book's last bill.
    t.BILLSERIES = defaults.series;
    t.PRTAXACC = defaults.preTax;
    t.POTAXACC = defaults.postTax;
    t.TAXNO = defaults.taxNo;
  } else {
    auto loaded = loadForScreen<TPS>(key, held);
    if (!loaded) return;
    t = std::move(*loaded);
  }
  // The grid gets a line for each item a bill may have. The list is only ever lengthened, so no
  // stored line is dropped.
  if (t.aITEM.size() < posting::kMaxBillLines) t.aITEM.resize(posting::kMaxBillLines);
  if (mode == 1 || mode == 3) {
    viewBill(t);
    // The user sees the whole bill before being asked, and only "Y" deletes it.
    if (mode == 3 && ui::DELETE_OPT() == "Y")
      ignoreFailure(posting::deleteVoucher(key).status(), "the posting core has told the user why the bill stays");
    return;
  }
  const bool isNew = mode == 0;
  if (!isNew) showBill(t);
  const bool entered = generalBook(book) ? formG(t, isNew) : isSale(book) ? formS(t, isNew) : formP(t, isNew);
  // Esc leaves with nothing stored: the forms changed only the local copy t.
  if (!entered) return;
  clearUnusedAccounts(t);
  // Worked out again because the form can be finished before the cursor reaches the total field.
  t.TOTAMT = t.total();
  ui::GET_REMARKS(t.cREM);
  if (!cashAccount(t.ACCODE) && !bankAccount(t.ACCODE))
    SEL_RP_BILL(isNew ? EntryMode::New : EntryMode::Edit, t.ACCODE, t.TOTAMT, t.aBILL, book, t.VDATE, isNew ? 0 : t.VNO,
                partySide(book) == 'D' ? 'C' : 'D', isNew);
  // Bills with items have no field for the tax account, so it is derived here; general bills keep
  // the one from the form.
  if (!generalBook(book)) t.TAXACC = t.taxAccountByClass();
  // Esc in the last window, or a total of 0 or less, drops the bill without a message.
  if (con.LASTKEY() == console::K_ESC || !(t.TOTAMT > Decimal::fromUnits(0, 2))) return;
  if (ui::SAVE_RECORD() != 1) return;
  Result<posting::Voucher> v = t.toVoucher();
  if (!v.ok()) {
    console::ALERT(con, v.status().message());
    return;
  }
  // A new voucher is given its number and saved. An edited one is given its new date and passed
  // with the old key, by which the posting core finds what it replaces.
  Result<posting::SaveOutcome> saved =
      isNew ? (v->no = t.NVNO, posting::saveVoucher(*v)) : (v->date = t.NVDATE, posting::editVoucher(key, *v));
  // Released before the print question, so that a user who leaves it on the screen does not hold
  // up others.
  held.release();
  if (!saved.ok()) return;  // the posting core has told the user why
  // Taken from the saved key and not from the form. In the entry loop the next bill starts from
  // these values, also after an edit.
  defaults.date = saved->key.date;
  defaults.series = t.BILLSERIES;
  defaults.preTax = t.PRTAXACC;
  defaults.postTax = t.POTAXACC;
  defaults.taxNo = t.TAXNO;
  if (isSale(book) && console::ALERT(con, "Want To Print Invoice", {"No", "Yes"}) == 2)
    BILLPRN(book, saved->key.date, saved->key.no);
}

// The set-up the kind needs before a bill can be entered; false (the user told) when missing.
bool setUpDone(char book) {
  // Books S, T, s and t need the sales VAT account, P, p and G the purchase one. Book 'g' needs
  // neither and passes.
  const TCompany& co = S().OCOMPANY;
  if (std::string("STst").find(book) != std::string::npos && !setUp(co.XSVATAC)) {
    console::ALERT(S().con(), "Please Define Sales Setup First.");
    return false;
  }
  if (std::string("PpG").find(book) != std::string::npos && !setUp(co.XPVATAC)) {
    console::ALERT(S().con(), "Please Define Purchase Setup First.");
    return false;
  }
  return true;
}

}  // namespace

void PSTRNENT(char book, const Date& date, int no, int mode) {
  // Handles a single bill whose date, number and mode the caller already knows, as when the browse
  // opens one; the other overload asks for them in a loop.
  if (!isBillBook(book) || !setUpDone(book)) return;
  Console& con = S().con();
  console::ScreenState saved(con);
  BillDefaults defaults = lastBillDefaults(book);
  drawBillScreen(book);
  // Number 0 in mode 0 means the caller leaves the number open, so the next free one of the book
  // is taken.
  if (mode == 0 && no == 0) no = posting::nextVoucherNo(book, date);
  runBill(book, date, no, mode, defaults);
  // Reached on every outcome of runBill, so an abandoned bill leaves no record locks behind
  // either.
  ui::reportFailure(S().ws().DBUNLOCKALL());
}

void PSTRNENT(char book) {
  if (!isBillBook(book) || !setUpDone(book)) return;
  Console& con = S().con();
  console::ScreenState saved(con);
  BillDefaults defaults = lastBillDefaults(book);
  // Starts at the date of the book's last bill in the year, or empty when there is none.
  Date date = defaults.date;
  while (true) {
    drawBillScreen(book);
    // Sales print their invoices from the menu; purchases offer QUIT there.
    const auto chosen = askVoucher(book, date, 5, 20, isSale(book));
    // The only way out of the loop: an abandoned or refused bill comes back to the date and number
    // question.
    if (!chosen) return;
    runBill(book, chosen->date, chosen->no, chosen->mode, defaults);
    ui::reportFailure(S().ws().DBUNLOCKALL());
    // After a new bill the next one is proposed on the same date. If the bill was given up,
    // defaults still holds the last saved date, and the proposal goes back to that.
    if (chosen->mode == 0 && !defaults.date.empty()) date = defaults.date;
  }
}

}  // namespace bahi::vouchers
