// Help look-ups (pick lists) that fill a code field from a master table, the validation of code
// and name fields, the bank/cash account field of the vouchers, and RET_FILE, which turns a code
// into a name.
//
// A code field of an entry form:
//
//   form.get(11, 23, party, "99999")
//       .when([](Get& g) { return TB_HELP("ACMAST", "ACNAME", "ACNAME", "ACCODE", 40, g); })
//       .valid([](Get& g) { return VALID_FILE(g, "ACMAST", "ACNAME", "ACCODE", "Account Code.", 8); })
//       .reader(HELPREADER);
//
// TB_HELP binds F1 to the pick list (SEL_HELP) and F2 to the master's add form (TB_NEW); an empty
// field left with Enter opens the pick list by itself (HELPREADER); VALID_FILE turns "12" into
// "   12", refuses codes that are not in the master ("Undefined Account Code.") and shows the
// name (and the balance) beside the field.
//
// Tables are reached by alias and tag names, compared without regard to case, so the names of the
// look-up descriptors ("ACMAST", "ACNAME") find the tables opened as "Acmast" with tag "AcName".
// Every look-up leaves the current alias, record, tag and settings of the tables as they were,
// except GOTO_REC, which leaves its table on the chosen record.
//
// The pick lists of the masters are described once (kAccountHelp, kItemHelp, ...), so a field
// can also say .when([](Get& g) { return TB_HELP(kAccountHelp, g); }).
//
// Pick-list keys: the standard browse keys move; typed characters (32-122, upper-cased) build a
// search text that is sought (soft seek) in the list's tag; Delete clears it and Backspace drops
// its last character; Enter chooses; Esc leaves without a choice.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/get.h"
#include "console/value.h"
#include "engine/value.h"
#include "ui/browse_helpers.h"

namespace bahi::ui {

// Colours of every pick list: pair 1 rows, 2 the highlighted row, 4 and 5 rows selected in a
// multi-select list.
inline constexpr const char* kPickColours = "W/N, N/W, W+/B, R+*/N, N/R+, B/W, W/B";

// The window of a list that a report screen places itself (SET_HELP, SET_ARHELP).
struct HelpWindow {
  int top = 11;
  int left = 49;
  int bottom = 21;
  int right = 78;
  std::string colour = kPickColours;
};

// ---- pick lists on code fields

// What a master's pick list needs: the table's alias, what the list shows, the tag it is ordered
// and searched by, the field it returns, and the list's left column.
struct HelpLookup {
  const char* alias;
  const char* shown;
  const char* tag;
  const char* returned;
  int left;
};
inline constexpr HelpLookup kAccountHelp{"ACMAST", "ACNAME", "ACNAME", "ACCODE", 40};
inline constexpr HelpLookup kGroupHelp{"GROUP", "GRPDESC", "GRPDESC", "GRPNO", 50};
inline constexpr HelpLookup kItemHelp{"ITEM", "ITEMNAME", "ITEMNAME", "ITEMCODE", 40};  // shown from column 5
inline constexpr HelpLookup kItemGroupHelp{"ITGRP", "ITMGRPNAME", "ITMGRPNAME", "ITMGRPCODE", 50};
inline constexpr HelpLookup kTaxHelp{"TAX", "TAXNAME", "TAXNAME", "TAXNO", 70};
inline constexpr HelpLookup kChequeHelp{"CHEQUE", "BANKNAME", "BANKNAME", "BANKCODE", 40};

// When-condition of a code field; always true. Shows "Press F1: Help  **  F2 : New  **  Esc: Exit"
// on the message line, turns the cursor on, and binds F1 to SEL_HELP with these arguments and F2
// to TB_NEW for the alias. The keys act on the field being edited when they are pressed; the
// bindings stay for the fields that follow (VALID_FILE removes them).
bool TB_HELP(const std::string& alias, const std::string& shown, const std::string& tag, const std::string& returned,
             int leftCol, console::Get& field);
inline bool TB_HELP(const HelpLookup& h, console::Get& field) {
  return TB_HELP(h.alias, h.shown, h.tag, h.returned, h.left, field);
}

// The table pick list: rows 11-21 from `leftCol` (5 for items, which show their group's name and
// part code as well) to column 78, in a double frame with "** Alt_E: Edit **" on its bottom
// border; Alt+E edits the current master record (TB_EDIT). Enter puts the returned field of the
// current record into `field` (when given) and moves the form on; the value is returned. Esc
// returns nothing.
std::optional<console::Value> SEL_HELP(const std::string& alias, const std::string& shown, const std::string& tag,
                                       const std::string& returned, int leftCol, console::Get* field);

// What a master's form is opened for: adding a record, or editing the current one.
enum class FormMode { Add, Edit };
// The add form or the edit form of the current record of a master. The add form puts the new
// record's code into `field` and moves the form on.
using MasterForm = std::function<void(FormMode mode, console::Get* field)>;
// The master screens register their forms for "ACMAST", "ITEM", "TAX" and "ITGRP".
void setMasterForm(const std::string& alias, MasterForm form);
// Opens the add form of the master behind the alias; for the four masters whose form is not
// registered yet, "This option is not available yet" on the message line; nothing for others.
void TB_NEW(console::Get* field, const std::string& alias);
// The same for the edit form of the current record.
void TB_EDIT(const std::string& alias);

// Older look-up of the report screens (group codes): when-condition that shows "Press F1 For Help
// ** Press Esc To Exit", turns the cursor on and binds F1 to NEW_HELP; always true.
bool SET_HELP(const HelpWindow& window, console::Get& field, const std::string& shown, const std::string& returned,
              const std::string& alias);
// The list in the given window, starting on the record whose returned field holds the field's
// value (or the next one; the top when the field is empty or nothing follows), in the order of the
// shown field's tag. Enter puts the returned field into `field`.
void NEW_HELP(const HelpWindow& window, console::Get& field, const std::string& shown, const std::string& returned,
              const std::string& alias);

// Pick list over an array: when-condition that shows "Press F1 For Help ** Press Esc To Exit" and
// binds F1 to ARRAY_HELP; always true.
bool SET_ARHELP(const HelpWindow& window, console::Get& field, Array rows, size_t column);
// The rows' first elements in the window; the search text (shown padded to 10) moves to the first
// row whose first element begins with it. Enter puts element `column` (1-based) of the chosen row
// into `field`.
void ARRAY_HELP(const HelpWindow& window, console::Get& field, const Array& rows, size_t column);

// ---- the bank or cash account of receipts and payments

// When-condition: "Press F1: Help ** F2: New ** Esc: Exit"; F1 lists the accounts of the bank
// groups and the cash group (XBANK1, XBANK2, XCASH) by name; "Please Define Bank/Cash Account
// Code." when there are none. Always true.
bool SET_BANK_CASH(console::Get& field);
// Validation: the code is normalised to 5 characters; empty is valid; otherwise it must be an
// account of one of those groups, whose name and "Bal. : " balance are then shown 8 columns right
// of the field; else "Invalid Bank/Cash Account.".
bool VAL_BANK_CASH(console::Get& field);

// ---- stand-alone lists of the report screens and master browses

// One choice: the shown field at rows 11-21 ending at column 78; the returned field of the chosen
// record, or nothing on Esc.
std::optional<console::Value> SEL_FILE(const std::string& alias, const std::string& shown, const std::string& returned);
// Several choices: Enter adds or removes the current record's code (and moves down); selected rows
// show in colour pairs 4 and 5; Esc ends. The codes in the order they were chosen (empty: none).
std::vector<console::Value> SEL_MULFILE(const std::string& alias, const std::string& shown, const std::string& returned);
// Removes the code when it is in the list, adds it at the end otherwise.
void CODE_INSDEL(std::vector<console::Value>& codes, const console::Value& code);
bool FIND_CODE(const std::vector<console::Value>& codes, const console::Value& code);

// Go-to list of the master browses (F1 there): names at rows 11-21 in XMASTCOLOR. Enter leaves the
// table on the chosen record (its tag unchanged) and returns true; Esc leaves it where it was.
bool GOTO_REC(const std::string& alias, const std::string& nameField);

// ---- validation of code and name fields

// Validation of a code field against its master. For ACMAST, ITEM, ITGRP and TAX the entry is
// normalised to 5 characters ("12" -> "   12"; 4 for GODWN; zero or empty -> blanks). Empty is
// valid (HELPREADER then opens the pick list). A code not in the tag: "Undefined " + label,
// invalid. Found: the message line is cleared, F1 and F2 are unbound, the name (cut to maxLen
// when above 0) is shown at the field's row and column + colOffset, and one row below, unless
// `flag` is "N", the balance: "Bal. : " and RET_BAL(CURBAL) for accounts, "Bal. : ", the closing
// quantity and " - Unit :" with the unit for items.
bool VALID_FILE(console::Get& field, const std::string& alias, const std::string& nameField, const std::string& tag,
                const std::string& label, int colOffset, int maxLen = 0, std::string_view flag = {});

// A name must be given and must not belong to another record of the master: "Entered Description
// Already Exist In Master" when it is found on a record whose code differs from `editCode` (the
// record being edited; a number is compared as a 5-character code).
bool UNIQUE_NAME(console::Get& field, const std::string& alias, const std::string& tag, const std::string& codeField,
                 const console::Value& editCode);
// A new code must be given and must be new: "Code Already Exist". A numeric code is normalised to
// 5 characters first (and put back into the field).
bool UNIQUE_CODE(console::Get& field, const std::string& alias, const std::string& tag);
// Valid for an amount, quantity or rate whose side (if any) is chosen apart: a minus sign would
// turn the figure to the other side unseen, so a negative entry is refused with a message.
bool notNegative(console::Get& field);
inline constexpr const char* kNoNegative = "Negative Figures Are Not Allowed Here";

// ---- code to name

// The value of a field (or expression) on the record whose key in `tag` is exactly `key`; a blank
// of the field's type (blanks, 0, empty date) when there is none, "" when the alias is not open.
engine::Value RET_FILE(const engine::Value& key, const std::string& alias, const std::string& tag,
                       const std::string& expression);

}  // namespace bahi::ui
