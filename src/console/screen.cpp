#include "console/screen.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "console/cp437.h"

namespace bahi::console {

Screen::Screen() : cells_(static_cast<size_t>(kRows * kCols)) {}

bool Screen::clip(int& top, int& left, int& bottom, int& right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  return top <= bottom && left <= right;
}

void Screen::set(int row, int col, unsigned char ch, Attr attr) {
  if (!inside(row, col)) return;
  Cell& c = cells_[static_cast<size_t>(row * kCols + col)];
  if (c.ch != ch || c.attr != attr) {
    c.ch = ch;
    c.attr = attr;
    ++version_;
  }
}

int Screen::put(int row, int col, std::string_view text, Attr attr) {
  for (unsigned char ch : text) {
    set(row, col, ch, attr);
    ++col;
  }
  return std::min(col, kCols);
}

void Screen::fill(int top, int left, int bottom, int right, unsigned char ch, Attr attr) {
  if (!clip(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) set(r, c, ch, attr);
}

void Screen::paint(int top, int left, int bottom, int right, Attr attr) {
  if (!clip(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) set(r, c, at(r, c).ch, attr);
}

void Screen::box(int top, int left, int bottom, int right, std::string_view b, Attr attr) {
  if (bottom < top || right < left) return;
  auto chr = [&](size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : ' '; };
  if (b.size() >= 9) fill(top + 1, left + 1, bottom - 1, right - 1, chr(8), attr);
  if (top == bottom) {
    for (int c = left; c <= right; ++c) set(top, c, chr(1), attr);
    return;
  }
  if (left == right) {
    for (int r = top; r <= bottom; ++r) set(r, left, chr(7), attr);
    return;
  }
  set(top, left, chr(0), attr);
  for (int c = left + 1; c < right; ++c) set(top, c, chr(1), attr);
  set(top, right, chr(2), attr);
  for (int r = top + 1; r < bottom; ++r) set(r, right, chr(3), attr);
  set(bottom, right, chr(4), attr);
  for (int c = left + 1; c < right; ++c) set(bottom, c, chr(5), attr);
  set(bottom, left, chr(6), attr);
  for (int r = top + 1; r < bottom; ++r) set(r, left, chr(7), attr);
}

void Screen::scroll(int top, int left, int bottom, int right, int rows, int cols, Attr attr) {
  if (!clip(top, left, bottom, right)) return;
  int h = bottom - top + 1, w = right - left + 1;
  if ((rows == 0 && cols == 0) || std::abs(rows) >= h || std::abs(cols) >= w) {
    fill(top, left, bottom, right, ' ', attr);
    return;
  }
  std::vector<Cell> copy;
  copy.reserve(static_cast<size_t>(h * w));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) copy.push_back(at(r, c));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int sr = r + rows, sc = c + cols;
      if (sr >= 0 && sr < h && sc >= 0 && sc < w) {
        const Cell& s = copy[static_cast<size_t>(sr * w + sc)];
        set(top + r, left + c, s.ch, s.attr);
      } else {
        set(top + r, left + c, ' ', attr);
      }
    }
  }
}

SavedRegion Screen::save(int top, int left, int bottom, int right) const {
  SavedRegion s;
  s.top = top;
  s.left = left;
  s.bottom = bottom;
  s.right = right;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) s.cells.push_back(inside(r, c) ? at(r, c) : Cell{});
  return s;
}

void Screen::restore(int top, int left, int bottom, int right, const SavedRegion& region) {
  size_t i = 0;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      if (i >= region.cells.size()) return;
      const Cell& cell = region.cells[i++];
      set(r, c, cell.ch, cell.attr);
    }
  }
}

std::string Screen::rowText(int row) const {
  std::string s;
  if (row < 0 || row >= kRows) return s;
  for (int c = 0; c < kCols; ++c) s += static_cast<char>(at(row, c).ch);
  return s;
}

std::string Screen::dumpText() const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    out += '|';
    for (int c = 0; c < kCols; ++c) cp437::appendUtf8(out, cp437::toUnicode(at(r, c).ch));
    out += "|\n";
  }
  return out;
}

std::string Screen::dumpTerminalStyles(int colours) const {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto describe = [colours](Attr a) {
    TerminalStyle st = terminalStyle(a, colours);
    std::string d = colours >= 8 ? std::to_string(st.fg) + "/" + std::to_string(st.bg) : "mono";
    if (st.bold) d += " bold";
    if (st.reverse) d += " reverse";
    return d;
  };
  std::map<std::string, char> letter;
  std::vector<std::string> order;
  std::string rows;
  for (int r = 0; r < kRows; ++r) {
    rows += '|';
    for (int c = 0; c < kCols; ++c) {
      std::string d = describe(at(r, c).attr);
      if (!letter.count(d)) {
        letter[d] = order.size() < sizeof kLetters - 1 ? kLetters[order.size()] : '?';
        order.push_back(d);
      }
      rows += letter[d];
    }
    rows += "|\n";
  }
  std::string out;
  for (const std::string& d : order) out += std::string(1, letter[d]) + " " + d + "\n";
  return out + rows;
}

std::string Screen::dumpAttributes() const {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::map<Attr, char> letter;
  std::vector<Attr> order;
  for (const Cell& c : cells_) {
    if (!letter.count(c.attr)) {
      char l = order.size() < sizeof kLetters - 1 ? kLetters[order.size()] : '?';
      letter[c.attr] = l;
      order.push_back(c.attr);
    }
  }
  std::string out;
  for (Attr a : order) {
    out += letter[a];
    out += ' ';
    out += attrName(a);
    out += '\n';
  }
  for (int r = 0; r < kRows; ++r) {
    out += '|';
    for (int c = 0; c < kCols; ++c) out += letter[at(r, c).attr];
    out += "|\n";
  }
  return out;
}

}  // namespace bahi::console
