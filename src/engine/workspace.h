// Work areas: the open tables of a session by slot number and alias, the current area, and the
// settings every table follows (soft seek, deleted records hidden).
//
// Operations named as the application knows them act on the current area: DBGOTOP, DBSKIP, DBSEEK,
// DBAPPEND … (EOF is a macro of the C library, so the end test is DBEOF). Each returns a Status where
// the operation can fail; position queries return plain values.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/table.h"

namespace bahi::engine {

// What the table-position stack keeps for one entry.
struct AreaPosition {
  int slot = 0;
  Table::Position at;  // of the area's table, when one is open there
  bool softSeek = true;
  bool hideDeleted = true;
};

class Workspace {
 public:
  Workspace() = default;
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // DBUSEAREA: opens a table under an alias in a new slot (the lowest free one), which becomes
  // current. An alias already in use is an error. When the open fails because another user holds
  // the table (exclusive against shared), NETERR() is true afterwards.
  Result<int> DBUSEAREA(const std::string& path, const std::string& alias, bool shared = true, bool readOnly = false);
  bool NETERR() const { return netErr_; }

  // DBSELECTAREA by alias (case-insensitive) or slot number; slot 0 selects the lowest free slot.
  Status DBSELECTAREA(const std::string& alias);
  Status DBSELECTAREA(int slot);
  // SELECT(): the current slot; SELECT(alias): that alias's slot, or 0 when it is not open.
  int SELECT() const { return current_; }
  int SELECT(const std::string& alias) const;
  std::string ALIAS(int slot = 0) const;

  // The table of the current area, or of an alias / slot; nullptr when none is open there.
  Table* current() const;
  Table* area(const std::string& alias) const;
  Table* area(int slot) const;
  bool isOpen(const std::string& alias) const { return area(alias) != nullptr; }

  Status closeArea(const std::string& alias);
  Status closeArea(int slot);
  Status DBCLOSEALL();
  // DBCOMMITALL: writes and syncs every open table.
  Status DBCOMMITALL();

  // Process-wide settings, applied to every open table.
  void setSoftSeek(bool on) { softSeek_ = on; }
  bool softSeek() const { return softSeek_; }
  void setHideDeleted(bool on);
  bool hideDeleted() const { return hideDeleted_; }

  // What the table-position stack saves and puts back: current slot, its record, tag and settings.
  AreaPosition savePosition() const;
  Status restorePosition(const AreaPosition& p);

  // ----- operations on the current area
  Status DBGOTOP();
  Status DBSKIP(int64_t n = 1);
  Status DBGOTO(uint32_t recno);
  Status DBSEEK(const Value& key) { return DBSEEK(key, softSeek_); }
  Status DBSEEK(const Value& key, bool soft, bool last = false);
  uint32_t RECNO() const;
  uint32_t LASTREC() const;
  bool BOF() const;
  bool DBEOF() const;
  bool FOUND() const;
  bool DELETED() const;
  Status ORDSETFOCUS(const std::string& tag);
  std::string ORDSETFOCUS() const;
  Status DBAPPEND(bool releaseLocks = true);
  Status DBRLOCK(uint32_t recno);
  Status DBRLOCK();  // the current record
  Status DBUNLOCKALL();  // every area
  Status DBDELETE();
  int FIELDPOS(const std::string& name) const;
  std::string FIELDNAME(int pos) const;

 private:
  Status noArea() const;
  std::map<int, std::unique_ptr<Table>> slots_;
  std::map<int, std::string> aliases_;  // as given
  int current_ = 1;
  bool netErr_ = false;
  bool softSeek_ = true;
  bool hideDeleted_ = true;
};

}  // namespace bahi::engine
