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

// The one sync point: everything the run holds in memory reaches its file. What then
// stands on disk is what a run that wrote every record and line at once would leave:
// - every table's appended and changed records that its table has left (appending,
//   moving to another record, a deletion mark), and its header as of its last header
//   write (creation, pack, close): appends alone do not change the header's count;
// - not the pending change of a table's current record: it is written when the table
//   leaves the record or closes, as always;
// - every line given to the alternate text file (pajek.txt).
// The run calls it before any alert opens (so the user can look at the files while
// deciding), before the prompt and at the end of every time slice; Abort, an interrupt
// and the end of the run close every table and file, which goes further.
void syncPoint(Runtime& rt);

// Makes the error path call the sync point before any alert opens.
void syncBeforeAlerts(Runtime& rt);

// Runs `procedure` and ends the run: every table closed, the console restored. Gives
// the exit code: 0, 2 when the user aborted at an alert, 128 + the signal's number when
// SIGINT, SIGTERM, SIGHUP or SIGQUIT ended the run.
int runToEnd(Runtime& rt, const std::function<void()>& procedure);

}  // namespace platform
