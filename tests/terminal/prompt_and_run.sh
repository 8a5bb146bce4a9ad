#!/bin/bash
# The prompt on a cleared screen, the echo of the answer and Backspace, the network lines
# below the prompt, and the screen's content still in the terminal after the run.
source "$(dirname "$0")/tmux_helpers.bash"

start_korvinta
wait_for "Number of files?"
expect_eq "row 13" "$(row 13)" "Number of files?"
expect_eq "rows 0 to 12" "$(screen | sed -n 1,13p | tr -d '\n')" ""
wait_cursor 17 13

# Backspace on an empty answer changes nothing.
keys BSpace
sleep 0.3
wait_cursor 17 13

# Three characters, then Backspace leaves two on screen and in the answer: "-0x" would
# be an error, "-0" is the answer 0.
literal "-0x"
wait_cursor 20 13
expect_eq "after three characters" "$(row 13)" "Number of files? -0x"
keys BSpace
wait_cursor 19 13
expect_eq "after Backspace" "$(row 13)" "Number of files? -0"
keys Enter

expect_eq "exit code" "$(exit_code)" "0"
# What the run showed stays: the prompt and the network lines from row 14 on.
expect_eq "row 13 after the run" "$(row 13)" "Number of files? -0"
expect_eq "row 14 after the run" "$(row 14)" "*Vertices        0"
expect_eq "row 15 after the run" "$(row 15)" "*Arcs"
if screen | grep -q "error"; then fail "an alert was shown"; fi
expect_eq "pajek.net" "$(cat "$WORK/run/pajek.net")" "$(printf '*Vertices        0\n*Arcs')"
expect_sane_terminal

finish_test
