// The company's save log: how a voucher save, edit or delete stays all or nothing when the program
// is killed, the machine loses power or a lock or the disk fails halfway.
//
// Before its first change a save writes one entry to the log: what it is about to do (the old and
// the new voucher key), and for each table it will change, how many records the table had and which
// records held the old voucher. Its rows are then written as always, and the entry is marked done.
// An entry that is not done while its writer no longer holds it (the process died, or gave up after
// a failure) is rolled back by whichever copy of the program meets it first, when it opens the
// company or before its own next save: the old voucher's rows are brought back, every row appended
// under either key (or left blank) after the recorded counts is deleted, indexes are checked, and
// every balance and open amount is worked out again from the rows. Rolling back twice does no harm.
//
// The recovering copy holds the number locks of every voucher table meanwhile, so no save of any
// book is halfway while balances are worked out again; savers that meet an entry being rolled back
// let go of their own number lock and wait for it.
//
// The log is SAVESnnn.LOG beside the company's tables (see engine/journal_file.h for its bytes);
// the tables keep their format, and programs that only read them see what they always saw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "posting/posting.h"

namespace bahi::posting {

// What one save is about to change.
struct SaveIntent {
  char book = 0;
  std::optional<VoucherKey> old;  // the stored voucher (edit, delete)
  std::optional<VoucherKey> key;  // the key the new rows go under (save, edit)
  struct TableMark {
    std::string alias;
    uint32_t count = 0;              // records before the save: later ones are the save's appends
    std::vector<uint32_t> oldRows;   // the old voucher's records in this table
  };
  std::vector<TableMark> tables;

  std::string encode() const;
  static Result<SaveIntent> decode(const std::string& text);
};

// The file name of the save log of a company whose ledger table is at ledgerPath.
std::string saveLogPathFor(const std::string& ledgerPath);

// One save's entry in the log, from its writing to its end. Without a call of done() the entry is
// left for rollback when the object goes (the destructor lets go of it).
class SaveEntry {
 public:
  SaveEntry() = default;
  SaveEntry(const SaveEntry&) = delete;
  SaveEntry& operator=(const SaveEntry&) = delete;
  ~SaveEntry() { abandon(); }
  // The save is whole: the entry is marked done (and, durable, made so on the disk).
  Status done(bool durable);
  // The save failed: the entry is let go unfinished, so that a recovery rolls it back.
  void abandon();

 private:
  friend Result<SaveEntry*> beginSave(const SaveIntent&, bool durable, SaveEntry&);
  uint64_t offset_ = 0;
  uint64_t end_ = 0;  // where the entry after it goes
  bool active_ = false;
};

// Whether the log holds a save left unfinished (dead writer, or being rolled back) that must be
// rolled back before a save may go on. Reads only what was added since the last look.
Result<bool> unfinishedSaves();
// Writes the intent as a new entry (made durable first when `durable`) and keeps it in `entry`.
Result<SaveEntry*> beginSave(const SaveIntent& intent, bool durable, SaveEntry& entry);
// Rolls back every unfinished save of the open company whose writer is gone, then works out the
// balances again. Holds the number locks of all voucher tables meanwhile. Tells the user when an
// index was found damaged and could not be rebuilt.
Status recoverInterruptedSaves();
// Closes the log of the session (the company's tables are being closed).
void closeSaveLog();

// While held, no copy of the program is halfway through a voucher save, edit or delete, and none
// left one unfinished: a report that adds up many rows holds it so that its figures are those of
// whole vouchers (a trial balance whose sides differ by a voucher read half-saved is worse than
// none). It holds the number locks of every voucher table, as a recovery does, so savers wait for
// it as they wait for each other: the long reports hold it an account at a time. Holding it while
// this copy already holds it (a report built on another) costs nothing and lets go of nothing.
class SavesPaused {
 public:
  SavesPaused() = default;
  ~SavesPaused();
  SavesPaused(const SavesPaused&) = delete;
  SavesPaused& operator=(const SavesPaused&) = delete;
  // Waits for the number locks as a save does (asking the user after 15 seconds); rolls back a
  // save another copy left unfinished first. Code::Locked when the user gives up.
  Status hold();
  void release();

 private:
  bool held_ = false;
};

}  // namespace bahi::posting
