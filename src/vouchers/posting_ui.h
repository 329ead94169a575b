// The posting core's messages, questions and progress on the console: what the program installs
// for the posting core (the batch tools install their own).
#pragma once

#include "console/console.h"
#include "posting/posting.h"

namespace bahi::vouchers {

class ConsolePostingUi : public posting::PostingUi {
 public:
  // An ALERT with the message's lines.
  void tell(const std::string& message) override;
  // "Retry Lock For Editing ?" and "Retry Write Operation ?".
  bool retryLock() override;
  bool retryWrite() override;
  // The message line.
  void status(const std::string& line) override;
  // "PROCESSING RECORD NO.: " with the record count and the recomputations' progress bar, over
  // the screen as it was, which comes back at the end.
  void progressBegin(size_t total) override;
  void progressStep(size_t done, size_t total) override;
  void progressEnd() override;

 private:
  console::SavedRegion saved_;
  int lastPercent_ = -1;
};

}  // namespace bahi::vouchers
