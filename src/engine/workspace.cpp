/*
 * Keeps a set of open tables in numbered work areas, with two maps sharing the slot number as key:
 * one owns the tables, the other holds their aliases. Opening a table fills both and makes its
 * slot current; closing empties both. Record operations go to the table in the current slot, and
 * fail with a status when that slot is empty. The hide-deleted setting is held here and pushed to
 * the tables, so they agree on it.
 */
#include "engine/workspace.h"

#include <cctype>

#include "base/text.h"

namespace bahi::engine {

namespace {
}  // namespace

Workspace::~Workspace() { ignoreFailure(DBCLOSEALL(), "a destructor cannot report; owners close first to hear of failures"); }

// The table enters the maps only after opening and goTop both succeed, so a failure leaves the
// current area and the other tables as they were.
Result<int> Workspace::DBUSEAREA(const std::string& path, const std::string& alias, bool shared, bool readOnly) {
  netErr_ = false;
  if (alias.empty()) return Status(Code::Invalid, "an alias is needed to open " + baseName(path));
  if (SELECT(alias) != 0) return Status(Code::Invalid, "alias " + alias + " is already in use");
  OpenOptions o;
  o.shared = shared;
  o.readOnly = readOnly;
  auto t = Table::open(path, o);
  if (!t.ok()) {
    // Lets a caller tell a file held by someone else from other open failures; the reset at the
    // top stops an earlier result from lingering.
    netErr_ = t.status().code() == Code::Locked;
    return t.status();
  }
  (*t)->setHideDeleted(hideDeleted_);
  // goTop already ran under the table's own default; run it again with ours.
  BAHI_TRY((*t)->goTop());
  // Takes the lowest free number: with 1 and 3 in use, the new table gets 2.
  int slot = 1;
  while (slots_.count(slot)) ++slot;
  slots_[slot] = std::move(*t);
  aliases_[slot] = alias;
  current_ = slot;
  return slot;
}

// Ignores case. Zero can mean "not found" because tables are stored from slot 1 up.
int Workspace::SELECT(const std::string& alias) const {
  std::string u = upper(alias);
  for (const auto& [slot, name] : aliases_)
    if (upper(name) == u) return slot;
  return 0;
}

std::string Workspace::ALIAS(int slot) const {
  auto it = aliases_.find(slot == 0 ? current_ : slot);
  return it == aliases_.end() ? "" : it->second;
}

Status Workspace::DBSELECTAREA(const std::string& alias) {
  int s = SELECT(alias);
  if (s == 0) return Status(Code::NotFound, "alias " + alias + " is not open");
  current_ = s;
  return OkStatus();
}

// Zero picks the lowest free area. An empty area may be selected; current() is then null until a
// table is there.
Status Workspace::DBSELECTAREA(int slot) {
  if (slot < 0) return Status(Code::Invalid, "no work area " + std::to_string(slot));
  if (slot == 0) {
    slot = 1;
    while (slots_.count(slot)) ++slot;
  }
  current_ = slot;
  return OkStatus();
}

Table* Workspace::current() const { return area(current_); }

Table* Workspace::area(const std::string& alias) const { return area(SELECT(alias)); }

Table* Workspace::area(int slot) const {
  auto it = slots_.find(slot);
  return it == slots_.end() ? nullptr : it->second.get();
}

Status Workspace::closeArea(const std::string& alias) {
  int s = SELECT(alias);
  return s == 0 ? OkStatus() : closeArea(s);
}

// The slot and alias are released even when close() fails, so the status is the only trace of the
// failure. The current number stays unchanged.
Status Workspace::closeArea(int slot) {
  auto it = slots_.find(slot);
  if (it == slots_.end()) return OkStatus();
  Status st = it->second->close();
  slots_.erase(it);
  aliases_.erase(slot);
  return st;
}

// Carries on past failures and reports the first one. The loop ends because closeArea erases the
// slot whatever close() returns.
Status Workspace::DBCLOSEALL() {
  Status first;
  while (!slots_.empty()) {
    Status st = closeArea(slots_.begin()->first);
    if (first.ok()) first = st;
  }
  current_ = 1;
  return first;
}

Status Workspace::DBCOMMITALL() {
  std::vector<Table*> tables;
  for (auto& [slot, t] : slots_) tables.push_back(t.get());
  return Table::commitTogether(tables);
}

void Workspace::setHideDeleted(bool on) {
  hideDeleted_ = on;
  for (auto& [slot, t] : slots_) t->setHideDeleted(on);
}

AreaPosition Workspace::savePosition() const {
  AreaPosition p;
  p.slot = current_;
  p.softSeek = softSeek_;
  p.hideDeleted = hideDeleted_;
  if (Table* t = current()) p.at = t->position();
  return p;
}

// The hide-deleted setting goes back to every open table, but only the saved area's table is
// repositioned. If that area is now empty, the result is still OK.
Status Workspace::restorePosition(const AreaPosition& p) {
  softSeek_ = p.softSeek;
  setHideDeleted(p.hideDeleted);
  current_ = p.slot;
  Table* t = current();
  if (!t) return OkStatus();
  return t->setPosition(p.at);
}

Status Workspace::noArea() const {
  return Status(Code::Invalid, "no table is open in work area " + std::to_string(current_));
}

// Declares t and may return from the enclosing method, so it must stand as a statement in a braced
// body, not under an unbraced if.
#define BAHI_CUR(t)             \
  Table* t = current();         \
  if (!t) return noArea()

Status Workspace::DBGOTOP() { BAHI_CUR(t); return t->goTop(); }
Status Workspace::DBSKIP(int64_t n) { BAHI_CUR(t); return t->skip(n); }
Status Workspace::DBGOTO(uint32_t recno) { BAHI_CUR(t); return t->goTo(recno); }
Status Workspace::DBSEEK(const Value& key, bool soft, bool last) { BAHI_CUR(t); return t->seek(key, soft, last); }
Status Workspace::ORDSETFOCUS(const std::string& tag) { BAHI_CUR(t); return t->setOrder(tag); }
Status Workspace::DBAPPEND(bool releaseLocks) { BAHI_CUR(t); return t->append(releaseLocks); }
Status Workspace::DBRLOCK(uint32_t recno) { BAHI_CUR(t); return t->lockRecord(recno); }
Status Workspace::DBRLOCK() { BAHI_CUR(t); return t->lockRecord(t->recNo()); }
Status Workspace::DBDELETE() { BAHI_CUR(t); return t->remove(); }
// One failed unlock does not stop the rest; the first failure is returned.
Status Workspace::DBUNLOCKALL() {
  Status first;
  for (auto& [slot, t] : slots_) {
    Status st = t->unlockAll();
    if (first.ok()) first = st;
  }
  return first;
}

// With no table in the current area, these readers answer as for an empty one: record 0, and both
// BOF and DBEOF true, so a loop running until DBEOF ends at once.
uint32_t Workspace::RECNO() const { return current() ? current()->recNo() : 0; }
uint32_t Workspace::LASTREC() const { return current() ? current()->knownCount() : 0; }
bool Workspace::BOF() const { return current() ? current()->bof() : true; }
bool Workspace::DBEOF() const { return current() ? current()->eof() : true; }
bool Workspace::FOUND() const { return current() ? current()->found() : false; }
bool Workspace::DELETED() const { return current() ? current()->deleted() : false; }
std::string Workspace::ORDSETFOCUS() const { return current() ? current()->orderName() : ""; }
int Workspace::FIELDPOS(const std::string& name) const { return current() ? current()->fieldPos(name) : 0; }
std::string Workspace::FIELDNAME(int pos) const { return current() ? current()->fieldName(pos) : ""; }

}  // namespace bahi::engine
