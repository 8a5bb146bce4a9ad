// Signals that end or suspend a run. A handler only notes that its signal came; the run
// acts on it at its next safe point (a console line, a key loop, a record operation, a
// chunk of an import), where every table is between two operations and can be closed
// exactly as Abort closes it, and where the terminal can be left and taken back.
#pragma once

#include "platform/error.h"

namespace platform {

// Thrown at a safe point after SIGINT, SIGTERM, SIGHUP or SIGQUIT: the run ends as after
// Abort (every table closed, the screen restored and reprinted), with exit code 128 + the
// signal's number.
struct RunInterrupted : RunAborted {
  explicit RunInterrupted(int signal_) : signal(signal_) {}
  int signal;
};

namespace signals {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run in order. Called before curses starts,
// so that curses leaves them to us. A signal that the process was started with ignored
// (SIGHUP under nohup, SIGINT for a background job) stays ignored.
void catchEndingSignals();
// SIGTSTP and SIGCONT, for the full screen, which must leave the terminal before the
// process stops and draw itself again when it goes on.
void catchSuspension();

// Whether any noted signal waits to be acted on: one load, cheap enough for every record.
bool pending();
// The first ending signal that came, or 0.
int ending();
// Throws RunInterrupted when an ending signal came.
void endIfInterrupted();
// Whether Ctrl-Z (SIGTSTP) came since the last call; each one is taken once.
bool takeSuspension();
// Whether the process was continued (SIGCONT) since the last call.
bool takeContinued();
// Stops the process as SIGTSTP would have without our handler; returns when it goes on.
void stopProcess();

}  // namespace signals
}  // namespace platform
