/*
 * Makes and checks password values and reads the installation's own settings. checkPassword
 * decides by the stored text: empty, a hash for libsodium to verify, or else an older value that
 * CRYPT deciphers with the installation key. That key comes from loadInstallSettings and is passed
 * in by the caller. New passwords go through hashPassword only; CRYPT is used here just to read
 * old ones.
 */
#include "store/passwords.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/text.h"
#include "store/settings_file.h"

namespace bahi {

namespace {

// The characters CRYPT maps among: printable ASCII without the blank and the characters a
// settings file treats specially.
const std::string& alphabet() {
  // Holds 89 characters, the 94 from 33 to 126 less the five left out. CRYPT works with positions
  // in this string, so changing its contents or order would make older stored values
  // undecipherable.
  static const std::string a = [] {
    std::string s;
    for (int c = 33; c <= 126; ++c)
      if (!std::strchr("#;=:|", c)) s.push_back(static_cast<char>(c));
    return s;
  }();
  return a;
}

bool sodiumReady() {
  static std::once_flag once;
  static bool ok = false;
  // sodium_init gives 1 when the library was already started, so only a negative result is a
  // failure. The outcome is kept, and a failed start is not tried again.
  std::call_once(once, [] { ok = sodium_init() >= 0; });
  return ok;
}

}  // namespace

std::string CRYPT(const std::string& text, const std::string& key) {
  const std::string& a = alphabet();
  const int n = static_cast<int>(a.size());
  std::string out = text;
  std::string k = key.empty() ? std::string("QUIRK") : key;
  for (size_t i = 0; i < out.size(); ++i) {
    size_t at = a.find(out[i]);
    if (at == std::string::npos) continue;
    // c -> (s - c) mod n is its own inverse; s varies with the key and the position.
    int s = static_cast<unsigned char>(k[i % k.size()]) + static_cast<int>(i) * 7;
    // C++ keeps the sign in %, so n is added to bring the result into 0 to n-1. With s = 65 and
    // position 80, -15 becomes 74; enciphering again, 65 - 74 = -9 becomes 80, the start.
    int mapped = ((s - static_cast<int>(at)) % n + n) % n;
    out[i] = a[static_cast<size_t>(mapped)];
  }
  return out;
}

bool isPasswordHash(const std::string& stored) { return trimBoth(stored).rfind("$argon2", 0) == 0; }

Result<std::string> hashPassword(const std::string& password) {
  if (!sodiumReady()) return Status(Code::Io, "the password library could not start");
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return Status(Code::Io, "not enough memory to protect the password");
  return std::string(out);
}

PasswordCheck checkPassword(const std::string& storedRaw, const std::string& typed, const std::string& cipherKey) {
  std::string stored = trimBoth(storedRaw);
  if (stored.empty()) return PasswordCheck::Open;
  if (isPasswordHash(stored)) {
    // Without the library a hash cannot be checked, so the answer is Wrong and not Open.
    if (!sodiumReady()) return PasswordCheck::Wrong;
    return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0 ? PasswordCheck::Match
                                                                                     : PasswordCheck::Wrong;
  }
  // Only the deciphered text is trimmed. Blanks typed around the password count and make it Wrong.
  std::string plain = trimBoth(CRYPT(stored, cipherKey));
  return plain == typed ? PasswordCheck::MatchLegacy : PasswordCheck::Wrong;
}

InstallSettings loadInstallSettings(const std::string& workDir) {
  InstallSettings s;
  auto f = readSettingsFile(workDir + "/INSTALL.INI");
  if (f.ok()) {
    if (auto k = f->get("Install", "Cipher Key"); k && !k->empty()) s.cipherKey = *k;
    if (auto h = f->get("Install", "Utilities Password")) s.utilitiesPasswordHash = *h;
  }
  if (const char* k = std::getenv("BAHI_CIPHER_KEY"); k && *k) s.cipherKey = k;
  if (const char* h = std::getenv("BAHI_UTILITIES_PASSWORD_HASH"); h && *h) s.utilitiesPasswordHash = h;
  // Checked after both sources, so plain text from either the file or the environment is dropped
  // and leaves no utilities password.
  if (!isPasswordHash(s.utilitiesPasswordHash)) s.utilitiesPasswordHash.clear();
  return s;
}

Status setUtilitiesPassword(const std::string& workDir, const std::string& password) {
  BAHI_ASSIGN_OR_RETURN(std::string hash, hashPassword(password));
  return updateSettingsFile(workDir + "/INSTALL.INI",
                            [&](SettingsFile& f) { f.set("Install", "Utilities Password", hash); });
}

}  // namespace bahi
