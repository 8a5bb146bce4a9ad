#include "platform/text_sink.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Large enough that writing costs a system call per megabyte.
constexpr std::size_t kBufferBytes = 1 << 20;

// Writes all of `bytes`, going on after partial writes and interruptions.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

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
  bool ok = writeAll(fd_, buffer_);
  buffer_.clear();
  if (ok) return;
  broken_ = true;
  errors_.raise(Error{kFileWriteError, "Write error", {}});
}

}  // namespace platform
