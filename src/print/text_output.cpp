#include "print/text_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bahi::print {

namespace escp {

std::string pageLength(int lines) {
  // The command takes 1 to 127 lines; anything longer is sent as the longest page it knows.
  std::string s = "\x1b" "C";
  s += static_cast<char>(std::clamp(lines, 1, 127));
  return s;
}

std::string styleCodes(std::string_view style) {
  if (style == "E") return std::string(ELITE);
  if (style == "C") return std::string(CONDENSED);
  if (style == "B") return std::string(ELITE) + std::string(CONDENSED);
  return {};
}

}  // namespace escp

TextOutput::~TextOutput() {
  // An output not closed by its owner was abandoned (a failure on the way): nobody reads it.
  if (fd_ >= 0) ignoreFailure(close(), "an abandoned output is not read by anyone");
}

Status TextOutput::open(const std::string& path) {
  if (fd_ >= 0) BAHI_TRY(close());
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return Status(Code::Io, "Cannot open " + path + ": " + std::strerror(errno));
  path_ = path;
  buf_.clear();
  prow_ = pcol_ = 0;
  error_ = OkStatus();
  return OkStatus();
}

void TextOutput::put(std::string_view bytes) {
  buf_.append(bytes);
  if (buf_.size() >= 1 << 16) flush();
}

void TextOutput::flush() {
  size_t done = 0;
  while (fd_ >= 0 && done < buf_.size() && error_.ok()) {
    ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = Status(Code::Io, "Cannot write " + path_ + ": " + std::strerror(errno));
      break;
    }
    done += static_cast<size_t>(n);
  }
  buf_.clear();
}

void TextOutput::DEVPOS(int row, int col) {
  if (row < 0) row = 0;
  if (col < 0) col = 0;
  if (row < prow_) EJECT();
  while (prow_ < row) {
    put("\r\n");
    ++prow_;
    pcol_ = 0;
  }
  if (col < pcol_) {
    put("\r");
    pcol_ = 0;
  }
  if (col > pcol_) {
    put(std::string(static_cast<size_t>(col - pcol_), ' '));
    pcol_ = col;
  }
}

void TextOutput::DEVOUT(std::string_view text) {
  put(text);
  pcol_ += static_cast<int>(text.size());
}

void TextOutput::PRINTCODES(std::string_view codes) { put(codes); }

void TextOutput::EJECT() {
  put(std::string_view(&escp::FORM_FEED, 1));
  prow_ = pcol_ = 0;
}

Status TextOutput::close() {
  if (fd_ < 0) return error_;
  flush();
  if (::close(fd_) != 0 && error_.ok()) error_ = Status(Code::Io, "Cannot write " + path_ + ": " + std::strerror(errno));
  fd_ = -1;
  return error_;
}

std::string plainText(std::string_view prn) {
  std::string out, line;
  size_t col = 0;
  auto endLine = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
    line.clear();
    col = 0;
  };
  for (size_t i = 0; i < prn.size(); ++i) {
    const char c = prn[i];
    if (c == '\x1b') {
      // ESC and its command; ESC C takes a one-byte argument as well.
      if (i + 1 < prn.size() && prn[i + 1] == 'C') ++i;
      ++i;
      continue;
    }
    if (c == '\n') {
      endLine();
    } else if (c == '\r') {
      col = 0;
    } else if (c == escp::FORM_FEED) {
      if (!line.empty()) endLine();
      out += "\f\n";
    } else if (static_cast<unsigned char>(c) < 32) {
      // Pitch and width codes take no column.
    } else {
      if (line.size() <= col) line.resize(col + 1, ' ');
      if (c != ' ' || line[col] == ' ') line[col] = c;
      ++col;
    }
  }
  if (!line.empty()) endLine();
  return out;
}

}  // namespace bahi::print
