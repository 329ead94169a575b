// The company settings file PARAMnnn.INI and the company context loaded from it.
#pragma once

#include <string>

#include "base/status.h"
#include "session/company.h"
#include "store/settings_file.h"

namespace bahi {

// "PARAM" + the company code in three digits + ".INI", in the working directory.
std::string paramFileName(int code);
std::string paramFilePath(int code);

// CRET_INI: writes the four sections [Main], [Group], [Purchase], [Sales] with their initial
// values (sections of other names are kept). The stationery size and last re-index date come from
// the company context.
Status CRET_INI(int code, const std::string& name, Date from, Date to);

// GET_PARAM: loads the company context from the open company's (XCMPCODE) settings file, creating
// it when missing and bringing files of earlier versions up to date: missing keys are added with
// their initial values and written back; existing keys, passwords above all, are never cleared. A
// key that is missing or unreadable gives its initial value. Returns a failure only when the file
// can neither be read nor written; the context then holds the initial values.
Status GET_PARAM();

// Changes some keys of the open company's settings file under its lock (the other keys stay as
// they are on disk).
Status setParams(int code, const std::function<void(SettingsFile&)>& change);

// The initial contents CRET_INI writes: the defaults only, whatever company was open before (a new
// company must be re-indexed on its first opening and starts with the usual stationery).
SettingsFile initialSettings(int code, const std::string& name, Date from, Date to);

}  // namespace bahi
