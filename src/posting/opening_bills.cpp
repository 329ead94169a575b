#include "posting/opening_bills.h"

#include <set>

#include "posting/recompute.h"

#include "posting/posting_internal.h"
#include "session/session.h"

namespace bahi::posting {

using namespace detail;
using engine::Table;
using engine::Value;

namespace {

bool openingBook(const std::string& book) { return book == "P" || book == "S"; }

// Records of the table whose key on the tag starts with prefix, in tag order.
std::vector<uint32_t> recordsFrom(Table* t, const char* tag, const std::string& prefix) {
  std::vector<uint32_t> out;
  if (!order(t, tag).ok() || !t->seek(Value(prefix), true).ok()) return out;
  while (!t->eof()) {
    auto key = t->currentKey(tag);
    if (!key.ok() || key->compare(0, prefix.size(), prefix) != 0) break;
    out.push_back(t->recNo());
    if (!t->skip().ok()) break;
  }
  return out;
}

// The account's rows of books P and S dated before the year, on the given tag.
std::vector<uint32_t> openingRows(Table* t, const char* tag, const std::string& code) {
  std::vector<uint32_t> out;
  const Date yearStart = S().OCOMPANY.XFYFROM;
  for (uint32_t r : recordsFrom(t, tag, code))
    if (t->goTo(r).ok() && !t->eof() && openingBook(t->getStr("BOOK")) && t->getDate("VDATE") < yearStart)
      out.push_back(r);
  return out;
}

// Deletes the records, each under its lock; counts those another user held.
Result<int> removeRows(Table* t, const std::vector<uint32_t>& records) {
  int skipped = 0;
  for (uint32_t r : records) {
    if (!lockRow(t, r)) {
      ++skipped;
      continue;
    }
    Status st = reread(t, r);
    if (st.ok()) st = t->remove();
    Status unlocked = t->unlockRecord(r);
    BAHI_TRY(st);
    BAHI_TRY(unlocked);
  }
  return skipped;
}

std::string code5(const std::string& code) { return padRight(code, 5); }

// The account's posting (ACT1) of one opening bill.
std::vector<uint32_t> postingsOf(Table* led, const VoucherKey& key, const std::string& code) {
  return partyRowsOf(led, key, code5(code));
}

// Writes the fields of the appended record and releases its lock.
Status fillAppended(Table* t, const std::vector<std::pair<const char*, Value>>& fields) {
  Status st = OkStatus();
  for (const auto& [name, value] : fields) {
    st = t->put(name, value);
    if (!st.ok()) break;
  }
  Status unlocked = t->unlockRecord(t->recNo());
  BAHI_TRY(st);
  return unlocked;
}

Status appendFailed(Table* t) { return Status(Code::Locked, t->fileName() + ": a new record could not be added"); }

}  // namespace

std::vector<OpeningBill> loadOpeningBills(const std::string& code) {
  std::vector<OpeningBill> rows;
  Table* t = table("PSTrn");
  if (!t) return rows;
  Keep keep(t);
  for (uint32_t r : openingRows(t, "AcCode", code5(code))) {
    if (!t->goTo(r).ok() || t->eof()) continue;
    OpeningBill b;
    b.book = t->getStr("BOOK");
    b.date = t->getDate("VDATE");
    b.vno = static_cast<int>(t->getNum("VNO").truncated());
    b.series = t->getStr("BILLSERIES");
    b.billNo = t->getNum("BILLNO").truncated();
    b.pbillNo = t->getStr("PBILLNO");
    b.amount = b.osAmount = t->getNum("TOTAMT");
    b.credit = t->getNum("CREDIT").truncated();
    rows.push_back(b);
  }
  return rows;
}

Result<int> saveOpeningBills(const std::string& code, std::vector<OpeningBill>& bills) {
  Table* pst = table("PSTrn");
  Table* led = table("Ledger");
  if (!pst || !led) return Status(Code::Invalid, "The bill and posting tables are not open");
  Keep k1(pst), k2(led);
  int skipped = 0;
  // The bills stored so far are removed; what the list holds is written anew.
  std::vector<VoucherKey> removed;
  std::vector<uint32_t> old = openingRows(pst, "AcCode", code5(code));
  for (uint32_t r : old) {
    if (!pst->goTo(r).ok() || pst->eof()) continue;
    removed.push_back({pst->getStr("BOOK")[0], pst->getDate("VDATE"), static_cast<int>(pst->getNum("VNO").truncated())});
  }
  BAHI_ASSIGN_OR_RETURN(int s, removeRows(pst, old));
  skipped += s;

  std::set<std::string> writtenKeys;
  for (OpeningBill& b : bills) {
    if (b.empty() || !openingBook(b.book)) continue;
    {
      // The number of a new bill is chosen and its row appended under the number lock.
      NumberLock lock;
      BAHI_TRY(lock.acquire(pst));
      if (b.vno == 0) {
        const int next = nextVoucherNo(b.book[0], b.date);
        if (next > kMaxVoucherNo) return Status(Code::Overflow, kOutOfSequence);
        b.vno = next;
      }
      if (!appendRow(pst)) return appendFailed(pst);
      BAHI_TRY(fillAppended(pst, {{"BOOK", Value(b.book)},
                                  {"VDATE", Value(b.date)},
                                  {"VNO", Value::number(b.vno)},
                                  {"BILLSERIES", Value(std::string(1, kBroughtForward))},
                                  {"BILLNO", Value::number(b.billNo)},
                                  {"ACCODE", Value(code5(code))},
                                  {"PBILLNO", Value(b.pbillNo)},
                                  {"PBILLDT", Value(b.date)},
                                  {"TOTAMT", Value(b.amount)},
                                  {"CREDIT", Value::number(b.credit)}}));
    }
    const VoucherKey key{b.book[0], b.date, b.vno};
    writtenKeys.insert(key.text());
    // What was adjusted against the posting being replaced stays adjusted, so that bills partly
    // settled before this save stay settled by as much.
    Decimal adjusted;
    std::vector<uint32_t> postings = postingsOf(led, key, code);
    for (uint32_t p : postings)
      if (led->goTo(p).ok() && !led->eof()) adjusted = led->getNum("ADJAMT");
    BAHI_ASSIGN_OR_RETURN(int s2, removeRows(led, postings));
    skipped += s2;
    if (!appendRow(led)) return appendFailed(led);
    const bool positive = b.osAmount.sign() > 0;
    const std::string side = b.book == "S" ? (positive ? "D" : "C") : (positive ? "C" : "D");
    const Decimal amount = b.osAmount.abs();
    BAHI_TRY(fillAppended(led, {{"BOOK", Value(b.book)},
                                {"VDATE", Value(b.date)},
                                {"VNO", Value::number(b.vno)},
                                {"ACT1", Value(code5(code))},
                                {"DRCR", Value(side)},
                                {"AMOUNT", Value(amount)},
                                {"ADJAMT", Value(adjusted)},
                                {"BALAMT", Value(amount - adjusted)}}));
  }
  // A bill taken out of the list takes its posting with it: a posting left behind would be an
  // open item of a bill that no longer exists.
  for (const VoucherKey& key : removed) {
    if (writtenKeys.count(key.text())) continue;
    BAHI_ASSIGN_OR_RETURN(int s3, removeRows(led, postingsOf(led, key, code)));
    skipped += s3;
  }
  return skipped;
}

Result<int> deleteOpeningBills(const std::string& code) {
  Table* pst = table("PSTrn");
  Table* led = table("Ledger");
  if (!pst || !led) return Status(Code::Invalid, "The bill and posting tables are not open");
  Keep k1(pst), k2(led);
  BAHI_ASSIGN_OR_RETURN(int a, removeRows(pst, openingRows(pst, "AcCode", code5(code))));
  BAHI_ASSIGN_OR_RETURN(int b, removeRows(led, openingRows(led, "Act1", code5(code))));
  return a + b;
}

namespace {

// Records of the table dated before the year, found along a tag whose key starts with the date
// (rows without a date are not dated before anything and stay).
Result<std::vector<uint32_t>> preYearRows(Table* t, const char* tag) {
  std::vector<uint32_t> out;
  const Date yearStart = S().OCOMPANY.XFYFROM;
  BAHI_TRY(order(t, tag));
  BAHI_TRY(t->goTop());
  const int pd = t->fieldPos("VDATE");
  while (!t->eof()) {
    const Date d = t->getDate(pd);
    if (!d.empty()) {
      if (!(d < yearStart)) break;
      out.push_back(t->recNo());
    }
    BAHI_TRY(t->skip(1));
  }
  return out;
}

// Adjustment rows with either voucher dated before the year.
Result<std::vector<uint32_t>> preYearAdjustments(Table* t) {
  std::vector<uint32_t> out;
  const Date yearStart = S().OCOMPANY.XFYFROM;
  BAHI_TRY(order(t, ""));
  BAHI_TRY(t->goTop());
  const int pd = t->fieldPos("DVDATE"), pc = t->fieldPos("CVDATE");
  while (!t->eof()) {
    const Date d = t->getDate(pd), c = t->getDate(pc);
    if ((!d.empty() && d < yearStart) || (!c.empty() && c < yearStart)) out.push_back(t->recNo());
    BAHI_TRY(t->skip(1));
  }
  return out;
}

bool sameGroup(const std::string& a, const std::string& b) {
  const std::string x = trimBoth(a);
  return !x.empty() && x == trimBoth(b);
}

}  // namespace

Result<size_t> countPreYearBills() {
  Table* pst = table("PSTrn");
  if (!pst) return Status(Code::Invalid, "The bill table is not open");
  Keep keep(pst);
  BAHI_ASSIGN_OR_RETURN(std::vector<uint32_t> rows, preYearRows(pst, "VDate"));
  return rows.size();
}

Result<OpeningTransfer> transferOpeningBalances() {
  Table* pst = table("PSTrn");
  Table* led = table("Ledger");
  Table* mov = table("ItmTr");
  Table* adj = table("BilSl");
  Table* ac = table("Acmast");
  if (!pst || !led || !mov || !adj || !ac) return Status(Code::Invalid, "The tables of the books are not open");
  Keep k1(pst), k2(led), k3(mov), k4(adj), k5(ac);
  OpeningTransfer done;
  const struct {
    Table* t;
    const char* tag;
  } dated[] = {{pst, "VDate"}, {led, "VDate"}, {mov, "DateItem"}};
  for (const auto& d : dated) {
    BAHI_ASSIGN_OR_RETURN(std::vector<uint32_t> rows, preYearRows(d.t, d.tag));
    BAHI_ASSIGN_OR_RETURN(int skipped, removeRows(d.t, rows));
    done.removed += rows.size() - static_cast<size_t>(skipped);
    done.leftLocked += skipped;
  }
  {
    BAHI_ASSIGN_OR_RETURN(std::vector<uint32_t> rows, preYearAdjustments(adj));
    BAHI_ASSIGN_OR_RETURN(int skipped, removeRows(adj, rows));
    done.removed += rows.size() - static_cast<size_t>(skipped);
    done.leftLocked += skipped;
  }

  // The accounts first, then the bills: writing moves the tables the walk reads.
  const TCompany& c = S().OCOMPANY;
  std::vector<std::pair<std::string, Decimal>> openings;
  BAHI_TRY(order(ac, "AcCode"));
  BAHI_TRY(ac->goTop());
  const int pc = ac->fieldPos("ACCODE"), pg = ac->fieldPos("GRPNO"), po = ac->fieldPos("YROPBAL");
  while (!ac->eof()) {
    const std::string group = ac->getStr(pg);
    const Decimal opening = ac->getNum(po);
    if (!opening.isZero() &&
        (sameGroup(group, c.XDEBIT) || sameGroup(group, c.XCREDIT1) || sameGroup(group, c.XCREDIT2)))
      openings.emplace_back(ac->getStr(pc), opening);
    BAHI_TRY(ac->skip(1));
  }
  const Date day = c.XFYFROM - 1;
  for (const auto& [code, opening] : openings) {
    OpeningBill b;
    b.book = opening.sign() > 0 ? "S" : "P";
    b.date = day;
    b.series = std::string(1, kBroughtForward);
    b.pbillNo = "Op.Bal.";
    b.amount = b.osAmount = opening.abs();
    std::vector<OpeningBill> one{b};
    BAHI_ASSIGN_OR_RETURN(int skipped, saveOpeningBills(code, one));
    done.leftLocked += skipped;
    ++done.bills;
  }
  // Receipts of the year adjusted against the bills taken away are open again.
  BAHI_TRY(UPDATE_OS());
  BAHI_TRY(S().ws().DBCOMMITALL());
  return done;
}

}  // namespace bahi::posting
