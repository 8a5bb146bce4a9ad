#!/bin/bash
# The alert shows every character of the answer in the one cell it takes on the prompt
# line, inside a box sized by cells: 30 Left keys (each a control character) keep the
# frame whole. Long lines wrap inside the box, and a text longer than the screen is cut
# with "..." while the choices stay on the screen.
source "$(dirname "$0")/tmux_helpers.bash"

start_korvinta
wait_for "Number of files?"
for i in $(seq 30); do keys Left; done
wait_cursor 47 13
keys Enter
wait_for "Run-time error 309"
expect_box_framed
screen | grep -q "'SSSSSSSSSSSSSSSSSSSSSSSSSSSSSS'" || fail "the answer is not shown one cell per key"
keys a
expect_eq "exit code" "$(exit_code)" "2"

# An answer of 1,999 characters with blanks in it: the box wraps it at the blanks, cuts
# what doesn't fit with "...", and shows the choices.
start_korvinta
wait_for "Number of files?"
literal "x$(printf ' abcdefg%.0s' $(seq 249))y"
keys Enter
wait_for "Run-time error 309"
expect_box_framed
screen | grep -q "\.\.\. *x$" || fail "the cut is not marked"
screen | grep -q "Abort.*Ignore.*Callstack.*Debug.*Print" || fail "the choices are not shown"
if screen | grep -E -q "(^|[ '])(a|ab|abc|abcd|abcde|abcdef|bcdefg|cdefg|defg|efg|fg|g)( |$)"; then
  fail "a word is cut across two rows"
fi
keys a
expect_eq "exit code" "$(exit_code)" "2"

finish_test
