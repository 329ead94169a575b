/*
 * Keeps the company list and turns its entries into the session's current company. A new company
 * gets the first free code above the highest one listed, and its entry is written while the whole
 * list is locked; createCompany then fills the session context and has the files made from it.
 * selectCompany starts from a listed code instead, fills the same context and goes on to load the
 * settings. The preview in nextCompanyCode and the real allocation share freeCodeAfter, so both
 * skip codes by the same rule.
 */
#include "store/company_list.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/table.h"
#include "store/params.h"
#include "session/session.h"
#include "store/catalogue.h"
#include "store/company_files.h"

namespace bahi {

namespace {

Status createCompanyListTags(engine::Table& t) {
  for (const auto& tag : companyList().tags) {
    engine::TagDef d;
    d.name = tag.name;
    d.keyExpr = tag.key;
    d.unique = std::string(tag.name) == "unqname";
    BAHI_TRY(t.createTag(d));
  }
  return OkStatus();
}

}  // namespace

Status ensureCompanyList(bool* made) {
  if (made) *made = false;
  const std::string path = S().path("COFILE.DBF");
  if (engine::findCompanion(path, ".DBF")) return OkStatus();
  // Another copy of the program may be making it at this moment: then it is made, and that copy
  // builds the tags (while it holds the list exclusively, others wait; the company list screen
  // builds them again whenever nobody else has the list open).
  Status created = engine::Table::create(path, companyList().fields, false);
  if (created.code() == Code::Exists) return OkStatus();
  BAHI_TRY(created);
  // Set before the tags are built, so the caller learns that the list is new even when the steps
  // below fail.
  if (made) *made = true;
  engine::OpenOptions o;
  o.shared = false;
  auto t = engine::Table::open(path, o);
  if (!t.ok()) return t.status().code() == Code::Locked ? OkStatus() : t.status();
  return createCompanyListTags(**t);
}

Status rebuildCompanyListTags() {
  engine::OpenOptions ex;
  ex.shared = false;
  // The index file is about to be deleted, so the table is opened without it.
  ex.openIndex = false;
  const std::string path = S().path("COFILE.DBF");
  BAHI_ASSIGN_OR_RETURN(auto t, engine::Table::open(path, ex));
  if (auto cdx = engine::findCompanion(path, ".CDX")) ::unlink(cdx->c_str());
  return createCompanyListTags(*t);
}

bool companyFilesExist(int code) {
  char suffix[8];
  // Code 7 gives "007." here. The settings file test uses all four characters, the table test only
  // the first three, because the stem has already lost its dot.
  std::snprintf(suffix, sizeof suffix, "%03d.", code);
  bool found = false;
  if (DIR* d = ::opendir(S().dir().c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      // Names are compared in capitals, so param007.ini counts too. The cast is needed because
      // toupper is undefined for negative char values.
      for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      size_t dot = n.find_last_of('.');
      if (dot == std::string::npos || dot < 3) continue;
      std::string stem = n.substr(0, dot);
      // PARAMnnn.INI, or a known table prefix followed by the code.
      if (n == "PARAM" + std::string(suffix) + "INI") found = true;
      // The extension is not looked at, so a table's index or its .OLD copy is enough to keep the
      // code taken.
      for (const auto& t : companyTables())
        if (stem == std::string(t.prefix) + std::string(suffix, 3)) found = true;
      if (found) break;
    }
    ::closedir(d);
  }
  return found;
}

namespace {

// The first code after `highest` whose files are not in the folder; 0 past the last code.
int freeCodeAfter(int highest) {
  // Gaps below the highest code are not filled. With highest 4 and files of company 005 in the
  // folder, the result is 6; with highest 999 the loop does not run and the result is 0.
  int code = highest + 1;
  while (code <= kLastCompanyCode && companyFilesExist(code)) ++code;
  return code > kLastCompanyCode ? 0 : code;
}

}  // namespace

Result<int> nextCompanyCode() {
  BAHI_TRY(ensureCompanyList());
  engine::OpenOptions ro;
  ro.readOnly = true;
  BAHI_ASSIGN_OR_RETURN(std::unique_ptr<engine::Table> list, engine::Table::open(S().path("COFILE.DBF"), ro));
  int highest = 0;
  BAHI_TRY(list->goTop());
  while (!list->eof()) {
    highest = std::max(highest, static_cast<int>(list->getNum("CMPCODE").truncated()));
    BAHI_TRY(list->skip());
  }
  return freeCodeAfter(highest);
}

Result<int> addCompanyEntry(const std::string& name, Date from, Date to) {
  BAHI_TRY(ensureCompanyList());
  // The list is held exclusively for a moment while its tags are built: wait for that.
  Result<std::unique_ptr<engine::Table>> opened = Status(Code::Locked, "COFILE.DBF");
  // Waits up to about 15 seconds, 150 tries of 100 ms. Any result other than Locked, good or bad,
  // ends the wait.
  for (int i = 0; i < 150; ++i) {
    opened = engine::Table::open(S().path("COFILE.DBF"));
    if (opened.status().code() != Code::Locked) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!opened.ok()) return opened.status();
  std::unique_ptr<engine::Table> list = std::move(*opened);
  // The whole list is locked while the code is chosen and its entry written.
  Status st;
  // Again about 15 seconds, 30 tries of 500 ms, this time for another user's lock on the list.
  for (int i = 0; i < 30; ++i) {
    st = list->lockFile();
    if (st.code() != Code::Locked) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  BAHI_TRY(st);
  // The highest code is read only now that the lock is held: an earlier reading could miss an
  // entry just added and give its code out twice. An empty list leaves 0, so the search starts at
  // 1.
  int highest = 0;
  BAHI_TRY(list->goTop());
  while (!list->eof()) {
    int c = static_cast<int>(list->getNum("CMPCODE").truncated());
    if (c > highest) highest = c;
    BAHI_TRY(list->skip());
  }
  int code = freeCodeAfter(highest);
  if (code == 0) {
    ignoreFailure(list->unlockAll(), "nothing was written: the list is only let go");
    return Status(Code::Overflow, kNoMoreCompanyCodes);
  }
  BAHI_TRY(list->append(false));
  BAHI_TRY(list->put("CMPCODE", engine::Value::number(code)));
  BAHI_TRY(list->put("CMPNAME", engine::Value(name)));
  BAHI_TRY(list->put("FYFROM", engine::Value(from)));
  BAHI_TRY(list->put("FYTO", engine::Value(to)));
  // Written out before the lock is released, so that the next user to get the lock finds this code
  // in the list.
  BAHI_TRY(list->commit());
  BAHI_TRY(list->unlockAll());
  return code;
}

Status selectCompany(int code) {
  engine::OpenOptions ro;
  ro.readOnly = true;
  BAHI_ASSIGN_OR_RETURN(auto list, engine::Table::open(S().path("COFILE.DBF"), ro));
  BAHI_TRY(list->goTop());
  while (!list->eof()) {
    if (list->getNum("CMPCODE").truncated() == code) {
      // The context must be complete before GET_PARAM runs: the code names the settings file, and
      // the name and dates go into a new file when there is none.
      TCompany& c = S().OCOMPANY;
      c.XCMPCODE = code;
      std::string name = list->getStr("CMPNAME");
      while (!name.empty() && name.back() == ' ') name.pop_back();
      c.XCONAME = name;
      c.XFYFROM = list->getDate("FYFROM");
      c.XFYTO = list->getDate("FYTO");
      return GET_PARAM();
    }
    BAHI_TRY(list->skip());
  }
  return Status(Code::NotFound, "the company list has no company " + std::to_string(code));
}

Result<int> createCompany(const std::string& name, Date from, Date to) {
  BAHI_ASSIGN_OR_RETURN(int code, addCompanyEntry(name, from, to));
  // The entry in the list has reserved the code by now. CREATE_FILES takes no arguments and works
  // from this context, so it has to be set first.
  TCompany& c = S().OCOMPANY;
  c.XCMPCODE = code;
  c.XCONAME = name;
  c.XFYFROM = from;
  c.XFYTO = to;
  BAHI_TRY(CREATE_FILES());
  return code;
}

}  // namespace bahi
