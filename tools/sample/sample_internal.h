// What the parts of the sample-company generator share: the seeded random numbers and the codes
// of the accounts, classes and items the masters made, which the vouchers then use.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"

namespace bahi::sample {

// A small generator whose numbers are the same on every machine for one seed (splitmix64), unlike
// the standard distributions, whose results may differ between library versions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
  // lo .. hi, both included
  int64_t between(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1)); }

 private:
  uint64_t state_;
};

struct SampleItem {
  std::string code;
  int64_t salePaise = 0;
  std::string vatClass;
  int64_t vatHundredths = 0;  // the class's rate in hundredths of a per cent
};

struct SampleChart {
  std::string capital, cash, overdraft, loan;
  std::vector<std::string> banks;
  std::string salesVat, salesOgs, purchVat, purchOgs, outputVat, outputCst, inputVat, inputCst, freight;
  std::vector<std::string> expenses, incomes, assets, debtors, creditors;
  std::vector<std::pair<std::string, int64_t>> vatClasses, ogsClasses;  // code, rate in hundredths
  std::vector<std::string> itemGroups;
  std::vector<SampleItem> items;
};

// The chart of the company made last in this process.
SampleChart& chart();

// "   12" from 12: the five-position form of account, item and class codes.
std::string code5(int64_t n);

// GRPOP, GRPTOT and TOTAC of every group from its accounts.
Status refreshGroupTotals();

inline std::string trimCopy(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace bahi::sample
