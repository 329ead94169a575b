#include "yearend/bring_forward.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "posting/opening_bills.h"
#include "posting/posting.h"
#include "posting/recompute.h"
#include "session/session.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "store/params.h"
#include "store/retry.h"
#include "console/toolkit.h"
#include "shell/selection.h"
#include "ui/messages.h"
#include "store/books_alone.h"

namespace bahi::yearend {

using engine::Table;
using engine::Value;

namespace {

using Fields = std::vector<std::pair<std::string, Value>>;

bool askRetry() { return posting::postingUi().retryLock(); }

// A code as the masters store it: a number right-aligned in `width` positions.
std::string alignedCode(const std::string& code, size_t width) {
  std::string t = trimBoth(code);
  return t.size() >= width ? t : std::string(width - t.size(), ' ') + t;
}

// The number a code holds; -1 when it holds something else.
long long codeNumber(const std::string& code) {
  const std::string t = trimBoth(code);
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  return std::stoll(t);
}

// The earlier year's table, read only: another copy may be working in that year.
Result<std::unique_ptr<Table>> openSource(const char* prefix, int code) {
  engine::OpenOptions ro;
  ro.readOnly = true;
  ro.openIndex = false;
  return Table::open(companyFilePath(prefix, code), ro);
}

// Every live record of a table as (field, value) pairs, in file order.
Result<std::vector<Fields>> readRecords(Table& t) {
  std::vector<Fields> out;
  BAHI_TRY(t.goTop());
  while (!t.eof()) {
    Fields f;
    for (int i = 1; i <= t.fieldCount(); ++i) {
      BAHI_ASSIGN_OR_RETURN(Value v, t.get(i));
      f.push_back({t.field(i).name, std::move(v)});
    }
    out.push_back(std::move(f));
    BAHI_TRY(t.skip(1));
  }
  return out;
}

const Value* valueOf(const Fields& f, const std::string& name) {
  for (const auto& [n, v] : f)
    if (n == name) return &v;
  return nullptr;
}
std::string textOf(const Fields& f, const std::string& name) {
  const Value* v = valueOf(f, name);
  return v && v->type() == 'C' ? v->str() : std::string();
}
Decimal numberOf(const Fields& f, const std::string& name) {
  const Value* v = valueOf(f, name);
  return v && v->type() == 'N' ? v->num() : Decimal::fromUnits(0, 2);
}

// Writes fields into a record under its lock; fields the table lacks are left out.
Status putFields(Table& t, const Fields& fields) {
  for (const auto& [name, value] : fields)
    if (t.fieldPos(name)) BAHI_TRY(t.put(name, value));
  return OkStatus();
}
Status writeRecord(Table& t, uint32_t recno, const Fields& fields) {
  BAHI_TRY(lockRecordWithRetry(t, recno, askRetry));
  Status st = t.goTo(recno);
  if (st.ok()) st = putFields(t, fields);
  const Status unlocked = t.unlockRecord(recno);
  BAHI_TRY(st);
  return unlocked;
}
Status appendRecord(Table& t, const Fields& fields) {
  BAHI_TRY(appendWithRetry(t, askRetry));
  const uint32_t recno = t.recNo();
  Status st = putFields(t, fields);
  const Status unlocked = t.unlockRecord(recno);
  BAHI_TRY(st);
  return unlocked;
}

Table* target(const char* alias) { return S().ws().area(alias); }
Status notOpen(const char* alias) { return Status(Code::Invalid, std::string("the company's table ") + alias + " is not open"); }

// One master carried by name: the record of the same name is changed, or one is added under the
// source's code (or, when that code is taken, the highest code plus one).
struct MasterSpec {
  const char* prefix;
  const char* alias;
  const char* codeField;
  size_t codeWidth;
  const char* nameField;
  std::vector<const char*> copied;
};
// What else a source record sets in its target record.
using Extra = std::function<void(const Fields& source, Fields& out)>;

struct MasterCount {
  size_t added = 0, updated = 0;
  std::map<std::string, std::string> codes;  // source code -> code in the open company
};

Result<MasterCount> carryMaster(int source, const MasterSpec& master, const Extra& extra) {
  Table* t = target(master.alias);
  if (!t) return notOpen(master.alias);
  BAHI_ASSIGN_OR_RETURN(auto src, openSource(master.prefix, source));
  BAHI_ASSIGN_OR_RETURN(std::vector<Fields> records, readRecords(*src));
  std::stable_sort(records.begin(), records.end(), [&](const Fields& a, const Fields& b) {
    return alignedCode(textOf(a, master.codeField), master.codeWidth) < alignedCode(textOf(b, master.codeField), master.codeWidth);
  });

  // The open company's records by name, its codes and the highest of them.
  std::unordered_map<std::string, uint32_t> byName;
  std::set<std::string> codes;
  long long highest = 0;
  BAHI_TRY(t->setOrder(""));
  BAHI_TRY(t->goTop());
  while (!t->eof()) {
    byName.try_emplace(trimRight(t->getStr(master.nameField)), t->recNo());
    const std::string code = t->getStr(master.codeField);
    codes.insert(code);
    highest = std::max(highest, codeNumber(code));
    BAHI_TRY(t->skip(1));
  }

  MasterCount count;
  const long long limit = master.codeWidth >= 5 ? 99999 : 9999;
  for (const Fields& r : records) {
    Fields out;
    for (const char* name : master.copied)
      if (const Value* v = valueOf(r, name)) out.push_back({name, *v});
    if (extra) extra(r, out);
    const std::string sourceCode = alignedCode(textOf(r, master.codeField), master.codeWidth);
    const std::string name = trimRight(textOf(r, master.nameField));
    if (auto found = byName.find(name); found != byName.end()) {
      BAHI_TRY(writeRecord(*t, found->second, out));
      BAHI_TRY(t->goTo(found->second));
      count.codes[sourceCode] = t->getStr(master.codeField);
      ++count.updated;
      continue;
    }
    std::string code = sourceCode;
    if (trimBoth(code).empty() || codes.count(code)) {
      if (highest + 1 > limit)
        return Status(Code::Overflow, std::string("No Code Left For ") + trimRight(name) + " In " + master.alias +
                                          " (the last is " + std::to_string(limit) + ")");
      code = alignedCode(std::to_string(highest + 1), master.codeWidth);
    }
    codes.insert(code);
    highest = std::max(highest, codeNumber(code));
    out.insert(out.begin(), {master.codeField, Value(code)});
    BAHI_TRY(appendRecord(*t, out));
    byName.emplace(name, t->recNo());
    count.codes[sourceCode] = code;
    ++count.added;
  }
  BAHI_TRY(t->commit());
  return count;
}

// Sets a numeric field of every record to zero.
Status zeroField(const char* alias, const char* field) {
  Table* t = target(alias);
  if (!t) return notOpen(alias);
  BAHI_TRY(t->setOrder(""));
  BAHI_TRY(t->goTop());
  std::vector<uint32_t> records;
  while (!t->eof()) {
    if (!t->getNum(field).isZero()) records.push_back(t->recNo());
    BAHI_TRY(t->skip(1));
  }
  for (uint32_t r : records) BAHI_TRY(writeRecord(*t, r, {{field, Value(Decimal::fromUnits(0, 2))}}));
  return OkStatus();
}

// The open company's table emptied and filled with every record of the earlier year's.
Status replaceTable(const char* prefix, int source) {
  auto& ws = S().ws();
  const TableSpec* entry = findTable(prefix);
  const int code = S().OCOMPANY.XCMPCODE;
  if (ws.area(entry->alias)) BAHI_TRY(ws.closeArea(entry->alias));
  Status st = [&]() -> Status {
    engine::OpenOptions exclusive;
    exclusive.shared = false;
    BAHI_ASSIGN_OR_RETURN(auto t, Table::open(companyFilePath(prefix, code), exclusive));
    BAHI_ASSIGN_OR_RETURN(auto src, openSource(prefix, source));
    BAHI_TRY(t->zap());
    BAHI_TRY(t->appendFrom(*src));
    BAHI_TRY(t->commit());
    return t->close();
  }();
  const Status reopened = OPEN_(prefix, code);
  BAHI_TRY(st);
  return reopened;
}

Status carrySetup(int source) {
  const TCompany& c = S().OCOMPANY;
  const int code = c.XCMPCODE;
  const Date from = c.XFYFROM, to = c.XFYTO;
  BAHI_ASSIGN_OR_RETURN(SettingsFile earlier, readSettingsFile(paramFilePath(source)));
  BAHI_TRY(updateSettingsFile(paramFilePath(code), [&](SettingsFile& f) {
    f = earlier;
    // The copy describes this year: its own code and period.
    f.set("Main", "Company Code", std::to_string(code));
    f.set("Main", "F.Y. From", settingsDate(from));
    f.set("Main", "F.Y. To", settingsDate(to));
  }));
  return GET_PARAM();
}

// ---- open bills
//
// A large business carries hundreds of thousands of open bills. The four tables they go into are
// worked on exclusively (the company lock keeps everybody else out): appends and index changes
// then gather in memory and reach the disk in large writes. The earlier year's rows are judged by
// their stored text and copied field by field, never held all at once.

// A voucher's key as its rows store it: book, date (yyyymmdd) and number (three positions).
std::string rawKey(const Table& t, int book, int date, int no) {
  std::string key(t.rawField(book));
  key.append(t.rawField(date)).append(t.rawField(no));
  return key;
}

// Whether a stored number is other than zero (it holds a digit other than 0).
bool nonZero(std::string_view number) { return number.find_first_of("123456789") != std::string_view::npos; }

// Copies the current record of one table into a new record of another, field by field by name
// (and type); account fields get the open company's code of the same account.
class RowCopier {
 public:
  RowCopier(Table& from, Table& to, const std::map<std::string, std::string>& accounts,
            std::initializer_list<const char*> accountFields, std::vector<std::pair<const char*, Value>> fixed = {})
      : from_(from), to_(to), accounts_(accounts) {
    for (int i = 1; i <= to.fieldCount(); ++i) {
      const int j = from.fieldPos(to.field(i).name);
      if (!j || from.field(j).type != to.field(i).type) continue;
      bool account = false;
      for (const char* f : accountFields) account = account || to.field(i).name == f;
      fields_.push_back({i, j, account});
    }
    for (auto& [name, value] : fixed)
      if (const int i = to.fieldPos(name)) fixed_.push_back({i, std::move(value)});
  }
  Status copy() {
    BAHI_TRY(to_.append());
    for (const Field& f : fields_) {
      BAHI_ASSIGN_OR_RETURN(Value v, from_.get(f.from));
      if (f.account && v.type() == 'C')
        if (auto m = accounts_.find(v.str()); m != accounts_.end()) v = Value(m->second);
      BAHI_TRY(to_.put(f.to, v));
    }
    for (const auto& [i, v] : fixed_) BAHI_TRY(to_.put(i, v));
    return to_.flush();
  }

 private:
  struct Field {
    int to, from;
    bool account;
  };
  Table& from_;
  Table& to_;
  const std::map<std::string, std::string>& accounts_;
  std::vector<Field> fields_;
  std::vector<std::pair<int, Value>> fixed_;
};

// Marks deleted the records dated before the year (for adjustments: both dates).
Status removeBeforeYear(Table& t, const char* dateField, const char* otherDate = nullptr) {
  const std::string first = S().OCOMPANY.XFYFROM.dtos();
  const int pd = t.fieldPos(dateField), po = otherDate ? t.fieldPos(otherDate) : 0;
  auto before = [&](int pos) {
    std::string_view d = t.rawField(pos);
    return d.find_first_not_of(' ') != std::string_view::npos && d < std::string_view(first);
  };
  std::vector<uint32_t> records;
  BAHI_TRY(t.setOrder(""));
  BAHI_TRY(t.goTop());
  while (!t.eof()) {
    if (before(pd) && (!po || before(po))) records.push_back(t.recNo());
    BAHI_TRY(t.skip(1));
  }
  for (uint32_t r : records) {
    BAHI_TRY(t.goTo(r));
    BAHI_TRY(t.remove());
  }
  return OkStatus();
}

// Account codes of the earlier year -> the open company's account of the same name (a code
// without such an account stays).
Result<std::map<std::string, std::string>> accountMapping(int source) {
  std::map<std::string, std::string> map;
  Table* ac = target("Acmast");
  if (!ac) return notOpen("Acmast");
  std::unordered_map<std::string, std::string> byName;
  BAHI_TRY(ac->setOrder(""));
  BAHI_TRY(ac->goTop());
  while (!ac->eof()) {
    byName.try_emplace(trimRight(ac->getStr("ACNAME")), ac->getStr("ACCODE"));
    BAHI_TRY(ac->skip(1));
  }
  BAHI_ASSIGN_OR_RETURN(auto src, openSource("ACMST", source));
  BAHI_TRY(src->goTop());
  while (!src->eof()) {
    if (auto f = byName.find(trimRight(src->getStr("ACNAME"))); f != byName.end()) map.emplace(src->getStr("ACCODE"), f->second);
    BAHI_TRY(src->skip(1));
  }
  return map;
}

// The earlier year's accounts of the debtors' and creditors' groups (as the opening-bill utility
// takes them), by code as stored.
Result<std::unordered_set<std::string>> partyAccounts(int source) {
  const TCompany& c = S().OCOMPANY;
  std::set<std::string> groups;
  for (const std::string& g : {c.XDEBIT, c.XCREDIT1, c.XCREDIT2})
    if (!trimBoth(g).empty()) groups.insert(trimBoth(g));
  std::unordered_set<std::string> parties;
  BAHI_ASSIGN_OR_RETURN(auto src, openSource("ACMST", source));
  BAHI_TRY(src->goTop());
  while (!src->eof()) {
    if (groups.count(trimBoth(src->getStr("GRPNO")))) parties.insert(src->getStr("ACCODE"));
    BAHI_TRY(src->skip(1));
  }
  return parties;
}

Result<size_t> carryBills(int source, Table& led, Table& pst, Table& rpd, Table& bil) {
  BAHI_ASSIGN_OR_RETURN(const auto map, accountMapping(source));
  BAHI_ASSIGN_OR_RETURN(const auto parties, partyAccounts(source));
  // What the open company holds from before its year goes: it is replaced by what is carried.
  // Adjustments made in this year against carried bills stay, and apply to the bills carried again.
  BAHI_TRY(removeBeforeYear(led, "VDATE"));
  BAHI_TRY(removeBeforeYear(pst, "VDATE"));
  BAHI_TRY(removeBeforeYear(rpd, "VDATE"));
  BAHI_TRY(removeBeforeYear(bil, "DVDATE", "CVDATE"));

  // The open postings of debtors and creditors, and the vouchers they belong to.
  std::unordered_set<std::string> vouchers, postingKeys;
  size_t carried = 0;
  {
    BAHI_ASSIGN_OR_RETURN(auto from, openSource("LEGER", source));
    RowCopier copier(*from, led, map, {"ACT1", "ACT2"});
    const int pb = from->fieldPos("BOOK"), pd = from->fieldPos("VDATE"), pn = from->fieldPos("VNO"), pa = from->fieldPos("ACT1"),
              pl = from->fieldPos("BALAMT");
    std::string account;
    BAHI_TRY(from->goTop());
    while (!from->eof()) {
      if (nonZero(from->rawField(pl)) && parties.count(account.assign(from->rawField(pa)))) {
        const std::string key = rawKey(*from, pb, pd, pn);
        vouchers.insert(key);
        postingKeys.insert(key + account);
        BAHI_TRY(copier.copy());
        ++carried;
      }
      BAHI_TRY(from->skip(1));
    }
  }
  // The bills and voucher lines of those vouchers; the adjustments made against those postings.
  auto carry = [&](const char* prefix, Table& to, std::initializer_list<const char*> accounts,
                   std::vector<std::pair<const char*, Value>> fixed, const std::function<bool(Table&)>& belongs) -> Status {
    BAHI_ASSIGN_OR_RETURN(auto from, openSource(prefix, source));
    RowCopier copier(*from, to, map, accounts, std::move(fixed));
    BAHI_TRY(from->goTop());
    while (!from->eof()) {
      if (belongs(*from)) BAHI_TRY(copier.copy());
      BAHI_TRY(from->skip(1));
    }
    return OkStatus();
  };
  auto ofCarriedVoucher = [&](Table& t) {
    return vouchers.count(rawKey(t, t.fieldPos("BOOK"), t.fieldPos("VDATE"), t.fieldPos("VNO"))) > 0;
  };
  // Bills are marked as brought forward, as the opening bills are: no bill number of this year
  // clashes with them.
  BAHI_TRY(carry("PSTRN", pst,
                 {"ACCODE", "PSACC", "PRTAXACC", "TAXACC", "POTAXACC", "LABRACC", "OTHERACC", "SERTAXACC", "SERCESSACC"},
                 {{"BILLSERIES", Value(std::string(1, posting::kBroughtForward))}}, ofCarriedVoucher));
  BAHI_TRY(carry("RPDEE", rpd, {"ACCODE", "BANKCASH"}, {}, ofCarriedVoucher));
  std::string key;
  BAHI_TRY(carry("BILSL", bil, {"ACCODE"}, {}, [&](Table& t) {
    const std::string_view account = t.rawField(t.fieldPos("ACCODE"));
    key = rawKey(t, t.fieldPos("DBOOK"), t.fieldPos("DVDATE"), t.fieldPos("DVNO"));
    if (postingKeys.count(key.append(account))) return true;
    key = rawKey(t, t.fieldPos("CBOOK"), t.fieldPos("CVDATE"), t.fieldPos("CVNO"));
    return postingKeys.count(key.append(account)) > 0;
  }));
  return carried;
}

Result<size_t> carryOpenBills(int source) {
  auto& ws = S().ws();
  const int code = S().OCOMPANY.XCMPCODE;
  static const char* const kTables[] = {"LEGER", "PSTRN", "RPDEE", "BILSL"};
  std::vector<std::unique_ptr<Table>> tables;
  Result<size_t> carried = Status(Code::Invalid, "not begun");
  Status st;
  for (const char* prefix : kTables) {
    const TableSpec* entry = findTable(prefix);
    if (ws.area(entry->alias)) st = ws.closeArea(entry->alias);
    if (!st.ok()) break;
    // Keeping seven tags of a few hundred thousand new rows up to date row by row took four times
    // as long as building them afresh. The index goes first, so that a run cut short leaves a
    // table without an index (rebuilt at the next opening), never one with a stale index.
    const std::string path = companyFilePath(prefix, code);
    if (auto cdx = engine::findCompanion(path, ".CDX"); cdx && ::unlink(cdx->c_str()) != 0) {
      st = Status(Code::Io, engine::baseName(*cdx) + ": cannot remove: " + std::strerror(errno));
      break;
    }
    engine::OpenOptions exclusive;
    exclusive.shared = false;
    exclusive.openIndex = false;
    auto t = Table::open(path, exclusive);
    if (!t.ok()) {
      st = t.status();
      break;
    }
    tables.push_back(std::move(*t));
  }
  if (st.ok()) {
    carried = carryBills(source, *tables[0], *tables[1], *tables[2], *tables[3]);
    st = carried.status();
  }
  for (auto& t : tables) {
    Status committed = t->commit();
    if (committed.ok()) committed = t->close();
    if (st.ok() && !committed.ok()) st = committed;
  }
  // The rows removed go, and the tags are built from what the tables hold now.
  for (const char* prefix : kTables)
    if (Status indexed = INDEX_(prefix, code); st.ok() && !indexed.ok()) st = indexed;
  for (const char* prefix : kTables)
    if (Status reopened = OPEN_(prefix, code); st.ok() && !reopened.ok()) st = reopened;
  BAHI_TRY(st);
  return carried;
}

}  // namespace

Result<std::vector<EarlierYear>> earlierYears() {
  const TCompany& c = S().OCOMPANY;
  engine::OpenOptions ro;
  ro.readOnly = true;
  ro.openIndex = false;
  BAHI_ASSIGN_OR_RETURN(auto list, Table::open(S().path("COFILE.DBF"), ro));
  std::vector<EarlierYear> years;
  BAHI_TRY(list->goTop());
  while (!list->eof()) {
    const int code = static_cast<int>(list->getNum("CMPCODE").truncated());
    const Date from = list->getDate("FYFROM");
    if (trimRight(list->getStr("CMPNAME")) == trimRight(c.XCONAME) && code != c.XCMPCODE && !from.empty() && from < c.XFYFROM)
      years.push_back({code, from, list->getDate("FYTO"), list->getStr("CMPNAME")});
    BAHI_TRY(list->skip(1));
  }
  std::stable_sort(years.begin(), years.end(), [](const EarlierYear& a, const EarlierYear& b) { return a.from > b.from; });
  return years;
}

Result<CarryResult> bringForward(int source, const CarryOptions& o, const std::function<void(const std::string&)>& stage) {
  auto say = [&](const char* what) {
    if (stage) stage(what);
  };
  CarryResult r;
  if (source == S().OCOMPANY.XCMPCODE) return Status(Code::Invalid, "A Year Cannot Be Brought Forward Into Itself");
  if (o.setup) BAHI_TRY(carrySetup(source));
  if (o.groups) BAHI_TRY(replaceTable("GROUP", source));
  if (o.accounts) {
    say("Processing Account Master");
    BAHI_TRY(zeroField("Acmast", "YROPBAL"));
    BAHI_ASSIGN_OR_RETURN(
        MasterCount n,
        carryMaster(source,
                    {"ACMST", "Acmast", "ACCODE", 5, "ACNAME",
                     {"ACNAME", "AREACODE", "GRPNO", "ADD1", "ADD2", "CITY", "TELE1", "TELE2", "TELE3", "MOBILE", "EMAIL",
                      "ST_VATNO", "ST_VATDT", "CSTNO", "CSTDT", "PAN", "SERTAXNO", "SALFLAG", "SALRETFLAG", "PURFLAG", "RATE"}},
                    [](const Fields& src, Fields& out) {
                      const Decimal closing = numberOf(src, "CURBAL");
                      out.push_back({"PREYRBAL", Value(closing)});
                      // Balance-sheet accounts open with the closing balance; income, expense and
                      // trading accounts start from nothing.
                      if (trimBoth(textOf(src, "GRPNO")) < "3") {
                        out.push_back({"YROPBAL", Value(closing)});
                        out.push_back({"CURBAL", Value(closing)});
                      }
                    }));
    r.accountsAdded = n.added;
    r.accountsUpdated = n.updated;
  }
  if (o.items) {
    say("Processing Item Master");
    BAHI_TRY(zeroField("Item", "OPQTY"));
    BAHI_ASSIGN_OR_RETURN(
        MasterCount n,
        carryMaster(source,
                    {"ITEM", "Item", "ITEMCODE", 5, "ITEMNAME",
                     {"ITEMNAME", "PARTCODE", "ITMGRPCODE", "UNIT", "UNIT2", "OPRATE", "CLRATE", "SALERATE", "PURCRATE"}},
                    [](const Fields& src, Fields& out) {
                      if (const Value* q = valueOf(src, "CLQTY")) {
                        out.push_back({"OPQTY", *q});
                        out.push_back({"CLQTY", *q});
                      }
                      // A blank tax class or HSN code leaves this year's as it is.
                      for (const char* f : {"HSNCODE", "VTAXNO", "OTAXNO"})
                        if (!trimBoth(textOf(src, f)).empty()) out.push_back({f, *valueOf(src, f)});
                    }));
    r.itemsAdded = n.added;
    r.itemsUpdated = n.updated;
  }
  if (o.itemGroups) {
    say("Processing Item Group Master");
    BAHI_TRY(carryMaster(source, {"ITGRP", "ItGrp", "ITMGRPCODE", 5, "ITMGRPNAME", {"ITMGRPNAME", "PURCHAC", "SALESAC"}}, {})
                 .status());
  }
  if (o.taxes) {
    say("Processing Tax Master");
    BAHI_TRY(carryMaster(source, {"TAX", "Tax", "TAXNO", 5, "TAXNAME", {"TAXNAME", "TAXTYPE", "TAXRATE", "FORM", "FORMNAME"}}, {})
                 .status());
  }
  if (o.godowns) {
    say("Processing Godown Master");
    BAHI_TRY(carryMaster(source, {"GODWN", "Godwn", "GODWNCODE", 4, "GODWNNAME", {"GODWNNAME"}}, {}).status());
  }
  if (o.macros) BAHI_TRY(replaceTable("MACRO", source));
  if (o.openBills) {
    say("Processing Outstanding Bills");
    BAHI_ASSIGN_OR_RETURN(r.billsCarried, carryOpenBills(source));
  }
  // The balances, stocks and group totals this year's postings make on top of the openings.
  say("Updating Balances");
  BAHI_TRY(posting::recomputeAll().status());
  BAHI_TRY(S().ws().DBCOMMITALL());
  say("");
  return r;
}

namespace {

// Whether the open company's table has any live record.
bool hasRecords(const char* alias) {
  Table* t = target(alias);
  if (!t) return false;
  engine::Table::Position at = t->position();
  bool any = t->setOrder("").ok() && t->goTop().ok() && !t->eof();
  ignoreFailure(t->setPosition(at), "only read");
  return any;
}

}  // namespace

void BFBAL() {
  using namespace console;
  Console& con = S().con();
  TCompany& c = S().OCOMPANY;
  ScreenState saved(con, 0, 0, kRows - 1, kCols - 1);
  CarryOptions o;
  // Setup and macros are offered (unticked) only where this year has its own already.
  const bool askSetup = hasRecords("Acmast"), askMacros = hasRecords("Macro");
  o.setup = !askSetup;
  o.macros = !askMacros;
  ui::DEE_SCR("Bring Forward Balance");
  if (ALERT(con, "Bring Forward Balances ?", {"No", "Yes"}, "N/W") != 2) return;

  auto years = earlierYears();
  int chosen = 0;
  std::vector<YearEntry> entries;
  if (years.ok())
    for (const EarlierYear& y : *years) entries.push_back({y.from, y.to, y.code, y.name});
  if (!entries.empty()) chosen = SEL_YEAR(entries);
  if (chosen == 0) {
    ALERT(con, years.ok() ? std::string("Company Not Available") : "Company Not Available;" + years.status().message());
    return;
  }
  const int source = entries[static_cast<size_t>(chosen - 1)].code;
  {
    GetList form(con);
    const std::string& colour = c.XCHECKCOLOR;
    if (askSetup) form.checkBox(10, 10, o.setup, "Setup.", colour);
    form.checkBox(11, 10, o.groups, "Group Master", colour);
    form.checkBox(12, 10, o.accounts, "Account Balance", colour);
    form.checkBox(13, 10, o.items, "Item Master", colour);
    form.checkBox(14, 10, o.itemGroups, "Item Group Master", colour);
    if (askMacros) form.checkBox(10, 40, o.macros, "Macro Defination", colour);
    form.checkBox(12, 40, o.godowns, "Godown Master", colour);
    form.checkBox(13, 40, o.taxes, "Tax Master", colour);
    form.checkBox(15, 40, o.openBills, "O/s. Bills", colour);
    READMODAL(form);
  }

  Result<CarryResult> done = Status(Code::Locked, kCompanyInUse);
  {
    auto alone = openBooksAlone(c.XCMPCODE);
    if (alone.ok()) {
      done = bringForward(source, o, [](const std::string& what) {
        ui::DISP_MESG(what);
        S().con().refresh();
      });
      ui::DISP_MESG("");
    } else if (alone.status().code() != Code::Locked) {
      done = alone.status();
    }
  }
  OPEN_FILES();
  if (!done.ok() && done.status().message() != kCompanyInUse)
    ALERT(con, "Balances Cannot Be Brought Forward;" + done.status().message() + ";Bring Forward Again After Putting It Right");
}

}  // namespace bahi::yearend
