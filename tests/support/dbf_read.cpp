/*
 * Decodes a table file's bytes without the platform's reader: the fixed header, the 32-byte field
 * descriptors up to the 0x0D end mark, and every whole record, so tests can check bytes
 * independently.
 */
#include "support/dbf_read.h"

#include <stdexcept>

namespace testsupport {

namespace {

std::uint32_t le(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Little-endian: the last byte is taken first, so bytes 01 02 at `at` give 0x0201 = 513.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

std::string DbfFile::value(std::size_t row, std::string_view name) const {
  std::size_t offset = 1;
  for (const auto& f : fields) {
    // Offset starts at 1, past the deletion flag; with fields A(3) and B(5), B is bytes 4 to 8. A
    // duplicated name gives its first field.
    if (f.name == name) return rows.at(row).substr(offset, static_cast<std::size_t>(f.width));
    offset += static_cast<std::size_t>(f.width);
  }
  throw std::runtime_error("no field " + std::string(name));
}

DbfFile parseDbf(std::string_view b) {
  if (b.size() < 33) throw std::runtime_error("too short for a table");
  DbfFile f;
  f.version = static_cast<std::uint8_t>(b[0]);
  f.year = static_cast<std::uint8_t>(b[1]);
  f.month = static_cast<std::uint8_t>(b[2]);
  f.day = static_cast<std::uint8_t>(b[3]);
  f.records = le(b, 4, 4);
  f.headerLength = static_cast<std::uint16_t>(le(b, 8, 2));
  f.recordLength = static_cast<std::uint16_t>(le(b, 10, 2));
  f.counter = static_cast<std::uint8_t>(b[31]);
  if (f.recordLength == 0 || f.headerLength > b.size()) throw std::runtime_error("no sane table header");
  for (std::size_t pos = 32; pos + 32 <= f.headerLength && b[pos] != '\x0D'; pos += 32) {
    std::string_view d = b.substr(pos, 32);
    std::string name(d.substr(0, 11));
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    char type = d[11];
    int lo = static_cast<unsigned char>(d[16]), hi = static_cast<unsigned char>(d[17]);
    // Character fields read both bytes as one 16-bit width (0x2C, 0x01 give 300) and no decimals;
    // other types read width and decimals.
    f.fields.push_back(type == 'C' ? DbfField{name, type, lo | (hi << 8), 0} : DbfField{name, type, lo, hi});
  }
  // Only whole records become rows, so a trailing 0x1A or a cut record adds none.
  for (std::size_t pos = f.headerLength; pos + f.recordLength <= b.size(); pos += f.recordLength)
    f.rows.emplace_back(b.substr(pos, f.recordLength));
  return f;
}

}  // namespace testsupport
