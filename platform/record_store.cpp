#include "platform/record_store.h"

#include "platform/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Reads and writes of a megabyte: a pass over a table costs a system call per megabyte.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// The most blocks one table holds: enough for a walk in index order over a table of
// 300,000 vertices without reading a block twice, whatever the table's size.
constexpr std::size_t kMaxBlocks = 96;
constexpr std::uint32_t kNoBlock = std::numeric_limits<std::uint32_t>::max();

// The cache over a file of any size. Each block holds a fixed run of records; a record
// lives in one block, so a dirty block written back never overwrites another's changes.
class BlockCache final : public RecordStore {
 public:
  BlockCache(int fd, RecordLayout layout, std::uint32_t records, std::string file, ErrorPath& errors)
      : RecordStore(fd, layout, records, std::move(file), errors),
        perBlock_(static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / layout.recordLength))) {}

  const char* read(std::uint32_t recno) override {
    Block& b = blockOf(recno);
    if (b.unreadableAt(recno - b.first)) return nullptr;
    return b.bytes.data() + static_cast<std::size_t>(recno - b.first) * layout_.recordLength;
  }

  void write(std::uint32_t recno, const char* bytes) override {
    if (recno == records_ + 1) ++records_;
    Block& b = blockOf(recno);
    std::uint32_t at = recno - b.first;
    std::memcpy(b.bytes.data() + static_cast<std::size_t>(at) * layout_.recordLength, bytes, layout_.recordLength);
    if (b.dirtyFirst == b.dirtyEnd) {
      b.dirtyFirst = at;
      b.dirtyEnd = at + 1;
    } else {
      b.dirtyFirst = std::min(b.dirtyFirst, at);
      b.dirtyEnd = std::max(b.dirtyEnd, at + 1);
    }
  }

  void sync() override {
    for (auto& b : blocks_) writeBack(b);
  }

  void replaceFile(int fd, std::uint32_t records) override {
    fd_ = fd;
    records_ = records;
    blocks_.clear();
    slotOf_.clear();
    last_ = 0;
    lastMissed_ = kNoBlock;
    streak_ = 0;
  }

 private:
  struct Block {
    std::uint32_t number = kNoBlock;
    std::uint32_t first = 0;  // its first record
    std::vector<char> bytes;
    std::uint32_t dirtyFirst = 0, dirtyEnd = 0;  // records to write back, relative to `first`
    std::uint64_t used = 0;
    // Per record, relative to `first`: 1 for one that could not be read, never written
    // back. Empty when the block was read whole.
    std::vector<char> unreadable;
    bool unreadableAt(std::uint32_t at) const { return at < unreadable.size() && unreadable[at] != 0; }
  };

  Block& blockOf(std::uint32_t recno) {
    std::uint32_t number = (recno - 1) / perBlock_;
    if (last_ < blocks_.size() && blocks_[last_].number == number) {
      blocks_[last_].used = ++clock_;
      return blocks_[last_];
    }
    if (number < slotOf_.size() && slotOf_[number] != kNoBlock) {
      last_ = slotOf_[number];
      blocks_[last_].used = ++clock_;
      return blocks_[last_];
    }
    return load(number);
  }

  // A slot for a block that is not held: the block two behind a run of consecutive
  // misses (a pass over the records needs no more behind it), a free slot, or the block
  // least recently used.
  std::uint32_t slotFor(std::uint32_t number) {
    streak_ = lastMissed_ != kNoBlock && number == lastMissed_ + 1 ? streak_ + 1 : 0;
    lastMissed_ = number;
    if (streak_ >= 2 && number >= 2 && number - 2 < slotOf_.size() && slotOf_[number - 2] != kNoBlock)
      return slotOf_[number - 2];
    if (blocks_.size() < kMaxBlocks) {
      blocks_.emplace_back();
      return static_cast<std::uint32_t>(blocks_.size() - 1);
    }
    auto oldest = std::min_element(blocks_.begin(), blocks_.end(),
                                   [](const Block& a, const Block& b) { return a.used < b.used; });
    return static_cast<std::uint32_t>(oldest - blocks_.begin());
  }

  Block& load(std::uint32_t number) {
    std::uint32_t slot = slotFor(number);
    Block& b = blocks_[slot];
    writeBack(b);
    if (b.number != kNoBlock) slotOf_[b.number] = kNoBlock;
    b.number = kNoBlock;
    b.bytes.resize(static_cast<std::size_t>(perBlock_) * layout_.recordLength);
    b.first = number * perBlock_ + 1;
    std::uint32_t held = records_ >= b.first ? std::min(perBlock_, records_ - b.first + 1) : 0;
    if (readRecords(b.first, held, b.bytes.data(), b.unreadable)) b.unreadable.clear();
    b.number = number;
    b.used = ++clock_;
    if (slotOf_.size() <= number) slotOf_.resize(number + 1, kNoBlock);
    slotOf_[number] = slot;
    last_ = slot;
    return b;
  }

  void writeBack(Block& b) {
    if (b.dirtyFirst == b.dirtyEnd || b.number == kNoBlock) return;
    std::uint32_t first = b.dirtyFirst, end = b.dirtyEnd;
    // Clean before the write: a failure's alert syncs everything again.
    b.dirtyFirst = b.dirtyEnd = 0;
    // Each run of records between those that could not be read in one write.
    for (std::uint32_t from = first; from < end;) {
      if (b.unreadableAt(from)) {
        ++from;
        continue;
      }
      std::uint32_t to = from + 1;
      while (to < end && !b.unreadableAt(to)) ++to;
      const char* data = b.bytes.data() + static_cast<std::size_t>(from) * layout_.recordLength;
      if (!writeAt(layout_.offsetOf(b.first + from), data, static_cast<std::size_t>(to - from) * layout_.recordLength)) {
        reportWriteError();
        return;
      }
      from = to;
    }
  }

  std::uint32_t perBlock_;
  std::vector<Block> blocks_;
  std::vector<std::uint32_t> slotOf_;  // block number -> slot in blocks_
  std::uint32_t last_ = 0;             // the slot used last
  std::uint32_t lastMissed_ = kNoBlock;
  int streak_ = 0;  // consecutive misses of consecutive blocks
  std::uint64_t clock_ = 0;
};

}  // namespace

bool RecordStore::writeAt(std::size_t offset, const char* data, std::size_t size) {
  return platform::writeAt(fd_, offset, data, size);
}

std::size_t RecordStore::readAt(std::size_t offset, char* data, std::size_t size) {
  long long got = platform::readAt(fd_, offset, data, size);
  return got < 0 ? 0 : static_cast<std::size_t>(got);
}

bool RecordStore::readRecords(std::uint32_t first, std::uint32_t count, char* into, std::vector<char>& unreadable) {
  const std::size_t length = layout_.recordLength;
  const std::size_t bytes = static_cast<std::size_t>(count) * length;
  unreadable.assign(count, 0);
  long long got = platform::readAt(fd_, layout_.offsetOf(first), into, bytes);
  if (got >= 0) {
    std::memset(into + got, ' ', bytes - static_cast<std::size_t>(got));
    return true;
  }
  // Record by record, so that every record that can be read stands.
  for (std::uint32_t k = 0; k < count; ++k) {
    char* record = into + static_cast<std::size_t>(k) * length;
    const long long n = platform::readAt(fd_, layout_.offsetOf(first + k), record, length);
    unreadable[k] = n < 0;
    const std::size_t kept = n < 0 ? 0 : static_cast<std::size_t>(n);
    std::memset(record + kept, ' ', length - kept);
  }
  if (!readFailureReported_) {
    readFailureReported_ = true;
    errors_.raise({103, "file '" + file_ + "'", "DbRead()"});
  }
  return false;
}

void RecordStore::reportWriteError() { errors_.raise({104, "file '" + file_ + "'", "DbWrite()"}); }

std::unique_ptr<RecordStore> makeBlockCache(int fd, RecordLayout layout, std::uint32_t records, std::string file,
                                            ErrorPath& errors) {
  return std::make_unique<BlockCache>(fd, layout, records, std::move(file), errors);
}

// --- the memory store ------------------------------------------------------------------

MemoryStore::MemoryStore(RecordStore& from, int fd, RecordLayout layout, std::string file, ErrorPath& errors)
    : RecordStore(fd, layout, from.records(), std::move(file), errors) {
  bytes_.resize(static_cast<std::size_t>(records_) * layout_.recordLength);
  for (std::uint32_t n = 1; n <= records_ && complete_; ++n) {
    const char* record = from.read(n);
    complete_ = record != nullptr;
    if (complete_) std::memcpy(bytes_.data() + static_cast<std::size_t>(n - 1) * layout_.recordLength, record,
                               layout_.recordLength);
  }
}

const char* MemoryStore::read(std::uint32_t recno) {
  return bytes_.data() + static_cast<std::size_t>(recno - 1) * layout_.recordLength;
}

void MemoryStore::write(std::uint32_t recno, const char* bytes) {
  if (recno == records_ + 1) {
    ++records_;
    bytes_.resize(static_cast<std::size_t>(records_) * layout_.recordLength);
  }
  std::memcpy(bytes_.data() + static_cast<std::size_t>(recno - 1) * layout_.recordLength, bytes, layout_.recordLength);
  markDirty(recno, recno + 1);
}

void MemoryStore::markDirty(std::uint32_t first, std::uint32_t end) {
  if (dirtyFirst_ == dirtyEnd_) {
    dirtyFirst_ = first;
    dirtyEnd_ = end;
  } else {
    dirtyFirst_ = std::min(dirtyFirst_, first);
    dirtyEnd_ = std::max(dirtyEnd_, end);
  }
}

void MemoryStore::sync() {
  // Clean before writing: a failure's alert syncs everything again.
  std::uint32_t first = dirtyFirst_, end = dirtyEnd_;
  dirtyFirst_ = dirtyEnd_ = 0;
  bool ok = true;
  if (rewriteWhole_) {
    rewriteWhole_ = false;
    // The file as the pack leaves it: its header, every record, nothing after them.
    ok = writeAt(0, pendingHeader_.data(), pendingHeader_.size()) &&
         writeAt(layout_.headerLength, bytes_.data(), bytes_.size());
    if (ok && ::ftruncate(fd_, static_cast<off_t>(layout_.headerLength + bytes_.size())) != 0) ok = false;
  } else if (first != end) {
    ok = writeAt(layout_.offsetOf(first), read(first), static_cast<std::size_t>(end - first) * layout_.recordLength);
  }
  if (!ok) reportWriteError();
}

void MemoryStore::replaceFile(int fd, std::uint32_t records) {
  fd_ = fd;
  records_ = records;
  bytes_.assign(static_cast<std::size_t>(records_) * layout_.recordLength, ' ');
  readAt(layout_.headerLength, bytes_.data(), bytes_.size());
  dirtyFirst_ = dirtyEnd_ = 0;
  rewriteWhole_ = false;
}

std::uint32_t MemoryStore::removeDeleted(char deletedFlag) {
  const std::size_t length = layout_.recordLength;
  std::size_t kept = 0;
  for (std::uint32_t n = 0; n < records_; ++n) {
    const char* record = bytes_.data() + n * length;
    if (record[0] == deletedFlag) continue;
    if (kept != n) std::memmove(bytes_.data() + kept * length, record, length);
    ++kept;
  }
  records_ = static_cast<std::uint32_t>(kept);
  bytes_.resize(kept * length);
  return records_;
}

void MemoryStore::rewriteWholeAtSync(std::string header) {
  dirtyFirst_ = dirtyEnd_ = 0;
  pendingHeader_ = std::move(header);
  rewriteWhole_ = true;
}

}  // namespace platform
