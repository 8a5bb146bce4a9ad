#include "platform/table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/dbf_format.h"
#include "platform/table_file.h"
#include "platform/text.h"

namespace platform {

namespace {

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

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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

std::string tableFileName(std::string_view name, std::string_view extension) {
  std::string file(name);
  std::size_t slash = file.rfind('/');
  std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) file += extension;
  return file;
}

WorkAreas::WorkAreas(ErrorPath& errors) : errors_(errors), areas_(kAreas + 1) {}

WorkAreas::~WorkAreas() = default;

std::unique_ptr<Table>& WorkAreas::slot() { return areas_[static_cast<std::size_t>(selected_)]; }
const std::unique_ptr<Table>& WorkAreas::slot() const { return areas_[static_cast<std::size_t>(selected_)]; }
Table* WorkAreas::table() { return slot().get(); }
const Table* WorkAreas::table() const { return slot().get(); }

void WorkAreas::select(int area) {
  if (area >= 1 && area <= kAreas) selected_ = area;
}

bool WorkAreas::used() const { return slot() != nullptr; }

// --- opening, closing, creating --------------------------------------------------------

std::unique_ptr<Table> WorkAreas::openTable(const std::string& file, bool reportFailure) {
  bool notATable = false;
  std::uint8_t firstByte = 0;
  auto t = Table::open(file, errors_, notATable, firstByte);
  if (!t && notATable)
    errors_.raise({326, "the file has 0x" + hex(firstByte) + " as version code", "DbUseArea()"});
  else if (!t && reportFailure)
    errors_.raise({101, "file '" + file + "'", "DbUseArea()"});
  return t;
}

void WorkAreas::use(std::string_view name) {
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

void WorkAreas::flushAll() {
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

bool WorkAreas::removeForCreation(const std::string& file) {
  struct stat st{};
  if (lstat(file.c_str(), &st) != 0) return true;
  if (openedHere(file)) return false;
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    errors_.raise({322, "database '" + file + "' exists;but cannot use it exclusively", "DbCreate()"});
    return false;
  }
  unsigned char first = 0;
  ssize_t got = ::read(fd, &first, 1);
  if (got != 1 || !dbf::isVersionCode(first)) {
    ::close(fd);
    errors_.raise({326, "the file has 0x" + hex(got == 1 ? first : 0) + " as version code", "DbCreate()"});
    return false;
  }
  bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  if (!locked || ::unlink(file.c_str()) != 0) return false;
  std::string base = baseName(file);
  eraseFile(base + ".dbt");
  eraseFile(base + ".dbv");
  return true;
}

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

  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && recordLength <= 0xFFFF && !fields.empty();
  if (ok && mode >= 0) fchmod(fd, static_cast<mode_t>(mode));
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  if (!ok) {
    if (fd >= 0) ::unlink(file.c_str());
    errors_.raise({105, "file '" + file + "'", "DbCreate()"});
  }
  return ok;
}

void WorkAreas::createStructure(std::string_view name) {
  std::string file = tableFileName(name);
  if (removeForCreation(file)) writeEmptyTable(file, structureFields(), -1);
  close();
  slot() = openTable(file, false);
}

void WorkAreas::createFrom(std::string_view name, std::string_view structure) {
  close();
  std::string source = tableFileName(structure);
  bool notATable = false;
  std::uint8_t firstByte = 0;
  auto temp = Table::open(source, errors_, notATable, firstByte, /*shared=*/true);
  if (!temp) {
    errors_.raise({322, "CREATE FROM:;cannot open source database '" + std::string(structure) + "'", "DbCreate()"});
    return;
  }
  // Every structure record, deleted ones included, describes one field.
  std::vector<FieldDef> fields;
  for (std::uint32_t n = 1; n <= temp->recCount(); ++n) {
    temp->goTo(n);
    FieldDef f;
    f.name = upper(text::alltrim(text::left(temp->field("field_name"), 10)));
    std::string_view type = temp->field("field_type");
    f.type = type.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    auto len = static_cast<long long>(text::toNumber(temp->field("field_len")));
    auto dec = static_cast<long long>(text::toNumber(temp->field("field_dec")));
    f.width = static_cast<int>(f.type == 'C' ? len + 256 * dec : len);
    f.decimals = static_cast<int>(f.type == 'C' ? (f.width >> 8) & 0xFF : dec);
    fields.push_back(std::move(f));
  }
  temp->close();
  struct stat st{};
  int mode = stat(source.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  temp.reset();

  std::string file = tableFileName(name);
  if (removeForCreation(file)) writeEmptyTable(file, fields, mode);
  slot() = openTable(file, false);
}

// --- records and fields: the selected area's table -------------------------------------

// The record operations that every pass over a table goes through are the safe points
// where a signal ends the run: between two operations each table can be closed cleanly.
void WorkAreas::append() { errors_.safePoint(); if (auto* t = table()) t->append(); }
void WorkAreas::goTop() { errors_.safePoint(); if (auto* t = table()) t->goTop(); }
void WorkAreas::skip() { errors_.safePoint(); if (auto* t = table()) t->skip(); }
void WorkAreas::goTo(std::uint32_t recno) { errors_.safePoint(); if (auto* t = table()) t->goTo(recno); }
bool WorkAreas::eof() const { return table() == nullptr || table()->eof(); }
std::uint32_t WorkAreas::recNo() const { return table() ? table()->recNo() : 1; }
std::uint32_t WorkAreas::recCount() const { return table() ? table()->recCount() : 0; }
bool WorkAreas::deleted() const { return table() && table()->deleted(); }

std::string_view WorkAreas::field(std::string_view name) const {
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

// --- plain files -----------------------------------------------------------------------

void eraseFile(std::string_view name) {
  std::string file(name);
  struct stat st{};
  if (lstat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
  ::unlink(file.c_str());
}

void copyFile(std::string_view from, std::string_view to, ErrorPath& errors) {
  std::string source(from), target(to);
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  struct stat st{};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return;
  }
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return;
  }
  std::vector<char> buf(1 << 20);
  bool readFailed = false, writeFailed = false;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readFailed = true;
    if (n <= 0) break;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(n)) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n) - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        writeFailed = true;
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    if (writeFailed) break;
  }
  ::close(in);
  ::close(out);
  if (readFailed) errors.raise({103, "file '" + source + "'"});
  if (writeFailed) errors.raise({104, "file '" + target + "'"});
}

}  // namespace platform
