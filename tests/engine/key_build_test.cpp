// The pieces of a tag build: sorting the flat entry buffer, and key texts that copy field bytes
// instead of computing values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/expr.h"
#include "engine/flat_sort.h"

using namespace bahi;
using namespace bahi::engine;

namespace {

// The order a plain stable sort by memcmp gives.
std::vector<uint32_t> reference(const std::string& flat, size_t stride) {
  std::vector<uint32_t> order(flat.size() / stride);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(flat.data() + a * stride, flat.data() + b * stride, stride) < 0;
  });
  return order;
}

TEST(FlatSort, AgreesWithAPlainSortForEveryShape) {
  struct Shape {
    size_t stride;
    int alphabet;   // few letters: long shared prefixes, many equal entries
    size_t count;
    bool sorted;    // the buffer comes in order already
  } shapes[] = {
      {5, 3, 5000, false},    {8, 256, 3000, false}, {9, 2, 4000, false},   {16, 4, 20000, false},
      {20, 26, 20000, false}, {24, 1, 300, false},   {44, 3, 6000, false},  {244, 2, 700, false},
      {12, 10, 5000, true},   {6, 5, 1, false},      {7, 5, 0, false},      {17, 2, 33, false},
  };
  std::mt19937 rng(3);
  for (const Shape& s : shapes) {
    SCOPED_TRACE("stride " + std::to_string(s.stride) + ", " + std::to_string(s.count) + " entries");
    std::string flat(s.stride * s.count, '\0');
    for (char& c : flat) c = static_cast<char>(s.alphabet == 256 ? rng() : 'A' + rng() % s.alphabet);
    // Bytes above 0x7F must sort after the others (unsigned order).
    if (s.count > 10) flat[s.stride * 3] = static_cast<char>(0xE0);
    if (s.sorted) {
      std::vector<uint32_t> o = reference(flat, s.stride);
      std::string in;
      for (uint32_t i : o) in.append(flat, i * s.stride, s.stride);
      flat = in;
    }
    std::vector<uint32_t> got;
    sortFlatEntries(flat.data(), s.stride, s.count, got);
    EXPECT_EQ(got, reference(flat, s.stride));
  }
}

// STR() of a numeric field whose text is already what STR writes is taken as it stands; any other
// text goes through the number. Both ways must give the same key bytes.
TEST(KeyExprStr, FieldTextsGiveWhatStrGives) {
  auto fields = layoutFields({{"N", 'N', 6, 0}, {"M", 'N', 6, 0}});
  ASSERT_TRUE(fields.ok());
  auto key = KeyExpr::compile("Str(N,6)", *fields);
  ASSERT_TRUE(key.ok()) << key.status().message();
  auto wider = KeyExpr::compile("Str(N,8)", *fields);
  ASSERT_TRUE(wider.ok());
  for (const char* text : {"     7", "   -12", "123456", "     0", "000007", "  -0  ", "    -0", "      ", "  12  ",
                           " 1 2 3", "-99999", "  +5  ", "    +5", "  7.0 ", "abcdef", "-", "     -"}) {
    SCOPED_TRACE(std::string("field text [") + text + "]");
    std::string rec = " " + std::string(text) + "     1";
    auto parsed = Decimal::parse(std::string_view(text));
    for (const auto& [k, width] : {std::pair<const KeyExpr*, int>{&*key, 6}, {&*wider, 8}}) {
      std::string out;
      ASSERT_TRUE(k->key(RecordRef{rec.data(), 1}, out).ok());
      EXPECT_EQ(out, strOf(parsed ? *parsed : Decimal(), width, 0));
    }
  }
}

}  // namespace
