// What a run works with: the error path, the console and the work areas; and the start
// and end of the process around the main procedure.
#pragma once

#include <functional>
#include <memory>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/table.h"

namespace platform {

struct Runtime {
  ErrorPath errors;
  Folder folder;  // the current folder, claimed at the run's first file
  std::unique_ptr<Console> console;
  WorkAreas areas{errors, folder};
};

// Opens the console and makes it the alert of the error path; before an alert opens,
// the tables' buffered writes reach the disk.
void start(Runtime& rt);

// Runs `procedure` and ends the run: every table closed, the console restored. Gives
// the exit code: 0, or 2 when the user aborted at an alert.
int runToEnd(Runtime& rt, const std::function<void()>& procedure);

}  // namespace platform
