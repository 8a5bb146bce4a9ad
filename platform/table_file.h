// One open table file: its layout, its records behind a write-back window, the current
// record, and the record pointer with its filter and index. WorkAreas owns one per area.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf_format.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/table.h"

namespace platform {

class Table {
 public:
  // Opens `file` for this process alone. Nothing when it can't be opened or locked;
  // `notATable` is set when the file opened but its bytes are no table.
  // `shared` opens it only to read, beside other readers.
  static std::unique_ptr<Table> open(const std::string& file, Folder& folder, ErrorPath& errors, bool& notATable,
                                     std::uint8_t& firstByte, bool shared = false);
  Table(std::string file, int fd, dbf::Header header, std::string headerBytes, std::vector<FieldDef> fields,
        Folder& folder, ErrorPath& errors);  // use open()
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& file() const { return file_; }
  const std::vector<FieldDef>& fields() const { return fields_; }

  void append();
  void goTop();
  void skip();
  void goTo(std::uint32_t recno);
  bool eof() const { return eof_; }
  std::uint32_t recNo() const { return eof_ ? recCount_ + 1 : recno_; }
  std::uint32_t recCount() const { return recCount_; }
  bool deleted() const { return !eof_ && record_[0] == dbf::kDeleted; }

  std::string_view field(std::string_view name) const;
  void replace(std::string_view name, std::string_view value);
  void replaceNumber(std::string_view name, double value);
  void markDeleted();
  void deleteAll();
  void deleteFor(const std::function<bool()>& condition);
  void replaceAll(std::string_view name, std::string_view value);
  void pack();

  void setFilter(std::function<bool()> condition) { filter_ = std::move(condition); }
  void clearFilter() { filter_ = nullptr; }
  void indexOn(std::string_view field, KeyKind kind, std::string_view indexName);

  void flush();  // the window's changed bytes to the file
  void close();  // pending record, window, header; idempotent

 private:
  struct Index {
    KeyKind kind = KeyKind::Character;
    int field = 0;
    std::string file;
    std::vector<std::uint32_t> order;     // record numbers in key order
    std::vector<std::uint32_t> position;  // record number -> place in `order`
  };

  int fieldIndex(std::string_view name) const;
  std::size_t offsetOf(std::uint64_t recno) const {
    return header_.headerLength + (recno - 1) * static_cast<std::size_t>(header_.recordLength);
  }

  // The record pointer.
  void leaveRecord();  // writes the current record when it was changed
  bool load(std::uint32_t recno);  // false when the record can't be read
  void setEof();
  void moveToIndexPosition(std::size_t pos);
  void seekForward(bool fromStart);
  bool passesFilter();

  // Reads records [first, first + count) into `into`, flagging in `unreadable` (one entry
  // per record) those that the file could not give; the first failure of the table is
  // reported. Bytes past the end of the file read as blanks. False when any failed.
  bool readRecords(std::uint32_t first, std::uint32_t count, char* into, std::vector<char>& unreadable);

  // The write-back window: records [winFirst_, winFirst_ + winCount_) held in memory.
  const char* windowRecord(std::uint32_t recno);
  bool heldUnreadable(std::uint32_t recno) const;  // never written back
  void storeRecord(std::uint32_t recno, const char* bytes);
  void fillWindow(std::uint32_t recno, std::uint32_t count);
  bool writeBytes(std::size_t offset, const char* data, std::size_t size);
  void reportWriteError();

  void writeHeader();
  void buildIndex(Index& index);
  void writeIndexFile(const Index& index);
  bool rewritePacked();
  bool packInPlace();
  bool anyDeleted();

  std::string file_;
  int fd_ = -1;
  dbf::Header header_;
  std::string headerBytes_;  // the header and descriptors as they stand in the file
  std::vector<FieldDef> fields_;
  std::vector<std::size_t> offsets_;
  Folder& folder_;
  ErrorPath& errors_;

  std::uint32_t recCount_ = 0;
  std::uint32_t recno_ = 0;
  bool eof_ = true;
  std::string record_;      // the current record
  std::string blank_;       // what fields read as at the end of the table
  bool recordChanged_ = false;
  bool tableChanged_ = false;
  std::uint8_t writes_ = 0;

  std::vector<char> window_;
  std::uint32_t winFirst_ = 1;
  std::uint32_t winCount_ = 0;
  std::uint32_t dirtyFirst_ = 0;  // dirty records in the window: [dirtyFirst_, dirtyEnd_)
  std::uint32_t dirtyEnd_ = 0;
  bool writeFailed_ = false;
  // The window's records that could not be read, by place in the window (of its last fill).
  std::vector<char> unreadable_;
  bool unreadableHeld_ = false;
  bool readFailureReported_ = false;

  std::function<bool()> filter_;
  std::optional<Index> index_;
  std::size_t indexPos_ = 0;
};

}  // namespace platform
