// Plain files: open for reading, create, read into a buffer, write from a buffer, close.
// Bytes pass unchanged in both directions (no line-end translation, no end-of-file byte).
// A handle is -1 when an open or a create failed; every operation on -1 does nothing.
//
// What is reported, and why:
// - An open for reading that fails is silent (-1): the callers have either reported the
//   file's absence already or treat it as empty.
// - A create that fails is I/O error 105 "create file error", detail "file '<name>'": the
//   file is an output the user expects to find, so its absence must not pass unnoticed.
// - A read that fails on an open file is I/O error 103, detail "file '<name>'": otherwise a
//   copy would end early and look complete.
// - A write that stores fewer bytes than it was given (a full disk) is I/O error 104,
//   detail "Write error", for the same reason.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file_io.h"

namespace platform {

// The operating-system calls under the plain files, in one place so that a test can hand
// in a disk that fills up or a read that fails part way.
class FileCalls {
 public:
  FileCalls() = default;
  // Files created in `folder` respect its claim; without one they are made new all the same.
  explicit FileCalls(Folder& folder) : folder_(&folder) {}
  virtual ~FileCalls() = default;
  // A descriptor, or -1 (a directory counts as a file that cannot be opened).
  virtual int openForReading(const std::string& name);
  // Makes the file new (an older file or link of that name removed, never written
  // through; one that must stay, read-only say, left as it is); a descriptor, or -1.
  virtual int create(const std::string& name);
  // Up to `count` bytes; 0 at the end of the file, -1 on failure. Small reads are served
  // from a read-ahead block of the same file, so reading a file 512 bytes at a time costs
  // a system call per megabyte; a read that fails is never taken further than the bytes
  // asked for, so a failure is met at the same byte as without the read-ahead.
  virtual long long read(int fd, char* into, std::size_t count);
  // The number of bytes stored, -1 on failure.
  virtual long long write(int fd, const char* from, std::size_t count);
  virtual void close(int fd);

 private:
  Folder* folder_ = nullptr;

  long long readAhead(int fd, char* into, std::size_t count);

  struct ReadAhead {
    int fd = -1;
    std::vector<char> bytes;
    std::size_t begin = 0, end = 0;  // bytes not yet handed out
    bool failed = false;             // a block read failed: read only what is asked from here
  } ahead_;
};

class PlainFiles {
 public:
  explicit PlainFiles(ErrorPath& errors, std::unique_ptr<FileCalls> calls = std::make_unique<FileCalls>());
  ~PlainFiles();  // closes every file still open
  PlainFiles(const PlainFiles&) = delete;
  PlainFiles& operator=(const PlainFiles&) = delete;

  int open(std::string_view name);    // for reading; -1, silent, when that fails
  int create(std::string_view name);  // for writing; -1 and error 105 when that fails

  // Reads up to buffer.size() bytes over the first bytes of `buffer`, leaving its length
  // and its later bytes as they were. Gives the count read (fewer at the end of the file,
  // 0 at its end), or -1 for the handle -1 and after a failed read (error 103).
  long long read(int handle, std::string& buffer);

  // Writes the first `count` bytes of `buffer` (all of it in the first form) and gives the
  // number stored; a short write is error 104. Nothing happens for the handle -1 or a
  // count of 0.
  std::size_t write(int handle, std::string_view buffer);
  std::size_t write(int handle, std::string_view buffer, std::size_t count);

  void close(int handle);  // the handle -1, or one not open, is passed over

  // True once any failure has been reported through these files (103, 104, 105).
  bool failureReported() const { return failureReported_; }

 private:
  struct OpenFile {
    int handle;
    std::string name;
  };
  const OpenFile* find(int handle) const;
  void report(int number, std::string detail);

  ErrorPath& errors_;
  std::unique_ptr<FileCalls> calls_;
  std::vector<OpenFile> open_;
  bool failureReported_ = false;
};

}  // namespace platform
