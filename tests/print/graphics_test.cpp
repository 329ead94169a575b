// Graphics printing: the printer object's metrics, PDF output checked with poppler's readers, and
// a page of boxes and positioned text rendered to a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

#include "print/files.h"
#include "print_fixture.h"

using namespace bahi;
using bahi::printtest::PrintSession;

namespace {

std::string pdfinfo(const std::string& pdf) {
  std::string out;
  EXPECT_EQ(test::run({"pdfinfo", pdf}, &out, true), 0) << out;
  return out;
}

std::string pdftext(const std::string& pdf, bool layout = true) {
  std::string out;
  std::vector<std::string> argv = {"pdftotext"};
  if (layout) argv.push_back("-layout");
  argv.insert(argv.end(), {pdf, "-"});
  EXPECT_EQ(test::run(argv, &out), 0);
  return out;
}

std::string infoField(const std::string& info, const std::string& field) {
  std::istringstream in(info);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) {
      std::string v = line.substr(field.size() + 1);
      return v.substr(v.find_first_not_of(' '));
    }
  return {};
}

struct Word {
  double xMin, yMin, xMax, yMax;
};

// Word boxes (points from the page's top-left corner) as pdftotext -bbox reports them.
std::multimap<std::string, Word> wordBoxes(const std::string& pdf) {
  std::string html;
  EXPECT_EQ(test::run({"pdftotext", "-bbox", pdf, "-"}, &html), 0);
  std::multimap<std::string, Word> out;
  std::regex re(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    out.emplace(m[5].str(), Word{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return out;
}

// Page origin of the printable area in points: a quarter inch in from the paper's edge.
constexpr double kOrigin = 18.0;

// Draws a bill-like page: the layout style of the graphics invoice, with rounded boxes, lines,
// centred and right-aligned text in a proportional font and a fixed-pitch item grid.
void drawBillPage(WIN32PRN& p) {
  p.SetPen(2, 4, 0);
  p.SETFONT("Arial", 12, {32, 3});
  p.BOLD(800);
  p.InchSay(2.0, 0.3, "TAX INVOICE", Align::Centre, 7.55);
  p.BOLD(0);
  p.SETFONT("Arial", 10, {45, 3});
  p.BOLD(800);
  p.InchSay(2.0, 0.3, "ORIGINAL", Align::Right, 7.55);
  p.BOLD(0);
  p.RoundBox(p.Inch2Pix(0.3), p.Inch2Pix(2.2), p.Inch2Pix(4.6), p.Inch2Pix(3.55), 85, 85);
  p.RoundBox(p.Inch2Pix(4.65), p.Inch2Pix(2.2), p.Inch2Pix(7.9), p.Inch2Pix(3.55), 85, 85);
  p.SETFONT("Arial", 10, {55, 3});
  p.BOLD(800);
  p.InchSay(2.35, 0.35, "M/s");
  p.InchSay(2.35, 0.65, "ASHOK TRADERS");
  p.BOLD(0);
  p.InchSay(2.55, 0.65, "12, STATION ROAD");
  p.InchSay(2.75, 0.65, "RAJKOT");
  p.SETFONT("Arial", 10, {45, 3});
  p.BOLD(800);
  p.InchSay(2.35, 4.8, "Invoice No.");
  p.BOLD(0);
  p.InchSay(2.35, 6.1, ":");
  p.InchSay(2.35, 6.2, "1042");
  // Item box with its heading line and column lines.
  p.RoundBox(p.Inch2Pix(0.3), p.Inch2Pix(3.6), p.Inch2Pix(7.85), p.Inch2Pix(7.1), 85, 85);
  p.Line(p.Inch2Pix(0.3), p.Inch2Pix(4.0), p.Inch2Pix(7.85), p.Inch2Pix(4.0));
  for (double x : {0.6, 3.5, 4.3, 5.2, 6.1, 6.6}) p.Line(p.Inch2Pix(x), p.Inch2Pix(3.6), p.Inch2Pix(x), p.Inch2Pix(7.1));
  p.SETFONT("Arial", 10, {55, 3});
  p.BOLD(800);
  p.InchSay(3.7, 0.7, "Description of Goods", Align::Centre, 2.5);
  p.InchSay(3.7, 6.7, "Amount", Align::Centre, 0.8);
  p.BOLD(0);
  p.InchSay(4.15, 0.75, "MILD STEEL SHEET 2MM");
  p.InchSay(4.15, 6.75, "1,23,456.50", Align::Right, 1.0);
  p.InchSay(4.30, 0.75, "MS ANGLE 40X40");
  p.InchSay(4.30, 6.75, "9,876.00", Align::Right, 1.0);
  // A fixed-pitch line in the report style "E": 40 characters in 3 inches.
  NORMAL_STR(p, "E");
  p.TEXTOUTAT(RET_POSX(p, 10), p.Inch2Pix(9.0), "COLUMN10", true);
}

// The grey level (0 black .. 255 white) of a PGM picture at (x, y).
struct Pgm {
  int w = 0, h = 0;
  std::string pixels;
  int at(int x, int y) const { return static_cast<unsigned char>(pixels[static_cast<size_t>(y * w + x)]); }
  // The darkest pixel of a small square around (x, y).
  int darkest(int x, int y, int r = 2) const {
    int d = 255;
    for (int j = y - r; j <= y + r; ++j)
      for (int i = x - r; i <= x + r; ++i)
        if (i >= 0 && j >= 0 && i < w && j < h) d = std::min(d, at(i, j));
    return d;
  }
};

Pgm readPgm(const std::string& path) {
  std::string data = test::readFile(path);
  std::istringstream in(data);
  std::string magic;
  int maxval;
  Pgm p;
  in >> magic >> p.w >> p.h >> maxval;
  in.get();
  p.pixels = data.substr(static_cast<size_t>(in.tellg()));
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(p.pixels.size(), static_cast<size_t>(p.w * p.h));
  return p;
}

bool haveReaders() { return test::haveProgram("pdfinfo") && test::haveProgram("pdftotext") && test::haveProgram("pdftoppm"); }

}  // namespace

TEST(GraphicsPrinter, FontPitchesAndPageMetrics) {
  test::TempDir d;
  WIN32PRN p(WIN32PRN::kPdfPrinter, d.path());
  ASSERT_TRUE(p.CREATE());
  ASSERT_TRUE(p.STARTDOC("Metrics"));
  EXPECT_EQ(p.PixelsPerInchY(), 600);
  // A4 less a quarter inch all round: 8.27 x 11.69 inches.
  EXPECT_EQ(p.PageWidth(), 4661);
  EXPECT_EQ(p.PageHeight(), 6716);
  struct Case {
    const char* style;
    bool landscape;
    int form;
    int charWidth;  // device units: inches * 600 / characters
  };
  const Case cases[] = {
      {"N", false, 9, 56}, {"E", false, 9, 45}, {"C", false, 9, 33}, {"B", false, 9, 29},
      {"C", true, 5, 36},  {"B", true, 5, 33},  {"B", true, 9, 24},  {"C", true, 9, 33},
  };
  for (const auto& c : cases) {
    p.Landscape = c.landscape;
    p.FormType = c.form;
    NORMAL_STR(p, c.style);
    EXPECT_EQ(p.CharWidth(), c.charWidth) << c.style << c.landscape << c.form;
    EXPECT_EQ(RET_POSX(p, 10), 10 * c.charWidth);
    EXPECT_EQ(p.TextWidth("ABCDEFGHIJ"), 10 * c.charWidth);
  }
  // A proportional font scaled so that its average small letter takes 2/45 inch.
  p.SETFONT("Arial", 9, {45, 2});
  double avg = p.TextWidth("abcdefghijklmnopqrstuvwxyz ") / 27.0;
  EXPECT_NEAR(avg, 600.0 * 2 / 45, 1.0);
  // Lines advance by the font's height; a new page starts at the top.
  NORMAL_STR(p, "E");
  int h = p.CharHeight();
  EXPECT_GT(h, 60);
  EXPECT_LT(h, 90);
  p.NEWLINE();
  p.NEWLINE();
  EXPECT_EQ(p.PosY(), 2 * h);
  p.NEWPAGE();
  EXPECT_EQ(p.PosY(), 0);
  EXPECT_EQ(p.Pages(), 2);
  p.DESTROY();
  EXPECT_TRUE(std::filesystem::is_empty(d.path()));  // abandoned before ENDDOC: nothing left
}

TEST(GraphicsPrinter, ReportAsPdf) {
  BAHI_REQUIRE_ORACLE(haveReaders(), "poppler-utils (pdfinfo, pdftotext)");
  PrintSession t("{Enter}");  // copies 1; without a print server the PDF file is the only printer
  PrintJob job(kGraphicsPrinting, "E", "Sales Register");
  ASSERT_FALSE(START_PRINTER(job));
  ASSERT_TRUE(job.printer);
  EXPECT_EQ(job.printer->printerName(), WIN32PRN::kPdfPrinter);
  printtest::printSalesRegister(job, 150);
  int pages = job.printer->Pages();
  t.keys("{F9}{Enter}");
  std::string shot;
  t.con().SETKEY(console::K_F9, [&] { shot = t.con().snapshot(); });
  END_PRINTER(job);
  EXPECT_NE(shot.find("The Output Is Saved In Sales_Register.PDF"), std::string::npos) << shot;

  std::string pdf = t.file("Sales_Register.PDF");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir()), std::filesystem::directory_iterator()), 1);
  std::string info = pdfinfo(pdf);
  EXPECT_EQ(infoField(info, "Title"), "Sales Register");
  EXPECT_EQ(infoField(info, "Page size"), "595.276 x 841.89 pts (A4)");
  EXPECT_GE(pages, 2);
  EXPECT_EQ(infoField(info, "Pages"), std::to_string(pages));

  // Every page carries the heading and its own page number; the totals come once at the end.
  std::string text = pdftext(pdf);
  std::vector<std::string> pageTexts;
  std::stringstream ss(text);
  std::string pt;
  while (std::getline(ss, pt, '\f'))
    if (!pt.empty() && pt != "\n") pageTexts.push_back(pt);
  ASSERT_EQ(pageTexts.size(), static_cast<size_t>(pages));
  for (int i = 0; i < pages; ++i) {
    EXPECT_NE(pageTexts[i].find("SHREE GANESH TRADERS"), std::string::npos) << i;
    EXPECT_NE(pageTexts[i].find("SALES REGISTER"), std::string::npos) << i;
    EXPECT_TRUE(std::regex_search(pageTexts[i], std::regex("Page : +" + std::to_string(i + 1) + "\\b"))) << i;
  }
  // 150 lines of 12345.67 + i * 9876.54: the exact total in Indian grouping.
  EXPECT_NE(pageTexts.back().find("11,37,03,666.00"), std::string::npos) << pageTexts.back();
  EXPECT_NE(pageTexts.back().find("*****"), std::string::npos);
  EXPECT_NE(text.find("| 150 | FALGUNI TEXTILES"), std::string::npos);
}

TEST(GraphicsPrinter, LandscapeLegalPage) {
  BAHI_REQUIRE_ORACLE(haveReaders(), "poppler-utils (pdfinfo)");
  PrintSession t("{Enter}{Enter}");
  PrintJob job(kGraphicsPrinting, "B", "Wide Report", true, "L");
  ASSERT_FALSE(START_PRINTER(job));
  EXPECT_EQ(job.printer->FormType, WIN32PRN::kLegal);
  EXPECT_EQ(job.printer->PageWidth(), 13 * 600 + 300);  // 14 inches less the margins
  printtest::printSalesRegister(job, 5, 157);
  END_PRINTER(job);
  std::string info = pdfinfo(t.file("Wide_Report.PDF"));
  EXPECT_EQ(infoField(info, "Page size").rfind("1008 x 612 pts", 0), 0u) << info;
}

TEST(GraphicsPrinter, PageOverflowByPosition) {
  test::TempDir d;
  PrintSession t;
  PrintJob job(kGraphicsPrinting, "E", "X");
  job.printer = std::make_unique<WIN32PRN>(WIN32PRN::kPdfPrinter, d.path());
  ASSERT_TRUE(job.printer->CREATE());
  ASSERT_TRUE(job.printer->STARTDOC("X"));
  WIN32PRN& p = *job.printer;
  // Eight lines at six lines an inch are 800 device units above the page height.
  p.SetPos(0, p.PageHeight() - 800);
  EXPECT_FALSE(RET_NEWPG(job, 8));
  p.SetPos(0, p.PageHeight() - 799);
  EXPECT_TRUE(RET_NEWPG(job, 8));
  EXPECT_FALSE(RET_NEWPG(job, 7));
  pageBreak(job, 80);
  EXPECT_EQ(p.PosY(), 0);
  EXPECT_EQ(p.Pages(), 2);
  p.DESTROY();
}

TEST(GraphicsPrinter, UnknownPrinterCannotBeCreated) {
  test::TempDir d;
  print::setPrintServer("127.0.0.1:1");
  WIN32PRN p("NoSuchQueue", d.path());
  EXPECT_FALSE(p.CREATE());
  EXPECT_NE(p.message().find("127.0.0.1:1"), std::string::npos) << p.message();
  EXPECT_FALSE(p.STARTDOC("X"));
  print::setPrintServer("");
  EXPECT_TRUE(std::filesystem::is_empty(d.path()));
}

TEST(GraphicsPrinter, BillPageWithBoxesAndPositionedText) {
  BAHI_REQUIRE_ORACLE(haveReaders(), "poppler-utils (pdftotext, pdftoppm)");
  test::TempDir d;
  WIN32PRN p(WIN32PRN::kPdfPrinter, d.path());
  ASSERT_TRUE(p.CREATE());
  ASSERT_TRUE(p.STARTDOC("Invoice Print"));
  drawBillPage(p);
  ASSERT_TRUE(p.ENDDOC()) << p.message();
  std::string pdf = d.file("Invoice_Print.PDF");

  // Positions, from the text's own boxes in the PDF (points; 1 inch = 72).
  auto words = wordBoxes(pdf);
  auto one = [&](const std::string& w) {
    EXPECT_EQ(words.count(w), 1u) << w;
    return words.find(w)->second;
  };
  Word title = one("TAX");
  Word title2 = one("INVOICE");
  EXPECT_NEAR((title.xMin + title2.xMax) / 2, kOrigin + (0.3 + 7.55 / 2) * 72, 2.0);  // centred in the band
  EXPECT_NEAR(one("ORIGINAL").xMax, kOrigin + (0.3 + 7.55) * 72, 2.0);                 // right-aligned
  EXPECT_NEAR(one("M/s").xMin, kOrigin + 0.35 * 72, 1.5);
  EXPECT_NEAR(one("1042").xMin, kOrigin + 6.2 * 72, 1.5);
  EXPECT_NEAR(one("1,23,456.50").xMax, kOrigin + 7.75 * 72, 2.0);
  EXPECT_NEAR(one("9,876.00").xMax, kOrigin + 7.75 * 72, 2.0);
  EXPECT_NEAR(one("COLUMN10").xMin, kOrigin + 10 * 3.0 / 40 * 72, 1.5);  // column 10 of style "E"
  EXPECT_NEAR(one("COLUMN10").xMax - one("COLUMN10").xMin, 8 * 3.0 / 40 * 72, 1.5);
  // Text hangs from its row: the top of "M/s" is just below 2.35 inches.
  EXPECT_GE(one("M/s").yMin, kOrigin + 2.35 * 72 - 0.5);
  EXPECT_LT(one("M/s").yMin, kOrigin + 2.35 * 72 + 6);

  // The picture: box edges are ink, the inside of a box is paper.
  const int dpi = 300;  // the pen is 4 device units (1/150 inch): two pixels here
  std::string out;
  ASSERT_EQ(test::run({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-singlefile", pdf, d.file("page")}, &out, true), 0) << out;
  Pgm pic = readPgm(d.file("page.pgm"));
  auto px = [&](double inches) { return static_cast<int>(std::lround((0.25 + inches) * dpi)); };
  EXPECT_LT(pic.darkest(px(2.0), px(2.2)), 100);   // top edge of the party box
  EXPECT_LT(pic.darkest(px(4.6), px(3.0)), 100);   // its right edge
  EXPECT_LT(pic.darkest(px(2.0), px(4.0)), 100);   // the line under the item headings
  EXPECT_LT(pic.darkest(px(3.5), px(6.0)), 100);   // a column line
  EXPECT_EQ(pic.darkest(px(2.0), px(6.5), 6), 255);  // inside the item box, no item there
  EXPECT_EQ(pic.darkest(px(0.3), px(2.2), 1), 255);  // the rounded corner leaves the corner point blank
  EXPECT_LT(pic.darkest(px(0.3146), px(2.2146), 2), 100);  // and bends through the diagonal

  // The picture kept for people to look at: tests/print/data/bill_page.png.
  std::string png = test::testDataDir() + "/print/data/bill_page.png";
  const char* upd = std::getenv("UPDATE_GOLDEN");
  if ((upd && std::string(upd) == "1") || !std::filesystem::exists(png)) {
    std::filesystem::create_directories(std::filesystem::path(png).parent_path());
    ASSERT_EQ(test::run({"pdftoppm", "-png", "-r", "75", "-singlefile", pdf, png.substr(0, png.size() - 4)}, &out, true), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(png));
}
