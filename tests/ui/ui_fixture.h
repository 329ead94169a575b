// A session over a temporary directory, the in-memory console and a fixed clock, with small
// company tables made on demand in the catalogue's structures, for the screen-helper tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "console/memory_backend.h"
#include "engine/table.h"
#include "engine/workspace.h"
#include "shell/session.h"
#include "support/test_support.h"

namespace bahi::ui::testing {

using Fields = std::vector<engine::FieldDef>;
using Tags = std::vector<std::pair<std::string, std::string>>;  // name, key text
using Row = std::vector<std::pair<std::string, engine::Value>>;

// The structures of the company tables these tests use, as the catalogue gives them.
inline const Fields& acmstFields() {
  static const Fields f = {
      {"ACCODE", 'C', 5, 0},   {"ACNAME", 'C', 40, 0},   {"AREACODE", 'C', 5, 0},  {"GRPNO", 'C', 3, 0},
      {"YROPBAL", 'N', 14, 2}, {"PREYRBAL", 'N', 14, 2}, {"CURBAL", 'N', 14, 2},   {"ADD1", 'C', 40, 0},
      {"ADD2", 'C', 40, 0},    {"CITY", 'C', 40, 0},     {"TELE1", 'C', 10, 0},    {"TELE2", 'C', 10, 0},
      {"TELE3", 'C', 10, 0},   {"MOBILE", 'C', 10, 0},   {"EMAIL", 'C', 30, 0},    {"ST_VATNO", 'C', 11, 0},
      {"ST_VATDT", 'D', 8, 0}, {"CSTNO", 'C', 11, 0},    {"CSTDT", 'D', 8, 0},     {"PAN", 'C', 10, 0},
      {"SERTAXNO", 'C', 15, 0}, {"SALFLAG", 'C', 1, 0},  {"PURFLAG", 'C', 1, 0},   {"SALRETFLAG", 'C', 1, 0},
      {"RATE", 'N', 6, 2},     {"BANKCODE", 'N', 4, 0}};
  return f;
}
inline const Tags& acmstTags() {
  static const Tags t = {{"AcCode", "AcCode"}, {"AcName", "AcName"}, {"GrpNo", "GrpNo+AcName"}};
  return t;
}
inline const Fields& groupFields() {
  static const Fields f = {{"GRPNO", 'C', 3, 0},      {"GRPDESC", 'C', 30, 0},  {"CHILDFLAG", 'C', 1, 0},
                           {"TOTAC", 'N', 5, 0},      {"GRPTOT", 'N', 14, 2},   {"GRPOP", 'N', 14, 2},
                           {"PREGRPTOT", 'N', 14, 2}};
  return f;
}
inline const Tags& groupTags() {
  static const Tags t = {{"GrpNo", "GrpNo"}, {"GrpDesc", "UPPER (GrpDesc)"}};
  return t;
}
inline const Fields& itemFields() {
  static const Fields f = {{"ITEMCODE", 'C', 5, 0},  {"PARTCODE", 'C', 20, 0},  {"ITEMNAME", 'C', 40, 0},
                           {"ITMGRPCODE", 'C', 5, 0}, {"HSNCODE", 'C', 10, 0},  {"UNIT", 'C', 5, 0},
                           {"UNIT2", 'C', 5, 0},     {"OPQTY", 'N', 14, 3},    {"CLQTY", 'N', 14, 3},
                           {"OPRATE", 'N', 14, 2},   {"CLRATE", 'N', 14, 2},   {"SALERATE", 'N', 14, 2},
                           {"PURCRATE", 'N', 14, 2}, {"VTAXNO", 'C', 5, 0},    {"OTAXNO", 'C', 5, 0},
                           {"STOCKFLAG", 'C', 1, 0}};
  return f;
}
inline const Tags& itemTags() {
  static const Tags t = {{"ItemCode", "ItemCode"}, {"ItemName", "ItemName"}, {"ItmGrpCode", "ItmGrpCode+ItemName"}};
  return t;
}
inline const Fields& itgrpFields() {
  static const Fields f = {{"ITMGRPCODE", 'C', 5, 0}, {"ITMGRPNAME", 'C', 30, 0}, {"PURCHAC", 'C', 5, 0},
                           {"SALESAC", 'C', 5, 0}};
  return f;
}
inline const Tags& itgrpTags() {
  static const Tags t = {{"ItmGrpCode", "ItmGrpCode"}, {"ItmGrpName", "ItmGrpName"}};
  return t;
}
inline const Fields& godwnFields() {
  static const Fields f = {{"GODWNCODE", 'C', 4, 0}, {"GODWNNAME", 'C', 20, 0}};
  return f;
}
inline const Tags& godwnTags() {
  static const Tags t = {{"GodwnCode", "GodwnCode"}, {"GodwnName", "GodwnName"}};
  return t;
}
inline const Fields& remrkFields() {
  static const Fields f = {{"BOOK", 'C', 1, 0}, {"VDATE", 'D', 8, 0}, {"VNO", 'N', 3, 0}, {"NARRATION", 'M', 10, 0}};
  return f;
}
inline const Tags& remrkTags() {
  static const Tags t = {{"VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"}};
  return t;
}
inline const Fields& macroFields() {
  static const Fields f = {{"KMACRO", 'C', 150, 0}, {"SHKEY", 'N', 10, 0}};
  return f;
}

inline Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }
inline engine::Value num(const char* text) { return engine::Value(*Decimal::parse(text)); }

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    auto backend = std::make_unique<console::MemoryBackend>();
    mem_ = backend.get();
    auto clock = std::make_unique<FixedClock>(ymd(2023, 10, 15));
    clock_ = clock.get();
    session_ = std::make_unique<Session>(dir_.path(), std::move(backend), std::move(clock));
    scope_ = std::make_unique<SessionScope>(*session_);
    S().con().setToneMode(console::ToneMode::Silent);
    TCompany& co = S().OCOMPANY;
    co.XCMPCODE = 1;
    co.XFYFROM = ymd(2023, 4, 1);
    co.XFYTO = ymd(2024, 3, 31);
    co.XCONAME = "DEMO TRADERS" + std::string(28, ' ');
    // F12 takes a picture of the screen wherever a routine waits for a key.
    S().con().SETKEY(console::K_F12, [this] { shots.push_back(S().con().snapshot(true)); });
  }
  ~UiTest() override {
    uncheckedFailure(S().ws().DBCLOSEALL());
    scope_.reset();
    session_.reset();
  }

  void keys(std::string_view script) { mem_->addScript(script); }
  console::Console& con() { return S().con(); }
  engine::Workspace& ws() { return S().ws(); }
  std::string screen(bool attributes = false) { return S().con().snapshot(attributes); }
  std::string row(int r) { return S().con().screen().rowText(r); }
  FixedClock& clock() { return *clock_; }

  // Creates <prefix>001.DBF with its tags and opens it shared under the alias.
  engine::Table& makeTable(const std::string& prefix, const std::string& alias, const Fields& fields,
                           const Tags& tags = {}) {
    const std::string path = dir_.file(prefix + "001.DBF");
    EXPECT_TRUE(engine::Table::create(path, fields).ok());
    if (!tags.empty()) {
      auto t = engine::Table::open(path, engine::OpenOptions{false, false, true});
      EXPECT_TRUE(t.ok());
      for (const auto& [name, key] : tags) {
        engine::TagDef def;
        def.name = name;
        def.keyExpr = key;
        EXPECT_TRUE((*t)->createTag(def).ok()) << name;
      }
      EXPECT_TRUE((*t)->close().ok());
    }
    auto slot = ws().DBUSEAREA(path, alias);
    EXPECT_TRUE(slot.ok()) << (slot.ok() ? "" : slot.status().message());
    engine::Table* t = ws().area(alias);
    if (!tags.empty()) {
      EXPECT_TRUE(t->setOrder(tags.front().first).ok());
    }
    return *t;
  }

  void add(const std::string& alias, const Row& values) {
    engine::Table* t = ws().area(alias);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->append().ok());
    for (const auto& [name, v] : values) ASSERT_TRUE(t->put(name, v).ok()) << name;
    ASSERT_TRUE(t->flush().ok());
    ASSERT_TRUE(t->unlockAll().ok());
  }

  // A small company: groups, accounts (cash, two banks, parties), an item group, items, godowns.
  void makeCompany() {
    makeTable("GROUP", "Group", groupFields(), groupTags());
    add("Group", {{"GRPNO", "13 "}, {"GRPDESC", "BANK OVERDRAFT"}});
    add("Group", {{"GRPNO", "231"}, {"GRPDESC", "CASH IN HAND"}});
    add("Group", {{"GRPNO", "232"}, {"GRPDESC", "BANK ACCOUNTS"}});
    add("Group", {{"GRPNO", "234"}, {"GRPDESC", "SUNDRY DEBTORS"}});
    add("Group", {{"GRPNO", "30 "}, {"GRPDESC", "SALES"}});
    makeTable("ACMST", "Acmast", acmstFields(), acmstTags());
    add("Acmast", {{"ACCODE", "    1"}, {"ACNAME", "CASH"}, {"GRPNO", "231"}, {"CURBAL", num("1500.00")}});
    add("Acmast", {{"ACCODE", "    2"}, {"ACNAME", "STATE BANK OF INDIA"}, {"GRPNO", "232"}, {"CURBAL", num("-2500.50")}});
    add("Acmast", {{"ACCODE", "    3"}, {"ACNAME", "BANK OF BARODA OD"}, {"GRPNO", "13 "}, {"CURBAL", num("-99000")}});
    add("Acmast", {{"ACCODE", "   12"}, {"ACNAME", "RAMESH TRADERS"}, {"GRPNO", "234"}, {"CURBAL", num("10000")}});
    add("Acmast", {{"ACCODE", "    5"}, {"ACNAME", "ANAND & CO"}, {"GRPNO", "234"}, {"CURBAL", num("0")}});
    add("Acmast", {{"ACCODE", "   20"}, {"ACNAME", "ZENITH STORES"}, {"GRPNO", "234"}, {"CURBAL", num("250.25")}});
    add("Acmast", {{"ACCODE", "   21"}, {"ACNAME", "KAVERI TEXTILES"}, {"GRPNO", "234"}, {"CURBAL", num("-75")}});
    add("Acmast", {{"ACCODE", "   30"}, {"ACNAME", "SALES A/C"}, {"GRPNO", "30 "}, {"CURBAL", num("-12345.67")}});
    makeTable("ITGRP", "ItGrp", itgrpFields(), itgrpTags());
    add("ItGrp", {{"ITMGRPCODE", "    1"}, {"ITMGRPNAME", "HARDWARE"}});
    add("ItGrp", {{"ITMGRPCODE", "    2"}, {"ITMGRPNAME", "PAINTS"}});
    makeTable("ITEM", "Item", itemFields(), itemTags());
    add("Item", {{"ITEMCODE", "    1"}, {"ITEMNAME", "BOLTS 10MM"}, {"PARTCODE", "B-10"}, {"ITMGRPCODE", "    1"},
                 {"UNIT", "PCS"}, {"CLQTY", num("1234.5")}});
    add("Item", {{"ITEMCODE", "    2"}, {"ITEMNAME", "ENAMEL WHITE 1L"}, {"PARTCODE", "EW-1"}, {"ITMGRPCODE", "    2"},
                 {"UNIT", "LTR"}, {"CLQTY", num("-3")}});
    add("Item", {{"ITEMCODE", "    3"}, {"ITEMNAME", "NUTS 10MM"}, {"PARTCODE", "N-10"}, {"ITMGRPCODE", "    1"},
                 {"UNIT", "PCS"}, {"CLQTY", num("0")}});
    makeTable("GODWN", "Godwn", godwnFields(), godwnTags());
    add("Godwn", {{"GODWNCODE", "   7"}, {"GODWNNAME", "MAIN STORE"}});
  }

  std::vector<std::string> shots;

 private:
  test::TempDir dir_;
  console::MemoryBackend* mem_ = nullptr;
  FixedClock* clock_ = nullptr;
  std::unique_ptr<Session> session_;
  std::unique_ptr<SessionScope> scope_;
};

}  // namespace bahi::ui::testing
