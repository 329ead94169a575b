// The table catalogue: every company table, the company list and the group template, described
// once as data. Creating, re-indexing, opening and the structure check all read it.
#pragma once

#include <string>
#include <vector>

#include "engine/field.h"

namespace bahi {

struct TagSpec {
  const char* name;
  const char* key;  // key text exactly as stored in the index file
};

struct TableSpec {
  const char* prefix;      // file prefix: prefix + code in three digits + ".DBF"
  const char* alias;       // alias it is opened under
  const char* defaultTag;  // tag made current when opened; "" = natural order
  std::vector<engine::FieldDef> fields;
  std::vector<TagSpec> tags;  // in creation order (their order numbers)
  const char* reindexLine;    // its line in the re-index progress list ("" = not re-indexed there)
};

// The 22 company tables in the order they are opened and created.
const std::vector<TableSpec>& companyTables();
const TableSpec* findTable(const std::string& prefix);  // case-insensitive
// The order in which re-indexing rebuilds them.
const std::vector<std::string>& reindexOrder();

// "ACMST" + 12 -> "ACMST012.DBF"
std::string tableFileName(const std::string& prefix, int code, const char* ext = ".DBF");

// Every file that makes up a company's books, by name: each table with its index and memo files,
// the settings file PARAMnnn.INI and the save log SAVESnnn.LOG (whose unfinished entries the next
// opening rolls back). Backup, restore and deletion of a company take exactly these.
std::vector<std::string> companyFileNames(int code);
inline constexpr const char* kSaveLogPrefix = "SAVES";
inline constexpr const char* kSaveLogExtension = ".LOG";

// The company list COFILE.DBF and its tags (unqname is unique).
const TableSpec& companyList();
// The utilities' rebuild of the company list adds this descending date tag.
extern const TagSpec kCofileFyFromTag;

}  // namespace bahi
