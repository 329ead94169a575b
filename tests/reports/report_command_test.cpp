// `bahi report`: a registered report printed from the command line as plain text, with printer
// codes and as a PDF, and the exit status of each kind of wrong usage.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "posting/posting_fixture.h"
#include "report_command.h"
#include "support/test_support.h"
#include "vouchers/rp_vouchers.h"

using namespace bahi;
using namespace bahi::test;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(ReportCommand, PrintsARegisteredReportAndRefusesWrongUsage) {
  AppFixture app;
  PostingCompany co(app);
  vouchers::TRP t;
  t.BOOK = 'A';
  t.NVDATE = D(2026, 5, 2);
  t.BANKCASH = code5(kCash);
  t.ACCODE = code5(kParty1);
  t.AMOUNT = M("1250");
  t.cREM = "Cash received";
  ASSERT_TRUE(posting::saveVoucher(t.toVoucher()).ok());
  const std::string dir = app.dir(), out = app.file("receipts.txt");
  const int code = S().OCOMPANY.XCMPCODE;
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", dir, "--company", std::to_string(code)});
    return runReportCommand(args);
  };

  ASSERT_EQ(run({"vchrprn", "--book", "A", "--out", out}), 0);
  const std::string text = slurp(out);
  EXPECT_NE(text.find("CASH RECEIPT VOUCHER"), std::string::npos) << text;
  EXPECT_NE(text.find("Cash received"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);  // no printer codes in plain text
  ASSERT_EQ(run({"VCHRPRN", "--format", "prn", "--out", app.file("receipts.prn")}), 0);
  EXPECT_NE(slurp(app.file("receipts.prn")).find('\x1b'), std::string::npos);
  ASSERT_EQ(run({"VCHRPRN", "--format", "pdf", "--out", app.file("receipts.pdf")}), 0);
  EXPECT_EQ(slurp(app.file("receipts.pdf")).substr(0, 5), "%PDF-");

  struct Wrong {
    std::vector<std::string> args;
    int status;
  } wrong[] = {
      {{"NOSUCH"}, 2},                          // no such report
      {{"VCHRPRN", "--colour", "red"}, 2},      // no such option
      {{"VCHRPRN", "--kind", "cheques"}, 2},    // a value the option does not take
      {{"VCHRPRN", "--from", "31/02/2026"}, 2}, // no such date
      {{"VCHRPRN", "--format", "docx"}, 2},
      {{}, 2},                                  // which report?
  };
  for (const auto& w : wrong) EXPECT_EQ(run(w.args), w.status) << (w.args.empty() ? "" : w.args[0]);
  EXPECT_EQ(runReportCommand({"VCHRPRN", "--dir", dir, "--company", "77"}), 2);  // no such company
  EXPECT_EQ(runReportCommand({"--help"}), 0);
}
