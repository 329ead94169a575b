// The vouchers of the sample company: a year of trade of a paint and hardware shop, posted through
// the posting core exactly as the entry screens post them.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>

#include "engine/workspace.h"
#include "sample_company.h"
#include "sample_internal.h"
#include "session/session.h"
#include "posting/item_lines.h"
#include "posting/posting.h"

namespace bahi::sample {

namespace {

using engine::Value;
using posting::ItemLine;
using posting::PostingLine;
using posting::Voucher;


struct OpenBill {
  posting::VoucherKey key;
  Decimal open;
  Decimal amount;
  std::string ref;
};

class Generator {
 public:
  Generator(const Options& o)
      : opts_(o), rng_(o.seed ^ 0xB5AD4ECEDA1CE2A9ull), c_(chart()),
        scale_(std::max<int64_t>(1, (o.vouchers + kFullScale - 1) / kFullScale)) {}

  Status run() {
    const Date from = S().OCOMPANY.XFYFROM, to = S().OCOMPANY.XFYTO;
    const int64_t days = to.julian() - from.julian() + 1;
    posting::SaveOptions so;
    so.commit = false;
    so.tell = false;
    for (int64_t i = 0; i < opts_.vouchers; ++i) {
      // Mostly in date order, as a shop enters its day; one in twenty comes in late.
      int64_t day = i * days / std::max<int64_t>(opts_.vouchers, 1);
      if (rng_.below(20) == 0) day -= static_cast<int64_t>(rng_.below(static_cast<size_t>(std::min<int64_t>(day, 29)) + 1));
      Voucher v = make(Date::fromJulian(static_cast<int32_t>(from.julian() + day)));
      auto saved = posting::saveVoucher(v, so);
      // A book takes 999 vouchers a day; a very large sample moves on to the next day then.
      while (!saved.ok() && saved.status().code() == Code::Overflow && day + 1 < days) {
        v.date = Date::fromJulian(static_cast<int32_t>(from.julian() + ++day));
        saved = posting::saveVoucher(v, so);
      }
      if (!saved.ok()) return saved.status();
      remember(v, saved->key);
      if (!opts_.quiet && (i + 1) % 10000 == 0) std::cerr << "bahi-demo: " << (i + 1) << " vouchers\n";
    }
    return S().ws().DBCOMMITALL();
  }

 private:
  // Amounts in paise, made smaller in very large samples: a year of a million vouchers at full size
  // would run the sales account past what a balance field holds (ten thousand crore, less on the
  // credit side), which no real shop reaches. Samples up to kFullScale vouchers keep every amount.
  static constexpr int64_t kFullScale = 250000;
  Decimal money(int64_t paise) const { return Decimal::fromUnits(paise / scale_, 2); }

  // A bill number has five digits: a book's 100,000th bill of the year starts the series "A", the
  // next 99,999 after that "B", and so on, as a shop that outgrows its numbers does.
  static std::string billSeries(int64_t n) {
    return n <= kBillNumbers ? std::string() : std::string(1, static_cast<char>('A' + (n - 1) / kBillNumbers - 1));
  }
  static int64_t billNumber(int64_t n) { return (n - 1) % kBillNumbers + 1; }
  static constexpr int64_t kBillNumbers = 99999;

  const std::string& pick(const std::vector<std::string>& v) { return v[rng_.below(v.size())]; }
  std::string bankOrCash() { return rng_.below(3) == 0 ? c_.cash : pick(c_.banks); }

  Voucher make(Date d) {
    const size_t r = rng_.below(100);
    if (r < 25) return bill(d, 'T');
    if (r < 33) return bill(d, 'S');
    if (r < 47) return bill(d, 'P');
    if (r < 49) return bill(d, 't');
    if (r < 51) return bill(d, 'p');
    if (r < 67) return receipt(d);
    if (r < 80) return payment(d);
    if (r < 88) return journal(d);
    if (r < 91) return note(d, 'C');
    if (r < 94) return note(d, 'D');
    if (r < 97) return production(d);
    return consumption(d);
  }

  Voucher entry(char book, Date d, const std::string& bank, const std::string& party, const Decimal& amount,
                char partySide, const std::string& narration) {
    Voucher v;
    v.book = book;
    v.date = d;
    v.rows.push_back({{"BANKCASH", Value(bank)},
                      {"ACCODE", Value(party)},
                      {"AMOUNT", Value(amount)},
                      {"DRCR", Value(std::string(1, partySide))}});
    const char bankSide = partySide == 'C' ? 'D' : 'C';
    v.postings = {{bank, party, bankSide, amount, false}, {party, bank, partySide, amount, true}};
    v.narration = narration;
    return v;
  }

  Voucher receipt(Date d) {
    const std::string& party = pick(c_.debtors);
    Decimal amount = money(rng_.between(500, 80000) * 100);
    // Most receipts settle the party's oldest open bills, bill by bill.
    auto& open = open_[party];
    std::vector<posting::BillEntry> entries;
    if (!open.empty() && rng_.below(4) != 0) {
      Decimal left = open.front().open;
      amount = left;
      posting::BillEntry e;
      e.marked = true;
      e.ref = open.front().ref;
      e.docAmount = open.front().amount;
      e.balance = left;
      e.adjusted = left;
      e.other = open.front().key;
      entries.push_back(e);
      open.pop_front();
    }
    Voucher v = entry('A', d, bankOrCash(), party, amount, 'C', "Received with thanks");
    if (!entries.empty() && opts_.billwise) v.bills.push_back({party, entries});
    return v;
  }

  Voucher payment(Date d) {
    if (rng_.below(3) == 0) {
      const std::string& exp = pick(c_.expenses);
      return entry('B', d, bankOrCash(), exp, money(rng_.between(100, 20000) * 100), 'D', "Paid towards expenses");
    }
    return entry('B', d, pick(c_.banks), pick(c_.creditors), money(rng_.between(1000, 100000) * 100), 'D',
                 "Paid by cheque");
  }

  Voucher journal(Date d) {
    Voucher v;
    v.book = 'J';
    v.date = d;
    const std::string& dr = pick(c_.expenses);
    const std::string& cr = rng_.below(2) ? pick(c_.creditors) : c_.capital;
    const Decimal amount = money(rng_.between(100, 30000) * 100);
    v.rows.push_back({{"ACCODE", Value(dr)}, {"AMOUNT", Value(amount)}, {"DRCR", Value("D")}});
    v.rows.push_back({{"ACCODE", Value(cr)}, {"AMOUNT", Value(amount)}, {"DRCR", Value("C")}});
    v.postings = {{dr, cr, 'D', amount, false}, {cr, dr, 'C', amount, true}};
    v.narration = "Being expenses provided for";
    return v;
  }

  Voucher note(Date d, char book) {
    // A credit note allows a debtor a discount; a debit note charges a creditor for short supply.
    const bool credit = book == 'C';
    const std::string& party = credit ? pick(c_.debtors) : pick(c_.creditors);
    const std::string& other = credit ? c_.expenses[15 % c_.expenses.size()] : c_.incomes[2 % c_.incomes.size()];
    const Decimal amount = money(rng_.between(50, 5000) * 100);
    Voucher v;
    v.book = book;
    v.date = d;
    v.rows.push_back({{"ACCODE", Value(party)}, {"AMOUNT", Value(amount)}, {"DRCR", Value(credit ? "C" : "D")}});
    v.rows.push_back({{"ACCODE", Value(other)}, {"AMOUNT", Value(amount)}, {"DRCR", Value(credit ? "D" : "C")}});
    v.postings = {{party, other, credit ? 'C' : 'D', amount, true}, {other, party, credit ? 'D' : 'C', amount, false}};
    v.narration = credit ? "Discount allowed" : "Short supply charged";
    return v;
  }

  Voucher bill(Date d, char book) {
    const bool sale = book == 'T' || book == 'S' || book == 't' || book == 's';
    const bool ret = book == 't' || book == 'p';
    const bool retail = book == 'S';
    const std::string party = retail ? c_.cash : (sale ? pick(c_.debtors) : pick(c_.creditors));
    const std::string& goodsAc = sale ? c_.salesVat : c_.purchVat;
    const std::string& taxAc = sale ? c_.outputVat : c_.inputVat;
    Voucher v;
    v.book = book;
    v.date = d;
    // Each line is worked out as the bill's item grid works it out, with the company's VAT
    // settings for the book, so that a bill edited later on the screen keeps its figures.
    const posting::VatSettings vat = posting::vatSettingsFor(book);
    std::vector<posting::BillLine> billLines;
    const int lines = 1 + static_cast<int>(rng_.below(5));
    for (int i = 0; i < lines; ++i) {
      const SampleItem& it = c_.items[rng_.below(c_.items.size())];
      posting::BillLine line;
      line.item = it.code;
      line.qty = Decimal::fromUnits(rng_.between(1, 24), 0).rescaled(3);
      line.rate = money(sale ? it.salePaise : it.salePaise * 8 / 10).rescaled(3);
      line.taxNo = it.vatClass;
      line.taxRate = Decimal::fromUnits(it.vatHundredths, 2);
      posting::computeBillLine(line, book, vat);
      v.items.push_back(posting::toItemLine(line, i + 1));
      billLines.push_back(std::move(line));
    }
    Decimal net, tax;
    posting::billLineTotals(billLines, net, tax);
    net = net.rescaled(2);
    tax = tax.rescaled(2);
    const Decimal total = (net + tax).rescaled(2);
    const int64_t n = ++billNo_[book];
    v.rows.push_back({{"CASHDEBIT", Value(retail ? "C" : "D")},
                      {"BILLSERIES", Value(billSeries(n))},
                      {"BILLNO", Value::number(billNumber(n))},
                      {"ACCODE", Value(party)},
                      {"AMOUNT", Value(net)},
                      {"TAXAMT", Value(tax)},
                      {"PSACC", Value(goodsAc)},
                      {"TAXACC", Value(taxAc)},
                      {"TOTAMT", Value(total)},
                      {"BILLAMT", Value(total)},
                      {"TAXRETAIL", Value(retail ? "R" : "T")}});
    // The party's side: debited for sales and purchase returns, credited otherwise.
    const char partySide = (sale != ret) ? 'D' : 'C';
    const char otherSide = partySide == 'D' ? 'C' : 'D';
    v.postings.push_back({party, goodsAc, partySide, total, !retail});
    v.postings.push_back({goodsAc, party, otherSide, net, false});
    if (!tax.isZero()) v.postings.push_back({taxAc, party, otherSide, tax, false});
    v.narration = sale ? (ret ? "Goods returned by the party" : "") : (ret ? "Goods returned to the supplier" : "");
    return v;
  }

  Voucher production(Date d) {
    Voucher v;
    v.book = 'Y';
    v.date = d;
    ItemLine made;
    made.itemCode = c_.items[rng_.below(c_.items.size())].code;
    made.qty = Decimal::fromInt(static_cast<int64_t>(rng_.between(1, 10))).rescaled(3);
    v.items.push_back(made);
    const int inputs = 1 + static_cast<int>(rng_.below(3));
    for (int i = 0; i < inputs; ++i) {
      ItemLine in;
      in.book = 'Z';
      in.itemCode = c_.items[rng_.below(c_.items.size())].code;
      in.qty = Decimal::fromInt(static_cast<int64_t>(rng_.between(1, 20))).rescaled(3);
      v.items.push_back(in);
    }
    v.narration = "Tinted to order";
    return v;
  }

  Voucher consumption(Date d) {
    Voucher v;
    v.book = 'x';
    v.date = d;
    ItemLine l;
    l.itemCode = c_.items[rng_.below(c_.items.size())].code;
    l.qty = Decimal::fromInt(static_cast<int64_t>(rng_.between(1, 3))).rescaled(3);
    v.items.push_back(l);
    v.narration = "Breakage";
    return v;
  }

  void remember(const Voucher& v, const posting::VoucherKey& key) {
    if (v.book != 'T' || v.postings.empty()) return;
    OpenBill b;
    b.key = key;
    b.amount = v.postings.front().amount;
    b.open = b.amount;
    const int64_t n = billNo_['T'];
    b.ref = "T/" + billSeries(n) + std::to_string(billNumber(n));
    open_[v.postings.front().act1].push_back(b);
  }

  const Options& opts_;
  Random rng_;
  const SampleChart& c_;
  const int64_t scale_;
  std::map<char, int64_t> billNo_;
  std::map<std::string, std::deque<OpenBill>> open_;
};

}  // namespace

Status addSampleVouchers(const Options& options) {
  // The core's messages are kept, not shown: a full day is handled here; anything else ends the
  // run with its status, and the last message goes with it.
  std::string last;
  Status st;
  {
    posting::PostingUiScope quiet(std::make_unique<posting::QuietPostingUi>([&last](const std::string& m) { last = m; }));
    Generator g(options);
    st = g.run();
  }
  if (!st.ok() && !last.empty() && st.message().find(last) == std::string::npos)
    return Status(st.code(), st.message() + " (" + last + ")");
  return st;
}

}  // namespace bahi::sample
