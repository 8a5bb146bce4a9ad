// Starts the platform, runs the main procedure and ends the process: exit code 0
// after a run, 2 when the user aborted at an alert, 128 + the signal's number when a
// signal (Ctrl-C, kill, a closed terminal) ended it.
#include "merger/phases.h"

int main(int, char**) {
  // The command-line arguments are not read: the system has no options.
  platform::Runtime rt;
  platform::start(rt);
  return platform::runToEnd(rt, [&rt] { merger::korvinta(rt); });
}
