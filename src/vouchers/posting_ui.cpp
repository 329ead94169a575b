/*
 * Shows the posting core's messages, questions and progress on the console; a progress run goes
 * begin, steps, end, with the saved screen and last percentage kept between the calls.
 */
#include "vouchers/posting_ui.h"

#include "console/toolkit.h"
#include "session/session.h"
#include "store/retry.h"
#include "ui/gauge.h"
#include "ui/messages.h"

namespace bahi::vouchers {

void ConsolePostingUi::tell(const std::string& message) { console::ALERT(S().con(), message); }

bool ConsolePostingUi::retryLock() { return askRetryLock(); }

bool ConsolePostingUi::retryWrite() { return askRetryWrite(); }

void ConsolePostingUi::status(const std::string& line) { ui::DISP_MESG(line); }

void ConsolePostingUi::progressBegin(size_t) {
  auto& con = S().con();
  saved_ = con.SAVESCREEN();
  lastPercent_ = -1;
  con.SAY(7, 25, "PROCESSING RECORD NO.: ");
  ui::HORIZIND(0);
}

void ConsolePostingUi::progressStep(size_t done, size_t total) {
  S().con().SAY(7, 48, std::to_string(done));
  // 50 of 200 gives 25; a total of 0 counts as 100, avoiding a division by zero. The bar is
  // redrawn only when the whole percentage changes.
  const int percent = total ? static_cast<int>(done * 100 / total) : 100;
  if (percent != lastPercent_) {
    ui::HORIZIND(percent);
    lastPercent_ = percent;
  }
}

void ConsolePostingUi::progressEnd() { S().con().RESTSCREEN(saved_); }

}  // namespace bahi::vouchers
