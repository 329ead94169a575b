// Re-posting: the postings of the receipt, payment and journal books rebuilt from their voucher
// lines (RPDee), for when the two no longer agree.
//
// It runs while nobody else has the company open. The book's postings of the year are removed and
// made again from the lines; a posting that was cleared in the bank reconciliation keeps its
// clearing date (carried to the new posting of the same voucher and account), and afterwards every
// balance, running balance and open amount is worked out again from the rows (the bill-wise
// adjustments included), so nothing is counted twice and nothing adjusted is lost.
#pragma once

#include <string>

#include "base/status.h"

namespace bahi::utilities {

struct RepostBooks {
  bool receipts = false;  // book A
  bool payments = false;  // book B
  bool journals = false;  // book J
};

struct RepostResult {
  size_t removed = 0;  // postings removed
  size_t made = 0;     // postings made
};

// REPOST_RCPT, REPOST_PYMT, REPOST_JRNL: one book on the open tables (the caller holds the company
// alone). They leave the balances to be worked out again (repostBooks does that).
Result<RepostResult> REPOST_RCPT();
Result<RepostResult> REPOST_PYMT();
Result<RepostResult> REPOST_JRNL();
// The ticked books in the order receipt, payment, journal, then the balances and open amounts,
// under the company lock (Code::Locked, "File is Openend", when another user has it open). The
// session's tables are closed afterwards.
Result<RepostResult> repostBooks(const RepostBooks& books);

// REPOST: the screen ("RE-POSTING", three check boxes, "SAVE RECORD ?") for the open company,
// which is open again afterwards.
void REPOST();

}  // namespace bahi::utilities
