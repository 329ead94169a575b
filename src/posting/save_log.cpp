#include "posting/save_log.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "engine/file.h"
#include "engine/journal_file.h"
#include "posting/posting_internal.h"
#include "posting/recompute.h"
#include "session/session.h"
#include "store/catalogue.h"
#include "store/retry.h"

namespace bahi::posting {

using engine::JournalFile;
using engine::Table;
using engine::Value;
using namespace detail;

namespace {

// A save's entry is some hundred bytes: a megabyte holds thousands of them before the log starts
// afresh, and a new company's log costs no more than that on the disk.
constexpr uint64_t kLogCapacity = 1u << 20;

// The log of the company whose tables are open, and what this copy knows of it: how far it has
// read, and the entries it saw being written by other live copies (looked at again before each
// save: their writers may have died since).
struct SaveLogPart {
  std::string path;
  std::optional<JournalFile> log;
  uint64_t tail = JournalFile::kHeaderSize;
  std::set<uint64_t> watched;
  // Number locks of the voucher tables held for the reports of this copy, and how many hold them.
  NumberLock pauseLocks[3];
  int pauses = 0;
};

SaveLogPart& part() { return S().part<SaveLogPart>(); }

Result<JournalFile*> openLog() {
  Table* l = table("Ledger");
  if (!l) return Status(Code::Invalid, "the company's tables are not open");
  const std::string path = saveLogPathFor(l->path());
  SaveLogPart& p = part();
  if (p.log && p.path == path) return &*p.log;
  p.log.reset();
  p.watched.clear();
  p.tail = JournalFile::kHeaderSize;
  BAHI_ASSIGN_OR_RETURN(JournalFile j, JournalFile::open(path, kLogCapacity));
  p.log.emplace(std::move(j));
  p.path = path;
  return &*p.log;
}

// Holds the log's mutex for a scope.
class Mutex {
 public:
  explicit Mutex(JournalFile& j) : j_(j), st_(j.lock()) {}
  ~Mutex() {
    if (st_.ok()) j_.unlock();
  }
  const Status& status() const { return st_; }

 private:
  JournalFile& j_;
  Status st_;
};

bool unfinished(JournalFile::State s) { return s == JournalFile::State::Open || s == JournalFile::State::Undoing; }

// Reads what was added since the last look (under the mutex) and sorts the unfinished entries: those
// whose writer is alive are watched; the rest (dead writer, or being rolled back) are returned.
Result<std::vector<JournalFile::Entry>> stranded(JournalFile& j, bool fromStart) {
  SaveLogPart& p = part();
  BAHI_ASSIGN_OR_RETURN(JournalFile::Scan scan, j.scan(fromStart ? JournalFile::kHeaderSize : p.tail));
  if (scan.restarted || fromStart) p.watched.clear();
  p.tail = scan.end;
  for (const auto& e : scan.entries)
    if (unfinished(e.state)) p.watched.insert(e.offset);
  std::vector<JournalFile::Entry> out;
  for (auto it = p.watched.begin(); it != p.watched.end();) {
    auto e = j.entryAt(*it);
    if (!e.ok() || !unfinished(e->state)) {
      it = p.watched.erase(it);
      continue;
    }
    if (e->state == JournalFile::State::Undoing || !j.writerAlive(e->offset)) out.push_back(std::move(*e));
    ++it;
  }
  return out;
}

std::string keyField(const std::optional<VoucherKey>& k) { return k ? k->text() : "-"; }

std::optional<VoucherKey> parseKey(const std::string& s) {
  if (s.size() != 12) return std::nullopt;
  auto d = Date::fromDtos(s.substr(1, 8));
  if (!d) return std::nullopt;
  int no = 0;
  for (char c : s.substr(9)) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return std::nullopt;
    no = no * 10 + (c - '0');
  }
  return VoucherKey{s[0], *d, no};
}

// Whether the current record of t belongs to the key (a production voucher's inputs are under 'Z'),
// and whether its key is blank (an append whose fields were never written).
struct KeyFields {
  int book = 0, date = 0, no = 0;
};

std::vector<KeyFields> keyFieldsOf(Table* t) {
  std::vector<KeyFields> out;
  for (const char* prefix : {"", "D", "C"}) {
    const std::string p = prefix;
    KeyFields f{t->fieldPos(p + "BOOK"), t->fieldPos(p + "VDATE"), t->fieldPos(p + "VNO")};
    if (f.book && f.date && f.no) out.push_back(f);
  }
  return out;
}

bool underKey(Table* t, const std::vector<KeyFields>& kf, const VoucherKey& k) {
  for (const auto& f : kf) {
    const std::string b = t->getStr(f.book);
    if (b.empty()) continue;
    const bool bookMatches = b[0] == k.book || (k.book == 'Y' && b[0] == 'Z');
    if (bookMatches && t->getDate(f.date) == k.date && t->getNum(f.no) == Decimal::fromInt(k.no)) return true;
  }
  return false;
}

bool blankKey(Table* t, const std::vector<KeyFields>& kf) {
  for (const auto& f : kf)
    if (!trimBoth(t->getStr(f.book)).empty()) return false;
  return true;
}

// Sets the deletion flag of the current record as wanted, under the record's lock.
Status setDeleted(Table* t, uint32_t recno, bool wanted) {
  BAHI_TRY(lockRecordWithRetry(*t, recno, [] { return false; }));
  Status st = t->goTo(recno);
  if (st.ok() && t->deleted() != wanted) st = wanted ? t->remove() : t->recall();
  if (st.ok()) st = t->flush();
  Status unlocked = t->unlockRecord(recno);
  BAHI_TRY(st);
  return unlocked;
}

// The rows of one table put back as they were before the save.
Status rollBackTable(const SaveIntent& in, const SaveIntent::TableMark& m, std::set<Table*>& touched) {
  Table* t = table(m.alias.c_str());
  if (!t) return Status(Code::Invalid, "the company's table " + m.alias + " is not open");
  Keep keep(t);
  BAHI_TRY(order(t, ""));
  touched.insert(t);
  const auto kf = keyFieldsOf(t);
  for (uint32_t r : m.oldRows) BAHI_TRY(setDeleted(t, r, false));
  BAHI_ASSIGN_OR_RETURN(const uint32_t last, t->lastRec());
  for (uint32_t r = m.count + 1; r <= last; ++r) {
    BAHI_TRY(t->goTo(r));
    if (t->deleted()) continue;
    if (std::find(m.oldRows.begin(), m.oldRows.end(), r) != m.oldRows.end()) continue;
    const bool ours = blankKey(t, kf) || (in.key && underKey(t, kf, *in.key)) || (in.old && underKey(t, kf, *in.old));
    if (ours) BAHI_TRY(setDeleted(t, r, true));
  }
  // A write that stopped halfway may have left these records' keys out of the index or under
  // what the record held a moment before.
  std::vector<uint32_t> records = m.oldRows;
  for (uint32_t r = m.count + 1; r <= last; ++r) records.push_back(r);
  return t->repairKeys(records);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string SaveIntent::encode() const {
  std::ostringstream o;
  o << "book " << book << "\nold " << keyField(old) << "\nnew " << keyField(key) << "\n";
  for (const auto& t : tables) {
    o << "table " << t.alias << " " << t.count;
    for (uint32_t r : t.oldRows) o << " " << r;
    o << "\n";
  }
  return o.str();
}

Result<SaveIntent> SaveIntent::decode(const std::string& text) {
  SaveIntent in;
  std::istringstream is(text);
  std::string line;
  auto bad = [] { return Status(Code::Corrupt, "a save log entry that cannot be read"); };
  while (std::getline(is, line)) {
    if (line.rfind("book ", 0) == 0 && line.size() == 6) {
      in.book = line[5];
    } else if (line.rfind("old ", 0) == 0 || line.rfind("new ", 0) == 0) {
      const std::string v = line.substr(4);
      std::optional<VoucherKey> k;
      if (v != "-") {
        k = parseKey(v);
        if (!k) return bad();
      }
      (line[0] == 'o' ? in.old : in.key) = k;
    } else if (line.rfind("table ", 0) == 0) {
      std::istringstream ls(line.substr(6));
      TableMark m;
      if (!(ls >> m.alias >> m.count)) return bad();
      uint32_t r;
      while (ls >> r) m.oldRows.push_back(r);
      in.tables.push_back(std::move(m));
    } else if (!line.empty()) {
      return bad();
    }
  }
  if (!in.book) return bad();
  return in;
}

std::string saveLogPathFor(const std::string& ledgerPath) {
  // LEGERnnn.DBF -> SAVESnnn.LOG: the log is one of the company's files, named by its code.
  const std::string name = engine::baseName(ledgerPath);
  const int code = name.size() >= 8 ? std::atoi(name.substr(5, 3).c_str()) : 0;
  return engine::dirOf(ledgerPath) + "/" + tableFileName(kSaveLogPrefix, code, kSaveLogExtension);
}

Status SaveEntry::done(bool durable) {
  if (!active_) return Status(Code::Invalid, "no save entry to finish");
  SaveLogPart& p = part();
  if (!p.log) return Status(Code::Invalid, "the save log is not open");
  // The entry's own state byte needs no mutex: only its writer, holding the entry's lock byte,
  // changes it, and the log is not started afresh while an entry is unfinished.
  auto mark = [&](JournalFile::State state) { return p.log->setState(offset_, state); };
  BAHI_TRY(mark(JournalFile::State::Done));
  if (durable) {
    if (Status st = p.log->sync(); !st.ok()) {
      // Not known to be on the disk: the save is rolled back as unfinished rather than told a
      // failure and kept.
      ignoreFailure(mark(JournalFile::State::Open), "the sync's failure is the one told");
      return st;
    }
  }
  active_ = false;
  p.log->release(offset_);
  // Our own entry, finished, needs no look: the next one starts after it (an entry another copy
  // appended after it is still found there).
  if (p.tail == offset_) p.tail = end_;
  return OkStatus();
}

void SaveEntry::abandon() {
  if (!active_) return;
  active_ = false;
  SaveLogPart& p = part();
  if (p.log) p.log->release(offset_);
}

Result<bool> unfinishedSaves() {
  BAHI_ASSIGN_OR_RETURN(JournalFile * j, openLog());
  // Asked before every save: when nobody appended since the last look and no entry seen then is
  // still unfinished, the answer is known without the mutex (a writer that died since appending
  // left its entry where the look finds it).
  if (part().watched.empty() && j->quietSince(part().tail)) return false;
  Mutex m(*j);
  BAHI_TRY(m.status());
  BAHI_ASSIGN_OR_RETURN(auto left, stranded(*j, false));
  return !left.empty();
}

Result<SaveEntry*> beginSave(const SaveIntent& intent, bool durable, SaveEntry& entry) {
  BAHI_ASSIGN_OR_RETURN(JournalFile * j, openLog());
  const std::string payload = intent.encode();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      Mutex m(*j);
      BAHI_TRY(m.status());
      Result<uint64_t> off = j->append(payload);
      if (off.ok()) {
        entry.offset_ = *off;
        entry.end_ = j->end();
        entry.active_ = true;
        part().tail = *off;  // the next look reads this entry and those after it
        break;
      }
      if (off.status().code() != Code::Overflow) return off.status();
      // The log is full: it starts afresh once no entry in it is unfinished.
      BAHI_ASSIGN_OR_RETURN(JournalFile::Scan all, j->scan(JournalFile::kHeaderSize));
      const bool busy = std::any_of(all.entries.begin(), all.entries.end(),
                                    [](const JournalFile::Entry& e) { return unfinished(e.state); });
      if (!busy) {
        BAHI_TRY(j->restart());
        part().watched.clear();
        continue;
      }
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(15))
      return Status(Code::Locked, "the save log is full while other saves are unfinished");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (durable) {
    if (Status st = j->sync(); !st.ok()) {
      entry.abandon();
      return st;
    }
  }
  return &entry;
}

namespace {

// The tables whose number locks settle every book's vouchers, in the one order all who take more
// than one of them take them (so two such copies never wait for each other in a circle).
Result<std::vector<Table*>> voucherTables() {
  std::vector<Table*> vts = {table("RPDee"), table("PSTrn"), table("ItmTr")};
  for (Table* t : vts)
    if (!t) return Status(Code::Invalid, "the company's tables are not open");
  return vts;
}

}  // namespace

Status recoverInterruptedSaves() {
  BAHI_ASSIGN_OR_RETURN(JournalFile * j, openLog());
  BAHI_ASSIGN_OR_RETURN(const auto vts, voucherTables());
  for (int round = 0;; ++round) {
    std::vector<JournalFile::Entry> mine;
    bool othersAtWork = false;
    {
      Mutex m(*j);
      BAHI_TRY(m.status());
      BAHI_ASSIGN_OR_RETURN(auto left, stranded(*j, round == 0));
      for (auto& e : left) {
        // An entry being rolled back by another copy is waited for; a dead one is taken on.
        if (!j->claim(e.offset).ok()) {
          othersAtWork = true;
          continue;
        }
        // Read again now that its lock byte is ours: its writer may have marked it done and let
        // go between the look above and the claim, and a finished save is never rolled back.
        auto now = j->entryAt(e.offset);
        if (!now.ok() || !unfinished(now->state)) {
          j->release(e.offset);
          if (!now.ok()) {
            for (auto& c : mine) j->release(c.offset);
            return now.status();
          }
          continue;
        }
        if (Status st = j->setState(e.offset, JournalFile::State::Undoing); !st.ok()) {
          j->release(e.offset);
          for (auto& c : mine) j->release(c.offset);
          return st;
        }
        mine.push_back(std::move(e));
      }
    }
    if (mine.empty()) {
      if (!othersAtWork) return OkStatus();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    auto releaseAll = [&] {
      for (auto& c : mine) j->release(c.offset);
    };
    // No save of any book is halfway while rows are put back and balances worked out again.
    NumberLock locks[3];
    for (int i = 0; i < 3; ++i)
      if (Status st = locks[i].acquire(vts[i]); !st.ok()) {
        releaseAll();
        return st;
      }
    std::set<Table*> touched;
    Status st;
    for (const auto& e : mine) {
      auto in = SaveIntent::decode(e.payload);
      if (!in.ok()) {
        st = in.status();
        break;
      }
      for (const auto& t : in->tables) {
        st = rollBackTable(*in, t, touched);
        if (!st.ok()) break;
      }
      if (!st.ok()) break;
    }
    // An index written halfway when its writer died is found here rather than by the next reader.
    for (Table* t : touched) {
      if (!st.ok()) break;
      if (Status checked = t->check(); !checked.ok())
        st = Status(Code::Corrupt, "File " + t->fileName() + ": " + checked.message() +
                                       ";Its Index Must Be Rebuilt: Run Re_index");
    }
    if (st.ok()) st = recomputeAll().status();
    if (st.ok()) {
      Mutex m(*j);
      st = m.status();
      for (const auto& e : mine)
        if (st.ok()) st = j->setState(e.offset, JournalFile::State::Undone);
    }
    if (st.ok()) st = j->sync();
    releaseAll();
    BAHI_TRY(st);
  }
}

SavesPaused::~SavesPaused() { release(); }

Status SavesPaused::hold() {
  if (held_) return OkStatus();
  SaveLogPart& p = part();
  if (p.pauses == 0) {
    BAHI_ASSIGN_OR_RETURN(auto vts, voucherTables());
    auto releaseAll = [&] {
      for (auto& l : p.pauseLocks) l.release();
    };
    for (;;) {
      for (size_t i = 0; i < vts.size(); ++i)
        if (Status st = p.pauseLocks[i].acquire(vts[i]); !st.ok()) {
          releaseAll();
          return st;
        }
      Result<bool> left = unfinishedSaves();
      if (!left.ok()) {
        releaseAll();
        return left.status();
      }
      if (!*left) break;
      // A save left halfway by a copy that died is rolled back before anything is read.
      releaseAll();
      BAHI_TRY(recoverInterruptedSaves());
    }
  }
  ++p.pauses;
  held_ = true;
  return OkStatus();
}

void SavesPaused::release() {
  if (!held_) return;
  held_ = false;
  SaveLogPart& p = part();
  if (--p.pauses == 0)
    for (auto& l : p.pauseLocks) l.release();
}

void closeSaveLog() {
  SaveLogPart& p = part();
  if (p.log) ignoreFailure(p.log->close(), "closing the log only lets go of its locks");
  p.log.reset();
  p.watched.clear();
  p.tail = JournalFile::kHeaderSize;
}

}  // namespace bahi::posting
