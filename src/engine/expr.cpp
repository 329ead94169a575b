/*
 * Turns the text of a dBASE-style expression into a tree that can be evaluated against a record,
 * and builds index keys from such expressions. Parser reads the text once, checks operand and
 * argument types as it goes, and hands back a tree of ExprNode objects; evaluating it later needs
 * only a RecordRef. Because types are settled while parsing, the nodes read their operands without
 * checking them again. KeyExpr compiles the same tree, then tries to flatten it into simple byte
 * steps; key() runs those steps when it can and walks the tree otherwise. Both routes must give
 * the same bytes for a record, or an index would hold keys that a search cannot find.
 */
#include "engine/expr.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "base/text.h"
#include "engine/cdx_keys.h"

namespace bahi::engine {

// ---------------------------------------------------------------------------------------------
// Evaluation tree

class ExprNode {
 public:
  // Nodes are owned and destroyed through NodePtr, a pointer to this base, so the destructor has
  // to be virtual.
  virtual ~ExprNode() = default;
  virtual Result<Value> eval(const RecordRef& r) const = 0;
  // The result type known before any record is read: C, N, D or L. Each node's constructor
  // replaces the 'U', and the parser's type checks rely on it.
  char type = 'U';
};

namespace {

using NodePtr = std::unique_ptr<ExprNode>;

// Changes only A to Z, whatever the locale; bytes above 127 pass through unchanged.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
class Literal : public ExprNode {
 public:
  explicit Literal(Value v) : v_(std::move(v)) { type = v_.type(); }
  Result<Value> eval(const RecordRef&) const override { return v_; }
  const Value& value() const { return v_; }

 private:
  Value v_;
};

class FieldNode : public ExprNode {
 public:
  // The Field is copied, so the tree does not depend on the caller's field list after parsing.
  // Types other than C, D and L count as 'N' here; the parser has already refused memo and
  // unreadable fields.
  explicit FieldNode(Field f) : f_(std::move(f)) {
    type = (f_.type == 'C' || f_.type == 'D' || f_.type == 'L') ? f_.type : 'N';
  }
  Result<Value> eval(const RecordRef& r) const override { return decodeField(f_, r.rec); }
  const Field& field() const { return f_; }

 private:
  Field f_;
};

class Unary : public ExprNode {
 public:
  // '!' gives a logical; the other operator the parser passes is '-', which gives a number.
  Unary(char op, NodePtr a) : op_(op), a_(std::move(a)) { type = op == '!' ? 'L' : 'N'; }
  Result<Value> eval(const RecordRef& r) const override {
    BAHI_ASSIGN_OR_RETURN(Value v, a_->eval(r));
    if (op_ == '!') return Value(!v.logical());
    return Value(-v.num());
  }

 private:
  char op_;
  NodePtr a_;
};

// Compares as if the shorter text were padded with blanks, so "AB" and "AB  " are equal and "AB"
// sorts before "ABC" because ' ' is below 'C'. Bytes are taken as unsigned, which puts characters
// above 127 after ASCII instead of before it.
int compareText(const std::string& a, const std::string& b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

class Binary : public ExprNode {
 public:
  const std::string& op() const { return op_; }
  const ExprNode* left() const { return a_.get(); }
  const ExprNode* right() const { return b_.get(); }
  // The parser passes the result type because it depends on the operands: "-" gives a number for
  // two dates but a date for a date and a number.
  Binary(std::string op, NodePtr a, NodePtr b, char resultType)
      : op_(std::move(op)), a_(std::move(a)), b_(std::move(b)) {
    type = resultType;
  }
  Result<Value> eval(const RecordRef& r) const override {
    // The right side is skipped when the left side already decides the result, so an error in the
    // right side does not surface then.
    if (op_ == ".AND." || op_ == ".OR.") {
      BAHI_ASSIGN_OR_RETURN(Value x, a_->eval(r));
      if (op_ == ".AND." && !x.logical()) return Value(false);
      if (op_ == ".OR." && x.logical()) return Value(true);
      BAHI_ASSIGN_OR_RETURN(Value y, b_->eval(r));
      return Value(y.logical());
    }
    BAHI_ASSIGN_OR_RETURN(Value x, a_->eval(r));
    BAHI_ASSIGN_OR_RETURN(Value y, b_->eval(r));
    if (op_ == "+") {
      if (x.type() == 'C') return Value(x.str() + y.str());
      // The parser allows a date only on the left of "+" with a number on the right. A fraction is
      // dropped: a date plus 1.9 moves one day.
      if (x.type() == 'D') return Value(x.date() + static_cast<int>(y.num().truncated()));
      return Value(x.num() + y.num());
    }
    if (op_ == "-") {
      if (x.type() == 'C') {
        // For texts, "-" moves the trailing blanks of the left side to the end, so the total
        // length stays the same: "AB  " - "C" gives "ABC  ", five characters as with "+".
        std::string t = trimRight(x.str());
        return Value(t + y.str() + std::string(x.str().size() - t.size(), ' '));
      }
      if (x.type() == 'D' && y.type() == 'D') return Value(Decimal::fromInt(x.date() - y.date()));
      if (x.type() == 'D') return Value(x.date() - static_cast<int>(y.num().truncated()));
      return Value(x.num() - y.num());
    }
    // True when the left text occurs inside the right one; an empty left text is found in any
    // text.
    if (op_ == "$") return Value(y.str().find(x.str()) != std::string::npos);
    int c = 0;
    bool eq;
    switch (x.type()) {
      case 'C': {
        const std::string &s = x.str(), &t = y.str();
        c = compareText(s, t);
        // "==" wants identical bytes and length. "=" only asks whether the left text begins with
        // the right one: "ABC" = "AB" holds, "AB" = "ABC" does not, and an empty right side
        // matches everything. The ordering operators use c instead, with its blank padding, so
        // "ABC" > "AB" holds too.
        if (op_ == "==") eq = s == t;
        else eq = t.empty() || (s.size() >= t.size() && s.compare(0, t.size(), t) == 0);
        break;
      }
      case 'N': c = x.num().compare(y.num()); eq = c == 0; break;
      case 'D': c = x.date() < y.date() ? -1 : x.date() > y.date() ? 1 : 0; eq = c == 0; break;
      // Logicals order false before true.
      default: c = static_cast<int>(x.logical()) - static_cast<int>(y.logical()); eq = c == 0; break;
    }
    if (op_ == "=" || op_ == "==") return Value(eq);
    if (op_ == "!=" || op_ == "<>" || op_ == "#") return Value(!eq);
    if (op_ == "<") return Value(c < 0);
    if (op_ == "<=") return Value(c <= 0);
    if (op_ == ">") return Value(c > 0);
    return Value(c >= 0);  // ">="
  }

 private:
  std::string op_;
  NodePtr a_, b_;
};

// A function call. The name and the argument nodes are kept beside the function so that lower()
// can recognise calls it can turn into byte steps.
class Call : public ExprNode {
 public:
  using Fn = std::function<Result<Value>(const std::vector<Value>&, const RecordRef&)>;
  Call(std::string name, std::vector<NodePtr> args, Fn fn, char resultType)
      : name_(std::move(name)), args_(std::move(args)), fn_(std::move(fn)) {
    type = resultType;
  }
  Result<Value> eval(const RecordRef& r) const override {
    std::vector<Value> vals;
    vals.reserve(args_.size());
    // Arguments are all evaluated, left to right, before the function runs. IIF therefore
    // evaluates both of its results, and an error in the one not chosen still fails the call.
    for (const auto& a : args_) {
      BAHI_ASSIGN_OR_RETURN(Value v, a->eval(r));
      vals.push_back(std::move(v));
    }
    return fn_(vals, r);
  }
  const std::string& name() const { return name_; }
  const std::vector<NodePtr>& args() const { return args_; }

 private:
  std::string name_;
  std::vector<NodePtr> args_;
  Fn fn_;
};

// Drops the fraction and limits the number to the range -100000 to 100000, so the cast to int
// cannot overflow; 5000000 becomes 100000. Callers apply their own tighter limits.
int argInt(const Value& v) {
  int64_t n = v.num().truncated();
  if (n > 100000) n = 100000;
  if (n < -100000) n = -100000;
  return static_cast<int>(n);
}

// ---------------------------------------------------------------------------------------------
// Parser

struct Token {
  // End is the default kind, so a fresh Token stands for the end of the text.
  enum Kind { End, Number, Text, Name, Op, LParen, RParen, Comma, Logical } kind = End;
  std::string text;
};

// Recursive descent with one token of lookahead. Each level calls the next tighter one: parseOr,
// parseAnd, parseNot, parseCompare, parseSum, parseUnary, parsePrimary. On entry tok_ is the first
// token of the part to parse; on success it is the first token after it.
class Parser {
 public:
  Parser(const std::string& text, const std::vector<Field>& fields) : src_(text), fields_(fields) {}

  Result<NodePtr> parseAll() {
    // Loads the first token; the parse methods look at tok_ before they advance.
    BAHI_TRY(advance());
    BAHI_ASSIGN_OR_RETURN(NodePtr n, parseOr());
    // Anything left over means the text is more than one expression, as in "A B".
    if (tok_.kind != Token::End) return error("unexpected \"" + tok_.text + "\"");
    return n;
  }

 private:
  Status error(const std::string& what) const {
    return Status(Code::Invalid, "expression \"" + src_ + "\": " + what);
  }

  Status advance() {
    while (pos_ < src_.size() && std::isspace(static_cast<unsigned char>(src_[pos_]))) ++pos_;
    // Clearing the token first makes it End when only blanks remained.
    tok_ = Token();
    if (pos_ >= src_.size()) return OkStatus();
    char c = src_[pos_];
    auto rest = [&](size_t n) { return src_.substr(pos_, n); };
    // A dot starts a number only when a digit follows, so ".5" is a number while ".T." and ".AND."
    // reach the dot branch below.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
      size_t s = pos_;
      while (pos_ < src_.size() && (std::isdigit(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '.')) ++pos_;
      tok_ = {Token::Number, src_.substr(s, pos_ - s)};
      return OkStatus();
    }
    if (c == '"' || c == '\'' || c == '[') {
      // There is no escape character: a text ends at the first matching close. A quote can be
      // included by choosing another delimiter, as in "it's" or [say "x"].
      char close = c == '[' ? ']' : c;
      size_t e = src_.find(close, pos_ + 1);
      if (e == std::string::npos) return error("a text is not closed");
      tok_ = {Token::Text, src_.substr(pos_ + 1, e - pos_ - 1)};
      pos_ = e + 1;
      return OkStatus();
    }
    if (c == '.') {
      // Five characters cover the longest dotted word, and upper() makes the words match in either
      // case.
      std::string u = upper(rest(5));
      for (const char* w : {".AND.", ".NOT.", ".OR."}) {
        size_t n = std::strlen(w);
        if (u.compare(0, n, w) == 0) {
          tok_ = {Token::Op, w};
          pos_ += n;
          return OkStatus();
        }
      }
      for (const char* w : {".T.", ".F.", ".Y.", ".N."}) {
        if (u.compare(0, 3, w) == 0) {
          // Keeps only the letter; parsePrimary makes T and Y true, F and N false.
          tok_ = {Token::Logical, std::string(1, w[1])};
          pos_ += 3;
          return OkStatus();
        }
      }
      return error("unexpected \".\"");
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t s = pos_;
      while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_')) ++pos_;
      tok_ = {Token::Name, src_.substr(s, pos_ - s)};
      // "alias->field" is not part of key texts: refuse it clearly.
      if (src_.compare(pos_, 2, "->") == 0) return error("aliases are not allowed");
      return OkStatus();
    }
    if (c == '(') { ++pos_; tok_ = {Token::LParen, "("}; return OkStatus(); }
    if (c == ')') { ++pos_; tok_ = {Token::RParen, ")"}; return OkStatus(); }
    if (c == ',') { ++pos_; tok_ = {Token::Comma, ","}; return OkStatus(); }
    // The two-character operators come first in the list; otherwise "<=" would be read as "<"
    // followed by "=".
    for (const char* w : {"==", "!=", "<>", "<=", ">=", "=", "<", ">", "#", "$", "+", "-", "!"}) {
      size_t n = std::strlen(w);
      if (src_.compare(pos_, n, w) == 0) {
        tok_ = {Token::Op, w};
        pos_ += n;
        return OkStatus();
      }
    }
    return error(std::string("unexpected \"") + c + "\"");
  }

  // Checks the kind as well as the text, so the quoted text "+" is not taken for an operator.
  bool isOp(const char* op) const { return tok_.kind == Token::Op && tok_.text == op; }

  Result<NodePtr> parseOr() {
    BAHI_ASSIGN_OR_RETURN(NodePtr a, parseAnd());
    while (isOp(".OR.")) {
      BAHI_TRY(advance());
      BAHI_ASSIGN_OR_RETURN(NodePtr b, parseAnd());
      // Types are checked before a and b are moved into the node, and again for each further .OR.,
      // so a mismatch is reported at compile time and not per record.
      if (a->type != 'L' || b->type != 'L') return error(".OR. needs logical operands");
      a = std::make_unique<Binary>(".OR.", std::move(a), std::move(b), 'L');
    }
    return a;
  }

  Result<NodePtr> parseAnd() {
    BAHI_ASSIGN_OR_RETURN(NodePtr a, parseNot());
    while (isOp(".AND.")) {
      BAHI_TRY(advance());
      BAHI_ASSIGN_OR_RETURN(NodePtr b, parseNot());
      if (a->type != 'L' || b->type != 'L') return error(".AND. needs logical operands");
      a = std::make_unique<Binary>(".AND.", std::move(a), std::move(b), 'L');
    }
    return a;
  }

  // Calls itself for its operand, so .NOT. can be repeated. It binds looser than a comparison:
  // ".NOT. A = B" means .NOT. (A = B).
  Result<NodePtr> parseNot() {
    if (isOp(".NOT.") || isOp("!")) {
      BAHI_TRY(advance());
      BAHI_ASSIGN_OR_RETURN(NodePtr a, parseNot());
      if (a->type != 'L') return error(".NOT. needs a logical operand");
      return NodePtr(std::make_unique<Unary>('!', std::move(a)));
    }
    return parseCompare();
  }

  // Takes at most one comparison. In "A = B = C" the second "=" is left in tok_ and reported by
  // the caller as unexpected.
  Result<NodePtr> parseCompare() {
    BAHI_ASSIGN_OR_RETURN(NodePtr a, parseSum());
    for (const char* op : {"==", "!=", "<>", "<=", ">=", "=", "<", ">", "#", "$"}) {
      if (isOp(op)) {
        std::string o = op;
        BAHI_TRY(advance());
        BAHI_ASSIGN_OR_RETURN(NodePtr b, parseSum());
        // Eval switches on the type of the left value alone, so both sides must share one type
        // here.
        if (a->type != b->type) return error("\"" + o + "\" compares values of different types");
        if (o == "$" && a->type != 'C') return error("\"$\" needs texts");
        return NodePtr(std::make_unique<Binary>(o, std::move(a), std::move(b), 'L'));
      }
    }
    return a;
  }

  Result<NodePtr> parseSum() {
    BAHI_ASSIGN_OR_RETURN(NodePtr a, parseUnary());
    while (isOp("+") || isOp("-")) {
      // Copied because advance() overwrites tok_.
      std::string op = tok_.text;
      BAHI_TRY(advance());
      BAHI_ASSIGN_OR_RETURN(NodePtr b, parseUnary());
      // The allowed pairs: text with text, number with number, date plus or minus number, and date
      // minus date, which counts days. A number plus a date is refused. The result becomes the
      // left operand of the next round, so (date - date) + 1 is a number.
      char t;
      if (a->type == 'C' && b->type == 'C') t = 'C';
      else if (a->type == 'N' && b->type == 'N') t = 'N';
      else if (a->type == 'D' && b->type == 'N') t = 'D';
      else if (a->type == 'D' && b->type == 'D' && op == "-") t = 'N';
      else return error("\"" + op + "\" cannot join these types");
      a = std::make_unique<Binary>(op, std::move(a), std::move(b), t);
    }
    return a;
  }

  Result<NodePtr> parseUnary() {
    // The minus applies to a single primary: "-A + B" is (-A) + B, and "--1" is refused because
    // parsePrimary does not accept an operator.
    if (isOp("-")) {
      BAHI_TRY(advance());
      BAHI_ASSIGN_OR_RETURN(NodePtr a, parsePrimary());
      if (a->type != 'N') return error("\"-\" needs a number");
      return NodePtr(std::make_unique<Unary>('-', std::move(a)));
    }
    return parsePrimary();
  }

  Result<NodePtr> parsePrimary() {
    // A copy, because advance() replaces tok_ before the token's text is used.
    Token t = tok_;
    switch (t.kind) {
      case Token::Number: {
        auto d = Decimal::parse(t.text);
        if (!d) return error("bad number \"" + t.text + "\"");
        BAHI_TRY(advance());
        return NodePtr(std::make_unique<Literal>(Value(*d)));
      }
      case Token::Text:
        BAHI_TRY(advance());
        return NodePtr(std::make_unique<Literal>(Value(t.text)));
      case Token::Logical:
        BAHI_TRY(advance());
        return NodePtr(std::make_unique<Literal>(Value(t.text == "T" || t.text == "Y")));
      case Token::LParen: {
        BAHI_TRY(advance());
        BAHI_ASSIGN_OR_RETURN(NodePtr n, parseOr());
        if (tok_.kind != Token::RParen) return error("\")\" expected");
        BAHI_TRY(advance());
        return n;
      }
      case Token::Name: {
        BAHI_TRY(advance());
        // The token after the name tells a call from a field, so a field may share its name with a
        // function.
        if (tok_.kind == Token::LParen) {
          BAHI_TRY(advance());
          std::vector<NodePtr> args;
          // An empty list is accepted here for functions such as RECNO(); need() rejects it for
          // the others. After a comma an argument is required, since parseOr fails on ")".
          if (tok_.kind != Token::RParen) {
            while (true) {
              BAHI_ASSIGN_OR_RETURN(NodePtr a, parseOr());
              args.push_back(std::move(a));
              if (tok_.kind == Token::Comma) {
                BAHI_TRY(advance());
                continue;
              }
              break;
            }
          }
          if (tok_.kind != Token::RParen) return error("\")\" expected after the arguments of " + t.text);
          BAHI_TRY(advance());
          return makeCall(upper(t.text), std::move(args));
        }
        // The name is looked up in upper case, while the error messages for an unknown field quote
        // it as it was written.
        std::string u = upper(t.text);
        for (const auto& f : fields_) {
          if (f.name == u) {
            // The record holds only a memo's block number, not its text.
            if (f.type == 'M') return error("memo field " + f.name + " cannot be used here");
            if (!f.readable()) return error("field " + f.name + " has a type this program does not read");
            // Added once per mention, so a field named twice appears twice.
            read_.push_back({f.offset, f.len});
            return NodePtr(std::make_unique<FieldNode>(f));
          }
        }
        return error("no field named " + t.text);
      }
      case Token::End: return error("ends too early");
      default: return error("unexpected \"" + t.text + "\"");
    }
  }

  // Checks the number and types of the arguments, then wraps them in a Call. The function bodies
  // index their arguments and read their values relying on these checks.
  Result<NodePtr> makeCall(const std::string& name, std::vector<NodePtr> args) {
    // types holds one letter for each possible argument, '*' meaning any type. It needs at least
    // hi letters, because it is indexed up to the number of arguments given.
    auto need = [&](size_t lo, size_t hi, const char* types) -> Status {
      if (args.size() < lo || args.size() > hi) return error(name + "() takes " + std::to_string(lo) +
                                                             (lo == hi ? "" : " to " + std::to_string(hi)) + " arguments");
      for (size_t i = 0; i < args.size(); ++i)
        if (types[i] != '*' && args[i]->type != types[i])
          return error("argument " + std::to_string(i + 1) + " of " + name + "() has the wrong type");
      return OkStatus();
    };
    // Moves args away, so whatever is needed from them, such as a result type, must be read before
    // calling it.
    auto make = [&](char type, Call::Fn fn) { return NodePtr(std::make_unique<Call>(name, std::move(args), std::move(fn), type)); };
    if (name == "UPPER" || name == "LOWER") {
      BAHI_TRY(need(1, 1, "C"));
      bool up = name == "UPPER";
      return make('C', [up](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        return Value(up ? upper(a[0].str()) : lowerAscii(a[0].str()));
      });
    }
    if (name == "DTOS") {
      BAHI_TRY(need(1, 1, "D"));
      return make('C', [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> { return Value(a[0].date().dtos()); });
    }
    if (name == "DTOC") {
      BAHI_TRY(need(1, 1, "D"));
      return make('C', [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> { return Value(a[0].date().dmy()); });
    }
    if (name == "CTOD") {
      BAHI_TRY(need(1, 1, "C"));
      return make('D', [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        auto d = Date::fromDmy(a[0].str());
        // A text that is no date gives a default Date instead of failing the evaluation.
        return Value(d ? *d : Date());
      });
    }
    if (name == "YEAR" || name == "MONTH" || name == "DAY") {
      BAHI_TRY(need(1, 1, "D"));
      int which = name == "YEAR" ? 0 : name == "MONTH" ? 1 : 2;
      return make('N', [which](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        Date d = a[0].date();
        return Value::number(which == 0 ? d.year() : which == 1 ? d.month() : d.day());
      });
    }
    if (name == "STR") {
      BAHI_TRY(need(1, 3, "NNN"));
      return make('C', [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        // STR(n) alone means width 10 and no decimals. Width and decimals are checked on each
        // evaluation because they may be computed from the record.
        int len = a.size() > 1 ? argInt(a[1]) : 10;
        int dec = a.size() > 2 ? argInt(a[2]) : 0;
        if (len < 1 || len > 255 || dec < 0 || dec > 15) return Status(Code::Invalid, "STR(): bad length or decimals");
        return Value(strOf(a[0].num(), len, dec));
      });
    }
    if (name == "SUBSTR") {
      BAHI_TRY(need(2, 3, "CNN"));
      return make('C', [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        const std::string& s = a[0].str();
        int start = argInt(a[1]);
        // Positions count from 1: SUBSTR("ABCDE", 2, 3) takes three bytes from index 1 and gives
        // "BCD". A start below 1 counts as 1.
        if (start < 1) start = 1;
        // A start past the end gives an empty text; without this, std::string::substr would throw
        // for a start further out.
        if (static_cast<size_t>(start) > s.size()) return Value(std::string());
        // No length means up to the end, and a negative one means nothing.
        size_t n = a.size() > 2 ? static_cast<size_t>(std::max(0, argInt(a[2]))) : std::string::npos;
        return Value(s.substr(static_cast<size_t>(start - 1), n));
      });
    }
    if (name == "LEFT" || name == "RIGHT") {
      BAHI_TRY(need(2, 2, "CN"));
      bool left = name == "LEFT";
      return make('C', [left](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        const std::string& s = a[0].str();
        // Limiting n to the text's size keeps s.size() - n from wrapping below zero for RIGHT.
        size_t n = static_cast<size_t>(std::clamp(argInt(a[1]), 0, static_cast<int>(s.size())));
        return Value(left ? s.substr(0, n) : s.substr(s.size() - n));
      });
    }
    if (name == "TRIM" || name == "RTRIM" || name == "LTRIM" || name == "ALLTRIM") {
      BAHI_TRY(need(1, 1, "C"));
      int kind = name == "LTRIM" ? 1 : name == "ALLTRIM" ? 2 : 0;
      return make('C', [kind](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        const std::string& s = a[0].str();
        return Value(kind == 0 ? trimRight(s) : kind == 1 ? trimLeft(s) : trimLeft(trimRight(s)));
      });
    }
    if (name == "PADL" || name == "PADR") {
      BAHI_TRY(need(2, 3, "*NC"));
      bool left = name == "PADL";
      return make('C', [left](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        std::string s = a[0].type() == 'C' ? a[0].str() : a[0].type() == 'D' ? a[0].date().dmy() : a[0].display();
        size_t n = static_cast<size_t>(std::max(0, argInt(a[1])));
        char fill = a.size() > 2 && !a[2].str().empty() ? a[2].str()[0] : ' ';
        // A text that is too long is cut on the side that would be filled: for "12345" and width
        // 3, PADL gives "345" and PADR gives "123".
        if (s.size() >= n) return Value(left ? s.substr(s.size() - n) : s.substr(0, n));
        return Value(left ? std::string(n - s.size(), fill) + s : s + std::string(n - s.size(), fill));
      });
    }
    if (name == "SPACE") {
      BAHI_TRY(need(1, 1, "N"));
      return make('C', [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        return Value(std::string(static_cast<size_t>(std::clamp(argInt(a[0]), 0, 65535)), ' '));
      });
    }
    if (name == "REPLICATE") {
      BAHI_TRY(need(2, 2, "CN"));
      return make('C', [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        std::string out;
        // The size is tested before each copy, so the result can pass 65535 by less than one copy
        // of the text.
        for (int i = 0; i < argInt(a[1]) && out.size() < 65535; ++i) out += a[0].str();
        return Value(out);
      });
    }
    if (name == "VAL") {
      BAHI_TRY(need(1, 1, "C"));
      return make('N', [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        // Leading digits only, as VAL reads them; anything unreadable is 0.
        const std::string& s = a[0].str();
        // For "  12AB", i stops at 2 and j at 4, so "12" is parsed.
        size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        size_t j = i;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
        while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
        auto d = Decimal::parse(s.substr(i, j - i));
        return Value(d ? *d : Decimal());
      });
    }
    if (name == "IIF" || name == "IF") {
      if (args.size() != 3) return error(name + "() takes 3 arguments");
      if (args[0]->type != 'L') return error("the condition of " + name + "() must be logical");
      if (args[1]->type != args[2]->type) return error("both results of " + name + "() must have one type");
      // Read before make() takes the arguments away.
      char t = args[1]->type;
      return make(t, [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        return a[0].logical() ? a[1] : a[2];
      });
    }
    if (name == "EMPTY") {
      BAHI_TRY(need(1, 1, "*"));
      return make('L', [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        switch (a[0].type()) {
          case 'C': return Value(a[0].str().find_first_not_of(" \t\r\n") == std::string::npos);
          case 'N': return Value(a[0].num().isZero());
          case 'D': return Value(a[0].date().empty());
          default: return Value(!a[0].logical());
        }
      });
    }
    if (name == "DESCEND") {
      BAHI_TRY(need(1, 1, "*"));
      // Texts stay texts; numbers, dates and logicals all become numbers, which matches what the
      // function below returns for each.
      char t = args[0]->type == 'C' ? 'C' : 'N';
      return make(t, [](const std::vector<Value>& a, const RecordRef&) -> Result<Value> {
        switch (a[0].type()) {
          case 'C': {
            std::string s = a[0].str();
            // Complementing each byte reverses the order while keeping the length: 'A' (65)
            // becomes 190 and 'B' (66) becomes 189, so B now sorts first.
            for (char& c : s) c = static_cast<char>(255 - static_cast<unsigned char>(c));
            return Value(s);
          }
          case 'N': return Value(-a[0].num());
          case 'D': return Value::number(-a[0].date().julian());
          // True becomes 0 and false 1, the reverse of their normal order.
          default: return Value::number(a[0].logical() ? 0 : 1);
        }
      });
    }
    if (name == "DELETED") {
      BAHI_TRY(need(0, 0, ""));
      // Byte 0 of a record is its deletion flag.
      return make('L', [](const std::vector<Value>&, const RecordRef& r) -> Result<Value> { return Value(r.rec[0] == '*'); });
    }
    if (name == "RECNO") {
      BAHI_TRY(need(0, 0, ""));
      return make('N', [](const std::vector<Value>&, const RecordRef& r) -> Result<Value> { return Value::number(r.recno); });
    }
    return error("unknown function " + name + "()");
  }

  std::string src_;
  // A reference, so the list must outlive the parser; the nodes keep copies of the fields they
  // use.
  const std::vector<Field>& fields_;
  // Index of the first character after tok_.
  size_t pos_ = 0;
  Token tok_;

 public:
  std::vector<std::pair<int, int>> read_;  // (offset, length) of each field the text names
};

}  // namespace

// These are defined here because ExprNode is complete only in this file, and destroying the tree
// that root_ owns needs the full type.
Expr::Expr() = default;
Expr::~Expr() = default;
Expr::Expr(Expr&&) noexcept = default;
Expr& Expr::operator=(Expr&&) noexcept = default;

Result<Expr> Expr::compile(const std::string& text, const std::vector<Field>& fields) {
  Parser p(text, fields);
  BAHI_ASSIGN_OR_RETURN(NodePtr root, p.parseAll());
  Expr e;
  e.text_ = text;
  // Taken before root is moved from.
  e.type_ = root->type;
  e.root_ = std::move(root);
  e.read_ = std::move(p.read_);
  return e;
}

Result<Value> Expr::eval(const RecordRef& r) const {
  // A default-constructed Expr has no tree; it reports an error instead of following a null
  // pointer.
  if (!root_) return Status(Code::Invalid, "empty expression");
  Result<Value> v = root_->eval(r);
  if (!v.ok()) return v.status().prefixed("expression \"" + text_ + "\"");
  return v;
}

std::string strOf(const Decimal& n, int len, int dec) {
  auto t = n.toField(len, dec);
  // When the number cannot be written in len characters, the whole width is filled with asterisks,
  // so the result keeps its length.
  if (!t) return std::string(static_cast<size_t>(len), '*');
  return *t;
}

// Only texts use keyLen: they are padded with blanks or cut to it. Numbers, dates and logicals
// have their own encodings, whose lengths KeyExpr::compile sets to 8, 8 and 1.
std::string keyBytes(const Value& v, size_t keyLen) {
  switch (v.type()) {
    case 'C': {
      std::string s = v.str();
      s.resize(keyLen, ' ');
      return s;
    }
    case 'N': return cdx::encodeNumberKey(v.num().toDouble());
    case 'D': return cdx::encodeDateKey(v.date());
    case 'L': return std::string(1, v.logical() ? 'T' : 'F');
    default: return std::string(keyLen, ' ');
  }
}

// ---------------------------------------------------------------------------------------------
// Index keys

namespace {

// Flattens a text concatenation into byte-level steps when every part is a plain field, DTOS,
// UPPER or STR of a field: the common key texts then build their keys without any Value.
bool lower(const ExprNode* n, std::vector<KeyExpr::Op>& ops) {
  if (auto b = dynamic_cast<const Binary*>(n)) {
    (void)b;
    return false;  // handled by lowerSum
  }
  if (auto f = dynamic_cast<const FieldNode*>(n)) {
    // Other types would need converting to text first, which a plain copy does not do.
    if (f->field().type != 'C') return false;
    ops.push_back({KeyExpr::Op::Copy, f->field().offset, f->field().len, 0, 0});
    return true;
  }
  if (auto c = dynamic_cast<const Call*>(n)) {
    const auto& args = c->args();
    if (args.empty()) return false;
    // The argument must be a bare field: UPPER(NAME) can become a step, while UPPER(TRIM(NAME))
    // stays with the tree.
    auto f = dynamic_cast<const FieldNode*>(args[0].get());
    if (!f) return false;
    const Field& fd = f->field();
    if (c->name() == "DTOS" && args.size() == 1 && fd.type == 'D') {
      ops.push_back({KeyExpr::Op::Dtos, fd.offset, fd.len, 0, 0});
      return true;
    }
    if (c->name() == "UPPER" && args.size() == 1 && fd.type == 'C') {
      ops.push_back({KeyExpr::Op::Upper, fd.offset, fd.len, 0, 0});
      return true;
    }
    if (c->name() == "STR" && (fd.type == 'N' || fd.type == 'F') && args.size() >= 2) {
      // A step stores a fixed width and fixed decimals, so both must be literals. STR with a
      // computed width, or with none at all, stays with the tree.
      auto w = dynamic_cast<const Literal*>(args[1].get());
      auto d = args.size() > 2 ? dynamic_cast<const Literal*>(args[2].get()) : nullptr;
      if (!w || (args.size() > 2 && !d)) return false;
      int width = argInt(w->value()), dec = d ? argInt(d->value()) : 0;
      // The same limits as STR itself. Values outside them go to the tree, whose evaluation
      // reports the error.
      if (width < 1 || width > 255 || dec < 0 || dec > 15) return false;
      ops.push_back({KeyExpr::Op::Str, fd.offset, fd.len, width, dec});
      return true;
    }
  }
  return false;
}

bool lowerSum(const ExprNode* n, std::vector<KeyExpr::Op>& ops);

bool lowerSum(const ExprNode* n, std::vector<KeyExpr::Op>& ops) {
  if (auto b = dynamic_cast<const Binary*>(n)) {
    // Only text "+" can be flattened; "-" moves blanks depending on the record's content.
    if (b->op() != "+" || b->type != 'C') return false;
    // Left goes before right, so the steps append their bytes in the order of the text:
    // UPPER(NAME) + DTOS(DAY) becomes an Upper step, then a Dtos step. On failure ops may keep
    // some steps, and the caller must then drop it.
    return lowerSum(b->left(), ops) && lowerSum(b->right(), ops);
  }
  return lower(n, ops);
}

}  // namespace

Result<KeyExpr> KeyExpr::compile(const std::string& text, const std::vector<Field>& fields) {
  BAHI_ASSIGN_OR_RETURN(Expr e, Expr::compile(text, fields));
  KeyExpr k;
  k.expr_ = std::move(e);
  // A local list, so steps left by a failed flattening never reach k.
  std::vector<Op> ops;
  if (k.expr_.type() == 'C' && lowerSum(k.expr_.root_.get(), ops)) {
    k.ops_ = std::move(ops);
    k.fast_ = true;
  }
  // A lone integer field (tables of other writers) has 4-byte integer keys.
  if (auto f = dynamic_cast<const FieldNode*>(k.expr_.root_.get()); f && f->field().type == 'I' && f->field().len == 4) {
    k.ops_ = {{Op::Int, f->field().offset, 4, 0, 0}};
    k.fast_ = true;
    k.len_ = 4;
    k.intKey_ = true;
    return k;
  }
  // The key length is that of the key of a blank record.
  size_t recLen = 1;
  // Reaches the end of the furthest field, so evaluating the blank record stays inside the buffer:
  // a field at offset 11 with length 8 needs 19 bytes. The minimum of 1 leaves room for the
  // deletion flag.
  for (const auto& f : fields) recLen = std::max(recLen, static_cast<size_t>(f.offset + f.len));
  std::string blank(recLen, ' ');
  switch (k.expr_.type()) {
    case 'C': {
      // Uses the tree even when steps exist. The length found here is fixed for the index: keys of
      // later records are padded or cut to it. A key such as TRIM(NAME), which is empty for a
      // blank record, is refused below.
      BAHI_ASSIGN_OR_RETURN(Value v, k.expr_.eval({blank.data(), 0}));
      if (v.str().empty()) return Status(Code::Invalid, "key \"" + text + "\" gives an empty key");
      if (v.str().size() > 240) return Status(Code::Invalid, "key \"" + text + "\" is longer than 240 characters");
      k.len_ = static_cast<uint16_t>(v.str().size());
      break;
    }
    case 'N':
    case 'D': k.len_ = 8; break;
    case 'L': k.len_ = 1; break;
    default: return Status(Code::Invalid, "key \"" + text + "\" has no type");
  }
  return k;
}

namespace {

// Whether a numeric field holds an integer exactly as STR of its own width writes it: blanks, an
// optional minus, digits without a leading zero (or the single digit 0), filling the field.
bool plainInteger(const char* p, size_t len) {
  // Decides whether key() may copy the field unchanged. "   42" passes; "  007", "   -0", "42   "
  // and an all-blank field do not, and take the slower path through Decimal.
  if (len > 18) return false;  // beyond what every number type here holds exactly
  size_t i = 0;
  while (i < len && p[i] == ' ') ++i;
  bool negative = i < len && p[i] == '-';
  if (negative) ++i;
  if (i >= len) return false;
  // A zero is accepted only as the last character and without a minus.
  if (p[i] == '0' && (negative || i + 1 != len)) return false;
  for (; i < len; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

}  // namespace

// Writes the key of one record to out, replacing its content. r.rec must cover the fields the key
// uses, as the steps read at their offsets without checking.
Status KeyExpr::key(const RecordRef& r, std::string& out) const {
  if (fast_) {
    out.clear();
    for (const Op& op : ops_) {
      const char* p = r.rec + op.offset;
      switch (op.kind) {
        case Op::Copy: out.append(p, static_cast<size_t>(op.len)); break;
        case Op::Upper:
          for (int i = 0; i < op.len; ++i) {
            char c = p[i];
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
          }
          break;
        case Op::Dtos: {
          bool digits = true, blank = true;
          for (int i = 0; i < 8; ++i) {
            if (p[i] < '0' || p[i] > '9') digits = false;
            if (p[i] != ' ') blank = false;
          }
          // Eight digits or eight blanks are copied without building a Date. Anything else goes
          // through Date::fromDtos, and gives blanks if that cannot read it.
          if (digits || blank) {
            out.append(p, 8);
          } else {
            auto d = Date::fromDtos(std::string_view(p, 8));
            out.append(d ? d->dtos() : std::string(8, ' '));
          }
          break;
        }
        case Op::Int: {
          // The field is little-endian. Each byte is made unsigned first, since a negative char
          // would otherwise spread its sign bits over the higher bytes.
          uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
                       static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
                       static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24;
          out = cdx::encodeIntegerKey(static_cast<int32_t>(v));
          // Returns at once: an Int step is the only step of its key, and the encoded bytes must
          // not be treated as text to be padded.
          return OkStatus();
        }
        case Op::Str: {
          // Holds, for example, for STR(QTY, 5) on a five-wide field containing "   42".
          if (op.dec == 0 && op.width == op.len && plainInteger(p, static_cast<size_t>(op.len))) {
            out.append(p, static_cast<size_t>(op.len));  // what STR would write: the field as it is
            break;
          }
          auto d = Decimal::parse(std::string_view(p, static_cast<size_t>(op.len)));
          // A field that cannot be parsed is written as a default Decimal, so it still fills its
          // width in the key.
          out.append(strOf(d ? *d : Decimal(), op.width, op.dec));
          break;
        }
      }
    }
    // Brings the key to the length settled at compile time.
    out.resize(len_, ' ');
    return OkStatus();
  }
  // The general route, for numeric, date and logical keys and for texts that could not be
  // flattened.
  BAHI_ASSIGN_OR_RETURN(Value v, expr_.eval(r));
  out = keyBytes(v, len_);
  return OkStatus();
}

}  // namespace bahi::engine
