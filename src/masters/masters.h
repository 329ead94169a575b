// The master screens: account groups, accounts (with the bill-by-bill break-up of a party's
// opening balance), items, item groups, godowns and tax classes.
//
// Each master has a maintenance screen (a browse: Ins adds, Alt+E edits under a record lock, Enter
// views, Del deletes, F1 goes to a name, F2/F3/F4 change the order), an add/edit form, a view and
// a delete routine. The forms take (mode, field): mode 0 adds, mode 1 edits the current record of
// the master's table; a field passed by a help look-up's F2 receives the new code.
//
// The forms edit a copy of the record (TGrp, TAcmst, TItem, TItGrp, TGodwn, TTax) and write it with
// the SAVE_ routine. New codes are the highest code plus 1; the code is settled and its record
// appended under one short lock on the table (see takeCodeAndAppend in master_common.h), so two
// users adding at once get two codes.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "console/get.h"
#include "posting/opening_bills.h"
#include "ui/lookups.h"

namespace bahi::masters {

// ---------------------------------------------------------------- account groups

struct TGrp {
  std::string GRPNO;    // 3 characters
  std::string GRPDESC;  // 30 characters
  // Mode 1 loads the group with that code, mode 0 gives blanks.
  void Init(ui::FormMode mode, const std::string& code);
};

void DEFGROUP();
void GET_GRP(ui::FormMode mode, console::Get* field = nullptr);
void DEL_GRP(const std::string& code);
// The code's first character must be 1..5 and no other group (other than record `recno`, the one
// being edited; 0 for none) may have it. Shows the refusal.
bool VAL_GRP_NO(console::Get& field, uint32_t recno);
// The same check without a screen field; returns the refusal text ("" when valid).
std::string checkGroupCode(const std::string& code, uint32_t recno);
// Saves a group (mode 0 appends, mode 1 rewrites the current record and, when the code changed,
// moves every account of the old code to the new one). False when nothing could be written.
bool SAVE_GRP(ui::FormMode mode, const TGrp& g, const std::string& oldCode = {});

// ---------------------------------------------------------------- accounts

// One bill of a party's opening balance (kept through the posting core).
using OpBill = posting::OpeningBill;
using posting::kBroughtForward;
// Rows of the break-up a form offers.
inline constexpr size_t kOpBillRows = 100;

struct TAcmst {
  std::string ACCODE, ACNAME, GRPNO;
  Decimal YROPBAL, PREYRBAL, CURBAL;
  std::string ADD1, ADD2, CITY, TELE1, TELE2, TELE3, MOBILE, EMAIL;
  std::string ST_VATNO;
  Date ST_VATDT;
  std::string CSTNO;
  Date CSTDT;
  std::string PAN, SERTAXNO, SALFLAG, PURFLAG;
  Decimal RATE;
  int64_t BANKCODE = 0;
  // Mode 1 loads the account with that code; mode 0 gives blanks and proposes the code after the
  // highest one.
  void Init(ui::FormMode mode, const std::string& code);
};

void DEFACT();
void GET_ACMST(ui::FormMode mode, console::Get* field = nullptr);
void VIEW_ACMST();
void DEL_ACMST(const std::string& code);
// Writes the account and its opening bills. False when nothing was written (the user gave up the
// append, or the code or a voucher number would not fit).
bool SAVE_ACMST(ui::FormMode mode, TAcmst& a, std::vector<OpBill>& rows);
// The opening bills of an account stored before the year (books P and S), in key order.
void AC_OP_DETAIL(std::vector<OpBill>& rows, const std::string& group);
void OP_BILL_DETAIL(std::vector<OpBill>& rows, size_t row, const std::string& group);
// Empties every row; true when any of them held a bill amount.
bool CLEAR_AC_OPDETAIL(std::vector<OpBill>& rows);
// True when the bill (book, date, number) may be deleted: no bill-wise adjustment uses it.
bool DELETE_OP_DETAIL(const std::string& book, const Date& date, int vno);

// ---------------------------------------------------------------- items and the inventory masters

struct TItem {
  std::string ITEMCODE, ITEMNAME, PARTCODE, HSNCODE, ITMGRPCODE, UNIT;
  Decimal OPQTY, CLQTY, OPRATE, CLRATE, PURCRATE, SALERATE;
  std::string VTAXNO, OTAXNO, STOCKFLAG = "Y";
  void Init(ui::FormMode mode, const std::string& code);
};
struct TItGrp {
  std::string ITMGRPCODE, ITMGRPNAME, PURCHAC, SALESAC;
  void Init(ui::FormMode mode, const std::string& code);
};
struct TGodwn {
  std::string GODWNCODE, GODWNNAME;
  void Init(ui::FormMode mode, const std::string& code);
};
struct TTax {
  std::string TAXNO, TAXNAME, TAXTYPE = "V";
  Decimal TAXRATE;
  std::string FORM = "N", FORMNAME;
  void Init(ui::FormMode mode, const std::string& code);
};

void DEFITEM();
void GET_ITEM(ui::FormMode mode, console::Get* field = nullptr);
void VIEW_ITEM();
void DEL_ITEM(const std::string& code);
bool SAVE_ITEM(ui::FormMode mode, TItem& item);

void DEFITGRP();
void GET_ITGRP(ui::FormMode mode, console::Get* field = nullptr);
void VIEW_ITGRP();
void DEL_ITGRP(const std::string& code);
bool SAVE_ITGRP(ui::FormMode mode, TItGrp& g);

void DEFGODWN();
void GET_GODWN(ui::FormMode mode, console::Get* field = nullptr);
void VIEW_GODWN();
void DEL_GODWN(const std::string& code);
bool SAVE_GODWN(ui::FormMode mode, TGodwn& g);

void DEFTAX();
void GET_TAX(ui::FormMode mode, console::Get* field = nullptr);
void VIEW_TAX();
void DEL_TAX(const std::string& code);
bool SAVE_TAX(ui::FormMode mode, TTax& t);

// "O.G.S." for "C", "VAT   " for "V", "" otherwise.
std::string RET_TAXTYPE(const std::string& type);

}  // namespace bahi::masters
