/*
 * Gives the company context its defaults. Names and registration numbers start as blanks of a
 * fixed width rather than as empty strings, and default accounts pass through accountCode, so they
 * have the same form as stored codes.
 */
#include "session/company.h"

#include <cstdio>

namespace bahi {

std::string accountCode(long long number) {
  char buf[32];
  // The 5 is a least width, not a limit: 12 gives "   12", 0 gives "    0", and 123456 comes out
  // six characters long.
  std::snprintf(buf, sizeof buf, "%5lld", number);
  return buf;
}

void TCompany::Init() {
  XCMPCODE = 0;
  XCONAME = std::string(40, ' ');
  XCONAME1 = std::string(40, ' ');
  XCONAME2 = std::string(40, ' ');
  XCONAME3 = std::string(40, ' ');
  XST_VATNO = std::string(30, ' ');
  XCSTNO = std::string(30, ' ');
  XPAN = std::string(10, ' ');
  XTAN = std::string(10, ' ');
  XSERVTAXNO = std::string(15, ' ');
  XPLACE = std::string(20, ' ');
  XAUTHSIGN = std::string(25, ' ');
  // 0 is none of the three levels, so a test such as XUSER == 3 fails until a level is set.
  PASS = 0;
  XUSER = 0;
  // At six lines an inch, 12 inches make 72 lines.
  XPGSIZE = 12;
  XDLISTCOLOR = "+W/B, +W/B, +W/B, +W/G, +W/B, +W/B, +R/W, +W/B";
  XLISTCOLOR = "N/W, +W/R, N/W, +W/R, N/W, W/N, W/N";
  XCHECKCOLOR = "+W/B, N/W, +W/B, R/W";
  XSCREENCOLOR = "+W/B, N/W";
  XMASTCOLOR = "+W/BG, N/W";
  XENTCOLOR = "N/W, +W/B";
  XPRINTER.clear();
  GETDEV = 0;
  XAUTHOR = "Zarvo Infosystems";
  XFYFROM = Date();
  XFYTO = Date();
  XDEBIT = "234";
  XCREDIT1 = "151";
  XCREDIT2 = "152";
  XUNSECLOAN = "14 ";
  XCASH = "231";
  XCASHAC = accountCode(0);
  XBANK1 = "232";
  XBANK2 = "13";
  XBANKAC = accountCode(0);
  XINDEXDATE = Date();
  XFIXASSET = "21";
  XTOPMESSAGE.clear();
  XRPDOC = "N";
  XPASS1.clear();
  XPASS2.clear();
  XPASS3.clear();
  XSOGSAC = accountCode(0);
  XSVATAC = accountCode(0);
  XPOGSAC = accountCode(0);
  XPVATAC = accountCode(0);
  XSERVTAXAC = accountCode(0);
  XSERVCESSAC = accountCode(0);
  XJURIS.clear();
  XSTATUS.clear();
  XSRETAILCALC = "N";
  XSTAXCALC = "N";
  XSRRETAILCALC = "N";
  XSRTAXCALC = "N";
  XSRETAILVAT = 0;
  XSTAXVAT = 0;
  XSRRETAILVAT = 0;
  XSRTAXVAT = 0;
  NSRNO = 0;
  NTOT = Decimal();
  NQTY = Decimal();
  XVOUCHERPRINT = "N";
}

}  // namespace bahi
