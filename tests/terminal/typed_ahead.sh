#!/bin/bash
# Keys typed before an alert opens don't answer it: the second of two Enters after an
# answer that meets a missing slice leaves the alert open, waiting for a choice.
source "$(dirname "$0")/tmux_helpers.bash"

start_korvinta
cp "$(dirname "$0")"/../../examples/kesp*.net "$WORK/run/"
wait_for "Number of files?"
literal "6"
keys Enter Enter

wait_for "I/O error 101"
screen | grep -q "file 'kesp5.net'" || fail "the alert does not name kesp5.net"
# The alert is still open a while later: nothing answered it.
sleep 1
[ -f "$WORK/rc" ] && fail "the run ended (exit code $(cat "$WORK/rc")) without a choice"
screen | grep -q "Abort" || fail "the alert is no longer on the screen"

keys a
expect_eq "exit code" "$(exit_code)" "2"
expect_sane_terminal

finish_test
