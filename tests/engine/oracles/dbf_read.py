# Prints what Debian's dbfread sees in a table, one line per fact, for the engine's tests to compare:
#   header <version> <count> <headerlen> <recordlen> <yy> <mm> <dd>
#   field <name> <type> <length> <decimals>
#   live|deleted <repr of the values in field order>
import sys
import dbfread

t = dbfread.DBF(sys.argv[1], load=True, char_decode_errors="replace", raw=False)
h = t.header
print("header", h.dbversion, h.numrecords, h.headerlen, h.recordlen, h.year, h.month, h.day)
for f in t.fields:
    print("field", f.name, f.type, f.length, f.decimal_count)
def show(v):
    if v is None:
        return "None"
    if hasattr(v, "strftime"):
        return v.strftime("%Y%m%d")
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, str):
        return repr(v)
    return str(v)
for r in t.records:
    print("live", "|".join(show(v) for v in r.values()))
for r in t.deleted:
    print("deleted", "|".join(show(v) for v in r.values()))
