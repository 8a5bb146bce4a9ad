#!/bin/bash
# Closing the terminal at the prompt runs nothing with the half-typed answer: no table is
# created and an older pajek.net stays as it was. With SIGHUP ignored (as under nohup)
# the failed read ends the run as Abort does; with SIGHUP caught, the read or the signal,
# whichever korvinta meets first, ends it.
source "$(dirname "$0")/tmux_helpers.bash"

# Under the sanitizers the leak check stops the process as it exits; the hang-up continues
# the process group at the same moment, which can leave that check waiting for ever.
no_leak_check='ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; export ASAN_OPTIONS'

while IFS='|' read -r setup codes; do
  RUN_SETUP="$no_leak_check; $setup" start_korvinta
  cp "$(dirname "$0")"/../../examples/kesp*.net "$WORK/run/"
  echo "an older network" > "$WORK/run/pajek.net"
  wait_for "Number of files?"
  literal "4"
  wait_cursor 18 13
  tmux -L "$SOCKET" kill-window

  rc=$(exit_code)
  [[ "$rc" =~ ^($codes)$ ]] || fail "exit code with '$setup': got '$rc', expected one of $codes"
  [ -f "$WORK/run/temp.dbf" ] && fail "'$setup': the run went on after the terminal closed"
  expect_eq "pajek.net with '$setup'" "$(cat "$WORK/run/pajek.net")" "an older network"
done <<'CASES'
trap '' HUP|2
trap : HUP|2|129
CASES

finish_test
