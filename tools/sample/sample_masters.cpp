// The masters of the sample company. Codes, names and figures come from a seeded generator so
// that two runs with one seed make the same books.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/workspace.h"
#include "sample_company.h"
#include "sample_internal.h"
#include "store/params.h"
#include "session/session.h"

namespace bahi::sample {

namespace {

using engine::Value;

// One row of the fixed group list. An account's GRPNO has to match one of these numbers for its
// balance to appear in a group's totals.
struct GroupDef {
  const char* no;
  const char* desc;
};

// Natures by first digit: 1 liabilities, 2 assets, 3 income, 4 expenses, 5 trading.
const GroupDef kGroups[] = {
    {"11", "CAPITAL ACCOUNT"},         {"13", "BANK OVERDRAFT"},
    {"14", "UNSECURED LOANS"},         {"15", "CURRENT LIABILITIES"},
    {"151", "SUNDRY CREDITORS (GOODS)"}, {"152", "SUNDRY CREDITORS (EXP.)"},
    {"153", "DUTIES AND TAXES"},       {"21", "FIXED ASSETS"},
    {"23", "CURRENT ASSETS"},          {"231", "CASH IN HAND"},
    {"232", "BANK ACCOUNTS"},          {"234", "SUNDRY DEBTORS"},
    {"235", "LOANS AND ADVANCES"},     {"31", "INDIRECT INCOME"},
    {"41", "INDIRECT EXPENSES"},       {"411", "ADMINISTRATIVE EXPENSES"},
    {"412", "SELLING EXPENSES"},       {"51", "SALES ACCOUNTS"},
    {"52", "PURCHASE ACCOUNTS"},       {"53", "DIRECT EXPENSES"},
};

// Names are picked by a random number modulo the array's length, so adding or reordering entries
// changes the names a given seed produces.
const char* kFirst[] = {"SHREE", "JAI", "NEW", "OM", "SAI", "MAHALAXMI", "GANESH", "BALAJI", "KRISHNA", "VIJAY",
                        "ANAND", "SHIVAM", "PATEL", "SHAH", "DESAI", "KULKARNI", "JOSHI", "MEHTA", "GUPTA", "AGARWAL",
                        "DEEPAK", "PRAGATI", "LAXMI", "SURYA", "KAMAL", "RAJ", "NAVIN", "SWASTIK", "ARIHANT", "VARDHMAN"};
const char* kLast[] = {"TRADERS", "ENTERPRISES", "& SONS", "AGENCIES", "STORES", "HARDWARE", "DISTRIBUTORS",
                       "SALES CORPN.", "BROTHERS", "& CO.", "INDUSTRIES", "MARKETING", "SUPPLIERS", "PAINTS", "STEELS"};
const char* kCities[] = {"PUNE", "MUMBAI", "NASHIK", "KOLHAPUR", "SATARA", "AHMEDNAGAR", "SOLAPUR", "SANGLI", "THANE",
                         "AURANGABAD"};
// Each entry becomes an account and uses one random draw for its group. Adding one therefore
// shifts the codes of the accounts after it and the random figures that follow.
const char* kExpenses[] = {"SALARY", "RENT", "ELECTRICITY CHARGES", "TELEPHONE CHARGES", "PRINTING & STATIONERY",
                           "TRAVELLING EXPENSES", "CONVEYANCE", "REPAIRS & MAINTENANCE", "OFFICE EXPENSES",
                           "BANK CHARGES", "POSTAGE & COURIER", "INSURANCE", "AUDIT FEES", "STAFF WELFARE",
                           "ADVERTISEMENT", "DISCOUNT ALLOWED", "SALES PROMOTION", "GENERAL EXPENSES"};
const char* kItemKinds[] = {"ENAMEL", "PRIMER", "DISTEMPER", "EMULSION", "THINNER", "PUTTY", "VARNISH", "BRUSH",
                            "ROLLER", "SANDPAPER", "NAILS", "SCREWS", "BOLTS", "HINGES", "LOCK", "PIPE", "ELBOW",
                            "VALVE", "TAP", "WIRE", "SWITCH", "BULB", "TAPE", "GLUE", "CEMENT"};
const char* kItemSizes[] = {"100ML", "200ML", "500ML", "1L", "4L", "10L", "20L", "SMALL", "MEDIUM", "LARGE",
                            "1/2\"", "3/4\"", "1\"", "10MM", "12MM", "25MM", "50MM", "WHITE", "RED", "BLUE"};

Status put(engine::Table& t, const char* field, Value v) { return t.put(field, std::move(v)); }

// Adds one record to the table called alias, fills the given fields and releases the locks. It
// leaves that table selected, so a caller that needs another one must select it again.
Status append(const char* alias, const std::vector<std::pair<const char*, Value>>& fields) {
  auto& ws = S().ws();
  BAHI_TRY(ws.DBSELECTAREA(alias));
  BAHI_TRY(ws.DBAPPEND());
  engine::Table& t = *ws.current();
  for (const auto& [name, value] : fields) BAHI_TRY(put(t, name, value));
  return t.unlockAll();
}

// Amounts stay whole paise until they are stored, which keeps sums exact: 123456 becomes 1234.56.
Decimal money(int64_t paise) { return Decimal::fromUnits(paise, 2); }

}  // namespace

// Padding on the left makes text order agree with number order, as a blank sorts before a digit: 9
// comes before 12. Numbers from 100000 on give more than five characters.
std::string code5(int64_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5lld", static_cast<long long>(n));
  return buf;
}

SampleChart& chart() {
  static SampleChart c;
  return c;
}

// Builds the masters in order of dependence: groups, accounts, tax classes, item groups, items and
// then the settings, each using codes made earlier. One generator feeds all the figures, so a draw
// added or removed in the middle changes those after it for the same seed.
Status addSampleMasters(const Options& options) {
  Random rng(options.seed);
  SampleChart& c = chart();
  // The chart outlives this call, so without the reset a second company in the same process would
  // add its codes to the lists of the first.
  c = SampleChart();
  for (const GroupDef& g : kGroups) {
    BAHI_TRY(append("Group", {{"GRPNO", Value(g.no)}, {"GRPDESC", Value(g.desc)}, {"CHILDFLAG", Value("N")}}));
  }

  // Codes follow the order of the calls below: capital gets 1, cash 2, the banks 3 to 5, and the
  // parties start at 44.
  int next = 1;
  std::vector<std::pair<std::string, int64_t>> openings;  // code, opening in paise
  // Creates an account under the next code and notes its opening for the balancing sum further
  // down. Openings are in paise, debit positive. CURBAL starts equal to YROPBAL because nothing
  // has been posted yet, and extra carries fields that only some accounts have.
  auto account = [&](const std::string& name, const char* group, int64_t opening,
                     const std::vector<std::pair<const char*, Value>>& extra = {}) -> Result<std::string> {
    std::string code = code5(next++);
    std::vector<std::pair<const char*, Value>> f = {{"ACCODE", Value(code)},
                                                    {"ACNAME", Value(name)},
                                                    {"GRPNO", Value(group)},
                                                    {"YROPBAL", Value(money(opening))},
                                                    {"CURBAL", Value(money(opening))}};
    f.insert(f.end(), extra.begin(), extra.end());
    BAHI_TRY(append("Acmast", f));
    openings.emplace_back(code, opening);
    return code;
  };

  // Capital opens at zero here, as its real figure is known only once the other accounts exist.
  BAHI_ASSIGN_OR_RETURN(c.capital, account("PROPRIETOR'S CAPITAL", "11", 0));
  // The draw is in rupees and is multiplied by 100 to give paise, so openings have no odd paise.
  BAHI_ASSIGN_OR_RETURN(c.cash, account("CASH", "231", rng.between(20000, 200000) * 100));
  const char* banks[] = {"STATE BANK OF INDIA", "BANK OF MAHARASHTRA", "HDFC BANK"};
  for (const char* b : banks) {
    BAHI_ASSIGN_OR_RETURN(std::string code, account(b, "232", rng.between(100000, 2000000) * 100));
    c.banks.push_back(code);
  }
  // The minus makes this a credit balance, money the company owes.
  BAHI_ASSIGN_OR_RETURN(c.overdraft, account("COSMOS BANK CC A/C", "13", -rng.between(200000, 900000) * 100));
  BAHI_ASSIGN_OR_RETURN(c.loan, account("LOAN FROM RELATIVES", "14", -rng.between(100000, 500000) * 100));
  BAHI_ASSIGN_OR_RETURN(c.salesVat, account("SALES (VAT)", "51", 0));
  BAHI_ASSIGN_OR_RETURN(c.salesOgs, account("SALES (O.G.S.)", "51", 0));
  BAHI_ASSIGN_OR_RETURN(c.purchVat, account("PURCHASE (VAT)", "52", 0));
  BAHI_ASSIGN_OR_RETURN(c.purchOgs, account("PURCHASE (O.G.S.)", "52", 0));
  BAHI_ASSIGN_OR_RETURN(c.outputVat, account("OUTPUT VAT", "153", 0));
  BAHI_ASSIGN_OR_RETURN(c.outputCst, account("CENTRAL SALES TAX", "153", 0));
  BAHI_ASSIGN_OR_RETURN(c.inputVat, account("INPUT VAT", "153", 0));
  BAHI_ASSIGN_OR_RETURN(c.inputCst, account("CST ON PURCHASE", "153", 0));
  BAHI_ASSIGN_OR_RETURN(c.freight, account("FREIGHT INWARD", "53", 0));
  for (const char* e : kExpenses) {
    BAHI_ASSIGN_OR_RETURN(std::string code, account(e, rng.between(0, 1) ? "411" : "412", 0));
    c.expenses.push_back(code);
  }
  const char* incomes[] = {"INTEREST RECEIVED", "COMMISSION RECEIVED", "DISCOUNT RECEIVED", "RENT RECEIVED"};
  for (const char* i : incomes) {
    BAHI_ASSIGN_OR_RETURN(std::string code, account(i, "31", 0));
    c.incomes.push_back(code);
  }
  const char* assets[] = {"FURNITURE & FIXTURES", "COMPUTERS", "MOTOR VEHICLE", "SHOP PREMISES", "OFFICE EQUIPMENT"};
  for (const char* a : assets) {
    // The value 1000 passes through money() and is stored as a RATE of 10.00.
    BAHI_ASSIGN_OR_RETURN(std::string code, account(a, "21", rng.between(20000, 1500000) * 100, {{"RATE", Value(money(1000))}}));
    c.assets.push_back(code);
  }
  // Multiplying first keeps the integer division from losing the share: 300 parties give 200
  // debtors and 100 creditors. A single party gives 0 debtors, so it becomes a creditor.
  const int debtors = options.parties * 2 / 3;
  for (int i = 0; i < options.parties; ++i) {
    const bool debtor = i < debtors;
    std::string name = std::string(kFirst[rng.below(std::size(kFirst))]) + " " + kLast[rng.below(std::size(kLast))];
    const char* city = kCities[rng.below(std::size(kCities))];
    // The running number keeps names distinct, since the 30 first and 15 last words make only 450
    // pairs and a pair can be drawn twice.
    name += " " + std::to_string(i + 1);
    // About one party in three opens at zero and skips the second draw, so the number of draws
    // differs from party to party.
    int64_t opening = rng.below(3) == 0 ? 0 : rng.between(1000, 150000) * 100;
    if (!debtor) opening = -opening;
    BAHI_ASSIGN_OR_RETURN(std::string code,
                          account(name, debtor ? "234" : (rng.below(4) == 0 ? "152" : "151"), opening,
                                  {{"CITY", Value(city)}, {"ADD1", Value("MAIN ROAD")}}));
    (debtor ? c.debtors : c.creditors).push_back(code);
  }
  // The capital account takes whatever makes the opening trial balance net to zero.
  int64_t total = 0;
  // Capital is in this sum with its zero. If the others add up to 5000.00 debit, capital is set to
  // -5000.00, a credit.
  for (const auto& [code, opening] : openings) total += opening;
  {
    auto& ws = S().ws();
    BAHI_TRY(ws.DBSELECTAREA("Acmast"));
    engine::Table& t = *ws.current();
    BAHI_TRY(t.setOrder("AcCode"));
    BAHI_TRY(t.seek(Value(c.capital), false));
    if (!t.found()) return Status(Code::NotFound, "the capital account went missing");
    // The account already exists, so unlike a record just appended it is locked here before its
    // fields are changed.
    BAHI_TRY(t.lockRecord(t.recNo()));
    BAHI_TRY(t.put("YROPBAL", Value(money(-total))));
    BAHI_TRY(t.put("CURBAL", Value(money(-total))));
    BAHI_TRY(t.unlockAll());
  }
  // Group totals and openings follow from the accounts.
  BAHI_TRY(refreshGroupTotals());

  // Tax classes at the usual VAT rates, and their O.G.S. twins.
  struct TaxDef {
    const char* type;
    const char* name;
    // 1250 means 12.5 per cent; whole numbers avoid fractions in the table.
    int64_t rateHundredths;
  } taxes[] = {{"V", "VAT 0%", 0},     {"V", "VAT 1%", 100},   {"V", "VAT 5%", 500},  {"V", "VAT 12.5%", 1250},
               {"V", "VAT 20%", 2000}, {"C", "CST 2%", 200},   {"C", "CST 5%", 500},  {"C", "CST 12.5%", 1250}};
  int taxNo = 1;
  // V classes take codes 1 to 5 and C classes 6 to 8. The type also decides which chart list
  // receives the code, and only the 2 per cent C class is marked as needing a form.
  for (const TaxDef& t : taxes) {
    std::string code = code5(taxNo++);
    BAHI_TRY(append("Tax", {{"TAXTYPE", Value(t.type)},
                            {"TAXNO", Value(code)},
                            {"TAXNAME", Value(t.name)},
                            {"TAXRATE", Value(Decimal::fromUnits(t.rateHundredths, 2))},
                            {"FORM", Value(std::string(t.type) == "C" && t.rateHundredths == 200 ? "Y" : "N")},
                            {"FORMNAME", Value(std::string(t.type) == "C" && t.rateHundredths == 200 ? "C FORM" : "")}}));
    (std::string(t.type) == "V" ? c.vatClasses : c.ogsClasses).push_back({code, t.rateHundredths});
  }

  // Item groups book their sales and purchases to the VAT accounts.
  const char* itemGroups[] = {"PAINTS", "HARDWARE", "SANITARY", "ELECTRICALS", "TOOLS", "ADHESIVES"};
  int groupNo = 1;
  for (const char* g : itemGroups) {
    std::string code = code5(groupNo++);
    BAHI_TRY(append("ItGrp", {{"ITMGRPCODE", Value(code)},
                              {"ITMGRPNAME", Value(g)},
                              {"PURCHAC", Value(c.purchVat)},
                              {"SALESAC", Value(c.salesVat)}}));
    c.itemGroups.push_back(code);
  }
  BAHI_TRY(append("Godwn", {{"GODWNCODE", Value("   1")}, {"GODWNNAME", Value("MAIN GODOWN")}}));
  for (int i = 0; i < options.items; ++i) {
    std::string code = code5(i + 1);
    std::string name = std::string(kItemKinds[rng.below(std::size(kItemKinds))]) + " " +
                       kItemSizes[rng.below(std::size(kItemSizes))] + " " + std::to_string(i + 1);
    const int64_t rate = rng.between(20, 5000) * 100;  // paise
    // Quantities have three decimals, so a draw of 37 becomes 37000 thousandths, or 37.000:
    // openings are whole units.
    const int64_t opening = rng.between(0, 400) * 1000;  // thousandths
    // Index 0 is the zero-rate class. Drawing 0 to 3 and adding 1 picks one of the other four, so
    // each item carries a VAT rate above zero.
    const auto& vat = c.vatClasses[1 + rng.below(c.vatClasses.size() - 1)];
    const auto& ogs = c.ogsClasses[rng.below(c.ogsClasses.size())];
    // Braced lists are evaluated left to right, so the item group is drawn before the unit;
    // swapping those fields would change the items of a seed. Cost is 80 per cent of the sale rate
    // and comes out exact because rates are multiples of 100: 2000 paise gives 1600, stored as
    // 16.00.
    BAHI_TRY(append("Item", {{"ITEMCODE", Value(code)},
                             {"PARTCODE", Value("P-" + std::to_string(1000 + i))},
                             {"ITEMNAME", Value(name)},
                             {"ITMGRPCODE", Value(c.itemGroups[rng.below(c.itemGroups.size())])},
                             {"UNIT", Value(rng.below(2) ? "NOS" : "LTR")},
                             {"OPQTY", Value(Decimal::fromUnits(opening, 3))},
                             {"CLQTY", Value(Decimal::fromUnits(opening, 3))},
                             {"OPRATE", Value(money(rate * 8 / 10))},
                             {"PURCRATE", Value(money(rate * 8 / 10))},
                             {"SALERATE", Value(money(rate))},
                             {"VTAXNO", Value(vat.first)},
                             {"OTAXNO", Value(ogs.first)},
                             {"STOCKFLAG", Value("Y")}}));
    // The sale rate and VAT rate are kept beside the code, so later users of the chart have them
    // without reading the tables.
    c.items.push_back({code, rate, vat.first, vat.second});
  }

  // The settings name the special accounts.
  return setParams(S().OCOMPANY.XCMPCODE, [&](SettingsFile& f) {
    // The settings take codes without padding: std::stoll skips the leading blanks, turning "
    // 2" into "2". It throws on text that has no number.
    auto plain = [](const std::string& code) { return std::to_string(std::stoll(code)); };
    f.set("Group", "Cash A/c.", plain(c.cash));
    f.set("Group", "Bank Primary A/c.", plain(c.banks.front()));
    f.set("Sales", "VAT A/c.", plain(c.outputVat));
    f.set("Sales", "O.G.S. A/c.", plain(c.outputCst));
    f.set("Purchase", "VAT A/c.", plain(c.inputVat));
    f.set("Purchase", "O.G.S. A/c.", plain(c.inputCst));
  });
}

// Sums the accounts by group in one pass, then writes the sums in a second pass over the groups.
// An account counts only towards the group it names, so a balance in 231 is not added to 23.
// Running it again gives the same result, since the totals are rebuilt from nothing.
Status refreshGroupTotals() {
  auto& ws = S().ws();
  std::map<std::string, std::pair<Decimal, Decimal>> sums;  // group: opening, current
  std::map<std::string, int64_t> counts;
  BAHI_TRY(ws.DBSELECTAREA("Acmast"));
  engine::Table& a = *ws.current();
  BAHI_TRY(a.setOrder(""));
  BAHI_TRY(a.goTop());
  while (!a.eof()) {
    // Both passes trim the group number, so differing field padding cannot keep an account from
    // its group.
    std::string g = trimCopy(a.getStr("GRPNO"));
    auto& s = sums[g];
    s.first = s.first + a.getNum("YROPBAL");
    s.second = s.second + a.getNum("CURBAL");
    ++counts[g];
    BAHI_TRY(a.skip());
  }
  BAHI_TRY(ws.DBSELECTAREA("Group"));
  engine::Table& g = *ws.current();
  // Walking in file order keeps the next step independent of the fields being rewritten.
  BAHI_TRY(g.setOrder(""));
  BAHI_TRY(g.goTop());
  while (!g.eof()) {
    std::string no = trimCopy(g.getStr("GRPNO"));
    BAHI_TRY(g.lockRecord(g.recNo()));
    // Indexing the map creates an empty entry for a group without accounts, so its old totals are
    // overwritten too and its count becomes 0.
    BAHI_TRY(g.put("GRPOP", Value(sums[no].first.rescaled(2))));
    BAHI_TRY(g.put("GRPTOT", Value(sums[no].second.rescaled(2))));
    BAHI_TRY(g.put("TOTAC", Value::number(counts[no])));
    BAHI_TRY(g.unlockAll());
    BAHI_TRY(g.skip());
  }
  return OkStatus();
}

}  // namespace bahi::sample
