// The books as the outstanding statements read them: the parties of a side, their open postings,
// what the bill-wise adjustments settled of each by a date, the first-in-first-out spread of a
// balance, and the bills of a period. The printed pages, the screens and the registry are in
// outstanding_print.cpp.
#include <algorithm>
#include <unordered_map>

#include "base/text.h"
#include "console/picture.h"
#include "engine/table.h"
#include "posting/posting.h"
#include "reports/outstanding.h"
#include "reports/outstanding_books.h"
#include "session/session.h"
#include "ui/values.h"
#include "posting/save_log.h"

namespace bahi::reports {

using engine::Table;
using engine::Value;

namespace {

// Text of blanks alone comes back empty rather than as one blank; parties() relies on this when it
// joins the three telephone fields.
std::string trimRight(const std::string& s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

// Blanks around either code are ignored, but two blank codes do not match. An account without a
// group therefore belongs to no side, even when the company's own group field is blank.
bool sameGroup(const std::string& a, const std::string& b) {
  const std::string x = trimBoth(a);
  return !x.empty() && x == trimBoth(b);
}

Status notOpen(const char* alias) { return Status(Code::NotFound, std::string("The ") + alias + " table is not open."); }

// BOOK + DTOS(VDATE) + STR(VNO,3), as every VNo tag keys a voucher.
std::string keyOf(char book, Date date, int no) {
  // The number is padded on the left to three places: book S, 1 April 2024, number 7 gives
  // "S20240401  7", twelve characters. A number above 999 makes the key longer, and packKey then
  // refuses it.
  std::string n = std::to_string(no);
  if (n.size() < 3) n.insert(0, 3 - n.size(), ' ');
  return std::string(1, book) + date.dtos() + n;
}

// The same from the stored bytes of the three fields (a date is stored as DTOS, a number as
// STR(n,3)), without building values for each of many rows.
void keyOfRaw(std::string& out, std::string_view book, std::string_view date, std::string_view no) {
  // An empty book field becomes one blank, so the date still starts at the second character and
  // the key matches the one keyOf builds for book ' '.
  out.assign(book.empty() ? std::string_view(" ") : book.substr(0, 1));
  out.append(date);
  out.append(no);
}

// Whole hundredths of a number field from its stored text; the exact parser for anything else.
int64_t paiseOf(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && *p == ' ') ++p;
  if (p == end) return 0;
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t v = 0;
  int decimals = -1;
  for (; p < end; ++p) {
    if (*p == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    // A third decimal, a second point or any other character abandons the quick reading; the whole
    // text is parsed afresh, so nothing gathered so far is used.
    if (*p < '0' || *p > '9' || decimals >= 2) {
      const std::optional<Decimal> d = Decimal::parse(trimBoth(text));
      return d ? d->rescaled(2).units() : 0;
    }
    v = v * 10 + (*p - '0');
    if (decimals >= 0) ++decimals;
  }
  // Fills up to two decimals: a number without a point is multiplied by 100, one with a single
  // decimal by 10.
  for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) v *= 10;
  return negative ? -v : v;
}

// A number of at most `digits` digits stored right-aligned after blanks (all blanks: 0); false for
// anything else.
bool rightAlignedNumber(std::string_view text, uint64_t& out) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  out = 0;
  for (; i < text.size(); ++i) {
    // A blank after the first digit also fails, so a code stored left-aligned, such as "12   ", is
    // not packed and goes by its text. The output is half-built on failure and must not be used.
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return true;
}

}  // namespace

namespace os {

// The voucher key (book, DTOS date, STR(no,3)) and a party code as one number: the book's byte, the
// date's eight digits, the number (up to 999) and the code (up to 99999) in 8 + 27 + 10 + 17 bits.
// Exact, so it stands for the text; false when the text is not of that form (then the text itself
// is the key).
bool packKey(std::string_view voucherKey, std::string_view party, uint64_t& out) {
  // These lengths keep every part inside its bits: eight digits stay below 2^27, three below 2^10
  // and five below 2^17. Accepting a longer number or code would let it run into the neighbouring
  // part.
  if (voucherKey.size() != 12 || party.size() > 5) return false;
  uint64_t date = 0, no = 0, code = 0;
  if (!rightAlignedNumber(voucherKey.substr(1, 8), date) || !rightAlignedNumber(voucherKey.substr(9, 3), no) ||
      !rightAlignedNumber(party, code))
    return false;
  if (date != 0 && voucherKey[1] == ' ') return false;  // a date is all digits or all blanks
  // Number 7 and party "   12" fill the low 27 bits as 7 * 131072 + 12 = 917516, with the date
  // above them and the book's byte from bit 54 up. A nonzero book byte keeps the key from being 0,
  // which the table of adjustments uses for an empty slot.
  out = (static_cast<uint64_t>(static_cast<unsigned char>(voucherKey[0])) << 54) | (date << 27) | (no << 17) | code;
  return true;
}


// ---------------------------------------------------------------- Books

Books::Books() {}

Books::~Books() {
  // The tables the look-ups moved in stand where they stood.
  for (auto& [t, at] : kept_) ignoreFailure(t->setPosition(at), "only the caller's position: its next move reads again");
}

// The position is noted once per table, before the order changes, so the destructor can put it
// back. Later calls do not set the order again: nothing else may change the order of a table used
// here while this Books lives.
Table* Books::lookupTable(const char* alias) {
  Table* t = S().ws().area(alias);
  if (!t) return nullptr;
  if (std::none_of(kept_.begin(), kept_.end(), [t](const auto& k) { return k.first == t; })) {
    kept_.emplace_back(t, t->position());
    if (!t->setOrder("VNo").ok()) return nullptr;
  }
  return t;
}

// Must run before adjustedPaise, which otherwise finds no adjustments and reports 0 for
// everything. Each BilSl row is entered twice, once under each of its two vouchers, and a second
// call returns at once.
Status Books::readAdjustments() {
  if (adjustmentsRead_) return OkStatus();
  ui::AliasScope scope("BilSl");
  if (!scope) return notOpen("BilSl");
  Table& t = *scope.table();
  BAHI_TRY(t.setOrder(""));
  BAHI_TRY(t.goTop());
  // A position of 0 means the table has no such field; it is checked once here so that the loop
  // can read by position.
  const int db = t.fieldPos("DBOOK"), dd = t.fieldPos("DVDATE"), dn = t.fieldPos("DVNO"), cb = t.fieldPos("CBOOK"),
            cd = t.fieldPos("CVDATE"), cn = t.fieldPos("CVNO"), pa = t.fieldPos("ACCODE"), pm = t.fieldPos("AMOUNT");
  if (!db || !dd || !dn || !cb || !cd || !cn || !pa || !pm) return Status(Code::Invalid, "The BilSl table lacks a field of the adjustments.");
  std::vector<std::pair<uint64_t, Adjustment>> packed;
  std::string key;
  // Files one adjustment under the voucher now in `key`, so keyOfRaw has to be called just before
  // each use. Keys that do not pack go to the map by text.
  auto add = [&](std::string_view party, const Adjustment& a) {
    uint64_t k;
    if (packKey(key, party, k)) packed.emplace_back(k, a);
    else oddAdjustments_[key + std::string(party)].push_back(a);
  };
  while (!t.eof()) {
    const int64_t amount = paiseOf(t.rawField(pm));
    const std::string_view party = t.rawField(pa);
    // The credit-side voucher is settled by the debit-side one as of the debit voucher's date, and
    // the other way round.
    keyOfRaw(key, t.rawField(cb), t.rawField(cd), t.rawField(cn));
    // For a bill of 1 April on the debit side and a receipt of 10 April on the credit side, the
    // bill is entered with 10 April and the receipt with 1 April. As on 5 April the bill still
    // counts as open.
    add(party, {t.getDate(dd), amount});
    keyOfRaw(key, t.rawField(db), t.rawField(dd), t.rawField(dn));
    add(party, {t.getDate(cd), amount});
    BAHI_TRY(t.skip(1));
  }
  // The adjustments of one voucher and party lie together; an open-addressed table of their keys
  // finds them (or, for most postings, finds none) with a probe or two.
  std::sort(packed.begin(), packed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  size_t distinct = 0;
  for (size_t i = 0; i < packed.size(); ++i)
    if (i == 0 || packed[i].first != packed[i - 1].first) ++distinct;
  // The capacity is a power of two, so a mask can wrap the probes, and at least twice the distinct
  // keys, so an empty slot always ends a search. The shift stays 64 less the capacity's bits: 20
  // keys need 40 slots, which gives 64 slots and a shift of 58.
  size_t capacity = 16;
  shift_ = 60;
  while (capacity < 2 * distinct) {
    capacity *= 2;
    --shift_;
  }
  slotKeys_.assign(capacity, 0);
  slotRuns_.assign(capacity, {0, 0});
  flat_.reserve(packed.size());
  // Only the first row of each run takes a slot. The amounts are copied in sorted order, so an
  // index into flat_ is also an index into packed; the counting below depends on that.
  for (size_t i = 0; i < packed.size(); ++i) {
    if (i == 0 || packed[i].first != packed[i - 1].first) {
      size_t slot = slotOf(packed[i].first);
      while (slotKeys_[slot] != 0) slot = (slot + 1) & (capacity - 1);
      slotKeys_[slot] = packed[i].first;
      slotRuns_[slot] = {static_cast<uint32_t>(flat_.size()), 0};
    }
    flat_.push_back(packed[i].second);
  }
  for (size_t slot = 0; slot < capacity; ++slot)
    if (slotKeys_[slot] != 0) {
      // The length of a run is counted from its start while the packed key stays the same.
      uint32_t end = slotRuns_[slot].start;
      while (end < flat_.size() && packed[end].first == slotKeys_[slot]) ++end;
      slotRuns_[slot].count = end - slotRuns_[slot].start;
    }
  adjustmentsRead_ = true;
  return OkStatus();
}

// The product wraps at 64 bits and its top bits are kept, just as many as the capacity needs, so
// the result is always a valid slot. It means nothing until readAdjustments has set the shift.
size_t Books::slotOf(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }

// Sums what was settled of one voucher for one party by the date, in hundredths. The key must be
// built as keyOf or keyOfRaw does and the party given as stored, or nothing is found.
int64_t Books::adjustedPaise(const std::string& voucherKey, std::string_view party, Date asOn) const {
  const Adjustment* first = nullptr;
  size_t count = 0;
  uint64_t packed;
  if (packKey(voucherKey, party, packed)) {
    // Without slots there is nothing to probe, and the mask size - 1 would wrap round to a huge
    // number.
    if (slotKeys_.empty()) return 0;
    for (size_t slot = slotOf(packed);; slot = (slot + 1) & (slotKeys_.size() - 1)) {
      // An empty slot proves the key absent, because entries are never removed and each was put in
      // the first free slot of its probe path.
      if (slotKeys_[slot] == 0) return 0;
      if (slotKeys_[slot] == packed) {
        first = flat_.data() + slotRuns_[slot].start;
        count = slotRuns_[slot].count;
        break;
      }
    }
  } else {
    auto it = oddAdjustments_.find(voucherKey + std::string(party));
    if (it == oddAdjustments_.end()) return 0;
    first = it->second.data();
    count = it->second.size();
  }
  int64_t sum = 0;
  for (size_t i = 0; i < count; ++i)
    if (!(asOn < first[i].otherDate)) sum += first[i].paise;
  return sum;
}

// Each voucher is looked up once and then kept, including one that is found in neither table,
// which stays without bill data and with flag "O".
const VoucherInfo& Books::voucher(char book, Date date, int no) {
  const std::string key = keyOf(book, date, no);
  uint64_t packed = 0;
  // The empty party packs as code 0, so the number stands for the voucher alone.
  const bool exact = packKey(key, "", packed);
  if (exact) {
    auto it = vouchers_.find(packed);
    if (it != vouchers_.end()) return it->second;
  } else if (auto it = oddVouchers_.find(key); it != oddVouchers_.end()) {
    return it->second;
  }
  VoucherInfo v;
  if (posting::kindOf(book) == posting::VoucherKind::Bill) {
    Table* t = lookupTable("PSTrn");
    if (t && t->seek(Value(key), false).ok() && t->found()) {
      v.bill = true;
      v.series = t->getStr("BILLSERIES");
      v.billNo = t->getNum("BILLNO").truncated();
      v.pbillNo = t->getStr("PBILLNO");
      v.credit = static_cast<int>(t->getNum("CREDIT").truncated());
      v.flag = t->getStr("OSFLAG");
    }
  }
  // For these four books the flag read from PSTrn stands. For any other book it is cleared and
  // taken from RPDee, even if PSTrn supplied the series, bill number and credit days.
  const bool fromBill = book == 'S' || book == 'P' || book == 'T' || book == 'G';
  if (!fromBill) {
    Table* t = lookupTable("RPDee");
    v.flag.clear();
    if (t && t->seek(Value(key), false).ok() && t->found()) v.flag = t->getStr("OSFLAG");
  }
  // A blank flag, or a voucher not found, counts as "O", the one value billwiseRows lets through.
  if (trimBoth(v.flag).empty()) v.flag = "O";
  if (exact) return vouchers_.emplace(packed, std::move(v)).first->second;
  return oddVouchers_.emplace(key, std::move(v)).first->second;
}

// Walks all of Acmast in AcName order, so the parties come out in that order. With `only` set, an
// unknown code is an error, while a known code outside the side gives an empty list unless
// onlyOfSide is false.
Result<std::vector<Party>> Books::parties(OsSide side, const std::string& only, bool onlyOfSide) {
  ui::AliasScope scope("Acmast");
  if (!scope) return notOpen("Acmast");
  Table& t = *scope.table();
  const TCompany& c = S().OCOMPANY;
  BAHI_TRY(t.setOrder("AcName"));
  BAHI_TRY(t.goTop());
  std::vector<Party> out;
  bool known = only.empty();
  while (!t.eof()) {
    const std::string code = t.getStr("ACCODE");
    const std::string group = t.getStr("GRPNO");
    // Noted before the group test, so that an account of another group is not reported as
    // undefined. The code is compared as stored, without trimming.
    if (!only.empty() && code == only) known = true;
    // Receivables have one group in the company record, payables have two, and either of the two
    // will do.
    const bool ofSide = side == OsSide::Receivable ? sameGroup(group, c.XDEBIT)
                                                   : sameGroup(group, c.XCREDIT1) || sameGroup(group, c.XCREDIT2);
    if (only.empty() ? ofSide : code == only && (ofSide || !onlyOfSide)) {
      Party p;
      p.code = code;
      p.name = t.getStr("ACNAME");
      p.opening = t.getNum("YROPBAL");
      std::vector<std::string> phones;
      for (const char* f : {"TELE1", "TELE2", "TELE3"}) phones.push_back(trimRight(t.getStr(f)));
      // The line is made only if some number is there. An empty one in the middle still leaves its
      // separating blank: "22001", "" and "33002" give "Tele : 22001  33002".
      if (std::any_of(phones.begin(), phones.end(), [](const std::string& s) { return !trimBoth(s).empty(); }))
        p.phones = trimRight("Tele : " + phones[0] + " " + phones[1] + " " + phones[2]);
      out.push_back(std::move(p));
    }
    BAHI_TRY(t.skip(1));
  }
  if (!known) return Status(Code::Invalid, "Undefined Account Code. " + trimBoth(only));
  return out;
}

// Seeks the first record of the account and side, then reads on while both still match. The
// callback must leave the Ledger table where it is, because the next skip starts from there, and a
// failing status from it ends the walk and is returned.
Status Books::postingsOnSide(const std::string& party, char side, const std::function<Status(const Posting&)>& each) {
  ui::AliasScope scope("Ledger");
  if (!scope) return notOpen("Ledger");
  Table& t = *scope.table();
  BAHI_TRY(t.setOrder("Act1Drcr"));
  const std::string prefix = party + std::string(1, side);
  BAHI_TRY(t.seek(Value(prefix), true));
  const int pa = t.fieldPos("ACT1"), ps = t.fieldPos("DRCR"), pb = t.fieldPos("BOOK"), pd = t.fieldPos("VDATE"),
            pn = t.fieldPos("VNO"), pm = t.fieldPos("AMOUNT");
  // One Posting is reused for all records, so a callback that needs a value later has to copy it.
  Posting p;
  while (!t.eof() && t.rawField(pa) == party && t.rawField(ps) == std::string_view(&side, 1)) {
    const std::string_view book = t.rawField(pb);
    p.book = book.empty() ? ' ' : book[0];
    p.date = t.getDate(pd);
    keyOfRaw(p.key, book, t.rawField(pd), t.rawField(pn));
    // paiseOf returns hundredths, so number "  7" arrives as 700 and is divided back to 7.
    p.no = static_cast<int>(paiseOf(t.rawField(pn)) / 100);
    p.paise = paiseOf(t.rawField(pm));
    BAHI_TRY(each(p));
    BAHI_TRY(t.skip(1));
  }
  return OkStatus();
}

}  // namespace os

// ---------------------------------------------------------------- helpers

namespace {

Decimal money(int64_t paise) { return Decimal::fromUnits(paise, 2); }

char sideOf(OsSide s) { return s == OsSide::Receivable ? 'D' : 'C'; }

// Case matters: capital and small letters are different books, and a book in neither list gets no
// bill details from billDetailOf.
bool salesType(char book) { return book == 'S' || book == 's' || book == 'T' || book == 't'; }
bool purchaseType(char book) { return book == 'P' || book == 'p' || book == 'G'; }

// The document number of the bill-wise statements: a blank, the series, a blank and the bill
// number for books S and T; the party's bill number for others (ten blanks when there is none).
std::string docNoOf(char book, const os::VoucherInfo& v) {
  // Narrower than salesType: small s and t take the party's bill number here, though billDetailOf
  // gives them the series and number.
  if (book == 'S' || book == 'T')
    return padRight(" " + padRight(v.series, 2) + " " + console::TRANSFORM(v.billNo, "99999 "), 10);
  return padRight(v.pbillNo, 10);
}

BillDetail billDetailOf(char book, Date date, const os::VoucherInfo& v) {
  // Stays as it is for a book that is neither sales nor purchase: no due date and ten blanks for
  // the bill number.
  BillDetail d{Date(), std::string(10, ' ')};
  if (!salesType(book) && !purchaseType(book)) return d;
  // The credit is in days: 1 April with 30 days falls due on 1 May.
  d.due = date + v.credit;
  d.billNo = salesType(book) ? padRight(padRight(v.series, 2) + console::TRANSFORM(v.billNo, "99999") + "   ", 10)
                             : padRight(v.pbillNo, 10);
  return d;
}

}  // namespace

// The Books lives only for this call, so nothing is kept between calls and the tables it moved are
// put back on return.
std::string OUTSTANDING_FLAG(char book, Date date, int no) {
  os::Books books;
  return books.voucher(book, date, no).flag;
}

// The code is padded to five characters, the width of a stored party code.
Decimal AS_ON_BAL(const std::string& account, Date date) { return posting::AC_CL_BAL(padRight(account, 5), date); }

BillDetail LEG_BILL_DETL(char book, Date date, int no) {
  os::Books books;
  return billDetailOf(book, date, books.voucher(book, date, no));
}

// ---------------------------------------------------------------- bill-wise

Result<std::vector<OsParty>> billwiseRows(const BillwiseOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  os::Books books;
  // Needed before the first adjustedPaise; without it every posting would look wholly open.
  BAHI_TRY(books.readAdjustments());
  BAHI_ASSIGN_OR_RETURN(std::vector<os::Party> parties, books.parties(o.side, o.party));
  const char side = sideOf(o.side);
  std::vector<OsParty> out;
  for (const os::Party& party : parties) {
    OsParty p;
    p.code = party.code;
    p.name = party.name;
    int64_t total = 0;
    BAHI_TRY(books.postingsOnSide(party.code, side, [&](const os::Posting& post) -> Status {
      if (o.asOn < post.date) return OkStatus();
      // Only what adjustments of this party settled counts against its posting: a journal that
      // settles bills of two parties is one voucher key with rows of both.
      const int64_t open = post.paise - books.adjustedPaise(post.key, party.code, o.asOn);
      // Only an exact zero is dropped, so an over-settled posting stays with a negative amount.
      // Testing this before voucher() also spares settled postings the table look-ups.
      if (open == 0) return OkStatus();
      const os::VoucherInfo& v = books.voucher(post.book, post.date, post.no);
      if (v.flag != "O") return OkStatus();
      const Date due = post.date + v.credit;
      // A posting due on the as-on date itself is kept.
      if (o.dueOnly && o.asOn < due) return OkStatus();
      OsRow r;
      r.book = post.book;
      r.date = post.date;
      r.no = post.no;
      r.docNo = docNoOf(post.book, v);
      r.amount = money(post.paise);
      r.outstanding = money(open);
      r.due = due;
      // Due 1 May and as on 11 May gives 10; before the due date the figure is negative.
      r.daysLate = o.asOn - due;
      total += open;
      p.rows.push_back(std::move(r));
      return OkStatus();
    }));
    p.total = money(total);
    // A party is added even when no posting is open, with no rows and a total of zero.
    out.push_back(std::move(p));
  }
  return out;
}

// ---------------------------------------------------------------- first in, first out

Result<std::vector<FifoParty>> fifoRows(const FifoOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  os::Books books;
  // A party picked by name is taken whatever its group.
  BAHI_ASSIGN_OR_RETURN(std::vector<os::Party> parties, books.parties(o.side, o.party, false));
  const char side = sideOf(o.side);
  const bool payable = o.side == OsSide::Payable;
  const Date yearStart = S().OCOMPANY.XFYFROM;
  std::vector<FifoParty> out;
  for (const os::Party& party : parties) {
    Decimal balance = AS_ON_BAL(party.code, o.asOn).rescaled(2);
    // Turns the sign for payables, so that on both sides a balance of the expected kind is
    // positive and compares with the posting amounts.
    if (payable) balance = -balance;
    if (balance.isZero()) continue;
    FifoParty p;
    p.code = party.code;
    p.name = party.name;
    p.phones = party.phones;
    std::vector<FifoRow> newestFirst;
    Decimal remaining = balance;
    {
      ui::AliasScope scope("Ledger");
      if (!scope) return os::Books::notOpenStatus("Ledger");
      Table& t = *scope.table();
      BAHI_TRY(t.setOrder("Act1"));
      // The last posting dated on or before the as-on date, then backwards.
      BAHI_TRY(t.seek(Value(party.code + (o.asOn + 1).dtos()), true));
      BAHI_TRY(t.eof() ? t.goBottom() : t.skip(-1));
      const int pa = t.fieldPos("ACT1"), ps = t.fieldPos("DRCR"), pb = t.fieldPos("BOOK"), pd = t.fieldPos("VDATE"),
                pn = t.fieldPos("VNO"), pm = t.fieldPos("AMOUNT");
      while (!t.bof() && !t.eof() && t.rawField(pa) == party.code && !remaining.isZero()) {
        // Postings of the other side are passed over, since the balance already contains them.
        if (t.rawField(ps) == std::string_view(&side, 1)) {
          FifoRow r;
          const std::string_view book = t.rawField(pb);
          r.book = book.empty() ? ' ' : book[0];
          r.date = t.getDate(pd);
          r.no = static_cast<int>(t.getNum(pn).truncated());
          r.amount = t.getNum(pm).rescaled(2);
          newestFirst.push_back(std::move(r));
          // The reference holds only until the next push_back, so it must not outlive this turn of
          // the loop.
          FifoRow& row = newestFirst.back();
          row.outstanding = std::min(row.amount, remaining);
          // The posting that exceeds what remains takes the rest and ends the walk; otherwise its
          // whole amount is used up.
          remaining = row.amount > remaining ? Decimal::fromUnits(0, 2) : remaining - row.amount;
        }
        const uint32_t at = t.recNo();
        BAHI_TRY(t.skip(-1));
        if (t.recNo() == at) break;  // the first record of the table
      }
    }
    // What the postings do not take is the opening balance's.
    if (!remaining.isZero()) {
      FifoRow r;
      r.date = r.due = yearStart;
      r.billNo = "Op.Bal.   ";
      r.amount = (payable ? -party.opening : party.opening).rescaled(2);
      // Never more than the opening balance itself: with 100 remaining and an opening of 80 the
      // row shows 80. Added last, the row comes first once the list is turned round.
      r.outstanding = std::min(r.amount, remaining);
      newestFirst.push_back(std::move(r));
    }
    // Turns the list to oldest first and fills in the bill details, after the Ledger walk is
    // finished.
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
      FifoRow r = *it;
      // A book of 0 marks the opening balance row, which has no voucher to look up and no credit
      // days.
      if (r.book != 0) {
        const os::VoucherInfo& v = books.voucher(r.book, r.date, r.no);
        const BillDetail d = billDetailOf(r.book, r.date, v);
        r.due = d.due;
        r.billNo = d.billNo;
        // Days since the posting less the credit days: 40 days with 30 of credit gives 10, and a
        // negative figure is not yet due.
        r.overDue = (o.asOn - r.date) - v.credit;
      } else {
        r.overDue = o.asOn - r.date;
      }
      p.amountTotal += r.amount;
      p.outstandingTotal += r.outstanding;
      p.rows.push_back(std::move(r));
    }
    p.amountTotal = p.amountTotal.rescaled(2);
    p.outstandingTotal = p.outstandingTotal.rescaled(2);
    out.push_back(std::move(p));
  }
  return out;
}

// ---------------------------------------------------------------- bills of a period

Result<std::vector<BillOsRow>> billOsRows(const BillOsOptions& o) {
  posting::SavesPaused still;
  BAHI_TRY(still.hold());
  os::Books books;
  BAHI_TRY(books.readAdjustments());
  // The books of each side, matched by exact letter: small p and g stand with the receivables,
  // small s and t with the payables.
  const std::string books4 = o.side == OsSide::Receivable ? "STpg" : "PstG";
  const TCompany& c = S().OCOMPANY;
  std::vector<std::string> chosen;
  // Padded to the stored width, since the codes are compared whole with Acmast and PSTrn.
  for (const std::string& code : o.parties) chosen.push_back(padRight(code, 5));
  // The parties' names and groups, by code.
  std::unordered_map<std::string, std::pair<std::string, std::string>> accounts;
  {
    ui::AliasScope scope("Acmast");
    if (!scope) return os::Books::notOpenStatus("Acmast");
    Table& t = *scope.table();
    BAHI_TRY(t.setOrder(""));
    BAHI_TRY(t.goTop());
    while (!t.eof()) {
      // All accounts are loaded at once, so the walk over the bills needs no seek in Acmast for
      // each.
      accounts[t.getStr("ACCODE")] = {t.getStr("ACNAME"), t.getStr("GRPNO")};
      BAHI_TRY(t.skip(1));
    }
  }
  // One unknown code fails the whole call before any bill is read.
  for (const std::string& code : chosen)
    if (!accounts.count(code)) return Status(Code::Invalid, "Undefined Account Code. " + trimBoth(code));
  std::vector<BillOsRow> out;
  // Books::voucher must not be called during this walk: it would set PSTrn to another order and
  // move it. The credit days and bill numbers are read from the current record instead.
  ui::AliasScope scope("PSTrn");
  if (!scope) return os::Books::notOpenStatus("PSTrn");
  Table& t = *scope.table();
  BAHI_TRY(t.setOrder("VDate"));
  BAHI_TRY(t.seek(Value(o.from.dtos()), true));
  const int pb = t.fieldPos("BOOK"), pd = t.fieldPos("VDATE"), pn = t.fieldPos("VNO"), pa = t.fieldPos("ACCODE"),
            pt = t.fieldPos("TOTAMT"), pc = t.fieldPos("CREDIT"), ps = t.fieldPos("BILLSERIES"), pnum = t.fieldPos("BILLNO"),
            pp = t.fieldPos("PBILLNO");
  std::string key;
  while (!t.eof()) {
    const Date date = t.getDate(pd);
    // The table is in date order, so the first later date ends the walk.
    if (o.to < date) break;
    const std::string_view bookText = t.rawField(pb);
    const char book = bookText.empty() ? ' ' : bookText[0];
    // Undated records are left out explicitly, since an empty starting date would otherwise let
    // them in.
    if (books4.find(book) != std::string::npos && !date.empty() && !(date < o.from)) {
      const std::string party(t.rawField(pa));
      auto acc = accounts.find(party);
      // A party missing from Acmast has an empty group, which never matches the cash group, so its
      // bill is still listed, with forty blanks for the name.
      const std::string group = acc == accounts.end() ? std::string() : acc->second.second;
      const bool wanted = chosen.empty() || std::find(chosen.begin(), chosen.end(), party) != chosen.end();
      if (wanted && !sameGroup(group, c.XCASH)) {
        keyOfRaw(key, bookText, t.rawField(pd), t.rawField(pn));
        // The bill's own total is used, not a ledger posting, less what adjustments of this same
        // party settled by the as-on date.
        const int64_t open = paiseOf(t.rawField(pt)) - books.adjustedPaise(key, party, o.asOn);
        if (open != 0) {
          BillOsRow r;
          r.date = date;
          if (book == 'S' || book == 'T' || book == 's' || book == 't' || book == 'g')
            r.billNo = std::string(book == 'S' || book == 's' ? "R" : "T") + " " + padRight(t.getStr(ps), 2) + " " +
                       console::TRANSFORM(t.getNum(pnum).truncated(), "99999 ");
          else
            r.billNo = padRight(t.getStr(pp).substr(0, 11), 11);
          r.party = acc == accounts.end() ? std::string(40, ' ') : acc->second.first;
          r.outstanding = money(open);
          r.due = date + static_cast<int>(t.getNum(pc).truncated());
          out.push_back(std::move(r));
        }
      }
    }
    BAHI_TRY(t.skip(1));
  }
  return out;
}

}  // namespace bahi::reports
