// A small trading company for the voucher tests: groups, accounts with balanced openings, items,
// item groups and tax classes appended directly, and the checks every posting must keep true.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "session/company.h"
#include "store/params.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "support/app_fixture.h"
#include "posting/billwise.h"
#include "posting/item_lines.h"
#include "posting/posting.h"
#include "posting/save_log.h"

namespace bahi {
// Figures and dates in failure messages as people read them.
inline void PrintTo(const Decimal& d, std::ostream* os) { *os << d.toString(); }
inline void PrintTo(const Date& d, std::ostream* os) { *os << d.dmy(); }
}  // namespace bahi

namespace bahi::test {

inline Date D(int y, int m, int d) { return *Date::fromYmd(y, m, d); }
inline Decimal M(const char* s) { return Decimal::parse(s)->rescaled(2); }
inline Decimal Q(const char* s) { return Decimal::parse(s)->rescaled(3); }
inline std::string code5(int n) { return accountCode(n); }

// Account codes of the fixture company.
enum : int {
  kCash = 1, kBank = 2, kSales = 3, kPurchase = 4, kVatOut = 5, kVatIn = 6, kCapital = 7, kExpense = 8,
  kParty1 = 11, kParty2 = 12, kParty3 = 13, kSupplier1 = 21, kSupplier2 = 22,
};
inline const std::vector<int>& allAccounts() {
  static const std::vector<int> a = {kCash, kBank, kSales, kPurchase, kVatOut, kVatIn, kCapital, kExpense,
                                     kParty1, kParty2, kParty3, kSupplier1, kSupplier2};
  return a;
}
inline const std::vector<int>& parties() {
  static const std::vector<int> p = {kParty1, kParty2, kParty3, kSupplier1, kSupplier2};
  return p;
}

// Table access by alias for the checks.
inline engine::Table& T(const char* alias) { return *S().ws().area(alias); }

// Puts the values into the row of `alias` whose key in `tag` is `key` (which must be there), as a
// master screen would: locked, written, let go.
inline void setFields(const char* alias, const char* tag, const engine::Value& key,
                      const std::vector<std::pair<std::string, engine::Value>>& fields) {
  engine::Table& t = T(alias);
  ASSERT_TRUE(t.setOrder(tag).ok());
  ASSERT_TRUE(t.seek(key, false).ok());
  ASSERT_TRUE(t.found()) << alias << " " << key.str();
  ASSERT_TRUE(t.lockRecord(t.recNo()).ok());
  for (const auto& [f, v] : fields) ASSERT_TRUE(t.put(f, v).ok()) << f;
  ASSERT_TRUE(t.flush().ok());
  ASSERT_TRUE(t.unlockAll().ok());
}

inline void appendRow(const char* alias, const std::vector<std::pair<std::string, engine::Value>>& fields) {
  engine::Table& t = T(alias);
  ASSERT_TRUE(t.append().ok());
  for (const auto& [n, v] : fields) ASSERT_TRUE(t.put(n, v).ok()) << n;
  ASSERT_TRUE(t.unlockAll().ok());
}

// Opens a fresh company (year 2026-27) with the masters above. Messages of the core are collected
// instead of waiting for a key.
class PostingCompany {
 public:
  explicit PostingCompany(AppFixture& app) : app_(app) {
    app.session().hooks().booksOpened = posting::recoverInterruptedSaves;
    EXPECT_TRUE(createCompany("POSTING TEST", D(2026, 4, 1), D(2027, 3, 31)).ok());
    EXPECT_TRUE(GET_PARAM().ok());
    EXPECT_TRUE(OPEN_FILES());
    TCompany& c = S().OCOMPANY;
    c.XCASH = "231";
    c.XBANK1 = "232";
    c.XBANK2 = "13";
    app.noRetryWait();
    posting::installPostingUi(
        std::make_unique<posting::QuietPostingUi>([this](const std::string& m) { messages.push_back(m); }));
    for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
             {"231", "CASH"}, {"232", "BANK"}, {"31", "SALES"}, {"41", "PURCHASE"}, {"15", "DUTIES"},
             {"11", "CAPITAL"}, {"42", "EXPENSES"}, {"234", "DEBTORS"}, {"151", "CREDITORS"}, {"24", "EMPTY"}})
      appendRow("Group", {{"GRPNO", engine::Value(no)}, {"GRPDESC", engine::Value(name)}});
    // Openings that balance: 1000 cash, 500 bank, party1 200, capital -1700 (credit).
    account(kCash, "CASH", "231", "1000");
    account(kBank, "BANK", "232", "500");
    account(kSales, "SALES", "31", "0");
    account(kPurchase, "PURCHASES", "41", "0");
    account(kVatOut, "OUTPUT VAT", "15", "0");
    account(kVatIn, "INPUT VAT", "15", "0");
    account(kCapital, "CAPITAL", "11", "-1700");
    account(kExpense, "EXPENSES", "42", "0");
    account(kParty1, "PARTY ONE", "234", "200");
    account(kParty2, "PARTY TWO", "234", "0");
    account(kParty3, "PARTY THREE", "99", "0");  // a group that does not exist
    account(kSupplier1, "SUPPLIER ONE", "151", "0");
    account(kSupplier2, "SUPPLIER TWO", "151", "0");
    setGroupTotals();
    appendRow("Tax", {{"TAXTYPE", engine::Value("V")}, {"TAXNO", engine::Value(code5(1))}, {"TAXNAME", engine::Value("VAT 12.5")},
                      {"TAXRATE", engine::Value(M("12.5"))}});
    appendRow("Tax", {{"TAXTYPE", engine::Value("V")}, {"TAXNO", engine::Value(code5(2))}, {"TAXNAME", engine::Value("VAT 4")},
                      {"TAXRATE", engine::Value(M("4"))}});
    appendRow("Tax", {{"TAXTYPE", engine::Value("C")}, {"TAXNO", engine::Value(code5(3))}, {"TAXNAME", engine::Value("CST 2")},
                      {"TAXRATE", engine::Value(M("2"))}});
    appendRow("ItGrp", {{"ITMGRPCODE", engine::Value(code5(1))}, {"ITMGRPNAME", engine::Value("GOODS")},
                        {"PURCHAC", engine::Value(code5(kPurchase))}, {"SALESAC", engine::Value(code5(kSales))}});
    for (int i = 1; i <= 6; ++i)
      appendRow("Item", {{"ITEMCODE", engine::Value(code5(i))}, {"ITEMNAME", engine::Value("ITEM " + std::to_string(i))},
                         {"ITMGRPCODE", engine::Value(code5(1))}, {"OPQTY", engine::Value(Q("100"))},
                         {"CLQTY", engine::Value(Q("100"))}, {"SALERATE", engine::Value(M("12.50"))},
                         {"PURCRATE", engine::Value(M("10"))}, {"VTAXNO", engine::Value(code5(i % 2 ? 1 : 2))},
                         {"OTAXNO", engine::Value(code5(3))}, {"STOCKFLAG", engine::Value("Y")}});
  }

  void account(int code, const char* name, const char* grp, const char* opening) {
    appendRow("Acmast", {{"ACCODE", engine::Value(code5(code))}, {"ACNAME", engine::Value(name)},
                         {"GRPNO", engine::Value(grp)}, {"YROPBAL", engine::Value(M(opening))},
                         {"CURBAL", engine::Value(M(opening))}});
  }

  // GRPTOT, GRPOP and TOTAC from the accounts, as the masters leave them.
  static void setGroupTotals();

  std::vector<std::string> messages;

 private:
  AppFixture& app_;
};

// The live rows of a table; CURBAL of an account; CLQTY of an item (0 when there is none).
inline size_t liveRows(const char* alias) {
  engine::Table& t = T(alias);
  size_t n = 0;
  EXPECT_TRUE(t.setOrder("").ok());
  EXPECT_TRUE(t.goTop().ok());
  while (!t.eof()) {
    ++n;
    EXPECT_TRUE(t.skip(1).ok());
  }
  return n;
}
inline Decimal curBal(int account) {
  engine::Table& t = T("Acmast");
  EXPECT_TRUE(t.setOrder("AcCode").ok());
  EXPECT_TRUE(t.seek(engine::Value(code5(account)), false).ok());
  return t.found() ? t.getNum("CURBAL") : Decimal();
}
inline Decimal clQty(int item) {
  engine::Table& t = T("Item");
  EXPECT_TRUE(t.setOrder("ItemCode").ok());
  EXPECT_TRUE(t.seek(engine::Value(code5(item)), false).ok());
  return t.found() ? t.getNum("CLQTY") : Decimal();
}

// Every stored figure the postings keep, for before/after comparisons.
struct Snapshot {
  std::map<std::string, std::string> accounts;  // code -> CURBAL
  std::map<std::string, std::string> groups;    // grpno -> GRPTOT/GRPOP/TOTAC
  std::map<std::string, std::string> items;     // code -> CLQTY
  std::vector<std::string> ledger;              // live rows without BALANCE, by record
  std::vector<std::string> ledgerBalance;       // recno:BALANCE
  std::vector<std::string> itmtr;               // live rows without BALANCE
  std::vector<std::string> itmtrBalance;
  size_t bilsl = 0;
};
Snapshot snapshot();
// The same books: balances, stock and live rows alike (the running balances of the rows aside,
// which a recomputation writes in date order rather than in the order of saving).
inline bool sameBooks(const Snapshot& a, const Snapshot& b) {
  return a.accounts == b.accounts && a.groups == b.groups && a.items == b.items && a.ledger == b.ledger &&
         a.itmtr == b.itmtr && a.bilsl == b.bilsl;
}

// The invariants of the postings; fails the test with a description of what broke.
void expectBalancesConsistent(const std::string& where);

// A seeded generator of vouchers of every kind over the fixture company.
class VoucherGenerator {
 public:
  explicit VoucherGenerator(uint32_t seed, Date from = D(2026, 4, 1), int days = 20) : rng_(seed), from_(from), days_(days) {}

  posting::Voucher make(char book, Date date);
  posting::Voucher makeAny(Date date);
  Date date();
  char book();
  std::mt19937& rng() { return rng_; }
  // Marks some open items of the party for the voucher's amount, as the selection grid would.
  void pickBills(posting::Voucher& v, const posting::VoucherKey* editing);

 private:
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  Decimal amount();
  std::mt19937 rng_;
  Date from_;
  int days_;
  int billNo_ = 1;
};

// Runs body in a child process that opens the fixture company in dir for itself, as another copy
// of the program would; returns the child's pid. The child exits with 0 when body returned 0 and
// no message was shown.
pid_t spawnUser(const std::string& dir, int companyCode, const std::function<int()>& body);
// Waits for every child; each must have exited with 0.
void waitForUsers(const std::vector<pid_t>& kids);

}  // namespace bahi::test
