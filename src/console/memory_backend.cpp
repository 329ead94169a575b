/*
 * Plays a scripted user in place of a terminal: parseKeyScript() turns text into keys and pauses,
 * addScript() queues them, and readKey() takes them from the front. Time is only the counter
 * clockMs_, which readKey() advances instead of sleeping.
 */
#include "console/memory_backend.h"

#include <algorithm>
#include <cctype>

#include "console/cp437.h"
#include "console/keys.h"

namespace bahi::console {

std::vector<ScriptItem> parseKeyScript(std::string_view s) {
  std::vector<ScriptItem> out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '{') {
      if (i + 1 < s.size() && s[i + 1] == '{') {
        out.push_back({'{', 0});
        i += 2;
        continue;
      }
      size_t close = s.find('}', i + 1);
      if (close == std::string_view::npos) throw std::invalid_argument("key script: '{' without '}'");
      std::string name(s.substr(i + 1, close - i - 1));
      i = close + 1;
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.rfind("wait ", 0) == 0) {
        // A pause of 0 must not be queued, because readKey() takes an item with delayMs 0 for a
        // key.
        if (int ms = std::stoi(name.substr(5)); ms > 0) out.push_back({0, ms});
        continue;
      }
      auto k = keyFromName(name);
      if (!k) throw std::invalid_argument("key script: unknown key {" + name + "}");
      out.push_back({*k, 0});
      continue;
    }
    // One UTF-8 character.
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    std::string cp = cp437::fromUtf8(s.substr(i, len));
    for (unsigned char b : cp) out.push_back({b, 0});
    i += len;
  }
  return out;
}

void MemoryBackend::addScript(std::string_view script) {
  // Parsing finishes before the first item is queued, so a script that fails to parse adds
  // nothing.
  for (const auto& item : parseKeyScript(script)) script_.push_back(item);
}

void MemoryBackend::present(const Screen& screen, const CursorState& cursor) {
  ++presents_;
  presented_ = screen;
  presentedCursor_ = cursor;
}

int MemoryBackend::readKey(int timeoutMs, bool waitingForever) {
  if (script_.empty()) {
    if (waitingForever) throw ScriptExhausted();
    clockMs_ += std::max(timeoutMs, 0);
    return 0;
  }
  ScriptItem& front = script_.front();
  if (front.delayMs == 0) {
    int key = front.key;
    script_.pop_front();
    return key;
  }
  // With {wait 50} and a timeout of 20, three calls advance the clock by 20, 20 and 10. The call
  // that ends the pause still returns 0; the key behind it comes with the next call.
  int step = std::min(front.delayMs, std::max(timeoutMs, 0));
  clockMs_ += step;
  front.delayMs -= step;
  if (front.delayMs == 0) script_.pop_front();
  return 0;
}

}  // namespace bahi::console
