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

void PlainText::endLine(std::string& out) {
  while (!line_.empty() && line_.back() == ' ') line_.pop_back();
  out += line_;
  out += '\n';
  line_.clear();
  col_ = 0;
}

// Printable characters at the column: over text a carriage return went back to, a blank leaves
// what is under it.
void PlainText::put(std::string_view run) {
  if (line_.size() < col_) line_.resize(col_, ' ');
  size_t k = 0;
  for (; k < run.size() && col_ + k < line_.size(); ++k)
    if (run[k] != ' ') line_[col_ + k] = run[k];
  line_.append(run.substr(k));
  col_ += run.size();
}

void PlainText::feed(std::string_view prn, std::string& out) {
  const size_t n = prn.size();
  for (size_t i = 0; i < n;) {
    const char c = prn[i];
    // A run of printable characters at once: most of what is printed.
    if (esc_ == 0 && static_cast<unsigned char>(c) >= 32) {
      size_t j = i + 1;
      while (j < n && static_cast<unsigned char>(prn[j]) >= 32) ++j;
      put(prn.substr(i, j - i));
      i = j;
      continue;
    }
    ++i;
    // ESC and its command; ESC C takes a one-byte argument as well.
    if (esc_ == 1) {
      esc_ = c == 'C' ? 2 : 0;
      continue;
    }
    if (esc_ == 2) {
      esc_ = 0;
      continue;
    }
    if (c == '\x1b') {
      esc_ = 1;
    } else if (c == '\n') {
      endLine(out);
    } else if (c == '\r') {
      col_ = 0;
    } else if (c == escp::FORM_FEED) {
      if (!line_.empty()) endLine(out);
      out += "\f\n";
    }
    // Other control codes (pitch, width) take no column.
  }
}

void PlainText::finish(std::string& out) {
  if (!line_.empty()) endLine(out);
}

std::string plainText(std::string_view prn) {
  std::string out;
  PlainText p;
  p.feed(prn, out);
  p.finish(out);
  return out;
}

}  // namespace bahi::print
