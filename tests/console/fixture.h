// A console over the in-memory backend, for the console tests.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "console/memory_backend.h"

namespace bahi::console::testing {

struct TestConsole {
  MemoryBackend* mem;
  Console con;

  explicit TestConsole(std::string_view script = {}) : con(make(script, &mem)) {}

  void keys(std::string_view script) { mem->addScript(script); }

 private:
  static std::unique_ptr<Backend> make(std::string_view script, MemoryBackend** out) {
    auto b = std::make_unique<MemoryBackend>(script);
    *out = b.get();
    return b;
  }
};

// The screen dump with the attribute layer, for golden files.
inline std::string fullSnapshot(const Console& con) { return con.snapshot(true); }

}  // namespace bahi::console::testing
