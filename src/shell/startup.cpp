#include "shell/startup.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "console/terminal_backend.h"
#include "console/toolkit.h"
#include "shell/hooks.h"
#include "shell/menu_bar.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "ui/calculator.h"

namespace bahi {

using namespace console;

const char* versionText() { return "0.1.0"; }

int runProgram(const std::string& dir) {
  if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
    std::cerr << "bahi: cannot work in " << dir << ": no such folder, or it is not writable\n";
    return 1;
  }
  std::string error;
  auto backend = TerminalBackend::open(&error);
  if (!backend) {
    std::cerr << "bahi: " << error << "\n";
    return 1;
  }
  Session session(dir, std::move(backend), std::make_unique<SystemClock>());
  SessionScope scope(session);
  installMenuBar();
  ui::installCalculatorAndMacros();
  R();
  return 0;
}

namespace {

int centred(const std::string& text) { return (80 - static_cast<int>(text.size())) / 2; }

// The one-line message area (row 24): the text centred in 70 columns from column 5, in "N/W".
void message(const std::string& text) {
  std::string line = text.substr(0, 70);
  size_t left = (70 - line.size()) / 2;
  line = std::string(left, ' ') + line;
  line.resize(70, ' ');
  S().con().SAY(24, 5, line, "", "N/W");
}

int clockHook = 0;

}  // namespace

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
  con.SAY(1, 18, "\xB9");
  con.SAY(1, 60, "\xCC");
  const std::string& author = S().OCOMPANY.XAUTHOR;
  con.SAY(2, centred(title), title);
  con.SAY(1, centred(author), author);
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
  message("Press Any Key To Continue.");
  con.INKEY(0);
  con.SETCOLOR(old);
}

void SHOW_TIME(bool on) {
  auto& con = S().con();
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
  size_t eol = text.find_first_of("\r\n");
  if (eol != std::string::npos) text.resize(eol);
  con.pushKeys(text);
}

bool reindexDue(Date today, Date last) { return last.empty() || today - last >= 3; }

void ensureCompanyList() {
  const std::string path = S().path("COFILE.DBF");
  if (engine::findCompanion(path, ".DBF")) return;
  const TableSpec& spec = companyList();
  if (!engine::Table::create(path, spec.fields, false).ok()) return;
  engine::OpenOptions o;
  o.shared = false;
  auto t = engine::Table::open(path, o);
  if (!t.ok()) return;
  for (const auto& tag : spec.tags) {
    engine::TagDef d;
    d.name = tag.name;
    d.keyExpr = tag.key;
    d.unique = std::string(tag.name) == "unqname";
    uncheckedFailure((*t)->createTag(d));
  }
}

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
  c.Init();
  drawBanner("FINANCIAL ACCOUNTING SYSTEM");
  showSplash();
  con.SETKEY(K_F10, [] { hooks().calculator(); });
  con.SETKEY(K_F5, [] { hooks().quickQuery(); });
  con.SETKEY(K_ALT_1, COPYTOCLIPBOARD);
  con.SETKEY(K_ALT_2, PASTEFROMCLIPBOARD);
  con.SETCOLOR("+W/B");
  SHOW_TIME(true);
  ensureCompanyList();

  while (true) {
    int choice = hooks().startMenu();
    if (con.LASTKEY() == K_ESC || choice == 0) break;
    if (choice == 3) {
      uncheckedFailure(ws.DBCLOSEALL());
      break;
    }
    if (choice == 1) {
      c.XCMPCODE = hooks().chooseCompany(1);
      if (c.XCMPCODE != 0 && OPEN_FILES()) {
        hooks().loadMacros();
        if (reindexDue(S().today(), c.XINDEXDATE)) {
          SavedRegion all = con.SAVESCREEN();
          RE_INDEX();
          con.RESTSCREEN(all);
        }
        std::string name = c.XCONAME;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        name = name.substr(0, 40);
        size_t left = (40 - name.size()) / 2;
        std::string padded = std::string(left, ' ') + name;
        padded.resize(40, ' ');
        con.SAY(1, 19, padded);
        int y = c.XFYFROM.year();
        con.SAY(2, 62, "F.Y. : " + std::to_string(y) + "-" + std::to_string(y + 1));
        hooks().menuBar();
      }
    } else if (choice == 2) {
      hooks().utilities();
    }
    uncheckedFailure(ws.DBCLOSEALL());
  }
  SHOW_TIME(false);
  con.SETCOLOR("");
  con.CLS();
  con.SETCOLOR("N/W");
}

}  // namespace bahi
