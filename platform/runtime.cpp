#include "platform/runtime.h"

namespace platform {

void start(Runtime& rt) {
  rt.console = openConsole(rt.errors);
  rt.console->setFolder(rt.folder);
  rt.errors.setHandler(rt.console.get());
  syncBeforeAlerts(rt);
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
  } catch (const RunAborted&) {
    // Closing the tables must not ask the user again.
    rt.errors.startAborting();
    exitCode = 2;
  }
  rt.areas.closeAll();
  rt.console->finish();
  return exitCode;
}

}  // namespace platform
