#include "platform/table_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "platform/table_writer.h"
#include "platform/text.h"

namespace platform {

namespace {

// The pack's read buffer.
constexpr std::size_t kPackBufferBytes = std::size_t{1} << 20;

// "loosing" and "lenght" are the system's own words in this message: keep them.
std::string overflowDetail(std::string_view trimmed, int width) {
  std::string detail = "Character field overflow, loosing data;'";
  detail += trimmed.substr(0, 20);
  detail += "...' trimmed lenght=" + std::to_string(trimmed.size()) + " > C" + std::to_string(width) + ".0 field";
  return detail;
}

}  // namespace

std::unique_ptr<Table> Table::open(const std::string& file, Folder& folder, ErrorPath& errors, bool& notATable,
                                   std::uint8_t& firstByte, bool shared) {
  notATable = false;
  firstByte = 0;
  int fd = openHeld(file, shared);
  if (fd < 0) return nullptr;
  struct stat st{};
  fstat(fd, &st);
  auto size = static_cast<std::size_t>(st.st_size);
  char raw[dbf::kHeaderSize] = {};
  const long long got = readAt(fd, 0, raw, dbf::kHeaderSize);
  if (got > 0) firstByte = static_cast<std::uint8_t>(raw[0]);
  dbf::Header header = dbf::decodeHeader(raw);
  std::string descriptors;
  std::optional<std::vector<FieldDef>> fields;
  if (got == static_cast<long long>(dbf::kHeaderSize) && dbf::isVersionCode(header.version) &&
      header.headerLength >= dbf::headerLength(1) && header.headerLength <= size && header.recordLength >= 2) {
    descriptors.resize(header.headerLength - dbf::kHeaderSize);
    if (readAt(fd, dbf::kHeaderSize, descriptors.data(), descriptors.size()) ==
        static_cast<long long>(descriptors.size()))
      fields = dbf::decodeDescriptors(descriptors, header.recordLength);
  }
  if (!fields) {
    notATable = true;
    ::close(fd);
    return nullptr;
  }
  // A header that counts more records than the file holds is read as far as the file goes.
  auto onDisk = static_cast<std::uint32_t>(
      std::min<std::size_t>((size - header.headerLength) / header.recordLength, UINT32_MAX));
  auto table = std::make_unique<Table>(file, fd, header, std::string(raw, dbf::kHeaderSize) + descriptors,
                                       std::move(*fields), folder, errors);
  table->recCount_ = std::min(header.records, onDisk);
  table->store_ = makeBlockCache(fd, table->layout(), table->recCount_, file, errors);
  return table;
}

Table::Table(std::string file, int fd, dbf::Header header, std::string headerBytes, std::vector<FieldDef> fields,
             Folder& folder, ErrorPath& errors)
    : file_(std::move(file)),
      fd_(fd),
      header_(header),
      headerBytes_(std::move(headerBytes)),
      fields_(std::move(fields)),
      folder_(folder),
      errors_(errors) {
  std::size_t offset = 1;
  for (const auto& f : fields_) {
    offsets_.push_back(offset);
    offset += static_cast<std::size_t>(f.width);
    std::string lower = f.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lowerNames_.push_back(std::move(lower));
  }
  blank_.assign(header_.recordLength, ' ');
  record_ = blank_;
  current_ = record_.data();
  recno_ = 0;
}

Table::~Table() {
  try {
    close();
  } catch (...) {
    // An abort while closing: the file is left as far as it got.
  }
}

int Table::fieldIndex(std::string_view name) const {
  // Names come in lower case nearly always; one plain comparison each finds them.
  for (std::size_t i = 0; i < lowerNames_.size(); ++i)
    if (lowerNames_[i] == name) return static_cast<int>(i);
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (text::equalsIgnoringCase(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// --- the records' store ----------------------------------------------------------------

void Table::holdInMemory() {
  if (memory_ != nullptr || fd_ < 0) return;
  // The current record stays readable when the store it came from goes.
  if (!eof_) ownRecord();
  store_->sync();
  auto memory = std::make_unique<MemoryStore>(*store_, fd_, layout(), file_, errors_);
  // A table whose file can't be read whole stays where its unreadable records are kept
  // from being written back.
  if (!memory->complete()) return;
  memory_ = memory.get();
  store_ = std::move(memory);
}

void Table::flush() {
  if (fd_ >= 0) store_->sync();
}

void Table::reportWriteError() {
  writeFailed_ = true;
  errors_.raise({kFileWriteError, "file '" + file_ + "'", "DbWrite()"});
}

// --- the record pointer ----------------------------------------------------------------

void Table::leaveRecord() {
  if (!recordChanged_ || eof_) return;
  recordChanged_ = false;
  store_->write(recno_, record_.data());
  writes_ = dbf::countWrite(writes_);
}

char* Table::ownRecord() {
  if (current_ != record_.data()) {
    record_.assign(current_, header_.recordLength);
    current_ = record_.data();
  }
  return record_.data();
}

bool Table::load(std::uint32_t recno) {
  const char* bytes = store_->read(recno);
  if (bytes == nullptr) return false;
  current_ = bytes;
  recno_ = recno;
  eof_ = false;
  return true;
}

void Table::setEof() {
  eof_ = true;
  recno_ = recCount_ + 1;
  if (index_) indexPos_ = index_->order.size();
}

bool Table::passesFilter() { return !filter_ || filter_(); }

void Table::seekForward(bool fromStart) {
  if (index_) {
    std::size_t pos = fromStart ? 0 : indexPos_ + 1;
    for (; pos < index_->order.size(); ++pos) {
      if (!load(index_->order[pos])) continue;
      indexPos_ = pos;
      if (passesFilter()) return;
    }
  } else {
    for (std::uint32_t n = fromStart ? 1 : recno_ + 1; n <= recCount_; ++n) {
      if (load(n) && passesFilter()) return;
    }
  }
  setEof();
}

void Table::append() {
  leaveRecord();
  ++recCount_;
  record_ = blank_;
  current_ = record_.data();
  store_->write(recCount_, record_.data());
  writes_ = dbf::countWrite(writes_);
  tableChanged_ = true;
  recno_ = recCount_;
  eof_ = false;
  if (index_) {
    // A blank key goes after the equal keys before it; the system appends no record
    // while an index is open, so a rebuild of the positions is cheap enough.
    buildIndex(*index_);
    indexPos_ = index_->position[recno_ - 1];
  }
}

void Table::goTop() {
  leaveRecord();
  seekForward(true);
}

void Table::skip() {
  if (eof_) return;
  leaveRecord();
  seekForward(false);
}

void Table::goTo(std::uint32_t recno) {
  // Going to the record the table stands on does not leave it: a change made there stays
  // pending, to be written (and counted) once when the table does leave it.
  if (!eof_ && recno == recno_) {
    if (index_) indexPos_ = index_->position[recno - 1];
    return;
  }
  leaveRecord();
  // A record that can't be read is not there to go to.
  if (recno < 1 || recno > recCount_ || !load(recno)) {
    setEof();
    return;
  }
  if (index_) indexPos_ = index_->position[recno - 1];
}

// --- fields ----------------------------------------------------------------------------

std::string_view Table::field(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) return {};
  const char* source = eof_ ? blank_.data() : current_;
  return std::string_view(source + offsets_[i], static_cast<std::size_t>(fields_[i].width));
}

void Table::replace(std::string_view name, std::string_view value) {
  int i = fieldIndex(name);
  if (i < 0 || eof_) return;
  auto width = static_cast<std::size_t>(fields_[i].width);
  if (value.size() > width) {
    std::string_view trimmed = text::rtrim(value);
    if (trimmed.size() > width) errors_.raise({kIllegalFieldValue, overflowDetail(trimmed, fields_[i].width), "FieldPut()"});
    value = value.substr(0, width);
  }
  char* dest = ownRecord() + offsets_[i];
  std::memcpy(dest, value.data(), value.size());
  std::memset(dest + value.size(), ' ', width - value.size());
  recordChanged_ = tableChanged_ = true;
}

void Table::replaceNumber(std::string_view name, double value) {
  int i = fieldIndex(name);
  if (i < 0 || eof_) return;
  const FieldDef& f = fields_[i];
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "%*.*f", f.width, f.decimals, value);
  std::string_view digits(buf, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1) : 0);
  char* dest = ownRecord() + offsets_[i];
  if (digits.size() > static_cast<std::size_t>(f.width)) {
    errors_.raise({kIllegalFieldValue, "Numeric field overflow;'" + std::string(text::alltrim(digits)) + "' > N" +
                            std::to_string(f.width) + "." + std::to_string(f.decimals) + " field",
                   "FieldPut()"});
    std::memset(dest, ' ', static_cast<std::size_t>(f.width));
  } else {
    std::memcpy(dest, digits.data(), digits.size());
  }
  recordChanged_ = tableChanged_ = true;
}

// --- deletion and pack -----------------------------------------------------------------

void Table::markDeleted() {
  if (eof_) return;
  ownRecord()[0] = dbf::kDeleted;
  noneDeleted_ = false;
  recordChanged_ = false;  // the mark writes the record, pending changes included
  store_->write(recno_, record_.data());
  writes_ = dbf::countWrite(writes_);
  tableChanged_ = true;
}

void Table::deleteAll() {
  // Each record is marked where the store holds it, written and counted as a mark of the
  // current record would be.
  leaveRecord();
  if (recCount_ > 0 && store_->markAll(dbf::kDeleted)) {
    // The store marks them all; every record can be read there, so each counts.
    for (std::uint32_t n = 1; n <= recCount_; ++n) writes_ = dbf::countWrite(writes_);
    tableChanged_ = true;
    setEof();
    noneDeleted_ = false;
    return;
  }
  bool anyMarked = false;
  for (std::uint32_t n = 1; n <= recCount_; ++n) {
    anyMarked = true;
    char* record = store_->change(n);
    if (record == nullptr) continue;
    record[0] = dbf::kDeleted;
    writes_ = dbf::countWrite(writes_);
    tableChanged_ = true;
  }
  setEof();
  noneDeleted_ = !anyMarked;
}

void Table::deleteFor(const std::function<bool()>& condition) {
  bool anyMarked = false;
  for (std::uint32_t n = 1; n <= recCount_; ++n) {
    leaveRecord();
    // A record that can't be read might be marked on disk: the pack must look.
    if (!load(n)) {
      anyMarked = true;
      continue;
    }
    if (condition()) markDeleted();
    anyMarked = anyMarked || deleted();
  }
  leaveRecord();
  setEof();
  noneDeleted_ = !anyMarked;
}

void Table::replaceAll(std::string_view name, std::string_view value) {
  const int i = fieldIndex(name);
  if (i >= 0 && value.size() <= static_cast<std::size_t>(fields_[i].width)) {
    // A value that fits raises nothing: each record is changed where the store holds it,
    // written and counted as going to it, changing it and leaving it would.
    leaveRecord();
    const auto width = static_cast<std::size_t>(fields_[i].width);
    std::string padded(value);
    padded.resize(width, ' ');
    if (store_->assignToAll(offsets_[i], padded)) {
      // The store makes the changes as the records pass through it; every record reads,
      // so every one counts as written.
      for (std::uint32_t n = 1; n <= recCount_; ++n) writes_ = dbf::countWrite(writes_);
      tableChanged_ = tableChanged_ || recCount_ > 0;
      setEof();
      return;
    }
    for (std::uint32_t n = 1; n <= recCount_; ++n) {
      char* record = store_->change(n);
      if (record == nullptr) continue;
      std::memcpy(record + offsets_[i], value.data(), value.size());
      std::memset(record + offsets_[i] + value.size(), ' ', width - value.size());
      writes_ = dbf::countWrite(writes_);
      tableChanged_ = true;
    }
    setEof();
    return;
  }
  for (std::uint32_t n = 1; n <= recCount_; ++n) {
    leaveRecord();
    if (load(n)) replace(name, value);
  }
  leaveRecord();
  setEof();
}

void Table::pack() {
  leaveRecord();
  bool packed = true;
  if (memory_ != nullptr) {
    packInMemory();
  } else {
    flush();
    packed = !noneDeleted_ && anyDeleted() ? rewritePacked() : packInPlace();
  }
  if (packed && index_) {
    // The index file follows the table: the records it names are numbered anew.
    buildIndex(*index_);
    writeIndexFile(*index_);
  }
  goTop();
}

dbf::Header Table::packedHeader(std::uint32_t records, std::string& bytes) const {
  dbf::Header fresh = header_;
  fresh.version = dbf::kVersion;
  fresh.date = dbf::today();
  fresh.counter = 1;
  fresh.records = records;
  bytes = headerBytes_;  // the header as read, then the descriptors
  dbf::encodeHeader(fresh, bytes.data());
  return fresh;
}

// A table held in memory packs there; its file is written anew at the next sync.
void Table::packInMemory() {
  std::uint32_t kept = memory_->removeDeleted(dbf::kDeleted);
  std::string head;
  header_ = packedHeader(kept, head);
  memory_->rewriteWholeAtSync(head);
  headerBytes_ = head;
  recCount_ = kept;
  writes_ = 0;
  tableChanged_ = false;
  noneDeleted_ = true;
}

bool Table::anyDeleted() {
  std::vector<char> in(std::max<std::size_t>(kPackBufferBytes, header_.recordLength)), unreadable;
  for (std::uint32_t n = 1; n <= recCount_;) {
    std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(in.size() / header_.recordLength),
                                                  recCount_ - n + 1);
    // Records that can't be read are left to the rewrite, which leaves them out.
    if (!store_->readRecords(n, count, in.data(), unreadable)) return true;
    for (std::uint32_t k = 0; k < count; ++k)
      if (in[static_cast<std::size_t>(k) * header_.recordLength] == dbf::kDeleted) return true;
    n += count;
  }
  return false;
}

// With nothing to remove, the packed table is this file with the header of a new table:
// the same bytes as a rewrite, for the cost of one header write.
bool Table::packInPlace() {
  std::string head;
  dbf::Header fresh = packedHeader(recCount_, head);
  if (ftruncate(fd_, static_cast<off_t>(offsetOf(recCount_ + 1ull))) != 0 ||
      !writeAt(fd_, 0, head.data(), dbf::kHeaderSize)) {
    errors_.raise({kFileWriteError, "file '" + file_ + "'", "DbPack()"});
    return false;
  }
  header_ = fresh;
  headerBytes_ = head;
  writes_ = 0;
  tableChanged_ = false;
  noneDeleted_ = true;
  return true;
}

bool Table::rewritePacked() {
  struct stat st{};
  fstat(fd_, &st);
  // The kept records go into a new file that takes the table's place whole; until then
  // the table stands as it was.
  TableWriter out(folder_, file_, st.st_mode & 07777);
  if (!out.opened()) {
    errors_.raise({kFileWriteError, "file '" + file_ + "'", "DbPack()"});
    return false;
  }
  fchmod(out.fd(), st.st_mode & 07777);

  std::uint32_t kept = 0;
  std::vector<char> in(std::max<std::size_t>(kPackBufferBytes, header_.recordLength)), buf, unreadable;
  buf.reserve(in.size() + header_.recordLength);
  bool ok = true;
  std::size_t outOffset = header_.headerLength;
  for (std::uint32_t n = 1; n <= recCount_ && ok;) {
    std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(in.size() / header_.recordLength),
                                                  recCount_ - n + 1);
    store_->readRecords(n, count, in.data(), unreadable);
    buf.clear();
    for (std::uint32_t k = 0; k < count; ++k) {
      const char* rec = in.data() + static_cast<std::size_t>(k) * header_.recordLength;
      if (rec[0] == dbf::kDeleted || unreadable[k]) continue;
      buf.insert(buf.end(), rec, rec + header_.recordLength);
      ++kept;
    }
    ok = out.write(outOffset, std::string_view(buf.data(), buf.size()));
    outOffset += buf.size();
    n += count;
  }
  std::string head;
  dbf::Header fresh = packedHeader(kept, head);
  // Locked before it takes the table's name, so that it is never free for another process.
  ok = ok && out.write(0, head) && flock(out.fd(), LOCK_EX | LOCK_NB) == 0 && out.commit(fd_);
  if (!ok) {
    errors_.raise({kFileWriteError, "file '" + file_ + "'", "DbPack()"});
    return false;
  }
  ::close(fd_);
  fd_ = out.release();
  header_ = fresh;
  headerBytes_ = head;
  recCount_ = kept;
  writes_ = 0;
  tableChanged_ = false;
  noneDeleted_ = true;
  store_->replaceFile(fd_, kept);
  return true;
}

// --- the index -------------------------------------------------------------------------

void Table::indexOn(std::string_view field, KeyKind kind, std::string_view indexName) {
  int i = fieldIndex(field);
  if (i < 0) return;
  leaveRecord();
  flush();
  Index index;
  index.kind = kind;
  index.field = i;
  index.file = tableFileName(indexName, ".idx");
  buildIndex(index);
  index_ = std::move(index);
  writeIndexFile(*index_);
  goTop();
}

void Table::buildIndex(Index& index) {
  leaveRecord();
  auto width = static_cast<std::size_t>(fields_[index.field].width);
  std::size_t offset = offsets_[index.field];
  std::vector<std::uint32_t> order(recCount_);
  std::iota(order.begin(), order.end(), 1u);
  if (index.kind == KeyKind::Character) {
    // Keys side by side, compared as unsigned bytes of the padded field.
    std::string keys(static_cast<std::size_t>(recCount_) * width, ' ');
    for (std::uint32_t n = 1; n <= recCount_; ++n)
      std::memcpy(keys.data() + (n - 1) * width, recordOrBlank(n) + offset, width);
    // The first eight bytes of each key as one number, the first byte the most
    // significant, settle most comparisons without a look at the keys themselves.
    std::vector<std::uint64_t> heads(recCount_);
    for (std::uint32_t n = 0; n < recCount_; ++n) {
      std::uint64_t head = 0;
      for (std::size_t i = 0; i < 8; ++i)
        head = (head << 8) | (i < width ? static_cast<unsigned char>(keys[n * width + i]) : 0u);
      heads[n] = head;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      if (heads[a - 1] != heads[b - 1]) return heads[a - 1] < heads[b - 1];
      return std::memcmp(keys.data() + (a - 1) * width, keys.data() + (b - 1) * width, width) < 0;
    });
  } else {
    std::vector<double> keys(recCount_);
    for (std::uint32_t n = 1; n <= recCount_; ++n)
      keys[n - 1] = text::toNumber(std::string_view(recordOrBlank(n) + offset, width));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a - 1] < keys[b - 1]; });
  }
  index.position.assign(recCount_, 0);
  for (std::size_t pos = 0; pos < order.size(); ++pos) index.position[order[pos] - 1] = static_cast<std::uint32_t>(pos);
  index.order = std::move(order);
}

void Table::writeIndexFile(const Index& index) {
  // Our own index format: "KVIX", a format byte, the key kind, the key field's name
  // (11 bytes), the record count, then the record numbers in key order (4 bytes each).
  std::string bytes = "KVIX";
  bytes += '\x01';
  bytes += index.kind == KeyKind::Character ? 'C' : 'N';
  std::string name = fields_[index.field].name;
  name.resize(dbf::kNameSize, '\0');
  bytes += name;
  auto put32 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(static_cast<std::uint32_t>(index.order.size()));
  for (std::uint32_t recno : index.order) put32(recno);

  int fd = folder_.createFresh(index.file);
  bool ok = fd >= 0 && writeAt(fd, 0, bytes.data(), bytes.size());
  if (fd >= 0) ::close(fd);
  // The order stays in memory either way; the run goes on in key order.
  if (fd < 0) errors_.raise({kCreateFileError, "file '" + index.file + "'", "OrdCreate()"});
  else if (!ok) errors_.raise({kFileWriteError, "file '" + index.file + "'", "OrdCreate()"});
}

// --- closing ---------------------------------------------------------------------------

void Table::writeHeader() {
  // Count only whole records that reached the file, so a table that lost writes to a
  // full disk still opens with a header that matches its records.
  struct stat st{};
  std::uint32_t records = recCount_;
  if (fstat(fd_, &st) == 0) {
    auto size = static_cast<std::size_t>(st.st_size);
    std::size_t whole = size > header_.headerLength ? (size - header_.headerLength) / header_.recordLength : 0;
    if (whole < records) {
      records = static_cast<std::uint32_t>(whole);
      if (ftruncate(fd_, static_cast<off_t>(offsetOf(records + 1ull))) != 0) { /* nothing more to do */ }
    }
  }
  header_.records = records;
  header_.date = dbf::today();
  header_.counter = dbf::nextCounter(header_.counter, writes_);
  writes_ = 0;
  char raw[dbf::kHeaderSize];
  std::memcpy(raw, headerBytes_.data(), dbf::kHeaderSize);
  // Only the date, the record count and the counter change; other header bytes stay.
  raw[1] = static_cast<char>(header_.date.yearSince1900);
  raw[2] = static_cast<char>(header_.date.month);
  raw[3] = static_cast<char>(header_.date.day);
  for (int i = 0; i < 4; ++i) raw[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  raw[dbf::kCounterOffset] = static_cast<char>(header_.counter);
  std::memcpy(headerBytes_.data(), raw, dbf::kHeaderSize);
  if (!writeAt(fd_, 0, raw, 12) || !writeAt(fd_, dbf::kCounterOffset, raw + dbf::kCounterOffset, 1))
    reportWriteError();
}

void Table::close() {
  if (fd_ < 0) return;
  leaveRecord();
  flush();
  if (tableChanged_) {
    tableChanged_ = false;
    writeHeader();
  }
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
