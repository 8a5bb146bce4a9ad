"""After an abort (at a full disk or a field overflow), every table the run leaves behind
opens in a real dBASE reader (python3-dbfread) with as many records as its header counts."""
import os
import resource
import signal
import subprocess
import sys
import tempfile

import dbfread

BINARY = sys.argv[1]


def series(folder, slices, vertices):
    for s in range(1, slices + 1):
        lines = [f"*Vertices {vertices}"]
        lines += [f'{i} "v{(i * s) % (vertices + 7)}" 0.1000 0.2000 0.5000' for i in range(1, vertices + 1)]
        lines += ["*Arcs"] + [f"{i} {i % vertices + 1} 1" for i in range(1, vertices + 1)]
        with open(os.path.join(folder, f"kesp{s}.net"), "w") as f:
            f.write("\n".join(lines) + "\n")


def limited(size):
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


def check_tables(folder, failures, case):
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".dbf"):
            continue
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            head = f.read(12)
        count = int.from_bytes(head[4:8], "little")
        header = int.from_bytes(head[8:10], "little")
        record = int.from_bytes(head[10:12], "little")
        size = os.path.getsize(path)
        if size != header + count * record:
            failures.append(f"{case}: {name} is {size} bytes, header says {header} + {count} x {record}")
            continue
        try:
            table = dbfread.DBF(path, load=True)
            if len(table.records) + len(table.deleted) != count:
                failures.append(f"{case}: {name}: reader found {len(table.records)} + {len(table.deleted)}")
        except Exception as e:  # noqa: BLE001 - any reader failure is a finding
            failures.append(f"{case}: {name}: {e!r}")


failures = []
# Full disks at several sizes, aborted at the first alert; then a field overflow aborted.
cases = [(limit, b"3\na\n") for limit in (5_000, 60_000, 250_000, 900_000)]
for limit, answers in cases:
    with tempfile.TemporaryDirectory() as run:
        series(run, 3, 400)
        done = subprocess.run([BINARY], cwd=run, input=answers, capture_output=True, timeout=120,
                              preexec_fn=limited(limit))
        if done.returncode not in (0, 2):
            failures.append(f"limit {limit}: exit code {done.returncode}")
        if done.returncode == 2 and b" error 10" not in done.stderr:
            failures.append(f"limit {limit}: aborted without an I/O alert: {done.stderr[:300]!r}")
        check_tables(run, failures, f"limit {limit}")

with tempfile.TemporaryDirectory() as run:
    with open(os.path.join(run, "kesp1.net"), "w") as f:
        f.write('*Vertices 2\n1 "a" 0.1234567 0.2 0.5\n2 "b" 0.1 0.2 0.5\n*Arcs\n1 2 1\n')
    done = subprocess.run([BINARY], cwd=run, input=b"1\na\n", capture_output=True, timeout=60)
    if done.returncode != 2:
        failures.append(f"overflow abort: exit code {done.returncode}")
    check_tables(run, failures, "overflow abort")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
