// The graphics printer object: pages drawn with fonts, text at positions, lines and rounded boxes,
// measured in device units, made into a PDF with cairo and then sent to a CUPS printer or kept as
// a PDF file.
//
// The object behaves like the graphics printer of the reports' layouts: a virtual device of 600
// units an inch in both directions, whose origin (0, 0) is the top-left corner of the printable
// area (a quarter inch in from the paper's edges). The thresholds the reports use (1650 units
// above the bottom margin, corner radii of 30 and 85) keep their meaning on it.
//
//   WIN32PRN prn("Office");            // NEW; the printer name, or kPdfPrinter for a PDF file
//   prn.Landscape = false;
//   prn.FormType = WIN32PRN::kA4;      // 9 = A4, 5 = legal
//   prn.Copies = 1;
//   if (!prn.CREATE()) ... "Cannot Create Printer"
//   if (!prn.STARTDOC("Ledger")) ... "StartDoc() Failed"
//   prn.SETFONT("Lucida Console", 8, {40, 3});     // 40 characters in 3 inches
//   prn.TEXTOUTAT(prn.LeftMargin(), prn.PosY(), "text", true);   // and move to the next line
//   prn.NEWPAGE();
//   prn.ENDDOC();                      // prints, or keeps the PDF; see message()
//   prn.DESTROY();
//
// Fonts come from Debian's font packages: "Lucida Console" and other fixed-pitch names are drawn
// with DejaVu Sans Mono, "Arial" with Liberation Sans. A width given as "N characters in M
// inches" scales the font sideways so that its characters (a fixed-pitch font) or its average
// character (a proportional one) take exactly that width.
//
// Positions and sizes are geometry, not figures, so the layout helpers take inches and
// centimetres as double; printed amounts stay text made from exact decimals.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace bahi {

// A font width as "chars characters in inches inches"; chars 0 keeps the font's own width.
struct FontWidth {
  int chars = 0;
  double inches = 0;
};

enum class Align { Left, Centre, Right };

class WIN32PRN {
 public:
  static constexpr int kA4 = 9;
  static constexpr int kLegal = 5;
  static constexpr int kDpi = 600;
  // The printer name that makes a PDF file in the working directory instead of printing.
  static constexpr const char* kPdfPrinter = "PDF File";

  // NEW: a printer object for the named printer. The PDF is written in `dir` (the session's
  // working directory when empty).
  explicit WIN32PRN(std::string printerName, std::string dir = {});
  ~WIN32PRN();
  WIN32PRN(const WIN32PRN&) = delete;
  WIN32PRN& operator=(const WIN32PRN&) = delete;

  // Set before CREATE.
  bool Landscape = false;
  int FormType = kA4;
  int Copies = 1;

  // Opens the printer: false when there is no such printer or the output file cannot be made.
  bool CREATE();
  // Starts the document; false when the drawing surface cannot be made.
  bool STARTDOC(const std::string& docName);
  // Ends the document: the PDF is sent to the printer (Copies copies) and removed, or for
  // kPdfPrinter kept as <document name>.PDF. False when the printer refused; the PDF is then kept
  // and message() tells where.
  bool ENDDOC();
  void DESTROY();

  // What ENDDOC did or why it failed, for the user.
  const std::string& message() const { return message_; }
  // The plain name of the PDF kept in the directory ("" when none is kept).
  const std::string& keptFile() const { return kept_; }
  const std::string& printerName() const { return printer_; }

  // ---- text
  void NEWLINE();
  void NEWPAGE();
  void SETFONT(const std::string& name, double points, FontWidth width = {});
  // Text (code page 437) with its top at y; afterwards the position moves to the start of the
  // next line (newLine) or past the text (advanceX).
  void TEXTOUTAT(int x, int y, std::string_view text, bool newLine = false, bool advanceX = true);
  // 800 bold, 0 normal.
  void BOLD(int weight);
  // Width of a text in device units in the current font.
  int TextWidth(std::string_view text);

  // ---- measures (device units)
  int PosX() const { return posX_; }
  int PosY() const { return posY_; }
  void SetPos(int x, int y) {
    posX_ = x;
    posY_ = y;
  }
  int PageHeight() const { return pageH_; }
  int PageWidth() const { return pageW_; }
  int PixelsPerInchX() const { return kDpi; }
  int PixelsPerInchY() const { return kDpi; }
  int LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(int units) { leftMargin_ = units; }
  int RightMargin() const { return pageW_ - 1; }
  int TopMargin() const { return 0; }
  int BottomMargin() const { return pageH_ - 1; }
  int CharWidth();
  int CharHeight();
  int Pages() const { return pages_; }

  // ---- fixed-position output
  int Inch2Pix(double inches) const;
  int Cm2Pix(double cm) const;
  // Text at (row, column) in inches or centimetres from the printable area's top-left corner;
  // with a band width, aligned in the band that starts at the column.
  void InchSay(double row, double col, std::string_view text, Align align = Align::Left, double width = 0);
  void CmSay(double row, double col, std::string_view text, Align align = Align::Left, double width = 0);
  // The pen for lines and boxes: style 0 solid, 1 dashed, 2 dotted (pens wider than one unit are
  // always solid, as on the classic devices), width in device units, colour as 0xRRGGBB.
  void SetPen(int style, int width, int colour = 0);
  void Line(int x1, int y1, int x2, int y2);
  // A box with rounded corners; the corner ellipse is cornerW by cornerH units.
  void RoundBox(int left, int top, int right, int bottom, int cornerW, int cornerH);

 private:
  struct Impl;
  void ensureFont();
  void applyPen();
  std::string outputPath(const std::string& name) const;

  std::unique_ptr<Impl> impl_;
  std::string printer_;
  std::string dir_;
  std::string docName_;
  std::string message_;
  std::string kept_;
  std::string temp_;  // plain name of the PDF being written
  int posX_ = 0, posY_ = 0;
  int pageW_ = 0, pageH_ = 0;
  int leftMargin_ = 0;
  int pages_ = 0;
  bool created_ = false, started_ = false, drawn_ = false;
};

namespace print {
// Releases the font caches that cairo and fontconfig keep for the whole run. Only for the very end
// of a process that has destroyed every printer object (leak checkers otherwise report them).
void releaseGraphicsCaches();
}  // namespace print

}  // namespace bahi
