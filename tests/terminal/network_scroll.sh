#!/bin/bash
# The network lines start on the row after the answer, and the screen scrolls up when a
# line starts on the bottom row.
source "$(dirname "$0")/tmux_helpers.bash"

start_korvinta
{
  echo "*Vertices 30"
  for i in $(seq 30); do printf '%d "v%02d" 0.1000 0.2000 0.5000\n' "$i" "$i"; done
  echo "*Arcs"
  echo "1 2 1"
} > "$WORK/run/kesp1.net"
wait_for "Number of files?"
literal "1"
keys Enter

expect_eq "exit code" "$(exit_code)" "0"
# 33 network lines after the prompt on row 13: the screen scrolled and the arc line stood
# on the bottom row. The final line feed after the run moves the kept rows up by one more.
expect_eq "bottom row" "$(row 24)" ""
expect_eq "row 23" "$(row 23)" "   1        2      1              [1]"
expect_eq "row 22" "$(row 22)" "*Arcs"
expect_eq "row 21" "$(row 21)" '      30 "v30"      0.1000    0.2000    0.5000    [1]'
expect_eq "row 0" "$(row 0)" '      9 "v09"      0.1000    0.2000    0.5000    [1]'
if screen | grep -q "Number of files?"; then fail "the prompt has not scrolled away"; fi
expect_sane_terminal

finish_test
