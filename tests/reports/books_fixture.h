// A year of books whose every figure was worked out by hand, for the ledgers, trial balances and
// final accounts: the posting company with trading groups, a fixed asset, a loan, indirect incomes
// and expenses, opening balances, and one voucher of each kind (a purchase and two sales bills,
// receipts with and without cheque, payments, journals, a credit note) including one entered last
// but dated in June.
//
// Groups (class by first character: 1 liabilities, 2 assets, 3 income, 4 expenses, 5 trading):
//   11 CAPITAL, 14 UNSECURED LOANS, 15 DUTIES (has the sub-group 151: the VAT accounts stand under
//   a major group), 151 CREDITORS, 21 FIXED ASSETS, 23 CURRENT ASSETS, 231 CASH, 232 BANK, 234
//   DEBTORS, 24 EMPTY (no accounts), 31 INDIRECT INCOME, 42 EXPENSES, 43 DISCOUNTS, 5 TRADING
//   ACCOUNT, 51 SALES ACCOUNTS, 52 PURCHASE ACCOUNTS. PARTY THREE stands in group 99, which does
//   not exist.
//
// Openings: CASH 1,000 Dr, BANK 500 Dr, PARTY ONE 200 Dr, CAPITAL 1,700 Cr, FURNITURE 8,000 Dr,
// LOAN FROM FRIEND 8,000 Cr (they balance).
//
// Vouchers (VAT 4% on the bills):
//   P 10/04/2026  SUPPLIER ONE: goods 20,000.00 + VAT 800.00 = 20,800.00, party bill "SO/77"
//   T 15/05/2026  PARTY ONE: goods 30,000.00 + VAT 1,200.00 = 31,200.00, bill 1
//   A 20/06/2026  PARTY ONE pays 25,000.00 into BANK, cheque 123456, "Part payment received"
//   B 05/07/2026  BANK pays SUPPLIER ONE 20,000.00, cheque 654321, no narration
//   B 31/08/2026  BANK pays RENT 6,000.00, "Shop rent"
//   J 30/09/2026  DEPRECIATION Dr / FURNITURE Cr 800.00
//   A 01/11/2026  INTEREST RECEIVED 1,500.00 into BANK
//   S 15/01/2027  PARTY TWO: goods 5,000.00 + VAT 200.00 = 5,200.00, bill 2
//   J 20/02/2027  SUPPLIER ONE Dr / DISCOUNT RECEIVED Cr 300.00
//   C 10/03/2027  credit note: PARTY ONE Cr / SALES Dr 500.00, "Allowance for damage"
//   B 10/06/2026  BANK pays ELECTRICITY 1,200.00 (entered last)
//
// Closing balances (Dr positive):
//   CASH 1,000; BANK -200 (overdrawn: the asset group shows "(-)"); PARTY ONE 5,900; PARTY TWO
//   5,200; SUPPLIER ONE -500; SALES -34,500; PURCHASES 20,000; INPUT VAT 800; OUTPUT VAT -1,400;
//   RENT 6,000; ELECTRICITY 1,200; DEPRECIATION 800; INTEREST RECEIVED -1,500; DISCOUNT RECEIVED
//   -300 (an expense group in credit: "(-)"); FURNITURE 7,200; LOAN FROM FRIEND -8,000; CAPITAL
//   -1,700; EXPENSES, SUPPLIER TWO, PARTY THREE 0.
//   Trial balance: 48,100.00 on either side.
// With a closing stock of 5,000.00:
//   trading balance -14,500 (credit), gross profit 19,500; income 19,500 + 1,500 = 21,000;
//   expenses 8,000 - 300 = 7,700; net profit 13,300.
//   Balance sheet: liabilities 13,300 (profit) + 1,700 + 8,000 + 600 (VAT) + 500 (creditors) =
//   24,100; assets 5,000 (inventory) + 7,200 + 1,000 - 200 + 11,100 = 24,100.
#pragma once

#include "posting/posting_fixture.h"

namespace bahi::test {

// Accounts added to the posting company's.
enum : int {
  kFurniture = 31, kLoan = 32, kRent = 33, kElectricity = 34, kDepreciation = 35, kInterest = 36, kDiscount = 37,
};

class BooksCompany {
 public:
  explicit BooksCompany(AppFixture& app) : base_(app) {
    S().OCOMPANY.XCONAME = "SHREE GANESH TRADERS";
    regroup();
    for (auto [no, name] : std::vector<std::pair<const char*, const char*>>{
             {"14", "UNSECURED LOANS"}, {"21", "FIXED ASSETS"}, {"23", "CURRENT ASSETS"}, {"43", "DISCOUNTS"},
             {"5", "TRADING ACCOUNT"}, {"51", "SALES ACCOUNTS"}, {"52", "PURCHASE ACCOUNTS"}})
      appendRow("Group", {{"GRPNO", engine::Value(no)}, {"GRPDESC", engine::Value(name)}});
    base_.account(kFurniture, "FURNITURE", "21", "8000");
    base_.account(kLoan, "LOAN FROM FRIEND", "14", "-8000");
    base_.account(kRent, "RENT", "42", "0");
    base_.account(kElectricity, "ELECTRICITY", "42", "0");
    base_.account(kDepreciation, "DEPRECIATION", "42", "0");
    base_.account(kInterest, "INTEREST RECEIVED", "31", "0");
    base_.account(kDiscount, "DISCOUNT RECEIVED", "43", "0");
    PostingCompany::setGroupTotals();

    bill('P', D(2026, 4, 10), kSupplier1, "20000", "SO/77");
    bill('T', D(2026, 5, 15), kParty1, "30000");
    money('A', D(2026, 6, 20), kBank, kParty1, "25000", 123456, "Part payment received");
    money('B', D(2026, 7, 5), kBank, kSupplier1, "20000", 654321, "");
    money('B', D(2026, 8, 31), kBank, kRent, "6000", 0, "Shop rent");
    journal('J', D(2026, 9, 30), kDepreciation, kFurniture, "800", "");
    money('A', D(2026, 11, 1), kBank, kInterest, "1500", 0, "");
    bill('S', D(2027, 1, 15), kParty2, "5000");
    journal('J', D(2027, 2, 20), kSupplier1, kDiscount, "300", "");
    journal('C', D(2027, 3, 10), kSales, kParty1, "500", "Allowance for damage");
    money('B', D(2026, 6, 10), kBank, kElectricity, "1200", 0, "");
  }

  PostingCompany& base() { return base_; }

 private:
  static void setField(const char* alias, const char* tag, const engine::Value& key, const char* field,
                       const engine::Value& v) {
    setFields(alias, tag, key, {{field, v}});
  }

  // Sales and purchases move to the trading groups; group 31 becomes the indirect incomes.
  void regroup() {
    setField("Acmast", "AcCode", engine::Value(code5(kSales)), "GRPNO", engine::Value("51"));
    setField("Acmast", "AcCode", engine::Value(code5(kPurchase)), "GRPNO", engine::Value("52"));
    setField("Group", "GrpNo", engine::Value("31"), "GRPDESC", engine::Value("INDIRECT INCOME"));
  }

  static void save(posting::Voucher& v) {
    auto saved = posting::saveVoucher(v);
    ASSERT_TRUE(saved.ok()) << saved.status().message();
  }

  // A receipt (A: the party is credited) or payment (B: debited) through a bank or cash account.
  void money(char book, Date date, int bank, int party, const char* amount, int64_t cheque, const char* narration) {
    using engine::Value;
    posting::Voucher v;
    v.book = book;
    v.date = date;
    const char side = book == 'A' ? 'C' : 'D', bankSide = side == 'C' ? 'D' : 'C';
    v.rows.push_back({{"BANKCASH", Value(code5(bank))}, {"ACCODE", Value(code5(party))}, {"AMOUNT", Value(M(amount))},
                      {"DRCR", Value(std::string(1, side))}, {"CHEQUENO", Value::number(cheque)}});
    v.postings = {{code5(bank), code5(party), bankSide, M(amount), false},
                  {code5(party), code5(bank), side, M(amount), true}};
    v.narration = narration;
    save(v);
  }

  // A journal (J) or note (C, D) of two lines: `debit` Dr, `credit` Cr.
  void journal(char book, Date date, int debit, int credit, const char* amount, const char* narration) {
    using engine::Value;
    posting::Voucher v;
    v.book = book;
    v.date = date;
    v.rows.push_back({{"ACCODE", Value(code5(debit))}, {"AMOUNT", Value(M(amount))}, {"DRCR", Value("D")}});
    v.rows.push_back({{"ACCODE", Value(code5(credit))}, {"AMOUNT", Value(M(amount))}, {"DRCR", Value("C")}});
    v.postings = {{code5(debit), code5(credit), 'D', M(amount), false},
                  {code5(credit), code5(debit), 'C', M(amount), true}};
    v.narration = narration;
    save(v);
  }

  // A bill of one line of ITEM 2 (VAT 4%) worth `goods`, posted as the bill screens post it.
  void bill(char book, Date date, int party, const char* goods, const char* partyBill = "") {
    using engine::Value;
    const bool sale = book != 'P';
    posting::BillLine l;
    l.item = code5(2);
    l.qty = Q("1");
    l.rate = Decimal::parse(goods)->rescaled(3);
    l.taxNo = code5(2);
    l.taxRate = M("4");
    posting::computeBillLine(l, book, posting::vatSettingsFor(book));
    posting::Voucher v;
    v.book = book;
    v.date = date;
    v.items.push_back(posting::toItemLine(l, 1));
    const Decimal total = l.amount + l.taxAmt;
    v.rows.push_back({{"ACCODE", Value(code5(party))}, {"AMOUNT", Value(l.amount)}, {"TAXAMT", Value(l.taxAmt)},
                      {"TOTAMT", Value(total)}, {"BILLAMT", Value(total)},
                      {"BILLNO", Value::number(sale ? ++billNo_ : 0)}, {"PBILLNO", Value(partyBill)},
                      {"CASHDEBIT", Value("D")}, {"TAXNO", Value(code5(2))}});
    const char ps = sale ? 'D' : 'C', os = sale ? 'C' : 'D';
    const std::string goodsAc = code5(sale ? kSales : kPurchase), vat = code5(sale ? kVatOut : kVatIn);
    v.postings = {posting::PostingLine{code5(party), goodsAc, ps, total, true},
                  posting::PostingLine{goodsAc, code5(party), os, l.amount, false},
                  posting::PostingLine{vat, code5(party), os, l.taxAmt, false}};
    save(v);
  }

  PostingCompany base_;
  int billNo_ = 0;
};

}  // namespace bahi::test
