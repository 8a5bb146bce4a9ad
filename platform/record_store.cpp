#include "platform/record_store.h"

#include "platform/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// A block is a run of records of about a megabyte, read and written in pages of about
// 64 KB: a pass over the records reads and writes whole blocks, a jump (a walk in index
// order, a go-to) reads just the page it lands in.
constexpr std::size_t kPageBytes = std::size_t{1} << 16;
constexpr std::uint32_t kPagesPerBlock = 16;
// The most blocks one table holds. A walk in index order over a table that fits reads
// each page once; a pass over the records holds three blocks whatever the table's size.
constexpr std::size_t kMaxBlocks = 256;
constexpr std::uint32_t kNoBlock = std::numeric_limits<std::uint32_t>::max();

using PageSet = std::uint16_t;  // one bit per page of a block
static_assert(sizeof(PageSet) * 8 == kPagesPerBlock);

// The cache over a file of any size. A record lives in one page of one block, so a dirty
// page written back never overwrites another page's changes.
//
// Assignments to every record (a field set to one value throughout) are held rather than
// made in a pass of their own: each page gets them when it is first loaded, and the sync
// gives them to the pages not loaded by then, so that the file after any sync is the file
// the passes would have left. They are taken only when every record reads (checked with
// one read of the file, which raises nothing) and nothing changed is held, so that no
// alert and no failure can come at another moment than the passes would bring it.
class BlockCache final : public RecordStore {
 public:
  BlockCache(int fd, RecordLayout layout, std::uint32_t records, std::string file, ErrorPath& errors)
      : RecordStore(fd, layout, records, std::move(file), errors),
        perPage_(static_cast<std::uint32_t>(std::max<std::size_t>(1, kPageBytes / layout.recordLength))),
        perBlock_(perPage_ * kPagesPerBlock) {}

  const char* read(std::uint32_t recno) override {
    Block& b = blockWith(recno);
    if (b.unreadableAt(recno - b.first)) return nullptr;
    return at(b, recno);
  }

  void write(std::uint32_t recno, const char* bytes) override {
    Block& b = blockWith(recno);
    std::memcpy(at(b, recno), bytes, layout_.recordLength);
    b.dirty |= pageBit(recno - b.first);
    if (recno == records_ + 1) ++records_;
  }

  char* change(std::uint32_t recno) override {
    Block& b = blockWith(recno);
    if (b.unreadableAt(recno - b.first)) return nullptr;
    b.dirty |= pageBit(recno - b.first);
    return at(b, recno);
  }

  void sync() override {
    for (auto& b : blocks_) writeBack(b);
    if (!assignments_.empty()) assignToPagesNotLoaded();
  }

  bool assignToAll(std::size_t offset, std::string_view value) override {
    if (records_ == 0) return true;
    // Once some page has them, a further assignment would have to reach pages already
    // written back: it is made the plain way.
    if (!assignments_.empty() && (pagesAssigned_ > 0 || records_ != assignedRecords_)) return false;
    if (assignments_.empty()) {
      if (anyDirty() || !everyRecordReads()) return false;
      forgetBlocks();
      assignedRecords_ = records_;
      assigned_.assign((records_ + perPage_ - 1) / perPage_, false);
      pagesAssigned_ = 0;
    }
    assignments_.push_back({offset, std::string(value)});
    return true;
  }

  void replaceFile(int fd, std::uint32_t records) override {
    fd_ = fd;
    records_ = records;
    assignments_.clear();
    forgetBlocks();
  }

 private:
  void forgetBlocks() {
    blocks_.clear();
    slotOf_.clear();
    last_ = 0;
    lastMissed_ = kNoBlock;
    streak_ = 0;
  }

  struct Block {
    std::uint32_t number = kNoBlock;
    std::uint32_t first = 0;  // its first record
    std::vector<char> bytes;
    PageSet loaded = 0;  // pages read from the file (or holding nothing the file has)
    PageSet dirty = 0;   // pages to write back
    std::uint32_t lastPage = 0;  // the page used last, to see a pass go on
    bool wholeOnLoad = false;    // met by a pass over the records: read whole at once
    std::uint64_t used = 0;
    // Per record, relative to `first`: 1 for one that could not be read, never written
    // back. Empty while every record read.
    std::vector<char> unreadable;
    bool unreadableAt(std::uint32_t at) const { return at < unreadable.size() && unreadable[at] != 0; }
  };

  PageSet pageBit(std::uint32_t offset) const { return static_cast<PageSet>(1u << (offset / perPage_)); }

  char* at(Block& b, std::uint32_t recno) {
    return b.bytes.data() + static_cast<std::size_t>(recno - b.first) * layout_.recordLength;
  }

  // The block holding `recno`, with the page of `recno` loaded.
  Block& blockWith(std::uint32_t recno) {
    std::uint32_t number = (recno - 1) / perBlock_;
    Block* b = nullptr;
    if (last_ < blocks_.size() && blocks_[last_].number == number) {
      b = &blocks_[last_];
    } else if (number < slotOf_.size() && slotOf_[number] != kNoBlock) {
      last_ = slotOf_[number];
      b = &blocks_[last_];
    } else {
      b = &claim(number);
    }
    b->used = ++clock_;
    std::uint32_t page = (recno - b->first) / perPage_;
    if ((b->loaded & (1u << page)) == 0) {
      // A pass that reaches this page from the one before reads the rest of the block.
      bool onward = b->loaded != 0 && page == b->lastPage + 1;
      loadPages(*b, page, onward || b->wholeOnLoad ? kPagesPerBlock - 1 : page);
    }
    b->lastPage = page;
    return *b;
  }

  // A slot for block `number`: the block two behind a run of consecutive misses (a pass
  // over the records needs no more behind it), a free slot, or the block least recently
  // used. A miss that continues such a run reads the whole block at once.
  Block& claim(std::uint32_t number) {
    streak_ = lastMissed_ != kNoBlock && number == lastMissed_ + 1 ? streak_ + 1 : 0;
    lastMissed_ = number;
    std::uint32_t slot;
    if (streak_ >= 2 && number >= 2 && number - 2 < slotOf_.size() && slotOf_[number - 2] != kNoBlock) {
      slot = slotOf_[number - 2];
    } else if (blocks_.size() < kMaxBlocks) {
      blocks_.emplace_back();
      slot = static_cast<std::uint32_t>(blocks_.size() - 1);
    } else {
      auto oldest = std::min_element(blocks_.begin(), blocks_.end(),
                                     [](const Block& a, const Block& b) { return a.used < b.used; });
      slot = static_cast<std::uint32_t>(oldest - blocks_.begin());
    }
    Block& b = blocks_[slot];
    writeBack(b);
    if (b.number != kNoBlock) slotOf_[b.number] = kNoBlock;
    b.bytes.resize(static_cast<std::size_t>(perBlock_) * layout_.recordLength);
    b.number = number;
    b.first = number * perBlock_ + 1;
    b.loaded = b.dirty = 0;
    b.unreadable.clear();
    b.lastPage = 0;
    b.wholeOnLoad = streak_ >= 1;
    if (slotOf_.size() <= number) slotOf_.resize(number + 1, kNoBlock);
    slotOf_[number] = slot;
    last_ = slot;
    return b;
  }

  // Reads the pages from `firstPage` to `lastPage` that are not loaded yet, each run of
  // them with one read. Records the file does not hold read as blanks.
  void loadPages(Block& b, std::uint32_t firstPage, std::uint32_t lastPage) {
    for (std::uint32_t page = firstPage; page <= lastPage;) {
      if (b.loaded & (1u << page)) {
        ++page;
        continue;
      }
      std::uint32_t end = page;
      while (end <= lastPage && (b.loaded & (1u << end)) == 0) ++end;
      std::uint32_t from = b.first + page * perPage_;
      std::uint32_t to = std::min(b.first + end * perPage_, records_ + 1);  // one past the last record read
      if (to > from) {
        if (!readRecords(from, to - from, at(b, from), failed_)) {
          b.unreadable.resize(perBlock_, 0);
          std::copy(failed_.begin(), failed_.end(), b.unreadable.begin() + (from - b.first));
        }
      }
      for (std::uint32_t p = page; p < end; ++p) {
        b.loaded = static_cast<PageSet>(b.loaded | (1u << p));
        if (!assignments_.empty()) assignOnLoad(b, p);
      }
      page = end;
    }
  }

  // --- held assignments ----------------------------------------------------------------

  struct Assignment {
    std::size_t offset;
    std::string value;
  };

  bool anyDirty() const {
    return std::any_of(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.dirty != 0; });
  }

  // Reads the whole file, raising nothing: true when every record can be read.
  bool everyRecordReads() {
    std::vector<char> buffer(std::max<std::size_t>(kPageBytes * kPagesPerBlock, layout_.recordLength));
    const std::size_t end = layout_.offsetOf(records_ + 1ull);
    for (std::size_t at = layout_.headerLength; at < end;) {
      const std::size_t size = std::min(buffer.size(), end - at);
      const long long got = platform::readAt(fd_, at, buffer.data(), size);
      if (got < 0) return false;
      if (static_cast<std::size_t>(got) < size) return true;  // the end of the file
      at += size;
    }
    return true;
  }

  // Gives the held assignments to records [from, to) at `bytes`, except those flagged
  // in `unreadable` (relative to `from`; empty for none).
  void assignTo(char* bytes, std::uint32_t from, std::uint32_t to, const std::vector<char>& unreadable,
                std::uint32_t unreadableFirst) {
    to = std::min(to, assignedRecords_ + 1);
    for (std::uint32_t n = from; n < to; ++n) {
      const std::uint32_t k = n - unreadableFirst;
      if (k < unreadable.size() && unreadable[k] != 0) continue;
      char* record = bytes + static_cast<std::size_t>(n - from) * layout_.recordLength;
      for (const auto& a : assignments_) std::memcpy(record + a.offset, a.value.data(), a.value.size());
    }
  }

  void pageAssigned(std::size_t page) {
    assigned_[page] = true;
    if (++pagesAssigned_ == assigned_.size()) assignments_.clear();
  }

  // Page `p` of `b` was just read: it gets the held assignments and is to be written back.
  void assignOnLoad(Block& b, std::uint32_t p) {
    const std::size_t page = static_cast<std::size_t>(b.number) * kPagesPerBlock + p;
    if (page >= assigned_.size() || assigned_[page]) return;
    const std::uint32_t from = b.first + p * perPage_;
    assignTo(at(b, from), from, from + perPage_, b.unreadable, b.first);
    b.dirty = static_cast<PageSet>(b.dirty | (1u << p));
    pageAssigned(page);
  }

  // The pages that no load has reached get the assignments through the file, a block's
  // worth of pages at a time.
  void assignToPagesNotLoaded() {
    std::vector<char> bytes;
    std::vector<char> unreadable;
    for (std::size_t page = 0; page < assigned_.size() && !assignments_.empty();) {
      if (assigned_[page]) {
        ++page;
        continue;
      }
      std::size_t end = page;
      while (end < assigned_.size() && !assigned_[end] && end - page < kPagesPerBlock) ++end;
      const auto from = static_cast<std::uint32_t>(page * perPage_ + 1);
      const auto to = static_cast<std::uint32_t>(std::min<std::size_t>(end * perPage_, records_) + 1);
      bytes.resize(static_cast<std::size_t>(to - from) * layout_.recordLength);
      readRecords(from, to - from, bytes.data(), unreadable);
      assignTo(bytes.data(), from, to, unreadable, from);
      if (!writeReadable(bytes.data(), from, to, unreadable)) {
        reportWriteError();
        return;
      }
      for (std::size_t p = page; p < end; ++p) pageAssigned(p);
      page = end;
    }
  }

  // Writes records [from, to) held at `bytes`, each run between records that could not
  // be read with one write.
  bool writeReadable(const char* bytes, std::uint32_t from, std::uint32_t to, const std::vector<char>& unreadable) {
    for (std::uint32_t n = from; n < to;) {
      if (unreadable[n - from] != 0) {
        ++n;
        continue;
      }
      std::uint32_t end = n + 1;
      while (end < to && unreadable[end - from] == 0) ++end;
      if (!writeAt(layout_.offsetOf(n), bytes + static_cast<std::size_t>(n - from) * layout_.recordLength,
                   static_cast<std::size_t>(end - n) * layout_.recordLength))
        return false;
      n = end;
    }
    return true;
  }

  // Writes each run of dirty pages with one write, up to the last record.
  void writeBack(Block& b) {
    if (b.dirty == 0 || b.number == kNoBlock) return;
    PageSet dirty = b.dirty;
    // Clean before the write: a failure's alert syncs everything again.
    b.dirty = 0;
    for (std::uint32_t page = 0; page < kPagesPerBlock;) {
      if ((dirty & (1u << page)) == 0) {
        ++page;
        continue;
      }
      std::uint32_t end = page;
      while (end < kPagesPerBlock && (dirty & (1u << end)) != 0) ++end;
      std::uint32_t from = b.first + page * perPage_;
      std::uint32_t to = std::min(b.first + end * perPage_, records_ + 1);
      if (!writeRecords(b, from, to)) {
        reportWriteError();
        return;
      }
      page = end;
    }
  }

  // Writes records [from, to) of `b`, each run between records that could not be read
  // with one write.
  bool writeRecords(Block& b, std::uint32_t from, std::uint32_t to) {
    while (from < to) {
      if (b.unreadableAt(from - b.first)) {
        ++from;
        continue;
      }
      std::uint32_t end = from + 1;
      while (end < to && !b.unreadableAt(end - b.first)) ++end;
      if (!writeAt(layout_.offsetOf(from), at(b, from), static_cast<std::size_t>(end - from) * layout_.recordLength))
        return false;
      from = end;
    }
    return true;
  }

  std::uint32_t perPage_;
  std::uint32_t perBlock_;
  std::vector<Block> blocks_;
  std::vector<std::uint32_t> slotOf_;  // block number -> slot in blocks_
  std::uint32_t last_ = 0;             // the slot used last
  std::uint32_t lastMissed_ = kNoBlock;
  int streak_ = 0;  // consecutive misses of consecutive blocks
  std::uint64_t clock_ = 0;
  std::vector<char> failed_;  // the records of the last read that could not be read

  // Assignments to records 1 to assignedRecords_ not yet made on every page, and the
  // pages (of perPage_ records, counted from the first record) that have them.
  std::vector<Assignment> assignments_;
  std::uint32_t assignedRecords_ = 0;
  std::vector<bool> assigned_;
  std::size_t pagesAssigned_ = 0;
};

}  // namespace

bool RecordStore::writeAt(std::size_t offset, const char* data, std::size_t size) {
  return platform::writeAt(fd_, offset, data, size);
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
    errors_.raise({kFileReadError, "file '" + file_ + "'", "DbRead()"});
  }
  return false;
}

void RecordStore::reportWriteError() { errors_.raise({kFileWriteError, "file '" + file_ + "'", "DbWrite()"}); }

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

bool MemoryStore::markAll(char flag) {
  if (marksHeld_ && heldMark_ != flag) makeHeldMarks();
  marksHeld_ = records_ > 0;
  heldMark_ = flag;
  return true;
}

void MemoryStore::makeHeldMarks() {
  if (!marksHeld_) return;
  marksHeld_ = false;
  for (std::uint32_t n = 0; n < records_; ++n) bytes_[static_cast<std::size_t>(n) * layout_.recordLength] = heldMark_;
  markDirty(1, records_ + 1);
}

const char* MemoryStore::read(std::uint32_t recno) {
  makeHeldMarks();
  return bytes_.data() + static_cast<std::size_t>(recno - 1) * layout_.recordLength;
}

char* MemoryStore::change(std::uint32_t recno) {
  makeHeldMarks();
  markDirty(recno, recno + 1);
  return bytes_.data() + static_cast<std::size_t>(recno - 1) * layout_.recordLength;
}

void MemoryStore::write(std::uint32_t recno, const char* bytes) {
  makeHeldMarks();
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
  makeHeldMarks();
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
  marksHeld_ = false;
  fd_ = fd;
  records_ = records;
  bytes_.assign(static_cast<std::size_t>(records_) * layout_.recordLength, ' ');
  // Read as every store reads: a record that can't be read is reported, not passed off as
  // blanks in silence.
  std::vector<char> unreadable;
  readRecords(1, records_, bytes_.data(), unreadable);
  dirtyFirst_ = dirtyEnd_ = 0;
  rewriteWhole_ = false;
}

std::uint32_t MemoryStore::removeDeleted(char deletedFlag) {
  if (marksHeld_ && heldMark_ == deletedFlag) {
    marksHeld_ = false;
    records_ = 0;
    bytes_.clear();
    return 0;
  }
  makeHeldMarks();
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
