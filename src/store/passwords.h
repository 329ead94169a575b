// Passwords: how they are kept and checked, and the installation's own settings.
//
// Sign-in and utilities passwords are stored as salted one-way hashes (libsodium's password
// hashing, in its "$argon2id$..." text form). Settings files written by earlier versions hold the
// passwords enciphered with CRYPT and the installation key instead: such a value still verifies,
// and the caller then replaces it by a hash. An empty stored value means "no password".
#pragma once

#include <optional>
#include <string>

#include "base/status.h"

namespace bahi {

// CRYPT: the symmetric, length-preserving keyed text cipher of stored passwords. Enciphering twice
// with the same key gives the text back. Characters that a settings file treats specially ("#",
// ";", "=", ":", "|"), blanks and control characters are left as they are, and so are never
// produced.
std::string CRYPT(const std::string& text, const std::string& key);

bool isPasswordHash(const std::string& stored);
// A new salted hash of the password (slow by design).
Result<std::string> hashPassword(const std::string& password);

enum class PasswordCheck { Open, Match, MatchLegacy, Wrong };
// Checks a typed password against a stored value: Open when nothing is stored, Match against a
// hash, MatchLegacy against an old enciphered value (to be replaced by a hash), Wrong otherwise.
// Passwords are case-sensitive; the stored value's surrounding blanks do not count.
PasswordCheck checkPassword(const std::string& stored, const std::string& typed, const std::string& cipherKey);

// The installation settings: the password cipher key and the utilities password. They live in
// INSTALL.INI in the working directory, section [Install]: "Cipher Key" (default QUIRK) and
// "Utilities Password" (a hash; none by default, and then the utilities refuse every password).
// The environment variables BAHI_CIPHER_KEY and BAHI_UTILITIES_PASSWORD_HASH override the file.
struct InstallSettings {
  std::string cipherKey = "QUIRK";
  std::string utilitiesPasswordHash;
};
InstallSettings loadInstallSettings(const std::string& workDir);
// Stores a new utilities password (as a hash) in INSTALL.INI.
Status setUtilitiesPassword(const std::string& workDir, const std::string& password);

}  // namespace bahi
