# Helpers for the runs in a real terminal: korvinta in a tmux pane of 80 x 25 on a
# server of its own, with the pane kept after the program ends so its screen can be read.
# Sourced by the tests/terminal/*.sh scripts (this file is not a test of its own), which
# get the korvinta binary and the series generator as their arguments.
#
# The tests run beside many others: they wait for what the screen shows, with generous
# time limits, and never rely on a fixed pause alone.

set -u

KORVINTA=$(realpath "$1")
GENERATE=$(realpath "${2:-/dev/null}")
SOCKET="korvinta-test-$$"
STARTS=0
WORK=$(mktemp -d)
FAILURES=0

cleanup() {
  if [ -f "$WORK/pid" ]; then kill -CONT "$(cat "$WORK/pid")" 2>/dev/null; fi
  tmux -L "$SOCKET" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}

# Starts korvinta in the folder $WORK/run; the exit code lands in $WORK/rc, its process
# id in $WORK/pid, and the terminal settings before and after the run in
# $WORK/stty.before and $WORK/stty.after. PANE_SIZE (default 80x25) sets the terminal's
# size; RUN_SETUP runs in the shell that starts korvinta, right before it. The shells
# around korvinta outlive the signals that the terminal sends to all of them (Ctrl-C,
# Ctrl-\), so that they can note its exit code.
start_korvinta() {
  rm -rf "$WORK/run" "$WORK/rc" "$WORK/pid" "$WORK/stty.before" "$WORK/stty.after"
  mkdir -p "$WORK/run"
  tmux -L "$SOCKET" kill-server 2>/dev/null
  # A server of its own for each run: the last one may still be on its way out.
  STARTS=$((STARTS + 1))
  SOCKET="korvinta-test-$$-$STARTS"
  local size=${PANE_SIZE:-80x25}
  tmux -L "$SOCKET" -f /dev/null new-session -d -x "${size%x*}" -y "${size#*x}" \
    "trap : INT QUIT; cd '$WORK/run' && stty -g > '$WORK/stty.before' && ( ${RUN_SETUP:-:}; sh -c 'echo \$\$ > \"$WORK/pid\"; exec \"\$0\"' '$KORVINTA'; echo \$? > '$WORK/rc.tmp'; stty -g > '$WORK/stty.after'; mv '$WORK/rc.tmp' '$WORK/rc' ); sleep 600"
  tmux -L "$SOCKET" set-option -g remain-on-exit on >/dev/null
}

keys() { tmux -L "$SOCKET" send-keys "$@"; }
literal() { tmux -L "$SOCKET" send-keys -l -- "$1"; }

# The pane's rows, 1 to 25 (row n of the screen is line n + 1).
screen() { tmux -L "$SOCKET" capture-pane -p; }
row() { screen | sed -n "$(($1 + 1))p"; }
cursor() { tmux -L "$SOCKET" display-message -p '#{cursor_x} #{cursor_y}'; }

# Waits up to 30 seconds for the screen to show text matching the pattern.
wait_for() {
  local i
  for i in $(seq 300); do
    if screen | grep -q -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for '$1'; the screen:"
  screen
  return 1
}

# Waits up to 30 seconds for the cursor to stand at column $1, row $2.
wait_cursor() {
  local i
  for i in $(seq 300); do
    if [ "$(cursor)" = "$1 $2" ]; then return 0; fi
    sleep 0.1
  done
  fail "cursor at $(cursor), expected $1 $2"
  return 1
}

# Waits up to 60 seconds for korvinta to end and prints its exit code.
exit_code() {
  local i
  for i in $(seq 600); do
    if [ -f "$WORK/rc" ]; then cat "$WORK/rc"; return 0; fi
    sleep 0.1
  done
  echo "none"
}

# Waits up to 30 seconds for korvinta's process id and prints it.
korvinta_pid() {
  local i
  for i in $(seq 300); do
    if [ -s "$WORK/pid" ]; then cat "$WORK/pid"; return 0; fi
    sleep 0.1
  done
  echo "none"
}

# Lets korvinta run in short bursts, stopped (SIGSTOP) in between, until the command
# given succeeds while it stands still; it is left stopped then. So a test can catch a
# phase of the run however fast or slow the machine is. Fails when the run ends first.
stop_when() {
  local pid i
  pid=$(korvinta_pid)
  for i in $(seq 3000); do
    kill -STOP "$pid" 2>/dev/null || break
    if "$@"; then return 0; fi
    kill -CONT "$pid"
    sleep 0.005
  done
  fail "the run never reached the point where '$*' holds"
  return 1
}

# Sends a signal to korvinta and lets it go on, so that it acts on the signal.
signal_and_continue() {
  local pid
  pid=$(korvinta_pid)
  kill -"$1" "$pid"
  kill -CONT "$pid"
}

screen_shows() { screen | grep -q -- "$1"; }
file_larger_than() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -gt "$2" ]; }

# A series of time slices from the benchmark's generator in $WORK/run.
generate_series() {  # slices, vertices per slice, arcs per slice
  "$GENERATE" "$WORK/run" "$1" "$2" "$3" "$(($2 / 2 + 1))" 1
}

# Every table in $WORK/run has as many records as its header counts, and a real dBASE
# reader (python3-dbfread) reads them all.
expect_consistent_tables() {
  local report
  report=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../readers/lib/dbf_consistency.py" "$WORK/run")
  [ -z "$report" ] || fail "tables: $report"
}

# Waits up to 30 seconds for a box on the screen with its frame whole: the top and bottom
# rows end in corners in the same column, and every row between them has the frame's
# side there.
expect_box_framed() {
  local report i
  for i in $(seq 300); do
    report=$(box_frame_report)
    [ -z "$report" ] && return 0
    sleep 0.1
  done
  fail "box: $report"
  screen
}

box_frame_report() {
  screen | /usr/bin/python3 -c '
import re, sys
rows = sys.stdin.read().split("\n")
top = [i for i, r in enumerate(rows) if re.search("[l\u250c+][q\u2500-]{3,}[k\u2510+]", r)]
bottom = [i for i, r in enumerate(rows) if re.search("[m\u2514+][q\u2500-]{3,}[j\u2518+]", r)]
if not top or not bottom or bottom[-1] <= top[0]:
    print("no whole box on the screen")
    sys.exit()
t, b = top[0], bottom[-1]
left = re.search("[l\u250c+][q\u2500-]{3,}[k\u2510+]", rows[t]).start()
right = re.search("[l\u250c+][q\u2500-]{3,}[k\u2510+]", rows[t]).end() - 1
if len(rows[b]) <= right or rows[b][right] not in "j\u2518+":
    print(f"the bottom right corner is not in column {right}")
for i in range(t + 1, b):
    row = rows[i].ljust(right + 1)
    if row[left] not in "x\u2502|" or row[right] not in "x\u2502|":
        print(f"row {i} has no frame in columns {left} and {right}: {rows[i]!r}")
'
}

expect_eq() {  # what, actual, expected
  if [ "$2" != "$3" ]; then fail "$1: got '$2', expected '$3'"; fi
}

expect_sane_terminal() {
  expect_eq "terminal settings after the run" "$(cat "$WORK/stty.after" 2>/dev/null)" \
    "$(cat "$WORK/stty.before" 2>/dev/null)"
}

finish_test() {
  if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
