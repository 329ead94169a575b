// A report printed while another copy of the program posts into the same company: its figures must
// be those of whole vouchers, never of one saved halfway.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "posting/posting_fixture.h"
#include "reports/trial_balance.h"

namespace bahi::test {
namespace {

// The sum of every printed balance: 0 when the books balance.
Decimal sumOf(const reports::TrialBalance& tb) {
  Decimal sum = M("0");
  for (const auto& g : tb.groups)
    for (const auto& l : g.lines) sum += l.balance;
  return sum;
}

TEST(ReportsBesidePosting, TrialBalancesReadWhileAnotherCopySavesAlwaysBalance) {
  AppFixture app;
  PostingCompany co(app);
  const std::string dir = app.dir();
  const int code = S().OCOMPANY.XCMPCODE;
  // The other copy opens the files for itself: descriptors shared across the fork would share
  // their locks too.
  ASSERT_TRUE(S().ws().DBCLOSEALL().ok());
  const pid_t poster = spawnUser(dir, code, [] {
    VoucherGenerator gen(7, D(2026, 4, 1), 30);
    posting::SaveOptions opts;
    opts.commit = false;
    for (int i = 0; i < 400; ++i)
      if (!posting::saveVoucher(gen.makeAny(gen.date()), opts).ok()) return 12;
    return 0;
  });
  ASSERT_TRUE(OPEN_FILES());

  int reads = 0, unbalanced = 0;
  for (;;) {
    const bool posterDone = ::waitpid(poster, nullptr, WNOHANG) == poster;
    for (auto mode : {reports::TbMode::UpToDate, reports::TbMode::AsOnDate}) {
      auto tb = reports::trialBalanceRows({mode, D(2027, 3, 31)});
      ASSERT_TRUE(tb.ok()) << tb.status().message();
      ++reads;
      if (!sumOf(*tb).isZero() || (mode == reports::TbMode::UpToDate && !tb->currentSum.isZero())) {
        ++unbalanced;
        ADD_FAILURE() << "a trial balance read beside a save is out by " << sumOf(*tb).toString();
      }
    }
    if (posterDone || unbalanced > 3) break;
  }
  if (unbalanced > 3) {
    ::kill(poster, SIGKILL);
    ::waitpid(poster, nullptr, 0);
  }
  EXPECT_GT(reads, 2);
  expectBalancesConsistent("after the other copy's saves");
}

}  // namespace
}  // namespace bahi::test
