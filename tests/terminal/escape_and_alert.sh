#!/bin/bash
# Escape becomes part of the answer; the alerts open as boxes over the screen, answer to
# letters, arrows, Enter and Escape, and the screen under them comes back.
source "$(dirname "$0")/tmux_helpers.bash"

start_korvinta
wait_for "Number of files?"
literal "0"
keys Escape
wait_cursor 19 13
# Escape is echoed as one marked cell and is part of the answer, which then does not parse.
expect_eq "row 13 with Escape" "$(row 13)" "Number of files? 0["
keys Enter

wait_for "Run-time error 309"
for choice in Abort Ignore Callstack Debug Print; do
  screen | grep -q "$choice" || fail "choice $choice not shown"
done
keys i
wait_for "Are you sure, you want to ignore this error ?"
screen | grep -q "No,error message" || fail "choice No,error message not shown"
screen | grep -q "Yes,ignore error" || fail "choice Yes,ignore error not shown"
keys y

wait_for "Run-time error 201"
if screen | grep -q "309"; then fail "the box of error 309 is still on the screen"; fi
# Escape closes the alert without a choice: the confirmation follows; No shows the alert again.
keys Escape
wait_for "Are you sure"
keys n
wait_for "Run-time error 201"
if screen | grep -q "Are you sure"; then fail "the confirmation is still on the screen"; fi
# Callstack shows a box of its own, then the alert comes back.
keys c
wait_for "Callstack:"
keys Enter
wait_for "Run-time error 201"
# Right arrow from Abort to Ignore, Enter; then Right to Yes, Enter.
keys Right Enter
wait_for "Are you sure"
keys Right Enter

wait_for "Run-time error 202"
keys i
wait_for "Are you sure"
keys y

expect_eq "exit code" "$(exit_code)" "0"
expect_eq "row 13 after the run" "$(row 13)" "Number of files? 0["
expect_eq "row 14 after the run" "$(row 14)" "*Vertices        0"
if screen | grep -q -e "error" -e "Abort"; then fail "an alert is left on the screen"; fi
expect_sane_terminal

finish_test
