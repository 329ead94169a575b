// The bahi-table command-line tool, run as users run it.
#include <gtest/gtest.h>

#include "support/test_support.h"

using bahi::test::TempDir;
using bahi::test::run;

namespace {
// Puts the path in BAHI_TABLE_TOOL before args. The tests read the result as an exit code: 0 for
// success, 1 for refused data or an unusable file, 2 for a wrong command line.
int tool(const std::vector<std::string>& args, std::string* out, const std::string& in = "") {
  std::vector<std::string> argv = {BAHI_TABLE_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, out, true, in);
}
}  // namespace

TEST(TableTool, CreateLoadDumpRoundTrip) {
  TempDir dir;
  std::string f = dir.file("T.DBF"), out;
  ASSERT_EQ(tool({"create", f, "NAME:C:12", "AMT:N:14:2", "VDATE:D", "OK:L", "NOTE:M"}, &out), 0) << out;
  std::string csv =
      "NAME,AMT,VDATE,OK,NOTE\n"
      "plain,12.50,20260401,T,\n"
      "\"with, comma\",-0.5,,F,\"two\r\nlines and \"\"quotes\"\"\"\n"
      "  lead,0,19991231,,x\n";
  ASSERT_EQ(tool({"load", f}, &out, csv), 0) << out;
  ASSERT_EQ(tool({"dump", f}, &out), 0) << out;
  // Amounts come back with the two decimals of the field, so -0.5 is dumped as -0.50, and the
  // empty OK of the last row becomes F. The empty date stays empty.
  EXPECT_EQ(out,
            "NAME,AMT,VDATE,OK,NOTE\n"
            "plain,12.50,20260401,T,\n"
            "\"with, comma\",-0.50,,F,\"two\r\nlines and \"\"quotes\"\"\"\n"
            "  lead,0.00,19991231,F,x\n");
  ASSERT_EQ(tool({"dump", f, "--fields", "amt,name"}, &out), 0);
  // The 25 characters are the header (9), the first row (12) and the start of the next amount (4).
  EXPECT_EQ(out.substr(0, 25), "AMT,NAME\n12.50,plain\n-0.5");
  ASSERT_EQ(tool({"info", f}, &out), 0);
  EXPECT_NE(out.find("version: 0xF5"), std::string::npos) << out;
  EXPECT_NE(out.find("records: 3"), std::string::npos) << out;
  EXPECT_NE(out.find("  AMT N 14 2"), std::string::npos) << out;
  // Deleted records show only when asked for, with a column that load understands.
  ASSERT_EQ(tool({"load", f}, &out, "NAME,_DELETED\ngone,T\n"), 0) << out;
  ASSERT_EQ(tool({"dump", f, "--fields", "NAME"}, &out), 0);
  EXPECT_EQ(out.find("gone"), std::string::npos);
  ASSERT_EQ(tool({"dump", f, "--fields", "NAME", "--deleted"}, &out), 0);
  EXPECT_NE(out.find("gone,T"), std::string::npos) << out;
}

TEST(TableTool, BadDataStopsTheLoadAndChangesNothing) {
  TempDir dir;
  std::string f = dir.file("T.DBF"), out;
  ASSERT_EQ(tool({"create", f, "NAME:C:5", "AMT:N:6:2", "VDATE:D", "OK:L"}, &out), 0);
  ASSERT_EQ(tool({"load", f}, &out, "NAME,AMT\nkeep,1\n"), 0) << out;
  std::string before = bahi::test::readFile(f);
  struct Case { std::string csv; std::string says; };
  std::vector<Case> cases = {
      {"NAME,AMT\nok,1\nok,1234.5\n", "line 3: field AMT: 1234.5 does not fit N(6,2)"},
      {"NAME,AMT\ntoolong,1\n", "line 2: field NAME: longer than 5"},
      {"NAME,VDATE\nx,20230229\n", "line 2: field VDATE: \"20230229\" is not a date"},
      {"NAME,OK\nx,maybe\n", "line 2: field OK: \"maybe\" is not T or F"},
      {"NAME,AMT\nx,1.234\n", "line 2: field AMT: 1.234 has more than 2 decimals"},
      {"NAME,AMT\nx\n", "line 2: 1 values for 2 columns"},
      {"NAME,NOPE\n", "line 1: T.DBF has no field named NOPE"},
      {"NAME\n\"open\n", "a quoted value is not closed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tool({"load", f}, &out, c.csv), 1) << c.csv;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(bahi::test::readFile(f), before) << c.csv;
  }
}

TEST(TableTool, UsageAndDamagedFiles) {
  TempDir dir;
  std::string out;
  EXPECT_EQ(tool({}, &out), 2);
  EXPECT_EQ(tool({"frobnicate", "x"}, &out), 2);
  EXPECT_EQ(tool({"create", dir.file("A.DBF"), "X:Q:3"}, &out), 2);
  EXPECT_NE(out.find("not one of C N D L M"), std::string::npos) << out;
  EXPECT_EQ(tool({"create", dir.file("A.DBF"), "X:C"}, &out), 2);
  // No create of A.DBF has succeeded, so 2 instead of 1 shows that the unknown option is refused
  // before the file is looked for.
  EXPECT_EQ(tool({"dump", dir.file("A.DBF"), "--bogus"}, &out), 2);
  bahi::test::writeFile(dir.file("BAD.DBF"), "not a table at all, just text that is long enough");
  EXPECT_EQ(tool({"info", dir.file("BAD.DBF")}, &out), 1);
  EXPECT_NE(out.find("BAD.DBF"), std::string::npos) << out;
  EXPECT_EQ(tool({"dump", dir.file("MISSING.DBF")}, &out), 1);
}

TEST(TableTool, TagsIndexCheckAndReindex) {
  TempDir dir;
  std::string f = dir.file("L.DBF"), out;
  ASSERT_EQ(tool({"create", f, "BOOK:C:1", "VDATE:D", "VNO:N:3", "AMT:N:8:2"}, &out), 0);
  ASSERT_EQ(tool({"index", f, "VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"}, &out), 0) << out;
  ASSERT_EQ(tool({"index", f, "BIG", "AMT", "--for", "AMT > 100", "--descending"}, &out), 0) << out;
  ASSERT_EQ(tool({"index", f, "ONEBOOK", "BOOK", "--unique"}, &out), 0) << out;
  EXPECT_EQ(tool({"index", f, "BAD", "NOSUCH+1"}, &out), 1);
  EXPECT_NE(out.find("no field named NOSUCH"), std::string::npos) << out;
  // Loading keeps the tags current.
  ASSERT_EQ(tool({"load", f}, &out,
                 "BOOK,VDATE,VNO,AMT\nB,20260402,1,50\nA,20260401,2,500\nA,20260401,1,150\nB,20260401,7,99\n"),
            0)
      << out;
  ASSERT_EQ(tool({"tags", f}, &out), 0);
  // The exact list also proves that the refused BAD left no tag behind. Empty columns keep their
  // tabs.
  EXPECT_EQ(out,
            "VNO\tBOOK+Dtos(VDate)+Str(VNo,3)\t\t\n"
            "BIG\tAMT\tAMT > 100\tdescending\n"
            "ONEBOOK\tBOOK\t\tunique\n");
  ASSERT_EQ(tool({"dump", f, "--tag", "vno", "--fields", "BOOK,VNO"}, &out), 0) << out;
  // Keys compare as text: book, eight-digit date, then VNo padded to three. B20260401  7 sorts
  // before B20260402  1, so 7 comes before 1. The tag is found whatever the case of its name.
  EXPECT_EQ(out, "BOOK,VNO\nA,1\nA,2\nB,7\nB,1\n");
  ASSERT_EQ(tool({"dump", f, "--tag", "VNO", "--seek", "B", "--fields", "VNO"}, &out), 0) << out;
  EXPECT_EQ(out, "VNO\n7\n1\n");
  ASSERT_EQ(tool({"dump", f, "--tag", "BIG", "--fields", "AMT"}, &out), 0) << out;
  EXPECT_EQ(out, "AMT\n500.00\n150.00\n");
  ASSERT_EQ(tool({"dump", f, "--tag", "BIG", "--seek", "200", "--fields", "AMT"}, &out), 0) << out;
  // No amount is 200, so the seek stops at the next key in descending order, 150. Rows of 50 and
  // 99 fail the tag's condition.
  EXPECT_EQ(out, "AMT\n150.00\n");
  ASSERT_EQ(tool({"check", f}, &out), 0) << out;
  // Deleted records go at the re-index; the tags are built again from their texts.
  ASSERT_EQ(tool({"load", f}, &out, "BOOK,VNO,_DELETED\nC,9,T\n"), 0) << out;
  std::string before = bahi::test::readFile(f);
  ASSERT_EQ(tool({"reindex", f}, &out), 0) << out;
  // Five records were loaded and one of them is marked deleted, so the rebuilt file is shorter and
  // info then counts four.
  EXPECT_LT(bahi::test::readFile(f).size(), before.size());
  ASSERT_EQ(tool({"check", f}, &out), 0) << out;
  ASSERT_EQ(tool({"info", f}, &out), 0);
  EXPECT_NE(out.find("records: 4"), std::string::npos) << out;
  // A damaged index: check names the tag and fails.
  std::string cdx = bahi::test::readFile(dir.file("L.CDX"));
  std::string broken = cdx;
  // Change a byte of a stored key.
  size_t at = broken.find("A20260401  2");
  // The full key need not stand in the file as one run of bytes, so book and date alone are the
  // second try.
  if (at == std::string::npos) at = broken.find("A20260401");
  ASSERT_NE(at, std::string::npos);
  // The key now begins with Z while its record still says A, so check has to compare keys with the
  // table or with their order to notice.
  broken[at] = 'Z';
  bahi::test::writeFile(dir.file("L.CDX"), broken);
  EXPECT_EQ(tool({"check", f}, &out), 1);
  EXPECT_NE(out.find("tag VNO"), std::string::npos) << out;
}
