"""A copy of edges.dbf to edges2.dbf, or of vertices.dbf to vert2.dbf, that the disk cuts
short leaves a table that a real dBASE reader (python3-dbfread) opens with exactly the
records its header counts: after Abort at the copy's alert and after Ignore.

The run waits at the alert of a missing last slice, when the work tables are complete on
disk; only then is its file-size limit lowered (SIGXFSZ ignored), to a size between the
headers and the ends of the two tables, so the copies are the first writes to meet it."""
import os
import resource
import select
import signal
import subprocess
import sys
import tempfile
import time


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from dbf_consistency import table_problem  # noqa: E402

BINARY = sys.argv[1]
SLICES = 3
VERTICES = 300
TIMEOUT = 120


def series(folder):
    for s in range(1, SLICES + 1):
        lines = [f"*Vertices {VERTICES}"]
        lines += [f'{i} "v{(i * s) % (VERTICES + 7)}" 0.1000 0.2000 0.5000' for i in range(1, VERTICES + 1)]
        lines += ["*Arcs"] + [f"{i} {i % VERTICES + 1} 1" for i in range(1, VERTICES + 1)]
        with open(os.path.join(folder, f"kesp{s}.net"), "w") as f:
            f.write("\n".join(lines) + "\n")


def ignore_file_size_signal():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def read_until(stream, marker, deadline):
    """Standard error up to and including `marker`."""
    seen = b""
    while marker not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise TimeoutError(f"no {marker!r} in {seen[-300:]!r}")
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            raise EOFError(f"no {marker!r} in {seen[-300:]!r}")
        seen += chunk
    return seen


def run_cut_short(limit, abort_at):
    """Runs the series with one slice too many; at the missing slice's alert lowers the
    file-size limit to `limit`. Then aborts at the first alert whose text holds `abort_at`
    and ignores every other (all of them when it is None). Gives the problems of the
    folder's tables, the alerts' text and the exit code."""
    with tempfile.TemporaryDirectory() as folder:
        series(folder)
        deadline = time.monotonic() + TIMEOUT
        child = subprocess.Popen([BINARY], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, preexec_fn=ignore_file_size_signal)
        err = b""
        try:
            child.stdin.write(f"{SLICES + 1}\n".encode())
            child.stdin.flush()
            alert = read_until(child.stderr, b"[Abort] [Ignore]", deadline)
            err += alert
            resource.prlimit(child.pid, resource.RLIMIT_FSIZE, (limit, limit))
            while True:
                aborting = abort_at is not None and abort_at.encode() in alert
                child.stdin.write(b"a\n" if aborting else b"i\ny\n")
                child.stdin.flush()
                if aborting:
                    break
                try:
                    alert = read_until(child.stderr, b"[Abort] [Ignore]", deadline)
                except EOFError:
                    break
                err += alert
            child.stdin.close()
            err += child.stderr.read()
            child.wait(timeout=max(1, deadline - time.monotonic()))
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        problems = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith(".dbf"):
                problem = table_problem(os.path.join(folder, name))
                if problem:
                    problems[name] = problem
        return problems, err.decode(errors="replace"), child.returncode


def table_sizes():
    with tempfile.TemporaryDirectory() as folder:
        series(folder)
        subprocess.run([BINARY], cwd=folder, input=f"{SLICES}\n".encode(), capture_output=True, timeout=TIMEOUT,
                       check=True)
        return os.path.getsize(os.path.join(folder, "edges2.dbf")), os.path.getsize(os.path.join(folder, "vert2.dbf"))


failures = []
edges_size, vertices_size = table_sizes()
# Part way into both copies, and not on a record's border.
limit = min(edges_size, vertices_size) // 2 + 7
cases = {
    "abort at edges2.dbf": "file 'edges2.dbf'",
    "abort at vert2.dbf": "file 'vert2.dbf'",
    "ignore all": None,
}
for case, abort_at in cases.items():
    problems, err, code = run_cut_short(limit, abort_at)
    expected_code = 2 if abort_at else 0
    if code != expected_code:
        failures.append(f"{case}: exit code {code}: {err[-600:]!r}")
    for table in ("edges2.dbf", "vert2.dbf"):
        if abort_at in (None, f"file '{table}'") and f"I/O error 104 in korvinta\nfile write error\nfile '{table}'" not in err:
            failures.append(f"{case}: no write error on the copy to {table}: {err[-600:]!r}")
    for name, problem in problems.items():
        failures.append(f"{case}: {name}: {problem}")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
