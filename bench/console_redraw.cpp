// How much the terminal backend writes, and how long it takes, to bring a 25x80 screen up to
// date: the first paint, one-row scrolls and page changes of a full-screen browse grid, a
// complete change of every cell, and a dialog opening and closing. The output goes to a
// pseudo-terminal of 80x25 whose other end counts the bytes, as a slow link would carry them.
//
//   console_redraw [iterations]        (default 200)
//
// Goal: under 4 KB written per full-screen browse scroll.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/browse.h"
#include "console/console.h"
#include "console/terminal_backend.h"

using namespace bahi;
using namespace bahi::console;

namespace {

struct Pty {
  int master = -1, slave = -1;
  std::atomic<uint64_t> bytes{0};
  std::atomic<bool> stop{false};
  std::thread reader;

  bool open() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    const char* name = ::ptsname(master);
    if (!name) return false;
    slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) return false;
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(slave, TIOCSWINSZ, &ws);
    reader = std::thread([this] {
      char buf[65536];
      while (!stop) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) bytes += static_cast<uint64_t>(n);
        else if (n < 0) break;
      }
    });
    return true;
  }
  // Waits until everything written so far has reached the other end.
  void settle() {
    ::tcdrain(slave);
    uint64_t last = bytes.load();
    for (int quiet = 0; quiet < 3;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      uint64_t now = bytes.load();
      quiet = now == last ? quiet + 1 : 0;
      last = now;
    }
  }
  void close() {
    stop = true;
    if (slave >= 0) ::close(slave);
    if (reader.joinable()) {
      // Wake the reader: closing the slave ends its read with an error.
      reader.join();
    }
    if (master >= 0) ::close(master);
  }
};

struct Row {
  std::string code, name;
  Decimal debit, credit;
  Date date;
};

std::vector<Row> makeRows(int n) {
  std::vector<Row> rows;
  Date d = *Date::fromYmd(2006, 4, 1);
  for (int i = 1; i <= n; ++i) {
    Row r;
    r.code = std::to_string(10000 + i).substr(0, 5);
    r.name = "Party number " + std::to_string(i) + " of the ledger";
    r.name.resize(26, ' ');
    r.debit = Decimal::fromUnits((i * 7919LL) % 100000000, 2);
    r.credit = Decimal::fromUnits(i % 3 ? 0 : (i * 104729LL) % 10000000, 2);
    r.date = d + i % 365;
    rows.push_back(r);
  }
  return rows;
}

using Clock = std::chrono::steady_clock;

struct Result {
  const char* what;
  double bytesPerOp;
  double microsPerOp;
};

Result measure(const char* what, Pty& pty, Console& con, int iterations, const std::function<void(int)>& op) {
  // Bytes: one operation at a time, each settled.
  uint64_t before = pty.bytes;
  int counted = std::min(iterations, 50);
  for (int i = 0; i < counted; ++i) {
    op(i);
    con.refresh();
    pty.settle();
  }
  double bytes = static_cast<double>(pty.bytes - before) / counted;
  // Time: operations back to back, including the writes.
  auto t0 = Clock::now();
  for (int i = 0; i < iterations; ++i) {
    op(counted + i);
    con.refresh();
  }
  ::tcdrain(pty.slave);
  double micros = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / iterations;
  pty.settle();
  return {what, bytes, micros};
}

void runSuite(bool hardwareScroll, int iterations, std::vector<Result>& out, uint64_t* firstPaint) {
  Pty pty;
  if (!pty.open()) {
    std::fprintf(stderr, "console_redraw: cannot open a pseudo-terminal\n");
    std::exit(1);
  }
  TerminalOptions opt;
  opt.inFd = pty.slave;
  opt.outFd = pty.slave;
  opt.term = "xterm-256color";
  opt.installSignalHandlers = false;
  opt.hardwareScroll = hardwareScroll;
  std::string error;
  auto backend = TerminalBackend::open(&error, opt);
  if (!backend) {
    std::fprintf(stderr, "console_redraw: %s\n", error.c_str());
    std::exit(1);
  }
  {
    Console con(std::move(backend));
    std::vector<Row> rows = makeRows(5000);
    size_t index = 0;
    con.SETCOLOR("+W/B, N/W");
    con.CLS();
    con.DISPBOX(0, 0, 24, 79, cp437::B_DOUBLE_FILL);
    con.SAY(0, 30, " LEDGER ACCOUNTS ");
    Browse b = TBROWSENEW(con, 1, 1, 23, 78);
    b.setColourSpec("+W/B, N/W, +R/B, R/W");
    b.setSource(arraySource(index, [&] { return rows.size(); }));
    b.setColSep(" \xB3 ");
    b.setHeadSep("\xCD\xD1\xCD");
    b.addColumn(TBCOLUMNNEW("Code", [&] { return Value(rows[index].code); }));
    b.addColumn(TBCOLUMNNEW("Name", [&] { return Value(rows[index].name); }));
    b.addColumn(TBCOLUMNNEW("Debit", [&] { return Value(rows[index].debit); }).picture("@Z 99,99,999.99"));
    b.addColumn(TBCOLUMNNEW("Credit", [&] { return Value(rows[index].credit); })
                    .picture("@Z 99,99,999.99")
                    .colourBlock([](const Value& v) { return asDecimal(v).isZero() ? std::pair{1, 2} : std::pair{3, 4}; }));
    b.addColumn(TBCOLUMNNEW("Date", [&] { return Value(rows[index].date); }));
    b.setRowHighlight(true);
    uint64_t before = pty.bytes;
    b.forceStable();
    con.refresh();
    pty.settle();
    *firstPaint = pty.bytes - before;
    // Highlight to the bottom row first, so that every Down scrolls the whole grid.
    b.goBottom();
    b.goTop();
    for (int i = 1; i < b.rowCount(); ++i) b.down();
    b.forceStable();
    con.refresh();
    pty.settle();

    out.push_back(measure("browse scroll by one row (Down)", pty, con, iterations, [&](int) {
      b.down();
      b.forceStable();
    }));
    out.push_back(measure("browse page (PgDn)", pty, con, iterations, [&](int i) {
      if (b.hitBottom() || i % 100 == 99) b.goTop();
      b.pageDown();
      b.forceStable();
    }));
    out.push_back(measure("full screen, every cell changed", pty, con, iterations, [&](int i) {
      Screen& s = con.screen();
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
          s.set(r, c, static_cast<unsigned char>('A' + (r + c + i) % 26), makeAttr((i + r) % 16, (i + c) % 8));
    }));
    SavedRegion saved;
    out.push_back(measure("dialog box opened or closed", pty, con, iterations, [&](int i) {
      if (i % 2 == 0) {
        saved = con.SAVESCREEN(9, 20, 15, 60);
        con.DISPBOX(9, 20, 15, 60, cp437::B_SINGLE_FILL, "W+/R");
        con.SAY(11, 25, "Failed To Obtain Record Lock", "", "W+/R");
      } else {
        con.RESTSCREEN(saved);
      }
    }));

    // A grid over the left half of the screen, a form on the right: lines cannot simply be
    // scrolled by the terminal, so each scroll rewrites the grid's cells.
    con.CLS();
    con.DISPBOX(0, 0, 24, 79, cp437::B_DOUBLE_FILL);
    for (int r = 2; r < 22; r += 2) con.SAY(r, 50, "Field " + std::to_string(r) + " : ...........");
    index = 0;
    Browse half = TBROWSENEW(con, 1, 1, 23, 46);
    half.setColourSpec("+W/B, N/W");
    half.setSource(arraySource(index, [&] { return rows.size(); }));
    half.setColSep("\xB3");
    half.addColumn(TBCOLUMNNEW("Code", [&] { return Value(rows[index].code); }));
    half.addColumn(TBCOLUMNNEW("Name", [&] { return Value(rows[index].name); }));
    half.addColumn(TBCOLUMNNEW("Debit", [&] { return Value(rows[index].debit); }).picture("@Z 99,999.99"));
    half.setRowHighlight(true);
    half.forceStable();
    for (int i = 1; i < half.rowCount(); ++i) half.down();
    half.forceStable();
    con.refresh();
    pty.settle();
    out.push_back(measure("half-width browse scroll by one row", pty, con, iterations, [&](int) {
      half.down();
      half.forceStable();
    }));
  }
  pty.close();
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::max(std::atoi(argv[1]), 10) : 200;
  std::printf("console_redraw: 25x80 screen through ncurses into a pseudo-terminal (TERM=xterm-256color), %d iterations\n\n",
              iterations);
  std::vector<Result> results;
  uint64_t first = 0;
  runSuite(true, iterations, results, &first);
  std::printf("  %-36s %10s %12s\n", "operation", "bytes/op", "time/op");
  std::printf("  %-36s %10llu %12s\n", "first paint of the browse screen", static_cast<unsigned long long>(first), "");
  for (const auto& r : results) std::printf("  %-36s %10.0f %9.1f us\n", r.what, r.bytesPerOp, r.microsPerOp);
  bool ok = results[0].bytesPerOp < 4096 && results[4].bytesPerOp < 4096;
  std::printf("\n  goal: browse scroll under 4096 bytes: %s (full width %.0f, half width %.0f bytes)\n",
              ok ? "met" : "NOT MET", results[0].bytesPerOp, results[4].bytesPerOp);
  return ok ? 0 : 1;
}
