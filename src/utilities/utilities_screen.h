// The utilities screen of the start menu and its eight functions on whole companies: backup,
// restore, delete, delete index, the special restore from another installation, floppy
// formatting, and the second backup and restore with Info-ZIP's zip and unzip.
//
// Every company-level function first asks the chosen company's Owner password (ASK_OWNER) and
// then works under the company lock, or is refused with "File is Openend".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bahi {
class Session;
}

namespace bahi::utilities {

// UTILITY: the utilities loop (start menu choice 2).
void UTILITY();
// GET_UTIL: draws the utilities screen; the choice 1 to 8, or 0 for "X. Exit" or Esc.
int GET_UTIL();
// PROC_COMP: asks the company's Owner password, then runs choice 1 to 4, 7 or 8 for the code.
void PROC_COMP(int code, int choice);

void BKUP_COMP(int code);
void REST_COMP(int code);
void DEL_COMP(int code);
void DEL_INDX(int code);
void BKUP2_COMP(int code);
void REST2_COMP(int code);
void FLPY_FRMT();
void CRET_CODE();

// ADRIVES: the places a backup can go: the mounted file systems that hold files (mount point,
// kind: "Hard Disk", "Removable", "Remote", "CD", "Ram Disk" or "Unknown").
std::vector<std::pair<std::string, std::string>> ADRIVES();
// GET_PATH: the place chooser (the drive list with "  Others" for a typed path, then the
// directory); the chosen folder, or "" on Esc.
std::string GET_PATH(bool forBackup);

// The special restore asks for the utilities password of the installation.
bool utilitiesPasswordMatches(const std::string& typed);

// Sets the start menu's utilities hook of the session to UTILITY.
void installUtilities(Session& session);

}  // namespace bahi::utilities
