# Writes a table with python-dbf for the engine to read: argv[1] = path, argv[2] = db3 or fp.
import datetime
import sys
import dbf

path, kind = sys.argv[1], sys.argv[2]
spec = "name C(10); amt N(8,2); born D; flag L; notes M"
t = dbf.Table(path, spec, dbf_type=kind)
t.open(dbf.READ_WRITE)
t.append(("alpha", 12.5, datetime.date(2024, 2, 29), True, "first\r\nmemo"))
t.append(("beta", -3.25, None, False, "x" * 600))
t.append(("gamma", 0, datetime.date(1900, 1, 1), None, ""))
dbf.delete(t[1])
t.close()
