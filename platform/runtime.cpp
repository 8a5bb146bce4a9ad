#include "platform/runtime.h"

#include "platform/interrupt.h"

namespace platform {

namespace {

constexpr int kAbortedExitCode = 2;
// The shells' convention for a run ended by a signal.
constexpr int kSignalExitBase = 128;

}  // namespace

void start(Runtime& rt) {
  // Before the console: curses leaves alone the signals that already have a handler.
  signals::catchEndingSignals();
  rt.console = openConsole(rt.errors);
  rt.console->setFolder(rt.folder);
  rt.errors.setHandler(rt.console.get());
  syncBeforeAlerts(rt);
  rt.errors.setSuspendHandler([&rt] { rt.console->suspendOrRedraw(); });
}

void syncPoint(Runtime& rt) {
  if (rt.console) rt.console->flushText();
  rt.areas.syncAll();
}

void syncBeforeAlerts(Runtime& rt) {
  rt.errors.setBeforeAlert([&rt] { syncPoint(rt); });
}

int runToEnd(Runtime& rt, const std::function<void()>& procedure) {
  int exitCode = 0;
  try {
    procedure();
    // A signal that came after the last safe point still says how the run ended.
    if (int signal = signals::ending()) exitCode = kSignalExitBase + signal;
  } catch (const RunInterrupted& interrupted) {
    rt.errors.startAborting();
    exitCode = kSignalExitBase + interrupted.signal;
  } catch (const RunAborted&) {
    // Closing the tables must not ask the user again.
    rt.errors.startAborting();
    exitCode = kAbortedExitCode;
  }
  rt.areas.closeAll();
  rt.console->finish();
  return exitCode;
}

}  // namespace platform
