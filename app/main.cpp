// Starts the platform, runs the main procedure and ends the process: exit code 0
// after a run, 2 when the user aborted at an alert.
#include "merger/phases.h"

int main(int, char**) {
  // The command-line arguments are not read: the system has no options.
  platform::Runtime rt;
  rt.console = platform::openConsole(rt.errors);
  rt.errors.setHandler(rt.console.get());
  rt.errors.setBeforeAlert([&rt] { rt.areas.flushAll(); });
  int exitCode = 0;
  try {
    merger::korvinta(rt);
  } catch (const platform::RunAborted&) {
    rt.errors.startAborting();
    exitCode = 2;
  }
  rt.areas.closeAll();
  rt.console->finish();
  return exitCode;
}
