/*
 * Runs the program on the current session: R() fixes the settings, shows the splash, binds the hot
 * keys, starts the clock and makes sure of the company list, then loops over the start menu. The
 * accounts choice passes through GET_COMP, OPEN_FILES and a re-index when one is due before the
 * menu bar takes over, and the tables are closed before the start menu returns. An idle hook draws
 * the clock, and its number is kept with the session so that SHOW_TIME can remove it.
 */
#include "shell/startup.h"

#include <cstdio>

#include "console/toolkit.h"
#include "session/session.h"
#include "shell/selection.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "ui/messages.h"
#include "ui/values.h"

namespace bahi {

using namespace console;

const char* versionText() { return "0.1.0"; }

namespace {

// The idle hook that draws the clock, while it runs.
struct ClockDisplay {
  int hook = 0;
};

}  // namespace

// Hours 0 and 12 both show as 12: 0 gives "12:00:00a", 43200 gives "12:00:00p" and 47105 gives
// "01:05:05p".
std::string clockText(int s) {
  int h = (s / 3600) % 24, m = (s / 60) % 60, sec = s % 60;
  int h12 = h % 12 == 0 ? 12 : h % 12;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%c", h12, m, sec, h < 12 ? 'a' : 'p');
  return buf;
}

void drawBanner(const std::string& title, const std::string& colour) {
  auto& con = S().con();
  con.SETCOLOR(colour);
  con.CLS();
  con.DISPBOX(1, 0, 24, 79, 2);
  con.DISPBOX(0, 18, 3, 60, 2);
  // Row 1 is the top edge of the outer frame; the title box's sides cross it at columns 18 and 60,
  // so the joining characters must come after both boxes.
  con.SAY(1, 18, "\xB9");
  con.SAY(1, 60, "\xCC");
  const std::string& author = S().OCOMPANY.XAUTHOR;
  con.SAY(2, ui::CENTRE_STR(title, 80), title);
  con.SAY(1, ui::CENTRE_STR(author, 80), author);
}

void showSplash() {
  auto& con = S().con();
  const TCompany& c = S().OCOMPANY;
  std::string old = con.SETCOLOR();
  drawBanner("FINANCIAL ACCOUNTING SYSTEM", c.XSCREENCOLOR);
  con.DISPBOX(4, 20, 19, 58, 2);
  con.SAY(5, 22, "Developed By :");
  con.SAY(7, 22, c.XAUTHOR, "", c.XMASTCOLOR);
  con.SAY(18, 22, "Revision Date : 16/12/2006");
  ui::DISP_MESG("Press Any Key To Continue.");
  con.INKEY(0);
  con.SETCOLOR(old);
}

void SHOW_TIME(bool on) {
  auto& con = S().con();
  int& clockHook = S().part<ClockDisplay>().hook;
  // A running hook is removed first, so starting the clock twice leaves one hook; 0 means none is
  // running.
  if (clockHook) {
    con.removeIdleHook(clockHook);
    clockHook = 0;
  }
  if (!on) return;
  // Drawn with the colour current now, without moving the cursor or changing the colour.
  Attr attr = con.attr(1);
  Session* s = &S();
  auto draw = [s, attr] {
    std::string t = clockText(s->clock().secondsOfDay());
    s->con().screen().put(0, 71, t, attr);
  };
  draw();
  clockHook = con.addIdleHook(draw);
}

void COPYTOCLIPBOARD() {
  auto& con = S().con();
  Get* g = con.activeGet();
  if (!g) return;
  con.TONE(1200, 0.4);
  std::string text = g->buffer();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  con.GTSETCLIPBOARD(text);
}

void PASTEFROMCLIPBOARD() {
  auto& con = S().con();
  if (!con.activeGet()) return;
  con.TONE(1600, 0.2);
  std::string text = con.GTGETCLIPBOARD();
  // Only the text before the first line end is typed: "12\r\n34" enters 12.
  size_t eol = text.find_first_of("\r\n");
  if (eol != std::string::npos) text.resize(eol);
  con.pushKeys(text);
}

// A last re-index on the 1st is not due on the 3rd (2 days) but is on the 4th (3 days).
bool reindexDue(Date today, Date last) { return last.empty() || today - last >= 3; }

void R() {
  auto& con = S().con();
  auto& ws = S().ws();
  TCompany& c = S().OCOMPANY;
  // Process-wide settings, fixed once.
  con.setConfirm(false);
  con.setMenuWrap(true);
  ws.setHideDeleted(true);
  ws.setSoftSeek(true);
  con.SETCURSOR(SC_NONE);
  // The banner and splash read the author and colours from the company context, so it is
  // initialised before them.
  c.Init();
  drawBanner("FINANCIAL ACCOUNTING SYSTEM");
  showSplash();
  con.SETKEY(K_F10, [] { S().hooks().calculator(); });
  con.SETKEY(K_F5, [] { S().hooks().quickQuery(); });
  con.SETKEY(K_ALT_1, COPYTOCLIPBOARD);
  con.SETKEY(K_ALT_2, PASTEFROMCLIPBOARD);
  con.SETCOLOR("+W/B");
  SHOW_TIME(true);
  bool newFolder = false;
  if (Status st = ensureCompanyList(&newFolder); !st.ok()) ALERT(con, "Company List Cannot Be Created;" + st.message());
  // A new folder gets the standard chart of groups, which its companies start with.
  if (newFolder) {
    if (Status st = writeGroupTemplate(); !st.ok()) ALERT(con, "Group Template Cannot Be Written;" + st.message());
  }

  while (true) {
    int choice = SEL_MENU();
    if (con.LASTKEY() == K_ESC || choice == 0) break;
    if (choice == 3) {
      // This break skips the closing at the foot of the loop, so the tables are closed here.
      ui::reportFailure(ws.DBCLOSEALL());
      break;
    }
    if (choice == 1) {
      c.XCMPCODE = GET_COMP(CompanyListFor::Accounts);
      // Code 0 (Esc in the list) stops the test before OPEN_FILES is tried.
      if (c.XCMPCODE != 0 && OPEN_FILES()) {
        S().hooks().loadMacros();
        if (reindexDue(S().today(), c.XINDEXDATE)) {
          SavedRegion all = con.SAVESCREEN();
          RE_INDEX();
          con.RESTSCREEN(all);
        }
        std::string name = c.XCONAME;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        name = name.substr(0, 40);
        // The cut to 40 keeps this subtraction from going below zero. An 11-letter name gets 14
        // blanks before it and 15 after; the full width of 40 overwrites a longer name shown
        // earlier.
        size_t left = (40 - name.size()) / 2;
        std::string padded = std::string(left, ' ') + name;
        padded.resize(40, ' ');
        con.SAY(1, 19, padded);
        int y = c.XFYFROM.year();
        con.SAY(2, 62, "F.Y. : " + std::to_string(y) + "-" + std::to_string(y + 1));
        S().hooks().menuBar();
      }
    } else if (choice == 2) {
      S().hooks().utilities();
    }
    // Closing writes what is still pending: a failure then is the last chance to tell the user.
    ui::reportFailure(ws.DBCLOSEALL());
  }
  SHOW_TIME(false);
  con.SETCOLOR("");
  con.CLS();
  con.SETCOLOR("N/W");
}

}  // namespace bahi
