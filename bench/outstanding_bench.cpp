// The party-wise outstanding statement (OSREPOI: every debtor, bill-wise, all pending, each party
// on pages of its own) of a company printed to a file as `bahi report OSREPOI --out FILE` prints it:
// the time from the options to the finished file, the median of the runs. No other tool keeps
// bill-wise adjustments, so there is nothing to set beside it.
//
//   bahi-bench-outstanding DIR [--date dd/mm/yyyy] [--runs N]
//
// Prints "outstanding-partywise SECONDS" (wall clock), "outstanding-partywise-cpu SECONDS" (the
// process's CPU time: on a machine shared with other work the wall clock includes waiting for a
// processor) and the size of the file made.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/memory_backend.h"
#include "posting/save_log.h"
#include "print/files.h"
#include "print/printing.h"
#include "reports/outstanding.h"
#include "reports/report.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"

using namespace bahi;

namespace {

void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

using Steady = std::chrono::steady_clock;

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) die("usage: bahi-bench-outstanding DIR [--date dd/mm/yyyy] [--runs N]");
  const std::string dir = argv[1];
  std::string date;
  int runs = 3;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--date") date = argv[i + 1];
    else if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else die("unknown option " + a);
  }
  Session session(dir, std::make_unique<console::MemoryBackend>(), std::make_unique<SystemClock>());
  SessionScope scope(session);
  session.hooks().booksOpened = posting::recoverInterruptedSaves;
  if (!selectCompany(1).ok() || !OPEN_FILES()) die("cannot open company 1 of " + dir);
  reports::registerOutstandingReports();
  const reports::ReportDef* def = reports::findReport("OSREPOI");
  auto values = reports::withDefaults(*def, {{"date", date}});
  if (!values.ok()) die(values.status().message());
  std::vector<double> times, cpu;
  uintmax_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Steady::now();
    const double c0 = cpuSeconds();
    PrintJob job(kTextPrinting, print::styleForWidth(def->width), "OSREPOI");
    auto work = print::createNumberedFile(S().dir(), "OSB", static_cast<int>(::getpid()), "PRN");
    if (!work.ok()) die(work.status().message());
    if (startPrinterToFile(job, *work)) die("the output could not be started");
    Status printed = def->print(job, *values);
    END_PRINTER(job);
    times.push_back(std::chrono::duration<double>(Steady::now() - t0).count());
    cpu.push_back(cpuSeconds() - c0);
    if (!printed.ok()) die(printed.message());
    const std::string made = S().path(job.fileName);
    bytes = std::filesystem::file_size(made);
    std::filesystem::remove(made);
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("outstanding-partywise %.4f\n", times[times.size() / 2]);
  std::printf("outstanding-partywise-cpu %.4f\n", cpu[cpu.size() / 2]);
  std::printf("file-bytes %ju\n", bytes);
  return 0;
}
