#include "platform/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kCtrlZ = '\x1A';
constexpr char kNul = '\0';

// Big enough that a file costs few reads, small enough to stay off the heap's mind.
constexpr std::size_t kChunkSize = 64 * 1024;

std::string fileDetail(std::string_view fileName) { return "file '" + std::string(fileName) + "'"; }

// A time slice is read only when it is a regular file or a FIFO: a device such as
// /dev/zero or /dev/urandom would never end, and opening one may have effects of its own,
// so its type is looked at before the open and again on what was opened.
bool readableKind(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode); }

// Owns a file descriptor opened for reading.
class InputFile {
 public:
  explicit InputFile(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && readableKind(st)) fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~InputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Open, and still a regular file or a FIFO.
  bool readable() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && readableKind(st);
  }

  std::ptrdiff_t read(char* buffer, std::size_t size) const {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

 private:
  int fd_ = -1;
};

}  // namespace

void LineSplitter::feed(std::string_view bytes) {
  for (char byte : bytes) {
    if (byte == kCarriageReturn) {
      endLine();
      pendingCr_ = true;  // a line feed right after it belongs to this line end
      continue;
    }
    bool crlf = pendingCr_ && byte == kLineFeed;
    pendingCr_ = false;
    if (crlf) continue;
    if (byte == kLineFeed) {
      endLine();
    } else {
      addContent(byte);
    }
  }
}

void LineSplitter::finish() {
  if (lineStarted()) endLine();
  pendingCr_ = false;
}

void LineSplitter::addContent(char byte) {
  started_ = true;
  if (afterNul_) return;
  if (byte == kNul) {
    afterNul_ = true;
    return;
  }
  if (kept_.size() < kImportLineWidth) {
    kept_.push_back(byte);
  } else if (byte != kCtrlZ) {
    moreBeyondKept_ = true;
  }
}

void LineSplitter::endLine() {
  std::string_view line = kept_;
  // Trailing Ctrl-Z bytes go; when something else follows the kept bytes, the line
  // without them is longer than what is kept and the kept bytes stand as they are.
  if (!moreBeyondKept_) {
    while (!line.empty() && line.back() == kCtrlZ) line.remove_suffix(1);
  }
  sink_(line);
  kept_.clear();
  started_ = false;
  afterNul_ = false;
  moreBeyondKept_ = false;
}

void importChunks(WorkAreas& areas, std::string_view fileName, ErrorPath& errors,
                  const ChunkReader& read) {
  auto fields = areas.fields();
  if (fields.empty()) return;
  const std::string fieldName = fields.front().name;

  LineSplitter lines([&](std::string_view line) {
    areas.append();
    areas.replace(fieldName, line);
  });
  std::vector<char> buffer(kChunkSize);
  for (;;) {
    errors.safePoint();
    std::ptrdiff_t n = read(buffer.data(), buffer.size());
    if (n < 0) {
      // The line in progress is cut short; only whole lines stay.
      errors.raise(Error{kFileReadError, fileDetail(fileName), {}});
      return;
    }
    if (n == 0) break;
    lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  lines.finish();
}

void importText(WorkAreas& areas, std::string_view fileName, ErrorPath& errors) {
  InputFile file{std::string(fileName)};
  if (!file.readable()) {
    errors.raise(Error{kFileOpenError, fileDetail(fileName), {}});
    return;
  }
  importChunks(areas, fileName, errors,
               [&file](char* buffer, std::size_t size) { return file.read(buffer, size); });
}

}  // namespace platform
