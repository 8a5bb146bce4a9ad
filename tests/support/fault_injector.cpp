// A failing disk for end-to-end tests: a shared library preloaded into a korvinta run
// (LD_PRELOAD) that makes reads or writes of one file fail from a chosen byte on.
//
//   KORVINTA_FAULT_FILE=edges2.dbf   the file, by its name without folder (as korvinta
//                                    names it, e.g. lines.dbf, pajek.txt, kesp1.net)
//   KORVINTA_FAULT_OP=read           read (the default) or write
//   KORVINTA_FAULT_AT=5000           the byte offset in that file from which the calls fail
//   KORVINTA_FAULT_ERRNO=ENOSPC      optional: the error given, EIO by default
//
//   LD_PRELOAD=<build>/tests/libkorvinta_fault_injector.so
//   KORVINTA_FAULT_FILE=lines.dbf KORVINTA_FAULT_AT=5000 korvinta
//
// A call whose bytes lie wholly before the offset passes unchanged; one that starts before
// it and reaches past it stops there (a short read or write); one that starts at or past
// it fails with the error, as a bad sector or a device that stops answering would. The
// fault lasts: every later call past the offset fails again. Covered calls: read, pread,
// pread64 and the reading side of copy_file_range and sendfile for "read"; write, pwrite,
// pwrite64 and their writing side for "write". The file is recognised as the one that
// bears the name in the current folder when the call is made (or by the path of its
// descriptor), so a file renamed or linked into place under that name is met too, and so
// is a table packed into a new file.
//
// With the ASan/UBSan build the sanitizer runtime insists on coming first in the list of
// loaded libraries; preloading this one needs ASAN_OPTIONS=verify_asan_link_order=0 (the
// tests add it). The calls here go straight to the kernel, past the sanitizer's own
// wrappers of read and write, so nothing is counted twice.
//
// This library is built without sanitizers and is never linked into the tests themselves.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

enum class Op { Read, Write };

struct Fault {
  Op op = Op::Read;
  std::uint64_t at = 0;
  int error = EIO;
};

// The fault the environment asks for on `fd` under `op`; false when none applies.
bool faultFor(int fd, Op op, Fault& fault) {
  const char* file = getenv("KORVINTA_FAULT_FILE");
  const char* at = getenv("KORVINTA_FAULT_AT");
  if (file == nullptr || at == nullptr || *file == '\0') return false;
  const char* opName = getenv("KORVINTA_FAULT_OP");
  fault.op = opName != nullptr && std::string_view(opName) == "write" ? Op::Write : Op::Read;
  if (fault.op != op) return false;
  fault.at = strtoull(at, nullptr, 10);
  const char* error = getenv("KORVINTA_FAULT_ERRNO");
  fault.error = error != nullptr && std::string_view(error) == "ENOSPC" ? ENOSPC : EIO;

  // The file that bears the name in the current folder now, whatever name the descriptor
  // was opened under (a file made unnamed and linked into place has none of its own).
  struct stat named {}, open {};
  if (stat(file, &named) == 0 && fstat(fd, &open) == 0 && S_ISREG(open.st_mode) &&
      named.st_dev == open.st_dev && named.st_ino == open.st_ino)
    return true;
  // Or a descriptor whose path ends in that name.
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  std::string_view name(path, static_cast<std::size_t>(n));
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name == file;
}

// How many of `count` bytes from `offset` may pass: all of them, fewer (stopping at the
// fault), or -1 with errno set when the call starts at or past the fault.
long long allowed(const Fault& fault, std::uint64_t offset, std::size_t count) {
  if (offset >= fault.at) {
    errno = fault.error;
    return -1;
  }
  return static_cast<long long>(std::min<std::uint64_t>(count, fault.at - offset));
}

std::uint64_t position(int fd) {
  off_t pos = static_cast<off_t>(syscall(SYS_lseek, fd, 0, SEEK_CUR));
  return pos < 0 ? 0 : static_cast<std::uint64_t>(pos);
}

// The count a call may go on with: `count`, or fewer; -1 when it must fail.
long long limit(int fd, Op op, std::uint64_t offset, std::size_t count) {
  Fault fault;
  if (count == 0 || !faultFor(fd, op, fault)) return static_cast<long long>(count);
  return allowed(fault, offset, count);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t count) {
  long long n = limit(fd, Op::Read, position(fd), count);
  if (n < 0) return -1;
  return syscall(SYS_read, fd, buf, static_cast<size_t>(n));
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  long long n = limit(fd, Op::Read, static_cast<std::uint64_t>(offset), count);
  if (n < 0) return -1;
  return syscall(SYS_pread64, fd, buf, static_cast<size_t>(n), offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off_t offset) { return pread(fd, buf, count, offset); }

ssize_t write(int fd, const void* buf, size_t count) {
  long long n = limit(fd, Op::Write, position(fd), count);
  if (n < 0) return -1;
  return syscall(SYS_write, fd, buf, static_cast<size_t>(n));
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  long long n = limit(fd, Op::Write, static_cast<std::uint64_t>(offset), count);
  if (n < 0) return -1;
  return syscall(SYS_pwrite64, fd, buf, static_cast<size_t>(n), offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) { return pwrite(fd, buf, count, offset); }

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags) {
  long long n = limit(in, Op::Read, inOffset ? static_cast<std::uint64_t>(*inOffset) : position(in), count);
  if (n >= 0)
    n = limit(out, Op::Write, outOffset ? static_cast<std::uint64_t>(*outOffset) : position(out),
              static_cast<size_t>(n));
  if (n < 0) return -1;
  return syscall(SYS_copy_file_range, in, inOffset, out, outOffset, static_cast<size_t>(n), flags);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count) {
  long long n = limit(in, Op::Read, offset ? static_cast<std::uint64_t>(*offset) : position(in), count);
  if (n >= 0) n = limit(out, Op::Write, position(out), static_cast<size_t>(n));
  if (n < 0) return -1;
  return syscall(SYS_sendfile, out, in, offset, static_cast<size_t>(n));
}

ssize_t sendfile64(int out, int in, off_t* offset, size_t count) { return sendfile(out, in, offset, count); }

}  // extern "C"
