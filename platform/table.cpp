/*
 * Keeps one table slot per work area and forwards each record and field operation to the selected
 * area's Table, doing nothing when that slot is empty. Opening goes through openTable, which turns
 * Table::open's failure flags into raised errors. Creating a table takes three steps in order:
 * removeForCreation clears the old file and its .dbt and .dbv companions, writeEmptyTable writes a
 * header and descriptors with no records, and openTable opens the result in the selected area.
 * Moves over records call errors_.safePoint before reaching the table.
 */
#include "platform/table.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/dbf_format.h"
#include "platform/table_file.h"
#include "platform/table_writer.h"
#include "platform/text.h"

namespace platform {

namespace {

// Lower-case hexadecimal with no prefix, so 171 gives "ab"; callers put "0x" in front.
std::string hex(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", value);
  return buf;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Two paths name one file when device and inode match, so "t.dbf" and "./t.dbf" are the same; a
// path that can't be stat'ed matches nothing.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Only a dot in the last path component starts an extension: "a/t.dbf" gives "a/t", while "d.x/t"
// stays whole.
std::string baseName(const std::string& file) {
  std::size_t slash = file.rfind('/');
  std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file;
  return file.substr(0, dot);
}

// The structure table's own fields.
std::vector<FieldDef> structureFields() {
  return {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 4, 0}};
}

}  // namespace

// Same rule as baseName: "sales" becomes "sales.dbf", "sales.txt" is kept, and "d.x/sales" becomes
// "d.x/sales.dbf".
std::string tableFileName(std::string_view name, std::string_view extension) {
  std::string file(name);
  std::size_t slash = file.rfind('/');
  std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) file += extension;
  return file;
}

// One slot more than kAreas, so area numbers 1 to kAreas index the vector directly; slot 0 is
// never selected.
WorkAreas::WorkAreas(ErrorPath& errors, Folder& folder) : errors_(errors), folder_(folder), areas_(kAreas + 1) {}

WorkAreas::~WorkAreas() = default;

std::unique_ptr<Table>& WorkAreas::slot() { return areas_[static_cast<std::size_t>(selected_)]; }
const std::unique_ptr<Table>& WorkAreas::slot() const { return areas_[static_cast<std::size_t>(selected_)]; }
Table* WorkAreas::table() { return slot().get(); }
const Table* WorkAreas::table() const { return slot().get(); }

void WorkAreas::select(int area) {
  // An area number out of range leaves the selection as it was.
  if (area >= 1 && area <= kAreas) selected_ = area;
}

bool WorkAreas::used() const { return slot() != nullptr; }

// --- opening, closing, creating --------------------------------------------------------

std::unique_ptr<Table> WorkAreas::openTable(const std::string& file, bool reportFailure) {
  // When the folder isn't ours, Table::open is never called, notATable stays false, and only
  // reportFailure decides whether an error is raised.
  bool notATable = false;
  std::uint8_t firstByte = 0;
  // In a folder that another run holds, no table is opened for writing.
  auto t = folder_.ours() ? Table::open(file, folder_, errors_, notATable, firstByte) : nullptr;
  if (!t && notATable)
    errors_.raise({kInvalidDatabaseFile, "the file has 0x" + hex(firstByte) + " as version code", "DbUseArea()"});
  else if (!t && reportFailure)
    errors_.raise({kFileOpenError, "file '" + file + "'", "DbUseArea()"});
  return t;
}

void WorkAreas::use(std::string_view name) {
  // The old table is closed first, so its header is written before the slot is reused; if the open
  // fails, the area stays empty.
  close();
  slot() = openTable(tableFileName(name), true);
}

void WorkAreas::close() {
  if (!slot()) return;
  // Close before forgetting the table: an abort while closing leaves it in its area,
  // so the final close-all still finishes it.
  slot()->close();
  slot().reset();
}

void WorkAreas::closeAll() {
  for (int area = 1; area <= kAreas; ++area) {
    auto& t = areas_[static_cast<std::size_t>(area)];
    if (!t) continue;
    t->close();
    t.reset();
  }
}

void WorkAreas::holdInMemory() {
  if (auto* t = table()) t->holdInMemory();
}

void WorkAreas::syncAll() {
  // A call made while the loop below is still flushing returns at once instead of flushing the
  // tables again.
  if (flushing_) return;
  flushing_ = true;
  for (auto& t : areas_)
    if (t) t->flush();
  flushing_ = false;
}

bool WorkAreas::openedHere(const std::string& file) const {
  for (const auto& t : areas_)
    if (t && sameFile(t->file(), file)) return true;
  return false;
}

// True means the file may be written: nothing was there, or the old table was removed. A file open
// in any work area is refused without raising an error.
bool WorkAreas::removeForCreation(const std::string& file) {
  if (openedHere(file)) return false;
  unsigned char first = 0;
  switch (folder_.removeOldTable(file, [](unsigned char byte) { return dbf::isVersionCode(byte); }, first)) {
    case Folder::OldTable::None:
      return true;
    case Folder::OldTable::Removed:
      break;
    case Folder::OldTable::CannotUse:
      errors_.raise({kDatabaseOpenError, "database '" + file + "' exists;but cannot use it exclusively", "DbCreate()"});
      return false;
    case Folder::OldTable::NotATable:
      errors_.raise({kInvalidDatabaseFile, "the file has 0x" + hex(first) + " as version code", "DbCreate()"});
      return false;
    case Folder::OldTable::Kept:
      return false;
  }
  // For "a/t.dbf" this erases "a/t.dbt" and "a/t.dbv".
  std::string base = baseName(file);
  folder_.erase(base + ".dbt");
  folder_.erase(base + ".dbv");
  return true;
}

// The record length counts one byte for the deletion flag plus every field width: widths 10, 1, 3
// and 4 give 19. A length over 0xFFFF or an empty field list is checked only after the writer
// opens, and then nothing is committed.
bool WorkAreas::writeEmptyTable(const std::string& file, const std::vector<FieldDef>& fields, int mode) {
  dbf::Header header;
  header.date = dbf::today();
  header.headerLength = static_cast<std::uint16_t>(dbf::headerLength(fields.size()));
  std::size_t recordLength = 1;
  for (const auto& f : fields) recordLength += static_cast<std::size_t>(f.width);
  header.recordLength = static_cast<std::uint16_t>(recordLength);
  std::string bytes(dbf::kHeaderSize, '\0');
  dbf::encodeHeader(header, bytes.data());
  bytes += dbf::encodeDescriptors(fields);

  TableWriter out(folder_, file, 0666);
  bool ok = out.opened() && recordLength <= 0xFFFF && !fields.empty();
  // A negative mode keeps the 0666 passed to TableWriter; otherwise the given permission bits
  // replace it.
  if (ok && mode >= 0) fchmod(out.fd(), static_cast<mode_t>(mode));
  // Commit runs only after the header and descriptors have been written in full.
  ok = ok && out.write(0, bytes) && out.commit();
  if (!ok) errors_.raise({kCreateFileError, "file '" + file + "'", "DbCreate()"});
  return ok;
}

void WorkAreas::createStructure(std::string_view name) {
  std::string file = tableFileName(name);
  // If removal is refused, whatever file is already there is still opened below, and a failed open
  // raises nothing.
  if (removeForCreation(file)) writeEmptyTable(file, structureFields(), -1);
  close();
  slot() = openTable(file, false);
}

void WorkAreas::createFrom(std::string_view name, std::string_view structure) {
  close();
  std::string source = tableFileName(structure);
  bool notATable = false;
  std::uint8_t firstByte = 0;
  auto temp = Table::open(source, folder_, errors_, notATable, firstByte, /*shared=*/true);
  if (!temp) {
    errors_.raise({kDatabaseOpenError, "CREATE FROM:;cannot open source database '" + std::string(structure) + "'", "DbCreate()"});
    return;
  }
  // Every structure record, deleted ones included, describes one field.
  std::vector<FieldDef> fields;
  // Record numbers start at 1; an empty structure table leaves fields empty, and writeEmptyTable
  // then refuses to create the table.
  for (std::uint32_t n = 1; n <= temp->recCount(); ++n) {
    temp->goTo(n);
    // A structure record that can't be read (reported as a read error) would make a field
    // without name or width: no table is made from a structure read in part.
    if (temp->eof()) {
      temp->close();
      return;
    }
    FieldDef f;
    // Only the first 10 characters count, trimmed and in upper case.
    f.name = upper(text::alltrim(text::left(temp->field("field_name"), 10)));
    std::string_view type = temp->field("field_type");
    f.type = type.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    auto len = static_cast<long long>(text::toNumber(temp->field("field_len")));
    auto dec = static_cast<long long>(text::toNumber(temp->field("field_dec")));
    // For 'C' the decimals count as high bytes of the width: len 44 and dec 1 give width 300, and
    // decimals then becomes (300 >> 8) & 0xFF = 1. Other types take len and dec as they are.
    f.width = static_cast<int>(f.type == 'C' ? len + 256 * dec : len);
    f.decimals = static_cast<int>(f.type == 'C' ? (f.width >> 8) & 0xFF : dec);
    fields.push_back(std::move(f));
  }
  temp->close();
  struct stat st{};
  // The new table takes the source's permission bits; -1 when stat fails, which keeps the writer's
  // default.
  int mode = stat(source.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  temp.reset();

  std::string file = tableFileName(name);
  if (removeForCreation(file)) writeEmptyTable(file, fields, mode);
  // The selected area was already emptied at the start, so it is filled here without another
  // close.
  slot() = openTable(file, false);
}

// --- records and fields: the selected area's table -------------------------------------

// The record operations that every pass over a table goes through are the safe points
// where a signal ends the run: between two operations each table can be closed cleanly.
void WorkAreas::append() { errors_.safePoint(); if (auto* t = table()) t->append(); }
void WorkAreas::goTop() { errors_.safePoint(); if (auto* t = table()) t->goTop(); }
void WorkAreas::skip() { errors_.safePoint(); if (auto* t = table()) t->skip(); }
void WorkAreas::goTo(std::uint32_t recno) { errors_.safePoint(); if (auto* t = table()) t->goTo(recno); }
// With no table open, the area reads as an empty table: at its end, on record 1, with a count of
// 0.
bool WorkAreas::eof() const { return table() == nullptr || table()->eof(); }
std::uint32_t WorkAreas::recNo() const { return table() ? table()->recNo() : 1; }
std::uint32_t WorkAreas::recCount() const { return table() ? table()->recCount() : 0; }
bool WorkAreas::deleted() const { return table() && table()->deleted(); }

std::string_view WorkAreas::field(std::string_view name) const {
  // The view points into the table's current record and stays valid only until the record pointer
  // moves.
  return table() ? table()->field(name) : std::string_view{};
}

std::vector<FieldDef> WorkAreas::fields() const { return table() ? table()->fields() : std::vector<FieldDef>{}; }

void WorkAreas::replace(std::string_view name, std::string_view value) {
  if (auto* t = table()) t->replace(name, value);
}
void WorkAreas::replaceNumber(std::string_view name, double value) {
  if (auto* t = table()) t->replaceNumber(name, value);
}
void WorkAreas::markDeleted() { if (auto* t = table()) t->markDeleted(); }
void WorkAreas::deleteAll() { if (auto* t = table()) t->deleteAll(); }
void WorkAreas::deleteFor(const std::function<bool()>& condition) {
  if (auto* t = table()) t->deleteFor(condition);
}
void WorkAreas::replaceAll(std::string_view name, std::string_view value) {
  if (auto* t = table()) t->replaceAll(name, value);
}
void WorkAreas::pack() { if (auto* t = table()) t->pack(); }
void WorkAreas::setFilter(std::function<bool()> condition) {
  if (auto* t = table()) t->setFilter(std::move(condition));
}
void WorkAreas::clearFilter() { if (auto* t = table()) t->clearFilter(); }
void WorkAreas::indexOn(std::string_view field, KeyKind kind, std::string_view indexName) {
  if (auto* t = table()) t->indexOn(field, kind, indexName);
}

}  // namespace platform
