// What the master screens share: codes as right-aligned text, the code allocation lock, record
// locks with retries, the two delete confirmations, and the maintenance browse every master uses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "console/browse.h"
#include "console/get.h"
#include "engine/table.h"
#include "ui/allocation_lock.h"

namespace bahi::masters {

// ---- codes

// The number a code holds (leading blanks, digits); 0 for blank or non-numeric text.
int64_t codeNumber(const std::string& code);
// The number right-aligned in `width` characters; nothing when it does not fit.
std::optional<std::string> codeText(int64_t n, int width);
// The refusal shown when the next code would not fit its field.
std::string codeFullMessage(int width);
// Highest code + 1 in the tag's order (the last live record), 1 for an empty table.
int64_t nextCodeNumber(engine::Table& t, const std::string& tag, const std::string& codeField);
// The proposal of a new record: the next code as text, or blanks when it would not fit.
std::string proposeCode(const std::string& alias, const std::string& tag, const std::string& codeField, int width);
// Whether a record with exactly that code exists (the tag is made current).
bool codeExists(engine::Table& t, const std::string& tag, const std::string& code);

// The allocation lock of new codes (ui/allocation_lock.h).
using ui::AllocationLock;

// Under the allocation lock of the alias's table: keeps `code` when it is given and still free,
// otherwise takes the highest code + 1; refuses a code that would not fit `width`; appends a
// record with the write retries, writes the code and flushes it, so that the next allocation sees
// it. Returns the code (the new record is current and locked), or nothing when nothing was
// written (the user was told why).
std::optional<std::string> takeCodeAndAppend(const std::string& alias, const std::string& tag,
                                             const std::string& codeField, int width, const std::string& code);

// ---- records

// Appends a blank record (current and locked) with the write retries: 15 seconds, then "Retry Write
// Operation ?". Unlike a plain append it keeps the other record locks this program holds on the
// table, such as the lock of a voucher being edited behind a look-up's add form. False, the user
// told, when it could not.
bool appendRecord(engine::Table& t);
// Locks record `recno` with the lock retries (15 seconds, then "Retry Lock For Editing ?"); false,
// the user told, when it could not.
bool lockRecord(engine::Table& t, uint32_t recno);
// Shown when rows of a save could not be locked: the rest of the save was done.
void reportSkippedRows(int skipped);
// Writes a field; false (after telling the user) when the value does not fit.
bool putField(engine::Table& t, const std::string& name, const engine::Value& v);
// Whether an amount fits a numeric field of that width and decimals.
bool fitsNumber(const Decimal& v, int width, int decimals);
// "Amount Too Large" refusal for a field.
void reportTooLarge(const std::string& what);

// "Do You Want To Delete ..." then the second question, both with "No"/"Yes" in "N/W,W/N";
// true after two yeses.
bool confirmDelete(const std::string& first, const std::string& second);

// Puts a saved code into the look-up field that opened the form and moves that form on.
void fillField(console::Get* field, const std::string& code);

// Numbers of the live records of `alias` whose key in `tag` begins with `prefix`.
std::vector<uint32_t> recordsWithKey(const std::string& alias, const std::string& tag, const std::string& prefix);

// ---- the maintenance browse

// The group column of the account and item browses: the frozen code and name columns leave 26
// columns of the 77 for one panned column.
constexpr int kBrowseGroupWidth = 26;
// Text cut or padded to a width.
inline std::string fitted(std::string s, int width) {
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

struct MasterBrowse {
  std::string alias;
  std::string title;
  int top = 4, left = 2, bottom = 19, right = 78;
  std::string firstTag;       // order when the screen opens
  std::string codeField;      // actions need a non-blank code here
  std::vector<console::Column> columns;
  int freeze = 0;
  bool footSep = false;
  std::string legend21, legend22;  // centred; "" for none
  std::function<void()> decorate;  // drawn once after the frame
  std::map<int, std::string> orders;  // key -> tag
  std::string gotoName;               // F1: GOTO_REC on this name ("" none)
  std::function<bool(engine::Table&)> canEdit;  // Alt+E needs it as well (default: code not blank)
  std::function<void()> add;
  std::function<void()> edit;    // the record is locked
  std::function<void()> view;    // nothing for none
  std::function<void(const std::string& code)> remove;  // the record is locked
  std::map<int, std::function<void()>> extraKeys;
};

void runMasterBrowse(MasterBrowse& m);

}  // namespace bahi::masters
