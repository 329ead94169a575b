// What the printed reports share: small pieces of their headings, the questions their screens ask
// before printing, and the printing itself between START_PRINTER and END_PRINTER.
#pragma once

#include <functional>
#include <string>

#include "base/date.h"
#include "print/printing.h"

namespace bahi::reports {

// A page number in three columns ("  7").
std::string pageNo(int page);

// Text printing leaves the row on a centred line; the next line goes below it. (The graphics
// printer has moved down already.)
void belowCentred(PrintJob& job);

// A page begun with the company's name and the title centred in double width, each followed by an
// empty line.
void titleBlock(PrintJob& job, const std::string& title, int width);

// The next line goes on a new page: on text printing by going back to the page's first line (the
// text output then starts a new page), on graphics printing by a new page of the printer.
void newPage(PrintJob& job);

// "Select Printing Type": kTextPrinting, kGraphicsPrinting, 3 for "Excel Output" when offered, or
// 0 on Esc.
int printingType(bool withExcel = false);

// The date the screens propose: today, or the year's last day when today is later.
Date proposedDate();

// A date asked at a place of the screen after its prompt; false on Esc.
bool askDate(int row, int col, const std::string& prompt, Date& date);

// For a printing type (kTextPrinting or kGraphicsPrinting): the printer started with the style and
// title (portrait, A4), the report printed, the printer ended. Nothing for another type, or when
// the start is cancelled.
void printAs(int type, const std::string& style, const std::string& title, const std::function<void(PrintJob&)>& print);

}  // namespace bahi::reports
