/*
 * Asks the CUPS server for its queues and sends files to it as jobs. Each operation opens its own
 * Connection, which closes when the function returns, so nothing stays connected between calls.
 * PRINTFILERAW and printDocument share submit and differ in the options they give it. The server
 * name lives in libcups, so setPrintServer has to run before the calls it is meant to affect.
 */
#include "print/printers.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bahi {

namespace print {

namespace {

// A connection to the print server for the length of one operation. Connecting with a time-out
// keeps a missing server from holding the screen.
class Connection {
 public:
  Connection() {
    // Cleared so that an error left over from an earlier call does not appear in the message
    // below.
    errno = 0;
    // The 1 asks for a blocking connection and 5000 is the time limit in milliseconds.
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http_) {
      int err = errno;
      status_ = Status(Code::Io, std::string("No print server at ") + serverName() + (err ? std::string(": ") + std::strerror(err) : std::string()));
    }
  }
  ~Connection() {
    if (http_) httpClose(http_);
  }
  // A copy would hold the same http_ and close it a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  http_t* get() const { return http_; }
  const Status& status() const { return status_; }

  static std::string serverName() {
    std::string s = cupsServer();
    // A name starting with "/" is a socket path and has no port; a host gets one, as in
    // "localhost:631".
    if (!s.empty() && s[0] != '/') s += ":" + std::to_string(ippPort());
    return s;
  }

 private:
  http_t* http_ = nullptr;
  Status status_;
};

Status lastError(const std::string& what) {
  const char* text = cupsLastErrorString();
  return Status(Code::Io, what + ": " + (text && *text ? text : "the print server refused"));
}

// A request answered by the server, or the reason there is no answer.
ipp_t* ask(http_t* http, ipp_t* request, Status* status, const std::string& what) {
  // cupsDoRequest frees the request whether it succeeds or not, so callers must not. A response
  // that is returned belongs to the caller, who ends it with ippDelete.
  ipp_t* response = cupsDoRequest(http, request, "/");
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    *status = lastError(what);
    if (response) ippDelete(response);
    return nullptr;
  }
  return response;
}

Status submit(const std::string& printer, const std::string& file, const std::string& title, int numOptions,
              cups_option_t* options) {
  if (printer.empty()) return Status(Code::Invalid, "No printer chosen");
  Connection c;
  if (!c.get()) return c.status();
  int job = cupsPrintFile2(c.get(), printer.c_str(), file.c_str(), title.c_str(), numOptions, options);
  // Job numbers start at 1; zero is how libcups reports failure.
  if (job <= 0) return lastError("Printer " + printer);
  return OkStatus();
}

}  // namespace

void setPrintServer(const std::string& server) { cupsSetServer(server.empty() ? nullptr : server.c_str()); }

PrinterList listPrinters() {
  PrinterList out;
  Connection c;
  if (!c.get()) {
    out.status = c.status();
    return out;
  }
  static const char* const wanted[] = {"printer-name"};

  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
  if (ipp_t* response = ask(c.get(), request, &out.status, "Print server " + Connection::serverName())) {
    for (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME); a;
         a = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME)) {
      // The text belongs to the response, so it is copied into names before ippDelete.
      if (const char* name = ippGetString(a, 0, nullptr)) out.names.emplace_back(name);
    }
    ippDelete(response);
  } else if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    out.status = OkStatus();  // a server without any queue
  }
  std::sort(out.names.begin(), out.names.end());

  ipp_t* def = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  ippAddStrings(def, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
  // A failed request for the default leaves defaultName empty but must not spoil out.status, which
  // tells about the list of queues.
  Status ignored;
  if (ipp_t* response = ask(c.get(), def, &ignored, "default printer")) {
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) {
      if (const char* name = ippGetString(a, 0, nullptr)) out.defaultName = name;
    }
    ippDelete(response);
  }
  return out;
}

Status printDocument(const std::string& printer, const std::string& file, const std::string& title, int copies) {
  cups_option_t* options = nullptr;
  int n = 0;
  // One copy is sent without the option. cupsAddOption copies its strings, so the temporary number
  // may go, and it returns the new count needed by both submit and cupsFreeOptions.
  if (copies > 1) n = cupsAddOption("copies", std::to_string(copies).c_str(), n, &options);
  Status s = submit(printer, file, title, n, options);
  cupsFreeOptions(n, options);
  return s;
}

}  // namespace print

// The status is dropped here, so an unreachable server and one without queues both give an empty
// list; listPrinters tells them apart.
std::vector<std::string> GETPRINTERS() { return print::listPrinters().names; }

std::string GETDEFAULTPRINTER() { return print::listPrinters().defaultName; }

Status PRINTFILERAW(const std::string& printer, const std::string& file, const std::string& title) {
  cups_option_t* options = nullptr;
  int n = cupsAddOption("raw", "true", 0, &options);
  Status s = print::submit(printer, file, title, n, options);
  cupsFreeOptions(n, options);
  return s;
}

}  // namespace bahi
