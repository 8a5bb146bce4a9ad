// The bytes of a table file (docs/formats.md): a 32-byte header, one 32-byte descriptor
// per field, the 0x0D terminator, then fixed-length records. Numbers are little-endian,
// packed byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table.h"

namespace platform::dbf {

inline constexpr std::size_t kHeaderSize = 32;      // version, date, count, lengths, counter
inline constexpr std::size_t kDescriptorSize = 32;  // name, type, width, decimals
inline constexpr std::size_t kNameSize = 11;        // 10 characters and a NUL
inline constexpr std::uint8_t kVersion = 0x03;      // dBASE III without memo
inline constexpr std::uint8_t kVersionWithMemo = 0x83;
inline constexpr char kTerminator = 0x0D;
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';
inline constexpr std::size_t kCounterOffset = 31;

// Header length of a table with `fields` fields: header, descriptors and the terminator.
constexpr std::size_t headerLength(std::size_t fields) { return kHeaderSize + kDescriptorSize * fields + 1; }
static_assert(headerLength(1) == 65, "lines.dbf");
static_assert(headerLength(8) == 289, "vertices.dbf");
static_assert(headerLength(4) == 161, "edges.dbf and temp.dbf");

struct Date {
  std::uint8_t yearSince1900, month, day;
};
Date today();

struct Header {
  std::uint8_t version = kVersion;
  Date date{};
  std::uint32_t records = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
  std::uint8_t counter = 1;
};

void encodeHeader(const Header& h, char* out);  // 32 bytes
Header decodeHeader(const char* in);

// Descriptors and terminator of a new table (headerLength - 32 bytes).
std::string encodeDescriptors(const std::vector<FieldDef>& fields);
// The fields a header describes, or nothing when the bytes are no sane table layout.
std::optional<std::vector<FieldDef>> decodeDescriptors(std::string_view bytes, std::uint16_t recordLength);

bool isVersionCode(std::uint8_t byte);

// The change counter after a close that follows `writes` record writes.
std::uint8_t nextCounter(std::uint8_t counter, std::uint8_t writes);
// One more record write: the count is one byte that goes on at 2 after 255.
std::uint8_t countWrite(std::uint8_t writes);

}  // namespace platform::dbf
