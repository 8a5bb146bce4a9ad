#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

// The name a new file has beside its target just before it moves over it (and all along
// where unnamed files can't be made). A run killed in between leaves it behind; the next
// move to the same target replaces it.
constexpr const char* kStagingSuffix = ".korvinta-new";

// Held by another process: a lock for this process alone can't be had. Only regular
// files are opened for the test; opening a device could have effects of its own.
bool heldElsewhere(const std::string& name, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool readOnly(const std::string& name, const struct stat& st) {
  // Root may write any file; for it a file without a single write bit counts as read-only.
  return (st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0;
}

bool mustStay(const std::string& name, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return false;  // a link is removed, whatever it points to
  return S_ISDIR(st.st_mode) || readOnly(name, st) || heldElsewhere(name, st);
}

enum class Old { None, Removed, Stays };

// Clears the name for a new file: removes what stands there unless it must stay.
Old removeOld(const std::string& name) {
  struct stat st{};
  if (::lstat(name.c_str(), &st) != 0) return Old::None;
  if (mustStay(name, st)) return Old::Stays;
  return ::unlink(name.c_str()) == 0 || errno == ENOENT ? Old::Removed : Old::Stays;
}

std::string folderOf(const std::string& file) {
  std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

// --- the folder ------------------------------------------------------------------------

Folder::~Folder() {
  if (claimFd_ >= 0) ::close(claimFd_);
}

bool Folder::ours() {
  if (claim_ == Claim::NotYet) {
    // A lock on the folder itself: it adds no file, and it ends with the process however
    // the process ends.
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      claimFd_ = fd;
      claim_ = Claim::Ours;
    } else {
      bool taken = fd >= 0 && errno == EWOULDBLOCK;
      if (fd >= 0) ::close(fd);
      // A folder that can't be locked at all (no read permission, a file system without
      // locks) is worked in as before, unclaimed.
      claim_ = taken ? Claim::Elsewhere : Claim::Ours;
    }
  }
  return claim_ == Claim::Ours;
}

Folder::OldTable Folder::removeOldTable(const std::string& name, bool (*isTable)(unsigned char),
                                        unsigned char& firstByte) {
  firstByte = 0;
  if (!ours()) return OldTable::CannotUse;
  struct stat st{};
  if (::lstat(name.c_str(), &st) != 0) return OldTable::None;
  if (S_ISLNK(st.st_mode)) return ::unlink(name.c_str()) == 0 ? OldTable::Removed : OldTable::Kept;
  if (readOnly(name, st)) return OldTable::CannotUse;
  int fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return OldTable::CannotUse;
  if (readAt(fd, 0, reinterpret_cast<char*>(&firstByte), 1) != 1 || !isTable(firstByte)) {
    ::close(fd);
    return OldTable::NotATable;
  }
  bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(name.c_str()) == 0;
  ::close(fd);
  return removed ? OldTable::Removed : OldTable::Kept;
}

void Folder::erase(const std::string& name) {
  if (ours()) removeOld(name);
}

int Folder::createFresh(const std::string& name, mode_t mode) {
  if (!ours()) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return platform::createFresh(name, mode);
}

int createFresh(const std::string& name, mode_t mode) {
  if (removeOld(name) == Old::Stays) {
    errno = EACCES;
    return -1;
  }
  return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// --- a new file, moved into place whole -----------------------------------------------

NewFile::NewFile(Folder& folder, std::string target, mode_t mode) : folder_(folder), target_(std::move(target)) {
  if (!folder_.ours()) return;
  // An unnamed file gets its name at the commit through /proc; without /proc it could get
  // none, so it is named from the start.
  if (::access("/proc/self/fd", F_OK) == 0)
    fd_ = ::open(folderOf(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd_ >= 0) return;
  // No unnamed files here: a fixed name beside the target, which a later run replaces.
  tempName_ = target_ + kStagingSuffix;
  if (removeOld(tempName_) != Old::Stays)
    fd_ = ::open(tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd_ < 0) tempName_.clear();
}

NewFile::~NewFile() {
  if (fd_ < 0) return;
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
  ::close(fd_);
}

bool NewFile::commit(int ownFd) {
  if (fd_ < 0) return false;
  struct stat old{}, own{};
  bool exists = ::lstat(target_.c_str(), &old) == 0;
  bool ownTarget = exists && ownFd >= 0 && ::fstat(ownFd, &own) == 0 && own.st_dev == old.st_dev &&
                   own.st_ino == old.st_ino;
  bool ok = folder_.ours() && (!exists || ownTarget || !platform::mustStay(target_, old));
  if (ok && tempName_.empty()) {
    // Give the unnamed file its staging name, then move it over the target: a link can't
    // replace an existing name, a rename can.
    std::string staging = target_ + kStagingSuffix;
    ok = removeOld(staging) != Old::Stays;
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    ok = ok && (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, staging.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(fd_, "", AT_FDCWD, staging.c_str(), AT_EMPTY_PATH) == 0);
    if (ok) tempName_ = staging;
  }
  ok = ok && std::rename(tempName_.c_str(), target_.c_str()) == 0;
  if (!ok) return false;  // the destructor discards the file
  tempName_.clear();
  return true;
}

int NewFile::release() {
  int fd = fd_;
  fd_ = -1;
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
  tempName_.clear();
  return fd;
}

// --- reading and writing ---------------------------------------------------------------

int openHeld(const std::string& name, bool shared) {
  int fd = ::open(name.c_str(), (shared ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  // Root may open any file for writing; for it too a file without a write bit stays as it is.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (!shared && (st.st_mode & 0222) == 0) ||
      ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool writeAt(int fd, std::size_t offset, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t writeAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

long long readSome(int fd, char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long long readAt(int fd, std::size_t offset, char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(got);
}

std::size_t copyBytes(int from, int to, std::size_t size, bool& readFailed) {
  readFailed = false;
  std::size_t done = 0;
  // In the kernel first: no bytes pass through this process, and file systems that can
  // share extents copy none at all.
  while (done < size) {
    loff_t in = static_cast<loff_t>(done), out = static_cast<loff_t>(done);
    ssize_t n = ::copy_file_range(from, &in, to, &out, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return done;  // the source ended early
    if (n < 0) {
      // A full disk or a size limit ends the copy; anything else (no support between these
      // files, say) is left to plain reads and writes, which also tell a failed read apart.
      if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) return done;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  while (done < size) {
    long long got = readAt(from, done, buffer.data(), std::min(buffer.size(), size - done));
    if (got < 0) readFailed = true;
    if (got <= 0) break;
    std::size_t chunk = static_cast<std::size_t>(got);
    // A short write: what the file took counts.
    std::size_t stored = 0;
    while (stored < chunk) {
      ssize_t n = ::pwrite(to, buffer.data() + stored, chunk - stored, static_cast<off_t>(done + stored));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      stored += static_cast<std::size_t>(n);
    }
    done += stored;
    if (stored < chunk) break;
  }
  return done;
}

}  // namespace platform
