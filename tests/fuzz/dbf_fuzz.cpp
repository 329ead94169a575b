// Feeds arbitrary bytes to the table and memo readers: the first two bytes give the length of the
// table part, the rest is its memo file. Every record and field is read and the check is run; the
// readers must report damage, never crash or read out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/table.h"

using namespace bahi;
using namespace bahi::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t dbfLen = (static_cast<size_t>(data[0]) << 8 | data[1]);
  data += 2;
  size -= 2;
  if (dbfLen > size) dbfLen = size;
  static std::string dir = [] {
    char tmpl[] = "/tmp/bahi-fuzz-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  std::string dbf = dir + "/F.DBF", fpt = dir + "/F.FPT";
  FILE* f = std::fopen(dbf.c_str(), "wb");
  std::fwrite(data, 1, dbfLen, f);
  std::fclose(f);
  f = std::fopen(fpt.c_str(), "wb");
  std::fwrite(data + dbfLen, 1, size - dbfLen, f);
  std::fclose(f);
  OpenOptions o;
  o.shared = false;
  o.readOnly = true;
  o.openIndex = false;
  auto t = Table::open(dbf, o);
  if (t.ok()) {
    Table& tb = **t;
    tb.setHideDeleted(false);
    int steps = 0;
    for (Status st = tb.goTop(); st.ok() && !tb.eof() && steps < 10000; st = tb.skip(), ++steps)
      for (int i = 1; i <= tb.fieldCount(); ++i) (void)tb.get(i);
    (void)tb.check();
  }
  return 0;
}
