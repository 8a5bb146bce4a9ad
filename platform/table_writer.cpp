/*
 * Writes table files through a NewFile, which reaches its place only through commit. copyTableFile
 * copies the bytes, and when the copy falls short it calls keepWholeRecords to cut the target back
 * to its header and whole records before committing.
 */
#include "platform/table_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dbf_format.h"

namespace platform {

bool TableWriter::write(std::size_t offset, std::string_view bytes) {
  return opened() && writeAt(fd(), offset, bytes.data(), bytes.size());
}

bool TableWriter::keepWholeRecords() {
  struct stat st{};
  char raw[dbf::kHeaderSize];
  if (!opened() || ::fstat(fd(), &st) != 0 || readAt(fd(), 0, raw, sizeof raw) != static_cast<long long>(sizeof raw))
    return false;
  dbf::Header header = dbf::decodeHeader(raw);
  auto size = static_cast<std::size_t>(st.st_size);
  if (header.recordLength == 0 || header.headerLength < dbf::kHeaderSize || size < header.headerLength) return false;
  // Example: a 97-byte header, 50-byte records and a 300-byte file give (300 - 97) / 50 = 4 whole
  // records, cut at 297. The header's count caps this, so bytes past the counted records go too.
  std::size_t whole = std::min<std::size_t>((size - header.headerLength) / header.recordLength, header.records);
  if (::ftruncate(fd(), static_cast<off_t>(header.headerLength + whole * header.recordLength)) != 0) return false;
  if (whole == header.records) return true;
  char count[4];
  // The count sits at offset 4 as four bytes, low byte first.
  for (int i = 0; i < 4; ++i) count[i] = static_cast<char>((whole >> (8 * i)) & 0xFF);
  return writeAt(fd(), 4, count, sizeof count);
}

void copyTableFile(Folder& folder, std::string_view from, std::string_view to, ErrorPath& errors) {
  std::string source(from), target(to);
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  struct stat st{};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return;
  }
  TableWriter out(folder, target, 0666);
  if (!out.opened()) {
    ::close(in);
    return;
  }
  auto size = static_cast<std::size_t>(st.st_size);
  bool readFailed = false;
  bool complete = copyBytes(in, out.fd(), size, readFailed) == size && !readFailed;
  ::close(in);
  // Cut short, the copy keeps the whole records it got: that much of the table is sound.
  if (complete || out.keepWholeRecords()) out.commit();
  // When neither held, commit was not called. A read failure is reported ahead of a short write.
  if (readFailed) errors.raise({kFileReadError, "file '" + source + "'"});
  else if (!complete) errors.raise({kFileWriteError, "file '" + target + "'"});
}

}  // namespace platform
