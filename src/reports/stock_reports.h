// The two stock reports: the stock report (STOCKREP), the quantities of each item of an item group
// over a period by kind of movement, and the closing stock statement (CLSSTOCK), each item's stock
// on a date valued at its closing rate or at a first-in-first-out rate.
//
// Each is options -> rows -> printed text, so that its menu screen and the command line print it
// alike:
//
//   StockOptions o{from, to, ""};                  // every item group
//   auto groups = stockRows(o);                     // read from the books
//   printStock(job, o, *groups);                    // between START_PRINTER and END_PRINTER
//
//   ClosingStockOptions c{asOn, StockRate::Fifo};
//   auto rows = closingStockRows(c);
//   printClosingStock(job, c, *rows);
//
// Both read the item master and the item's movement rows (ItmTr, tag VDate) of the open year: rows
// dated before XFYFROM are already in the item's opening quantity, so they are never counted again.
// Items marked as not kept in stock (STOCKFLAG "N") are left out of both.
#pragma once

#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "print/printing.h"

namespace bahi::reports {

// ---------------------------------------------------------------- an item and its movements

struct StockMovement {
  char book = 0;
  Date date;
  Decimal qty;   // as stored: positive, the book gives the direction
  Decimal rate;  // RATE of the row
};

// An item as both reports read it, with its movement rows of the year up to the reports' last
// date, in date order (tag VDate).
struct StockItem {
  std::string code;  // five characters, as stored
  std::string name;  // trimmed
  std::string group;
  std::string unit;
  std::string hsn;   // HSNCODE, trimmed
  Decimal opQty;
  Decimal opRate;
  Decimal clRate;
  std::vector<StockMovement> moves;
};

// The stock report's quantity of the item at the end of `date`: OPQTY plus purchases (P, G) and
// sales returns (s, t), minus sales (S, T, g) and purchase returns (p), dated up to `date`.
// Production (Y, Z, x) is not counted.
Decimal CUR_STOCK(const StockItem& item, Date date);
// The same read from the books for an item code; NotFound for an unknown item.
Result<Decimal> CUR_STOCK(const std::string& itemCode, Date date);

// OPQTY plus every movement with a direction up to `date` (production included): the quantity the
// closing stock statement values.
Decimal stockOn(const StockItem& item, Date date);

// The first-in-first-out rate of `qty` in stock at the end of `date`: the stock is taken to be the
// latest receipts, walking back from the last movement on or before `date`. A production row (Y)
// counts at the item's CLRATE, any other receipt (P, G, s, t) at its own RATE; issues are passed
// over; what the receipts of the year do not cover is valued at OPRATE. The value divided by qty,
// rounded to 2 decimals. A stock of 0 has the rate 0; a negative stock (issued beyond what came in)
// is valued whole at the rate of the last receipt, or at OPRATE when there is none.
Decimal FIFO_RATE(const StockItem& item, const Decimal& qty, Date date);
// The same read from the books for an item code; NotFound for an unknown item.
Result<Decimal> FIFO_RATE(const std::string& itemCode, const Decimal& qty, Date date);

// The stock items (STOCKFLAG not "N") in name order, each with its movements of the year up to
// `upTo`: what the closing stock statement and Form 201 C value.
Result<std::vector<StockItem>> stockItemsWithMoves(Date upTo);

// ---------------------------------------------------------------- the stock report

struct StockOptions {
  Date from;
  Date to;
  std::string group;  // an item-group code (five characters, as stored); "" for every group
};

struct StockLine {
  std::string item;  // the item's name
  Decimal opening;
  Decimal purchase;
  Decimal saleReturn;
  Decimal sales;
  Decimal purchaseReturn;
  Decimal closing;
};

// One item group with its items that have anything to show, in name order, and their totals.
struct StockGroup {
  std::string code;
  std::string name;
  std::vector<StockLine> lines;
  StockLine total;  // the four columns and the closing quantity (no opening)
};

// The groups in code order (only the chosen one when given), each with its items whose opening,
// columns or closing are not all 0; groups without such items are left out. An unknown group is
// Code::Invalid; a failure to read the books is returned.
Result<std::vector<StockGroup>> stockRows(const StockOptions& options);

// The report on a started print job: 158 columns, style "B", the heading repeated on every page.
void printStock(PrintJob& job, const StockOptions& options, const std::vector<StockGroup>& groups);

inline constexpr const char* kStockTitle = "STOCK REPORT";
inline constexpr int kStockWidth = 158;

// The page heading of the stock report; `page` is counted up first.
void STKRP_HEAD(PrintJob& job, const StockOptions& options, int& page);

// From the menu: the item group (one, or all), the period, the printing type; then the report.
void STOCKREP();

// ---------------------------------------------------------------- the closing stock statement

enum class StockRate { Closing, Fifo };

struct ClosingStockOptions {
  Date asOn;
  StockRate rate = StockRate::Closing;
  std::string group;               // an item-group code; "" for every group
  std::vector<std::string> items;  // item codes; empty for every item
};

struct ClosingStockLine {
  std::string code;
  std::string name;
  std::string unit;
  Decimal qty;
  Decimal rate;
  Decimal amount;  // qty x rate to whole rupees
};

// The stock items in name order with their stock on the date (items with none are left out), and
// its value. An unknown group or item is Code::Invalid; a failure to read the books is returned.
Result<std::vector<ClosingStockLine>> closingStockRows(const ClosingStockOptions& options);

// The statement on a started print job: 80 columns, style "N".
void printClosingStock(PrintJob& job, const ClosingStockOptions& options, const std::vector<ClosingStockLine>& lines);

inline constexpr const char* kClosingStockTitle = "CLOSING STOCK STATEMENT";
inline constexpr int kClosingStockWidth = 80;

// The page heading of the closing stock statement; `page` is counted up first.
void CLSSTK_HDG(PrintJob& job, const ClosingStockOptions& options, int& page);

// From the menu: the rate, items and item group, the date, the group or items picked, the
// printing type; then the statement.
void CLSSTOCK();

// ---------------------------------------------------------------- the registry

// Registers STOCKREP (options from, to, group) and CLSSTOCK (options date, rate, group, items).
void registerStockReports();

}  // namespace bahi::reports
