// Receipts, payments, notes and journals on their entry screen and browse: what the screens hand
// to the posting core, the rows and balances a keyed-in voucher leaves, and the refusals.
#include <gtest/gtest.h>

#include "base/text.h"
#include "console/keys.h"
#include "posting/posting_fixture.h"
#include "support/test_support.h"
#include "vouchers/rp_vouchers.h"

using namespace bahi;
using namespace bahi::test;
using engine::Value;
using posting::PostingLine;
using vouchers::RpMode;
using vouchers::TRP;

namespace {

std::string line(const PostingLine& p) {
  return trimBoth(p.act1) + ">" + trimBoth(p.act2) + " " + p.drcr + " " + p.amount.toString();
}

std::vector<std::string> lines(const posting::Voucher& v) {
  std::vector<std::string> out;
  for (const auto& p : v.postings) out.push_back(line(p));
  return out;
}

// A money voucher of the book between the bank/cash (or note) account 1 and party 11.
TRP simple(char book, const char* amount) {
  TRP t;
  t.BOOK = book;
  t.NVDATE = D(2026, 5, 2);
  t.BANKCASH = code5(kCash);
  t.ACCODE = code5(kParty1);
  t.AMOUNT = M(amount);
  return t;
}

}  // namespace

// The posting rows of each book, as the screens hand them to the posting core.
TEST(RpVoucher, PostingRowsOfEachBook) {
  struct Case {
    char book;
    std::vector<std::string> rows;
  } cases[] = {
      {'A', {"1>11 D 250.00", "11>1 C 250.00"}},
      {'B', {"1>11 C 250.00", "11>1 D 250.00"}},
      {'C', {"11>1 C 250.00", "1>11 D 250.00"}},
      {'D', {"11>1 D 250.00", "1>11 C 250.00"}},
  };
  for (const auto& c : cases) {
    const posting::Voucher v = simple(c.book, "250").toVoucher();
    EXPECT_EQ(lines(v), c.rows) << c.book;
    ASSERT_EQ(v.rows.size(), 1u);
    EXPECT_EQ(std::string(1, TRP::sideOf(c.book)), c.book == 'A' || c.book == 'D' ? "D" : "C");
  }
}

// Line 1 debits the expense with 1,000; lines 2 and 3 credit two parties with 600 and 400: four
// posting rows, each line against line 1's account, and one stored row per line.
TEST(RpVoucher, JournalPostsEachLineAgainstLineOne) {
  TRP t;
  t.BOOK = 'J';
  t.NVDATE = D(2026, 5, 2);
  t.aJrnl[0] = {code5(kExpense), M("1000"), 'D', {}};
  t.aJrnl[1] = {code5(kParty1), M("600"), 'C', {}};
  t.aJrnl[2] = {code5(kParty2), M("400"), 'C', {}};
  t.aJrnl[4] = {code5(kExpense), M("0"), 'C', {}};  // empty: no amount
  const posting::Voucher v = t.toVoucher();
  EXPECT_EQ(lines(v), (std::vector<std::string>{"11>8 C 600.00", "8>11 D 600.00", "12>8 C 400.00", "8>12 D 400.00"}));
  EXPECT_EQ(v.rows.size(), 3u);
}

class RpScreens : public ::testing::Test {
 protected:
  AppFixture app;
  PostingCompany co{app};
};

// A receipt keyed in on the entry screen: into the cash account, whose cheque number cannot be
// entered; the narration box and the save question; with online printing on, the voucher's print
// offered at once; the rows, balances and reference it leaves.
TEST_F(RpScreens, ReceiptIntoCashKeyedIn) {
  ScreenShots shots;
  S().OCOMPANY.XVOUCHERPRINT = "Y";
  app.addKeys("02052026{Enter}"                            // date, the proposed number 1
              "1{Enter}"                                   // cash: the cheque number is skipped
              "BY HAND{Enter}"                             // bank name
              "11{Enter}500{Enter}"                        // party, amount
              "Cash received{F2}"                          // narration
              "{F12}{Enter}"                               // SAVE RECORD ? YES
              "{F12}{Esc}");                               // the print: not now
  EXPECT_TRUE(runUntilKeysRunOut([] { vouchers::RPENT('A'); }));
  EXPECT_TRUE(shots.saw("SAVE RECORD ?"));
  EXPECT_TRUE(shots.saw("Select Printing Type"));
  EXPECT_TRUE(co.messages.empty()) << co.messages.front();
  EXPECT_EQ(liveRows("RPDee"), 1u);
  EXPECT_EQ(liveRows("Ledger"), 2u);
  EXPECT_EQ(curBal(kCash), M("1500"));
  EXPECT_EQ(curBal(kParty1), M("-300"));
  auto stored = posting::loadVoucher({'A', D(2026, 5, 2), 1});
  ASSERT_TRUE(stored.ok());
  auto t = TRP::fromVoucher(*stored);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->CHEQUENO, 0);
  EXPECT_EQ(trimBoth(t->BANKNAME), "BY HAND");
  EXPECT_EQ(t->DRCR, "D");
  EXPECT_EQ(vouchers::remarkText('A', D(2026, 5, 2), 1), "   Cash received");
}

// The journal of the example above keyed into its grid: the lines after the first take the other
// side and are proposed what is left to balance line 1.
TEST_F(RpScreens, JournalKeyedIntoTheGrid) {
  ScreenShots shots;
  app.addKeys("02052026{Enter}"
              "{Enter}8{Enter}1000{Enter}{Enter}"  // line 1: expense, debit (the list's first)
              "{Enter}"                            // its bill-wise selection: nothing open
              "{Enter}11{Enter}600{Enter}{Enter}"  // line 2: party one, credit; its selection
              "{Enter}12{Enter}{Enter}{Enter}"     // line 3: party two, 400 proposed
              "{F12}{Esc}"                         // balanced: the grid is left
              "{F2}{Enter}");
  EXPECT_TRUE(runUntilKeysRunOut([] { vouchers::RPENT('J'); }));
  ASSERT_EQ(shots.shots.size(), 1u);
  EXPECT_EQ(compareGolden("vouchers/golden/rp_journal_grid.txt", shots.shots.front()), "");
  EXPECT_TRUE(co.messages.empty()) << co.messages.front();
  EXPECT_EQ(liveRows("RPDee"), 3u);
  EXPECT_EQ(liveRows("Ledger"), 4u);
  EXPECT_EQ(curBal(kExpense), M("1000"));
  EXPECT_EQ(curBal(kParty1), M("-400"));
  EXPECT_EQ(curBal(kParty2), M("-400"));
}

// A journal whose sides differ cannot be left as it is: "Continue" stays in the grid, "Abort"
// discards every line, and nothing is saved.
TEST_F(RpScreens, UnbalancedJournalIsNeverSaved) {
  ScreenShots shots;
  app.addKeys("02052026{Enter}"
              "{Enter}8{Enter}1000{Enter}{Enter}{Enter}"
              "{Enter}11{Enter}600{Enter}{Enter}"
              "{Esc}{F12}{Enter}"        // Continue
              "{Esc}{Right}{Enter}"      // Abort
              "{F2}");
  EXPECT_TRUE(runUntilKeysRunOut([] { vouchers::RPENT('J'); }));
  EXPECT_TRUE(shots.saw("Debit & Credit Total is Invalid"));
  EXPECT_EQ(liveRows("RPDee"), 0u);
  EXPECT_EQ(liveRows("Ledger"), 0u);
}

// Refusals: a number beyond the next one, a bank/cash code outside the cash and bank groups, an
// amount of 0; nothing written.
TEST_F(RpScreens, BadInputIsRefused) {
  ScreenShots shots;
  app.addKeys("02052026" "5{Enter}{F12}{Enter}"         // out of sequence
              "{Enter}{Enter}"                         // the same date again, the proposed number
              "11{Enter}{F12}{Enter}"                  // party 11 is no bank or cash account
              "{Home}{Ctrl+Y}2{Enter}{Enter}"          // the bank; its proposed cheque number
              "12{Enter}{Enter}0{Enter}{F12}{Enter}"   // party, cheque name, amount 0
              "{Esc}{Esc}");
  runUntilKeysRunOut([] { vouchers::RPENT('B'); });
  EXPECT_TRUE(shots.saw("You Cannot Go Out of Voucher No. Sequence."));
  EXPECT_TRUE(shots.saw("Invalid Bank/Cash Account."));
  EXPECT_TRUE(shots.saw("Amount Cannot Be Zero"));
  EXPECT_EQ(liveRows("RPDee"), 0u);
  EXPECT_EQ(liveRows("Ledger"), 0u);
}

// Viewing a receipt shows its bank name on row 8 and its cheque number on row 7; editing it to a
// new date gives it that date's next number; deleting it leaves nothing.
TEST_F(RpScreens, ViewEditAndDeleteAStoredReceipt) {
  TRP t = simple('A', "750");
  t.BANKCASH = code5(kBank);
  t.CHEQUENO = 123456;
  t.BANKNAME = padRight("STATE BANK", 30);
  t.cREM = "First";
  ASSERT_TRUE(posting::saveVoucher(t.toVoucher()).ok());
  {
    ScreenShots shots;
    app.addKeys("{F12}{Enter}{Esc}");
    EXPECT_FALSE(runUntilKeysRunOut([] { vouchers::RPENT('A', D(2026, 5, 2), 1, RpMode::View); }));
    ASSERT_FALSE(shots.shots.empty());
    const std::string screen = shots.shots.front();
    EXPECT_EQ(compareGolden("vouchers/golden/rp_view_receipt.txt", screen), "");
  }
  app.addKeys("03052026{Enter}{Enter}{Enter}{Enter}{Enter}{F2}{Enter}");
  EXPECT_FALSE(runUntilKeysRunOut([] { vouchers::RPENT('A', D(2026, 5, 2), 1, RpMode::Edit); }));
  EXPECT_FALSE(posting::voucherExists({'A', D(2026, 5, 2), 1}));
  ASSERT_TRUE(posting::voucherExists({'A', D(2026, 5, 3), 1}));
  EXPECT_EQ(vouchers::remarkText('A', D(2026, 5, 3), 1), "    Chq. No. # 123456   First");
  app.addKeys("{Enter}{Esc}YY");
  EXPECT_FALSE(runUntilKeysRunOut([] { vouchers::RPENT('A', D(2026, 5, 3), 1, RpMode::Delete); }));
  EXPECT_EQ(liveRows("RPDee"), 0u);
  EXPECT_EQ(liveRows("Ledger"), 0u);
  EXPECT_EQ(curBal(kBank), M("500"));
}

// The browse of journals: one row per line, debit and credit columns.
TEST_F(RpScreens, JournalBrowse) {
  TRP t;
  t.BOOK = 'J';
  t.NVDATE = D(2026, 6, 1);
  t.aJrnl[0] = {code5(kExpense), M("1000"), 'D', {}};
  t.aJrnl[1] = {code5(kParty1), M("1000"), 'C', {}};
  ASSERT_TRUE(posting::saveVoucher(t.toVoucher()).ok());
  app.addKeys("{Down}");
  EXPECT_TRUE(runUntilKeysRunOut([] { vouchers::RPDEE('J'); }));
  EXPECT_EQ(compareGolden("vouchers/golden/rp_browse_journal.txt", app.screen()), "");
}

// A voucher another user holds (its row locked through a second open of the table, which holds
// locks of its own) is not opened: the user is told and nothing waits for a key.
TEST_F(RpScreens, AVoucherAnotherUserHoldsIsNotOpened) {
  ASSERT_TRUE(posting::saveVoucher(simple('A', "100").toVoucher()).ok());
  auto other = engine::Table::open(T("RPDee").path());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE((*other)->setOrder("VNo").ok());
  ASSERT_TRUE((*other)->seek(Value(posting::VoucherKey{'A', D(2026, 5, 2), 1}.text()), false).ok());
  ASSERT_TRUE((*other)->lockRecord((*other)->recNo()).ok());
  for (RpMode mode : {RpMode::View, RpMode::Edit, RpMode::Delete}) {
    co.messages.clear();
    EXPECT_FALSE(runUntilKeysRunOut([mode] { vouchers::RPENT('A', D(2026, 5, 2), 1, mode); }));
    ASSERT_EQ(co.messages.size(), 1u);
    EXPECT_EQ(co.messages.front(), posting::kVoucherLocked);
  }
  ASSERT_TRUE((*other)->unlockAll().ok());
  EXPECT_EQ(liveRows("RPDee"), 1u);
}

// Each book's browse and entry form, and the search list, as the user sees them.
TEST_F(RpScreens, BrowsesFormsAndSearchListOfEachBook) {
  for (char book : {'A', 'B', 'C', 'D'}) {
    TRP t = simple(book, "1234.5");
    if (book == 'A' || book == 'B') t.BANKCASH = code5(kBank);
    if (book == 'C' || book == 'D') t.BANKCASH = code5(kSales);
    t.CHEQUENO = book == 'B' ? 77 : 0;
    ASSERT_TRUE(posting::saveVoucher(t.toVoucher()).ok());
    const std::string name = std::string("vouchers/golden/rp_book_") + static_cast<char>(std::tolower(book));
    app.addKeys("{Down}");
    runUntilKeysRunOut([book] { vouchers::RPDEE(book); });
    EXPECT_EQ(compareGolden(name + "_browse.txt", app.screen()), "") << book;
    // The form of a new voucher, on its first field after the date and number.
    app.addKeys("03052026{Enter}");
    runUntilKeysRunOut([book] { vouchers::RPENT(book); });
    EXPECT_EQ(compareGolden(name + "_form.txt", app.screen()), "") << book;
  }
  // The search of the receipts: every receipt (no party, no period).
  app.addKeys("{F1}{Enter}{Enter}");
  runUntilKeysRunOut([] { vouchers::RPDEE('A'); });
  EXPECT_EQ(compareGolden("vouchers/golden/rp_search_list.txt", app.screen()), "");
}
