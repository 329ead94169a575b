#include "console/menu.h"

#include <algorithm>

namespace bahi::console {

namespace {

char firstChar(const std::string& s) {
  for (char c : s)
    if (c != ' ') return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return 0;
}

char upperKey(int key) {
  if (!isCharKey(key)) return 0;
  char c = static_cast<char>(key);
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void showMessage(Console& con, const MessageLine& m, const std::string& text) {
  Attr a = m.colour.empty() ? con.attr(1) : ColourSpec(m.colour).standard();
  std::string t = text.substr(0, std::min(text.size(), static_cast<size_t>(std::max(m.width, 0))));
  int col = m.left;
  if (m.centre) col += (m.width - static_cast<int>(t.size())) / 2;
  con.screen().fill(m.row, m.left, m.row, m.left + m.width - 1, ' ', a);
  con.screen().put(m.row, col, t, a);
}

// Breaks a line at blanks so that no piece is longer than `width`.
void wrapInto(std::vector<std::string>& out, const std::string& line, size_t width) {
  std::string rest = line;
  while (rest.size() > width) {
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    out.push_back(rest.substr(0, cut));
    rest = rest.substr(cut);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
  out.push_back(rest);
}

}  // namespace

void ATPROMPT(Console& con, int row, int col, std::string prompt, std::string message) {
  con.pendingPrompts().push_back({row, col, std::move(prompt), std::move(message)});
}

int MENUTO(Console& con, int initial) {
  std::vector<MenuPrompt> prompts;
  prompts.swap(con.pendingPrompts());
  const int n = static_cast<int>(prompts.size());
  if (n == 0) return 0;
  const bool anyMessage = std::any_of(prompts.begin(), prompts.end(), [](const MenuPrompt& p) { return !p.message.empty(); });
  const Attr normal = con.attr(1), lit = con.attr(2);
  int sel = std::clamp(initial - 1, 0, n - 1);
  for (const auto& p : prompts) con.screen().put(p.row, p.col, p.text, normal);
  auto draw = [&](int i, Attr a) {
    con.screen().put(prompts[static_cast<size_t>(i)].row, prompts[static_cast<size_t>(i)].col,
                     prompts[static_cast<size_t>(i)].text, a);
  };
  while (true) {
    draw(sel, lit);
    if (anyMessage) showMessage(con, con.messageLine(), prompts[static_cast<size_t>(sel)].message);
    con.SETPOS(prompts[static_cast<size_t>(sel)].row, prompts[static_cast<size_t>(sel)].col);
    int key = con.waitKey(0);
    int next = sel;
    switch (key) {
      case K_UP:
      case K_LEFT:
        next = sel > 0 ? sel - 1 : (con.menuWrap() ? n - 1 : 0);
        break;
      case K_DOWN:
      case K_RIGHT:
        next = sel < n - 1 ? sel + 1 : (con.menuWrap() ? 0 : n - 1);
        break;
      case K_HOME: next = 0; break;
      case K_END: next = n - 1; break;
      case K_ENTER: return sel + 1;
      case K_ESC: return 0;
      default:
        if (char u = upperKey(key)) {
          for (int i = 0; i < n; ++i) {
            if (firstChar(prompts[static_cast<size_t>(i)].text) == u) {
              draw(sel, normal);
              draw(i, lit);
              if (anyMessage) showMessage(con, con.messageLine(), prompts[static_cast<size_t>(i)].message);
              return i + 1;
            }
          }
        }
        break;
    }
    if (next != sel) {
      draw(sel, normal);
      sel = next;
    }
  }
}

int ALERT(Console& con, std::string_view message, const std::vector<std::string>& buttonsIn, std::string_view colour) {
  std::vector<std::string> lines;
  std::string msg(message);
  size_t start = 0;
  while (true) {
    size_t p = msg.find(';', start);
    wrapInto(lines, msg.substr(start, p == std::string::npos ? std::string::npos : p - start), 60);
    if (p == std::string::npos) break;
    start = p + 1;
  }
  std::vector<std::string> buttons = buttonsIn.empty() ? std::vector<std::string>{" Ok "} : buttonsIn;
  int buttonsWidth = 0;
  for (const auto& b : buttons) buttonsWidth += static_cast<int>(b.size());
  buttonsWidth += 2 * (static_cast<int>(buttons.size()) - 1);
  int inner = buttonsWidth;
  for (const auto& l : lines) inner = std::max(inner, static_cast<int>(l.size()));
  inner = std::min(inner, kCols - 4);
  const int width = inner + 4, height = static_cast<int>(lines.size()) + 4;
  const int top = std::max((kRows - height) / 2, 0), left = std::max((kCols - width) / 2, 0);
  const int bottom = std::min(top + height - 1, kRows - 1), right = left + width - 1;

  ScreenState state(con, top, left, bottom, right);
  ColourSpec spec(colour.empty() ? std::string_view("W+/R, W+/B") : colour);
  Screen& s = con.screen();
  s.box(top, left, bottom, right, cp437::B_SINGLE_FILL, spec.pair(1));
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    int col = left + 2 + (inner - static_cast<int>(l.size())) / 2;
    s.put(top + 1 + static_cast<int>(i), col, l.substr(0, static_cast<size_t>(inner)), spec.pair(1));
  }
  const int buttonRow = bottom - 1;
  std::vector<int> buttonCol;
  int x = left + 2 + (inner - buttonsWidth) / 2;
  for (const auto& b : buttons) {
    buttonCol.push_back(x);
    x += static_cast<int>(b.size()) + 2;
  }
  con.SETCURSOR(SC_NONE);
  const int n = static_cast<int>(buttons.size());
  int sel = 0;
  while (true) {
    for (int i = 0; i < n; ++i)
      s.put(buttonRow, buttonCol[static_cast<size_t>(i)], buttons[static_cast<size_t>(i)], i == sel ? spec.pair(2) : spec.pair(1));
    con.SETPOS(buttonRow, buttonCol[static_cast<size_t>(sel)]);
    int key = con.waitKey(0);
    switch (key) {
      case K_LEFT:
      case K_UP:
      case K_SH_TAB: sel = (sel + n - 1) % n; break;
      case K_RIGHT:
      case K_DOWN:
      case K_TAB: sel = (sel + 1) % n; break;
      case K_ENTER:
      case K_SPACE: return sel + 1;
      case K_ESC: return 0;
      default:
        if (char u = upperKey(key))
          for (int i = 0; i < n; ++i)
            if (firstChar(buttons[static_cast<size_t>(i)]) == u) return i + 1;
        break;
    }
  }
}

}  // namespace bahi::console
