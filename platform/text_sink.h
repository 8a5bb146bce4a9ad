// A text file written through one buffer: appended bytes gather in memory and reach the
// file when the buffer fills or at a flush, so a file of a million lines costs a few
// dozen writes, not one per line. The run flushes it before any alert opens and at the
// end, so whoever looks at the file then finds every byte appended so far.
//
// After a write that fails (a full disk), reported once as error 104 "Write error", the
// file takes no more bytes: a later write that happened to fit would leave a gap in the
// middle of the file.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

class TextSink {
 public:
  explicit TextSink(ErrorPath& errors) : errors_(errors) {}
  ~TextSink();
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // Takes over `fd`, a file just made new, to write to from its start.
  void attach(int fd);
  bool isOpen() const { return fd_ >= 0; }

  void append(std::string_view bytes);
  void flush();  // every byte appended so far to the file
  void close();  // flushes, then closes; nothing happens when none is open

 private:
  void writeOut();
  void release();

  ErrorPath& errors_;
  int fd_ = -1;
  std::string buffer_;
  bool broken_ = false;
};

}  // namespace platform
