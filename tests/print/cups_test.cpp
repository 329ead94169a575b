// Printing through a real CUPS server: the test starts Debian's cupsd as its own process, with its
// own configuration in a temporary directory and a port on 127.0.0.1, and makes a raw queue whose
// device is a network printer (socket://) played by a listener of the test. Every job the server
// sends arrives there byte for byte.
//
// cupsd must run as root here (it drops to the "lp" user for its backends). Where it cannot run,
// the tests skip with a loud message, except under CI=true where they fail.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "print/files.h"
#include "print/viewer.h"
#include "print_fixture.h"

extern char** environ;

using namespace bahi;
using bahi::printtest::PrintSession;

namespace {

int freeLoopbackPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

bool canConnect(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// A network printer on 127.0.0.1: every connection is one job, kept whole.
class PrinterListener {
 public:
  PrinterListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~PrinterListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

  std::vector<std::string> jobs() {
    std::lock_guard<std::mutex> g(m_);
    return jobs_;
  }
  // Waits (at most a minute) until n jobs have arrived.
  bool waitFor(size_t n) {
    for (int i = 0; i < 600; ++i) {
      if (jobs().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string data;
      char buf[65536];
      while (true) {
        pollfd q{c, POLLIN, 0};
        int r = ::poll(&q, 1, 30000);
        if (r <= 0) break;
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
      }
      ::close(c);
      std::lock_guard<std::mutex> g(m_);
      jobs_.push_back(std::move(data));
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex m_;
  std::vector<std::string> jobs_;
};

// cupsd with a configuration of its own.
class CupsServer {
 public:
  ~CupsServer() { stop(); }

  bool start(std::string* why) {
    if (::geteuid() != 0) return *why = "cupsd needs root here", false;
    if (!::getpwnam("lp")) return *why = "no lp user", false;
    for (const char* p : {"/usr/sbin/cupsd", "/usr/lib/cups/backend/socket"})
      if (!std::filesystem::exists(p)) return *why = std::string(p) + " is missing (install cups)", false;
    if (!test::haveProgram("lpadmin")) return *why = "lpadmin is missing (install cups-client)", false;

    root_ = dir_.path() + "/cups";
    for (const char* sub : {"", "/spool", "/cache", "/state", "/logs", "/ppd"}) std::filesystem::create_directories(root_ + sub);
    // The backends run as lp and read the spooled job: the folders on the way must be open to it.
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod(root_.c_str(), 0755);
    port_ = freeLoopbackPort();
    test::writeFile(root_ + "/cupsd.conf",
                    "Listen 127.0.0.1:" + std::to_string(port_) +
                        "\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                        "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                        "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
    test::writeFile(root_ + "/cups-files.conf", "ServerRoot " + root_ + "\nRequestRoot " + root_ + "/spool\nCacheDir " + root_ +
                                                    "/cache\nStateDir " + root_ + "/state\nTempDir " + root_ +
                                                    "/spool\nErrorLog " + root_ + "/logs/error_log\nAccessLog " + root_ +
                                                    "/logs/access_log\nPageLog " + root_ +
                                                    "/logs/page_log\nPrintcap " + root_ + "/printcap\nUser lp\nGroup lp\nSystemGroup root\n");
    std::vector<std::string> argv = {"/usr/sbin/cupsd", "-f", "-c", root_ + "/cupsd.conf", "-s", root_ + "/cups-files.conf"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string log = root_ + "/logs/stdout";
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return *why = "cannot start cupsd", false;
    for (int i = 0; i < 150 && !canConnect(port_); ++i) {
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return *why = "cupsd stopped at once: " + test::readFile(log) + readLog(), false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!canConnect(port_)) return *why = "cupsd does not answer on its port" + readLog(), false;
    return true;
  }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

  // A raw queue whose device is the listener; optionally the default.
  bool addQueue(const std::string& name, int printerPort, bool makeDefault, std::string* why) {
    std::string out;
    int rc = test::run({"lpadmin", "-h", server(), "-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(printerPort), "-m", "raw"}, &out, true);
    if (rc != 0) return *why = "lpadmin: " + out, false;
    if (makeDefault && test::run({"lpadmin", "-h", server(), "-d", name}, &out, true) != 0) return *why = "lpadmin -d: " + out, false;
    return true;
  }

  std::string readLog() const { return "\n" + test::readFile(root_ + "/logs/error_log"); }

 private:
  test::TempDir dir_;
  std::string root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

#define REQUIRE_CUPS(ok, why)                                                                       \
  do {                                                                                              \
    if (!(ok)) {                                                                                    \
      if (test::underCi()) FAIL() << "CUPS server needed under CI: " << (why);                      \
      GTEST_SKIP() << "\n*** CUPS PRINTING TESTS SKIPPED: " << (why) << " ***\n";                   \
    }                                                                                               \
  } while (0)

// The titles of the jobs a queue has had, oldest first.
std::vector<std::string> jobTitles(const std::string& queue) {
  cups_job_t* jobs = nullptr;
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  std::vector<std::pair<int, std::string>> byId;
  for (int i = 0; i < n; ++i) byId.emplace_back(jobs[i].id, jobs[i].title ? jobs[i].title : "");
  cupsFreeJobs(n, jobs);
  std::sort(byId.begin(), byId.end());
  std::vector<std::string> out;
  for (auto& j : byId) out.push_back(j.second);
  return out;
}

std::string goldenBytes(const std::string& rel) { return test::readFile(test::testDataDir() + "/" + rel); }

}  // namespace

class CupsPrinting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new CupsServer;
    office_ = new PrinterListener;
    accounts_ = new PrinterListener;
    ok_ = server_->start(&why_) && server_->addQueue("Office", office_->port(), true, &why_) &&
          server_->addQueue("Accounts", accounts_->port(), false, &why_);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete office_;
    delete accounts_;
    server_ = nullptr;
  }
  // The session of a test talks to the suite's server.
  void use(PrintSession& t) {
    (void)t;
    print::setPrintServer(server_->server());
  }

  static CupsServer* server_;
  static PrinterListener* office_;
  static PrinterListener* accounts_;
  static bool ok_;
  static std::string why_;
};

CupsServer* CupsPrinting::server_ = nullptr;
PrinterListener* CupsPrinting::office_ = nullptr;
PrinterListener* CupsPrinting::accounts_ = nullptr;
bool CupsPrinting::ok_ = false;
std::string CupsPrinting::why_;

TEST_F(CupsPrinting, PrintersAndDefault) {
  REQUIRE_CUPS(ok_, why_);
  PrintSession t;
  use(t);
  EXPECT_EQ(GETPRINTERS(), (std::vector<std::string>{"Accounts", "Office"}));
  EXPECT_EQ(GETDEFAULTPRINTER(), "Office");
  auto choice = print::graphicsPrinters();
  EXPECT_EQ(choice.names, (std::vector<std::string>{"Accounts", "Office", WIN32PRN::kPdfPrinter}));
  EXPECT_EQ(choice.defaultName, "Office");
}

TEST_F(CupsPrinting, RawJobArrivesUnchangedWithItsTitle) {
  REQUIRE_CUPS(ok_, why_);
  PrintSession t;
  use(t);
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(i * 7 % 256);  // every byte value, FF and ESC included
  test::writeFile(t.file("RAW.PRN"), bytes);
  size_t before = accounts_->jobs().size();
  ASSERT_TRUE(PRINTFILERAW("Accounts", t.file("RAW.PRN"), "Dos Printing").ok());
  ASSERT_TRUE(accounts_->waitFor(before + 1)) << server_->readLog();
  EXPECT_EQ(accounts_->jobs().back(), bytes);
  EXPECT_EQ(jobTitles("Accounts").back(), "Dos Printing");

  Status bad = PRINTFILERAW("NoSuchQueue", t.file("RAW.PRN"), "Dos Printing");
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("NoSuchQueue"), std::string::npos) << bad.message();
}

TEST_F(CupsPrinting, TextReportOnThePrinterDevice) {
  REQUIRE_CUPS(ok_, why_);
  // Printer device, the proposed (default) printer, then two copies.
  PrintSession t("{Left}{Enter}{Enter}");
  use(t);
  PrintJob job(kTextPrinting, "E", "Sales Register");
  ASSERT_FALSE(START_PRINTER(job));
  EXPECT_EQ(t.company().XPRINTER, "Office");
  printtest::printSalesRegister(job, 40);
  t.keys("2{Enter}");
  size_t before = office_->jobs().size();
  END_PRINTER(job);
  ASSERT_TRUE(office_->waitFor(before + 2)) << server_->readLog();
  auto jobs = office_->jobs();
  // The printer gets exactly the bytes of the golden report, once per copy.
  EXPECT_EQ(jobs[before], goldenBytes("print/golden/sales_register_E.PRN"));
  EXPECT_EQ(jobs[before + 1], jobs[before]);
  auto titles = jobTitles("Office");
  EXPECT_EQ(titles.back(), "Sales Register");
  EXPECT_TRUE(std::filesystem::is_empty(t.dir()));  // printed: the temporary file is gone
  EXPECT_EQ(t.pendingKeys(), 0u);
}

TEST_F(CupsPrinting, GraphicsReportAsPdfJob) {
  REQUIRE_CUPS(ok_, why_);
  BAHI_REQUIRE_ORACLE(test::haveProgram("pdfinfo"), "pdfinfo (poppler-utils)");
  // The printer list proposes the default printer; one copy.
  PrintSession t("{Enter}{Enter}");
  use(t);
  PrintJob job(kGraphicsPrinting, "E", "Sales Register");
  ASSERT_FALSE(START_PRINTER(job));
  EXPECT_EQ(job.printer->printerName(), "Office");
  printtest::printSalesRegister(job, 100);
  int pages = job.printer->Pages();
  size_t before = office_->jobs().size();
  END_PRINTER(job);
  ASSERT_TRUE(office_->waitFor(before + 1)) << server_->readLog();
  std::string pdf = office_->jobs().back();
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  test::writeFile(t.file("received.pdf"), pdf);
  std::string info;
  ASSERT_EQ(test::run({"pdfinfo", t.file("received.pdf")}, &info, true), 0) << info;
  EXPECT_NE(info.find("Pages:           " + std::to_string(pages)), std::string::npos) << info;
  EXPECT_EQ(jobTitles("Office").back(), "Sales Register");
  // Nothing but the copy made here is left: the PDF sent was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir()), std::filesystem::directory_iterator()), 1);
}

TEST_F(CupsPrinting, ViewerPrintsACopyAndPagesOfAReport) {
  REQUIRE_CUPS(ok_, why_);
  PrintSession t;
  use(t);
  const std::string report = "PAGE ONE\r\n\fPAGE TWO\r\nLINE\r\n\fPAGE THREE\r\n\fPAGE FOUR\r\n";
  test::writeFile(t.file("REPORT.PRN"), report);

  // F4 in the report viewer: one copy on the proposed printer; the copy stays behind.
  t.keys("{F4}{Enter}{Enter}{Esc}");
  size_t before = office_->jobs().size();
  FBTEST("REPORT.PRN");
  ASSERT_TRUE(office_->waitFor(before + 1)) << server_->readLog();
  EXPECT_EQ(office_->jobs().back(), report);
  EXPECT_EQ(jobTitles("Office").back(), "Dos Printing");
  EXPECT_EQ(test::readFile(t.file("AAA03602.PRN")), report);
  ::unlink(t.file("AAA03602.PRN").c_str());

  // Page-wise printing of pages 2 to 3, condensed, on the Accounts printer as a dot-matrix one.
  t.keys("{Enter}1" "2{Enter}3{Enter}{Enter}" "{Down}{Enter}" "{Left}{Enter}{Enter}" "x");
  size_t acc = accounts_->jobs().size();
  VIEWLAST();
  EXPECT_EQ(t.pendingKeys(), 0u);
  ASSERT_TRUE(accounts_->waitFor(acc + 1)) << server_->readLog();
  std::string expected = std::string("\x1b" "C") + char(72) + "\x0f" + "PAGE TWO\r\nLINE\r\n\fPAGE THREE\r\n\f" + "\x1bP\x12";
  EXPECT_EQ(accounts_->jobs().back(), expected);
  EXPECT_EQ(jobTitles("Accounts").back(), "Pagewise Printing");
  EXPECT_FALSE(std::filesystem::exists(t.file("OUTPUT")));  // printed, so not kept
}

TEST(CupsStopped, MessageAndTheFileKept) {
  CupsServer server;
  PrinterListener printer;
  std::string why;
  bool ok = server.start(&why) && server.addQueue("Office", printer.port(), true, &why);
  REQUIRE_CUPS(ok, why);
  PrintSession t("{Left}{Enter}{Enter}");
  print::setPrintServer(server.server());
  // A text report on the printer and a graphics document are both under way when the server stops.
  PrintJob text(kTextPrinting, "E", "Sales Register");
  ASSERT_FALSE(START_PRINTER(text));
  printtest::printSalesRegister(text, 3);
  t.keys("{Enter}{Enter}");
  PrintJob pdf(kGraphicsPrinting, "E", "Day Book");
  ASSERT_FALSE(START_PRINTER(pdf));
  ASSERT_EQ(pdf.printer->printerName(), "Office");
  printtest::printSalesRegister(pdf, 3);
  server.stop();

  std::vector<std::string> shots;
  t.con().SETKEY(console::K_F9, [&] { shots.push_back(t.con().snapshot()); });
  t.keys("{Enter}{F9}{Enter}");  // one copy; the message
  END_PRINTER(text);
  t.keys("{F9}{Enter}");
  END_PRINTER(pdf);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(shots[0].find("No print server at 127.0.0.1:"), std::string::npos) << shots[0];
  EXPECT_NE(shots[0].find("The Report Is Kept In AAA03602.PRN"), std::string::npos) << shots[0];
  EXPECT_NE(shots[1].find("The Output Is Kept In Day_Book.PDF"), std::string::npos) << shots[1];
  EXPECT_NE(test::readFile(t.file("AAA03602.PRN")).find("SALES REGISTER"), std::string::npos);
  EXPECT_EQ(test::readFile(t.file("Day_Book.PDF")).rfind("%PDF-", 0), 0u);
  EXPECT_TRUE(printer.jobs().empty());

  // Without a server the printer list is empty and says why.
  auto list = print::listPrinters();
  EXPECT_TRUE(list.names.empty());
  EXPECT_FALSE(list.status.ok());
}
