// The books as the stock reports read them, the two reports' rows, and the stock figures
// (CUR_STOCK, FIFO_RATE). The printed pages, the screens and the registry are in
// stock_reports_print.cpp.
#include "reports/stock_reports.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "engine/table.h"
#include "posting/posting.h"
#include "session/session.h"
#include "ui/values.h"
#include "posting/save_log.h"

namespace bahi::reports {

namespace {

const Decimal kZeroQty = Decimal::fromUnits(0, 3);

// Leading blanks stay; text of blanks only becomes empty.
std::string trimRight(const std::string& s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

// How a movement enters the stock report: its column, or none (production and unknown books).
enum class Column { None, Purchase, SaleReturn, Sales, PurchaseReturn };
// Case matters: 'S' is a sale but 's' a sale return, and 'G' is a purchase while 'g' counts as a
// sale. Book 'Y', which FIFO_RATE prices, has no column here.
Column columnOf(char book) {
  switch (book) {
    case 'P': case 'G': return Column::Purchase;
    case 's': case 't': return Column::SaleReturn;
    case 'S': case 'T': case 'g': return Column::Sales;
    case 'p': return Column::PurchaseReturn;
    default: return Column::None;
  }
}

// ---------------------------------------------------------------- reading the books

Status notOpen(const char* alias) { return Status(Code::NotFound, std::string("The ") + alias + " table is not open."); }

// Only the name and HSN code lose their padding. The item code keeps its full width because
// readMoves compares it with the raw field and builds its seek key from it. `moves` is left for
// readMoves to fill.
StockItem itemOf(engine::Table& t) {
  StockItem it;
  it.code = t.getStr("ITEMCODE");
  it.name = trimRight(t.getStr("ITEMNAME"));
  it.group = t.getStr("ITMGRPCODE");
  it.unit = t.getStr("UNIT");
  it.hsn = trimRight(t.getStr("HSNCODE"));
  it.opQty = t.getNum("OPQTY");
  it.opRate = t.getNum("OPRATE");
  it.clRate = t.getNum("CLRATE");
  return it;
}

// Only "N" (in either case) takes an item out of stock; a blank flag keeps it in.
bool keptInStock(engine::Table& t) { return upper(trimBoth(t.getStr("STOCKFLAG"))) != "N"; }

// The stock items of the master in the order of a tag, from the key `from` (soft seek) while
// `within` holds for the record; items not kept in stock are left out.
template <class Within>
Result<std::vector<StockItem>> readItems(const std::string& tag, const std::string& from, Within within,
                                         bool stockOnly = true) {
  ui::AliasScope scope("Item");
  if (!scope) return notOpen("Item");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder(tag));
  if (from.empty())
    BAHI_TRY(t.goTop());
  else
    BAHI_TRY(t.seek(engine::Value(from), true));
  std::vector<StockItem> out;
  // Reading stops at the first record that fails `within`, so the wanted records must lie together
  // in the tag's order. If the soft seek found no match, the record it landed on fails the test
  // and the result is empty.
  while (!t.eof() && within(t)) {
    if (!stockOnly || keptInStock(t)) out.push_back(itemOf(t));
    BAHI_TRY(t.skip(1));
  }
  return out;
}

// The item's movements of the year up to `upTo`, in date order: rows dated before XFYFROM are
// part of the opening quantity already.
Status readMoves(StockItem& item, Date upTo) {
  ui::AliasScope scope("ItmTr");
  if (!scope) return notOpen("ItmTr");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("VDate"));
  // The key is the item code followed by the date, so "A0001" with 1 April 2024 seeks
  // "A000120240401" and lands on that item's first row on or after that day. Without the code's
  // full width the date would start in the wrong column.
  BAHI_TRY(t.seek(engine::Value(item.code + S().OCOMPANY.XFYFROM.dtos()), true));
  const int pi = t.fieldPos("ITEMCODE"), pb = t.fieldPos("BOOK"), pd = t.fieldPos("VDATE"), pq = t.fieldPos("QTY"),
            pr = t.fieldPos("RATE");
  // Position 0 means the field does not exist; checked once here, before the loop reads by
  // position.
  if (!pi || !pb || !pd || !pq || !pr) return Status(Code::Invalid, "The ItmTr table lacks a field of the movements.");
  item.moves.clear();
  while (!t.eof() && t.rawField(pi) == item.code) {
    const Date d = t.getDate(pd);
    // Stopping here relies on the tag's date order within the item. CUR_STOCK and stockOn stop
    // early on `moves` for the same reason.
    if (d > upTo) break;
    const std::string_view book = t.rawField(pb);
    // An empty book becomes a blank, which columnOf puts in no column.
    item.moves.push_back({book.empty() ? ' ' : book[0], d, t.getNum(pq), t.getNum(pr)});
    BAHI_TRY(t.skip(1));
  }
  return OkStatus();
}

// An item by its code, with its movements up to `upTo`.
Result<StockItem> readItem(const std::string& code, Date upTo) {
  // The code is brought to its five-character form because the match on ITEMCODE below is exact.
  // The lookup passes stockOnly as false, so an item flagged as not kept in stock is still found.
  const std::string key = ui::normaliseCode(console::Value(code), 5);
  BAHI_ASSIGN_OR_RETURN(std::vector<StockItem> found,
                        readItems("ItemCode", key, [&](engine::Table& t) { return t.getStr("ITEMCODE") == key; }, false));
  if (found.empty()) return Status(Code::NotFound, "Undefined Item Code. " + trimBoth(code));
  BAHI_TRY(readMoves(found.front(), upTo));
  return found.front();
}

// Every item group in code order: code -> name.
Result<std::vector<std::pair<std::string, std::string>>> readGroups() {
  ui::AliasScope scope("ItGrp");
  if (!scope) return notOpen("ItGrp");
  engine::Table& t = *scope.table();
  BAHI_TRY(t.setOrder("ItmGrpCode"));
  BAHI_TRY(t.goTop());
  std::vector<std::pair<std::string, std::string>> out;
  while (!t.eof()) {
    out.emplace_back(t.getStr("ITMGRPCODE"), trimRight(t.getStr("ITMGRPNAME")));
    BAHI_TRY(t.skip(1));
  }
  return out;
}

// Ignores padding, so a typed "A1" matches a stored "A1   "; case still counts.
bool sameCode(const std::string& a, const std::string& b) { return trimBoth(a) == trimBoth(b); }

}  // namespace

// ---------------------------------------------------------------- stock figures

Decimal CUR_STOCK(const StockItem& item, Date date) {
  // Opening quantity plus receipts less issues: opening 10, purchase 5, sale 3 and purchase return
  // 1 give 11. Books without a column change nothing, so this agrees with the columns of
  // stockRows. `item.moves` must already reach `date`.
  Decimal q = item.opQty;
  for (const StockMovement& m : item.moves) {
    if (m.date > date) break;
    switch (columnOf(m.book)) {
      case Column::Purchase: case Column::SaleReturn: q += m.qty; break;
      case Column::Sales: case Column::PurchaseReturn: q -= m.qty; break;
      case Column::None: break;
    }
  }
  return q;
}

Result<Decimal> CUR_STOCK(const std::string& itemCode, Date date) {
  BAHI_ASSIGN_OR_RETURN(StockItem item, readItem(itemCode, date));
  return CUR_STOCK(item, date);
}

Decimal stockOn(const StockItem& item, Date date) {
  // Unlike CUR_STOCK, leaves it to the posting rule, not columnOf, how each book changes the
  // quantity.
  Decimal q = item.opQty;
  for (const StockMovement& m : item.moves) {
    if (m.date > date) break;
    posting::COUNT_STOCK(m.book, m.qty, q);
  }
  return q;
}

// Values the stock as if the latest receipts were still on hand, walking back from the newest.
// With an opening rate of 8, then receipts of 10 at 9 and 5 at 12, a stock of 12 takes 5 at 12 and
// 7 at 9: 123 / 12 = 10.25. A zero quantity returns early, as the division at the end would have
// no divisor.
Decimal FIFO_RATE(const StockItem& item, const Decimal& qty, Date date) {
  if (qty.isZero()) return Decimal::fromUnits(0, 2);
  Decimal remaining = qty;
  Decimal value = Decimal::fromUnits(0, 2);
  for (auto m = item.moves.rbegin(); m != item.moves.rend() && !remaining.isZero(); ++m) {
    // The walk runs backwards, so rows after `date` come first and must be passed over rather than
    // end the loop.
    if (m->date > date) continue;
    if (posting::stockDirection(m->book) != 'P') continue;
    if (m->qty.sign() <= 0) continue;  // a row without quantity holds no stock
    // A negative stock is valued whole at the last receipt's rate.
    const Decimal take = remaining.isNegative() ? remaining : std::min(m->qty, remaining);
    // Book 'Y' rows are priced at the item's closing rate instead of their own. For a stock of -4
    // and a last receipt at 12, `take` is -4, the value -48, and the rate comes out as 12.
    value += take * (m->book == 'Y' ? item.clRate : m->rate);
    remaining -= take;
  }
  // What the receipts do not cover is valued at the opening rate. In the example above a stock of
  // 20 leaves 5 at 8, giving 190 / 20 = 9.50; with no receipts the result is the opening rate
  // itself.
  value += remaining * item.opRate;
  return value.divide(qty, 2);
}

Result<Decimal> FIFO_RATE(const std::string& itemCode, const Decimal& qty, Date date) {
  BAHI_ASSIGN_OR_RETURN(StockItem item, readItem(itemCode, date));
  return FIFO_RATE(item, qty, date);
}

Result<std::vector<StockItem>> stockItemsWithMoves(Date upTo) {
  BAHI_ASSIGN_OR_RETURN(std::vector<StockItem> items, readItems("ItemName", "", [](engine::Table&) { return true; }));
  for (StockItem& item : items) BAHI_TRY(readMoves(item, upTo));
  return items;
}

// ---------------------------------------------------------------- the stock report's rows

Result<std::vector<StockGroup>> stockRows(const StockOptions& o) {
  // `still` lives until the function returns, so the hold taken before the first read spans the
  // groups, items and movements.
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  BAHI_ASSIGN_OR_RETURN(auto groups, readGroups());
  if (!o.group.empty()) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return sameCode(g.first, o.group); });
    if (it == groups.end()) return Status(Code::Invalid, "Undefined Item Group Code. " + trimBoth(o.group));
    // Narrowed to the one group, so the loop below serves both cases.
    groups = {*it};
  }
  std::vector<StockGroup> out;
  for (const auto& [code, name] : groups) {
    BAHI_ASSIGN_OR_RETURN(std::vector<StockItem> items,
                          readItems("ItmGrpCode", code, [&](engine::Table& t) { return t.getStr("ITMGRPCODE") == code; }));
    StockGroup g;
    g.code = code;
    g.name = name;
    g.total = {"", kZeroQty, kZeroQty, kZeroQty, kZeroQty, kZeroQty, kZeroQty};
    for (StockItem& item : items) {
      BAHI_TRY(readMoves(item, o.to));
      // The opening is the stock at the end of the day before `from`; for the first day of the
      // year that is the master's opening quantity.
      StockLine l{item.name, CUR_STOCK(item, o.from - 1), kZeroQty, kZeroQty, kZeroQty, kZeroQty, kZeroQty};
      for (const StockMovement& m : item.moves) {
        // Earlier movements were read because the opening needs them; counting them here too would
        // double them.
        if (m.date < o.from) continue;
        switch (columnOf(m.book)) {
          case Column::Purchase: l.purchase += m.qty; break;
          case Column::SaleReturn: l.saleReturn += m.qty; break;
          case Column::Sales: l.sales += m.qty; break;
          case Column::PurchaseReturn: l.purchaseReturn += m.qty; break;
          case Column::None: break;
        }
      }
      // Opening 10, purchases 5, sale returns 1, sales 4 and purchase returns 2 close at 10.
      l.closing = l.opening + l.purchase + l.saleReturn - l.sales - l.purchaseReturn;
      // A line is dropped only when every figure is zero: an item that bought 5 and sold 5 closes
      // at zero but is still shown.
      if (l.opening.isZero() && l.purchase.isZero() && l.saleReturn.isZero() && l.sales.isZero() &&
          l.purchaseReturn.isZero() && l.closing.isZero())
        continue;
      g.total.purchase += l.purchase;
      g.total.saleReturn += l.saleReturn;
      g.total.sales += l.sales;
      g.total.purchaseReturn += l.purchaseReturn;
      g.total.closing += l.closing;
      // Comes after the totals, since the move empties `l`. Groups left without lines are not
      // reported at all.
      g.lines.push_back(std::move(l));
    }
    if (!g.lines.empty()) out.push_back(std::move(g));
  }
  return out;
}

// ---------------------------------------------------------------- the closing stock statement's rows

Result<std::vector<ClosingStockLine>> closingStockRows(const ClosingStockOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  if (!o.group.empty()) {
    // The groups are read only to tell a wrong code from a group that has no stock.
    BAHI_ASSIGN_OR_RETURN(auto groups, readGroups());
    if (std::none_of(groups.begin(), groups.end(), [&](const auto& g) { return sameCode(g.first, o.group); }))
      return Status(Code::Invalid, "Undefined Item Group Code. " + trimBoth(o.group));
  }
  BAHI_ASSIGN_OR_RETURN(std::vector<StockItem> items, readItems("ItemName", "", [](engine::Table&) { return true; }));
  std::vector<std::string> picked;
  // Picked codes are all checked before any row is built, so one unknown code fails the whole
  // statement. A code that normalises to five blanks is refused as well.
  for (const std::string& code : o.items) {
    const std::string key = ui::normaliseCode(console::Value(code), 5);
    // A picked item that is not kept in stock is left out like any other; one that does not exist
    // is a mistake to tell.
    BAHI_ASSIGN_OR_RETURN(std::vector<StockItem> known,
                          readItems("ItemCode", key, [&](engine::Table& t) { return t.getStr("ITEMCODE") == key; }, false));
    if (known.empty() || key == std::string(5, ' ')) return Status(Code::Invalid, "Undefined Item Code. " + trimBoth(code));
    picked.push_back(key);
  }
  std::vector<ClosingStockLine> out;
  for (StockItem& item : items) {
    if (!o.group.empty() && !sameCode(item.group, o.group)) continue;
    // An empty pick means no restriction. Group and pick both apply when given, and rows follow
    // the item name order, not the order of picking.
    if (!picked.empty() && std::find(picked.begin(), picked.end(), item.code) == picked.end()) continue;
    BAHI_TRY(readMoves(item, o.asOn));
    const Decimal qty = stockOn(item, o.asOn);
    // Only an exact zero is left out; negative stock gets a line.
    if (qty.isZero()) continue;
    ClosingStockLine l;
    l.code = item.code;
    l.name = item.name;
    l.unit = item.unit;
    l.qty = qty;
    // FIFO_RATE gets the same quantity and date as the line, so rate and quantity describe the
    // same stock.
    l.rate = o.rate == StockRate::Fifo ? FIFO_RATE(item, qty, o.asOn) : item.clRate;
    // Worked from the rate already rounded to two decimals under FIFO, then brought to whole
    // units: 12 at 10.25 gives 123.
    l.amount = (qty * l.rate).rescaled(0);
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace bahi::reports
