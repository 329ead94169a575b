// Feeds arbitrary bytes to the compound index reader: opens them as an index file, walks every tag
// both ways, seeks, changes one entry and runs the structural check. Damage must be reported, never
// crash, hang or read outside a page. A tiny page cache makes pages come and go all the time.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/cdx.h"

using namespace bahi;
using namespace bahi::engine;

namespace {

std::string scratchFile() {
  char tmpl[] = "/tmp/bahi-cdx-fuzz-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  return dir + "/F.CDX";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = scratchFile();
  static const bool once = [] {
    CdxFile::setCacheLimit(64 * 1024);
    return true;
  }();
  (void)once;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  auto r = CdxFile::open(path, true);
  if (!r.ok()) return 0;
  CdxFile& cdx = *r.value();
  std::vector<std::string> names;
  for (const CdxTagInfo* i : cdx.tagInfos()) names.push_back(i->name);
  for (const std::string& name : names) {
    CdxTag* t = cdx.tag(name);
    if (!t) continue;
    const uint16_t kl = t->info().keyLen;
    // Walks are bounded only as a safety net: the layer itself must stop on damage.
    auto e = t->first();
    for (int steps = 0; e.ok() && e->has_value() && steps < 100000; ++steps) e = t->next(**e);
    e = t->last();
    for (int steps = 0; e.ok() && e->has_value() && steps < 100000; ++steps) e = t->prev(**e);
    for (const char* p : {"", "A", "M", "\x7f", "\xff\xff"}) {
      (void)t->lowerBound(p);
      (void)t->lastNotAfter(p);
    }
    (void)t->count();
    std::string key(kl, 'K');
    if (t->insert(key, 12345).ok()) (void)t->erase(key, 12345);
  }
  (void)cdx.check(0xFFFFFFFFu);
  (void)cdx.close();
  return 0;
}
