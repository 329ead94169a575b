/*
 * Exercises the settings layer from the bottom up: parsing and writing text in memory, rewriting a
 * file on disk, loading company parameters through it, and the passwords kept in it. The parameter
 * tests mostly go through GET_PARAM, which takes the company code from the shared context
 * S().OCOMPANY, creates or completes that company's PARAM file, and leaves the loaded values in
 * the same context. The code must therefore be set before the call, and both the file and the
 * context are checked after it. Tests that touch the disk build an AppFixture first and take their
 * paths from it.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "store/params.h"
#include "store/passwords.h"
#include "store/settings_file.h"
#include "support/app_fixture.h"

using namespace bahi;
using bahi::test::AppFixture;

TEST(SettingsFile, ReaderRules) {
  SettingsFile f = SettingsFile::parse(
      "#Do Not Change This File\r\n"
      "\r\n"
      "[Main]\r\n"
      "Company Name=  RAVI TRADERS  \r\n"
      "  Place : Surat   \r\n"                 // ":" splits too; both sides trimmed
      "Topline Message=Cut # here\r\n"         // "#" starts a comment anywhere
      "; Jurisdiction=commented out\r\n"
      "Status=Proprietor, ||\r\n"              // continued on the next line
      "  Surat branch\r\n"
      "no split here\r\n"
      "Odd=a=b\r\n"                            // split at the first "=" only
      "[main]\r\n"                              // names are case-sensitive
      "Place=lower section\r\n"
      "[Sales]\n"                               // bare LF line ends read too
      "VAT Rounding (Sales Retail)=         2\n" +
      std::string(300, 'x') + "\r\n" +         // only 255 characters of a line count
      "#End of File\r\n");
  EXPECT_EQ(f.get("Main", "Company Name"), "RAVI TRADERS");
  EXPECT_EQ(f.get("Main", "Place"), "Surat");
  EXPECT_EQ(f.get("Main", "Topline Message"), "Cut");
  // The commented-out line must leave no key under either spelling, with or without its semicolon.
  EXPECT_FALSE(f.has("Main", "Jurisdiction"));
  EXPECT_FALSE(f.has("Main", "; Jurisdiction"));
  // The "||" marker is dropped and the next line is joined on without its indent, so two lines
  // read as one value.
  EXPECT_EQ(f.get("Main", "Status"), "Proprietor, Surat branch");
  EXPECT_EQ(f.get("Main", "Odd"), "a=b");
  // The later [main] is a section of its own; had the names been folded together, its Place would
  // have competed with "Surat" above.
  EXPECT_EQ(f.get("main", "Place"), "lower section");
  EXPECT_EQ(f.get("Sales", "VAT Rounding (Sales Retail)"), "2");
  EXPECT_FALSE(f.has("Main", "no split here"));
}

// Sections and keys are set out of order on purpose: Sales is set first but must be written last,
// because a fresh file comes out sorted by section and then by key.
TEST(SettingsFile, WriterOrderAndForms) {
  SettingsFile f;
  f.set("Sales", "VAT Rounding (Sales Tax)", settingsNumber(0));
  f.set("Main", "Stationary Size", "12");
  f.set("Main", "Company Address 1", "  12, Ring Road  ");
  f.set("Group", "Cash", "231");
  f.set("Main", "F.Y. From", settingsDate(*Date::fromYmd(2026, 4, 1)));
  // An empty date is still written, as slashes between blanks, so the key stays in the file.
  f.set("Main", "Last Re-Index Date", settingsDate(Date()));
  EXPECT_EQ(f.serialize(),
            "#Do Not Change This File\r\n"
            "\r\n[Group]\r\nCash=231\r\n"
            "\r\n[Main]\r\nCompany Address 1=  12, Ring Road  \r\nF.Y. From=01/04/2026\r\n"
            "Last Re-Index Date=  /  /    \r\nStationary Size=12\r\n"
            "\r\n[Sales]\r\nVAT Rounding (Sales Tax)=         0\r\n"
            "#End of File\r\n");
  // What the writer writes reads back to the same values (trimmed).
  SettingsFile g = SettingsFile::parse(f.serialize());
  // The blanks around the address are written out but not read back, so surrounding blanks cannot
  // carry meaning in a value.
  EXPECT_EQ(g.get("Main", "Company Address 1"), "12, Ring Road");
  EXPECT_EQ(g.get("Sales", "VAT Rounding (Sales Tax)"), "0");
  // Starts from g, which has already been through the reader, and asks that one more parse and
  // write change nothing.
  EXPECT_EQ(g.serialize(), SettingsFile::parse(g.serialize()).serialize());
}

TEST(SettingsFile, RewritingChangesOnlyTheKeysChanged) {
  AppFixture app;
  const std::string path = app.file("PARAM001.INI");
  const std::string head =
      "#Do Not Change This File\r\n"
      "\r\n[Main]\r\n"
      "Auth. Signatory=RAVI PATEL               \r\n"
      "Last Re-Index Date=01/04/2026\r\n"
      "Place=Surat # the shop\r\n"
      "Status=Proprietor, ||\r\n"
      "  Surat branch\r\n";
  // Kept apart from the head because the new Jurisdiction line is expected between the two, at the
  // end of [Main].
  const std::string tail =
      "\r\n[Sales]\r\n"
      "VAT Rounding (Sales Retail)=         5\r\n"
      "#End of File\r\n";
  test::writeFile(path, head + tail);
  // Values that read the same (blanks aside) leave their lines alone; a changed one is rewritten;
  // a removed continued one goes with both its lines; new keys and sections are added in place.
  ASSERT_TRUE(updateSettingsFile(path, [](SettingsFile& f) {
                // The stored value has trailing blanks that the reader trims, so this counts as
                // unchanged and the line must keep its padding.
                f.set("Main", "Auth. Signatory", "RAVI PATEL");
                f.set("Sales", "VAT Rounding (Sales Retail)", "5");
                f.set("Main", "Last Re-Index Date", "15/12/2026");
                f.set("Main", "Jurisdiction", "Surat");
                f.set("Extra", "Kept", "yes");
              }).ok());
  // An existing file is not re-sorted: Jurisdiction goes after Status, and [Extra] after [Sales].
  // The 14 characters cut from the tail are "#End of File" (12) plus CR LF, so that the new
  // section lands before the end marker.
  EXPECT_EQ(test::readFile(path),
            "#Do Not Change This File\r\n"
            "\r\n[Main]\r\n"
            "Auth. Signatory=RAVI PATEL               \r\n"
            "Last Re-Index Date=15/12/2026\r\n"
            "Place=Surat # the shop\r\n"
            "Status=Proprietor, ||\r\n"
            "  Surat branch\r\n"
            "Jurisdiction=Surat\r\n" +
                tail.substr(0, tail.size() - 14) + "\r\n[Extra]\r\nKept=yes\r\n#End of File\r\n");
  ASSERT_TRUE(updateSettingsFile(path, [](SettingsFile& f) {
                // This is a copy of the section, so erasing from it changes nothing until
                // setSection puts it back; a key absent from the map handed over is then removed
                // from the file.
                auto main = f.sections().at("Main");
                main.erase("Status");
                f.setSection("Main", main);
              }).ok());
  std::string text = test::readFile(path);
  EXPECT_EQ(text.find("Status"), std::string::npos);
  EXPECT_EQ(text.find("Surat branch"), std::string::npos);
  // Finding these two lines side by side shows that both Status lines between them went, and that
  // Place kept its trailing comment although it passed through the map as plain "Surat".
  EXPECT_NE(text.find("Place=Surat # the shop\r\nJurisdiction=Surat\r\n"), std::string::npos) << text;
}

TEST(Params, ANewCompanyTakesNothingFromTheCompanyOpenBefore) {
  AppFixture app;
  TCompany& c = S().OCOMPANY;
  // What an earlier company of the run left in the context.
  c.XPGSIZE = 6;
  c.XINDEXDATE = *Date::fromYmd(2026, 12, 1);
  // Code, name and period come in as arguments; the values left in the context above must not
  // reach the new file.
  ASSERT_TRUE(CRET_INI(9, "NEW CO", *Date::fromYmd(2026, 4, 1), *Date::fromYmd(2027, 3, 31)).ok());
  auto f = readSettingsFile(app.file("PARAM009.INI"));
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->get("Main", "Stationary Size"), "12");
  // This is the empty date "  /  /    " after the reader's trimming; the earlier company's date
  // would read 01/12/2026.
  EXPECT_EQ(f->get("Main", "Last Re-Index Date"), "/  /");
}

TEST(Params, NewFileHoldsEveryKeyAndLoadsTheDefaults) {
  AppFixture app;
  TCompany& c = S().OCOMPANY;
  // The code picks the file, padded to three digits: 7 gives PARAM007.INI. As that file does not
  // exist yet, GET_PARAM creates it from the context, so these fields must be filled in first.
  c.XCMPCODE = 7;
  c.XCONAME = "RAVI TRADERS";
  c.XFYFROM = *Date::fromYmd(2026, 4, 1);
  c.XFYTO = *Date::fromYmd(2027, 3, 31);
  ASSERT_TRUE(GET_PARAM().ok());
  std::string text = test::readFile(app.file("PARAM007.INI"));
  EXPECT_EQ(text.substr(0, 26), "#Do Not Change This File\r\n");
  // The raw text is searched because get() would trim the blanks that pad an unfilled value.
  EXPECT_NE(text.find("\r\n[Main]\r\nAuth. Signatory=                         \r\n"), std::string::npos);
  EXPECT_NE(text.find("Company Code=7\r\n"), std::string::npos);
  EXPECT_NE(text.find("F.Y. To=31/03/2027\r\n"), std::string::npos);
  EXPECT_NE(text.find("Last Re-Index Date=  /  /    \r\n"), std::string::npos);
  EXPECT_NE(text.find("VAT Rounding (Sales Return Tax)=         0\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 14), "#End of File\r\n");
  EXPECT_EQ(c.XPGSIZE, 12);
  EXPECT_EQ(c.XDEBIT, "234");
  EXPECT_EQ(c.XUNSECLOAN, "14");
  // Loaded right-aligned to five characters, unlike XDEBIT above, so code comparing this account
  // must allow for the leading blanks.
  EXPECT_EQ(c.XCASHAC, "    0");
  EXPECT_TRUE(c.XINDEXDATE.empty());
  EXPECT_EQ(c.XSTATUS, "");
  EXPECT_EQ(c.XPASS3, "");
  EXPECT_EQ(c.XRPDOC, "N");
}

TEST(Params, UpgradeProbesAddMissingKeysAndKeepPasswords) {
  AppFixture app;
  TCompany& c = S().OCOMPANY;
  c.XCMPCODE = 3;
  std::string stored = CRYPT("Secret", "QUIRK");
  // A file of an earlier version: no voucher-print flag, no roundings, no receipt number flag,
  // no owner password, no status; a damaged size; a hand-edited account code.
  test::writeFile(app.file("PARAM003.INI"),
                  "[Main]\r\nPassword Data Entry=" + stored + "\r\nStationary Size=abc\r\nPlace=Surat\r\n"
                  "[Group]\r\nCash A/c.=12\r\n"
                  "[Sales]\r\nVAT Rounding (Sales Return Retail)=2\r\n"
                  "VAT Inclusive Rate (Sales Tax)=Y\r\n"
                  "[Custom]\r\nKept=yes\r\n");
  // One call does both jobs checked below: it adds the missing keys to the file and loads the
  // result into the context.
  ASSERT_TRUE(GET_PARAM().ok());
  auto f = readSettingsFile(app.file("PARAM003.INI"));
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->get("Main", "Online Voucher Print"), "N");
  EXPECT_EQ(f->get("Group", "Receipt / Payment Receipt No."), "N");
  // Each key is probed by itself: this rounding is added as 0 while its neighbour in the same
  // section keeps its 2.
  EXPECT_EQ(f->get("Sales", "VAT Rounding (Sales Retail)"), "0");
  EXPECT_EQ(f->get("Sales", "VAT Rounding (Sales Return Retail)"), "2");  // kept
  EXPECT_EQ(f->get("Main", "Password Data Entry"), stored);                // never cleared
  // The key must now exist with an empty value; a key that was still missing would not compare
  // equal to "".
  EXPECT_EQ(f->get("Main", "Password Owner"), "");
  EXPECT_EQ(f->get("Sales", "VAT Inclusive Rate (Sales Tax)"), "Y");       // kept
  EXPECT_EQ(f->get("Sales", "VAT Inclusive Rate (Sales Retail)"), "N");
  EXPECT_EQ(f->get("Custom", "Kept"), "yes");
  EXPECT_FALSE(f->has("Main", "Status"));  // taken as blanks in memory only
  // Twenty blanks stand for a missing key, whereas a new file, which has the key, loads an empty
  // string.
  EXPECT_EQ(c.XSTATUS, std::string(20, ' '));
  // The two names differ by one letter: this one holds the sales return rounding, the next the
  // sales rounding.
  EXPECT_EQ(c.XSRRETAILVAT, 2);
  EXPECT_EQ(c.XSRETAILVAT, 0);
  EXPECT_EQ(c.XSTAXCALC, "Y");
  // "abc" is not a number, so the size falls back to the default of 12.
  EXPECT_EQ(c.XPGSIZE, 12);
  EXPECT_EQ(c.XPLACE, "Surat");
  EXPECT_EQ(c.XCASHAC, "   12");
  EXPECT_EQ(c.XPASS1, stored);
  // An enciphered password gets its own result, so that a caller can tell it from a hash and
  // replace it; case still counts.
  EXPECT_EQ(checkPassword(c.XPASS1, "Secret", "QUIRK"), PasswordCheck::MatchLegacy);
  EXPECT_EQ(checkPassword(c.XPASS1, "secret", "QUIRK"), PasswordCheck::Wrong);
}

// Two processes update one file at once. Each update has to read, change and replace the file as
// one step; if both started from the same old text, the later rename would drop the other's key.
TEST(Params, ConcurrentWritersLoseNothingAndAHalfWriteLeavesTheOldFile) {
  AppFixture app;
  std::string path = app.file("PARAM001.INI");
  ASSERT_TRUE(updateSettingsFile(path, [](SettingsFile& f) { f.set("Main", "Place", "Surat"); }).ok());
  std::vector<pid_t> kids;
  for (int w = 0; w < 2; ++w) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // The child stops at its first failed update and reports it through its exit status, since a
      // failed expectation in a forked process would not reach the parent.
      bool ok = true;
      for (int i = 0; i < 40 && ok; ++i)
        ok = updateSettingsFile(path, [&](SettingsFile& f) {
               f.set("Main", "Writer " + std::to_string(w) + " key " + std::to_string(i), "v");
             }).ok();
      ::_exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  // Both children must have finished before the file is read, or the key count would depend on
  // timing.
  for (pid_t k : kids) {
    int st = 0;
    ::waitpid(k, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  auto f = readSettingsFile(path);
  ASSERT_TRUE(f.ok());
  // Two writers with 40 distinct keys each, plus the Place key set at the start: 2 * 40 + 1 = 81.
  // One lost update makes it smaller.
  EXPECT_EQ(f->sections().at("Main").size(), 81u);
  // A writer cut off before its rename leaves only a temporary file behind; the settings stay.
  std::string before = test::readFile(path);
  // The text breaks off in the middle of a key, as an interrupted write would, and sits beside the
  // real file under a temporary name.
  test::writeFile(path + ".99999.tmp", "#Do Not Change This File\r\n[Main]\r\nPl");
  auto again = readSettingsFile(path);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->get("Main", "Place"), "Surat");
  EXPECT_EQ(test::readFile(path), before);
}

TEST(Passwords, HashesCipherAndInstallSettings) {
  AppFixture app;
  for (const std::string& p : {std::string("Secret"), std::string("a b#c"), std::string("")}) {
    std::string c = CRYPT(p, "QUIRK");
    EXPECT_EQ(c.size(), p.size());
    // Applying the cipher twice with the same key gives the password back, so one function both
    // enciphers and deciphers.
    EXPECT_EQ(CRYPT(c, "QUIRK"), p);
    // The settings reader would split at "=" or ":", take ";" as a comment and "||" as a
    // continuation, so none of these may appear in a stored password.
    EXPECT_EQ(c.find_first_of(";=:|"), std::string::npos);
  }
  EXPECT_NE(CRYPT("Secret", "QUIRK"), CRYPT("Secret", "OTHER"));
  auto h = hashPassword("Tiger7");
  ASSERT_TRUE(h.ok());
  EXPECT_TRUE(isPasswordHash(*h));
  EXPECT_EQ(h->find("Tiger7"), std::string::npos);
  EXPECT_EQ(checkPassword(*h, "Tiger7", "QUIRK"), PasswordCheck::Match);
  EXPECT_EQ(checkPassword(*h, "tiger7", "QUIRK"), PasswordCheck::Wrong);
  // A stored password of blanks means an open level: whatever is typed, the result is Open and not
  // Match.
  EXPECT_EQ(checkPassword("          ", "anything", "QUIRK"), PasswordCheck::Open);
  // A hash survives the settings file's reader.
  SettingsFile f;
  f.set("Main", "Password Owner", *h);
  EXPECT_EQ(SettingsFile::parse(f.serialize()).get("Main", "Password Owner"), *h);
  // Installation settings: defaults, then a stored utilities password that is only a hash.
  InstallSettings s = loadInstallSettings(app.dir());
  EXPECT_EQ(s.cipherKey, "QUIRK");
  EXPECT_EQ(s.utilitiesPasswordHash, "");
  ASSERT_TRUE(setUtilitiesPassword(app.dir(), "util-pass").ok());
  std::string text = test::readFile(app.file("INSTALL.INI"));
  EXPECT_EQ(text.find("util-pass"), std::string::npos);
  // The settings are loaded again because s was read before the password was set.
  s = loadInstallSettings(app.dir());
  EXPECT_EQ(checkPassword(s.utilitiesPasswordHash, "util-pass", s.cipherKey), PasswordCheck::Match);
}
