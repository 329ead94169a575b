// Text printing: the row/column output model, the Epson codes, the page model and the output
// devices, with byte-exact goldens of one report in every print style.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "console/keys.h"
#include "print/files.h"
#include "print/text_output.h"
#include "print_fixture.h"

using namespace bahi;
using bahi::printtest::PrintSession;

namespace {

std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Prints the sales register to a named file through the device choice; returns the file's bytes.
std::string registerToFile(const std::string& style, int pgSize, int bodyLines = 40) {
  PrintSession t("{Right}{Enter}{Ctrl+Y}sales{Enter}");
  t.company().XPGSIZE = pgSize;
  PrintJob job(kTextPrinting, style, "Sales Register");
  EXPECT_FALSE(START_PRINTER(job));
  EXPECT_EQ(job.fileName, "SALES.PRN");  // the field upper-cases what is typed
  EXPECT_EQ(job.pageLength, pgSize * 6);
  printtest::printSalesRegister(job, bodyLines);
  END_PRINTER(job);
  EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{"SALES.PRN"});
  return test::readFile(t.file("SALES.PRN"));
}

}  // namespace

TEST(TextOutput, RowsColumnsAndFormFeeds) {
  struct Step {
    int row, col;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string expected;
  };
  const Case cases[] = {
      {"later row writes line ends, blanks fill", {{0, 0, "A"}, {2, 3, "B"}}, "A\r\n\r\n   B"},
      {"same row further right pads", {{1, 0, "AB"}, {1, 5, "C"}}, "\r\nAB   C"},
      {"same row to the left returns the carriage", {{0, 4, "XY"}, {0, 1, "Z"}}, "    XY\r Z"},
      {"a row above starts a new page", {{5, 0, "END"}, {2, 1, "TOP"}}, "\r\n\r\n\r\n\r\n\r\nEND\f\r\n\r\n TOP"},
      {"the same position writes straight on", {{0, 0, "AB"}, {0, 2, "CD"}}, "ABCD"},
  };
  for (const auto& c : cases) {
    test::TempDir d;
    print::TextOutput out;
    ASSERT_TRUE(out.open(d.file("t.prn")).ok());
    for (const auto& s : c.steps) out.SAY(s.row, s.col, s.text);
    ASSERT_TRUE(out.close().ok());
    EXPECT_EQ(test::readFile(d.file("t.prn")), c.expected) << c.name;
  }
}

TEST(TextOutput, ControlCodesTakeNoColumns) {
  test::TempDir d;
  print::TextOutput out;
  ASSERT_TRUE(out.open(d.file("t.prn")).ok());
  // A bold name followed by an amount at a fixed column lines up with a plain line.
  out.PRINTCODES("\x1b" "E");
  out.SAY(0, 2, "BOLD");
  out.PRINTCODES("\x1b" "F");
  out.SAY(0, 10, "1.00");
  out.SAY(1, 2, "PLAIN");
  out.SAY(1, 10, "2.00");
  EXPECT_EQ(out.PCOL(), 14);
  ASSERT_TRUE(out.close().ok());
  EXPECT_EQ(test::readFile(d.file("t.prn")), "\x1b" "E  BOLD\x1b" "F    1.00\r\n  PLAIN   2.00");
}

TEST(TextOutput, WriteFailureIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  print::TextOutput out;
  ASSERT_TRUE(out.open("/dev/full").ok());
  out.SAY(0, 0, std::string(100000, 'x'));
  Status s = out.close();
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("/dev/full"), std::string::npos);
}

TEST(TextPrinting, GoldenReportInEveryStyle) {
  // The same report in each style: the set-up codes differ, the page model does not. 40 body
  // lines do not fit a 36-line page with 8 lines in reserve, so every golden has a form feed where
  // the second page starts, after the closing rule of the first.
  for (const char* style : {"N", "E", "C", "B"}) {
    std::string bytes = registerToFile(style, 6);
    EXPECT_GOLDEN(std::string("print/golden/sales_register_") + style + ".PRN", bytes);
    const std::string setup = std::string("\x1b" "C") + char(36);
    EXPECT_EQ(bytes.rfind(setup, 0), 0u) << style;
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\x1bP\x12\f") << style;
  }
}

TEST(TextPrinting, PageModel) {
  std::string bytes = registerToFile("E", 6);
  // Pages end at form feeds; the last form feed is the one END_PRINTER sends.
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\f') pages.push_back(bytes.substr(start, i - start)), start = i + 1;
  EXPECT_EQ(start, bytes.size());
  ASSERT_EQ(pages.size(), 3u);  // 40 body lines at 18 a page
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::string& page = pages[p];
    int lineEnds = 0;
    for (size_t i = 0; i + 1 < page.size(); ++i) lineEnds += page[i] == '\r' && page[i + 1] == '\n';
    // Every page starts with its heading on row 3 (START_PAGE sets the row to 2 and the centred
    // line goes one further).
    std::string lead = p == 0 ? std::string("\x1b" "C") + char(36) + "\x1bM" : std::string();
    EXPECT_EQ(page.rfind(lead + "\r\n\r\n\r\n", 0), 0u) << "page " << p + 1;
    EXPECT_NE(page.find("Page :   " + std::to_string(p + 1)), std::string::npos);
    if (p + 1 < pages.size()) {
      // A full page: the body stopped once the row passed 36 - 8, and the closing rule is on
      // row 29, the page's last line.
      EXPECT_EQ(lineEnds, 29) << "page " << p + 1;
      EXPECT_EQ(page.substr(page.size() - 82), "\r\n" + std::string(80, '-')) << "page " << p + 1;
      EXPECT_EQ(page.find("T O T A L"), std::string::npos);
    } else {
      EXPECT_LE(lineEnds, 36);
      EXPECT_NE(page.find("T O T A L"), std::string::npos);
    }
  }
}

TEST(TextPrinting, PageLengthCommandFollowsStationery) {
  struct Case {
    int inches;
    char lines;
  };
  for (Case c : {Case{12, 72}, Case{11, 66}}) {
    std::string bytes = registerToFile("N", c.inches, 3);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x1b" "C") + c.lines) << c.inches;
  }
}

TEST(TextPrinting, CentredHeadings) {
  PrintSession t("{Right}{Enter}{Ctrl+Y}H{Enter}");
  PrintJob job(kTextPrinting, "N", "Headings");
  ASSERT_FALSE(START_PRINTER(job));
  START_PAGE(job);
  CENTRE_PRINT(job, "ABCDEFGHIJ", 132, true);   // double width: (132 - 20) / 2 = 56
  CENTRE_PRINT(job, "ABCDEFGHIJ", 132, false);  // bold only: (132 - 10) / 2 = 61
  CENTRE_PRINT(job, "ABCDEFGHIJK", 70, true);   // below 80 columns never double: (70 - 11) / 2 = 29
  EXPECT_EQ(job.row, 5);
  END_PRINTER(job);
  std::string bytes = test::readFile(t.file("H.PRN"));
  std::string expected = std::string("\x1b" "C") + char(36) + "\r\n\r\n\r\n" + std::string(56, ' ') +
                         "\x1b" "E\x0e" "ABCDEFGHIJ\x1b" "F\r\n" + std::string(61, ' ') + "\x1b" "EABCDEFGHIJ\x1b" "F\r\n" +
                         std::string(29, ' ') + "\x1b" "EABCDEFGHIJK\x1b" "F\x1bP\x12\f";
  EXPECT_EQ(bytes, expected);
}

TEST(TextPrinting, ScreenOutputLeavesNoFile) {
  PrintSession t("{Enter}");
  PrintJob job(kTextPrinting, "E", "Sales Register");
  ASSERT_FALSE(START_PRINTER(job));
  EXPECT_EQ(t.company().GETDEV, kDeviceScreen);
  EXPECT_EQ(job.fileName, "AAA03602.PRN");
  printtest::printSalesRegister(job, 5);
  t.keys("{Esc}");  // leaves the viewer
  END_PRINTER(job);
  EXPECT_TRUE(filesIn(t.dir()).empty());
  EXPECT_EQ(t.pendingKeys(), 0u);
}

TEST(TextPrinting, NamedFileIsPlainAndReplacedWhole) {
  PrintSession t;
  test::writeFile(t.file("OUTPUT.PRN"), "an older report that is much longer than the new one\r\n");
  // The proposed name, then a name with path parts that must stay in the working directory.
  t.keys("{Right}{Enter}{Enter}");
  PrintJob a(kTextPrinting, "N", "First");
  ASSERT_FALSE(START_PRINTER(a));
  EXPECT_EQ(a.fileName, "OUTPUT.PRN");
  COMM_PRN(a, 0, true, "NEW");
  END_PRINTER(a);
  EXPECT_EQ(test::readFile(t.file("OUTPUT.PRN")), std::string("\x1b" "C") + char(36) + "NEW\x1bP\x12\f");

  t.keys("{Right}{Enter}{Ctrl+Y}../../ETC/X{Enter}");
  PrintJob b(kTextPrinting, "N", "Second");
  ASSERT_FALSE(START_PRINTER(b));
  EXPECT_EQ(b.fileName, "_._.._ETC_X.PRN");
  END_PRINTER(b);
  EXPECT_EQ(filesIn(t.dir()), (std::set<std::string>{"OUTPUT.PRN", "_._.._ETC_X.PRN"}));
}

TEST(TextPrinting, EmptyFileNameIsRefusedAndEscAbandons) {
  // The empty name stays in the field; Esc then abandons and nothing is made.
  PrintSession t("{Right}{Enter}{Ctrl+Y}{Enter}{Esc}");
  PrintJob job(kTextPrinting, "E", "X");
  EXPECT_TRUE(START_PRINTER(job));
  EXPECT_TRUE(job.abandoned);
  EXPECT_TRUE(filesIn(t.dir()).empty());
  EXPECT_EQ(t.pendingKeys(), 0u);

  for (const char* keys : {"{Esc}", "{End}{Enter}"}) {  // Esc, or the Exit choice
    PrintSession u(keys);
    PrintJob j(kTextPrinting, "E", "X");
    EXPECT_TRUE(START_PRINTER(j)) << keys;
    EXPECT_EQ(u.company().GETDEV, 0) << keys;
    EXPECT_TRUE(filesIn(u.dir()).empty()) << keys;
  }
}

TEST(TextPrinting, DeviceChoiceScreen) {
  PrintSession t("{F9}{Esc}");
  std::string shot;
  t.con().SETKEY(console::K_F9, [&] { shot = t.con().snapshot(true); });
  t.con().SETCOLOR("+W/B");
  t.con().CLS();
  bool abandoned = false;
  std::string name;
  GET_PRINTER(abandoned, name);
  EXPECT_TRUE(abandoned);
  EXPECT_GOLDEN("print/golden/device_choice.txt", shot);
}

TEST(TextPrinting, PrinterWithoutPrintServerKeepsTheReport) {
  // No print server: the user is told, the report is still written and kept under its name.
  PrintSession t("{Left}{Enter}{F9}{Enter}");
  std::vector<std::string> shots;
  t.con().SETKEY(console::K_F9, [&] { shots.push_back(t.con().snapshot()); });
  PrintJob job(kTextPrinting, "E", "Sales Register");
  ASSERT_FALSE(START_PRINTER(job));
  EXPECT_EQ(t.company().GETDEV, kDevicePrinter);
  printtest::printSalesRegister(job, 3);
  t.keys("{F9}{Enter}");
  END_PRINTER(job);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(shots[0].find("No Printer Is Available"), std::string::npos) << shots[0];
  EXPECT_NE(shots[1].find("The Report Is Kept In AAA03602.PRN"), std::string::npos) << shots[1];
  EXPECT_EQ(filesIn(t.dir()), std::set<std::string>{"AAA03602.PRN"});
  EXPECT_NE(test::readFile(t.file("AAA03602.PRN")).find("SALES REGISTER"), std::string::npos);
}

TEST(TempFiles, NamesFromTheClockNeverCollide) {
  PrintSession t;
  std::string a = GETTEMPFILENAME();
  std::string b = GETTEMPFILENAME();  // the same second
  EXPECT_EQ(a, "AAA03602.PRN");
  EXPECT_EQ(b, "AAA03603.PRN");
  test::writeFile(t.file("AAA03604.PRN"), "someone else's");
  EXPECT_EQ(GETTEMPFILENAME(), "AAA03605.PRN");
  EXPECT_EQ(test::readFile(t.file("AAA03604.PRN")), "someone else's");

  // Near midnight the number wraps round rather than growing a sixth digit.
  test::TempDir d;
  auto w = print::createNumberedFile(d.path(), "AAA", 99999, "PRN");
  auto x = print::createNumberedFile(d.path(), "AAA", 99999, "PRN");
  ASSERT_TRUE(w.ok() && x.ok());
  EXPECT_EQ(*w, "AAA99999.PRN");
  EXPECT_EQ(*x, "AAA00000.PRN");
}

TEST(TempFiles, PlainFileNames) {
  struct Case {
    const char* typed;
    const char* plain;
  };
  const Case cases[] = {
      {"  OUTPUT  ", "OUTPUT"},   {"../ETC/PASSWD", "_._ETC_PASSWD"}, {"/tmp/x", "_tmp_x"},
      {"A\\B:C", "A_B_C"},        {".HIDDEN", "_HIDDEN"},               {"TAB\tIN", "TAB_IN"},
      {"   ", ""},                {"SALES MARCH", "SALES MARCH"},      {"..", "_."},
  };
  for (const auto& c : cases) EXPECT_EQ(print::plainFileName(c.typed), c.plain) << c.typed;
}

TEST(TextPrinting, StyleByReportWidth) {
  const std::pair<int, const char*> cases[] = {{65, "N"}, {80, "N"}, {96, "E"}, {113, "C"}, {132, "C"}, {153, "B"}, {157, "B"}};
  for (auto [width, style] : cases) EXPECT_EQ(print::styleForWidth(width), style) << width;
}
