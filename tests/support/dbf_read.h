// Test support: a small, independent reader of table files, for assertions on bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct DbfField {
  std::string name;
  char type;
  int width;
  int decimals;
};

struct DbfFile {
  std::uint8_t version = 0;
  std::uint8_t year = 0, month = 0, day = 0;
  std::uint32_t records = 0;  // as the header counts them
  std::uint16_t headerLength = 0, recordLength = 0;
  std::uint8_t counter = 0;
  std::vector<DbfField> fields;
  std::vector<std::string> rows;  // every whole record in the file, deletion flag first

  // The value of field `name` in row `row` (0-based), padded as stored.
  std::string value(std::size_t row, std::string_view name) const;
  bool deleted(std::size_t row) const { return rows.at(row)[0] == '*'; }
};

// Parses the bytes of a table file; throws std::runtime_error when they are no table.
DbfFile parseDbf(std::string_view bytes);

}  // namespace testsupport
