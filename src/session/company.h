// The company context: what the program knows of the open company and year, its settings, the
// signed-in user level and the output chosen for the current report. One TCompany lives for the
// whole run in the session (OCOMPANY); Init() gives every property its default.
#pragma once

#include <string>

#include "base/date.h"
#include "base/decimal.h"

namespace bahi {

class TCompany {
 public:
  TCompany() { Init(); }
  void Init();

  int XCMPCODE;             // open company, 1 to 999; 0 = none
  std::string XCONAME;      // company name
  std::string XCONAME1;     // address lines
  std::string XCONAME2;
  std::string XCONAME3;
  std::string XST_VATNO;    // VAT registration number
  std::string XCSTNO;       // central sales-tax number
  std::string XPAN;         // permanent account number
  std::string XTAN;         // tax deduction account number
  std::string XSERVTAXNO;   // service-tax registration number
  std::string XPLACE;       // place printed beside the signature
  std::string XAUTHSIGN;    // authorised signatory
  int PASS;                 // user level chosen at sign-in: 1 Data Entry, 2 Accountant, 3 Owner
  int XUSER;                // copy of PASS
  int XPGSIZE;              // stationery length in inches (6 lines an inch)
  std::string XDLISTCOLOR;  // colours of drop-down list boxes
  std::string XLISTCOLOR;   // option lists on report screens
  std::string XCHECKCOLOR;  // check boxes
  std::string XSCREENCOLOR; // full screens and the splash screen
  std::string XMASTCOLOR;   // master browses
  std::string XENTCOLOR;    // entry grids
  std::string XPRINTER;     // printer chosen for the current report ("" = none chosen)
  int GETDEV;               // output device chosen for the current report
  std::string XAUTHOR;      // author line of the banner
  Date XFYFROM;             // first day of the open financial year
  Date XFYTO;               // last day of the open financial year
  std::string XDEBIT;       // group numbers and default accounts
  std::string XCREDIT1;
  std::string XCREDIT2;
  std::string XUNSECLOAN;
  std::string XCASH;
  std::string XCASHAC;      // account code, five characters right-aligned
  std::string XBANK1;
  std::string XBANK2;
  std::string XBANKAC;
  Date XINDEXDATE;          // last re-index of the company's files
  std::string XFIXASSET;
  std::string XTOPMESSAGE;
  std::string XRPDOC;       // "Y": receipt/payment entry asks for a document number
  std::string XPASS1;       // stored passwords (hashed; see sign-in)
  std::string XPASS2;
  std::string XPASS3;
  std::string XSOGSAC;      // sales account for other states
  std::string XSVATAC;      // output-VAT account
  std::string XPOGSAC;      // purchase account for other states
  std::string XPVATAC;      // input-VAT account
  std::string XSERVTAXAC;
  std::string XSERVCESSAC;
  std::string XJURIS;
  std::string XSTATUS;      // capacity of the signatory
  std::string XSRETAILCALC; // "Y": retail sales rates include VAT
  std::string XSTAXCALC;
  std::string XSRRETAILCALC;
  std::string XSRTAXCALC;
  int XSRETAILVAT;          // decimals VAT is rounded to, per kind of sale
  int XSTAXVAT;
  int XSRRETAILVAT;
  int XSRTAXVAT;
  int NSRNO;                // running counters of user-defined return forms
  Decimal NTOT;
  Decimal NQTY;
  std::string XVOUCHERPRINT;  // "Y": vouchers print right after they are saved
};

// An account code in its stored form: the number right-aligned in five positions ("   12").
std::string accountCode(long long number);

}  // namespace bahi
