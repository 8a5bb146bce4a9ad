"""After an abort (at a full disk, a field overflow or a table that can't be read part way)
or a signal that ends the run, every table the run leaves behind opens in a real dBASE
reader (python3-dbfread) with as many records as its header counts; so it does after a run
that ignored the failed reads."""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from dbf_consistency import folder_problems  # noqa: E402

BINARY = sys.argv[1]
# The preloaded failing disk (tests/support/fault_injector.cpp), when the build gives it.
INJECTOR = sys.argv[3] if len(sys.argv) > 3 else None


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
    failures.extend(f"{case}: {problem}" for problem in folder_problems(folder))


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

def failing_read(table, at):
    env = dict(os.environ, LD_PRELOAD=INJECTOR, KORVINTA_FAULT_FILE=table, KORVINTA_FAULT_AT=str(at),
               KORVINTA_FAULT_OP="read")
    asan = os.environ.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
    return env


# Reads that fail from the 101st record of edges2.dbf or vertices.dbf on: aborted at the
# first alert, and ignored throughout.
if INJECTOR:
    for table, at in (("edges2.dbf", 161 + 100 * 225 + 7), ("vertices.dbf", 289 + 100 * 321 + 7)):
        for answers, code in ((b"3\na\n", 2), (b"3\n" + b"i\ny\n" * 20, 0)):
            case = f"read of {table} failing, exit {code}"
            with tempfile.TemporaryDirectory() as run:
                series(run, 3, 400)
                done = subprocess.run([BINARY], cwd=run, input=answers, capture_output=True, timeout=120,
                                      env=failing_read(table, at))
                if done.returncode != code:
                    failures.append(f"{case}: exit code {done.returncode}: {done.stderr[:300]!r}")
                if f"file '{table}'".encode() not in done.stderr or b"I/O error 103" not in done.stderr:
                    failures.append(f"{case}: no read error reported: {done.stderr[:300]!r}")
                check_tables(run, failures, case)

def run_until(run, answer, ready):
    """Starts korvinta in line mode and lets it run in short bursts, stopped in between,
    until ready() holds while it stands still; gives the stopped process."""
    # The echo goes nowhere: a pipe that nobody reads would fill and hold the run still.
    process = subprocess.Popen([BINARY], cwd=run, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    process.stdin.write(answer)
    process.stdin.flush()
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and process.poll() is None:
        process.send_signal(signal.SIGSTOP)
        if ready():
            return process
        process.send_signal(signal.SIGCONT)
        time.sleep(0.01)
    return process


def exists(run, name, larger_than=-1):
    path = os.path.join(run, name)
    return os.path.exists(path) and os.path.getsize(path) > larger_than


# A signal in line mode: the run ends at once but in order, with 128 + the signal's number.
signal_cases = [
    (signal.SIGINT, "load", lambda run: exists(run, "edges.dbf", 1_000_000)),
    (signal.SIGTERM, "merge", lambda run: exists(run, "vert2.dbf")),
    (signal.SIGHUP, "write", lambda run: exists(run, "pajek.txt", 10_000)),
]
for sig, phase, reached in signal_cases:
    case = f"{sig.name} during the {phase}"
    with tempfile.TemporaryDirectory() as run:
        series(run, 8, 20_000)
        process = run_until(run, b"8\n", lambda: reached(run))
        if process.poll() is not None:
            failures.append(f"{case}: the run ended before the {phase}")
            continue
        process.send_signal(sig)
        process.send_signal(signal.SIGCONT)
        out, err = process.communicate(timeout=120)
        if process.returncode != 128 + sig:
            failures.append(f"{case}: exit code {process.returncode}, {err[:300]!r}")
        if os.path.exists(os.path.join(run, "pajek.net")):
            failures.append(f"{case}: pajek.net was written")
        check_tables(run, failures, case)

# At the prompt: nothing is created; a signal the run was started with ignored (SIGHUP
# under nohup) stays ignored.
with tempfile.TemporaryDirectory() as run:
    process = subprocess.Popen([BINARY], cwd=run, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    process.stdout.read(len(b"Number of files? "))
    process.send_signal(signal.SIGQUIT)
    process.communicate(timeout=60)
    if process.returncode != 128 + signal.SIGQUIT:
        failures.append(f"SIGQUIT at the prompt: exit code {process.returncode}")
    if os.listdir(run):
        failures.append(f"SIGQUIT at the prompt: files written: {os.listdir(run)}")

with tempfile.TemporaryDirectory() as run:
    process = subprocess.Popen([BINARY], cwd=run, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE,
                               preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    process.stdout.read(len(b"Number of files? "))
    process.send_signal(signal.SIGHUP)
    out, err = process.communicate(b"0\n", timeout=60)
    if process.returncode != 0 or not os.path.exists(os.path.join(run, "pajek.net")):
        failures.append(f"SIGHUP ignored from the start: exit code {process.returncode}, {err[:300]!r}")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
