#include "platform/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_io.h"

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

  std::ptrdiff_t read(char* buffer, std::size_t size) const { return readSome(fd_, buffer, size); }

 private:
  int fd_ = -1;
};

}  // namespace

void LineSplitter::feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (pendingCr_) {
      pendingCr_ = false;
      // A line feed right after a carriage return belongs to that line end.
      if (*p == kLineFeed) {
        ++p;
        continue;
      }
    }
    // The run of content bytes up to the next line end or NUL is taken at once.
    const char* stop = p;
    while (stop < end && *stop != kLineFeed && *stop != kCarriageReturn && *stop != kNul) ++stop;
    if (stop > p) addContent(std::string_view(p, static_cast<std::size_t>(stop - p)));
    if (stop == end) break;
    const char byte = *stop;
    p = stop + 1;
    if (byte == kNul) {
      addContent(byte);
    } else {
      endLine();
      pendingCr_ = byte == kCarriageReturn;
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

void LineSplitter::addContent(std::string_view run) {
  started_ = true;
  if (afterNul_) return;
  const std::size_t taken = std::min(run.size(), kImportLineWidth - kept_.size());
  kept_.append(run.data(), taken);
  run.remove_prefix(taken);
  if (!moreBeyondKept_ && run.find_first_not_of(kCtrlZ) != std::string_view::npos) moreBeyondKept_ = true;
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
