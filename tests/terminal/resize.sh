#!/bin/bash
# A resize redraws what must be seen: at the prompt the prompt and the answer typed so far
# (on the last row of a screen shorter than 14 rows); with an alert open the whole box,
# centred for the new size, over the screen.
source "$(dirname "$0")/tmux_helpers.bash"

resize() { tmux -L "$SOCKET" resize-window -x "$1" -y "$2"; }

start_korvinta
wait_for "Number of files?"
literal "1+"
wait_cursor 19 13
resize 40 10
wait_for "^Number of files? 1+$"
expect_eq "last row at 40x10" "$(row 9)" "Number of files? 1+"
wait_cursor 19 9
resize 80 25
wait_cursor 19 13
expect_eq "row 13 at 80x25" "$(row 13)" "Number of files? 1+"
expect_eq "rows above the prompt" "$(screen | sed -n 1,13p | tr -d '\n')" ""
# The answer goes on where it stood.
literal "0"
keys Enter
wait_for "I/O error 101"
expect_box_framed

resize 40 10
# At 40 columns the choices take two rows.
wait_for "^ *x *Print *x *$"
expect_box_framed
resize 80 25
wait_for "^Number of files?"
expect_box_framed
screen | grep -q "I/O error 101" || fail "the box is gone"
# The screen comes back whole when the alert closes.
keys i
wait_for "Are you sure"
keys n
wait_for "I/O error 101"
keys Escape
wait_for "Are you sure"
keys y
expect_eq "exit code" "$(exit_code)" "0"
expect_eq "row 13 after the run" "$(row 13)" "Number of files? 1+0"

finish_test
