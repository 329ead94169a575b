/*
 * Runs the utilities menu: backup, restore, deletion of a company or its indexes, and the special
 * restore that brings in a company from another company list. UTILITY loops over the menu; most
 * choices go through company selection to PROC_COMP, which asks for the Owner password and then
 * calls the utility. The special restore has its own password and picks its company itself.
 * Directories come from GET_PATH or askDirectory, and the outcome of the file work is told in an
 * alert box. Archive writing, restoring and deleting are left to the company archive functions,
 * except in the second backup, which runs the external zip and unzip programs here.
 */
#include "utilities/utilities_screen.h"

#include <mntent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>

#include "base/text.h"
#include "console/toolkit.h"
#include "session/session.h"
#include "shell/selection.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "store/passwords.h"
#include "ui/browse_helpers.h"
#include "ui/messages.h"
#include "utilities/company_archive.h"
#include "utilities/owner_access.h"

namespace bahi::utilities {

using namespace console;

namespace {

constexpr const char* kOthers = "  Others";

void centre(int row, const std::string& text) {
  // A text too wide for the 80 columns starts at column 0 instead of a negative one.
  S().con().SAY(row, std::max(0, ui::CENTRE_STR(text, 80)), text);
}

// The frame of a company-level utility: author, company, year and the utility's title.
void companyBanner(const std::string& title) {
  auto& con = S().con();
  const TCompany& c = S().OCOMPANY;
  con.SETCOLOR("+W/BR");
  con.CLS();
  centre(1, c.XAUTHOR);
  centre(4, c.XCONAME);
  centre(5, "F.Y. : " + std::to_string(c.XFYFROM.year()) + "-" + std::to_string(c.XFYTO.year()));
  centre(7, title);
}

// The utilities banner of the start menu's screens.
void utilitiesBanner() {
  auto& con = S().con();
  con.SETCOLOR("+W/BR");
  con.CLS();
  con.DISPBOX(1, 0, 24, 79, 2);
  con.DISPBOX(0, 22, 3, 58, 2);
  // The box spans columns 22 to 58, which leaves 35 positions between its sides.
  con.SAY(1, 23, S().OCOMPANY.XAUTHOR.substr(0, 35));
  con.SAY(2, 34, "UTILITIES");
}

void tell(const std::string& message) { ALERT(S().con(), message); }

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return in ? s.str() : std::string("\x01unreadable");
}

// The order of the tests decides: an ext4 disk mounted under /media/ is "Removable", because the
// directory is looked at before the disk types. An empty result means the mount is not offered at
// all.
std::string kindOf(const std::string& type, const std::string& dir) {
  static const std::set<std::string> remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p"};
  static const std::set<std::string> cd = {"iso9660", "udf"};
  static const std::set<std::string> ram = {"tmpfs", "ramfs"};
  static const std::set<std::string> removable = {"vfat", "exfat", "msdos", "fuseblk"};
  static const std::set<std::string> disk = {"ext2", "ext3", "ext4", "xfs", "btrfs", "zfs", "f2fs", "jfs", "reiserfs",
                                             "ntfs", "ntfs3", "overlay"};
  if (remote.count(type)) return "Remote";
  if (cd.count(type)) return "CD";
  if (ram.count(type)) return "Ram Disk";
  if (removable.count(type) || dir.rfind("/media/", 0) == 0 || dir.rfind("/run/media/", 0) == 0) return "Removable";
  if (disk.count(type)) return "Hard Disk";
  return "";
}

// sub under base (an absolute sub stands for itself only when base is the root or the working
// directory's reading of "  Others").
std::string joinDir(const std::string& base, const std::string& sub) {
  if (sub.empty()) return base;
  const std::filesystem::path p(sub);
  // With another base the leading slash is dropped, so "/backup" under /mnt/data becomes
  // /mnt/data/backup and stays on the chosen drive.
  if (p.is_absolute() && base == S().dir()) return p.lexically_normal().string();
  return (std::filesystem::path(base) / p.relative_path()).lexically_normal().string();
}

// The directory field: 40 positions, blank-padded.
std::string askDirectory(int row, int col, const std::string& label, std::string initial, bool mustHaveText) {
  auto& con = S().con();
  // Also cuts a longer proposal to the 40 positions of the field.
  initial.resize(40, ' ');
  while (true) {
    std::string typed = initial;
    GetList form(con);
    con.SAY(row, col, label);
    form.get(row, col + static_cast<int>(label.size()), typed, std::string(40, 'X'));
    READMODAL(form);
    // Esc is returned as the escape character, since an empty text is a valid answer when
    // mustHaveText is false. Callers must test for it before using the result as a path.
    if (con.LASTKEY() == K_ESC) return std::string(1, '\x1b');
    const std::string t = trimBoth(typed);
    if (t.empty() && mustHaveText) continue;
    return t;
  }
}

// Runs a program of the second backup; its failure is told.
bool runArchiver(const std::vector<std::string>& argv, const std::string& what) {
  // Two kinds of failure are told apart: the program could not be run, or it ran and ended with a
  // status other than 0.
  auto rc = runProgram(argv);
  if (!rc.ok()) {
    tell(what + ";" + rc.status().message());
    return false;
  }
  if (*rc != 0) {
    tell(what + ";" + argv.front() + " ended with status " + std::to_string(*rc));
    return false;
  }
  return true;
}

// The entries of a company list as "name  dd/mm/yyyy To dd/mm/yyyy"; the chosen position or 0.
int pickEntry(const std::vector<CompanyEntry>& entries) {
  auto& con = S().con();
  ScreenState keep(con, 5, 10, 21, 70);
  con.SETCOLOR("N/W");
  con.DISPBOX(5, 10, 21, 70, 1);
  Browse b = ui::ABROWSENEW();
  b.setBounds(6, 11, 20, 69);
  b.setColourSpec("N/W,W/N");
  auto cargo = ui::arrayCargo(b);
  for (const auto& e : entries)
    cargo->rows.push_back({console::Value(padRight(e.name, 32) + " " + e.from.dmy() + " To " + e.to.dmy())});
  b.addColumn(TBCOLUMNNEW("", ui::arrayColumn(cargo, 1)).width(58));
  b.goTop();
  while (true) {
    b.forceStable();
    int key = con.INKEY(0);
    // Keys that STDMETH handles stop here; only the rest are tried as Esc, Enter or a letter.
    if (ui::STDMETH(b, key)) continue;
    if (key == K_ESC) return 0;
    // The position counts from 1, so an empty list can return 0, the same answer as Esc.
    if (key == K_ENTER) return cargo->rows.empty() ? 0 : static_cast<int>(cargo->index);
    if (key >= 32 && key <= 122) {
      // Type-ahead: the first entry whose name begins with the letter typed.
      const char want = upperChar(static_cast<char>(key));
      // The search starts at the top each time, so typing the same letter again stays on the same
      // entry. The loop index counts from 0 and the browse position from 1, hence i + 1.
      for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].name.empty() && upperChar(entries[i].name[0]) == want) {
          cargo->index = i + 1;
          b.refreshAll();
          break;
        }
    }
  }
}

}  // namespace

// Lists the mounted file systems a directory can be chosen on, as pairs of mount point and kind,
// in the order of the mount table.
std::vector<std::pair<std::string, std::string>> ADRIVES() {
  std::vector<std::pair<std::string, std::string>> out;
  std::set<std::string> seen;
  if (FILE* f = ::setmntent("/proc/self/mounts", "r")) {
    while (mntent* m = ::getmntent(f)) {
      const std::string dir = m->mnt_dir, type = m->mnt_type;
      const std::string kind = kindOf(type, dir);
      // A mount point is noted as seen only once its kind is known, so an unknown type does not
      // hide a later usable mount on the same directory.
      if (kind.empty() || !seen.insert(dir).second) continue;
      // Execute permission on a directory is what allows going into it, so mounts this user cannot
      // enter are left out.
      if (::access(dir.c_str(), X_OK) != 0) continue;
      out.emplace_back(dir, kind);
    }
    ::endmntent(f);
  }
  return out;
}

// Returns the chosen directory, or an empty string when Esc is pressed at the list or at the
// directory field; callers take empty as giving up.
std::string GET_PATH(bool forBackup) {
  auto& con = S().con();
  const auto drives = ADRIVES();
  std::vector<std::string> items;
  for (const auto& [dir, kind] : drives) items.push_back(dir + " " + kind);
  items.push_back(kOthers);
  // The list is never empty here, because the "Others" item has just been added.
  std::string chosen = items.front();
  GetList form(con);
  // A mount point is longer than a drive letter: the list reaches the right of the screen.
  form.listBox(10, 37, chosen, items, "Select Drive  :", 22, 78,
               "+W/BR, +W/BR, +W/BR, +W/G, +W/BR, +W/BR, +R/W, +W/BR");
  READMODAL(form);
  if (con.LASTKEY() == K_ESC) return "";
  std::string base;
  // "Others" starts out as removable and keeps an empty base, so no directory is proposed for it.
  bool removable = chosen == kOthers;
  for (size_t i = 0; i < drives.size(); ++i)
    if (items[i] == chosen) {
      base = drives[i].first;
      removable = drives[i].second == "Removable";
    }
  // The working directory is proposed on the disk that holds it.
  std::string proposed;
  if (!removable && !base.empty()) {
    const std::string here = std::filesystem::absolute(S().dir()).lexically_normal().string();
    // With the working directory /home/u/books, the base /home proposes "u/books", while /mnt
    // yields "../home/u/books" and so proposes nothing. A result of "." means the mount point
    // itself and leaves the field blank.
    const std::string rel = std::filesystem::path(here).lexically_relative(base).string();
    if (!rel.empty() && rel.rfind("..", 0) != 0) proposed = rel == "." ? "" : rel;
  }
  // On a listed drive a blank answer means its top directory; "Others" has no such base, so a text
  // is required.
  const std::string typed = askDirectory(12, 20, "Directory Name : ", proposed, chosen == kOthers);
  if (typed == "\x1b") return "";
  // A typed path that is not absolute is taken from the working directory.
  (void)forBackup;  // a backup makes the folder when it copies; a restore only looks in it
  return chosen == kOthers ? joinDir(S().dir(), typed) : joinDir(base, typed);
}

int GET_UTIL() {
  auto& con = S().con();
  utilitiesBanner();
  con.SETCOLOR("+W/BR,N/W");
  con.DISPBOX(5, 27, 23, 49, 1);
  const char* prompts[] = {"1. Backup           ", "2. Restore          ", "3. Delete           ",
                           "4. Delete Index.    ", "5. Restore Special. ", "6. Format Floppy    ",
                           "7. Backup - II      ", "8. Restore - II     ", "X. Exit             "};
  // Nine prompts on every second row, 6 to 22, fill the box that ends at row 23.
  for (int i = 0; i < 9; ++i) ATPROMPT(con, 6 + 2 * i, 29, prompts[i]);
  const int choice = MENUTO(con, 1);
  // The Exit item is the ninth, so it gives 0 just as leaving the menu without a choice does.
  return choice >= 1 && choice <= 8 ? choice : 0;
}

bool utilitiesPasswordMatches(const std::string& typed) {
  const InstallSettings install = loadInstallSettings(S().dir());
  if (install.utilitiesPasswordHash.empty()) return false;  // none set: every entry is refused
  return checkPassword(install.utilitiesPasswordHash, trimBoth(typed), install.cipherKey) != PasswordCheck::Wrong;
}

// Stays in the menu until Exit or until no company is chosen. Choices 5 and 6 are dealt with
// before the company selection, as neither works on a company picked there.
void UTILITY() {
  auto& con = S().con();
  ScreenState keep(con);
  while (true) {
    const int choice = GET_UTIL();
    if (choice == 0) return;
    if (choice == 6) {
      FLPY_FRMT();
      continue;
    }
    if (choice == 5) {
      std::string typed, shown(5, ' ');
      GetList form(con);
      con.SETCOLOR("+W/BR");
      con.SAY(16, 55, "Password : ");
      // As in the Owner's box, the field displays asterisks, at most five, while the full text is
      // kept in `typed`.
      form.get(16, 66, [&] { return console::Value(shown); },
               [&](const console::Value& v) {
                 typed = v.str();
                 shown = std::string(std::min<size_t>(typed.size(), 5), '*');
                 shown.resize(5, ' ');
               },
               "")
          .reader(GETPASSWORD);
      READMODAL(form);
      // Esc at this password goes back to the menu, whereas giving up the company selection below
      // leaves the utilities.
      if (con.LASTKEY() == K_ESC) continue;
      if (utilitiesPasswordMatches(typed)) CRET_CODE();
      else tell("Invalid Password");
      continue;
    }
    const int code = GET_COMP(CompanyListFor::Utilities);
    if (code == 0) return;
    PROC_COMP(code, choice);
  }
}

void PROC_COMP(int code, int choice) {
  if (code == 0) return;
  // The Owner is asked once here for all the utilities in the switch; the functions called do not
  // ask again, so a new caller of them must do so itself.
  if (!ASK_OWNER(code)) return;
  switch (choice) {
    case 1: BKUP_COMP(code); break;
    case 2: REST_COMP(code); break;
    case 3: DEL_COMP(code); break;
    case 4: DEL_INDX(code); break;
    case 7: BKUP2_COMP(code); break;
    case 8: REST2_COMP(code); break;
    default: break;
  }
}

void BKUP_COMP(int code) {
  companyBanner("BACK-UP");
  ui::DISP_MESG("Writing The Back-up ...");
  S().con().refresh();
  // The archive is written before a destination is asked for, so giving up at the directory skips
  // only the copying.
  Status written = writeCompanyArchive(code);
  ui::DISP_MESG("");
  if (!written.ok()) {
    tell(written.message());
    return;
  }
  const std::string target = GET_PATH(true);
  if (target.empty()) return;
  Status copied = copyArchiveTo(code, target);
  if (!copied.ok()) {
    tell(copied.message());
    return;
  }
  tell(kBackupOverOn + target);
}

void REST_COMP(int code) {
  companyBanner("RESTORE");
  const std::string source = GET_PATH(false);
  if (source.empty()) return;
  ui::DISP_MESG("Restoring ...");
  S().con().refresh();
  Status st = restoreCompany(code, source);
  ui::DISP_MESG("");
  tell(st.ok() ? std::string(kRestoreOver) : st.message());
}

void DEL_COMP(int code) {
  auto& con = S().con();
  companyBanner("DELETE COMPANY");
  // ALERT returns the position of the answer, so only 2 ("Yes") goes on; "No" and Esc both stop.
  if (ALERT(con, "Do You Want To Delete Company", {"No", "Yes"}) != 2) return;
  if (ALERT(con, "Are You Sure To Delete ?", {"No", "Yes"}) != 2) return;
  Status st = deleteCompanyFiles(code);
  if (!st.ok()) {
    tell(st.message());
    return;
  }
  tell(kCompanyDeleted);
  // Reached only after the files are deleted. Any answer but "Yes" keeps the company in the list,
  // where it can still be chosen for a restore.
  if (ALERT(con, "Want To Remove Name From Menu ?;If Yes, Data Cannot Be Restored", {"No", "Yes"}) != 2) return;
  if (Status removed = removeFromCompanyList(code); !removed.ok()) tell(removed.message());
}

void DEL_INDX(int code) {
  companyBanner("DELETE INDEX-FILE");
  Status st = deleteIndexFiles(code);
  tell(st.ok() ? std::string(kIndexDeleted) : st.message());
}

void FLPY_FRMT() {
  auto& con = S().con();
  std::string old = con.SETCOLOR("N/W");
  const int drive = ALERT(con, "Select Drive", {"Drive A", "Drive B"});
  con.SETCOLOR(old);
  // Nothing is ever formatted: there are no floppy drives to format, and formatting a device is
  // not this program's business.
  if (drive != 0) tell("Error in Formatting Disk !!");
}

void BKUP2_COMP(int code) {
  if (code == 0) return;
  auto& con = S().con();
  const TCompany& c = S().OCOMPANY;
  companyBanner("BACK-UP");
  con.SAY(4, 10, c.XCONAME);
  con.SAY(5, 10, "F.Y. : " + std::to_string(c.XFYFROM.year()) + " - " + std::to_string(c.XFYTO.year()));
  const std::string typed = askDirectory(19, 2, "       Enter Directory Name   : ", "", true);
  if (typed == "\x1b") return;
  // Made absolute so that the archive paths handed to the external programs do not depend on a
  // working directory.
  const std::string target = std::filesystem::absolute(joinDir(S().dir(), typed)).lexically_normal().string();
  std::error_code ec;
  // A folder that already exists is not an error here; `ec` is set only when the path cannot be
  // made or is not a directory.
  std::filesystem::create_directories(target, ec);
  if (ec) {
    tell(std::string(kDestinationNotWritable) + ";" + ec.message());
    return;
  }
  // Held while zip reads the tables and unzip tests the result, so that the files cannot change
  // under them; it is let go once the company's files are no longer read.
  auto lock = LOCK_ALL_FILES(code, false);
  if (!lock) {
    tell(kFileIsOpen);
    return;
  }
  // The tables, the memo file, the settings and the save log: a back-up without the narrations
  // or the settings could not be used.
  const std::string archive = (std::filesystem::path(target) / archiveName(code)).string();
  // Built under a temporary name in the target folder itself, so the rename stays on one file
  // system and an earlier backup is replaced only by an archive that passed its test.
  const std::string temporary = (std::filesystem::path(target) / ("." + archiveName(code) + ".new.zip")).string();
  // zip adds to an archive that already exists, so a leftover from an interrupted run has to go
  // first.
  std::filesystem::remove(temporary, ec);
  // -j stores bare file names without the directories of the absolute paths added below, and -X
  // leaves out extra file attributes.
  std::vector<std::string> argv = {kZipProgram, "-q", "-j", "-X", temporary};
  for (const auto& n : GET_DBFILES(code)) argv.push_back(std::filesystem::absolute(S().path(n)).string());
  // The test with unzip runs only if zip ended with status 0.
  bool ok = runArchiver(argv, kFailedToBackup) && runArchiver({kUnzipProgram, "-tqq", temporary}, kFailedToBackup);
  lock.reset();
  if (ok) {
    std::filesystem::rename(temporary, archive, ec);
    if (ec) {
      tell(std::string(kFailedToBackup) + ";" + ec.message());
      ok = false;
    }
  }
  if (!ok) {
    // Covers a failed zip, test or rename alike; the error of this removal itself is not reported.
    std::filesystem::remove(temporary, ec);
    return;
  }
  // The company list beside it, compared after copying.
  const std::string list = S().path("COFILE.DBF"), copy = (std::filesystem::path(target) / "COFILE.DBF").string();
  std::filesystem::copy_file(list, copy, std::filesystem::copy_options::overwrite_existing, ec);
  // By now the archive is already in place, so a failure here leaves it there but withholds the
  // message that the backup is over.
  if (ec || readWhole(list) != readWhole(copy)) {
    tell(kDestinationNotWritable);
    return;
  }
  tell(kBackupOverOn + target);
}

void REST2_COMP(int code) {
  auto& con = S().con();
  companyBanner("RESTORE");
  const std::string source = GET_PATH(false);
  if (source.empty()) return;
  // Same restore as REST_COMP, but with the Info-ZIP extractor named explicitly.
  Status st = restoreCompany(code, source, Extractor::InfoZip);
  tell(st.ok() ? std::string(kRestoreOver) : st.message());
  std::string old = con.SETCOLOR("+R/W");
  con.SAY(24, 10, "Press Any Key to Continue.................");
  con.SETCOLOR(old);
  con.INKEY(0);
}

// Restores a company chosen from the company list found in another directory, either over the same
// company here or under a free code. The local list is made ready and read first, so trouble with
// it shows before any path is asked.
void CRET_CODE() {
  auto& con = S().con();
  utilitiesBanner();
  if (Status st = ensureCompanyList(); !st.ok()) {
    tell("Company List Cannot Be Opened;" + st.message());
    return;
  }
  // A Locked result is let pass, and the list is read without its tags having been rebuilt; other
  // failures end the restore.
  if (Status tags = rebuildCompanyListTags(); !tags.ok() && tags.code() != Code::Locked) {
    tell("Company List Cannot Be Opened;" + tags.message());
    return;
  }
  auto local = readCompanyList(S().dir());
  if (!local.ok()) {
    tell("Company List Cannot Be Opened;" + local.status().message());
    return;
  }
  const std::string source = GET_PATH(false);
  if (source.empty()) return;
  auto theirs = readCompanyList(source);
  if (!theirs.ok()) {
    tell("Cofile.Dbf is not in given Path");
    return;
  }
  const int picked = pickEntry(*theirs);
  if (picked == 0) return;
  const CompanyEntry chosen = (*theirs)[static_cast<size_t>(picked - 1)];

  int target = 0;
  bool overwrite = false;
  for (const auto& e : *local)
    if (e.name == chosen.name && e.from == chosen.from && e.to == chosen.to) {
      if (ALERT(con, "This Company Already Exist, OverWrite?", {"No", "Yes"}) != 2) return;
      target = e.code;
      overwrite = true;
      break;
    }
  if (!overwrite) {
    // A code counts as used if it is in the list or if files exist under it, so files without a
    // list entry are not overwritten. Code 7 is kept when free; otherwise the next free code is
    // taken.
    const bool used = std::any_of(local->begin(), local->end(), [&](const CompanyEntry& e) { return e.code == chosen.code; }) ||
                      companyFilesExist(chosen.code);
    if (!used) {
      target = chosen.code;
    } else {
      auto next = nextCompanyCode();
      // A code of 0 means that none is left, which gets its own message apart from a read failure.
      if (!next.ok() || *next == 0) {
        tell(next.ok() ? std::string(kNoMoreCompanyCodes) : next.status().message());
        return;
      }
      target = *next;
    }
  }
  std::optional<CompanyEntry> entry;
  // A list entry is handed over only for a newly added company; when overwriting, the existing
  // entry already has the same name and dates.
  if (!overwrite) entry = CompanyEntry{target, chosen.name, chosen.from, chosen.to};
  Status st = restoreCompanyAs(chosen.code, source, target, entry);
  tell(st.ok() ? std::string(kRestoreOver) : st.message());
  ignoreFailure(S().ws().DBCLOSEALL(), "only the company list was read");
}

void installUtilities(Session& session) {
  // The lambda captures nothing, so the hook does not hold on to `session`; the utilities take the
  // current session from S() when they run.
  session.hooks().utilities = [] { UTILITY(); };
}

}  // namespace bahi::utilities
