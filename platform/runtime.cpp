#include "platform/runtime.h"

namespace platform {

void start(Runtime& rt) {
  rt.console = openConsole(rt.errors);
  rt.console->setFolder(rt.folder);
  rt.errors.setHandler(rt.console.get());
  rt.errors.setBeforeAlert([&rt] { rt.areas.flushAll(); });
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
