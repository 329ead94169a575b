/*
 * Edits or views text held as paragraphs in paras_, with the cursor kept as a paragraph index and
 * a byte offset into it. Screen lines are not stored: spans() wraps the paragraphs anew when lines
 * matter, and cursorSpan() finds the cursor's line among them. run() draws, takes a key, lets the
 * handler replace or swallow it, and passes it to applyKey(), whose false result ends the loop.
 * Each editing step must leave para_ a valid index and off_ within that paragraph, since the code
 * indexes without checks.
 */
#include "console/memoedit.h"

#include <algorithm>

#include "console/picture.h"

namespace bahi::console {

// A lineLength of zero or less wraps at the window width; one wider than the window makes draw()
// scroll sideways. tabSize_ is at least 1 because the Tab key divides by it.
MemoEditor::MemoEditor(Console& con, std::string_view text, int top, int left, int bottom, int right, bool edit,
                       int lineLength, int tabSize)
    : con_(con), original_(text), paras_(memo::paragraphs(text, tabSize)), top_(top), left_(left), bottom_(bottom), right_(right),
      edit_(edit), width_(lineLength > 0 ? lineLength : right - left + 1), tabSize_(std::max(tabSize, 1)) {
  // The cursor needs a paragraph to stand in even when the text is empty.
  if (paras_.empty()) paras_.emplace_back();
}

std::vector<MemoEditor::Span> MemoEditor::spans() const {
  std::vector<Span> out;
  for (size_t p = 0; p < paras_.size(); ++p)
    for (auto [b, e] : memo::wrapSpans(paras_[p], width_)) out.push_back({p, b, e});
  return out;
}

// The last span of the paragraph that begins at or before off_ wins. With spans 0..10 and 10..20,
// offset 10 is column 0 of the second line, not the end of the first.
size_t MemoEditor::cursorSpan(const std::vector<Span>& sp) const {
  size_t found = 0;
  for (size_t i = 0; i < sp.size(); ++i) {
    if (sp[i].para < para_) continue;
    if (sp[i].para > para_) break;
    if (sp[i].begin <= off_) found = i;
  }
  return found;
}

int MemoEditor::line() const {
  auto sp = spans();
  return static_cast<int>(cursorSpan(sp)) + 1;
}

int MemoEditor::column() const {
  auto sp = spans();
  return static_cast<int>(off_ - sp[cursorSpan(sp)].begin);
}

std::string MemoEditor::text() const {
  std::string out;
  for (size_t p = 0; p < paras_.size(); ++p) {
    if (p) out += "\r\n";
    auto sp = memo::wrapSpans(paras_[p], width_);
    for (size_t i = 0; i < sp.size(); ++i) {
      if (i) out += memo::kSoftBreak;
      out += paras_[p].substr(sp[i].first, sp[i].second - sp[i].first);
    }
  }
  return out;
}

std::string MemoEditor::plainText() const {
  std::string out;
  for (size_t p = 0; p < paras_.size(); ++p) {
    if (p) out += "\r\n";
    out += paras_[p];
  }
  return out;
}

void MemoEditor::insertChar(unsigned char c) {
  std::string& p = paras_[para_];
  // At the end of a paragraph there is nothing to overwrite, so overwrite mode appends there.
  if (!con_.readInsert() && off_ < p.size())
    p[off_] = static_cast<char>(c);
  else
    p.insert(p.begin() + static_cast<std::ptrdiff_t>(off_), static_cast<char>(c));
  ++off_;
  changed_ = true;
  // Forgets the column that vertical moves aim for, so the next one starts from the real column.
  wantCol_ = -1;
}

void MemoEditor::newLine() {
  std::string rest = paras_[para_].substr(off_);
  paras_[para_].resize(off_);
  paras_.insert(paras_.begin() + static_cast<std::ptrdiff_t>(para_ + 1), rest);
  ++para_;
  off_ = 0;
  changed_ = true;
  wantCol_ = -1;
}

void MemoEditor::backspace() {
  if (off_ > 0) {
    paras_[para_].erase(off_ - 1, 1);
    --off_;
  } else if (para_ > 0) {
    // The join point is the old length of the previous paragraph, so it is read before appending:
    // "ab" and "cd" join with off_ at 2.
    off_ = paras_[para_ - 1].size();
    paras_[para_ - 1] += paras_[para_];
    paras_.erase(paras_.begin() + static_cast<std::ptrdiff_t>(para_));
    --para_;
  } else {
    return;
  }
  changed_ = true;
  wantCol_ = -1;
}

void MemoEditor::deleteChar() {
  if (off_ < paras_[para_].size()) {
    paras_[para_].erase(off_, 1);
  } else if (para_ + 1 < paras_.size()) {
    paras_[para_] += paras_[para_ + 1];
    paras_.erase(paras_.begin() + static_cast<std::ptrdiff_t>(para_ + 1));
  } else {
    return;
  }
  changed_ = true;
}

// Takes the rest of the word and the blanks after it: "one two" from offset 0 leaves "two". At the
// end of a paragraph it does nothing, so it never joins two.
void MemoEditor::deleteWordRight() {
  std::string& p = paras_[para_];
  size_t e = off_;
  while (e < p.size() && p[e] != ' ') ++e;
  while (e < p.size() && p[e] == ' ') ++e;
  if (e == off_) return;
  p.erase(off_, e - off_);
  changed_ = true;
}

void MemoEditor::deleteLine() {
  auto sp = spans();
  const Span& s = sp[cursorSpan(sp)];
  auto whole = memo::wrapSpans(paras_[para_], width_);
  // A paragraph of one line goes altogether, except the only one left, which is just emptied so
  // that paras_ keeps an element.
  if (whole.size() <= 1) {
    if (paras_.size() > 1) {
      paras_.erase(paras_.begin() + static_cast<std::ptrdiff_t>(para_));
      if (para_ >= paras_.size()) para_ = paras_.size() - 1;
    } else {
      paras_[0].clear();
    }
    off_ = 0;
  } else {
    paras_[para_].erase(s.begin, s.end - s.begin);
    off_ = std::min(s.begin, paras_[para_].size());
  }
  changed_ = true;
  wantCol_ = -1;
}

void MemoEditor::moveVertical(int lines) {
  auto sp = spans();
  size_t cur = cursorSpan(sp);
  // The wanted column outlives short lines: going down from column 20 over a last line of 5
  // characters shows column 5, and the next long line brings back 20.
  int col = wantCol_ >= 0 ? wantCol_ : static_cast<int>(off_ - sp[cur].begin);
  int target = std::clamp(static_cast<int>(cur) + lines, 0, static_cast<int>(sp.size()) - 1);
  const Span& t = sp[static_cast<size_t>(target)];
  bool lastOfPara = static_cast<size_t>(target) + 1 >= sp.size() || sp[static_cast<size_t>(target) + 1].para != t.para;
  // On a line that wraps, offset t.end can already belong to the next line in cursorSpan(), so the
  // cursor stops one before it.
  size_t maxOff = lastOfPara ? t.end : (t.end > t.begin ? t.end - 1 : t.begin);
  para_ = t.para;
  off_ = std::min(t.begin + static_cast<size_t>(col), maxOff);
  wantCol_ = col;
}

void MemoEditor::draw() {
  auto sp = spans();
  size_t cur = cursorSpan(sp);
  const int height = bottom_ - top_ + 1, winWidth = right_ - left_ + 1;
  const int curLine = static_cast<int>(cur);
  const int curCol = static_cast<int>(off_ - sp[cur].begin);
  if (curLine < topLine_) topLine_ = curLine;
  if (curLine >= topLine_ + height) topLine_ = curLine - height + 1;
  if (curCol < leftCol_) leftCol_ = curCol;
  if (curCol >= leftCol_ + winWidth) leftCol_ = curCol - winWidth + 1;
  const Attr a = con_.attr(1);
  Screen& s = con_.screen();
  for (int r = 0; r < height; ++r) {
    size_t i = static_cast<size_t>(topLine_ + r);
    std::string t;
    if (i < sp.size()) {
      const std::string& p = paras_[sp[i].para];
      t = p.substr(sp[i].begin, sp[i].end - sp[i].begin);
      if (static_cast<int>(t.size()) > width_) t.resize(static_cast<size_t>(width_));
      t = static_cast<int>(t.size()) > leftCol_ ? t.substr(static_cast<size_t>(leftCol_)) : "";
    }
    // Padding to the window width wipes what an earlier draw left, also on rows below the text.
    t.resize(static_cast<size_t>(winWidth), ' ');
    s.put(top_ + r, left_, t, a);
  }
  con_.SETPOS(top_ + curLine - topLine_, left_ + curCol - leftCol_);
}

bool MemoEditor::applyKey(int key) {
  auto sp = spans();
  size_t cur = cursorSpan(sp);
  const int height = bottom_ - top_ + 1;
  switch (key) {
    case K_CTRL_W:
      // When only viewing, save_ stays false and run() gives back the original. Ctrl+End shares
      // code 23, so it saves too.
      save_ = edit_;
      return false;
    case K_ESC:
      return false;
    case K_UP: moveVertical(-1); return true;
    case K_DOWN: moveVertical(1); return true;
    case K_PGUP: moveVertical(-height); return true;
    case K_PGDN: moveVertical(height); return true;
    case K_CTRL_PGUP:
      para_ = 0;
      off_ = 0;
      wantCol_ = -1;
      return true;
    case K_CTRL_PGDN:
      para_ = paras_.size() - 1;
      off_ = paras_[para_].size();
      wantCol_ = -1;
      return true;
    case K_LEFT:
      if (off_ > 0) --off_;
      else if (para_ > 0) off_ = paras_[--para_].size();
      wantCol_ = -1;
      return true;
    case K_RIGHT:
      if (off_ < paras_[para_].size()) ++off_;
      else if (para_ + 1 < paras_.size()) {
        ++para_;
        off_ = 0;
      }
      wantCol_ = -1;
      return true;
    case K_HOME:
      off_ = sp[cur].begin;
      wantCol_ = -1;
      return true;
    case K_END: {
      const std::string& p = paras_[para_];
      size_t e = sp[cur].end;
      bool last = cur + 1 >= sp.size() || sp[cur + 1].para != para_;
      // Blanks at a wrap are skipped so the cursor lands right behind the last word; on the last
      // line of a paragraph they count as text.
      if (!last)
        while (e > sp[cur].begin && p[e - 1] == ' ') --e;
      off_ = e;
      wantCol_ = -1;
      return true;
    }
    case K_INS:
      con_.setReadInsert(!con_.readInsert());
      return true;
    default:
      break;
  }
  if (!edit_) return true;
  switch (key) {
    case K_ENTER: newLine(); break;
    case K_BS: backspace(); break;
    case K_DEL: deleteChar(); break;
    case K_CTRL_Y: deleteLine(); break;
    case K_CTRL_T: deleteWordRight(); break;
    case K_TAB:
      // Runs at least once, so a cursor on a stop goes to the next one: offset 4 with tabSize_ 4
      // goes to 8. Stops count from the start of the paragraph, not of the screen line.
      do insertChar(' ');
      while (static_cast<int>(off_) % tabSize_ != 0);
      break;
    default:
      if (isCharKey(key)) insertChar(static_cast<unsigned char>(key));
      break;
  }
  return true;
}

namespace {

// Keys the editor handles itself without asking the key callback.
bool isEditorKey(int key, bool edit) {
  // Shared codes count here too: Ctrl+C is the same 3 as PgDn, so the handler is not asked about
  // it.
  switch (key) {
    case K_UP: case K_DOWN: case K_LEFT: case K_RIGHT: case K_HOME: case K_END: case K_PGUP: case K_PGDN:
    case K_CTRL_PGUP: case K_CTRL_PGDN:
      return true;
    case K_ENTER: case K_BS: case K_DEL: case K_TAB:
      return edit;
    default:
      return edit && isCharKey(key);
  }
}

}  // namespace

std::string MemoEditor::run(const MemoKeyHandler& handler) {
  draw();
  if (handler) handler(*this, ME_INIT, line(), column());
  while (!done_) {
    draw();
    // Idle is reported only while no key is queued; the redraw shows what the handler may have
    // changed.
    if (handler && con_.NEXTKEY() == 0) {
      handler(*this, ME_IDLE, line(), column());
      draw();
    }
    int key = con_.waitKey(0);
    if (key == 0) continue;
    if (handler && !isEditorKey(key, edit_)) {
      int r = handler(*this, changed_ ? ME_UNKEYX : ME_UNKEY, line(), column());
      if (r == ME_IGNORE) continue;
      if (r == ME_DATA) {
        if (edit_ && isCharKey(key)) insertChar(static_cast<unsigned char>(key));
        continue;
      }
      // Codes 32 and 33 cannot be substituted this way, since they mean ME_IGNORE and ME_DATA.
      if (r != ME_DEFAULT) key = r;
    }
    if (!applyKey(key)) done_ = true;
  }
  draw();
  return save_ ? text() : original_;
}

std::string MEMOEDIT(Console& con, std::string_view text, int top, int left, int bottom, int right, bool edit,
                     const MemoKeyHandler& handler, int lineLength, int tabSize) {
  MemoEditor ed(con, text, top, left, bottom, right, edit, lineLength, tabSize);
  return ed.run(handler);
}

}  // namespace bahi::console
