/*
 * Prints a made-up sales register through the same calls whether the job is text or graphics, so
 * tests can compare the output with known bytes and totals. The caller starts the job beforehand
 * and ends it afterwards. A global test environment releases the graphics caches once the tests
 * are over.
 */
#include "print_fixture.h"

#include <gtest/gtest.h>

#include "base/decimal.h"
#include "console/picture.h"

namespace bahi::printtest {

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  // A blank name must return here, since substr would throw on npos.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

const char* const kParties[] = {"ASHOK TRADERS", "BHARAT STEEL CO.", "CHETAN & SONS", "DEEPAK AGENCIES",
                                "EKTA ENTERPRISES", "FALGUNI TEXTILES", "GOPAL DAIRY", "HARI OM STORES"};

}  // namespace

void printSalesRegister(PrintJob& job, int bodyLines, int width) {
  TCompany& co = S().OCOMPANY;
  const std::string rule(static_cast<size_t>(width), '-');
  int page = 0;
  auto heading = [&] {
    ++page;
    START_PAGE(job);
    CENTRE_PRINT(job, trim(co.XCONAME), width, true);
    BLANK_LINE(job);
    CENTRE_PRINT(job, "SALES REGISTER", width, true);
    BLANK_LINE(job);
    COMM_PRN(job, 0, false, "Period From : 01/04/2006 To 31/03/2007");
    // "Page : " plus three digits is 10 characters, so the number ends in the last column.
    COMM_PRN(job, width - 10, true, "Page : " + console::TRANSFORM(page, "999"));
    COMM_PRN(job, 0, true, rule);
    COMM_PRN(job, 0, false, "| No. | Party                         |");
    COMM_PRN(job, 42, false, "         Amount");
    COMM_PRN(job, width - 1, true, "|");
    COMM_PRN(job, 0, true, rule);
  };
  auto bar = [&](int col) { COMM_PRN(job, col, false, "|"); };

  heading();
  Decimal total;
  for (int i = 1; i <= bodyLines; ++i) {
    // Checked before each row because the closing lines have no check of their own: the row, two
    // rules, the total and the stars need five of these eight lines.
    if (RET_NEWPG(job, 8)) {
      pageBreak(job, width);
      heading();
    }
    // Amounts in paise: exact, and different on every line.
    Decimal amount = Decimal::fromUnits(1234567 + static_cast<int64_t>(i) * 987654, 2);
    total += amount;
    bar(0);
    COMM_PRN(job, 2, false, console::TRANSFORM(i, "999"));
    bar(6);
    // Names repeat every eight rows: row 150 gives 149 % 8 = 5, FALGUNI TEXTILES.
    COMM_PRN(job, 8, false, kParties[(i - 1) % 8], true);
    bar(40);
    COMM_PRN(job, 42, false, console::TRANSFORM(amount, "99,99,99,999.99"));
    COMM_PRN(job, width - 1, true, "|");
  }
  COMM_PRN(job, 0, true, rule);
  COMM_PRN(job, 0, false, "|             T O T A L .....");
  COMM_PRN(job, 42, false, console::TRANSFORM(total, "99,99,99,999.99"), true);
  COMM_PRN(job, width - 1, true, "|");
  COMM_PRN(job, 0, true, rule);
  CENTRE_PRINT(job, "*****", width, false);
}

}  // namespace bahi::printtest

namespace {

// The font caches of cairo and fontconfig live until the process ends; they are released after
// the last test so that the leak checker of the sanitizer build sees only real leaks.
class GraphicsCaches : public ::testing::Environment {
 public:
  void TearDown() override { bahi::print::releaseGraphicsCaches(); }
};

// GoogleTest owns and deletes the environment; the constant exists so that registration runs
// before main.
const ::testing::Environment* const kGraphicsCaches = ::testing::AddGlobalTestEnvironment(new GraphicsCaches);

}  // namespace
