#include "shell/selection.h"

#include "console/toolkit.h"
#include "shell/session.h"
#include "shell/startup.h"

namespace bahi {

int SEL_MENU() {
  auto& con = S().con();
  std::string old = con.SETCOLOR("+W/B");
  drawBanner("FINANCIAL ACCOUNTING SYSTEM");
  con.DISPBOX(7, 31, 13, 47, 2);
  con.SETCOLOR("+W/BG");
  console::ATPROMPT(con, 8, 33, "1. Account   ");
  console::ATPROMPT(con, 10, 33, "2. Utility   ");
  console::ATPROMPT(con, 12, 33, "X. Exit      ");
  int choice = console::MENUTO(con, 1);
  con.SETCOLOR(old);
  return choice;
}

}  // namespace bahi
