/*
 * Converts between key codes and their names, and computes the codes of function and Alt keys.
 * Naming a code and parsing a name both consult kNamed first, then fall back on rules for single
 * characters, Ctrl and Alt combinations and function keys, and last on the plain number. The
 * arithmetic for function keys and Alt letters sits in functionKey() and altKey(), which the name
 * functions call. Nothing here keeps state between calls.
 */
#include "console/keys.h"

#include <cctype>
#include <string>
#include <utility>

namespace bahi::console {

namespace {

struct Named {
  const char* name;
  int key;
};

// Preferred names first: where two keys share a code the first entry names it.
const Named kNamed[] = {
    {"Up", K_UP},
    {"Down", K_DOWN},
    {"Left", K_LEFT},
    {"Right", K_RIGHT},
    {"Home", K_HOME},
    {"End", K_END},
    {"PgUp", K_PGUP},
    {"PgDn", K_PGDN},
    {"Ctrl+Up", K_CTRL_UP},
    {"Ctrl+Down", K_CTRL_DOWN},
    {"Ctrl+Left", K_CTRL_LEFT},
    {"Ctrl+Right", K_CTRL_RIGHT},
    {"Ctrl+Home", K_CTRL_HOME},
    {"Ctrl+End", K_CTRL_END},
    {"Ctrl+PgUp", K_CTRL_PGUP},
    {"Ctrl+PgDn", K_CTRL_PGDN},
    {"Alt+Up", K_ALT_UP},
    {"Alt+Down", K_ALT_DOWN},
    {"Alt+Left", K_ALT_LEFT},
    {"Alt+Right", K_ALT_RIGHT},
    {"Alt+Home", K_ALT_HOME},
    {"Alt+End", K_ALT_END},
    {"Alt+PgUp", K_ALT_PGUP},
    {"Alt+PgDn", K_ALT_PGDN},
    {"Enter", K_ENTER},
    {"Ctrl+Enter", K_CTRL_ENTER},
    {"Alt+Enter", K_ALT_ENTER},
    {"Esc", K_ESC},
    {"Alt+Esc", K_ALT_ESC},
    {"Space", K_SPACE},
    {"Ins", K_INS},
    {"Del", K_DEL},
    {"Backspace", K_BS},
    {"Tab", K_TAB},
    {"Shift+Tab", K_SH_TAB},
    {"Ctrl+Ins", K_CTRL_INS},
    {"Ctrl+Del", K_CTRL_DEL},
    {"Ctrl+Backspace", K_CTRL_BS},
    {"Alt+Backspace", K_ALT_BS},
    {"F1", K_F1},
    {"F11", K_F11},
    {"F12", K_F12},
    {"Shift+F11", K_SH_F11},
    {"Shift+F12", K_SH_F12},
    {"Ctrl+F11", K_CTRL_F11},
    {"Ctrl+F12", K_CTRL_F12},
    {"Alt+F11", K_ALT_F11},
    {"Alt+F12", K_ALT_F12},
};

// Aliases accepted by keyFromName only.
const Named kAliases[] = {
    {"Return", K_ENTER},     {"Escape", K_ESC},      {"PageUp", K_PGUP},        {"PageDown", K_PGDN},
    {"Insert", K_INS},       {"Delete", K_DEL},      {"BS", K_BS},              {"BackTab", K_SH_TAB},
    {"Ctrl+PageUp", K_CTRL_PGUP}, {"Ctrl+PageDown", K_CTRL_PGDN}, {"ShiftTab", K_SH_TAB},
};

// The index of a letter plus 272 is its Alt code. The NULs fill codes that have no letter, so A at
// index 14 gives 286 and Z at index 28 gives 300; adding or dropping one shifts every letter after
// it.
const char kAltLetters[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";  // from 272

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// One modifier counts: Alt wins over Ctrl, and Ctrl over Shift. F1..F10 take a block of ten codes
// per modifier, so Ctrl+F5 is -20 - 4 = -24. A number outside 1..12 gives 0.
int functionKey(int n, bool shift, bool ctrl, bool alt) {
  if (n < 1 || n > 12) return 0;
  if (n <= 10) {
    int base = n == 1 ? 0 : -(n - 1);  // plain: F1 28, F2..F10 -1..-9
    if (alt) return -30 - (n - 1);
    if (ctrl) return -20 - (n - 1);
    if (shift) return -10 - (n - 1);
    return n == 1 ? K_F1 : base;
  }
  // F11 and F12 go in pairs below Alt+F10 (-39): Ctrl+F12 is -44 - 1 = -45.
  int k = n - 11;  // 0 for F11, 1 for F12
  if (alt) return -46 - k;
  if (ctrl) return -44 - k;
  if (shift) return -42 - k;
  return -40 - k;
}

int altKey(char c) {
  char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u >= '1' && u <= '9') return K_ALT_1 + (u - '1');
  if (u == '0') return K_ALT_0;
  // Without the NUL test a c of 0 would match the first gap in kAltLetters and give 282.
  for (int i = 0; i < static_cast<int>(sizeof kAltLetters) - 1; ++i)
    if (kAltLetters[i] == u && u != '\0') return 272 + i;
  return 0;
}

char altKeyChar(int key) {
  if (key >= K_ALT_1 && key <= K_ALT_9) return static_cast<char>('1' + (key - K_ALT_1));
  if (key == K_ALT_0) return '0';
  int i = key - 272;
  if (i >= 0 && i < static_cast<int>(sizeof kAltLetters) - 1) return kAltLetters[i];
  return 0;
}

std::string keyName(int key) {
  // The table must come first because it settles shared codes: 3 is PgDn and not Ctrl+C. The Ctrl
  // rule below sees only what is left, such as 11 for Ctrl+K.
  for (const auto& n : kNamed)
    if (n.key == key) return n.name;
  if (key >= 33 && key <= 126) return std::string(1, static_cast<char>(key));
  if (key >= K_CTRL_A && key <= K_CTRL_Z) return std::string("Ctrl+") + static_cast<char>('A' + key - 1);
  if (char c = altKeyChar(key)) return std::string("Alt+") + c;
  for (int n = 2; n <= 10; ++n) {
    if (key == functionKey(n)) return "F" + std::to_string(n);
  }
  for (int n = 1; n <= 10; ++n) {
    if (key == functionKey(n, true)) return "Shift+F" + std::to_string(n);
    if (key == functionKey(n, false, true)) return "Ctrl+F" + std::to_string(n);
    if (key == functionKey(n, false, false, true)) return "Alt+F" + std::to_string(n);
  }
  return std::to_string(key);
}

std::optional<int> keyFromName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string l = lower(name);
  for (const auto& n : kNamed)
    if (lower(n.name) == l) return n.key;
  for (const auto& n : kAliases)
    if (lower(n.name) == l) return n.key;
  // Read from name, not from the lowered copy, so "a" and "A" stay 97 and 65. A lone digit is a
  // character too: "5" gives 53, not code 5.
  if (name.size() == 1) return static_cast<unsigned char>(name[0]);
  auto withPrefix = [&](std::string_view prefix, std::string& rest) {
    if (l.rfind(prefix, 0) == 0) {
      rest = l.substr(prefix.size());
      return true;
    }
    return false;
  };
  std::string rest;
  // Gives 0 for text that is not f1..f12, such as "f13", which the callers take as no match.
  auto fnumber = [](const std::string& r) -> int {
    if (r.size() < 2 || r[0] != 'f') return 0;
    for (size_t i = 1; i < r.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(r[i]))) return 0;
    int n = std::stoi(r.substr(1));
    return n >= 1 && n <= 12 ? n : 0;
  };
  if (withPrefix("shift+", rest)) {
    if (int n = fnumber(rest)) return functionKey(n, true);
    return std::nullopt;
  }
  // Names like Ctrl+Up were already found in kNamed. Ctrl+W gives 'w' - 'a' + 1 = 23.
  if (withPrefix("ctrl+", rest)) {
    if (int n = fnumber(rest)) return functionKey(n, false, true);
    if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z') return rest[0] - 'a' + 1;
    return std::nullopt;
  }
  if (withPrefix("alt+", rest)) {
    if (int n = fnumber(rest)) return functionKey(n, false, false, true);
    if (rest.size() == 1)
      if (int k = altKey(rest[0])) return k;
    return std::nullopt;
  }
  if (int n = fnumber(l)) return functionKey(n);
  bool neg = l[0] == '-';
  size_t start = neg ? 1 : 0;
  if (start < l.size()) {
    bool digits = true;
    for (size_t i = start; i < l.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(l[i]))) digits = false;
    // The limit of six digits keeps std::stoi within int; "-24" gives the code of Ctrl+F5.
    if (digits && l.size() - start <= 6) return std::stoi(l);
  }
  return std::nullopt;
}

}  // namespace bahi::console
