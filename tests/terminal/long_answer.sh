#!/bin/bash
# The 1999th character ends the input without Enter, and the answer is all 1999 of them:
# 1998 zeros and a 1 read one time slice.
source "$(dirname "$0")/tmux_helpers.bash"

start_korvinta
printf '*Vertices 1\n1 "a" 0.1000 0.2000 0.5000\n*Arcs\n' > "$WORK/run/kesp1.net"
wait_for "Number of files?"
literal "$(printf '0%.0s' $(seq 1998))1"

expect_eq "exit code" "$(exit_code)" "0"
expect_eq "first line of pajek.net" "$(head -n 1 "$WORK/run/pajek.net")" "*Vertices        1"
expect_sane_terminal

finish_test
