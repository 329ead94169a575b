/*
 * Draws report pages into a numbered temporary PDF through cairo, then hands the finished file to
 * a printer or keeps it under the document's name. CREATE fixes the page size and opens the file,
 * STARTDOC makes the drawing context, the text and line calls draw on it, and ENDDOC flushes,
 * closes and delivers. DESTROY can follow at any stage. Font and pen settings live in Impl, so
 * they may be set before STARTDOC and are applied once a context exists. Text measuring uses a
 * separate scratch context and works without a document.
 */
#include "print/win32prn.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "console/cp437.h"
#include "print/files.h"
#include "print/printers.h"
#include "session/session.h"

namespace bahi {

namespace {

constexpr double kMarginInches = 0.25;
// One device unit is 72 / 600 = 0.12 points, so 600 units make 72 points, one inch.
constexpr double kPointsPerUnit = 72.0 / WIN32PRN::kDpi;

struct FontChoice {
  const char* family;
  bool fixedPitch;
};

// The font packages bahi depends on hold DejaVu and Liberation; the names the layouts use are
// mapped onto them.
FontChoice mapFont(const std::string& name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (n.find("arial") != std::string::npos || n.find("helvetica") != std::string::npos ||
      n.find("liberation sans") != std::string::npos)
    return {"Liberation Sans", false};
  if (n.find("times") != std::string::npos || n.find("serif") != std::string::npos) {
    if (n.find("sans") == std::string::npos) return {"Liberation Serif", false};
  }
  if (n.find("dejavu sans") != std::string::npos && n.find("mono") == std::string::npos) return {"DejaVu Sans", false};
  // "Lucida Console", "Courier New" and every other name: a fixed-pitch font keeps columns true.
  return {"DejaVu Sans Mono", true};
}

// Cairo takes UTF-8, while report text has one byte per column. Code page 437 stays below U+10000,
// so three bytes are enough: byte 0x82 is U+00E9 and becomes C3 A9, and the line character 0xC4 is
// U+2500 and becomes E2 94 80.
std::string toUtf8(std::string_view cp437Text) {
  std::string out;
  for (unsigned char c : cp437Text) {
    // Printer control codes mean nothing on a drawn page: they take a blank column.
    char32_t u = c < 32 || c == 127 ? U' ' : console::cp437::toUnicode(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Cairo calls this with each piece of the PDF. A write may take fewer bytes than asked, so the
// loop goes on from where it stopped, and a signal's interruption is retried. An error returned
// here stays in the surface's status, where ENDDOC finds it.
cairo_status_t writeToFd(void* closure, const unsigned char* data, unsigned int length) {
  int fd = *static_cast<int*>(closure);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    done += static_cast<size_t>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Seconds since midnight, from the session's clock when there is a session, otherwise from local
// time: 14:30:05 gives 52205. CREATE passes it on for naming the temporary file.
int secondsNow() {
  if (haveSession()) return S().clock().secondsOfDay();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace

// Two flags keep font work lazy. fontDirty means the measures are out of date; crFontDirty means
// the document's context has not yet been given the measured font. They are separate because
// measuring can happen while no document context exists.
struct WIN32PRN::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_surface_t* scratchSurface = nullptr;
  cairo_t* scratch = nullptr;  // measures fonts before and outside the document
  // Cairo is given the address of this field, not its value, so it must stay in place and valid
  // until the surface is finished.
  int fd = -1;

  std::string fontName = "Lucida Console";
  double points = 8;
  FontWidth width;
  bool bold = false;
  bool fontDirty = true;
  bool crFontDirty = true;
  FontChoice choice{"DejaVu Sans Mono", true};
  // Sideways stretch only; the height of the font always follows points.
  double scaleX = 1;
  int charW = 0;
  int charH = 0;
  double ascent = 0;

  int penStyle = 0;
  int penWidth = 1;
  int penColour = 0;

  Impl() {
    scratchSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    scratch = cairo_create(scratchSurface);
  }
  ~Impl() {
    closeDocument();
    cairo_destroy(scratch);
    cairo_surface_destroy(scratchSurface);
  }
  // Finishing the surface still writes the end of the PDF through fd, so the descriptor is closed
  // last. Each handle is cleared after release, which makes a second call harmless.
  void closeDocument() {
    if (cr) cairo_destroy(cr);
    cr = nullptr;
    if (surface) {
      cairo_surface_finish(surface);
      cairo_surface_destroy(surface);
    }
    surface = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // The type size in device units: 8 points is 8 * 600 / 72, about 66.7 units.
  double sizeUnits() const { return points * WIN32PRN::kDpi / 72.0; }

  void applyFont(cairo_t* c, double sx) const {
    cairo_select_font_face(c, choice.family, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, sizeUnits() * sx, sizeUnits());
    cairo_set_font_matrix(c, &m);
  }

  // The natural advance the width of a font is measured by: any character of a fixed-pitch font,
  // the average small letter or blank of a proportional one.
  double naturalAdvance() {
    // Measured unstretched, because ensure() divides the wanted width by this result. It leaves
    // the scratch context at scale 1, so ensure() must set the font there again afterwards.
    applyFont(scratch, 1);
    cairo_text_extents_t e;
    if (choice.fixedPitch) {
      cairo_text_extents(scratch, "M", &e);
      return e.x_advance;
    }
    static const char sample[] = "abcdefghijklmnopqrstuvwxyz ";
    cairo_text_extents(scratch, sample, &e);
    // The sample has 27 characters; sizeof also counts the closing zero byte, hence the - 1.
    return e.x_advance / (sizeof sample - 1);
  }

  // Brings the measures up to date after a font change. For 40 characters in 3 inches, target is 3
  // * 600 / 40 = 45 units; a natural advance of 40 would then give scaleX 1.125 and charW 45.
  // Without a usable width the font keeps its own advance.
  void ensure() {
    if (!fontDirty) return;
    choice = mapFont(fontName);
    double natural = naturalAdvance();
    if (width.chars > 0 && width.inches > 0 && natural > 0) {
      double target = width.inches * WIN32PRN::kDpi / width.chars;
      scaleX = target / natural;
      charW = static_cast<int>(std::lround(target));
    } else {
      scaleX = 1;
      charW = static_cast<int>(std::lround(natural));
    }
    applyFont(scratch, scaleX);
    cairo_font_extents_t fe;
    cairo_font_extents(scratch, &fe);
    ascent = fe.ascent;
    charH = static_cast<int>(std::lround(fe.height));
    fontDirty = false;
    // The document's context still holds the former font, so the next ensureOn() must set it.
    crFontDirty = true;
  }

  void ensureOn(cairo_t* c) {
    ensure();
    if (c == cr && crFontDirty) {
      applyFont(cr, scaleX);
      crFontDirty = false;
    }
  }
};

WIN32PRN::WIN32PRN(std::string printerName, std::string dir)
    : impl_(std::make_unique<Impl>()), printer_(std::move(printerName)), dir_(std::move(dir)) {
  if (dir_.empty()) dir_ = haveSession() ? S().dir() : std::string(".");
}

WIN32PRN::~WIN32PRN() { DESTROY(); }

std::string WIN32PRN::outputPath(const std::string& name) const { return dir_ + "/" + name; }

bool WIN32PRN::CREATE() {
  message_.clear();
  if (created_) return true;
  // The PDF name is not a real printer, so it skips the lookup and needs no printer list.
  if (printer_ != kPdfPrinter) {
    print::PrinterList list = print::listPrinters();
    bool known = false;
    for (const auto& n : list.names) known = known || n == printer_;
    if (!known) {
      message_ = list.status.ok() ? "No printer named " + printer_ : list.status.message();
      return false;
    }
  }
  // Any form other than kA4 is taken as 8.5 by 14 inches. A4 upright gives (8.268 - 0.5) * 600 =
  // 4661 units across and 6716 down. The form and orientation are read here, so changing them
  // later does not affect this document.
  double wIn = FormType == kA4 ? 210.0 / 25.4 : 8.5;
  double hIn = FormType == kA4 ? 297.0 / 25.4 : 14.0;
  if (Landscape) std::swap(wIn, hIn);
  pageW_ = static_cast<int>(std::lround((wIn - 2 * kMarginInches) * kDpi));
  pageH_ = static_cast<int>(std::lround((hIn - 2 * kMarginInches) * kDpi));

  auto made = print::createNumberedFile(dir_, "AAA", secondsNow(), "PDF");
  if (!made.ok()) {
    message_ = made.status().message();
    return false;
  }
  temp_ = *made;
  impl_->fd = ::open(outputPath(temp_).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (impl_->fd < 0) {
    message_ = "Cannot open " + outputPath(temp_) + ": " + std::strerror(errno);
    ::unlink(outputPath(temp_).c_str());
    temp_.clear();
    return false;
  }
  // The surface covers the whole paper in points; the margins come from the translation in
  // STARTDOC. An error in making it is not tested here but reported by STARTDOC.
  impl_->surface = cairo_pdf_surface_create_for_stream(writeToFd, &impl_->fd, wIn * 72.0, hIn * 72.0);
  created_ = true;
  return true;
}

bool WIN32PRN::STARTDOC(const std::string& docName) {
  if (!created_ || started_ || !impl_->surface) return false;
  if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS) {
    message_ = cairo_status_to_string(cairo_surface_status(impl_->surface));
    return false;
  }
  docName_ = docName;
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_TITLE, toUtf8(docName).c_str());
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_CREATOR, "bahi");
  impl_->cr = cairo_create(impl_->surface);
  if (cairo_status(impl_->cr) != CAIRO_STATUS_SUCCESS) {
    message_ = cairo_status_to_string(cairo_status(impl_->cr));
    return false;
  }
  // The shift comes before the scale because it is given in points. Together they put unit 0 at 18
  // points from the paper's edge and unit 600 at 18 + 72 = 90.
  cairo_translate(impl_->cr, kMarginInches * 72.0, kMarginInches * 72.0);
  cairo_scale(impl_->cr, kPointsPerUnit, kPointsPerUnit);
  // A new context knows nothing of the font or pen chosen earlier, so both are set again.
  impl_->crFontDirty = true;
  applyPen();
  posX_ = leftMargin_;
  posY_ = 0;
  pages_ = 1;
  started_ = true;
  return true;
}

// Finishing can itself fail while writing the last data, so the status is read before and after
// it, and the first error wins. The descriptor must stay open until then. created_ is cleared
// whatever the outcome, so another document needs a new CREATE.
bool WIN32PRN::ENDDOC() {
  if (!started_) return false;
  started_ = false;
  cairo_status_t st = impl_->surface ? cairo_surface_status(impl_->surface) : CAIRO_STATUS_NULL_POINTER;
  if (impl_->cr) {
    cairo_destroy(impl_->cr);
    impl_->cr = nullptr;
  }
  if (impl_->surface) {
    cairo_surface_finish(impl_->surface);
    if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(impl_->surface);
    cairo_surface_destroy(impl_->surface);
    impl_->surface = nullptr;
  }
  bool closed = impl_->fd >= 0 && ::close(impl_->fd) == 0;
  impl_->fd = -1;
  created_ = false;
  if (st != CAIRO_STATUS_SUCCESS || !closed) {
    message_ = "Cannot write " + outputPath(temp_) + ": " + (st != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(st) : std::strerror(errno));
    ::unlink(outputPath(temp_).c_str());
    temp_.clear();
    return false;
  }
  std::string keepAs = print::plainFileName(docName_);
  for (char& c : keepAs) if (c == ' ') c = '_';
  // A document name that reduces to nothing still gets a file, OUTPUT.PDF.
  if (keepAs.empty()) keepAs = "OUTPUT";
  keepAs += ".PDF";

  if (printer_ == kPdfPrinter) {
    Status s = print::replaceFile(dir_, temp_, keepAs);
    if (!s.ok()) {
      kept_ = temp_;
      message_ = s.message() + ";The Output Is Kept In " + temp_;
      temp_.clear();
      return false;
    }
    kept_ = keepAs;
    message_ = "The Output Is Saved In " + keepAs;
    temp_.clear();
    return true;
  }
  Status s = print::printDocument(printer_, outputPath(temp_), docName_, Copies);
  if (s.ok()) {
    ::unlink(outputPath(temp_).c_str());
    temp_.clear();
    message_ = "Sent To " + printer_;
    return true;
  }
  // The refused document is renamed to its readable name if possible; otherwise it stays under the
  // temporary one, and kept_ names whichever holds.
  kept_ = print::replaceFile(dir_, temp_, keepAs).ok() ? keepAs : temp_;
  temp_.clear();
  message_ = s.message() + ";The Output Is Kept In " + kept_;
  return false;
}

// Only a surface still present marks an unfinished document, since ENDDOC clears it. The file is
// closed before it is removed, and repeated calls do nothing more.
void WIN32PRN::DESTROY() {
  if (!impl_) return;
  bool unfinished = impl_->surface != nullptr;
  impl_->closeDocument();
  // A document abandoned before ENDDOC leaves no half-written file behind.
  if (unfinished && !temp_.empty()) ::unlink(outputPath(temp_).c_str());
  temp_.clear();
  created_ = started_ = false;
}

void WIN32PRN::NEWLINE() {
  posY_ += CharHeight();
  posX_ = leftMargin_;
}

// Before STARTDOC only the position is reset. Cairo keeps the font, pen and scaling across pages,
// so nothing is set again.
void WIN32PRN::NEWPAGE() {
  if (started_) {
    cairo_show_page(impl_->cr);
    ++pages_;
  }
  posY_ = 0;
  posX_ = leftMargin_;
}

// Nothing is measured until a width, height or drawing call needs it. A size of zero or less
// becomes 8 points.
void WIN32PRN::SETFONT(const std::string& name, double points, FontWidth width) {
  impl_->fontName = name;
  impl_->points = points > 0 ? points : 8;
  impl_->width = width;
  impl_->fontDirty = true;
}

void WIN32PRN::BOLD(int weight) {
  bool b = weight >= 600;
  if (b != impl_->bold) {
    impl_->bold = b;
    impl_->fontDirty = true;
  }
}

int WIN32PRN::CharWidth() {
  impl_->ensure();
  return impl_->charW;
}

int WIN32PRN::CharHeight() {
  impl_->ensure();
  return impl_->charH;
}

// With a fixed pitch each byte is one column, so 10 characters at 45 units measure 450, the same
// grid TEXTOUTAT draws on. Otherwise the advance is used rather than the inked width, so blanks at
// the ends count.
int WIN32PRN::TextWidth(std::string_view text) {
  impl_->ensure();
  if (impl_->choice.fixedPitch) return static_cast<int>(text.size()) * impl_->charW;
  cairo_text_extents_t e;
  cairo_text_extents(impl_->scratch, toUtf8(text).c_str(), &e);
  return static_cast<int>(std::lround(e.x_advance));
}

void WIN32PRN::TEXTOUTAT(int x, int y, std::string_view text, bool newLine, bool advanceX) {
  int w = TextWidth(text);
  if (started_) {
    impl_->ensureOn(impl_->cr);
    if (impl_->choice.fixedPitch) {
      // One glyph per column, so that every column of a report lines up exactly whatever the
      // font's own rounding.
      for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c == 127) continue;
        // Cairo places text by its baseline, while y is the top of the line; adding the ascent
        // converts one to the other.
        cairo_move_to(impl_->cr, x + static_cast<double>(i) * impl_->charW, y + impl_->ascent);
        cairo_show_text(impl_->cr, toUtf8(text.substr(i, 1)).c_str());
      }
    } else {
      cairo_move_to(impl_->cr, x, y + impl_->ascent);
      cairo_show_text(impl_->cr, toUtf8(text).c_str());
    }
  }
  if (newLine) {
    posY_ = y + CharHeight();
    posX_ = leftMargin_;
  } else if (advanceX) {
    posX_ = x + w;
    posY_ = y;
  }
}

int WIN32PRN::Inch2Pix(double inches) const { return static_cast<int>(std::lround(inches * kDpi)); }

int WIN32PRN::Cm2Pix(double cm) const { return static_cast<int>(std::lround(cm / 2.54 * kDpi)); }

// With col 1, width 2 and a text 300 units wide, x starts at 600 in a band of 1200: centred it
// becomes 1050, right-aligned 1500. With width 0, centring is about the column and right alignment
// ends at it.
void WIN32PRN::InchSay(double row, double col, std::string_view text, Align align, double width) {
  int x = Inch2Pix(col);
  int band = Inch2Pix(width);
  int w = TextWidth(text);
  if (align == Align::Centre) x += (band - w) / 2;
  if (align == Align::Right) x += band - w;
  int keepX = posX_, keepY = posY_;
  TEXTOUTAT(x, Inch2Pix(row), text, false, false);
  posX_ = keepX;
  posY_ = keepY;
}

void WIN32PRN::CmSay(double row, double col, std::string_view text, Align align, double width) {
  InchSay(row / 2.54, col / 2.54, text, align, width / 2.54);
}

void WIN32PRN::SetPen(int style, int width, int colour) {
  impl_->penStyle = style;
  impl_->penWidth = width > 0 ? width : 1;
  impl_->penColour = colour;
  applyPen();
}

void WIN32PRN::applyPen() {
  cairo_t* c = impl_->cr;
  // Without a context the settings just wait in Impl until STARTDOC applies them.
  if (!c) return;
  cairo_set_line_width(c, impl_->penWidth);
  int rgb = impl_->penColour;
  cairo_set_source_rgb(c, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  if (impl_->penWidth <= 1 && impl_->penStyle == 1) {
    // Lengths are in device units, 18 drawn and 6 left blank.
    const double dash[] = {18, 6};
    cairo_set_dash(c, dash, 2, 0);
  } else if (impl_->penWidth <= 1 && impl_->penStyle == 2) {
    const double dot[] = {3, 3};
    cairo_set_dash(c, dot, 2, 0);
  } else {
    cairo_set_dash(c, nullptr, 0, 0);
  }
}

void WIN32PRN::Line(int x1, int y1, int x2, int y2) {
  if (!started_) return;
  cairo_move_to(impl_->cr, x1, y1);
  cairo_line_to(impl_->cr, x2, y2);
  cairo_stroke(impl_->cr);
}

void WIN32PRN::RoundBox(int left, int top, int right, int bottom, int cornerW, int cornerH) {
  if (!started_) return;
  cairo_t* c = impl_->cr;
  // Half the corner ellipse, limited to half the box so that opposite corners cannot overlap:
  // cornerW 85 gives 42.5, but in a box 60 wide it gives 30.
  double rx = std::min(cornerW / 2.0, (right - left) / 2.0);
  double ry = std::min(cornerH / 2.0, (bottom - top) / 2.0);
  auto corner = [&](double cx, double cy, double a1, double a2) {
    cairo_save(c);
    cairo_translate(c, cx, cy);
    // A zero scale cannot be inverted and would put the context into an error state, so a square
    // corner uses a tiny radius. The restore before stroking keeps the line width from being
    // stretched with the arc.
    cairo_scale(c, rx > 0 ? rx : 1e-6, ry > 0 ? ry : 1e-6);
    cairo_arc(c, 0, 0, 1, a1, a2);
    cairo_restore(c);
  };
  // Starts without a current point, so no stray line leads to the first arc. Each later arc is
  // joined to the one before by a straight side, and closing the path draws the last side.
  cairo_new_sub_path(c);
  corner(right - rx, top + ry, -M_PI / 2, 0);
  corner(right - rx, bottom - ry, 0, M_PI / 2);
  corner(left + rx, bottom - ry, M_PI / 2, M_PI);
  corner(left + rx, top + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(c);
  cairo_stroke(c);
}

namespace print {

// Cairo goes first because its font caches hold fontconfig objects, which must be let go before
// FcFini.
void releaseGraphicsCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace print

}  // namespace bahi
