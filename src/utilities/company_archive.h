// Whole-company file operations: the backup archive XCMPnnn.ZIP, its restore, deleting a company
// year or its index files.
//
// Each runs under the company lock (LOCK_ALL_FILES) or is refused with "File is Openend", so no
// other copy of the program reads or writes the company's files meanwhile. The archive holds
// exactly the company's own files (tables, memo file, settings file, save log; no index files) by
// plain upper-case name. A backup is written under a temporary name, read back whole and only then
// renamed over the older archive. A restore accepts an archive only when every member is a plain
// name of the chosen company's file set, a regular file, unencrypted and whole; it extracts into a
// private folder first, then moves the files into place under the lock and removes the company's
// index files, so that the next opening rebuilds them from the restored tables.
//
// The failures come back as a Status whose message is what the user is shown: the fixed text of
// the utility first, the reason on the lines after it (lines separated by ";").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/status.h"

namespace bahi::utilities {

inline constexpr const char* kFileIsOpen = "File is Openend";
inline constexpr const char* kFailedToBackup = "Failed To Backup";
inline constexpr const char* kDestinationNotWritable = "Destination Not Available For Writing !";
inline constexpr const char* kBackupOverOn = "Back-Up Operation is Over on ";
inline constexpr const char* kBackupNotAvailable = "Back-up is not available in Given Path";
inline constexpr const char* kRestoreOver = "Restore Operation is Over !";
inline constexpr const char* kRestoreFailed = "Restore Operation Failed !";
inline constexpr const char* kCompanyDeleted = "The Specifiled Year of the Company has been Deleted !";
inline constexpr const char* kIndexDeleted = "Indexed Files has been Deleted !";

// "XCMP" + the code in three digits + ".ZIP".
std::string archiveName(int code);

// GET_DBFILES: the company's files a backup holds, as named in the working directory: every table,
// the memo file, the settings file and the save log that exist. GET_INDFILES: its index files
// (.CDX, and .NTX of its table prefixes).
std::vector<std::string> GET_DBFILES(int code);
std::vector<std::string> GET_INDFILES(int code);
// The member name an archive of the company may hold for `name` (its upper-case form), or "" when
// it is none of the company's files or not a plain file name.
std::string companyMemberName(const std::string& name, int code);

// Writes the archive of the named files of `dir` to archivePath: under a temporary name beside
// it, read back whole (every member's check sum), synced, then renamed into place. On failure the
// file at archivePath is left as it was.
Status writeArchive(const std::string& dir, const std::vector<std::string>& names, const std::string& archivePath);
// Reads every member of the archive and checks its check sum and size.
Status testArchive(const std::string& archivePath);
// The members of a company archive, checked (see above) without extracting anything.
Result<std::vector<std::string>> companyArchiveMembers(const std::string& archivePath, int code);
// Checks the archive as companyArchiveMembers does, then extracts it into the folder `into`
// (which must hold none of its names); every file is synced. Returns the member names.
Result<std::vector<std::string>> extractCompanyArchive(const std::string& archivePath, int code, const std::string& into);

// Info-ZIP's programs for the second backup and restore, by absolute path.
inline constexpr const char* kZipProgram = "/usr/bin/zip";
inline constexpr const char* kUnzipProgram = "/usr/bin/unzip";
// Runs a program with the argument vector (argv[0] its absolute path; never through a shell), its
// input and output on /dev/null; returns its exit status.
Result<int> runProgram(const std::vector<std::string>& argv);

// A company list entry.
struct CompanyEntry {
  int code = 0;
  std::string name;
  Date from, to;
};
// The entries of the company list COFILE.DBF of `dir` in record order (NotFound, "Cofile.Dbf is not
// in given Path", when the folder has none).
Result<std::vector<CompanyEntry>> readCompanyList(const std::string& dir);
// The entry of the code in the company list COFILE.DBF of `dir`; NotFound when none.
Result<CompanyEntry> readCompanyEntry(const std::string& dir, int code);

// BKUP_COMP's first step: under the company lock writes XCMPnnn.ZIP of GET_DBFILES in the working
// directory. Failures: kFileIsOpen (Code::Locked), kFailedToBackup (the older archive stays).
Status writeCompanyArchive(int code);
// BKUP_COMP's second step: copies the archive and COFILE.DBF to targetDir (made when missing), each
// under a temporary name, then renamed; nothing is copied when targetDir is the working directory.
// Failure: kDestinationNotWritable (the archive stays in the working directory).
Status copyArchiveTo(int code, const std::string& targetDir);
// Both steps; returns the folder the archive is in.
Result<std::string> backupCompany(int code, const std::string& targetDir = "");

// Which program extracts a restore: the built-in ZIP code, or Info-ZIP's unzip (/usr/bin/unzip,
// run with an argument vector) for the second restore. The members are checked by the built-in
// code either way.
enum class Extractor { Builtin, InfoZip };
// REST_COMP without its screen: restores the company from XCMPnnn.ZIP in sourceDir. When the
// working directory's company list has no entry of the code, the entry comes from the COFILE.DBF
// beside the archive. Failures: kBackupNotAvailable (Code::NotFound), kFileIsOpen (Code::Locked),
// kRestoreFailed with the reason (nothing in the working directory changed).
Status restoreCompany(int code, const std::string& sourceDir, Extractor extractor = Extractor::Builtin);
// The special restore's work: the archive of sourceCode in sourceDir (from another installation)
// restored as company targetCode, every file renamed to the target's code; addEntry, when given,
// is added to the company list. Failures as restoreCompany.
Status restoreCompanyAs(int sourceCode, const std::string& sourceDir, int targetCode,
                        const std::optional<CompanyEntry>& addEntry);
// DEL_COMP's erasing, under the company lock: the company's own files (tables, indexes, memo,
// settings, save log, upgrade copies), nothing else.
Status deleteCompanyFiles(int code);
// DEL_INDX, under the company lock.
Status deleteIndexFiles(int code);
// Removes the code's entry from the company list (held exclusively, its tags rebuilt, packed);
// Code::Locked when another user has the list open: the entry stays.
Status removeFromCompanyList(int code);

}  // namespace bahi::utilities
