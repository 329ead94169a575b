/*
 * Implements entry fields, drop-down lists and check boxes, and the modal loop that moves the user
 * between them. A Get reaches its variable only through a getter and a setter: the getter's value
 * is formatted into an edit buffer aligned with a picture template, keys change the buffer, and
 * assign parses it back. READMODAL picks a field and runs its reader, which checks the
 * precondition, takes focus, applies keys until an exit state is set, and then validates. The exit
 * state is the shared signal: key handlers and callbacks set it, the readers stop on it, and
 * READMODAL turns it into the next position. A refused validation resets it to None, which keeps
 * the user in the field.
 */
#include "console/get.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "console/menu.h"

namespace bahi::console {

namespace {

// Changes only a to z; bytes from 128 up pass through as they are.
char upperChar(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c); }
// Every byte from 128 up counts as a letter, so accented CP437 characters are accepted. The
// unsigned parameter also keeps the isalpha argument in its valid range.
bool isLetter(unsigned char c) { return std::isalpha(c) || c >= 128; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// "&" marks the accelerator letter of a caption.
void drawCaption(Screen& screen, int row, int col, const std::string& caption, Attr normal, Attr accel) {
  // The flag lasts for one character, so in a doubled "&" the first sets it and the second is
  // drawn, in the accelerator colour.
  bool nextIsAccel = false;
  for (char c : caption) {
    if (c == '&' && !nextIsAccel) {
      nextIsAccel = true;
      continue;
    }
    screen.set(row, col++, static_cast<unsigned char>(c), nextIsAccel ? accel : normal);
    nextIsAccel = false;
  }
}

// The marker takes no cell on screen: "&Print it" measures 8.
int captionLength(const std::string& caption) {
  return static_cast<int>(caption.size() - std::count(caption.begin(), caption.end(), '&'));
}

}  // namespace

// Copies the console's current colour string, so later SETCOLOR calls do not affect this field.
// Setting the picture already calls the getter, which must therefore work at construction time.
Get::Get(Console& con, int row, int col, Getter getter, Setter setter, std::string_view pic)
    : con_(&con), row_(row), col_(col), getter_(std::move(getter)), setter_(std::move(setter)),
      colour_(con.SETCOLOR()) {
  picture(pic);
}

Get& Get::picture(std::string_view pic) {
  pictureText_ = std::string(pic);
  initTemplate();
  return *this;
}

// Derives type, template, decimals and editable positions from the picture and the getter's
// present value. It must run again whenever either may have changed, which is why setFocus repeats
// it.
void Get::initTemplate() {
  picture_ = Picture::parse(pictureText_);
  Value v = getter_();
  type_ = valueType(v);
  tmpl_ = picture_.tmpl;
  decimals_ = 0;
  switch (type_) {
    case 'C':
      // Without a template a text field gets one mask character per byte of its value: "ABC" gives
      // "XXX", or "!!!" with the "!" function. An empty string therefore leaves nothing to edit.
      if (tmpl_.empty()) tmpl_ = std::string(v.isText() ? v.str().size() : 0, picture_.has('!') ? '!' : 'X');
      break;
    case 'N':
      // The default number template is ten digits plus the value's own scale: scale 2 gives
      // "9999999999.99".
      if (tmpl_.empty()) {
        int scale = v.isNumber() ? v.num().scale() : 0;
        tmpl_ = "9999999999";
        if (scale > 0) tmpl_ += "." + std::string(static_cast<size_t>(scale), '9');
      }
      // Counts digit places behind the point, so "99,999.99" gives 2. assign rescales the typed
      // number to this.
      if (size_t dp = tmpl_.find('.'); dp != std::string::npos)
        for (size_t i = dp + 1; i < tmpl_.size(); ++i)
          if (tmpl_[i] == '9' || tmpl_[i] == '#') ++decimals_;
      break;
    case 'D':
      if (tmpl_.empty()) tmpl_ = "99/99/9999";
      break;
    default:
      if (tmpl_.empty()) tmpl_ = picture_.has('Y') ? "Y" : "L";
      break;
  }
  // Template indexes the cursor may stand on, in ascending order; the cursor and shifting methods
  // depend on that order. For the number template "99,999.99" they are 0, 1, 3, 4, 5, 7 and 8.
  // List and check boxes have none.
  editable_.clear();
  if (kind_ == Kind::Field) {
    for (int i = 0; i < static_cast<int>(tmpl_.size()); ++i) {
      char t = tmpl_[static_cast<size_t>(i)];
      bool e = type_ == 'N' ? (t == '9' || t == '#') : Picture::isMaskChar(t);
      if (e) editable_.push_back(i);
    }
  }
  // Numbers, and pictures with "K", are replaced rather than edited when the first key typed at
  // the start is a character.
  clearOnType_ = type_ == 'N' || picture_.has('K');
}

// Formats a value for the buffer, where each character must sit under its template position. Only
// "!" and "R" are passed on for text; functions that blank or shift the display are left to the
// unfocused view.
std::string Get::editForm(const Value& v) const {
  std::string fn;
  for (char f : picture_.functions)
    if (f == '!' || f == 'R') fn += f;
  switch (type_) {
    case 'C':
      return TRANSFORM(v, "@" + fn + " " + tmpl_);
    case 'N': {
      Decimal d = asDecimal(v);
      // A value that is zero at the field's decimals, such as 0.004 with two, becomes blanks. The
      // point stays in place, so "99,999.99" gives six blanks, a point and two blanks.
      if (picture_.has('Z') && d.rescaled(decimals_).isZero()) {
        std::string s = tmpl_;
        size_t dp = s.find('.');
        for (size_t i = 0; i < s.size(); ++i)
          if (s[i] == '9' || s[i] == '#' || (s[i] == ',' && (dp == std::string::npos || i < dp))) s[i] = ' ';
        return s;
      }
      return TRANSFORM(v, "@ " + tmpl_);
    }
    case 'D':
      return TRANSFORM(v, "");
    default: {
      bool b = v.isLogical() && v.logical();
      return tmpl_.find_first_of("Yy") != std::string::npos ? (b ? "Y" : "N") : (b ? "T" : "F");
    }
  }
}

std::string Get::editText() const {
  if (kind_ == Kind::ListBox) return selected_ >= 0 ? items_[static_cast<size_t>(selected_)] : "";
  // With "R" the template's literals are not part of the value, so only editable positions are
  // collected.
  if (type_ == 'C' && picture_.has('R')) {
    std::string s;
    for (int i : editable_) s += buffer_[static_cast<size_t>(i)];
    return trimRight(s);
  }
  return type_ == 'C' ? trimRight(buffer_) : trimBoth(buffer_);
}

// Returns -1 when no editable position follows; callers take that as the end of the field.
int Get::nextEditable(int from) const {
  for (int i : editable_)
    if (i > from) return i;
  return -1;
}

int Get::prevEditable(int from) const {
  for (auto it = editable_.rbegin(); it != editable_.rend(); ++it)
    if (*it < from) return *it;
  return -1;
}

// Also blanks the thousands commas, which would otherwise stand alone among the blanks. The
// decimal point stays, since toDecimals and assign split the number there.
void Get::clearEditable() {
  size_t dp = type_ == 'N' ? tmpl_.find('.') : std::string::npos;
  for (int i : editable_) buffer_[static_cast<size_t>(i)] = ' ';
  if (type_ == 'N')
    for (size_t i = 0; i < buffer_.size() && (dp == std::string::npos || i < dp); ++i)
      if (tmpl_[i] == ',') buffer_[i] = ' ';
}

// Decides whether a character fits the template position, and may rewrite c to the form to be
// stored, such as upper case. Callers must store c as it is after the call.
bool Get::accepts(int position, unsigned char& c) const {
  char t = tmpl_[static_cast<size_t>(position)];
  switch (type_) {
    case 'N':
      // A minus is accepted at any digit position, because assign takes it as the sign wherever it
      // stands. The point never gets here when the template has one; typeChar handles it first.
      return isDigit(c) || c == '-' || c == ' ';
    case 'D':
      return isDigit(c) || c == ' ';
    case 'L': {
      char u = upperChar(c);
      // Yes and true are interchangeable, and so are no and false; the template picks the letter
      // stored. Typing "y" in an "L" position stores "T", typing "f" in a "Y" position stores "N".
      bool yn = t == 'Y' || t == 'y';
      if (u == 'Y' || u == 'T') c = yn ? 'Y' : 'T';
      else if (u == 'N' || u == 'F') c = yn ? 'N' : 'F';
      else return false;
      return true;
    }
    default:
      break;
  }
  bool ok;
  switch (t) {
    case '9': ok = isDigit(c); break;
    case '#': ok = isDigit(c) || c == ' ' || c == '+' || c == '-'; break;
    case 'A': case 'a': ok = isLetter(c); break;
    case 'N': case 'n': ok = isLetter(c) || isDigit(c); break;
    case 'L': case 'l': {
      char u = upperChar(c);
      ok = u == 'T' || u == 'F' || u == 'Y' || u == 'N';
      break;
    }
    case 'Y': case 'y': {
      char u = upperChar(c);
      ok = u == 'Y' || u == 'N';
      break;
    }
    default: ok = c >= 32; break;
  }
  // The "A" function narrows what the mask accepted: letters and blanks only.
  if (picture_.has('A') && !isLetter(c) && c != ' ') ok = false;
  if (ok && (t == '!' || t == 'L' || t == 'l' || t == 'Y' || t == 'y' || picture_.has('!')))
    c = static_cast<unsigned char>(upperChar(c));
  return ok;
}

// Stores one typed character and moves on. Filling the last position ends the field as Enter
// would, unless the console's confirm setting is on.
void Get::typeChar(unsigned char c) {
  if (editable_.empty()) return;
  // The point is a command here, not a character to store: it lines up the whole part and jumps to
  // the decimals.
  if (type_ == 'N' && c == '.' && tmpl_.find('.') != std::string::npos) {
    toDecimals();
    return;
  }
  // Applies only to an untouched field with the cursor still at its start. Moving the cursor
  // first, for instance with Right, lets the old value be edited in place.
  if (clearOnType_ && !changed_ && pos_ == firstEditable()) clearEditable();
  if (!accepts(pos_, c)) {
    con_->TONE(440, 1);
    return;
  }
  auto it = std::find(editable_.begin(), editable_.end(), pos_);
  if (it == editable_.end()) return;
  size_t idx = static_cast<size_t>(it - editable_.begin());
  if (con_->readInsert() && type_ != 'L') {
    // Insert mode needs a blank last position to shift into; a full field beeps rather than losing
    // its last character.
    if (buffer_[static_cast<size_t>(editable_.back())] != ' ') {
      con_->TONE(440, 1);
      return;
    }
    // Works from the right so that no character is overwritten before it has moved, and steps
    // through editable positions so that literals stay put. Inserting C at the start of "AB  "
    // gives "CAB ".
    for (size_t k = editable_.size() - 1; k > idx; --k)
      buffer_[static_cast<size_t>(editable_[k])] = buffer_[static_cast<size_t>(editable_[k - 1])];
  }
  buffer_[static_cast<size_t>(pos_)] = static_cast<char>(c);
  changed_ = true;
  int nx = nextEditable(pos_);
  if (nx < 0) {
    if (!con_->confirm()) exit_ = GetExit::Enter;
  } else {
    pos_ = nx;
  }
}

void Get::home() { pos_ = firstEditable(); }

// Goes just behind the last filled position, or onto it when nothing editable follows. A blank
// field sends the cursor to its start.
void Get::end() {
  int lastFilled = -1;
  for (int i : editable_)
    if (buffer_[static_cast<size_t>(i)] != ' ') lastFilled = i;
  if (lastFilled < 0) {
    pos_ = firstEditable();
    return;
  }
  int nx = nextEditable(lastFilled);
  pos_ = nx < 0 ? lastFilled : nx;
}

void Get::left() {
  int p = prevEditable(pos_);
  if (p >= 0) pos_ = p;
}

void Get::right() {
  int n = nextEditable(pos_);
  if (n >= 0) pos_ = n;
}

void Get::deleteChar() {
  auto it = std::find(editable_.begin(), editable_.end(), pos_);
  if (it == editable_.end()) return;
  // Pulls the rest left through the editable positions, passing over literals, then blanks the
  // last one: deleting at index 1 of "ABCD" leaves "ACD ".
  for (auto k = it; k + 1 != editable_.end(); ++k) buffer_[static_cast<size_t>(*k)] = buffer_[static_cast<size_t>(*(k + 1))];
  buffer_[static_cast<size_t>(editable_.back())] = ' ';
  changed_ = true;
}

// A delete one position back; at the first position it does nothing.
void Get::backspace() {
  int p = prevEditable(pos_);
  if (p < 0) return;
  pos_ = p;
  deleteChar();
}

void Get::deleteToEnd() {
  for (int i : editable_)
    if (i >= pos_) buffer_[static_cast<size_t>(i)] = ' ';
  changed_ = true;
}

// Reformats what has been typed so that the whole part sits against the point, then moves to the
// first decimal. In "99,999.99", typing 1, 2 and a point gives 12.00 with the cursor at index 7.
void Get::toDecimals() {
  size_t dp = tmpl_.find('.');
  if (type_ != 'N' || dp == std::string::npos) return;
  // A point typed first in an untouched field starts a new number, so the old digits must go
  // before they are collected below.
  if (clearOnType_ && !changed_ && pos_ == firstEditable()) clearEditable();
  std::string intPart, fracPart;
  bool neg = false;
  for (size_t i = 0; i < buffer_.size(); ++i) {
    char c = buffer_[i];
    if (c == '-') neg = true;
    if (!isDigit(static_cast<unsigned char>(c))) continue;
    (i < dp ? intPart : fracPart) += c;
  }
  // An empty whole part becomes "0" so that the text still parses.
  std::string text = (neg ? "-" : "") + (intPart.empty() ? std::string("0") : intPart);
  if (!fracPart.empty()) text += "." + fracPart;
  auto d = Decimal::parse(text);
  buffer_ = TRANSFORM(d ? *d : Decimal(), "@ " + tmpl_);
  int nx = nextEditable(static_cast<int>(dp));
  if (nx >= 0) pos_ = nx;
  changed_ = true;
}

// Parses the buffer or selection and hands it to the setter. It returns false only for digits that
// form no date; the setter is then not called and the field still counts as changed.
bool Get::assign() {
  Value v;
  switch (kind_) {
    case Kind::ListBox:
      // With nothing selected the variable keeps its text, which may be one that is not in the
      // list.
      if (selected_ < 0) return true;
      v = items_[static_cast<size_t>(selected_)];
      break;
    case Kind::CheckBox:
      v = selected_ == 1;
      break;
    case Kind::Field:
      switch (type_) {
        case 'C': {
          std::string s;
          if (picture_.has('R')) {
            for (int i : editable_) s += buffer_[static_cast<size_t>(i)];
          } else {
            s = buffer_;
          }
          Value old = getter_();
          size_t oldLen = old.isText() ? old.str().size() : 0;
          // Pads the text to the length of the old value, so a fixed-width variable does not
          // shrink when the template yields fewer characters, for example when "R" drops the
          // literals.
          if (s.size() < oldLen) s += std::string(oldLen - s.size(), ' ');
          v = s;
          break;
        }
        case 'N': {
          std::string t;
          bool neg = false, point = false;
          // Collects digits and the first point, skipping blanks and commas: " 1,234.50" is read
          // as 1234.50. A buffer with no digits, as after clearing, is read as 0.
          for (char c : buffer_) {
            if (c == '-') neg = true;
            else if (isDigit(static_cast<unsigned char>(c))) t += c;
            else if (c == '.' && !point) {
              t += c;
              point = true;
            }
          }
          auto d = Decimal::parse((neg ? "-" : "") + (t.empty() || t == "." ? std::string("0") : t));
          Decimal value = d ? d->rescaled(decimals_) : Decimal();
          v = value;  // a field of a whole number keeps the whole part (its setter)
          break;
        }
        case 'D': {
          // A date without a single digit is a deliberate blank and is stored as an empty date,
          // not refused.
          bool anyDigit = std::any_of(buffer_.begin(), buffer_.end(), [](char c) { return isDigit(static_cast<unsigned char>(c)); });
          if (!anyDigit) {
            v = Date();
          } else {
            auto d = Date::fromDmy(buffer_);
            if (!d) return false;
            v = *d;
          }
          break;
        }
        default:
          v = buffer_[0] == 'Y' || buffer_[0] == 'T';
          break;
      }
      break;
  }
  setter_(v);
  changed_ = false;
  return true;
}

// Goes back to the variable's current value, so only typing since the last assign is lost.
void Get::undo() {
  buffer_ = editForm(getter_());
  changed_ = false;
  pos_ = firstEditable();
  if (kind_ == Kind::ListBox || kind_ == Kind::CheckBox) updateBuffer();
}

void Get::updateBuffer() {
  if (kind_ == Kind::ListBox) {
    Value v = getter_();
    std::string s = v.isText() ? trimBoth(v.str()) : "";
    // Blanks around the text are ignored, so a padded variable still matches its item. With equal
    // items the last one wins, and -1 means that none matches.
    selected_ = -1;
    for (size_t i = 0; i < items_.size(); ++i)
      if (trimBoth(items_[i]) == s) selected_ = static_cast<int>(i);
  } else if (kind_ == Kind::CheckBox) {
    Value v = getter_();
    selected_ = v.isLogical() && v.logical() ? 1 : 0;
  } else {
    buffer_ = editForm(getter_());
    // Keeps the cursor where it is if that position is still editable; otherwise it returns to the
    // start.
    if (pos_ < firstEditable() || std::find(editable_.begin(), editable_.end(), pos_) == editable_.end()) pos_ = firstEditable();
  }
  changed_ = false;
  display();
}

// Starts an edit with a fresh template, buffer and cursor; a field that already has focus is left
// alone. focus_ must be set before anything is drawn, because display picks content, colour and
// cursor by it.
void Get::setFocus() {
  if (focus_) return;
  initTemplate();
  buffer_ = editForm(getter_());
  pos_ = firstEditable();
  scrollOffset_ = 0;
  changed_ = false;
  focus_ = true;
  if (kind_ != Kind::Field) updateBuffer();
  con_->setActiveGet(this);
  con_->SETCURSOR(con_->readInsert() ? SC_INSERT : SC_NORMAL);
  display();
}

void Get::killFocus() {
  if (!focus_) return;
  focus_ = false;
  // Another field may have become the active one meanwhile, so only this field's own registration
  // is cleared.
  if (con_->activeGet() == this) con_->setActiveGet(nullptr);
  display();
}

void Get::display() {
  if (kind_ == Kind::ListBox) {
    displayListBox();
    return;
  }
  if (kind_ == Kind::CheckBox) {
    displayCheckBox();
    return;
  }
  Screen& s = con_->screen();
  std::string full = focus_ ? buffer_ : editForm(getter_());
  if (!focus_) {
    // Shown as TRANSFORM shows it ("@Z" blanks, "@B" moves left), in the edit template's width.
    std::string shown = TRANSFORM(getter_(), pictureText_.empty() || pictureText_[0] != '@'
                                                  ? "@ " + tmpl_
                                                  : pictureText_.substr(0, pictureText_.find(' ')) + " " + tmpl_);
    full = shown;
  }
  // With a scroll width only a window of the text is shown, moved just far enough to hold the
  // cursor. With width 20 and the cursor at 25 the offset becomes 6, showing positions 6 to 25.
  int width = static_cast<int>(full.size());
  if (picture_.scrollWidth > 0) width = std::min(width, picture_.scrollWidth);
  if (!focus_) scrollOffset_ = 0;
  if (focus_) {
    if (pos_ < scrollOffset_) scrollOffset_ = pos_;
    if (pos_ >= scrollOffset_ + width) scrollOffset_ = pos_ - width + 1;
  }
  std::string text = full.substr(std::min(static_cast<size_t>(scrollOffset_), full.size()), static_cast<size_t>(width));
  if (static_cast<int>(text.size()) < width) text += std::string(static_cast<size_t>(width) - text.size(), ' ');
  s.put(row_, col_, text, focus_ ? colour_.enhanced() : colour_.unselected());
  if (focus_) con_->SETPOS(row_, col_ + pos_ - scrollOffset_);
}

// ---- controls

void Get::makeListBox(std::vector<std::string> items, int bottom, int right, std::string caption) {
  // The constructor set the object up as an ordinary field. The kind must change before
  // updateBuffer, which uses it to find the selected item and draw the control.
  kind_ = Kind::ListBox;
  items_ = std::move(items);
  dropBottom_ = bottom;
  dropRight_ = right;
  caption_ = std::move(caption);
  editable_.clear();
  updateBuffer();
}

void Get::makeCheckBox(std::string caption) {
  kind_ = Kind::CheckBox;
  caption_ = std::move(caption);
  editable_.clear();
  updateBuffer();
}

// Changes the selection and redraws, but does not touch the variable; that waits for assign. For a
// list the index is clamped, and choosing the present item again does not mark the control as
// changed.
void Get::select(int index) {
  if (kind_ == Kind::CheckBox) {
    int v = index ? 1 : 0;
    if (v != selected_) changed_ = true;
    selected_ = v;
  } else {
    if (items_.empty()) return;
    index = std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
    if (index != selected_) changed_ = true;
    selected_ = index;
  }
  display();
}

void Get::displayListBox() {
  Screen& s = con_->screen();
  if (!caption_.empty()) {
    // The caption ends one blank cell before the field: "Type :" for a field at column 58 starts
    // at column 51.
    int len = captionLength(caption_);
    drawCaption(s, row_, col_ - len - 1, caption_, colour_.pair(6), colour_.pair(7));
  }
  // The last cell is kept for the arrow: columns 58 to 70 give 12 cells of text and the arrow at
  // column 70.
  int width = std::max(dropRight_ - col_ + 1, 2);
  std::string text;
  if (selected_ >= 0) {
    text = items_[static_cast<size_t>(selected_)];
  } else {
    // A value that is not in the list is still shown as it stands.
    Value v = getter_();
    if (v.isText()) text = v.str();
  }
  text.resize(static_cast<size_t>(width - 1), ' ');
  s.put(row_, col_, text, focus_ ? colour_.pair(3) : colour_.pair(2));
  s.set(row_, col_ + width - 1, cp437::TRIANGLE_DOWN, colour_.pair(8));
  if (focus_) con_->SETPOS(row_, col_);
}

void Get::displayCheckBox() {
  Screen& s = con_->screen();
  Attr box = focus_ ? colour_.pair(2) : colour_.pair(1);
  s.set(row_, col_, '[', box);
  s.set(row_, col_ + 1, selected_ == 1 ? cp437::CHECK_MARK : ' ', box);
  s.set(row_, col_ + 2, ']', box);
  if (!caption_.empty()) drawCaption(s, row_, col_ + 4, caption_, colour_.pair(3), colour_.pair(4));
  if (focus_) con_->SETPOS(row_, col_ + 1);
}

// Runs the open list in a key loop of its own and puts the covered screen back afterwards. Enter
// and Tab choose and leave the control, Space chooses and stays, and Esc closes without a change.
void Get::runDropDown() {
  if (kind_ != Kind::ListBox || items_.empty()) return;
  Console& con = *con_;
  Screen& s = con.screen();
  // The lower limit on the bottom row leaves space for at least one item between the borders. The
  // field's own row is outside the saved rectangle.
  const int top = row_ + 1, left = col_, bottom = std::max(dropBottom_, row_ + 3), right = std::max(dropRight_, col_ + 2);
  SavedRegion saved = con.SAVESCREEN(top, left, bottom, right);
  const int visible = std::max(bottom - top - 1, 1);
  const int n = static_cast<int>(items_.size());
  const int innerWidth = right - left - 1;
  // The highlight is kept apart from selected_, so browsing the list and pressing Esc leaves the
  // choice alone. No selection starts at the first item.
  int sel = selected_ < 0 ? 0 : selected_;
  open_ = true;
  bool done = false;
  while (!done) {
    // Scrolls only when the highlight leaves the window: with two visible lines, moving to item 2
    // makes item 1 the top one.
    if (sel < dropTop_) dropTop_ = sel;
    if (sel >= dropTop_ + visible) dropTop_ = sel - visible + 1;
    s.box(top, left, bottom, right, cp437::B_SINGLE_FILL, colour_.pair(5));
    for (int i = 0; i < visible && dropTop_ + i < n; ++i) {
      int idx = dropTop_ + i;
      std::string t = items_[static_cast<size_t>(idx)];
      t.resize(static_cast<size_t>(innerWidth), ' ');
      s.put(top + 1 + i, left + 1, t, idx == sel ? colour_.pair(4) : colour_.pair(1));
    }
    con.SETPOS(top + 1 + (sel - dropTop_), left + 1);
    int key = con.waitKey(0);
    switch (key) {
      case K_UP: sel = std::max(sel - 1, 0); break;
      case K_DOWN: sel = std::min(sel + 1, n - 1); break;
      case K_HOME: case K_CTRL_PGUP: sel = 0; break;
      case K_END: case K_CTRL_PGDN: sel = n - 1; break;
      case K_PGUP: sel = std::max(sel - visible, 0); break;
      case K_PGDN: sel = std::min(sel + visible, n - 1); break;
      case K_ENTER:
      case K_TAB:
        select(sel);
        exit_ = GetExit::Enter;
        done = true;
        break;
      case K_SPACE:
        select(sel);
        done = true;
        break;
      case K_ESC:
        done = true;
        break;
      default:
        if (isCharKey(key)) {
          char u = upperChar(static_cast<unsigned char>(key));
          // Searches from the item after the highlight, wraps round and reaches the highlighted
          // item last, so repeating a letter steps through the items that start with it.
          for (int k = 1; k <= n; ++k) {
            int idx = (sel + k) % n;
            std::string t = trimBoth(items_[static_cast<size_t>(idx)]);
            if (!t.empty() && upperChar(static_cast<unsigned char>(t[0])) == u) {
              sel = idx;
              break;
            }
          }
        }
        break;
    }
  }
  open_ = false;
  con.RESTSCREEN(saved);
  display();
}

// ---- GetList

Get& GetList::add(std::unique_ptr<Get> g) {
  // The list owns each Get through its pointer, so the returned reference stays valid when later
  // fields are added. The field is drawn at once in its unfocused form.
  gets_.push_back(std::move(g));
  gets_.back()->display();
  return *gets_.back();
}

// Binds the field to the variable by reference, so the variable must outlive the list. The other
// variable overloads work the same way.
Get& GetList::get(int row, int col, std::string& var, std::string_view picture) {
  return add(std::make_unique<Get>(
      con_, row, col, [&var] { return Value(var); },
      [&var](const Value& v) {
        if (v.isText()) var = v.str();
      },
      picture));
}

Get& GetList::get(int row, int col, Decimal& var, std::string_view picture) {
  return add(std::make_unique<Get>(
      con_, row, col, [&var] { return Value(var); }, [&var](const Value& v) { var = asDecimal(v); }, picture));
}

// The variable holds whole numbers only, so a typed fraction is cut off: 12.75 is stored as 12.
Get& GetList::get(int row, int col, int64_t& var, std::string_view picture) {
  return add(std::make_unique<Get>(
      con_, row, col, [&var] { return Value::number(var); }, [&var](const Value& v) { var = asDecimal(v).truncated(); },
      picture));
}

Get& GetList::get(int row, int col, Date& var, std::string_view picture) {
  return add(std::make_unique<Get>(
      con_, row, col, [&var] { return Value(var); },
      [&var](const Value& v) {
        if (v.isDate()) var = v.date();
      },
      picture));
}

Get& GetList::get(int row, int col, bool& var, std::string_view picture) {
  return add(std::make_unique<Get>(
      con_, row, col, [&var] { return Value(var); },
      [&var](const Value& v) {
        if (v.isLogical()) var = v.logical();
      },
      picture));
}

Get& GetList::get(int row, int col, Get::Getter getter, Get::Setter setter, std::string_view picture) {
  return add(std::make_unique<Get>(con_, row, col, std::move(getter), std::move(setter), picture));
}

Get& GetList::listBox(int row, int col, std::string& var, std::vector<std::string> items, std::string caption,
                      int bottom, int right, std::string_view colour) {
  auto g = std::make_unique<Get>(
      con_, row, col, [&var] { return Value(var); },
      [&var](const Value& v) {
        if (v.isText()) var = v.str();
      });
  // The colours must be in place before makeListBox, which already draws the control.
  if (!colour.empty()) {
    g->colour(colour);
  } else {
    // Without colours of its own the control takes the form's: items and caption in the standard
    // pair, the field like other fields, the highlight in the enhanced pair.
    const ColourSpec& c = con_.colour();
    // The order follows the drawing code: items, field, focused field, highlighted item, box,
    // caption, accelerator, arrow.
    g->colour(attrName(c.standard()) + "," + attrName(c.unselected()) + "," + attrName(c.enhanced()) + "," +
              attrName(c.enhanced()) + "," + attrName(c.standard()) + "," + attrName(c.standard()) + "," +
              attrName(c.standard()) + "," + attrName(c.unselected()));
  }
  g->makeListBox(std::move(items), bottom, right, std::move(caption));
  return add(std::move(g));
}

Get& GetList::checkBox(int row, int col, bool& var, std::string caption, std::string_view colour) {
  auto g = std::make_unique<Get>(
      con_, row, col, [&var] { return Value(var); },
      [&var](const Value& v) {
        if (v.isLogical()) var = v.logical();
      });
  if (!colour.empty()) {
    g->colour(colour);
  } else {
    const ColourSpec& c = con_.colour();
    // The order is the box, the focused box, the caption and its accelerator.
    g->colour(attrName(c.unselected()) + "," + attrName(c.enhanced()) + "," + attrName(c.standard()) + "," +
              attrName(c.standard()));
  }
  g->makeCheckBox(std::move(caption));
  return add(std::move(g));
}

void GetList::display() {
  for (auto& g : gets_) g->display();
}

// ---- readers

bool GETPREVALIDATE(Get& g) {
  // Clears the result of an earlier visit, which would otherwise end the key loop before it
  // starts.
  g.setExitState(GetExit::None);
  if (!g.whenCallback()) return true;
  bool ok = g.whenCallback()(g);
  // The When state tells READMODAL that the field was passed over, not left by the user.
  if (!ok) g.setExitState(GetExit::When);
  g.display();
  return ok;
}

// Stores the edit and then asks the valid callback, so the callback sees the new value in the
// variable. If it refuses, the variable keeps that value while the user corrects it. Esc skips
// both steps.
bool GETPOSTVALIDATE(Get& g) {
  if (g.exitState() == GetExit::Escape) return true;
  if (g.changed() && !g.assign()) {
    // An impossible date (31/02): the field stays, and the user is told why.
    g.console().TONE(440, 1);
    ALERT(g.console(), kInvalidDate);
    return false;
  }
  if (g.kind() == Get::Kind::Field) g.updateBuffer();
  bool ok = true;
  if (g.validCallback()) ok = g.validCallback()(g);
  // The callback may have changed the variable, so the buffer is read again, unless there is an
  // edit that this would discard.
  if (g.hasFocus() && !g.changed()) g.updateBuffer();
  return ok;
}

// Returns 0 after a hot key callback has run. An untouched field reads its variable again to show
// what the callback changed; a field with unsaved typing is only redrawn, so the typing survives.
int GETNEXTKEY(Get& g) {
  bool hot = false;
  int key = g.console().waitKey(0, true, &hot);
  if (hot) {
    if (g.hasFocus() && !g.changed())
      g.updateBuffer();
    else
      g.display();
    return 0;
  }
  return key;
}

// Maps a key to an exit state or an edit of the buffer. Exit keys only set the state; the reader
// then validates and stores.
void GETAPPLYKEY(Get& g, int key) {
  Console& con = g.console();
  switch (key) {
    case K_UP:
    case K_SH_TAB: g.setExitState(GetExit::Up); break;
    case K_DOWN:
    case K_TAB: g.setExitState(GetExit::Down); break;
    case K_ENTER: g.setExitState(GetExit::Enter); break;
    case K_ESC:
      g.setExitState(GetExit::Escape);
      g.undo();
      break;
    case K_PGUP:
    case K_PGDN:
    case K_CTRL_W: g.setExitState(GetExit::Write); break;
    case K_CTRL_HOME: g.setExitState(GetExit::Top); break;
    case K_INS:
      // The insert setting belongs to the console, so it carries over to the next field, and
      // setFocus picks the cursor shape from it.
      con.setReadInsert(!con.readInsert());
      con.SETCURSOR(con.readInsert() ? SC_INSERT : SC_NORMAL);
      break;
    case K_HOME: g.home(); break;
    case K_END: g.end(); break;
    case K_LEFT: g.left(); break;
    case K_RIGHT: g.right(); break;
    case K_BS: g.backspace(); break;
    case K_DEL: g.deleteChar(); break;
    case K_CTRL_Y: g.deleteToEnd(); break;
    case K_CTRL_U: g.undo(); break;
    default:
      if (isCharKey(key)) g.typeChar(static_cast<unsigned char>(key));
      break;
  }
  g.display();
}

// The counterpart of GETAPPLYKEY for list and check boxes. It needs no redraw at the end because
// select and runDropDown draw for themselves.
void GUIAPPLYKEY(Get& g, int key) {
  switch (key) {
    case K_UP:
    case K_SH_TAB: g.setExitState(GetExit::Up); return;
    case K_DOWN:
    case K_TAB: g.setExitState(GetExit::Down); return;
    case K_ENTER: g.setExitState(GetExit::Enter); return;
    case K_ESC:
      g.setExitState(GetExit::Escape);
      g.undo();
      return;
    case K_PGUP:
    case K_PGDN:
    case K_CTRL_W: g.setExitState(GetExit::Write); return;
    case K_CTRL_HOME: g.setExitState(GetExit::Top); return;
    default: break;
  }
  if (g.kind() == Get::Kind::CheckBox) {
    // A key that is not a character becomes 0, which matches none of the letters below.
    char u = upperChar(static_cast<unsigned char>(isCharKey(key) ? key : 0));
    if (key == K_SPACE) g.select(g.selected() == 1 ? 0 : 1);
    else if (u == 'Y' || u == 'T') g.select(1);
    else if (u == 'N' || u == 'F') g.select(0);
    return;
  }
  if (g.kind() != Get::Kind::ListBox) return;
  int n = static_cast<int>(g.items().size());
  if (n == 0) return;
  if (key == K_SPACE || key == K_ALT_DOWN || key == K_F4) {
    g.runDropDown();
  } else if (key == K_LEFT) {
    // With nothing selected the index is -1, so both Left and Right choose the first item.
    g.select(std::max(g.selected() - 1, 0));
  } else if (key == K_RIGHT) {
    g.select(std::min(g.selected() + 1, n - 1));
  } else if (key == K_HOME) {
    g.select(0);
  } else if (key == K_END) {
    g.select(n - 1);
  } else if (isCharKey(key)) {
    char u = upperChar(static_cast<unsigned char>(key));
    int sel = g.selected();
    for (int k = 1; k <= n; ++k) {
      // Starts behind the selection and wraps: from the last of three items, k = 1 gives (2 + 1 +
      // 3) % 3 = 0. Without a selection the search starts at item 0.
      int idx = ((sel < 0 ? -1 : sel) + k + n) % n;
      std::string t = trimBoth(g.items()[static_cast<size_t>(idx)]);
      if (!t.empty() && upperChar(static_cast<unsigned char>(t[0])) == u) {
        g.select(idx);
        break;
      }
    }
  }
}

void GETREADKEYS(Get& g) {
  while (g.exitState() == GetExit::None) {
    int key = GETNEXTKEY(g);
    // A hot key callback may have set the exit state, so the loop condition is tested again before
    // the next wait.
    if (key == 0) continue;
    if (g.kind() == Get::Kind::Field)
      GETAPPLYKEY(g, key);
    else
      GUIAPPLYKEY(g, key);
  }
}

void GETREADER(Get& g) {
  if (!GETPREVALIDATE(g)) return;
  g.setFocus();
  bool first = true;
  while (g.exitState() == GetExit::None) {
    // A type-out field takes Enter on its first pass without waiting for a key, yet is still
    // validated. If that fails, the flag is spent and the next pass waits for keys.
    if (first && g.typeOut()) g.setExitState(GetExit::Enter);
    first = false;
    GETREADKEYS(g);
    // Clearing the state keeps the loop going, so a refused field holds the user until it is
    // accepted or Esc is pressed.
    if (!GETPOSTVALIDATE(g)) g.setExitState(GetExit::None);
  }
  g.killFocus();
}

void GUIREADER(Get& g) {
  if (!GETPREVALIDATE(g)) return;
  g.setFocus();
  while (g.exitState() == GetExit::None) {
    GETREADKEYS(g);
    if (!GETPOSTVALIDATE(g)) g.setExitState(GetExit::None);
  }
  g.killFocus();
}

// Edits the fields until an exit state ends the read, and returns whether any visit changed its
// variable. The start position counts from 1 and is clamped to the list; an empty list returns
// false at once.
bool READMODAL(GetList& gets, int start) {
  const int n = static_cast<int>(gets.size());
  if (n == 0) return false;
  Console& con = gets.console();
  const int cursorBefore = con.SETCURSOR();
  Get* activeBefore = con.activeGet();
  int pos = std::clamp(start - 1, 0, n - 1);
  GetExit lastDir = GetExit::Enter;
  int skips = 0;
  bool updated = false;
  gets.display();
  while (true) {
    Get& g = gets[static_cast<size_t>(pos)];
    g.setExitState(GetExit::None);
    // Remember the value to tell whether the field changed its variable.
    Value before = g.varGet();
    if (g.customReader())
      g.customReader()(g);
    else if (g.kind() == Get::Kind::Field)
      GETREADER(g);
    else
      GUIREADER(g);
    if (g.varGet() != before) updated = true;
    // Callbacks may have changed variables behind other fields, so the whole form is redrawn after
    // each visit.
    gets.display();
    GetExit e = g.exitState();
    const bool skipped = e == GetExit::When || e == GetExit::None;
    if (skipped) {
      // Ends the read when no field will take focus; without this limit the loop would circle for
      // ever.
      if (++skips > 2 * n) break;
      // A passed-over field continues in the last direction, so moving Up onto a field that
      // refuses focus goes on to the one above it.
      e = lastDir;
    } else {
      skips = 0;
      if (e == GetExit::Up || e == GetExit::Down || e == GetExit::Enter) lastDir = e;
    }
    if (e == GetExit::Escape || e == GetExit::Write) break;
    if (e == GetExit::Top) {
      pos = 0;
      lastDir = GetExit::Down;
      continue;
    }
    if (e == GetExit::Bottom) {
      pos = n - 1;
      lastDir = GetExit::Up;
      continue;
    }
    if (e == GetExit::Up) {
      if (pos > 0) {
        --pos;
      } else if (skipped) {
        if (n == 1) break;
        lastDir = GetExit::Down;
        pos = 1;
      } else if (gets.readExit()) {
        break;
      }
      continue;
    }
    if (e == GetExit::Down) {
      if (pos < n - 1) {
        ++pos;
      } else if (skipped) {
        if (n == 1) break;
        lastDir = GetExit::Up;
        pos = n - 2;
      } else if (gets.readExit()) {
        break;
      }
      continue;
    }
    // Enter (or a filled last position): next field, or the end of the read.
    if (pos == n - 1) break;
    ++pos;
  }
  // A read may run inside another one, for example from a callback, so the outer read gets its
  // cursor shape and active field back.
  con.SETCURSOR(cursorBefore);
  con.setActiveGet(activeBefore);
  return updated;
}

}  // namespace bahi::console
