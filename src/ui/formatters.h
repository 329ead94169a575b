// Value formatters: balances with their Dr/Cr side, amounts in words, short dates and text made
// safe for spreadsheet cells. All money is exact (Decimal); nothing here touches the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"

namespace bahi::ui {

// A balance (debit positive) as "99,99,99,999.99" followed by " (Dr)" when positive, the absolute
// value followed by " (Cr)" when negative, and five blanks when zero (always 20 columns).
std::string RET_BAL(const Decimal& amount);
// The same with the wider picture "999,99,99,999.99".
std::string RET_MBAL(const Decimal& amount);
// The same for a total of balances, in the whole range of a balance field (14 digits, 2 of them
// decimals: "99,99,99,99,999.99"), where RET_BAL would show stars from 100 crore up.
std::string totalBalance(const Decimal& amount);
// "999999999.99" followed by " Dr" or " Cr" (absolute value for credits); an empty text for zero.
std::string RET_TBAL(const Decimal& amount);

// Words of a number below 100 ("Twenty One"), each word with its leading blank; "" for 0.
std::string NAME_PROC(int n);

// The amount in words with Indian numbering (crore, lakh, thousand, hundred) and paise:
// 1234.50 gives " One Thousand Two Hundred Thirty Four And Paise Fifty Only", 0 gives " Only".
// The result keeps the leading blank of its first word. A crore count of 100 or more is itself
// spelled in the same numbering (" One Hundred Twenty Crore ..."), so every amount an N(14,2) field
// holds has words. The sign is ignored.
std::string AMT_WORDS(const Decimal& amount);

// "dd/mm/yy": the date's text without the century digits ("  /  /  " for an empty date).
std::string CTOD2(const Date& date);

// One character kept when it is a letter, a digit, ".", "&" or a blank, otherwise a blank.
char SP_CHAR(char c);
// Every character of the text through SP_CHAR (for names written into spreadsheet cells).
std::string REMOVE_SPCHAR(std::string_view text);

}  // namespace bahi::ui
