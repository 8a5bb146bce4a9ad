// One open table file: its layout, the current record, and the record pointer with its
// filter and index. Its records live in a record store (platform/record_store.h): a block
// cache over the file, or all in memory for a table that asks for it. WorkAreas owns one
// per area.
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
#include "platform/record_store.h"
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
  bool deleted() const { return !eof_ && current_[0] == dbf::kDeleted; }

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

  // From here the records are held in memory and reach the file only at a flush or the
  // close; a pack happens in memory too. For a small table that is filled and emptied
  // over and over.
  void holdInMemory();

  void flush();  // every record the store holds to the file (not the header)
  void close();  // pending record, held records, header; idempotent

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
  char* ownRecord();               // the current record as record_, to change
  // The bytes of a record for its key; blanks for one that can't be read (which no scan
  // reaches, so its place in the order does not show).
  const char* recordOrBlank(std::uint32_t recno) {
    const char* bytes = store_->read(recno);
    return bytes != nullptr ? bytes : blank_.data();
  }
  void setEof();
  void moveToIndexPosition(std::size_t pos);
  void seekForward(bool fromStart);
  bool passesFilter();

  void reportWriteError();

  RecordLayout layout() const { return {header_.headerLength, header_.recordLength}; }
  // The header of a freshly packed table holding `records`: the header and descriptors as
  // they stand, with a new date, the count and change counter 1.
  dbf::Header packedHeader(std::uint32_t records, std::string& bytes) const;
  void packInMemory();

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
  std::vector<std::string> lowerNames_;  // the field names as the system writes them
  Folder& folder_;
  ErrorPath& errors_;

  std::uint32_t recCount_ = 0;
  std::uint32_t recno_ = 0;
  bool eof_ = true;
  std::string record_;      // the current record once changed: the table's own copy
  // The current record's bytes: where the store holds them until the first change, then
  // record_. A pass that only reads fields copies no record.
  const char* current_ = nullptr;
  std::string blank_;       // what fields read as at the end of the table
  bool recordChanged_ = false;
  bool tableChanged_ = false;
  // Known since a pass over every record: no record is marked deleted. A pack then needs
  // no look at the file to know it can keep the records where they are.
  bool noneDeleted_ = false;
  std::uint8_t writes_ = 0;

  std::unique_ptr<RecordStore> store_;
  MemoryStore* memory_ = nullptr;  // the store, when it holds every record in memory
  bool writeFailed_ = false;

  std::function<bool()> filter_;
  std::optional<Index> index_;
  std::size_t indexPos_ = 0;
};

}  // namespace platform
