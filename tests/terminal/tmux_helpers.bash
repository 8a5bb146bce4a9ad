# Helpers for the runs in a real terminal: korvinta in a tmux pane of 80 x 25 on a
# server of its own, with the pane kept after the program ends so its screen can be read.
# Sourced by the tests/terminal/*.sh scripts (this file is not a test of its own).

set -u

KORVINTA=$(realpath "$1")
SOCKET="korvinta-test-$$"
WORK=$(mktemp -d)
FAILURES=0

cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}

# Starts korvinta in the folder $WORK/run; the exit code lands in $WORK/rc and the
# terminal settings before and after the run in $WORK/stty.before and $WORK/stty.after.
start_korvinta() {
  rm -rf "$WORK/run" "$WORK/rc" "$WORK/stty.before" "$WORK/stty.after"
  mkdir -p "$WORK/run"
  tmux -L "$SOCKET" kill-server 2>/dev/null
  tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$WORK/run' && stty -g > '$WORK/stty.before' && '$KORVINTA'; echo \$? > '$WORK/rc.tmp'; stty -g > '$WORK/stty.after'; mv '$WORK/rc.tmp' '$WORK/rc'; sleep 600"
  tmux -L "$SOCKET" set-option -g remain-on-exit on >/dev/null
}

keys() { tmux -L "$SOCKET" send-keys "$@"; }
literal() { tmux -L "$SOCKET" send-keys -l -- "$1"; }

# The pane's rows, 1 to 25 (row n of the screen is line n + 1).
screen() { tmux -L "$SOCKET" capture-pane -p; }
row() { screen | sed -n "$(($1 + 1))p"; }
cursor() { tmux -L "$SOCKET" display-message -p '#{cursor_x} #{cursor_y}'; }

# Waits up to 10 seconds for the screen to show text matching the pattern.
wait_for() {
  local i
  for i in $(seq 100); do
    if screen | grep -q -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for '$1'; the screen:"
  screen
  return 1
}

# Waits up to 10 seconds for the cursor to stand at column $1, row $2.
wait_cursor() {
  local i
  for i in $(seq 100); do
    if [ "$(cursor)" = "$1 $2" ]; then return 0; fi
    sleep 0.1
  done
  fail "cursor at $(cursor), expected $1 $2"
  return 1
}

# Waits up to 20 seconds for korvinta to end and prints its exit code.
exit_code() {
  local i
  for i in $(seq 200); do
    if [ -f "$WORK/rc" ]; then cat "$WORK/rc"; return 0; fi
    sleep 0.1
  done
  echo "none"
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
