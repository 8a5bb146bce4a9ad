// The files of the run's folder. Every file korvinta creates, replaces or erases there
// goes through this module, so that three promises hold in one place:
// - a file is made new, never written through: a link of that name (symbolic or hard)
//   is removed, not followed, so no file outside the folder is ever written;
// - a file that the user may not write (read-only) or that another process holds is
//   left in place;
// - a run claims its folder at its first file and keeps the claim to its end: a second
//   run started in the same folder meanwhile creates, replaces and erases nothing there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

class Folder {
 public:
  Folder() = default;
  ~Folder();  // ends the claim
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // True while this run may change files here: it holds the folder's claim (taken at the
  // first call), or the file system gives no claims at all. False when another run holds
  // the folder.
  bool ours();

  // Removes a file, silently. Left in place: a missing file, a directory, a file that the
  // user may not write, one that another process holds, and every file of a folder that
  // another run holds. A link is removed, never followed.
  void erase(const std::string& name);

  // A new, empty regular file of this name, open for reading and writing, or -1 (errno
  // set). An older file or link of that name is removed first; a file that erase would
  // leave in place, or a directory, makes the creation fail.
  int createFresh(const std::string& name, mode_t mode = 0666);

  // What stood under the name of a table about to be created, and what became of it.
  enum class OldTable {
    None,       // nothing
    Removed,    // a table, or a link of that name
    CannotUse,  // a file that can't be opened for reading and writing (read-only, a
                // directory), or every file of a folder that another run holds
    NotATable,  // a file whose first byte `isTable` refuses; kept
    Kept,       // a table that another process holds; kept
  };
  // Clears the name for a new table. A table is removed while this process holds it
  // locked, so that it is never taken from another process that holds it.
  OldTable removeOldTable(const std::string& name, bool (*isTable)(unsigned char firstByte),
                          unsigned char& firstByte);

 private:
  enum class Claim { NotYet, Ours, Elsewhere };
  Claim claim_ = Claim::NotYet;
  int claimFd_ = -1;  // the folder, held locked while this run goes on
};

// Folder::createFresh without the folder's claim.
int createFresh(const std::string& name, mode_t mode = 0666);

// A file written out of sight and moved into place whole, under the target's name:
// unnamed while it is written where the file system allows (so that a killed run leaves
// nothing behind), under a fixed name beside the target otherwise, which the next run
// replaces.
class NewFile {
 public:
  NewFile(Folder& folder, std::string target, mode_t mode);
  ~NewFile();  // a file never committed is discarded
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_; }

  // Moves the file into place, replacing an older file or link of that name. False, and
  // the new file discarded, when the target must stay (as for Folder::erase) or the move fails.
  // `ownFd` is the caller's own descriptor of the target (a table being packed): its lock
  // does not keep the target in place.
  bool commit(int ownFd = -1);

  // After a commit: the descriptor of the file now in place, which the caller closes.
  int release();

 private:
  Folder& folder_;
  std::string target_;
  std::string tempName_;  // empty while the file has no name
  int fd_ = -1;
};

// Opens an existing regular file, never through a link: for reading and writing and held
// for this process alone, or (`shared`) only to read, beside other readers. -1 when the
// file is missing, a link, no regular file, held elsewhere, or (for writing) read-only.
int openHeld(const std::string& name, bool shared);

// Writes all `size` bytes at `offset`, going on after interruptions; false when the file
// took fewer.
bool writeAt(int fd, std::size_t offset, const char* data, std::size_t size);

// Writes all `size` bytes at the descriptor's position (a file, a pipe, a terminal), going
// on after partial writes and interruptions; the number stored, fewer when a write failed.
std::size_t writeAll(int fd, const char* data, std::size_t size);

// One read of up to `size` bytes at the descriptor's position, repeated only when
// interrupted: the count read, 0 at the end, -1 when the read failed.
long long readSome(int fd, char* data, std::size_t size);

// Reads up to `size` bytes at `offset` into `data`; the count read, or -1 when the read
// failed.
long long readAt(int fd, std::size_t offset, char* data, std::size_t size);

// Copies `size` bytes from the start of `from` to the start of `to` by the cheapest means
// the system offers (in the kernel where it can), falling back to reads and writes. The
// number of bytes stored in `to`; `readFailed` is set when the source could not be read.
std::size_t copyBytes(int from, int to, std::size_t size, bool& readFailed);

}  // namespace platform
