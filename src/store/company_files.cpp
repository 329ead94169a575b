#include "store/company_files.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "base/text.h"
#include "console/toolkit.h"
#include "engine/journal_file.h"
#include "store/catalogue.h"
#include "store/params.h"
#include "session/session.h"

namespace bahi {

using engine::OpenOptions;
using engine::Table;
using engine::TagDef;

namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A file of the working directory whatever the case of its name (GROUP.DBF may be Group.dbf).
std::optional<std::string> findInDir(const std::string& name) {
  std::string exact = S().path(name);
  if (exists(exact)) return exact;
  std::string want = upper(name);
  std::optional<std::string> found;
  if (DIR* d = ::opendir(S().dir().c_str())) {
    while (dirent* e = ::readdir(d))
      if (upper(e->d_name) == want) {
        found = S().path(e->d_name);
        break;
      }
    ::closedir(d);
  }
  return found;
}

Result<std::unique_ptr<Table>> openExclusive(const std::string& path, bool withIndex) {
  OpenOptions o;
  o.shared = false;
  o.openIndex = withIndex;
  return Table::open(path, o);
}

void tellUser(const std::string& message) {
  if (S().hooks().tell) S().hooks().tell(message);
  else console::ALERT(S().con(), message);
}

// The tags the catalogue gives a table that its index file lacks (a missing file lacks them all).
bool indexIncomplete(Table& t, const TableSpec& entry) {
  if (entry.tags.empty()) return false;
  std::set<std::string> have;
  for (const auto& n : t.tagNames()) have.insert(upper(n));
  for (const auto& tag : entry.tags)
    if (!have.count(upper(tag.name))) return true;
  return false;
}

}  // namespace

std::string companyFilePath(const std::string& prefix, int code, const char* ext) {
  return S().path(tableFileName(prefix, code, ext));
}

Status CRET_(const std::string& prefix, int code, bool copyGroupTemplate) {
  const TableSpec* entry = findTable(prefix);
  if (!entry) return Status(Code::Invalid, "no company table " + prefix);
  const std::string path = companyFilePath(entry->prefix, code);
  BAHI_TRY(Table::create(path, entry->fields, false));
  const std::string p = entry->prefix;
  if (p != "PARAM" && p != "MACRO") BAHI_TRY(INDEX_(p, code));
  if (p == "GROUP" && copyGroupTemplate) {
    if (auto tmpl = findInDir("GROUP.DBF")) {
      console::ScreenState keep(S().con());
      OpenOptions ro;
      ro.readOnly = true;
      ro.openIndex = false;
      BAHI_ASSIGN_OR_RETURN(auto src, Table::open(*tmpl, ro));
      BAHI_ASSIGN_OR_RETURN(auto dst, openExclusive(path, true));
      BAHI_TRY(dst->appendFrom(*src));
      BAHI_TRY(dst->close());
    }
  }
  return OkStatus();
}

const std::vector<std::pair<std::string, std::string>>& standardGroups() {
  static const std::vector<std::pair<std::string, std::string>> groups = {
      {"11", "CAPITAL ACCOUNT"},
      {"12", "RESERVES & SURPLUS"},
      {"13", "BANK O.D. / C.C. ACCOUNTS"},
      {"14", "UNSECURED LOANS"},
      {"15", "CURRENT LIABILITIES"},
      {"151", "SUNDRY CREDITORS (GOODS)"},
      {"152", "SUNDRY CREDITORS (EXPENSES)"},
      {"153", "DUTIES & TAXES"},
      {"154", "PROVISIONS"},
      {"21", "FIXED ASSETS"},
      {"22", "INVESTMENTS"},
      {"23", "CURRENT ASSETS"},
      {"231", "CASH IN HAND"},
      {"232", "BANK ACCOUNTS"},
      {"233", "STOCK IN HAND"},
      {"234", "SUNDRY DEBTORS"},
      {"235", "LOANS & ADVANCES (ASSET)"},
      {"236", "DEPOSITS (ASSET)"},
      {"31", "INDIRECT INCOMES"},
      {"41", "INDIRECT EXPENSES"},
      {"51", "SALES ACCOUNTS"},
      {"52", "PURCHASE ACCOUNTS"},
      {"53", "DIRECT EXPENSES"},
      {"54", "DIRECT INCOMES"},
  };
  return groups;
}

Status writeGroupTemplate() {
  if (findInDir("GROUP.DBF")) return OkStatus();
  const TableSpec* groupTable = findTable("GROUP");
  if (!groupTable) return Status(Code::Invalid, "no company table GROUP");
  // Written under a temporary name and renamed into place, so that nobody copies half a chart.
  const std::string path = S().path("GROUP.DBF");
  const std::string tmp = engine::temporaryNameBeside(path, "new");
  Status st = Table::create(tmp, groupTable->fields, false);
  if (st.ok()) {
    auto t = openExclusive(tmp, false);
    st = t.status();
    for (size_t i = 0; st.ok() && i < standardGroups().size(); ++i) {
      const auto& [no, desc] = standardGroups()[i];
      st = (*t)->append(false);
      if (st.ok()) st = (*t)->put("GRPNO", engine::Value(no));
      if (st.ok()) st = (*t)->put("GRPDESC", engine::Value(desc));
    }
    if (st.ok()) st = (*t)->close();
  }
  if (st.ok() && ::rename(tmp.c_str(), path.c_str()) != 0)
    st = Status(Code::Io, "GROUP.DBF: cannot be written: " + std::string(std::strerror(errno)));
  if (!st.ok()) ::unlink(tmp.c_str());
  return st;
}

Status INDEX_(const std::string& prefix, int code, bool pack) {
  const TableSpec* entry = findTable(prefix);
  if (!entry) return Status(Code::Invalid, "no company table " + prefix);
  const std::string path = companyFilePath(entry->prefix, code);
  // Exclusive first: while anybody else has the table open its index stays as it is.
  BAHI_ASSIGN_OR_RETURN(auto t, openExclusive(path, false));
  // The old index goes before the records move, so that no index of other record numbers ever
  // stands beside the packed table; a missing index is rebuilt at the next opening.
  if (auto cdx = engine::findCompanion(path, ".CDX")) ::unlink(cdx->c_str());
  if (pack) BAHI_TRY(t->pack());
  for (const auto& tag : entry->tags) {
    TagDef d;
    d.name = tag.name;
    d.keyExpr = tag.key;
    BAHI_TRY(t->createTag(d));
  }
  return t->close();
}

Status OPEN_(const std::string& prefix, int code) {
  const TableSpec* entry = findTable(prefix);
  if (!entry) return Status(Code::Invalid, "no company table " + prefix);
  auto& ws = S().ws();
  if (ws.SELECT(entry->alias) != 0) BAHI_TRY(ws.closeArea(entry->alias));
  BAHI_TRY(ws.DBSELECTAREA(0));
  BAHI_ASSIGN_OR_RETURN(int slot, ws.DBUSEAREA(companyFilePath(entry->prefix, code), entry->alias, true));
  (void)slot;
  // A field of the books read as another type would give wrong figures or stop the program: its
  // type must be the one the books keep (widths may be of an earlier structure, brought up to date
  // by the structure upgrade).
  if (Table* t = ws.area(entry->alias)) {
    auto kind = [](char c) { return c == 'F' ? 'N' : c; };
    for (const auto& want : entry->fields) {
      const int pos = t->fieldPos(want.name);
      if (pos == 0 || kind(t->field(pos).type) == kind(want.type)) continue;
      const std::string what = t->fileName() + ": field " + want.name + " is of type " + t->field(pos).type +
                               " where the books keep type " + want.type;
      ignoreFailure(ws.closeArea(entry->alias), "the damage found is what is reported");
      return Status(Code::Corrupt, what);
    }
  }
  if (*entry->defaultTag) BAHI_TRY(ws.ORDSETFOCUS(entry->defaultTag));
  return ws.DBGOTOP();
}

std::unique_ptr<CompanyLock> LOCK_ALL_FILES(int code, bool tell) {
  if (Status closed = S().ws().DBCLOSEALL(); !closed.ok() && tell) tellUser(closed.message());
  const std::string path = companyFilePath("PARAM", code);
  if (!exists(path)) {
    Status st = Table::create(path, findTable("PARAM")->fields, false);
    (void)st;  // somebody else may have just made it; the open below decides
  }
  auto t = openExclusive(path, false);
  if (!t.ok()) {
    if (tell) tellUser("File is Openend");
    return nullptr;
  }
  return std::make_unique<CompanyLock>(std::move(*t));
}

namespace {

// The tables that hold a company's books. When some of them are there, one that is missing was
// lost (deleted, or not restored): making it again empty would open the company with its
// accounts, items or vouchers silently gone.
bool holdsBooks(const std::string& prefix) {
  static const std::set<std::string> books = {"GROUP", "ACMST", "ITEM", "LEGER", "ITMTR",
                                              "RPDEE", "REMRK", "PSTRN", "BILSL"};
  return books.count(prefix) > 0;
}

// The first table of the books that is missing while others are there; "" when none is.
std::string lostTableOfBooks(int code) {
  bool some = false;
  std::string missing;
  for (const auto& table : companyTables()) {
    if (!holdsBooks(table.prefix)) continue;
    if (exists(companyFilePath(table.prefix, code))) some = true;
    else if (missing.empty()) missing = table.prefix;
  }
  return some ? missing : std::string();
}

// Whether the company's save log holds a save its writer left unfinished (killed, or the machine
// lost power). Its rows are rolled back once the company is open; an index page it was writing may
// be torn, which only a rebuild mends, so the indexes are checked first.
bool interruptedSaves(int code) {
  const std::string path = companyFilePath(kSaveLogPrefix, code, kSaveLogExtension);
  if (!exists(path)) return false;
  auto log = engine::JournalFile::open(path);
  if (!log.ok() || !log->lock().ok()) return false;  // a damaged log is told when the books are opened
  auto scan = log->scan(engine::JournalFile::kHeaderSize);
  bool found = false;
  if (scan.ok())
    for (const auto& e : scan->entries)
      if ((e.state == engine::JournalFile::State::Open || e.state == engine::JournalFile::State::Undoing) &&
          !log->writerAlive(e.offset))
        found = true;
  log->unlock();
  return found;
}

// The structure of a table's index (pages, their links and order), read only.
bool indexSound(const std::string& path) {
  OpenOptions ro;
  ro.readOnly = true;
  auto t = Table::open(path, ro);
  if (!t.ok()) return false;
  engine::CdxFile* cdx = (*t)->indexFile();
  return !cdx || cdx->check((*t)->knownCount()).ok();
}

bool reportLostTable(const std::string& prefix, int code) {
  tellUser("File " + tableFileName(prefix, code) + " Is Missing;The Company Cannot Be Opened Without It;" +
           "Restore The Company From A Backup");
  return false;
}

}  // namespace

bool OPEN_FILES() {
  const int code = S().OCOMPANY.XCMPCODE;
  auto& ws = S().ws();
  if (const std::string lost = lostTableOfBooks(code); !lost.empty()) return reportLostTable(lost, code);
  // A re-index or pack killed before its rename left a hidden copy of a table or index (as large
  // as the original) that nothing else would ever remove.
  engine::removeDeadTemporaries(S().dir());
  const bool interrupted = interruptedSaves(code);
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool repair = false;
    for (const auto& entry : companyTables()) {
      if (!exists(companyFilePath(entry.prefix, code))) {
        repair = true;
        continue;
      }
      if (std::string(entry.prefix) == "MACRO" || entry.tags.empty()) continue;  // MACRO's tags come with the first re-index
      OpenOptions ro;
      ro.readOnly = true;
      auto t = Table::open(companyFilePath(entry.prefix, code), ro);
      if (t.ok() && indexIncomplete(**t, entry)) repair = true;
    }
    const bool checkIndexes = attempt == 0 && interrupted;
    if (!repair && !checkIndexes) break;
    if (attempt == 1) break;
    // Missing tables and indexes are made while nobody else has the company open. The indexes an
    // interrupted save may have torn are checked only then: while others work in the company they
    // are in use and sound, and the company opens as usual.
    auto lock = LOCK_ALL_FILES(code, repair);
    if (!lock && repair) return false;
    if (!lock) break;
    for (const auto& entry : companyTables()) {
      const std::string path = companyFilePath(entry.prefix, code);
      Status st;
      if (!exists(path)) {
        st = CRET_(entry.prefix, code);
      } else if (std::string(entry.prefix) != "MACRO" && !entry.tags.empty()) {
        OpenOptions ro;
        ro.readOnly = true;
        auto t = Table::open(path, ro);
        bool incomplete = !t.ok() || indexIncomplete(**t, entry);
        t = Status(Code::Invalid, "closed");
        // An index a killed save was writing is made again from its table while nobody else has
        // the company open; the save itself is rolled back once the books are open.
        if (!incomplete && interrupted && holdsBooks(entry.prefix)) incomplete = !indexSound(path);
        // Records keep their numbers while a save is still to be rolled back: its log names them.
        if (incomplete) st = INDEX_(entry.prefix, code, !interrupted);
      }
      if (!st.ok()) {
        tellUser("File " + tableFileName(entry.prefix, code) + " Cannot Be Created;" + st.message());
        return false;
      }
    }
  }
  for (const auto& entry : companyTables()) {
    Status st = OPEN_(entry.prefix, code);
    if (!st.ok()) {
      ignoreFailure(ws.DBCLOSEALL(), "the tables opened so far were only read; the failure told is the one that matters");
      // How to repair it: a damaged index is made again from its table; a damaged table or memo
      // file comes back from a backup.
      const bool index = st.message().find(".CDX") != std::string::npos;
      tellUser("File " + tableFileName(entry.prefix, code) + " Cannot Be Opened;" + st.message() + ";" +
               (index ? "Its Index File Is Damaged: Rebuild The Indexes (Re_index)"
                      : "Restore The Company From A Backup"));
      return false;
    }
  }
  if (Status st = S().hooks().booksOpened(); !st.ok()) {
    ignoreFailure(ws.DBCLOSEALL(), "the failure told is the one that matters");
    tellUser("The Company's Books Cannot Be Opened;" + st.message());
    return false;
  }
  return true;
}

Status CREATE_FILES() {
  const TCompany& c = S().OCOMPANY;
  for (const auto& entry : companyTables()) BAHI_TRY(CRET_(entry.prefix, c.XCMPCODE));
  return CRET_INI(c.XCMPCODE, c.XCONAME, c.XFYFROM, c.XFYTO);
}

// ---------------------------------------------------------------------------------------------
// Structure upgrade

namespace {

struct UpgradeRule {
  const char* prefix;
  std::function<bool(Table&)> outOfDate;
};

const std::vector<UpgradeRule>& upgradeRules() {
  static const std::vector<UpgradeRule> rules = {
      {"PSTRN", [](Table& t) { return t.fieldPos("PRTAXRATE") == 0; }},
      {"RPDEE", [](Table& t) { return t.fieldPos("CHQPARTY") == 0; }},
      {"PARAM",
       [](Table& t) {
         int p = t.fieldPos("TERM");
         return p == 0 || t.field(p).len < 100;
       }},
      {"CHQUE", [](Table& t) { return t.fieldPos("AMTW2X") == 0; }},
      {"ACMST", [](Table& t) { return t.fieldPos("BANKCODE") == 0; }},
      {"ITEM", [](Table& t) { return t.fieldPos("STOCKFLAG") == 0; }},
      {"ITMTR", [](Table& t) { return t.fieldPos("RATETYPE") == 0; }},
  };
  return rules;
}

Status copyFileSynced(const std::string& from, const std::string& to) {
  BAHI_ASSIGN_OR_RETURN(engine::File in, engine::File::open(from, engine::File::Mode::Read));
  std::string tmp = engine::temporaryNameBeside(to, "copy");
  BAHI_ASSIGN_OR_RETURN(engine::File out,
                        engine::File::open(tmp, engine::File::Mode::ReadWrite, engine::File::Create::IfMissing));
  Status st = out.truncate(0);
  std::string buf(1 << 20, '\0');
  uint64_t off = 0;
  while (st.ok()) {
    auto got = in.readSome(off, buf.data(), buf.size());
    if (!got.ok()) {
      st = got.status();
      break;
    }
    if (*got == 0) break;
    st = out.writeAt(off, buf.data(), *got);
    off += *got;
  }
  if (st.ok()) st = out.sync();
  if (st.ok() && ::rename(tmp.c_str(), to.c_str()) != 0)
    st = Status(Code::Io, engine::baseName(to) + ": cannot write: " + std::strerror(errno));
  if (!st.ok()) ::unlink(tmp.c_str());
  return st;
}

Status upgradeTable(const TableSpec& entry, int code) {
  const std::string path = companyFilePath(entry.prefix, code);
  const std::string scratch = S().path("." + tableFileName(entry.prefix, code) + ".upgrade." + std::to_string(::getpid()));
  ::unlink(scratch.c_str());
  BAHI_TRY(Table::create(scratch, entry.fields, false));
  Status st = [&]() -> Status {
    BAHI_ASSIGN_OR_RETURN(auto fresh, openExclusive(scratch, false));
    BAHI_ASSIGN_OR_RETURN(auto old, openExclusive(path, false));
    // Records marked deleted stay behind; fields of the same name are copied.
    BAHI_TRY(fresh->appendFrom(*old));
    BAHI_TRY(fresh->commit());
    BAHI_TRY(fresh->close());
    BAHI_TRY(old->close());
    BAHI_TRY(copyFileSynced(path, companyFilePath(entry.prefix, code, ".OLD")));
    // The old index no longer matches: it goes first, and the re-index builds the new one.
    if (auto cdx = engine::findCompanion(path, ".CDX")) ::unlink(cdx->c_str());
    if (::rename(scratch.c_str(), path.c_str()) != 0)
      return Status(Code::Io, engine::baseName(path) + ": cannot replace: " + std::strerror(errno));
    return OkStatus();
  }();
  if (!st.ok()) ::unlink(scratch.c_str());
  return st;
}

}  // namespace

Status CHECK_UPDATE() {
  const int code = S().OCOMPANY.XCMPCODE;
  Status first;
  for (const auto& rule : upgradeRules()) {
    const TableSpec* entry = findTable(rule.prefix);
    const std::string path = companyFilePath(entry->prefix, code);
    if (!exists(path)) continue;
    bool outOfDate;
    {
      auto t = openExclusive(path, false);
      if (!t.ok()) continue;  // in use elsewhere: not touched
      outOfDate = rule.outOfDate(**t);
    }
    if (outOfDate) {
      Status st = upgradeTable(*entry, code);
      if (first.ok()) first = st;
    }
  }
  if (Status closed = S().ws().DBCLOSEALL(); first.ok()) first = closed;
  return first;
}

// ---------------------------------------------------------------------------------------------
// Re-indexing

bool RE_INDEX() {
  auto& con = S().con();
  using namespace console;
  TCompany& c = S().OCOMPANY;
  SavedRegion under = con.SAVESCREEN(4, 1, 22, 78);
  std::string oldColour = con.SETCOLOR();
  con.SETCOLOR("W/N");
  con.SCROLL(4, 1, 23, 78);
  con.SETCOLOR("+W/B");
  con.DISPBOX(5, 23, 9, 56, 2);
  con.SAY(7, 30, "Re-indexing files....");

  // The progress list: an array browse of (tick, description) rows.
  std::vector<std::string> lines;
  size_t index = 0;
  con.DISPBOX(10, 23, 22, 56, 2, "N/W,w/n");
  Browse list = TBROWSENEW(con, 11, 24, 21, 55);
  list.setColourSpec("N/W, W/N, W+/B, R+*/N, N/R+, B/W, W/B");
  list.setSource(arraySource(index, [&] { return lines.size(); }));
  list.addColumn(TBCOLUMNNEW("", [&] { return Value(std::string(lines.empty() ? "" : "\xFB")); }).width(1));
  list.addColumn(TBCOLUMNNEW("", [&] { return Value(index < lines.size() ? lines[index] : std::string()); }).width(25));

  Status st = S().ws().DBCLOSEALL();
  for (const char* extra : {"F402", "RFORM"})
    if (st.ok() && !exists(companyFilePath(extra, c.XCMPCODE))) st = CRET_(extra, c.XCMPCODE);
  if (!st.ok()) tellUser(st.message());

  bool rebuilt = false;
  // Packing renumbers records: never while the save log still names records of a save to roll back
  // (opening the company rolls it back first).
  if (interruptedSaves(c.XCMPCODE)) {
    tellUser("A Save Was Interrupted And Is Not Yet Rolled Back;Open The Company Again, Then Re-index");
  } else if (auto lock = LOCK_ALL_FILES(c.XCMPCODE)) {
    if (Status upgraded = CHECK_UPDATE(); !upgraded.ok()) tellUser("Files Cannot Be Brought Up To Date;" + upgraded.message());
    rebuilt = true;
    for (const auto& prefix : reindexOrder()) {
      const TableSpec* entry = findTable(prefix);
      std::string line = entry->reindexLine;
      if (line.size() < 25) line += std::string(25 - line.size(), '.');
      lines.push_back(line);
      index = lines.size() - 1;
      list.refreshAll();
      list.goBottom();
      list.forceStable();
      con.refresh();
      Status st = INDEX_(prefix, c.XCMPCODE);
      if (!st.ok()) {
        // A table that vanished is made again, unless it held books (then it is reported, never
        // replaced by an empty one); anything else is reported and the rest goes on.
        if (st.code() == Code::NotFound && !holdsBooks(prefix)) st = CRET_(prefix, c.XCMPCODE);
        if (!st.ok()) {
          tellUser("File " + tableFileName(prefix, c.XCMPCODE) + " Cannot Be Re-indexed;" + st.message());
          rebuilt = false;
        }
      }
    }
  }
  bool opened = OPEN_FILES();
  if (rebuilt) {
    c.XINDEXDATE = S().today();
    Status noted = setParams(c.XCMPCODE, [&](SettingsFile& f) { f.set("Main", "Last Re-Index Date", settingsDate(c.XINDEXDATE)); });
    if (!noted.ok()) tellUser("Settings Cannot Be Saved;" + noted.message());
  }
  if (Status loaded = GET_PARAM(); !loaded.ok()) tellUser("Settings Cannot Be Read;" + loaded.message());
  con.RESTSCREEN(under);
  con.SETCOLOR(oldColour);
  con.TONE(246.9, 3);
  return rebuilt && opened;
}

}  // namespace bahi
