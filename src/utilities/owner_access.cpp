/*
 * Lets a whole-company utility go ahead only for the company's Owner. The stored password comes
 * from the company's settings file, and checkPassword compares it with what was typed, using the
 * installation's cipher key. ASK_OWNER puts a screen loop around that comparison, and a company
 * without a stored password passes at once.
 */
#include "utilities/owner_access.h"

#include <unistd.h>

#include <algorithm>

#include "base/text.h"
#include "console/toolkit.h"
#include "session/session.h"
#include "shell/selection.h"
#include "store/params.h"
#include "store/passwords.h"
#include "store/settings_file.h"
#include "ui/messages.h"

namespace bahi::utilities {

using namespace console;

Result<std::string> storedOwnerPassword(int code) {
  const std::string path = paramFilePath(code);
  // A missing file is told apart before reading, so that it counts as "no password" while a read
  // error still reaches the caller.
  if (::access(path.c_str(), F_OK) != 0) return std::string();
  BAHI_ASSIGN_OR_RETURN(SettingsFile f, readSettingsFile(path));
  return trimBoth(f.get("Main", "Password Owner").value_or(""));
}

Result<bool> ownerPasswordMatches(int code, const std::string& typed) {
  BAHI_ASSIGN_OR_RETURN(std::string stored, storedOwnerPassword(code));
  if (stored.empty()) return true;
  const InstallSettings install = loadInstallSettings(S().dir());
  return checkPassword(stored, typed, install.cipherKey) != PasswordCheck::Wrong;
}

bool ASK_OWNER(int code) {
  auto& con = S().con();
  auto stored = storedOwnerPassword(code);
  if (!stored.ok()) {
    ALERT(con, "Settings Cannot Be Read;" + stored.status().message());
    return false;
  }
  if (stored->empty()) return true;
  SavedRegion all = con.SAVESCREEN();
  std::string oldColour = con.SETCOLOR("+W/BG");
  const std::string wrong = "Invalid aPassWord........Try again";
  bool ok = false;
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    con.DISPBOX(14, 1, 24, 30, cp437::B_DOUBLE_FILL);
    con.SAY(14, 3, " Select Status ");
    con.DISPBOX(15, 6, 21, 24, cp437::B_SINGLE_FILL);
    ATPROMPT(con, 20, 7, " 3. Owner      ");
    if (MENUTO(con, 1) == 0) break;
    std::string typed, shown(10, ' ');
    GetList form(con);
    con.SAY(23, 3, "Enter PassWord :");
    // The field shows `shown`, not `typed`: twelve letters typed appear as ten asterisks, yet all
    // twelve are compared.
    form.get(23, 20, [&] { return console::Value(shown); },
             [&](const console::Value& v) {
               typed = v.str();
               shown = std::string(std::min<size_t>(typed.size(), 10), '*');
               shown.resize(10, ' ');
             },
             "")
        .reader(GETPASSWORD);
    READMODAL(form);
    if (con.LASTKEY() == K_ESC) break;
    auto match = ownerPasswordMatches(code, typed);
    if (match.ok() && *match) {
      ok = true;
      break;
    }
    con.TONE(246.9, 3);
    con.SAY(24, 32, wrong, {}, ui::kMessageColour);
  }
  // Each way out of the loop (match, Esc, third failure) comes through here, so colour and screen
  // are put back.
  con.SETCOLOR(oldColour);
  con.RESTSCREEN(all);
  return ok;
}

}  // namespace bahi::utilities
