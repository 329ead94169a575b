#include "ui/messages.h"

#include "console/console.h"
#include "session/session.h"
#include "ui/values.h"

namespace bahi::ui {

namespace {

// Line-drawing characters of code page 437.
constexpr char H = '\xC4';        // horizontal
constexpr char V = '\xB3';        // vertical
constexpr char TL = '\xDA';       // top-left corner
constexpr char TR = '\xBF';       // top-right corner
constexpr char BL = '\xC0';       // bottom-left corner
constexpr char BR = '\xD9';       // bottom-right corner
constexpr char DOWN_TEE = '\xC2';

std::string rep(char c, int n) { return std::string(static_cast<size_t>(std::max(n, 0)), c); }

// The financial year at the top left and the company name at the top right, shared by both frames.
void yearAndCompany(console::Console& con) {
  const TCompany& co = S().OCOMPANY;
  if (!co.XFYFROM.empty()) {
    con.SAY(1, 1, "FROM : " + co.XFYFROM.dmy());
    con.SAY(2, 1, "  TO : " + co.XFYTO.dmy());
  }
  con.SAY(1, 54, co.XCONAME.substr(0, std::min<size_t>(co.XCONAME.size(), 25)));
}

}  // namespace

void DISP_MESG(std::string_view text) {
  std::string t(text.substr(0, std::min<size_t>(text.size(), kMessageWidth)));
  int left = CENTRE_STR(t, kMessageWidth);
  std::string line = rep(' ', left) + t;
  line.resize(kMessageWidth, ' ');
  S().con().SAY(kMessageRow, kMessageCol, line, {}, kMessageColour);
}

int CENTRE_STR(std::string_view text, int width) { return (width - static_cast<int>(text.size())) / 2; }

void DEE_SCR(std::string_view title) {
  console::Console& con = S().con();
  con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  con.CLS();
  con.DISPBOX(0, 0, 23, 79, console::cp437::B_SINGLE_FILL);
  // The notch of the message line: two closed tabs on row 24 and the frame's bottom line broken
  // around it on row 23.
  con.SAY(24, 0, std::string(1, BL) + rep(H, 3) + BR + rep(' ', 70) + BL + rep(H, 3) + BR);
  con.SAY(23, 0, std::string(1, V) + rep(' ', 3) + TL + rep(H, 70) + TR + rep(' ', 3) + V);
  // The title tab.
  const int n = static_cast<int>(title.size());
  const int k = CENTRE_STR(title, 80);
  con.SAY(0, k - 2, std::string(1, DOWN_TEE) + rep(H, n + 2) + DOWN_TEE);
  con.SAY(1, k - 2, std::string(1, V) + " " + std::string(title) + " " + V);
  con.SAY(2, k - 2, std::string(1, BL) + rep(H, n + 2) + BR);
  yearAndCompany(con);
}

void PRINT_TITLE(std::string_view title) {
  console::Console& con = S().con();
  std::string oldColour = con.SETCOLOR(S().OCOMPANY.XSCREENCOLOR);
  con.CLS();
  con.DISPBOX(0, 0, 24, 79, console::cp437::B_SINGLE_FILL);
  con.SAY(0, 34, std::string(1, DOWN_TEE) + rep(H, 9) + DOWN_TEE);
  con.SAY(1, 34, std::string(1, V) + " REPORTS " + V);
  con.SAY(2, 34, std::string(1, BL) + rep(H, 9) + BR);
  con.SAY(24, 4, std::string(1, BR) + rep(' ', 70) + BL);
  con.SAY(23, 4, std::string(1, TL) + rep(H, 70) + TR);
  yearAndCompany(con);
  std::string t = trimBoth(title);
  const int n = static_cast<int>(t.size());
  const int left = CENTRE_STR(t, 80 - 4);
  con.DISPBOX(5, left, 7, left + n + 3, std::string(9, ' '));
  con.SAY(6, left + 2, t);
  con.SETCOLOR(oldColour);
}

}  // namespace bahi::ui
