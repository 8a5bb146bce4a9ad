// Where a table's records live between its file and its cursor. The table reads and
// writes whole records by number; the store decides when bytes move to and from the file:
// - a block cache for tables of any size: blocks of about a megabyte, each read and
//   written in pages of about 64 KB. A pass over all records reads and writes whole
//   blocks and holds two or three; a jump (a walk in index order, a go-to) reads just its
//   page and keeps it, up to a bound; dirty pages are written back when their block
//   leaves the cache or at a sync;
// - a memory store for a small table that is filled, packed and emptied over and over:
//   all its records in memory, and the file brought up to date only at a sync.
// Either way, after sync() the file holds exactly what a table that wrote every record at
// once would hold. A write that fails is error 104, reported by the store.
//
// A read that fails is met in one place, readRecords(): a record that the file can't give
// (a read error, not the end of the file) is absent for as long as it can't be read. The
// store gives no bytes for it, so scans pass over it and a go-to finds nothing there;
// it is never written back, so no record on the disk is overwritten with blanks that stood
// for what could not be read; a pack leaves it out. The store's first failed read is
// reported (I/O error 103, detail "file '<table>.dbf'"); the user's answer stands for the
// later ones of the same open table, which would otherwise come once per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

struct RecordLayout {
  std::size_t headerLength = 0;
  std::size_t recordLength = 0;
  std::size_t offsetOf(std::uint64_t recno) const { return headerLength + (recno - 1) * recordLength; }
};

class RecordStore {
 public:
  RecordStore(int fd, RecordLayout layout, std::uint32_t records, std::string file, ErrorPath& errors)
      : fd_(fd), layout_(layout), records_(records), file_(std::move(file)), errors_(errors) {}
  virtual ~RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Record `recno` (1 to records()); valid until the next call on the store. Bytes that
  // the file does not hold (a write that failed) read as blanks. Null for a record that
  // could not be read.
  virtual const char* read(std::uint32_t recno) = 0;
  // Stores record `recno`; one past the last is an append.
  virtual void write(std::uint32_t recno, const char* bytes) = 0;
  // Record `recno` (1 to records()) to change in place: written as if given to write().
  // Null for a record that could not be read.
  virtual char* change(std::uint32_t recno) = 0;
  // Everything held reaches the file.
  virtual void sync() = 0;
  // The table's file was replaced by a new one (a pack): nothing held is of it any more.
  virtual void replaceFile(int fd, std::uint32_t records) = 0;
  // Gives every record now in the store the bytes `value` at `offset`, as change() on
  // each record and a copy into it would. A store may hold such an assignment and make it
  // wherever the records next pass through it (a load, the sync), so that the pass costs
  // one read of the file. False when the store does not take it (some record can't be
  // read, changes are held, or the store keeps none): the caller then makes the pass.
  virtual bool assignToAll(std::size_t offset, std::string_view value) {
    (void)offset;
    (void)value;
    return false;
  }
  // Marks every record now in the store with `flag` in its first byte, as change() on
  // each would; a store may hold the marks until the records are next looked at. False
  // when the store does not take it: the caller marks them one by one.
  virtual bool markAll(char flag) {
    (void)flag;
    return false;
  }

  std::uint32_t records() const { return records_; }

  // Reads records [first, first + count) from the file into `into`, flagging in
  // `unreadable` (one entry per record, 1 for a record the file could not give) and
  // reporting the first failure. Those records, and bytes past the end of the file, read
  // as blanks. False when some record could not be read.
  bool readRecords(std::uint32_t first, std::uint32_t count, char* into, std::vector<char>& unreadable);

 protected:
  bool writeAt(std::size_t offset, const char* data, std::size_t size);
  void reportWriteError();

  int fd_;
  RecordLayout layout_;
  std::uint32_t records_;
  std::string file_;
  ErrorPath& errors_;
  bool readFailureReported_ = false;
};

// The block cache over a table's file.
std::unique_ptr<RecordStore> makeBlockCache(int fd, RecordLayout layout, std::uint32_t records, std::string file,
                                            ErrorPath& errors);

// All records in memory. A pack happens here without the file: the file is rewritten in
// full, under the header the pack gives it, at the next sync.
class MemoryStore final : public RecordStore {
 public:
  // Takes over the records that `from` holds (read through it, so nothing is lost).
  MemoryStore(RecordStore& from, int fd, RecordLayout layout, std::string file, ErrorPath& errors);
  // False when some record of `from` could not be read: this store would write blanks
  // in its place, so it must not be used.
  bool complete() const { return complete_; }

  const char* read(std::uint32_t recno) override;
  char* change(std::uint32_t recno) override;
  void write(std::uint32_t recno, const char* bytes) override;
  void sync() override;
  void replaceFile(int fd, std::uint32_t records) override;
  // Held until a record is looked at or the sync; a removal of the marked records that
  // comes first just drops them all (a table emptied and packed at once).
  bool markAll(char flag) override;

  // Drops the records whose first byte is `deletedFlag`, keeping the others in order;
  // gives the number kept.
  std::uint32_t removeDeleted(char deletedFlag);
  // At the next sync the file is written anew: `header` (header and descriptors), then
  // every record, and nothing after them.
  void rewriteWholeAtSync(std::string header);

 private:
  void markDirty(std::uint32_t first, std::uint32_t end);
  void makeHeldMarks();

  bool marksHeld_ = false;  // every record is to bear heldMark_ in its first byte
  char heldMark_ = 0;

  std::vector<char> bytes_;
  std::uint32_t dirtyFirst_ = 0, dirtyEnd_ = 0;  // records to write: [dirtyFirst_, dirtyEnd_)
  std::string pendingHeader_;                    // set after a pack: the file is rewritten whole
  bool rewriteWhole_ = false;
  bool complete_ = true;
};

}  // namespace platform
