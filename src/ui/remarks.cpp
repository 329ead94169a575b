/*
 * Edits and shows voucher remarks in a framed memo box. GET_REMARKS hands MEMO_FUNC to MEMOEDIT,
 * which calls it for keys; the handler either returns an editor command or queues text with typeIn
 * and tells the editor to ignore the key itself. The queued text comes from the macro pick list, a
 * macro bound to the key, the last voucher's remark or the clipboard. Table lookups run inside an
 * AliasScope, so the form underneath gets its work area back.
 */
#include "ui/remarks.h"

#include "console/keys.h"
#include "console/picture.h"
#include "engine/expr.h"
#include "session/session.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "ui/values.h"

namespace bahi::ui {

namespace {

// Types text into the editor through the keyboard queue: every line end becomes one Enter.
// Keyboard macros hold their line ends as ";", so for them ";" is an Enter too.
void typeIn(console::Console& con, std::string_view text, bool semicolonIsEnter) {
  // With semicolonIsEnter set, "a;b" followed by CR LF and "c" becomes a, Enter, b, Enter, c. The
  // LF after a CR is skipped, or each such line end would give two Enters.
  std::string keys;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      keys += '\r';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      keys += '\r';
    } else if (c == ';' && semicolonIsEnter) {
      keys += '\r';
    } else {
      keys += c;
    }
  }
  con.KEYBOARD(keys);
}

// The box both remarks routines draw; returns nothing, the caller's ScreenState restores it.
void remarksBox(console::Console& con, const char* legend, int legendCol) {
  con.SETCOLOR(S().OCOMPANY.XMASTCOLOR);
  con.DISPBOX(15, 13, 24, 50, console::cp437::B_SINGLE_FILL);
  con.SAY(15, 26, "* REMARKS *");
  con.SAY(24, legendCol, legend);
}

// The text of the first stored keyboard macro bound to the key, if any (natural order).
std::optional<std::string> macroFor(int key) {
  AliasScope scope("Macro");
  if (!scope) return std::nullopt;
  engine::Table& t = *scope.table();
  if (!t.setOrder("").ok() || !t.goTop().ok()) return std::nullopt;
  const int shkey = t.fieldPos("SHKEY"), kmacro = t.fieldPos("KMACRO");
  if (shkey == 0 || kmacro == 0) return std::nullopt;
  while (!t.eof()) {
    Decimal code = t.getNum(shkey);
    // A zero SHKEY never matches, so a macro without a key stays out of reach here. Trimming keeps
    // the field's padding from being typed as blanks.
    if (!code.isZero() && code == Decimal::fromInt(key)) return trimBoth(t.getStr(kmacro));
    if (!t.skip(1).ok()) break;
  }
  return std::nullopt;
}

}  // namespace


void GET_REMARKS(std::string& remarks) {
  console::Console& con = S().con();
  con.SETKEY(console::K_F1, {});
  con.SETKEY(console::K_F2, {});
  // The clipboard keys act on the whole text here, so their global bindings step aside.
  console::HotKeyScope copyKey(con, console::K_ALT_1, {});
  console::HotKeyScope pasteKey(con, console::K_ALT_2, {});
  con.SETCURSOR(console::SC_NORMAL);
  DISP_MESG("");
  // Saved before the box is drawn and put back when the function returns; the rectangle must cover
  // the one in remarksBox.
  console::ScreenState saved(con, 15, 13, 24, 50);
  remarksBox(con, "F2:Finish*F3:Del*F4:Help*F6:Repeat", 16);
  remarks = console::MEMOEDIT(con, remarks, 16, 14, 23, 49, true, MEMO_FUNC, 35);
}

void DISP_REMARKS(const std::string& remarks) {
  console::Console& con = S().con();
  console::ScreenState saved(con, 15, 13, 24, 50);
  remarksBox(con, "PRESS ESC TO EXIT", 23);
  console::MEMOEDIT(con, remarks, 16, 14, 23, 49, false, {}, 35);
}

int MEMO_FUNC(console::MemoEditor& editor, int mode, int /*row*/, int /*col*/) {
  // Calls in other modes get the default answer, since LASTKEY is only meaningful here when a key
  // is being reported.
  if (mode != console::ME_UNKEY && mode != console::ME_UNKEYX) return console::ME_DEFAULT;
  console::Console& con = editor.console();
  const int key = con.LASTKEY();
  switch (key) {
    case console::K_ESC:
    case console::K_CTRL_T:
      return console::ME_IGNORE;
    case console::K_F1:
      // Help is F4 here; F1 does nothing.
      return console::ME_IGNORE;
    case console::K_F2:
      return console::K_CTRL_W;
    case console::K_F3:
      return console::K_CTRL_Y;
    case console::K_F4: {
      std::string text = trimBoth(MACRO_HELP());
      if (!text.empty()) typeIn(con, text, true);
      return console::ME_IGNORE;
    }
    case console::K_F6:
      typeIn(con, LAST_REMARK(), false);
      return console::ME_IGNORE;
    case console::K_ALT_1:
      con.TONE(1200, 0.4);
      con.GTSETCLIPBOARD(editor.plainText());
      return console::ME_IGNORE;
    case console::K_ALT_2:
      con.TONE(1200, 0.4);
      typeIn(con, con.GTGETCLIPBOARD(), false);
      return console::ME_IGNORE;
    default:
      break;
  }
  // Stored macros are looked up last, so a macro bound to one of the keys handled above has no
  // effect in this box.
  if (auto text = macroFor(key)) {
    typeIn(con, *text, true);
    return console::ME_IGNORE;
  }
  return console::ME_DEFAULT;
}

std::string LAST_REMARK() {
  AliasScope scope("Remark");
  if (!scope) return "";
  engine::Table& t = *scope.table();
  // Without an order the bottom is the physically last record, which is the one appended last
  // rather than the one with the highest voucher number.
  if (!t.setOrder("").ok() || !t.goBottom().ok() || t.eof()) return "";
  const std::string book = t.getStr("BOOK");
  const Date vdate = t.getDate("VDATE");
  const Decimal vno = t.getNum("VNO");
  if (!t.setOrder("VNo").ok()) return "";
  // The key is built from book, date and number in the layout of the VNo tag. Should the seek stop
  // on another voucher, the loop's own comparison of the three fields ends it at once and the text
  // stays empty.
  if (!t.seek(engine::Value(book + vdate.dtos() + engine::strOf(vno, 3, 0)), true).ok()) return "";
  std::string text;
  const std::string soft(console::memo::kSoftBreak);
  while (!t.eof() && t.getStr("BOOK") == book && t.getDate("VDATE") == vdate && t.getNum("VNO") == vno) {
    std::string part = t.getStr("NARRATION");
    // The search resumes two characters on, just past the CR LF that was put in.
    for (size_t p = part.find(soft); p != std::string::npos; p = part.find(soft, p + 2)) part.replace(p, soft.size(), "\r\n");
    text += part;
    if (!t.skip(1).ok()) break;
  }
  return text;
}

}  // namespace bahi::ui
