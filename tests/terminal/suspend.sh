#!/bin/bash
# Ctrl-Z suspends korvinta and gives the terminal back to the shell; on going on the screen
# comes back as it was and the run goes on. Run from an interactive shell, whose job
# control a suspension needs.
source "$(dirname "$0")/tmux_helpers.bash"

start_shell() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  STARTS=$((STARTS + 1))
  SOCKET="korvinta-test-$$-$STARTS"
  rm -rf "$WORK/run" "$WORK/pid"
  mkdir -p "$WORK/run"
  tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 "bash --norc --noprofile -i"
  keys "cd '$WORK/run' && PS1='shell> ' && clear" Enter
  wait_for "^shell>"
}

is_stopped() { [ "$(awk '{ print $3 }' "/proc/$(korvinta_pid)/stat" 2>/dev/null)" = T ]; }
# Well into the echo: a block of pajek.txt written out, and lines on the screen.
echoing() { file_larger_than "$WORK/run/pajek.txt" 0 && screen_shows "\[[0-9]*\]$"; }
shows_shell_only() { ! screen_shows "Number of files?" && ! echoing; }

# At the prompt: the shell takes over, and fg brings back the prompt and the answer.
start_shell
literal "sh -c 'echo \$\$ > \"$WORK/pid\"; exec \"\$0\"' '$KORVINTA'"
keys Enter
wait_for "Number of files?"
literal "-1"
wait_cursor 19 13
keys C-z
wait_for "Stopped"
screen | grep -q "Number of files?" && fail "the screen was not given back to the shell"
literal "fg; echo \"exit code \$?\""
keys Enter
wait_for "^Number of files? -1$"
wait_cursor 19 13
keys Enter
wait_for "exit code 0"
screen | grep -q "^\*Vertices        0$" || fail "the run did not go on after fg"

# During the echo. The shell in between catches the stop for itself, so korvinta alone
# stops, and is continued by hand.
start_shell
generate_series 10 5000 25000
literal "sh -c 'trap : TSTP; sh -c \"echo \\\$\\\$ > $WORK/pid; exec $KORVINTA\"'; echo \"exit code \$?\""
keys Enter
wait_for "Number of files?"
literal "10"
keys Enter
stop_when echoing
# What Ctrl-Z sends, sent right after letting the run go on: a stop signal that comes while
# the process stands still would be dropped by the continue.
kill -CONT "$(korvinta_pid)"
kill -TSTP "$(korvinta_pid)"
for i in $(seq 300); do
  if is_stopped && shows_shell_only; then break; fi
  sleep 0.1
done
is_stopped || fail "Ctrl-Z did not stop the run"
shows_shell_only || fail "the screen was not given back to the shell"
kill -CONT "$(korvinta_pid)"
wait_for "exit code 0"
[ -f "$WORK/run/pajek.net" ] || fail "the run did not go on"

finish_test
