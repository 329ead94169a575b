// The remarks (narration) box of the vouchers: edited with GET_REMARKS, shown with DISP_REMARKS,
// in a single-line frame at rows 15-24, columns 13-50, 35 characters a line.
//
// While editing: F2 finishes and keeps the text (Esc and Ctrl+T are ignored, so a narration can
// only be finished with F2), F3 deletes the current line, F4 types a keyboard macro chosen from
// the macro pick list, F6 repeats the narration of the voucher whose remark was written last,
// Alt+1 copies the whole text to the clipboard and Alt+2 types the clipboard's text, and a key
// that a stored keyboard macro is bound to types that macro.
#pragma once

#include <string>

#include "console/memoedit.h"

namespace bahi::ui {

// Edits the text in place. Leaves F1 and F2 unbound (the calling form binds them again for its
// next field).
void GET_REMARKS(std::string& remarks);

// Shows the text read-only in the same box with "PRESS ESC TO EXIT".
void DISP_REMARKS(const std::string& remarks);

// The key handler of the remarks editor (see above).
int MEMO_FUNC(console::MemoEditor& editor, int mode, int row, int col);

// The narration of the voucher whose remark record is the last one of the Remark table (all its
// records joined, soft line breaks made hard); empty when the table is empty or not open.
std::string LAST_REMARK();

}  // namespace bahi::ui
