/*
 * Creates, brings up to date and loads a company's settings file. initialSettings supplies the
 * starting contents, which CRET_INI writes to disk and GET_PARAM falls back on while loading.
 * GET_PARAM first makes the file if it is absent, then adds keys that older files lack, and last
 * copies the values into the session's company context. The code, name and year must already be in
 * that context, because they choose the file and fill a new one.
 */
#include "store/params.h"

#include <unistd.h>

#include <cstdio>

#include "base/text.h"
#include "session/session.h"

namespace bahi {

std::string paramFileName(int code) {
  char buf[32];
  // Code 7 gives PARAM007.INI. companyFilesExist builds the same name by itself, so a change of
  // pattern must be made in both places.
  std::snprintf(buf, sizeof buf, "PARAM%03d.INI", code);
  return buf;
}

std::string paramFilePath(int code) { return S().path(paramFileName(code)); }

namespace {

const char* kMain = "Main";
const char* kGroup = "Group";
const char* kPurchase = "Purchase";
const char* kSales = "Sales";

// The order counts: GET_PARAM reads entries 0 to 3 by index into four separate fields. The texts
// are the keys on disk, so rewording one would orphan the values already stored under it.
const char* kVatInclusive[] = {"VAT Inclusive Rate (Sales Retail)", "VAT Inclusive Rate (Sales Tax)",
                               "VAT Inclusive Rate (Sales Return Retail)", "VAT Inclusive Rate (Sales Return Tax)"};
const char* kVatRounding[] = {"VAT Rounding (Sales Retail)", "VAT Rounding (Sales Tax)",
                              "VAT Rounding (Sales Return Retail)", "VAT Rounding (Sales Return Tax)"};
const char* kPasswords[] = {"Password Data Entry", "Password Accountant", "Password Owner"};

std::string blanks(size_t n) { return std::string(n, ' '); }

// Accepts whole numbers only, with blanks around them and one leading sign: " -12 " gives -12,
// while "12.5", a lone "-" and a blank text give nothing. Callers can so tell an unreadable value
// from a real 0.
std::optional<long long> asNumber(const std::string& s) {
  std::string t = trimBoth(s);
  if (t.empty()) return std::nullopt;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    // Tested before the multiplication, so v stays near 10^12 at most and cannot overflow however
    // many digits the file holds.
    if (v > 100000000000LL) return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return t[0] == '-' ? -v : v;
}

}  // namespace

SettingsFile initialSettings(int code, const std::string& name, Date from, Date to) {
  SettingsFile f;
  // Text entries start as runs of blanks. GET_PARAM trims what it reads, so they load as empty
  // text.
  f.setSection(kMain, {
                          {"Company Code", std::to_string(code)},
                          {"Company Name", name},
                          {"F.Y. From", settingsDate(from)},
                          {"F.Y. To", settingsDate(to)},
                          {"Company Address 1", blanks(40)},
                          {"Company Address 2", blanks(40)},
                          {"Company Address 3", blanks(40)},
                          {"S.T./VAT No.", blanks(30)},
                          {"C.S.T. No.", blanks(30)},
                          {"P.A.N.", blanks(10)},
                          {"T.A.N.", blanks(10)},
                          {"Serv. Tax No.", blanks(40)},
                          {"Place", blanks(20)},
                          {"Stationary Size", "12"},
                          {"Auth. Signatory", blanks(25)},
                          {"Last Re-Index Date", settingsDate(Date())},
                          {"Topline Message", blanks(40)},
                          {"Jurisdiction", blanks(25)},
                          {"Password Data Entry", blanks(10)},
                          {"Password Accountant", blanks(10)},
                          {"Password Owner", blanks(10)},
                          {"Status", blanks(20)},
                          {"Online Voucher Print", "N"},
                      });
  // These codes belong to the chart in standardGroups, where the first digit is the class: 231 for
  // cash is an asset, 151 for goods creditors a liability. Renumbering that chart means changing
  // them here as well.
  f.setSection(kGroup, {
                           {"Bank (Current)", "232"},
                           {"Bank (C.C./O.D.)", "13"},
                           {"Bank Primary A/c.", blanks(5)},
                           {"Cash", "231"},
                           {"Cash A/c.", blanks(5)},
                           {"Sundry Debtors", "234"},
                           {"Sundry Creditors (Goods)", "151"},
                           {"Sundry Creditors (Expenses)", "152"},
                           {"Unsecured Loan", "14"},
                           {"Fixed Assets", "21"},
                           {"Receipt / Payment Receipt No.", "N"},
                       });
  f.setSection(kPurchase, {
                              {"O.G.S. A/c.", blanks(5)},
                              {"VAT A/c.", blanks(5)},
                              {"Service Tax A/c.", blanks(5)},
                              {"Service Tax Cess A/c.", blanks(5)},
                          });
  // The VAT keys are taken from the arrays above, so the names written here and those GET_PARAM
  // looks up stay the same.
  SettingsFile::Section sales = {{"O.G.S. A/c.", blanks(5)}, {"VAT A/c.", blanks(5)}};
  for (const char* k : kVatInclusive) sales[k] = "N";
  for (const char* k : kVatRounding) sales[k] = settingsNumber(0);
  f.setSection(kSales, sales);
  return f;
}

Status CRET_INI(int code, const std::string& name, Date from, Date to) {
  SettingsFile init = initialSettings(code, name, from, to);
  return updateSettingsFile(paramFilePath(code), [&](SettingsFile& f) {
    // Values already in these four sections give way to the initial ones, which is why GET_PARAM
    // calls CRET_INI only when it finds no file.
    for (const auto& [section, keys] : init.sections()) f.setSection(section, keys);
  });
}

Status setParams(int code, const std::function<void(SettingsFile&)>& change) {
  return updateSettingsFile(paramFilePath(code), change);
}

Status GET_PARAM() {
  TCompany& c = S().OCOMPANY;
  const std::string path = paramFilePath(c.XCMPCODE);
  Status status;
  // Only existence is asked. A file that is there but cannot be read must not be replaced by
  // initial values; its read error is reported further down.
  if (::access(path.c_str(), F_OK) != 0) status = CRET_INI(c.XCMPCODE, c.XCONAME, c.XFYFROM, c.XFYTO);

  // Bring a file of an earlier version up to date: add what is missing, change nothing that is
  // there. The repair is written back at once, under the file's lock.
  auto probe = [](const SettingsFile& f) {
    // The keys tested here and those added below must stay the same set. A key only tested would
    // cause a rewrite at each load; a key only added would wait until some other key was missing.
    bool missing = !f.has(kMain, "Online Voucher Print") || !f.has(kGroup, "Receipt / Payment Receipt No.");
    for (const char* k : kVatRounding) missing = missing || !f.has(kSales, k);
    for (const char* k : kVatInclusive) missing = missing || !f.has(kSales, k);
    for (const char* k : kPasswords) missing = missing || !f.has(kMain, k);
    return missing;
  };
  Result<SettingsFile> read = readSettingsFile(path);
  // The test runs on a plain read first, so a complete file is not rewritten each time a company
  // is opened.
  if (read.ok() && probe(*read)) {
    Status up = updateSettingsFile(path, [&](SettingsFile& f) {
      auto add = [&](const char* section, const char* key, const std::string& value) {
        // Asked again inside the update, because another user may have added or changed the key
        // since the read above. Such a value is kept.
        if (!f.has(section, key)) f.set(section, key, value);
      };
      add(kMain, "Online Voucher Print", "N");
      for (const char* k : kVatRounding) add(kSales, k, settingsNumber(0));
      add(kGroup, "Receipt / Payment Receipt No.", "N");
      for (const char* k : kPasswords) add(kMain, k, "");
      for (const char* k : kVatInclusive) add(kSales, k, "N");
    });
    // A failed repair is reported but does not stop the loading: a file that can be read but not
    // written still gives its values below. The earliest failure is the one returned.
    if (status.ok()) status = up;
    // Read again so that the values loaded below include the added keys and whatever other users
    // have changed meanwhile.
    read = readSettingsFile(path);
  }
  if (!read.ok() && status.ok()) status = read.status();

  // Load every property; what is missing or unreadable takes its initial value.
  SettingsFile file = read.ok() ? *read : SettingsFile();
  const SettingsFile init = initialSettings(c.XCMPCODE, c.XCONAME, c.XFYFROM, c.XFYTO);
  auto value = [&](const char* section, const char* key) -> std::string {
    // A key that is present wins even when its value is blank; only an absent key takes the
    // initial value.
    if (auto v = file.get(section, key)) return *v;
    return init.get(section, key).value_or("");
  };
  auto text = [&](const char* section, const char* key) { return trimBoth(value(section, key)); };
  auto number = [&](const char* section, const char* key) -> long long {
    // Tries the file, then the initial value, then 0. A "Stationary Size" of "abc" is unreadable
    // and so gives the initial 12.
    if (auto n = asNumber(value(section, key))) return *n;
    return asNumber(init.get(section, key).value_or("0")).value_or(0);
  };
  auto account = [&](const char* section, const char* key) {
    // Unlike number, this does not go back to the initial value when the text is unreadable: a
    // blank or damaged account becomes accountCode(0).
    auto n = asNumber(value(section, key));
    return accountCode(n ? *n : 0);
  };
  c.XCONAME1 = text(kMain, "Company Address 1");
  c.XCONAME2 = text(kMain, "Company Address 2");
  c.XCONAME3 = text(kMain, "Company Address 3");
  c.XST_VATNO = text(kMain, "S.T./VAT No.");
  c.XCSTNO = text(kMain, "C.S.T. No.");
  c.XPAN = text(kMain, "P.A.N.");
  c.XTAN = text(kMain, "T.A.N.");
  c.XSERVTAXNO = text(kMain, "Serv. Tax No.");
  c.XPLACE = text(kMain, "Place");
  c.XAUTHSIGN = text(kMain, "Auth. Signatory");
  long long pg = number(kMain, "Stationary Size");
  // The range is checked on the long long, before it is narrowed to int. A stored 120 gives 12,
  // not 99: values out of range are replaced, not clipped.
  c.XPGSIZE = (pg >= 1 && pg <= 99) ? static_cast<int>(pg) : 12;
  // Group codes stay text and are not passed through asNumber, unlike the account codes, which go
  // through accountCode.
  c.XDEBIT = text(kGroup, "Sundry Debtors");
  c.XCREDIT1 = text(kGroup, "Sundry Creditors (Goods)");
  c.XCREDIT2 = text(kGroup, "Sundry Creditors (Expenses)");
  c.XUNSECLOAN = text(kGroup, "Unsecured Loan");
  c.XCASH = text(kGroup, "Cash");
  c.XCASHAC = account(kGroup, "Cash A/c.");
  c.XBANK1 = text(kGroup, "Bank (Current)");
  c.XBANK2 = text(kGroup, "Bank (C.C./O.D.)");
  c.XBANKAC = account(kGroup, "Bank Primary A/c.");
  // A date that cannot be parsed counts as no re-index date at all, the same state a new company
  // starts in.
  auto idx = Date::fromDmy(text(kMain, "Last Re-Index Date"));
  c.XINDEXDATE = idx ? *idx : Date();
  c.XFIXASSET = text(kGroup, "Fixed Assets");
  c.XTOPMESSAGE = text(kMain, "Topline Message");
  c.XRPDOC = text(kGroup, "Receipt / Payment Receipt No.");
  // These fields hold the stored form, a hash or older enciphered text, and not what the user
  // types. Compare them through checkPassword.
  c.XPASS1 = text(kMain, "Password Data Entry");
  c.XPASS2 = text(kMain, "Password Accountant");
  c.XPASS3 = text(kMain, "Password Owner");
  c.XSOGSAC = account(kSales, "O.G.S. A/c.");
  c.XSVATAC = account(kSales, "VAT A/c.");
  c.XPOGSAC = account(kPurchase, "O.G.S. A/c.");
  c.XPVATAC = account(kPurchase, "VAT A/c.");
  c.XSERVTAXAC = account(kPurchase, "Service Tax A/c.");
  c.XSERVCESSAC = account(kPurchase, "Service Tax Cess A/c.");
  c.XJURIS = text(kMain, "Jurisdiction");
  // An absent key gives twenty blanks here, while a blank value in the file is trimmed to empty
  // text. Code that tests for "no status" has to accept both.
  c.XSTATUS = file.has(kMain, "Status") ? text(kMain, "Status") : std::string(20, ' ');
  c.XSRETAILCALC = text(kSales, kVatInclusive[0]);
  c.XSTAXCALC = text(kSales, kVatInclusive[1]);
  c.XSRRETAILCALC = text(kSales, kVatInclusive[2]);
  c.XSRTAXCALC = text(kSales, kVatInclusive[3]);
  auto rounding = [&](const char* key) {
    long long v = number(kSales, key);
    // Only one digit is accepted: 2 stays 2, while 12 or -1 becomes 0.
    return (v >= 0 && v <= 9) ? static_cast<int>(v) : 0;
  };
  c.XSRETAILVAT = rounding(kVatRounding[0]);
  c.XSTAXVAT = rounding(kVatRounding[1]);
  c.XSRRETAILVAT = rounding(kVatRounding[2]);
  c.XSRTAXVAT = rounding(kVatRounding[3]);
  c.XVOUCHERPRINT = text(kMain, "Online Voucher Print");
  // The whole context has been filled by now, even when this returns a failure.
  return status;
}

}  // namespace bahi
