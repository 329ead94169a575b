// Form 201 A with items on a company, printed to a file as `bahi report F201AB` prints it: the
// bills of the period read with their item lines, then the text written. Prints "f201ab-rows
// SECONDS", "f201ab-file SECONDS" (rows and text together, wall clock) and "f201ab-file-cpu
// SECONDS" (the processor time of the same), the bills and lines printed and the file's size; the
// median of the runs.
//
//   bahi-bench-vat DIR [--form A|B] [--invoice tax|retail] [--from dd/mm/yyyy] [--to dd/mm/yyyy] [--runs N]
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/memory_backend.h"
#include "posting/posting.h"
#include "posting/save_log.h"
#include "print/printing.h"
#include "reports/report.h"
#include "reports/vat_returns.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"

using namespace bahi;

namespace {

void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

using Timer = std::chrono::steady_clock;

// Processor time of this process: what the run itself costs, whatever else the machine is doing.
double cpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) die("usage: bahi-bench-vat DIR [--form A|B] [--invoice tax|retail] [--from D] [--to D] [--runs N]");
  const std::string dir = argv[1];
  reports::OptionValues given;
  int runs = 3;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a.rfind("--", 0) == 0) given[a.substr(2)] = argv[i + 1];
    else die("unknown argument " + a);
  }
  Session session(dir, std::make_unique<console::MemoryBackend>(), std::make_unique<SystemClock>());
  SessionScope scope(session);
  session.hooks().booksOpened = posting::recoverInterruptedSaves;
  if (!selectCompany(1).ok() || !OPEN_FILES()) die("cannot open company 1 of " + dir);
  reports::registerVatReports();
  const reports::ReportDef* def = reports::findReport("F201AB");
  if (!def) die("F201AB is not registered");
  if (given.find("to") == given.end()) given["to"] = S().OCOMPANY.XFYTO.dmy();
  auto values = reports::withDefaults(*def, given);
  if (!values.ok()) die(values.status().message());
  reports::Form201Options o;
  o.form = values->at("form") == "B" ? reports::VatForm::B : reports::VatForm::A;
  o.invoice = values->at("invoice") == "retail" ? reports::InvoiceKind::Retail : reports::InvoiceKind::Tax;
  o.from = values->at("from").empty() ? S().OCOMPANY.XFYFROM : *reports::dateOption(*values, "from");
  o.to = *reports::dateOption(*values, "to");

  std::vector<double> rowsTimes, fileTimes, fileCpu;
  size_t bills = 0, lines = 0;
  off_t bytes = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Timer::now();
    auto rows = reports::form201Rows(o, true);
    if (!rows.ok()) die(rows.status().message());
    rowsTimes.push_back(std::chrono::duration<double>(Timer::now() - t0).count());
    bills = rows->size();
    lines = 0;
    for (const auto& b : *rows) lines += b.items.size();

    const std::string name = "VATBENCH" + std::to_string(::getpid()) + ".PRN";
    const auto t1 = Timer::now();
    const double c1 = cpuNow();
    PrintJob job(kTextPrinting, "B", "F201AB");
    if (startPrinterToFile(job, name)) die("the output could not be started");
    Status st = def->print(job, *values);
    END_PRINTER(job);
    fileTimes.push_back(std::chrono::duration<double>(Timer::now() - t1).count());
    fileCpu.push_back(cpuNow() - c1);
    if (!st.ok()) die(st.message());
    struct stat sb{};
    if (::stat(S().path(job.fileName).c_str(), &sb) == 0) bytes = sb.st_size;
    std::filesystem::remove(S().path(job.fileName));
  }
  std::printf("f201ab-rows %.4f\nf201ab-file %.4f\nf201ab-file-cpu %.4f\nbills %zu lines %zu bytes %lld\n",
              median(rowsTimes), median(fileTimes), median(fileCpu), bills, lines, static_cast<long long>(bytes));
  return 0;
}
