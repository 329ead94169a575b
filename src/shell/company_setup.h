// Company setup: the company's addresses and numbers, its special groups and accounts, the VAT
// options of sales bills, the purchase accounts, the terms printed on bills and the passwords.
//
// Each settings screen reads the settings file afresh, and on "SAVE RECORD ?" changes only the
// keys it edits, under the file's lock (the other keys stay as they are on disk, whoever wrote
// them). Leaving setup reloads the company context.
#pragma once

namespace bahi {

namespace console {
class Get;
}

// Valid for a text field whose value goes to the settings file: that file's reader takes "#" as
// the start of a comment, so a "#" would silently cut the value; it is refused with a message.
bool settingsText(console::Get& field);
inline constexpr const char* kNoHashInSettings = "\"#\" Cannot Be Used In This Field";

void COSETUP();
int SEL_SETUP();
void CO_INFO();
void CO_GROUP();
void CO_SALE();
void CO_PURCH();
void CO_TERM();
void GET_NEWPASS();

}  // namespace bahi
