// Creating, opening and re-indexing a company's tables, and the company lock.
//
// The company lock: every copy of the program that has a company open keeps its PARAM table open
// shared; LOCK_ALL_FILES opens it exclusively and holds it for as long as the returned lock lives.
// Re-indexing and structure upgrades run only under it, so nobody can have the company open while
// its files are rebuilt, and nobody can open the company while that runs.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "engine/table.h"
#include "store/catalogue.h"

namespace bahi {

// The full path of a company file: prefix + code + ext in the working directory.
std::string companyFilePath(const std::string& prefix, int code, const char* ext = ".DBF");

// CRET_<prefix>: the empty table with its catalogue structure and tags (PARAM: no tags; MACRO: its
// tags come with the first re-index). GROUP copies the group template GROUP.DBF when asked and
// present. An existing table is never overwritten: Code::Exists.
Status CRET_(const std::string& prefix, int code, bool copyGroupTemplate = true);
// The standard chart of account groups for a small Indian business, as (code, description): the
// first digit of a code is its class (1 liabilities, 2 assets, 3 income, 4 expenses, 5 trading).
// The initial settings name groups of this chart.
const std::vector<std::pair<std::string, std::string>>& standardGroups();
// Writes the standard chart as the group template GROUP.DBF of the working directory, which new
// companies copy; a template already there (of any case) is kept as it is.
Status writeGroupTemplate();
// INDEX_<prefix>: packs the table (unless told not to) and builds its tags from nothing. Needs exclusive use; when
// another user has the table open, nothing is changed and Code::Locked is returned.
Status INDEX_(const std::string& prefix, int code, bool pack = true);
// OPEN_<prefix>: opens the table shared under its alias with its default tag current.
Status OPEN_(const std::string& prefix, int code);

// The held company lock; releasing it (destruction) lets others open the company again.
class CompanyLock {
 public:
  explicit CompanyLock(std::unique_ptr<engine::Table> param) : param_(std::move(param)) {}
  ~CompanyLock() = default;

 private:
  std::unique_ptr<engine::Table> param_;
};

// LOCK_ALL_FILES: the company lock, or nullptr when another user has the company open (after
// showing "File is Openend" when `tell`). All tables of this session are closed first.
std::unique_ptr<CompanyLock> LOCK_ALL_FILES(int code, bool tell = true);

// OPEN_FILES: opens every table of XCMPCODE in catalogue order. Missing tables are created and
// missing or incomplete index files rebuilt first, under the company lock; when that lock cannot
// be had the company is not opened ("File is Openend"). When any table cannot be opened, the user
// is told which, everything is closed again and false returned: the company is never half open.
bool OPEN_FILES();
// CREATE_FILES: every table of XCMPCODE, then its settings file.
Status CREATE_FILES();
// RE_INDEX: packs and rebuilds the indexes of the open company with its progress list, under the
// company lock (after bringing old table structures up to date); then reopens everything and
// reloads the settings. Returns whether the indexes were rebuilt.
bool RE_INDEX();
// CHECK_UPDATE: brings tables of earlier structures up to date, keeping their records and leaving
// the old file as <prefix><code>.OLD. Call it only while holding the company lock.
Status CHECK_UPDATE();

}  // namespace bahi
