// Cheque layouts and cheque printing.
//
// A cheque layout (table CHEQUE, one record per bank, BANKCODE 1..9999) says where each item of a
// cheque goes on the bank's own cheque leaf: horizontal and vertical positions in centimetres
// from the cheque's top-left corner, which itself lies at TOPXPOS/TOPPOS on the sheet. An item
// whose two positions are both 0 is not printed. A bank account names its layout in BANKCODE.
//
//   DEFCHQUE();                        // the browse: Ins adds, Alt+E edits, Del deletes
//   CHQPRINT('B', date, no);           // the cheque of a payment, on a landscape A4 page
//
// Cheque printing is made of two steps too: chequePages() works out what goes where for a
// voucher, drawCheques() draws it on an open graphics printer.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/status.h"
#include "console/get.h"
#include "print/win32prn.h"
#include "ui/lookups.h"

namespace bahi::vouchers {

void DEFCHQUE();
// The add form (proposes the highest code + 1) or the edit form of the current CHEQUE record; a
// field given by a look-up's F2 receives the new code.
void DEF_CHEQUE(ui::FormMode mode, console::Get* field = nullptr);
// Deletes the current CHEQUE record after the two questions.
void DEL_CHEQUE();
void CHQPRINT(char book, const Date& date, int no);

inline constexpr const char* kBankCodeExists = "Bank Code Already Exist";
// Said instead of printing a blank page when no row of the voucher has a layout.
inline constexpr const char* kNoChequeLayout = "No Cheque Layout Is Defined For The Bank Of This Voucher";

// One printed item of a cheque: its place on the sheet in centimetres and its text.
struct ChequeItem {
  double row = 0;  // from the top of the printable area
  double col = 0;  // from its left
  std::string text;
};
// The items of one cheque (one voucher row whose bank has a layout).
using ChequePage = std::vector<ChequeItem>;

// The cheques of a voucher: one per voucher row whose bank or cash account has a layout.
Result<std::vector<ChequePage>> chequePages(char book, const Date& date, int no);
// Draws the cheques, one a page, in the cheque font.
void drawCheques(WIN32PRN& prn, const std::vector<ChequePage>& pages);

}  // namespace bahi::vouchers
