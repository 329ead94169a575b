// TEMPORARY: weak stand-ins until the compound index implementation lands; removed then.
#include "engine/cdx.h"
namespace bahi::engine {
__attribute__((weak)) Result<std::unique_ptr<CdxFile>> CdxFile::open(const std::string& p, bool) {
  return Status(Code::Unsupported, p + ": index files not available yet");
}
__attribute__((weak)) Result<std::unique_ptr<CdxFile>> CdxFile::create(const std::string& p) {
  return Status(Code::Unsupported, p + ": index files not available yet");
}
}  // namespace bahi::engine
