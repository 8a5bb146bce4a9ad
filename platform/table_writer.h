// The one way a table file is written anew: out of sight, with a header that counts only
// the whole records the file holds, then moved into place whole under the table's name.
// Creating a table, packing one and copying one all go through here, so a file that a
// failure cut short is still a table that any reader opens with the records it holds.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file_io.h"

namespace platform {

class TableWriter {
 public:
  TableWriter(Folder& folder, std::string target, mode_t mode) : file_(folder, std::move(target), mode) {}

  bool opened() const { return file_.fd() >= 0; }
  int fd() const { return file_.fd(); }

  // Bytes at `offset`; false when the file took fewer (it then holds what it took).
  bool write(std::size_t offset, std::string_view bytes);

  // Cuts the file after its last whole record and makes the header count exactly the
  // records before that cut (never more than it counted). False when not even the header
  // and descriptors stand in the file.
  bool keepWholeRecords();

  // Moves the file into place; see NewFile::commit.
  bool commit(int ownFd = -1) { return file_.commit(ownFd); }
  int release() { return file_.release(); }

 private:
  NewFile file_;
};

// Copies a table file byte for byte, replacing the target. A source that can't be opened
// or a target that must stay (read-only, held elsewhere) pass silently. A copy that fails
// part way is error 103 (the source could not be read) or 104 (the target is full); the
// target then holds the whole records copied, and its header counts just those.
void copyTableFile(Folder& folder, std::string_view from, std::string_view to, ErrorPath& errors);

}  // namespace platform
