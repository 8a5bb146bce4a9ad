#include "platform/text_sink.h"

#include <unistd.h>

#include "platform/file_io.h"

namespace platform {

namespace {

// Large enough that writing costs a system call per megabyte.
constexpr std::size_t kBufferBytes = 1 << 20;

}  // namespace

TextSink::~TextSink() {
  try {
    close();
  } catch (...) {
    // An abort while the last bytes were written: the file keeps what reached it.
  }
}

void TextSink::attach(int fd) {
  close();
  fd_ = fd;
  broken_ = false;
  buffer_.reserve(kBufferBytes);
}

void TextSink::append(std::string_view bytes) {
  if (fd_ < 0 || broken_) return;
  buffer_ += bytes;
  if (buffer_.size() >= kBufferBytes) writeOut();
}

void TextSink::flush() {
  if (fd_ >= 0) writeOut();
}

void TextSink::close() {
  if (fd_ < 0) return;
  try {
    writeOut();
  } catch (...) {
    // Aborted at the alert of the last write: the file is closed all the same.
    release();
    throw;
  }
  release();
}

void TextSink::release() {
  ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void TextSink::writeOut() {
  if (buffer_.empty() || broken_) {
    buffer_.clear();
    return;
  }
  bool ok = writeAll(fd_, buffer_.data(), buffer_.size()) == buffer_.size();
  buffer_.clear();
  if (ok) return;
  broken_ = true;
  errors_.raise(Error{kFileWriteError, "Write error", {}});
}

}  // namespace platform
