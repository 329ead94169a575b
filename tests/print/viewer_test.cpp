// The report viewer and the last-report viewer: line navigation by byte position, searching,
// sideways steps, golden screens, the report file list, deletion, the editor and page copying.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "console/keys.h"
#include "print/files.h"
#include "print/viewer.h"
#include "print_fixture.h"

using namespace bahi;
using bahi::printtest::PrintSession;

namespace {

std::string rowText(const console::Console& con, int row) {
  std::string s;
  for (int c = 0; c < console::kCols; ++c) s += static_cast<char>(con.screen().at(row, c).ch);
  return s;
}

// Keeps the environment variable's value and puts it back.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) had_ = true, value_ = v;
  }
  ~EnvGuard() {
    if (had_)
      ::setenv(name_, value_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

// A report of a little over 300 lines, 132 columns wide, written through the printing layer.
std::string make300LineReport(PrintSession& t) {
  t.company().XPGSIZE = 12;
  t.keys("{Right}{Enter}{Ctrl+Y}LONG{Enter}");
  PrintJob job(kTextPrinting, "C", "Sales Register");
  EXPECT_FALSE(START_PRINTER(job));
  printtest::printSalesRegister(job, 250, 132);
  END_PRINTER(job);
  std::string bytes = test::readFile(t.file("LONG.PRN"));
  size_t lines = 1;
  for (char c : bytes) lines += c == '\n';
  EXPECT_GE(lines, 300u);
  return "LONG.PRN";
}

}  // namespace

TEST(FileBrowse, WalksLinesBothWaysLikeAModel) {
  // Random texts of CR LF and LF lines, empty lines, lines longer than 300 characters and a last
  // line without an end: walking forward gives every line in order, backward the reverse.
  std::mt19937 rng(20070331);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> lines;
    std::string text;
    int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      int kind = static_cast<int>(rng() % 6);
      size_t len = kind == 0 ? 0 : kind == 1 ? 300 + rng() % 400 : rng() % 90;
      std::string l;
      for (size_t k = 0; k < len; ++k) l += static_cast<char>('a' + rng() % 26);
      if (rng() % 5 == 0 && !l.empty()) l[0] = '\f';
      lines.push_back(l);
      bool last = i == n - 1;
      text += l;
      // An empty last line exists only when a line end follows it.
      if (!last || l.empty() || rng() % 2) text += rng() % 3 ? "\r\n" : "\n";
    }
    // A text ending in a line end has no further (empty) line.
    test::TempDir d;
    test::writeFile(d.file("f"), text);
    FileBrowse fb;
    ASSERT_TRUE(fb.open(d.file("f")));
    if (lines.empty()) {
      EXPECT_TRUE(fb.empty());
      EXPECT_FALSE(fb.GONEXTLN());
      EXPECT_FALSE(fb.GOPREVLN());
      continue;
    }
    std::vector<std::string> forward{fb.line()};
    std::vector<int64_t> positions{fb.FILEPOS()};
    while (fb.GONEXTLN()) forward.push_back(fb.line()), positions.push_back(fb.FILEPOS());
    ASSERT_EQ(forward.size(), lines.size()) << round;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(forward[i], lines[i].substr(0, 300)) << round << " " << i;
    // At the end: no next line, the position stays.
    int64_t lastPos = fb.FILEPOS();
    EXPECT_FALSE(fb.GONEXTLN());
    EXPECT_EQ(fb.FILEPOS(), lastPos);
    for (size_t i = lines.size() - 1; i > 0; --i) {
      ASSERT_TRUE(fb.GOPREVLN());
      EXPECT_EQ(fb.FILEPOS(), positions[i - 1]) << round;
      EXPECT_EQ(fb.line(), forward[i - 1]);
    }
    EXPECT_FALSE(fb.GOPREVLN());
    fb.goBottom();
    EXPECT_EQ(fb.FILEPOS(), positions.back());
    fb.goTop();
    EXPECT_EQ(fb.skip(1000), static_cast<int>(lines.size()) - 1);
    EXPECT_EQ(fb.skip(-3), -std::min(3, static_cast<int>(lines.size()) - 1));
  }
}

TEST(FileBrowse, SearchStartsAtTheNextLine) {
  test::TempDir d;
  test::writeFile(d.file("f"), "alpha KEY\r\nbeta\r\ngamma KEY\r\ndelta key\r\n");
  FileBrowse fb;
  ASSERT_TRUE(fb.open(d.file("f")));
  EXPECT_TRUE(fb.FRWDSRCH("KEY"));  // not the current line
  EXPECT_EQ(fb.line(), "gamma KEY");
  EXPECT_FALSE(fb.FRWDSRCH("KEY"));  // "key" differs in case
  EXPECT_EQ(fb.line(), "gamma KEY");  // a miss leaves the position
  EXPECT_TRUE(fb.FRWDSRCH("key"));
  EXPECT_TRUE(fb.BKWDSRCH("KEY"));
  EXPECT_EQ(fb.line(), "gamma KEY");
  EXPECT_TRUE(fb.BKWDSRCH("KEY"));
  EXPECT_EQ(fb.line(), "alpha KEY");
  EXPECT_FALSE(fb.BKWDSRCH("beta"));
  EXPECT_EQ(fb.FILEPOS(), 0);

  std::string data = "one\r\ntwo";
  int64_t pos = 0;
  std::string line;
  EXPECT_TRUE(FREADLN(data, &pos, line));
  EXPECT_EQ(line, "one");
  EXPECT_EQ(pos, 5);
  EXPECT_TRUE(FREADLN(data, &pos, line, 2));
  EXPECT_EQ(line, "tw");
  EXPECT_FALSE(FREADLN(data, &pos, line));
}

TEST(ReportViewer, GoldenScreensOnA300LineReport) {
  PrintSession t;
  std::string name = make300LineReport(t);
  std::vector<std::string> shots;
  t.con().SETKEY(console::K_F9, [&] { shots.push_back(t.con().snapshot(true)); });
  print::viewerSearchText() = std::string(20, ' ');
  t.keys("{F9}"                                       // the top of the report
         "{PgDn}{Down}{Down}{F9}"                     // scrolled
         "{Tab}{Right}{F9}"                           // two steps of 8 sideways
         "{End}{F9}"                                  // the end of the line
         "{Home}{F2}HARI OM{Enter}{F9}"               // a forward search hit
         "{F2}{Ctrl+Y}NO SUCH PARTY{Enter}{F9}{Enter}"  // a miss: "Not found"
         "{F3}{Ctrl+Y}ASHOK{Enter}{F9}"               // a backward search hit
         "{Esc}");
  FBTEST(name);
  EXPECT_EQ(t.pendingKeys(), 0u);
  const char* names[] = {"viewer_top", "viewer_scrolled", "viewer_sideways", "viewer_end", "viewer_search_hit", "viewer_search_miss", "viewer_search_back"};
  ASSERT_EQ(shots.size(), 7u);
  for (size_t i = 0; i < shots.size(); ++i) EXPECT_GOLDEN(std::string("print/golden/") + names[i] + ".txt", shots[i]);
  // The search text is kept for the next search.
  EXPECT_EQ(print::viewerSearchText(), "ASHOK" + std::string(15, ' '));
}

TEST(ReportViewer, EndAndSidewaysStepsFollowTheLine) {
  PrintSession t;
  std::string fifty(50, 'f'), long120;
  for (int i = 0; i < 120; ++i) long120 += static_cast<char>('0' + i % 10);
  test::writeFile(t.file("W.PRN"), fifty + "\r\n" + long120 + "\r\n" + std::string(7, 's') + "\r\n");
  std::vector<std::string> rows;
  auto grab = [&](int row) { return [&, row] { rows.push_back(rowText(t.con(), row)); }; };
  t.con().SETKEY(console::K_F7, grab(0));
  t.con().SETKEY(console::K_F8, grab(1));
  t.con().SETKEY(console::K_F9, grab(2));
  // End on the 50-character line: offset 1. End on the 120-character line: offset 41. Right on
  // a short line does not move; Left never goes below 1.
  t.keys("{End}{F7}{Down}{End}{F8}{Left}{Left}{Left}{Left}{Left}{Left}{F8}{Down}{Right}{F9}{Esc}");
  FBTEST("W.PRN");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], fifty + std::string(30, ' '));
  EXPECT_EQ(rows[1], long120.substr(40));
  EXPECT_EQ(rows[2], long120.substr(0, 80));
  EXPECT_EQ(rows[3], std::string(7, 's') + std::string(73, ' '));
}

TEST(ReportViewer, MissingFileReturnsToTheCaller) {
  PrintSession t("{F9}{Enter}");
  std::string shot;
  t.con().SETKEY(console::K_F9, [&] { shot = t.con().snapshot(); });
  FBTEST("GONE.PRN");
  EXPECT_NE(shot.find("Usage: FBTest <cFileName>"), std::string::npos) << shot;
  EXPECT_EQ(t.pendingKeys(), 0u);
}

TEST(LastReportViewer, ListsReportFilesPrnFirst) {
  test::TempDir d;
  for (const char* f : {"b.txt", "Zeta.PRN", "a.prn", "NOTES.TXT", "data.dbf", "x.prn.bak"}) test::writeFile(d.file(f), "x");
  std::filesystem::create_directory(d.file("DIR.PRN"));
  std::vector<std::string> shown, disk;
  for (const auto& f : print::reportFiles(d.path())) shown.push_back(f.shown), disk.push_back(f.onDisk);
  EXPECT_EQ(shown, (std::vector<std::string>{"A.PRN", "ZETA.PRN", "B.TXT", "NOTES.TXT"}));
  EXPECT_EQ(disk, (std::vector<std::string>{"a.prn", "Zeta.PRN", "b.txt", "NOTES.TXT"}));
}

TEST(LastReportViewer, GoldenScreensOfTheListAndTheMenu) {
  PrintSession t;
  for (const char* f : {"AAA03602.PRN", "OUTPUT.PRN", "LEDGER.TXT"}) test::writeFile(t.file(f), "x\r\n");
  std::vector<std::string> shots;
  t.con().SETKEY(console::K_F9, [&] { shots.push_back(t.con().snapshot(true)); });
  t.keys(" {F9}{Enter}{F9}x");  // the list opened, then OUTPUT.PRN chosen
  VIEWLAST();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_GOLDEN("print/golden/viewlast_list.txt", shots[0]);
  EXPECT_GOLDEN("print/golden/viewlast_menu.txt", shots[1]);
  EXPECT_EQ(t.pendingKeys(), 0u);

  PrintSession empty("{F9}{Enter}");
  std::string shot;
  empty.con().SETKEY(console::K_F9, [&] { shot = empty.con().snapshot(); });
  VIEWLAST();
  EXPECT_NE(shot.find("No Files To View"), std::string::npos) << shot;
}

TEST(LastReportViewer, DeletingTheFileEndsTheViewer) {
  PrintSession t;
  test::writeFile(t.file("OUTPUT.PRN"), "x");
  test::writeFile(t.file("KEEP.PRN"), "y");
  // "No" keeps the file and comes back to the menu; "Yes" deletes it and the viewer ends.
  t.keys("{Enter}4{Enter}4{Right}{Enter}");
  VIEWLAST();
  EXPECT_EQ(t.pendingKeys(), 0u);
  EXPECT_FALSE(std::filesystem::exists(t.file("OUTPUT.PRN")));
  EXPECT_TRUE(std::filesystem::exists(t.file("KEEP.PRN")));
}

TEST(LastReportViewer, EditorRunsWithoutAShell) {
  PrintSession t;
  // A file name full of shell syntax: run through a shell it would create PWNED.
  const std::string evil = "R$(touch PWNED);X`touch PWNED2`.PRN";
  test::writeFile(t.file(evil), "0123456789abcdef");
  EnvGuard visual("VISUAL"), editor("EDITOR");
  ::setenv("VISUAL", "truncate -s 5", 1);  // an "editor" that leaves a mark on the file it is given
  t.keys("{Enter}2x");
  VIEWLAST();
  EXPECT_EQ(test::readFile(t.file(evil)), "01234");
  EXPECT_FALSE(std::filesystem::exists(t.file("PWNED")));
  EXPECT_FALSE(std::filesystem::exists("PWNED"));
  EXPECT_FALSE(std::filesystem::exists("PWNED2"));

  // $EDITOR when $VISUAL is unset; an editor that cannot be run is told.
  ::unsetenv("VISUAL");
  ::setenv("EDITOR", "/nonexistent/editor", 1);
  std::string shot;
  t.con().SETKEY(console::K_F9, [&] { shot = t.con().snapshot(); });
  t.keys("{Enter}3{F9}{Enter}x");
  VIEWLAST();
  EXPECT_NE(shot.find("Cannot run /nonexistent/editor"), std::string::npos) << shot;
  EXPECT_EQ(print::editorCommand(), std::vector<std::string>{"/nonexistent/editor"});
}

TEST(LastReportViewer, PageCopying) {
  const std::string four = "P1\r\n\fP2\r\n\fP3\r\n\fP4\r\n";
  struct Case {
    int from, to;
    std::string expected;
  };
  const Case cases[] = {
      {2, 3, "P2\r\n\fP3\r\n\f"},  // between the first and the third form feed, the third included
      {1, 1, "P1\r\n\f"},
      {4, 9, "P4\r\n"},  // the last page has no form feed of its own
      {5, 6, ""},
      {1, 4, four},
  };
  for (const auto& c : cases) EXPECT_EQ(print::copyPages(four, c.from, c.to), c.expected) << c.from << "-" << c.to;
  EXPECT_EQ(print::copyPages("A\fB\f", 2, 3), "B\f");
}

TEST(LastReportViewer, PagesWithoutAPrintServerAreKeptInAFileTheMessageNames) {
  PrintSession t;  // its print server refuses every connection
  test::writeFile(t.file("OUTPUT.PRN"), "PAGE ONE\r\n\fPAGE TWO\r\n\fPAGE THREE\r\n");
  std::string shot;
  t.con().SETKEY(console::K_F9, [&] { shot = t.con().snapshot(); });
  // Page-wise printing of page 2 in the normal style; the message; the viewer left.
  t.keys("{Enter}1" "2{Enter}{Enter}{Enter}" "{Enter}" "{F9}{Enter}" "x");
  VIEWLAST();
  EXPECT_EQ(t.pendingKeys(), 0u);
  EXPECT_NE(shot.find("No Printer Is Available"), std::string::npos) << shot;
  std::string kept;
  for (const auto& e : std::filesystem::directory_iterator(t.dir())) {
    std::string name = e.path().filename().string();
    if (name.rfind("OUTPUT", 0) == 0 && name != "OUTPUT.PRN") kept = name;
  }
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(shot.find("The Pages Are Kept In " + kept), std::string::npos) << shot;
  EXPECT_NE(test::readFile(t.file(kept)).find("PAGE TWO\r\n\f"), std::string::npos);
  EXPECT_EQ(test::readFile(t.file(kept)).find("PAGE ONE"), std::string::npos);
}
