/*
 * Plain files in two layers: FileCalls makes the system calls, creating through the folder's claim
 * when it was given one and serving small reads from a read-ahead block of one file at a time;
 * PlainFiles keeps each open handle with its name, passes every operation to its FileCalls and
 * reports failed creates, reads and writes through the error path. A handle not in the open list,
 * -1 included, is passed over by read, write and close.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/file_io.h"

namespace platform {

namespace {

std::string fileDetail(std::string_view name) { return "file '" + std::string(name) + "'"; }

}  // namespace

int FileCalls::openForReading(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Linux opens a directory for reading; here it is a file that cannot be opened.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int FileCalls::create(const std::string& name) {
  int fd = folder_ != nullptr ? folder_->createFresh(name) : createFresh(name);
  // Any negative result becomes -1, the one failure value callers test for.
  return fd < 0 ? -1 : fd;
}

namespace {

// 1 << 20 is 1,048,576 bytes; a request at least this large goes straight to the file.
constexpr std::size_t kReadAheadBytes = 1 << 20;

}  // namespace

// A failure after some bytes were already copied still gives -1, and that partial count is
// dropped.
long long FileCalls::read(int fd, char* into, std::size_t count) {
  // A regular file gives all it has in one read; the loop only covers interruptions.
  std::size_t got = 0;
  while (got < count) {
    long long n = readAhead(fd, into + got, count - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(got);
}

// Only one block is kept, so a read of another descriptor discards what was buffered. Example:
// 512-byte reads of a 1,500-byte file fill the block with 1,500, then hand out 512, 512 and 476;
// the fourth finds the block empty, reads 0 and returns 0.
long long FileCalls::readAhead(int fd, char* into, std::size_t count) {
  if (ahead_.fd != fd) ahead_ = ReadAhead{fd, {}, 0, 0, false};
  if (ahead_.begin == ahead_.end) {
    if (ahead_.failed || count >= kReadAheadBytes) return readSome(fd, into, count);
    ahead_.bytes.resize(kReadAheadBytes);
    long long n = readSome(fd, ahead_.bytes.data(), ahead_.bytes.size());
    if (n < 0) {
      ahead_.failed = true;
      // After a failed block read the same request is retried at its own size, so the failure
      // falls where it would without the block.
      return readSome(fd, into, count);
    }
    ahead_.begin = 0;
    ahead_.end = static_cast<std::size_t>(n);
    if (n == 0) return 0;
  }
  std::size_t take = std::min(count, ahead_.end - ahead_.begin);
  std::memcpy(into, ahead_.bytes.data() + ahead_.begin, take);
  ahead_.begin += take;
  return static_cast<long long>(take);
}

long long FileCalls::write(int fd, const char* from, std::size_t count) {
  // A full disk: what was stored so far is the answer.
  return static_cast<long long>(writeAll(fd, from, count));
}

void FileCalls::close(int fd) {
  // Forgetting the block keeps a reused descriptor number from being served stale bytes.
  if (ahead_.fd == fd) ahead_ = ReadAhead{};
  ::close(fd);
}

PlainFiles::PlainFiles(ErrorPath& errors, std::unique_ptr<FileCalls> calls)
    : errors_(errors), calls_(std::move(calls)) {}

PlainFiles::~PlainFiles() {
  // An aborted run unwinds through here with its files still open.
  for (const auto& f : open_) calls_->close(f.handle);
}

int PlainFiles::open(std::string_view name) {
  int handle = calls_->openForReading(std::string(name));
  // The name is kept only for the detail of a later read error.
  if (handle >= 0) open_.push_back({handle, std::string(name)});
  return handle < 0 ? -1 : handle;
}

int PlainFiles::create(std::string_view name) {
  int handle = calls_->create(std::string(name));
  if (handle < 0) {
    report(kCreateFileError, fileDetail(name));
    return -1;
  }
  open_.push_back({handle, std::string(name)});
  return handle;
}

long long PlainFiles::read(int handle, std::string& buffer) {
  const OpenFile* file = find(handle);
  if (file == nullptr) return -1;
  long long n = calls_->read(handle, buffer.data(), buffer.size());
  if (n < 0) {
    report(kFileReadError, fileDetail(file->name));
    return -1;
  }
  return n;
}

std::size_t PlainFiles::write(int handle, std::string_view buffer) { return write(handle, buffer, buffer.size()); }

std::size_t PlainFiles::write(int handle, std::string_view buffer, std::size_t count) {
  // Example: a count of 10 with a 4-byte buffer writes 4.
  count = std::min(count, buffer.size());
  if (find(handle) == nullptr || count == 0) return 0;
  long long n = calls_->write(handle, buffer.data(), count);
  // A negative result, possible from a substituted FileCalls, counts as nothing stored, so any
  // nonzero count reports 104.
  std::size_t stored = n < 0 ? 0 : static_cast<std::size_t>(n);
  if (stored < count) report(kFileWriteError, "Write error");
  return stored;
}

void PlainFiles::close(int handle) {
  auto it = std::find_if(open_.begin(), open_.end(), [handle](const OpenFile& f) { return f.handle == handle; });
  // Closing twice, or closing -1, never reaches the system.
  if (it == open_.end()) return;
  calls_->close(handle);
  open_.erase(it);
}

const PlainFiles::OpenFile* PlainFiles::find(int handle) const {
  auto it = std::find_if(open_.begin(), open_.end(), [handle](const OpenFile& f) { return f.handle == handle; });
  return it == open_.end() ? nullptr : &*it;
}

void PlainFiles::report(int number, std::string detail) {
  // Noted before the alert opens: an Abort leaves through an exception.
  failureReported_ = true;
  errors_.raise(Error{number, std::move(detail), {}});
}

}  // namespace platform
