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
#include "session/session.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "support/app_fixture.h"
#include "support/test_support.h"

namespace bahi::ui::testing {

using Fields = std::vector<engine::FieldDef>;
using Tags = std::vector<std::pair<std::string, std::string>>;  // name, key text
using Row = std::vector<std::pair<std::string, engine::Value>>;

inline Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }
inline engine::Value num(const char* text) { return engine::Value(*Decimal::parse(text)); }

class UiTest : public ::testing::Test {
 protected:
  UiTest() : app_(ymd(2023, 10, 15)) {
    TCompany& co = S().OCOMPANY;
    co.XCMPCODE = 1;
    co.XFYFROM = ymd(2023, 4, 1);
    co.XFYTO = ymd(2024, 3, 31);
    co.XCONAME = "DEMO TRADERS" + std::string(28, ' ');
    // F12 takes a picture of the screen wherever a routine waits for a key.
    S().con().SETKEY(console::K_F12, [this] { shots.push_back(S().con().snapshot(true)); });
  }

  void keys(std::string_view script) { app_.addKeys(script); }
  console::Console& con() { return S().con(); }
  engine::Workspace& ws() { return S().ws(); }
  std::string screen(bool attributes = false) { return S().con().snapshot(attributes); }
  std::string row(int r) { return S().con().screen().rowText(r); }
  FixedClock& clock() { return app_.clock(); }

  // The company table of the prefix (company 1) as the program makes it from the catalogue, open
  // shared under its alias with its default tag current.
  engine::Table& makeTable(const std::string& prefix) {
    Status made = CRET_(prefix, 1, false);
    EXPECT_TRUE(made.ok()) << made.message();
    Status opened = OPEN_(prefix, 1);
    EXPECT_TRUE(opened.ok()) << opened.message();
    return *ws().area(findTable(prefix)->alias);
  }

  // A small table of the test's own making: <prefix>001.DBF with the fields and tags given, open
  // shared under the alias.
  engine::Table& makeTable(const std::string& prefix, const std::string& alias, const Fields& fields,
                           const Tags& tags = {}) {
    const std::string path = app_.file(prefix + "001.DBF");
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
    makeTable("GROUP");
    add("Group", {{"GRPNO", "13 "}, {"GRPDESC", "BANK OVERDRAFT"}});
    add("Group", {{"GRPNO", "231"}, {"GRPDESC", "CASH IN HAND"}});
    add("Group", {{"GRPNO", "232"}, {"GRPDESC", "BANK ACCOUNTS"}});
    add("Group", {{"GRPNO", "234"}, {"GRPDESC", "SUNDRY DEBTORS"}});
    add("Group", {{"GRPNO", "30 "}, {"GRPDESC", "SALES"}});
    makeTable("ACMST");
    add("Acmast", {{"ACCODE", "    1"}, {"ACNAME", "CASH"}, {"GRPNO", "231"}, {"CURBAL", num("1500.00")}});
    add("Acmast", {{"ACCODE", "    2"}, {"ACNAME", "STATE BANK OF INDIA"}, {"GRPNO", "232"}, {"CURBAL", num("-2500.50")}});
    add("Acmast", {{"ACCODE", "    3"}, {"ACNAME", "BANK OF BARODA OD"}, {"GRPNO", "13 "}, {"CURBAL", num("-99000")}});
    add("Acmast", {{"ACCODE", "   12"}, {"ACNAME", "RAMESH TRADERS"}, {"GRPNO", "234"}, {"CURBAL", num("10000")}});
    add("Acmast", {{"ACCODE", "    5"}, {"ACNAME", "ANAND & CO"}, {"GRPNO", "234"}, {"CURBAL", num("0")}});
    add("Acmast", {{"ACCODE", "   20"}, {"ACNAME", "ZENITH STORES"}, {"GRPNO", "234"}, {"CURBAL", num("250.25")}});
    add("Acmast", {{"ACCODE", "   21"}, {"ACNAME", "KAVERI TEXTILES"}, {"GRPNO", "234"}, {"CURBAL", num("-75")}});
    add("Acmast", {{"ACCODE", "   30"}, {"ACNAME", "SALES A/C"}, {"GRPNO", "30 "}, {"CURBAL", num("-12345.67")}});
    makeTable("ITGRP");
    add("ItGrp", {{"ITMGRPCODE", "    1"}, {"ITMGRPNAME", "HARDWARE"}});
    add("ItGrp", {{"ITMGRPCODE", "    2"}, {"ITMGRPNAME", "PAINTS"}});
    makeTable("ITEM");
    add("Item", {{"ITEMCODE", "    1"}, {"ITEMNAME", "BOLTS 10MM"}, {"PARTCODE", "B-10"}, {"ITMGRPCODE", "    1"},
                 {"UNIT", "PCS"}, {"CLQTY", num("1234.5")}});
    add("Item", {{"ITEMCODE", "    2"}, {"ITEMNAME", "ENAMEL WHITE 1L"}, {"PARTCODE", "EW-1"}, {"ITMGRPCODE", "    2"},
                 {"UNIT", "LTR"}, {"CLQTY", num("-3")}});
    add("Item", {{"ITEMCODE", "    3"}, {"ITEMNAME", "NUTS 10MM"}, {"PARTCODE", "N-10"}, {"ITMGRPCODE", "    1"},
                 {"UNIT", "PCS"}, {"CLQTY", num("0")}});
    makeTable("GODWN");
    add("Godwn", {{"GODWNCODE", "   7"}, {"GODWNNAME", "MAIN STORE"}});
  }

  std::vector<std::string> shots;

 private:
  test::AppFixture app_;
};

}  // namespace bahi::ui::testing
