#include "console/picture.h"

#include <algorithm>
#include <cctype>

namespace bahi::console {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isDigitSlot(char c) { return c == '9' || c == '#'; }

std::string formatNumberNoTemplate(const Decimal& v, const Picture& p) {
  int width = v.scale() > 0 ? 10 + 1 + v.scale() : 10;
  std::string s = v.toString();
  if (static_cast<int>(s.size()) < width) s = std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
  if (p.has('Z') && v.isZero()) return std::string(s.size(), ' ');
  if (p.has('B')) {
    size_t a = s.find_first_not_of(' ');
    std::string t = a == std::string::npos ? "" : s.substr(a);
    return t + std::string(s.size() - t.size(), ' ');
  }
  return s;
}

std::string overflow(const std::string& tmpl, size_t dp) {
  std::string out = tmpl;
  for (size_t i = 0; i < out.size(); ++i) {
    if (isDigitSlot(out[i])) out[i] = '*';
    else if (out[i] == ',' && (dp == std::string::npos || i < dp)) out[i] = '*';
  }
  return out;
}

std::string formatNumber(const Decimal& value, const Picture& p) {
  const std::string& t = p.tmpl;
  bool anySlot = std::any_of(t.begin(), t.end(), isDigitSlot);
  if (t.empty() || !anySlot) {
    if (t.empty()) return formatNumberNoTemplate(value, p);
    return t;
  }
  size_t dp = t.find('.');
  int decimals = 0;
  std::vector<size_t> intSlots, fracSlots;
  for (size_t i = 0; i < t.size(); ++i) {
    if (!isDigitSlot(t[i])) continue;
    if (dp != std::string::npos && i > dp) {
      fracSlots.push_back(i);
      ++decimals;
    } else {
      intSlots.push_back(i);
    }
  }
  Decimal r = value.rescaled(decimals);
  if (p.has('Z') && r.isZero()) return std::string(t.size(), ' ');
  bool neg = r.isNegative();
  std::string digits = r.abs().toString();
  std::string intPart = digits, fracPart;
  if (decimals > 0) {
    size_t pt = digits.find('.');
    intPart = digits.substr(0, pt);
    fracPart = digits.substr(pt + 1);
  }
  if (intPart == "0" && intSlots.empty()) intPart.clear();
  if (intPart.size() > intSlots.size()) return overflow(t, dp);

  std::string out = t;
  std::vector<bool> blankByFormat(t.size(), false);
  // Integer digits from the right.
  size_t firstDigitPos = std::string::npos;
  for (size_t k = 0; k < intSlots.size(); ++k) {
    size_t pos = intSlots[intSlots.size() - 1 - k];
    if (k < intPart.size()) {
      out[pos] = intPart[intPart.size() - 1 - k];
      firstDigitPos = pos;
    } else {
      out[pos] = ' ';
      blankByFormat[pos] = true;
    }
  }
  // Group separators show only with a digit to their left.
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != ',' || (dp != std::string::npos && i > dp)) continue;
    if (firstDigitPos == std::string::npos || firstDigitPos > i) {
      out[i] = ' ';
      blankByFormat[i] = true;
    }
  }
  for (size_t k = 0; k < fracSlots.size(); ++k) out[fracSlots[k]] = k < fracPart.size() ? fracPart[k] : '0';

  if (neg) {
    size_t anchor = firstDigitPos != std::string::npos ? firstDigitPos
                    : dp != std::string::npos        ? dp
                                                     : (fracSlots.empty() ? 0 : fracSlots.front());
    if (anchor == 0 || !blankByFormat[anchor - 1]) return overflow(t, dp);
    out[anchor - 1] = '-';
  }
  if (p.has('B')) {
    size_t a = out.find_first_not_of(' ');
    std::string s = a == std::string::npos ? "" : out.substr(a);
    out = s + std::string(out.size() - s.size(), ' ');
  }
  return out;
}

std::string formatText(const std::string& s, const Picture& p) {
  std::string out;
  if (p.tmpl.empty()) {
    out = s;
    if (p.has('!'))
      for (char& c : out) c = upper(c);
  } else {
    bool insertLiterals = p.has('R');
    size_t vi = 0;
    for (char tc : p.tmpl) {
      if (Picture::isMaskChar(tc)) {
        char c = vi < s.size() ? s[vi] : ' ';
        ++vi;
        if (tc == '!' || p.has('!')) c = upper(c);
        out += c;
      } else {
        out += tc;
        if (!insertLiterals) ++vi;
      }
    }
  }
  if (p.scrollWidth > 0 && static_cast<int>(out.size()) > p.scrollWidth) out.resize(static_cast<size_t>(p.scrollWidth));
  return out;
}

}  // namespace

bool Picture::isMaskChar(char c) {
  switch (c) {
    case '9': case '#': case 'X': case 'A': case 'N': case 'L': case 'Y': case '!':
    case 'x': case 'a': case 'n': case 'l': case 'y':
      return true;
    default:
      return false;
  }
}

Picture Picture::parse(std::string_view pic) {
  Picture p;
  if (pic.empty() || pic[0] != '@') {
    p.tmpl = std::string(pic);
    return p;
  }
  size_t i = 1;
  while (i < pic.size() && pic[i] != ' ') {
    char f = upper(pic[i]);
    if (f == 'S') {
      size_t j = i + 1;
      int n = 0;
      while (j < pic.size() && std::isdigit(static_cast<unsigned char>(pic[j]))) n = n * 10 + (pic[j++] - '0');
      p.scrollWidth = n;
      i = j;
      continue;
    }
    p.functions += f;
    ++i;
  }
  if (i < pic.size()) p.tmpl = std::string(pic.substr(i + 1));  // one blank separates the parts
  return p;
}

std::string TRANSFORM(const Value& value, std::string_view picture) {
  Picture p = Picture::parse(picture);
  switch (value.type()) {
    case 'U':
      return formatText(std::string(), p);
    case 'C':
      return formatText(value.str(), p);
    case 'N':
      return formatNumber(value.num(), p);
    case 'D': {
      Date d = value.date();
      Picture tp = p;
      if (tp.tmpl.empty()) return d.dmy();
      return formatText(d.dmy(), tp);
    }
    default: {
      bool b = value.logical();
      bool yn = p.tmpl.find_first_of("Yy") != std::string::npos || p.has('Y');
      return yn ? (b ? "Y" : "N") : (b ? "T" : "F");
    }
  }
}

namespace memo {

std::vector<std::pair<size_t, size_t>> wrapSpans(std::string_view para, int width) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t w = static_cast<size_t>(std::max(width, 1));
  size_t pos = 0, n = para.size();
  if (n == 0) {
    spans.push_back({0, 0});
    return spans;
  }
  while (pos < n) {
    if (n - pos <= w) {
      spans.push_back({pos, n});
      break;
    }
    size_t end;
    if (para[pos + w] == ' ') {
      end = pos + w;
      while (end < n && para[end] == ' ') ++end;
    } else {
      size_t k = para.rfind(' ', pos + w - 1);
      end = (k != std::string_view::npos && k >= pos) ? k + 1 : pos + w;
    }
    spans.push_back({pos, end});
    pos = end;
  }
  return spans;
}

std::vector<std::string> paragraphs(std::string_view text, int tabSize) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    out.push_back(cur);
    cur.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (static_cast<unsigned char>(c) == 0x8D && i + 1 < text.size() && text[i + 1] == '\n') {
      i += 2;
      continue;
    }
    if (c == '\r') {
      flush();
      i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == '\n') {
      flush();
      ++i;
      continue;
    }
    if (c == '\t') {
      int t = std::max(tabSize, 1);
      do cur += ' ';
      while (static_cast<int>(cur.size()) % t != 0);
      ++i;
      continue;
    }
    cur += c;
    ++i;
  }
  if (!cur.empty()) flush();
  return out;
}

}  // namespace memo

namespace {

std::vector<std::string> memoLines(std::string_view text, int width, int tabSize, bool wrap) {
  std::vector<std::string> lines;
  size_t w = static_cast<size_t>(std::max(width, 1));
  for (const std::string& para : memo::paragraphs(text, tabSize)) {
    if (!wrap) {
      lines.push_back(para.substr(0, std::min(para.size(), w)));
      continue;
    }
    for (auto [b, e] : memo::wrapSpans(para, width)) {
      std::string line = para.substr(b, e - b);
      if (line.size() > w) line.resize(w);  // trailing blanks of a wrap do not show
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace

int MLCOUNT(std::string_view text, int width, int tabSize, bool wrap) {
  return static_cast<int>(memoLines(text, width, tabSize, wrap).size());
}

std::string MEMOLINE(std::string_view text, int width, int line, int tabSize, bool wrap) {
  auto lines = memoLines(text, width, tabSize, wrap);
  size_t w = static_cast<size_t>(std::max(width, 1));
  std::string s = (line >= 1 && line <= static_cast<int>(lines.size())) ? lines[static_cast<size_t>(line - 1)] : "";
  if (s.size() < w) s += std::string(w - s.size(), ' ');
  return s;
}

}  // namespace bahi::console
