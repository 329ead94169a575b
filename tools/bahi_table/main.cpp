// bahi-table: looks into and repairs single table files, for the people who look after users' data.
//
//   bahi-table info FILE
//   bahi-table dump FILE [--deleted] [--fields A,B] [--tag NAME [--seek KEY]]
//   bahi-table create FILE NAME:TYPE[:LEN[:DEC]] ...
//   bahi-table load FILE < rows.csv
//   bahi-table tags FILE
//   bahi-table index FILE NAME 'KEY' [--for 'EXPR'] [--unique] [--descending]
//   bahi-table check FILE
//   bahi-table reindex FILE
//
// Exit status: 0 done, 1 damaged file or bad data (the reason on stderr), 2 wrong usage.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <sstream>

#include "csv.h"
#include "engine/dbf_format.h"

#include "base/text.h"
#include "engine/table.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::tools::csvLine;
using bahi::tools::readCsvRecord;

namespace {

const char* kUsage =
    "usage:\n"
    "  bahi-table info FILE\n"
    "  bahi-table dump FILE [--deleted] [--fields A,B] [--tag NAME [--seek KEY]]\n"
    "  bahi-table create FILE NAME:TYPE[:LEN[:DEC]] ...\n"
    "  bahi-table load FILE < rows.csv\n"
    "  bahi-table tags FILE\n"
    "  bahi-table index FILE NAME 'KEY' [--for 'EXPR'] [--unique] [--descending]\n"
    "  bahi-table check FILE\n"
    "  bahi-table reindex FILE\n";

// Returns 2, so a command can end with "return usage(...)"; the reason, when given, is printed
// ahead of the usage text.
int usage(const std::string& why = "") {
  if (!why.empty()) std::cerr << "bahi-table: " << why << "\n";
  std::cerr << kUsage;
  return 2;
}

int fail(const Status& st) {
  std::cerr << "bahi-table: " << st.message() << "\n";
  return 1;
}

// The commands that only read (info, dump, tags, check) open shared and read-only; load, index and
// reindex ask for exclusive, writable use because they change records or the index.
Result<std::unique_ptr<Table>> openTable(const std::string& path, bool exclusive, bool readOnly) {
  OpenOptions o;
  o.shared = !exclusive;
  o.readOnly = readOnly;
  return Table::open(path, o);
}

// The text of a field in dump form: as stored, trailing blanks cut (numbers without their padding),
// dates yyyymmdd, logicals T/F, memo text whole.
Result<std::string> dumpValue(Table& t, int pos) {
  // Character, number, date and logical fields are cut straight from the record bytes, so the dump
  // shows what is stored even where it would not parse as a value. Memo and other types go through
  // t.get(), whose failure is returned to the caller.
  const Field& f = t.field(pos);
  const std::string& rec = t.recordBytes();
  std::string raw = rec.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.len));
  switch (f.type) {
    case 'C': return trimRight(raw);
    case 'N': case 'F': return trimBoth(raw);
    case 'D': return trimBoth(raw);
    case 'L': {
      // A blank or "?" logical comes out as empty text, apart from T and F. Loading that empty
      // text gives false.
      char c = raw.empty() ? ' ' : raw[0];
      if (std::strchr("TtYy", c)) return std::string("T");
      if (std::strchr("FfNn", c)) return std::string("F");
      return std::string();
    }
    case 'M': {
      BAHI_ASSIGN_OR_RETURN(Value v, t.get(pos));
      return v.str();
    }
    default: {
      BAHI_ASSIGN_OR_RETURN(Value v, t.get(pos));
      return v.display();
    }
  }
}

int cmdInfo(const std::string& path) {
  auto t = openTable(path, false, true);
  if (!t.ok()) return fail(t.status());
  Table& tb = **t;
  char ver[8];
  std::snprintf(ver, sizeof ver, "0x%02X", tb.version());
  auto count = tb.lastRec();
  if (!count.ok()) return fail(count.status());
  std::cout << "file: " << tb.fileName() << "\n"
            << "version: " << ver << "\n"
            << "records: " << *count << "\n"
            << "updated: " << tb.lastUpdate().dmy() << "\n"
            << "record length: " << tb.recordLength() << "\n"
            << "memo file: " << (tb.hasMemo() ? "yes" : "no") << "\n"
            << "index file: " << (tb.hasIndex() ? "yes" : "no") << "\n"
            << "fields:\n";
  for (const auto& f : tb.fields())
    std::cout << "  " << f.name << " " << f.type << " " << f.len << " " << f.dec << "\n";
  return 0;
}

// Writes a header line, then the rows in record order, or in the order of the tag when one is
// named. A seek key sets the starting point and is no filter: the rows from there to the end of
// the table are printed.
int cmdDump(const std::string& path, bool withDeleted, const std::string& fieldList, const std::string& tag,
            const std::optional<std::string>& seekKey) {
  auto t = openTable(path, false, true);
  if (!t.ok()) return fail(t.status());
  Table& tb = **t;
  std::vector<int> cols;
  if (fieldList.empty()) {
    // Field positions count from 1, and fieldPos() gives 0 for an unknown name.
    for (int i = 1; i <= tb.fieldCount(); ++i) cols.push_back(i);
  } else {
    std::stringstream ss(fieldList);
    std::string name;
    while (std::getline(ss, name, ',')) {
      int p = tb.fieldPos(name);
      if (p == 0) return fail(Status(Code::NotFound, tb.fileName() + ": no field named " + name));
      cols.push_back(p);
    }
  }
  // Set before the table is positioned, so that the first row obeys it as well as the later ones.
  tb.setHideDeleted(!withDeleted);
  if (!tag.empty()) {
    Status st = tb.setOrder(tag);
    if (!st.ok()) return fail(st);
  } else if (seekKey) {
    return usage("--seek needs --tag");
  }
  std::vector<std::string> head;
  for (int c : cols) head.push_back(tb.field(c).name);
  // The load command knows this column name and marks the rows holding T as deleted, so a dump
  // made with --deleted can be loaded again with its marks.
  if (withDeleted) head.push_back("_DELETED");
  std::cout << csvLine(head) << "\n";
  Status st;
  if (seekKey) {
    // Numeric and date tags take the key in dump form: a number, or yyyymmdd.
    const TagDef* def = tb.tagDef(tag);
    Result<std::string> k = tb.currentKey(tag);
    // The key stays text unless the tag proves to be numeric or a date.
    Value key(*seekKey);
    // A key length of 8 is just a first sieve, since a character key can be 8 long too. The type
    // of the compiled key expression decides: for N the text is parsed as a number, for D as
    // yyyymmdd, and otherwise it is sought as text.
    if (k.ok() && k->size() == 8 && def) {
      auto probe = Expr::compile(def->keyExpr, tb.fields());
      if (probe.ok() && probe->type() == 'N') {
        auto n = Decimal::parse(*seekKey);
        if (!n) return fail(Status(Code::Invalid, "the seek key is not a number"));
        key = Value(*n);
      } else if (probe.ok() && probe->type() == 'D') {
        auto d = Date::fromDtos(*seekKey);
        if (!d) return fail(Status(Code::Invalid, "the seek key is not a date (yyyymmdd)"));
        key = Value(*d);
      }
    }
    st = tb.seek(key, true);
  } else {
    st = tb.goTop();
  }
  // A failed seek or goTop keeps the loop from starting and a failed skip ends it; both are
  // reported below. Rows already printed stay on stdout, so a script must look at the exit status.
  while (st.ok() && !tb.eof()) {
    std::vector<std::string> row;
    for (int c : cols) {
      auto v = dumpValue(tb, c);
      if (!v.ok()) return fail(v.status());
      row.push_back(*v);
    }
    if (withDeleted) row.push_back(tb.deleted() ? "T" : "F");
    std::cout << csvLine(row) << "\n";
    st = tb.skip();
  }
  if (!st.ok()) return fail(st);
  return 0;
}

// Each spec is split at its colons: AMT:N:12:2 gives name AMT, type N, length 12 and 2 decimals.
// Missing numbers stay 0, so DT:D reaches Table::create() with length 0.
int cmdCreate(const std::string& path, const std::vector<std::string>& specs) {
  if (specs.empty()) return usage("create needs at least one field");
  std::vector<FieldDef> defs;
  for (const auto& s : specs) {
    std::vector<std::string> parts;
    std::stringstream ss(s);
    std::string p;
    while (std::getline(ss, p, ':')) parts.push_back(p);
    if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1) return usage("bad field \"" + s + "\"");
    // The cast to unsigned char matters because toupper() is undefined for negative values, which
    // a plain char above 127 can be.
    FieldDef d{parts[0], static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0]))), 0, 0};
    // std::stoi throws both for text that is not a number and for one too large for an int; either
    // is a usage error here.
    try {
      if (parts.size() > 2) d.len = std::stoi(parts[2]);
      if (parts.size() > 3) d.dec = std::stoi(parts[3]);
    } catch (...) {
      return usage("bad field \"" + s + "\"");
    }
    if (parts.size() == 2 && (d.type == 'C' || d.type == 'N')) return usage("field \"" + s + "\" needs a length");
    defs.push_back(d);
  }
  Status st = Table::create(path, defs);
  // Invalid means that the field definitions themselves were refused, so it counts as wrong usage
  // with status 2; other failures give 1.
  if (st.code() == Code::Invalid) return usage(st.message());
  if (!st.ok()) return fail(st);
  return 0;
}

// A CSV value in dump form as the field's value; nullopt with a reason when it does not fit.
Result<Value> parseValue(const Field& f, const std::string& text) {
  // Refuses what the field cannot hold instead of cutting or rounding it, so that the caller can
  // name the line and field before a record is written.
  switch (f.type) {
    case 'C':
      if (text.size() > static_cast<size_t>(f.len))
        return Status(Code::Invalid, "longer than " + std::to_string(f.len) + " characters");
      return Value(text);
    case 'M': return Value(text);
    case 'N': case 'F': {
      auto d = Decimal::parse(text);
      if (!d) return Status(Code::Invalid, "\"" + text + "\" is not a number");
      // The width counts the decimal point too: 1234.56 takes seven characters and does not fit
      // N(6,2).
      if (!d->toField(f.len, f.dec)) return Status(Code::Overflow, text + " does not fit N(" + std::to_string(f.len) + "," + std::to_string(f.dec) + ")");
      // Extra decimals are refused only when dropping them changes the value: for a field with one
      // decimal, 1.50 passes as 1.5, while 1.55 is an error.
      if (d->scale() > f.dec && d->rescaled(f.dec) != *d)
        return Status(Code::Invalid, text + " has more than " + std::to_string(f.dec) + " decimals");
      return Value(*d);
    }
    case 'D': {
      auto d = Date::fromDtos(text);
      if (!d) return Status(Code::Invalid, "\"" + text + "\" is not a date (yyyymmdd)");
      return Value(*d);
    }
    case 'L':
      if (text == "T" || text == "t") return Value(true);
      if (text == "F" || text == "f" || text.empty()) return Value(false);
      return Status(Code::Invalid, "\"" + text + "\" is not T or F");
    default: return Status(Code::Unsupported, "type " + std::string(1, f.type) + " cannot be loaded");
  }
}

// Works in three stages: the header is matched to fields, all rows are parsed into memory, then
// they are appended and committed together. Memory use therefore grows with the input. The
// exclusive open keeps the record count taken for undoing valid, as nobody else can append
// meanwhile.
int cmdLoad(const std::string& path) {
  auto opened = openTable(path, true, false);
  if (!opened.ok()) return fail(opened.status());
  Table& t = **opened;
  // Everything is read and checked before the first record is written, so that bad data leaves
  // the table as it was.
  int line = 0;
  std::string err;
  auto head = readCsvRecord(std::cin, line, err);
  // A missing header with an empty err is plain end of input; otherwise err holds the reason from
  // the CSV reader.
  if (!head) return fail(Status(Code::Invalid, err.empty() ? "the input is empty: a header line naming fields is needed" : "line 1: " + err));
  std::vector<int> cols;
  int delCol = -1;
  for (size_t i = 0; i < head->size(); ++i) {
    std::string name = trimBoth((*head)[i]);
    if (name == "_DELETED") {
      delCol = static_cast<int>(i);
      // The 0 holds the place of the deletion column, so that cols stays parallel to the header
      // and to each row. No field has position 0, and the writing loop skips it.
      cols.push_back(0);
      continue;
    }
    int p = t.fieldPos(name);
    if (p == 0) return fail(Status(Code::Invalid, "line 1: " + t.fileName() + " has no field named " + name));
    cols.push_back(p);
  }
  std::vector<std::vector<Value>> rows;
  std::vector<bool> dels;
  while (true) {
    auto rec = readCsvRecord(std::cin, line, err);
    if (!rec) {
      // The number is the count of physical lines read so far. For an unclosed quote that is the
      // last line of the input, not the one where the quote opened; for a record spanning lines,
      // the messages below give its last line.
      if (!err.empty()) return fail(Status(Code::Invalid, "line " + std::to_string(line) + ": " + err));
      break;
    }
    if (rec->size() == 1 && (*rec)[0].empty()) continue;  // blank line
    if (rec->size() != cols.size())
      return fail(Status(Code::Invalid, "line " + std::to_string(line) + ": " + std::to_string(rec->size()) +
                                            " values for " + std::to_string(cols.size()) + " columns"));
    std::vector<Value> vals(cols.size());
    bool del = false;
    for (size_t i = 0; i < cols.size(); ++i) {
      if (static_cast<int>(i) == delCol) {
        // Exactly T marks the row as deleted; other text leaves it live.
        del = (*rec)[i] == "T";
        continue;
      }
      const Field& f = t.field(cols[i]);
      auto v = parseValue(f, (*rec)[i]);
      if (!v.ok())
        return fail(Status(Code::Invalid, "line " + std::to_string(line) + ": field " + f.name + ": " + v.status().message()));
      vals[i] = *v;
    }
    rows.push_back(std::move(vals));
    dels.push_back(del);
  }
  // Taken before the first append, since undoing cuts the table back to this count.
  auto before = t.lastRec();
  if (!before.ok()) return fail(before.status());
  Status st;
  // The status runs through both loops, so the first failure stops the remaining puts and rows and
  // leads to the undo below.
  for (size_t r = 0; r < rows.size() && st.ok(); ++r) {
    st = t.append();
    for (size_t i = 0; i < cols.size() && st.ok(); ++i)
      if (cols[i] != 0) st = t.put(cols[i], rows[r][i]);
    // The deletion mark comes last, once the record's values are in place.
    if (st.ok() && dels[r]) st = t.remove();
  }
  if (st.ok()) st = t.commit();
  if (!st.ok()) {
    // Undo: back to the old record count, and the index rebuilt from what is left.
    Status undo = t.truncateTo(*before);
    if (undo.ok() && t.hasIndex()) undo = t.reindex();
    std::cerr << "bahi-table: " << st.message() << (undo.ok() ? " (nothing was loaded)" : "; undoing failed: " + undo.message()) << "\n";
    return 1;
  }
  return 0;
}

// Prints one line per tag with four tab-separated columns: name, key, condition and flags. An
// empty condition or flag column is still written, so the positions stay fixed for scripts.
int cmdTags(const std::string& path) {
  auto t = openTable(path, false, true);
  if (!t.ok()) return fail(t.status());
  for (const auto& name : (*t)->tagNames()) {
    const TagDef* d = (*t)->tagDef(name);
    std::cout << name << "\t" << d->keyExpr << "\t" << d->forExpr << "\t";
    std::string flags;
    if (d->unique) flags += "unique ";
    if (d->descending) flags += "descending ";
    // Each flag is added with a blank after it; trimming removes the last one.
    std::cout << trimRight(flags) << "\n";
  }
  return 0;
}

int cmdIndex(const std::vector<std::string>& args) {
  if (args.size() < 3) return usage("index needs FILE NAME KEY");
  TagDef def;
  def.name = args[1];
  def.keyExpr = args[2];
  // Options are read before the table is opened, so a bad one leaves the file untouched. The ++i
  // after --for consumes its expression, which would otherwise be taken for an option.
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--unique") def.unique = true;
    else if (args[i] == "--descending") def.descending = true;
    else if (args[i] == "--for" && i + 1 < args.size()) def.forExpr = args[++i];
    else return usage("unknown option " + args[i]);
  }
  auto t = openTable(args[0], true, false);
  if (!t.ok()) return fail(t.status());
  Status st = (*t)->createTag(def);
  // Closed explicitly so that a failure while closing reaches the exit status; a destructor could
  // not return it.
  if (st.ok()) st = (*t)->close();
  if (!st.ok()) return fail(st);
  return 0;
}

int cmdCheck(const std::string& path) {
  auto t = openTable(path, false, true);
  if (!t.ok()) return fail(t.status());
  Status st = (*t)->check();
  if (!st.ok()) return fail(st);
  std::cout << (*t)->fileName() << ": no faults found\n";
  return 0;
}

// Packs before rebuilding, so this command also drops the records marked as deleted for good.
// Packing moves the remaining records to new numbers, and the index has to be built from those.
int cmdReindex(const std::string& path) {
  auto t = openTable(path, true, false);
  if (!t.ok()) return fail(t.status());
  Status st = (*t)->pack();
  if (st.ok()) st = (*t)->reindex();
  if (st.ok()) st = (*t)->close();
  if (!st.ok()) return fail(st);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    // Both cases print the usage on stdout, but a call without arguments still counts as wrong
    // usage.
    return args.empty() ? 2 : 0;
  }
  std::string cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Expected failures come back as Status values; this catches what the library throws, such as a
  // failed allocation, and turns it into status 1 instead of an abort.
  try {
    if (cmd == "info" && rest.size() == 1) return cmdInfo(rest[0]);
    if (cmd == "dump" && !rest.empty()) {
      bool deleted = false;
      std::string fields, tag;
      std::optional<std::string> seek;
      // Starts at 1 because rest[0] is the file. An option that lacks its value fails the i + 1
      // test and is reported as unknown.
      for (size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == "--deleted") deleted = true;
        else if (rest[i] == "--fields" && i + 1 < rest.size()) fields = rest[++i];
        else if (rest[i] == "--tag" && i + 1 < rest.size()) tag = rest[++i];
        else if (rest[i] == "--seek" && i + 1 < rest.size()) seek = rest[++i];
        else return usage("unknown option " + rest[i]);
      }
      return cmdDump(rest[0], deleted, fields, tag, seek);
    }
    if (cmd == "create" && !rest.empty()) return cmdCreate(rest[0], {rest.begin() + 1, rest.end()});
    if (cmd == "load" && rest.size() == 1) return cmdLoad(rest[0]);
    if (cmd == "tags" && rest.size() == 1) return cmdTags(rest[0]);
    // Passes every argument on without a count test, as cmdIndex() does that itself and gives a
    // more precise message.
    if (cmd == "index") return cmdIndex(rest);
    if (cmd == "check" && rest.size() == 1) return cmdCheck(rest[0]);
    if (cmd == "reindex" && rest.size() == 1) return cmdReindex(rest[0]);
  } catch (const std::exception& e) {
    std::cerr << "bahi-table: " << e.what() << "\n";
    return 1;
  }
  // A known command with the wrong number of arguments ends up here too.
  return usage("unknown command or wrong arguments");
}
