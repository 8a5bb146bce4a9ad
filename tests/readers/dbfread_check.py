"""A real dBASE reader (python3-dbfread) opens every table a run leaves behind and finds
the field names, types, widths and record counts we wrote."""
import os
import subprocess
import sys
import tempfile

import dbfread

BINARY = sys.argv[1]

SLICE1 = '*Vertices 2\n1 "a" 0.1000 0.2000 0.5000\n2 "b" 0.3000 0.4000 0.5000\n*Arcs\n1 2 1\n'
SLICE2 = '*Vertices 2\r\n1 "b" 0.6000 0.7000 0.5000\r\n2 "c" 0.8000 0.9000 0.5000\r\n*Arcs\r\n1 2 1\r\n'

EDGES = [("BEGIN", 6), ("END", 6), ("COS", 12), ("TIME", 200)]
VERTICES = [("VERTEXNR", 6), ("VERTEX", 80), ("XPOS", 6), ("YPOS", 6), ("ZVAL", 6),
            ("XFAC", 8), ("YFAC", 8), ("TIME", 200)]
EXPECTED = {
    "temp.dbf": ([("FIELD_NAME", "C", 10), ("FIELD_TYPE", "C", 1), ("FIELD_LEN", "N", 3),
                  ("FIELD_DEC", "N", 4)], 4),
    "lines.dbf": ([("LINE", "C", 200)], 0),
    "vertices.dbf": ([(n, "C", w) for n, w in VERTICES], 3),
    "vert2.dbf": ([(n, "C", w) for n, w in VERTICES], 4),
    "edges.dbf": ([(n, "C", w) for n, w in EDGES], 2),
    "edges2.dbf": ([(n, "C", w) for n, w in EDGES], 2),
}

failures = []
with tempfile.TemporaryDirectory() as run:
    with open(os.path.join(run, "kesp1.net"), "w", newline="") as f:
        f.write(SLICE1)
    with open(os.path.join(run, "kesp2.net"), "w", newline="") as f:
        f.write(SLICE2)
    done = subprocess.run([BINARY], cwd=run, input=b"2\n", capture_output=True, timeout=60)
    if done.returncode != 0:
        failures.append(f"exit code {done.returncode}: {done.stderr!r}")
    for name, (fields, count) in EXPECTED.items():
        table = dbfread.DBF(os.path.join(run, name), load=True, char_decode_errors="strict")
        got = [(f.name, f.type, f.length) for f in table.fields]
        if got != fields:
            failures.append(f"{name}: fields {got}")
        if len(table.records) != count:
            failures.append(f"{name}: {len(table.records)} records, expected {count}")
    merged = dbfread.DBF(os.path.join(run, "vertices.dbf"), load=True)
    rows = sorted((r["VERTEXNR"], r["VERTEX"], r["TIME"]) for r in merged.records)
    if rows != [("1", "a", "[1]"), ("2", "b", "[1,2]"), ("3", "c", "[2]")]:
        failures.append(f"vertices.dbf rows {rows}")
    arcs = [(r["BEGIN"], r["END"], r["TIME"]) for r in dbfread.DBF(os.path.join(run, "edges2.dbf"), load=True).records]
    if arcs != [("1", "2", "1"), ("2", "3", "2")]:
        failures.append(f"edges2.dbf rows {arcs}")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
