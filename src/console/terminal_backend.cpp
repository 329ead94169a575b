// The only source file that includes ncurses (see terminal_backend.h).
#include "console/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"
#include "console/key_decoder.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
// Must come before the include: ncurses otherwise defines function-like macros with names such as
// move and erase, which would break std::move and similar calls below.
#define NCURSES_NOMACROS 1
#include <ncurses.h>
#include <term.h>

namespace bahi::console {

namespace {

constexpr int kMinRows = kRows, kMinCols = kCols;


// What the signal handler needs to put the terminal back without calling ncurses.
struct RestoreInfo {
  int fd = -1;
  struct termios saved {};
  char reset[256] = {0};  // exit the alternate screen, show the cursor, reset attributes
  size_t resetLen = 0;
  // Tells the handler whether there is anything to undo. open() sets it only after the other
  // fields are filled; end() and suspend() clear it before ncurses gives the terminal back.
  volatile sig_atomic_t active = 0;
};
RestoreInfo gRestore;

struct sigaction gOldActions[4];
const int kSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
bool gHandlersInstalled = false;
bool gAtExitInstalled = false;
TerminalBackend::Impl* gActive = nullptr;

// Uses only calls permitted in a signal handler. Clearing active first keeps a second signal from
// restoring again. The raised signal stays blocked until this handler returns, then ends the
// program through the default action.
void restoreFromSignal(int sig) {
  if (gRestore.active) {
    gRestore.active = 0;
    if (gRestore.resetLen) {
      ssize_t w = ::write(gRestore.fd, gRestore.reset, gRestore.resetLen);
      (void)w;
    }
    ::tcsetattr(gRestore.fd, TCSANOW, &gRestore.saved);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Needs the terminal description loaded, so it runs after newterm(). tigetstr() answers null or -1
// for a capability it cannot give; one that does not fit is left out whole, never cut in the
// middle of a sequence.
void appendCap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (gRestore.resetLen + n >= sizeof gRestore.reset) return;
  std::memcpy(gRestore.reset + gRestore.resetLen, s, n);
  gRestore.resetLen += n;
}

std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  // "Man" is 0x4D616E, cut into 19, 22, 5, 46: "TWFu". The unsigned char casts keep bytes from
  // 0x80 up from spreading sign bits over their neighbours.
  while (i + 2 < in.size()) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += t[v & 63];
    i += 3;
  }
  // One byte left gives two digits and two pads ("M" becomes "TQ=="), two bytes give three digits
  // and one pad ("Ma" becomes "TWE="). A length divisible by three, zero included, takes neither
  // branch.
  if (i + 1 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

struct TerminalBackend::Impl {
  TerminalOptions opt;
  SCREEN* scr = nullptr;
  FILE* in = nullptr;
  FILE* out = nullptr;
  KeyDecoder decoder;
  Screen shown;          // what was last written to ncurses
  bool fullRepaint = true;
  bool tooSmall = false;
  int originRow = 0, originCol = 0;
  bool colours16 = false, colours8 = false;
  // Indexed by pair number, 0 to 256: 16 by 16 colours need 256 pairs, and pair 0 is never marked.
  bool pairReady[257] = {false};
  bool ended = false;
  Screen lastScreen;
  CursorState lastCursor;

  void computeOrigin() {
    int h = 0, w = 0;
    getmaxyx(stdscr, h, w);
    tooSmall = h < kMinRows || w < kMinCols;
    // A 100x31 window puts the screen at row 3, column 10. An odd spare row or column ends up
    // below or to the right.
    originRow = tooSmall ? 0 : (h - kMinRows) / 2;
    originCol = tooSmall ? 0 : (w - kMinCols) / 2;
  }

  // Colour pair and extra attributes for a cell attribute.
  void styleOf(Attr a, short* pair, attr_t* attrs) {
    TerminalStyle st = terminalStyle(a, colours16 ? 16 : colours8 ? 8 : 0);
    *attrs = A_NORMAL;
    if (st.bold) *attrs |= A_BOLD;
    if (st.reverse) *attrs |= A_REVERSE;
    *pair = static_cast<short>(st.pair);
    // Pair 0 is the terminal's own white on black and cannot be set.
    if (st.pair > 0 && (colours16 || colours8) && !pairReady[st.pair]) {
      // Done once per pair, at its first use, so a pair number has to stand for the same two
      // colours throughout.
      init_pair(static_cast<short>(st.pair), static_cast<short>(st.fg), static_cast<short>(st.bg));
      pairReady[st.pair] = true;
    }
  }

  void drawCell(int r, int c, const Cell& cell) {
    wchar_t wch[2] = {static_cast<wchar_t>(cp437::toUnicode(cell.ch)), 0};
    short pair = 0;
    attr_t attrs = A_NORMAL;
    styleOf(cell.attr, &pair, &attrs);
    cchar_t cc;
    setcchar(&cc, wch, attrs, pair, nullptr);
    mvwadd_wch(stdscr, originRow + r, originCol + c, &cc);
  }

  void showTooSmall() {
    werase(stdscr);
    int h = 0, w = 0;
    getmaxyx(stdscr, h, w);
    std::string msg = "The window is " + std::to_string(w) + "x" + std::to_string(h) + "; it needs at least 80x25.";
    // Cut at w characters so that the notice does not wrap; it is plain ASCII, one column per
    // byte.
    mvwaddnstr(stdscr, 0, 0, msg.c_str(), w);
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
  }

  void present(const Screen& s, const CursorState& cursor) {
    // Kept even when the window is too small, so that onResize() can show the latest screen once
    // there is room, and resume() can redraw it.
    lastScreen = s;
    lastCursor = cursor;
    if (tooSmall) {
      showTooSmall();
      return;
    }
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const Cell& cell = s.at(r, c);
        if (fullRepaint || !(shown.at(r, c) == cell)) {
          drawCell(r, c, cell);
          shown.set(r, c, cell.ch, cell.attr);
        }
      }
    // The too-small return above skips this, so the flag stays set until the cells have really
    // been drawn.
    fullRepaint = false;
    if (cursor.shape == SC_NONE || !Screen::inside(cursor.row, cursor.col)) {
      curs_set(0);
      leaveok(stdscr, TRUE);
    } else {
      leaveok(stdscr, FALSE);
      curs_set(cursor.shape == SC_INSERT ? 2 : 1);
      // Has to follow the drawing, since each mvwadd_wch() moves the window's cursor; with leaveok
      // off, the refresh leaves the terminal's cursor here.
      wmove(stdscr, originRow + cursor.row, originCol + cursor.col);
    }
    wnoutrefresh(stdscr);
    doupdate();
  }

  // Reached from readByte(), so a resize is handled only while a key is being read. Everything is
  // erased because the origin may have moved and left old cells outside the new position.
  void onResize() {
    computeOrigin();
    werase(stdscr);
    clearok(stdscr, TRUE);
    fullRepaint = true;
    present(lastScreen, lastCursor);
  }

  // One byte from the terminal within timeoutMs (-1: wait), or -1.
  int readByte(int timeoutMs) {
    while (true) {
      wtimeout(stdscr, timeoutMs);
      int ch = wgetch(stdscr);
      // Tested before the mask below: KEY_RESIZE is 410, which & 0xFF would turn into byte 154.
      // After a resize the wait starts again with the full timeout.
      if (ch == KEY_RESIZE) {
        onResize();
        continue;
      }
      if (ch == ERR) return -1;
      return ch & 0xFF;
    }
  }

  // While the window is too small only its notice shows: no key may act on the screen hidden
  // behind it (a lone Esc, decoded after its delay, included).
  int readKey(int timeoutMs) {
    int k = decodeKey(timeoutMs);
    // Looked at after decoding, because a resize during the wait can change it. The bytes are
    // consumed either way, so keys typed at the notice do not turn up later.
    return tooSmall ? 0 : k;
  }

  // Returns one key per call, or 0 for none. A burst of bytes can hold several keys; the rest stay
  // in the decoder and are handed out first by later calls, before the terminal is read.
  int decodeKey(int timeoutMs) {
    if (int k = decoder.next(false)) return k;
    int b = readByte(timeoutMs);
    if (b < 0) {
      if (decoder.pending()) return decoder.next(true);
      return 0;
    }
    std::string bytes(1, static_cast<char>(b));
    // Take whatever else has already arrived, so that a sequence is decoded whole.
    while ((b = readByte(0)) >= 0) bytes += static_cast<char>(b);
    decoder.feed(bytes);
    while (true) {
      if (int k = decoder.next(false)) return k;
      if (!decoder.pending()) return 0;
      // The bytes so far could be the start of a longer sequence. Each further byte gets a new
      // delay; when none comes, next(true) makes the decoder settle for what it has, which is how
      // a lone Esc gets through.
      b = readByte(opt.escapeDelayMs);
      if (b < 0) return decoder.next(true);
      decoder.feed(std::string(1, static_cast<char>(b)));
    }
  }

  // May be called repeatedly: by open() when the window is too small, by the destructor and at
  // exit. The SCREEN is deleted before the streams it uses are closed.
  void end() {
    if (ended) return;
    ended = true;
    gRestore.active = 0;
    endwin();
    if (scr) delscreen(scr);
    scr = nullptr;
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    in = out = nullptr;
    if (gActive == this) gActive = nullptr;
  }
};

TerminalBackend::TerminalBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string* error, const TerminalOptions& options) {
  auto fail = [&](const std::string& m) -> std::unique_ptr<TerminalBackend> {
    if (error) *error = m;
    return nullptr;
  };
  // One backend at a time, since gRestore and the ncurses screen are shared by the whole process.
  if (gActive) return fail("the terminal is already in use by this program");
  if (!::isatty(options.inFd) || !::isatty(options.outFd))
    return fail("this program needs a terminal; start it in a terminal window");
  // Cells go out as UTF-8 whatever the environment says: without a UTF-8 character type ncursesw
  // would drop every line-drawing character.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  }
  auto impl = std::make_unique<Impl>();
  impl->opt = options;
  // Duplicates, so that the fclose() calls in end() leave the caller's descriptors open.
  int inFd = ::dup(options.inFd), outFd = ::dup(options.outFd);
  impl->in = ::fdopen(inFd, "r");
  impl->out = ::fdopen(outFd, "w");
  if (!impl->in || !impl->out) return fail("cannot open the terminal: " + std::string(std::strerror(errno)));
  const char* term = options.term.empty() ? std::getenv("TERM") : options.term.c_str();
  if (!term || !*term) return fail("TERM is not set; set it to the type of this terminal (for example xterm-256color)");
  // The settings are saved before newterm() and raw() change them, so that the signal handler
  // brings back the user's own.
  gRestore.fd = options.outFd;
  ::tcgetattr(options.inFd, &gRestore.saved);
  impl->scr = newterm(term, impl->out, impl->in);
  if (!impl->scr) return fail(std::string("no terminal description for TERM=") + term);
  set_term(impl->scr);
  // Ctrl-C and the like now arrive as bytes instead of raising signals; the handlers below serve
  // signals sent from elsewhere.
  raw();
  noecho();
  nonl();
  // Leaves escape sequences undecoded by ncurses, as KeyDecoder expects the raw bytes.
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  idlok(stdscr, options.hardwareScroll ? TRUE : FALSE);
  curs_set(0);
  impl->computeOrigin();
  if (impl->tooSmall) {
    int h = 0, w = 0;
    // Read before end(), which deletes the screen the size comes from.
    getmaxyx(stdscr, h, w);
    impl->end();
    return fail("the terminal is " + std::to_string(w) + " columns by " + std::to_string(h) +
                " rows; this program needs at least 80 columns by 25 rows. Enlarge the window and start again.");
  }
  if (has_colors()) {
    // COLORS and COLOR_PAIRS have no values until this call.
    start_color();
    // An 8-colour terminal (TERM=xterm, TERM=linux) offers 64 pairs, enough for every
    // foreground and background of the eight base colours.
    if (COLORS >= 16 && COLOR_PAIRS >= terminalPairsNeeded(16))
      impl->colours16 = true;
    else if (COLORS >= 8 && COLOR_PAIRS >= terminalPairsNeeded(8))
      impl->colours8 = true;
  }
  // An earlier backend may have filled the buffer already.
  gRestore.resetLen = 0;
  appendCap("sgr0");
  appendCap("cnorm");
  appendCap("rmcup");
  gRestore.active = 1;
  gActive = impl.get();
  if (options.installSignalHandlers && !gHandlersInstalled) {
    for (int i = 0; i < 4; ++i) {
      struct sigaction sa {};
      sa.sa_handler = restoreFromSignal;
      sigemptyset(&sa.sa_mask);
      sigaction(kSignals[i], &sa, &gOldActions[i]);
    }
    gHandlersInstalled = true;
  }
  // Registered once per process. It looks up gActive at exit, so it serves later backends too and
  // does nothing when none is open.
  if (!gAtExitInstalled) {
    std::atexit([] {
      if (gActive) gActive->end();
    });
    gAtExitInstalled = true;
  }
  werase(stdscr);
  return std::unique_ptr<TerminalBackend>(new TerminalBackend(std::move(impl)));
}

TerminalBackend::~TerminalBackend() {
  // Ends before the old signal actions return; a signal arriving between the two finds active
  // cleared and just ends the program.
  impl_->end();
  if (gHandlersInstalled) {
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &gOldActions[i], nullptr);
    gHandlersInstalled = false;
  }
}

void TerminalBackend::present(const Screen& screen, const CursorState& cursor) { impl_->present(screen, cursor); }

int TerminalBackend::readKey(int timeoutMs, bool /*waitingForever*/) { return impl_->readKey(timeoutMs); }

int64_t TerminalBackend::nowMs() {
  using namespace std::chrono;
  // A steady clock does not jump when the system time is changed; only differences between two
  // readings mean anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TerminalBackend::beep() { ::beep(); }

void TerminalBackend::setClipboard(const std::string& utf8) {
  // OSC 52 asks the terminal to set its clipboard ("c"). Base64 keeps control bytes in the text
  // from ending the sequence early.
  std::string seq = "\033]52;c;" + base64(utf8) + "\a";
  // The write below bypasses stdio, so buffered output has to go out first to keep its order.
  std::fflush(impl_->out);
  ssize_t w = ::write(impl_->opt.outFd, seq.data(), seq.size());
  (void)w;
}

void TerminalBackend::suspend() {
  gRestore.active = 0;
  // Saves the program's terminal modes for reset_prog_mode() in resume(), so it must come before
  // endwin().
  def_prog_mode();
  endwin();
}

void TerminalBackend::resume() {
  reset_prog_mode();
  gRestore.active = 1;
  // Another program may have written over the screen, so neither the cells in shown nor ncurses'
  // own picture of the terminal can be relied on; this and clearok() discard both.
  impl_->fullRepaint = true;
  clearok(stdscr, TRUE);
  impl_->present(impl_->lastScreen, impl_->lastCursor);
}

}  // namespace bahi::console
