#!/bin/bash
# Abort at an alert ends the run with exit code 2 and leaves the terminal sane, with the
# screen's content still in it.
source "$(dirname "$0")/tmux_helpers.bash"

start_korvinta
wait_for "Number of files?"
keys Enter
wait_for "Run-time error 201"
keys a

expect_eq "exit code" "$(exit_code)" "2"
expect_eq "row 13 after the run" "$(row 13)" "Number of files?"
if screen | grep -q "error"; then fail "the alert is left on the screen"; fi
expect_sane_terminal
[ -f "$WORK/run/lines.dbf" ] || fail "the work tables are not on disk"
[ -f "$WORK/run/pajek.net" ] && fail "pajek.net was written"

finish_test
