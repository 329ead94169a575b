// The printers of the system, through the CUPS print server (libcups).
//
//   GETPRINTERS()                       names of the print queues ({} when no server answers)
//   GETDEFAULTPRINTER()                 the server's default queue ("" when none)
//   PRINTFILERAW(printer, file, title)  the file's bytes unchanged to the queue as one job
//   printDocument(printer, file, title, copies)  a PDF (or any file the server can convert)
//
// The server is the one libcups finds by itself (the CUPS_SERVER environment variable, the
// client.conf file, else the local server); setPrintServer() names another, as the tests do for a
// server of their own. Failures come back as a Status whose message can be shown to the user as
// it stands; nothing here ever goes through a shell.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace bahi {

std::vector<std::string> GETPRINTERS();
std::string GETDEFAULTPRINTER();

// Sends the file raw (no conversion) as one job titled `title`; Ok with the job accepted.
Status PRINTFILERAW(const std::string& printer, const std::string& file, const std::string& title);

namespace print {

// "host:port" (or a socket path) of the print server to use; empty goes back to libcups' own
// choice.
void setPrintServer(const std::string& server);

// The printers and the default one, or the reason there are none (no server, refused...).
struct PrinterList {
  std::vector<std::string> names;
  std::string defaultName;
  Status status;  // not Ok when the server could not be asked
};
PrinterList listPrinters();

// Prints a document that the server converts for the printer (a PDF), `copies` copies in one job.
Status printDocument(const std::string& printer, const std::string& file, const std::string& title, int copies);

}  // namespace print
}  // namespace bahi
