#!/bin/bash
# A signal ends the run in order wherever it comes: every table closed with a header that
# counts its records, the terminal as it was, the screen's content still in it, and the
# exit code 128 + the signal's number. Ctrl-C comes during the echo, kill -TERM during the
# load, Ctrl-\ during the merge.
source "$(dirname "$0")/tmux_helpers.bash"

# Well into the echo: a block of pajek.txt written out, and lines on the screen.
echoing() { file_larger_than "$WORK/run/pajek.txt" 0 && screen_shows "\[[0-9]*\]$"; }
loading() { file_larger_than "$WORK/run/edges.dbf" 200000; }
merging() { [ -f "$WORK/run/vert2.dbf" ]; }

while read -r signal how code when shown; do
  RUN_SETUP="trap : INT QUIT" start_korvinta
  generate_series 10 5000 25000
  wait_for "Number of files?"
  literal "10"
  keys Enter
  stop_when "$when" || continue
  if [ "$how" = kill ]; then
    signal_and_continue "$signal"
  else
    keys "$how"
    signal_and_continue CONT
  fi

  expect_eq "exit code after SIG$signal" "$(exit_code)" "$code"
  expect_sane_terminal
  # The screen is reprinted: what the run showed stands in the terminal.
  screen | grep -q -- "$shown" || { fail "SIG$signal: the screen's content is gone"; screen; }
  if screen | grep -q -e "Abort" -e "error"; then fail "SIG$signal: an alert was shown"; fi
  expect_consistent_tables
  [ -f "$WORK/run/pajek.net" ] && fail "SIG$signal: pajek.net was written"
done <<'CASES'
INT C-c 130 echoing \[[0-9]*\]$
TERM kill 143 loading Number of files? 10
QUIT C-\ 131 merging Number of files? 10
CASES

finish_test
