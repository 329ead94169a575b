// The application's layer on the console's browse grids: the standard browse keys, the array
// browse, the scoped table browse, redrawing on a record, scroll bars, totals and the record lock
// taken before an edit.
//
// Every browse loop has the same shape:
//
//   Browse b = TBROWSEFW(inBook, notDeleted, goFirst, goLast);   // or ABROWSENEW()
//   b.setBounds(4, 2, 19, 78);
//   b.addColumn(...);
//   while (true) {
//     b.forceStable();
//     int key = con.INKEY(0);
//     if (STDMETH(b, key)) continue;          // navigation is handled here
//     if (key == K_ESC) break;                // the screen's own keys
//     if (key == K_ALT_E) {
//       if (!LOCK_FILE("Acmast")) { ALERT(...); continue; }
//       ...; S().ws().DBUNLOCKALL();
//       DBSTABILIZE(b);
//     }
//   }
//
// An array browse keeps its rows and current index (1-based) in an ArrayCargo reached through
// arrayCargo(b); its columns read the current row with arrayColumn().
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "console/browse.h"
#include "console/value.h"
#include "engine/table.h"

namespace bahi::ui {

// One row of an array and an array of rows, as pick lists and grids over arrays hold them.
using ArrayRow = std::vector<console::Value>;
using Array = std::vector<ArrayRow>;

// The free value of an array browse: the current index (1 .. rows.size()) and the rows.
struct ArrayCargo {
  size_t index = 1;
  Array rows;
};

// True when the key is one of the fourteen standard browse keys (Up, Down, PgUp, PgDn,
// Ctrl+PgUp, Ctrl+PgDn, Left, Right, Home, End, Ctrl+Left, Ctrl+Right, Ctrl+Home, Ctrl+End); it has
// then been applied to the browse. False for every other key, which the caller handles.
bool STDMETH(console::Browse& b, int key);

// An array browse on the session's console (window 0,0-24,79 until the caller sets its bounds).
// Its rows go into arrayCargo(b)->rows; go-to-first sets the index to 1, go-to-last to the number
// of rows, a skip of n stops at either end and reports the rows actually moved.
console::Browse ABROWSENEW();
// The cargo of a browse made by ABROWSENEW (nullptr for any other browse).
std::shared_ptr<ArrayCargo> arrayCargo(console::Browse& b);
// The array browse's skip: moves the index by up to n rows, stopping at 1 and at the number of
// rows; returns the rows actually moved (negative backwards).
int arraySkip(ArrayCargo& a, int n);
// A column value reading element `column` (1-based) of the current row.
console::Column::ValueFn arrayColumn(std::shared_ptr<ArrayCargo> cargo, size_t column);

// What limits a scoped table browse: the range ("while": true while the record belongs to the
// range), the records shown inside it ("for"), and how to reach the first and the last record of
// the range (for example a seek of the range's key, and a soft seek of the key just above it
// followed by a step back). Missing callbacks mean: whole table, every record, top, bottom.
struct Scope {
  std::function<bool()> whileCond;
  std::function<bool()> forCond;
  std::function<void()> goFirst;
  std::function<void()> goLast;
};

// The data source of a scoped browse over one table (what TBROWSEFW installs).
console::DataSource scopedSource(engine::Table& t, Scope scope);

// A scoped browse over the current table of the session's work areas, positioned on the first
// record of its scope (or empty and past the end when the scope shows nothing). The window is
// 0,0-24,79 until the caller sets its bounds.
console::Browse TBROWSEFW(std::function<bool()> whileCond, std::function<bool()> forCond,
                          std::function<void()> goFirst, std::function<void()> goLast);

// Redraws the whole grid (after the table changed under it) and puts the highlight back on the
// record of the current table that was current before.
void DBSTABILIZE(console::Browse& b);

// The vertical scroll bar of an array browse in its right edge column: arrows at the top row + 2
// and at the bottom row, the track between them in "+W/GR" with the thumb (a full block) at the
// top on the first row and at the bottom exactly when the last row is current.
void ABRVERTSCROLLBAR(console::Browse& b);
// The horizontal scroll bar on the row two below the grid: arrows at the left and right columns,
// the track between them in "+W/GR", the thumb at the left on the first column and at the right
// on the last.
void BROWHORIZSCROLLBAR(console::Browse& b);

// Sum of a numeric field or expression over every visible record of the table under the alias
// (only those for which the condition holds, when given). The table position and the current
// alias are left as they were. 0 when the alias is not open.
Decimal FIELD_TOT(const std::string& alias, const std::string& expression,
                  const std::function<bool(engine::Table&)>& condition = {});

// Sum of column `column` (1-based) over the rows; with a key column, only of the rows whose key
// column equals the key value.
Decimal ARR_TOT(const Array& rows, size_t column, size_t keyColumn = 0, const console::Value& keyValue = {});

// Makes the alias current and tries once to lock its current record: true when locked, false
// when another user holds it (or the alias is not open). The caller reports a failure with
// "Failed To Obtain Record Lock;Another User is Working on this Voicher" and releases the lock
// after its action.
bool LOCK_FILE(const std::string& alias);

// The message the master screens show when LOCK_FILE fails.
inline constexpr const char* kLockFailed = "Failed To Obtain Record Lock;Another User is Working on this Voicher";

}  // namespace bahi::ui
