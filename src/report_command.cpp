/*
 * Runs one registered report without a screen or a user. The arguments are parsed first, then a
 * session with an in-memory console is wired over the chosen folder, the company is selected and
 * its tables are opened. The report prints into a work file in that folder, which is afterwards
 * moved to the output path or, for plain text, converted into it; a workbook report writes the
 * output itself and needs no print job. Cheap checks come before costly ones, so a mistyped name
 * or option is refused before the company is touched.
 */
#include "report_command.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/text.h"
#include "console/memory_backend.h"
#include "print/files.h"
#include "print/printing.h"
#include "reports/report.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "wiring.h"

namespace bahi {

namespace {

constexpr const char* kUsage =
    "usage: bahi report NAME [--dir DIR] [--company CODE] [--out FILE] [--format text|prn|pdf|xlsx] [--OPTION VALUE ...]\n"
    "       bahi report --list [--dir DIR]\n"
    "  Prints the report NAME (its routine name, in any case) of the company CODE (default 1) in DIR\n"
    "  (default: the current directory) to FILE (default NAME.txt, .prn or .pdf in the current\n"
    "  directory): plain text, text with the printer's control codes, or a PDF page by page.\n"
    "  The options are the answers the report's screen asks for; --list shows them with their defaults.\n";

// Returns the exit status, so a caller can report the mistake and leave in one statement.
int usage(const std::string& why) {
  std::cerr << "bahi report: " << why << "\n" << kUsage;
  return 2;
}

int failed(const std::string& why) {
  std::cerr << "bahi report: " << why << "\n";
  return 1;
}

}  // namespace

namespace {
// Declared ahead so that runReportCommand can wrap it. Unnamed namespaces in one source file are
// the same namespace, so the definition further down belongs to this declaration.
int runReport(const std::vector<std::string>& args);
}  // namespace

int runReportCommand(const std::vector<std::string>& args) {
  // runReport leaves at many points, and its session and print job are gone once it returns.
  // Releasing the caches here covers each of those returns.
  const int status = runReport(args);
  // The font and drawing caches a PDF filled are given back before the command ends.
  print::releaseGraphicsCaches();
  return status;
}

namespace {

int runReport(const std::vector<std::string>& args) {
  std::string name, dir = ".", out, format = "text";
  int company = 1;
  bool list = false;
  reports::OptionValues given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--list") {
      list = true;
      continue;
    }
    // A dashed name other than the four known here is kept without its dashes for the report. It
    // can be judged only once the report is known, in withDefaults.
    if (a.rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      const std::string value = args[++i];
      if (a == "--dir") dir = value;
      else if (a == "--company") {
        char* end = nullptr;
        const long code = std::strtol(value.c_str(), &end, 10);
        // The whole value must be a number: "12x" leaves text behind the parse and is refused, and
        // a value too large for long ends above 999.
        if (value.empty() || *end || code < 1 || code > 999) return usage("--company takes a company code from 1 to 999");
        company = static_cast<int>(code);
      } else if (a == "--out") out = value;
      else if (a == "--format") format = value;
      else given[a.substr(2)] = value;
      continue;
    }
    if (!name.empty()) return usage("one report at a time (" + name + " and " + a + ")");
    name = a;
  }
  if (format != "text" && format != "prn" && format != "pdf" && format != "xlsx")
    return usage("--format takes text, prn, pdf or xlsx");
  if (!list && name.empty()) return usage("which report?");
  if (::access(dir.c_str(), R_OK | X_OK) != 0) return usage("no folder " + dir);

  Session session(dir, std::make_unique<console::MemoryBackend>(), std::make_unique<SystemClock>());
  wireProgram(session);
  SessionScope scope(session);
  // Nobody answers a question: messages go to standard error, and a question is answered no.
  session.hooks().tell = [](const std::string& m) { std::cerr << "bahi report: " << m << "\n"; };

  // The list waits until the program is wired, because wiring registers the reports, but it needs
  // no company.
  if (list) {
    for (const reports::ReportDef* def : reports::reportList()) {
      std::cout << def->name << "\t" << def->title << "\n";
      for (const reports::ReportOption& o : def->options)
        std::cout << "  --" << o.name << " " << o.help << (o.def.empty() ? "" : " (default " + o.def + ")") << "\n";
    }
    return 0;
  }
  const reports::ReportDef* def = reports::findReport(name);
  if (!def) return usage("no report " + name + " (bahi report --list shows them)");
  auto values = reports::withDefaults(*def, given);
  if (!values.ok()) return usage(values.status().message());
  if (!companyFilesExist(company)) return usage("no company " + std::to_string(company) + " in " + dir);
  if (Status st = selectCompany(company); !st.ok())
    return st.code() == Code::NotFound ? usage(st.message()) : failed(st.message());
  if (!OPEN_FILES()) return failed("the company's tables cannot be opened (another user may hold them)");

  if (format == "xlsx" && !def->workbook) return usage(def->name + " is not written as a workbook");
  // The default file name keeps the spelling typed by the user, so "vchrprn" prints to
  // vchrprn.txt, although the job itself is titled in capitals.
  if (out.empty())
    out = name + (format == "pdf" ? ".pdf" : format == "prn" ? ".prn" : format == "xlsx" ? ".xlsx" : ".txt");
  // The path is fixed against the current directory before printing starts, because the work file
  // lives in the company's folder and not here.
  const std::string outPath = std::filesystem::absolute(out).string();
  if (format == "xlsx") {
    Status written = def->workbook(outPath, *values);
    if (!written.ok()) return written.code() == Code::Invalid ? usage(written.message()) : failed(written.message());
    return 0;
  }
  // Only a PDF is printed as graphics. Plain text and prn are both printed with control codes,
  // which are taken out later for plain text.
  PrintJob job(format == "pdf" ? kGraphicsPrinting : kTextPrinting, print::styleForWidth(reports::reportWidth(*def, *values)),
               upper(def->name));
  // A work file of the run in the company's folder: nobody else's report is overwritten.
  // Claimed under a name nobody else has (created exclusively), then written through.
  Result<std::string> work = print::createNumberedFile(S().dir(), "RPT", static_cast<int>(::getpid()), "PRN");
  if (!work.ok()) return failed("the output could not be started: " + work.status().message());
  // A true answer means that the start failed. The name was already claimed as a file on disk, so
  // that file is removed before leaving.
  if (startPrinterToFile(job, *work)) {
    std::error_code gone;
    std::filesystem::remove(S().path(*work), gone);
    return failed("the output could not be started");
  }
  // The status is held rather than returned at once, because the printer has to be ended and the
  // work file removed even when the report fails.
  Status printed = def->print(job, *values);
  std::string made;
  if (job.type == kGraphicsPrinting) {
    const bool ended = job.printer && job.printer->ENDDOC();
    if (job.printer) {
      // The file name has to be read before the printer is destroyed. An error from ending the
      // document is recorded only when the report itself succeeded, so the first cause is the one
      // reported.
      made = job.printer->keptFile();
      if (!ended && printed.ok()) printed = Status(Code::Io, job.printer->message());
      job.printer->DESTROY();
      job.printer.reset();
    }
  } else {
    END_PRINTER(job);
    made = job.fileName;
  }
  if (!printed.ok()) {
    if (!made.empty()) std::filesystem::remove(S().path(made));
    return printed.code() == Code::Invalid ? usage(printed.message()) : failed(printed.message());
  }
  if (made.empty() || !std::filesystem::exists(S().path(made))) return failed("the report was not written");
  std::error_code ec;
  if (format == "text") {
    // A piece at a time: the ledger of a large company runs to hundreds of megabytes.
    std::ifstream in(S().path(made), std::ios::binary);
    std::ofstream o(outPath, std::ios::binary | std::ios::trunc);
    print::PlainText plain;
    std::string piece(1 << 16, '\0'), lines;
    while (in && o) {
      // The last read usually comes up short and ends the loop, and gcount gives the bytes that
      // did arrive. A file of 150000 bytes is fed as 65536, 65536 and 18928.
      in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      lines.clear();
      plain.feed(std::string_view(piece.data(), static_cast<size_t>(in.gcount())), lines);
      o << lines;
    }
    lines.clear();
    // The filter may still hold the end of the text, so it is flushed once after the last piece.
    plain.finish(lines);
    o << lines;
    const bool read = in.eof() && !in.bad();
    // Closing flushes what is still buffered, so a full disk may show only now. That is why the
    // stream is tested after the close.
    o.close();
    std::filesystem::remove(S().path(made), ec);
    if (!read) return failed("cannot read the printed report " + made);
    if (!o) return failed("cannot write " + outPath);
  } else {
    // A rename costs nothing even for a large report, but it works only within one file system.
    std::filesystem::rename(S().path(made), outPath, ec);
    if (ec) {
      // Another file system: copied, then the work file removed.
      std::filesystem::copy_file(S().path(made), outPath, std::filesystem::copy_options::overwrite_existing, ec);
      std::filesystem::remove(S().path(made));
      if (ec) return failed("cannot write " + outPath + ": " + ec.message());
    }
  }
  return 0;
}

}  // namespace

}  // namespace bahi
