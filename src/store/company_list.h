// The company list COFILE.DBF: adding a company (a new business or a new year of one).
#pragma once

#include <string>

#include "base/date.h"
#include "base/status.h"

namespace bahi {

// The company list COFILE.DBF, created empty with its tags when the working directory has none
// (`made`, when given, tells whether it was made now: the folder is a new one).
Status ensureCompanyList(bool* made = nullptr);
// Builds the company list's tags anew when nobody else has the list open (the exclusive open is
// kept throughout, so nobody slips in half-way); Code::Locked, and nothing changed, when somebody
// has it open.
Status rebuildCompanyListTags();

// Takes the next free company code and appends its entry to the company list, both under one
// lock on the list, so that two users adding companies at once get two codes. Codes whose files
// already exist in the working directory (copied in by hand, or left by a restore) are skipped;
// past 999 the list is full and nothing is written. Returns the new code.
Result<int> addCompanyEntry(const std::string& name, Date from, Date to);
// The code addCompanyEntry would give now (another user may take it first); 0 when the list is
// full, so that a new company can be refused before its form is filled.
Result<int> nextCompanyCode();
// The settings file's name holds the code in three digits.
inline constexpr int kLastCompanyCode = 999;
inline constexpr const char* kNoMoreCompanyCodes = "No More Company Codes Available (the last is 999)";

// addCompanyEntry, then the company's files: every table, the group template, the settings file.
// The company context is set to the new company (XCMPCODE, XCONAME, XFYFROM, XFYTO).
Result<int> createCompany(const std::string& name, Date from, Date to);

// Sets the company context (code, name, year) from the list's entry of the code, without asking
// anything: for batch tools that name the company. NotFound when the list has no such code.
Status selectCompany(int code);

// Whether any file of the company code exists in the working directory.
bool companyFilesExist(int code);

}  // namespace bahi
