// What a run works with: the error path, the console and the work areas; and the start
// and end of the process around the main procedure.
#pragma once

#include <functional>
#include <memory>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/table.h"

namespace platform {

struct Runtime {
  ErrorPath errors;
  std::unique_ptr<Console> console;
  WorkAreas areas{errors};
};

// Opens the console and makes it the alert of the error path; before an alert opens,
// the tables' buffered writes reach the disk.
void start(Runtime& rt);

// Runs `procedure` and ends the run: every table closed, the console restored. Gives
// the exit code: 0, 2 when the user aborted at an alert, 128 + the signal's number when
// SIGINT, SIGTERM, SIGHUP or SIGQUIT ended the run.
int runToEnd(Runtime& rt, const std::function<void()>& procedure);

}  // namespace platform
