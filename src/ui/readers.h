// Field readers for entry forms, and the period entry of the report screens.
//
// A code field with a pick list takes HELPREADER as its reader, TB_HELP as its when-condition and
// VALID_FILE as its validation (lookups.h):
//
//   form.get(11, 23, party, "99999")
//       .when([](Get& g) { return TB_HELP("ACMAST", "ACNAME", "ACNAME", "ACCODE", 40, g); })
//       .valid([](Get& g) { return VALID_FILE(g, "ACMAST", "ACNAME", "ACCODE", "Account Code.", 8); })
//       .reader(HELPREADER);
//   form.get(5, 23, vdate).reader(GETFADATE);
#pragma once

#include "base/date.h"
#include "console/get.h"

namespace bahi::ui {

// The standard reader, except that leaving the field (other than by Esc) with an empty value
// pushes F1 and keeps the field active, so that its pick list opens by itself.
void HELPREADER(console::Get& g);

// Reader of dates that must fall inside the financial year: "+" and "-" move the date in the field
// one day on or back; leaving the field (other than by Esc) with a date before XFYFROM or after
// XFYTO shows "Date falls outside Financial Year." and keeps the field active.
void GETFADATE(console::Get& g);

// "Period Of The Report From <from> To <to>" at row 22, column 16. The dates start as XFYFROM and
// today (or XFYTO when today is not before it); leaving the from-date recomputes the to-date with
// INC_DAYS(days); the to-date may not be before the from-date. Both fields use GETFADATE unless
// `financialYear` is false. Esc ends the entry early with what had been accepted so far; returns
// false then.
bool GET_PERIOD(Date& from, Date& to, int days, bool financialYear = true);

// days == -1: to := today when today is before XFYTO, else XFYTO; otherwise to := from + days.
// Always true (it serves as a validation).
bool INC_DAYS(const Date& from, int days, Date& to);

}  // namespace bahi::ui
