/*
 * Reads and writes the fixed byte layout of a table file: the 32-byte header, the 32-byte field
 * descriptors with their terminator, and the one-byte change counter. Integers go through
 * put16/put32 and get16/get32, which move bytes one at a time in little-endian order and so never
 * depend on the host's byte order or alignment. encodeHeader and decodeHeader cover the header,
 * and encodeDescriptors and decodeDescriptors cover the field list. nextCounter and countWrite
 * track the counter across record writes and closes.
 */
#include "platform/dbf_format.h"

#include <cctype>
#include <cstring>
#include <ctime>

namespace platform::dbf {

namespace {

void put16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

void put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint16_t get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

std::uint32_t get32(const char* p) {
  std::uint32_t v = 0;
  // Starts at the most significant byte (offset 3) and shifts each lower byte in after it, so the
  // bytes 0x01 0x02 0x00 0x00 give 0x0201.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

}  // namespace

Date today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year already counts from 1900, so masking keeps it in one byte, and tm_mon counts from 0,
  // hence the +1.
  return {static_cast<std::uint8_t>(local.tm_year & 0xFF), static_cast<std::uint8_t>(local.tm_mon + 1),
          static_cast<std::uint8_t>(local.tm_mday)};
}

void encodeHeader(const Header& h, char* out) {
  // The bytes that no field fills stay zero.
  std::memset(out, 0, kHeaderSize);
  out[0] = static_cast<char>(h.version);
  out[1] = static_cast<char>(h.date.yearSince1900);
  out[2] = static_cast<char>(h.date.month);
  out[3] = static_cast<char>(h.date.day);
  put32(out + 4, h.records);
  put16(out + 8, h.headerLength);
  put16(out + 10, h.recordLength);
  out[kCounterOffset] = static_cast<char>(h.counter);
}

Header decodeHeader(const char* in) {
  Header h;
  h.version = static_cast<std::uint8_t>(in[0]);
  h.date = {static_cast<std::uint8_t>(in[1]), static_cast<std::uint8_t>(in[2]), static_cast<std::uint8_t>(in[3])};
  h.records = get32(in + 4);
  h.headerLength = get16(in + 8);
  h.recordLength = get16(in + 10);
  h.counter = static_cast<std::uint8_t>(in[kCounterOffset]);
  return h;
}

std::string encodeDescriptors(const std::vector<FieldDef>& fields) {
  // Zero-filled from the start, so a name shorter than 10 characters is NUL-padded and unused
  // descriptor bytes are zero.
  std::string out(kDescriptorSize * fields.size() + 1, '\0');
  for (std::size_t i = 0; i < fields.size(); ++i) {
    char* d = out.data() + kDescriptorSize * i;
    const FieldDef& f = fields[i];
    // Longer names are cut to 10 bytes, which leaves byte 10 as the NUL.
    std::memcpy(d, f.name.data(), std::min(f.name.size(), kNameSize - 1));
    d[11] = f.type;
    if (f.type == 'C') {
      // Character fields wider than 255 keep the high byte of the width in the decimals byte.
      d[16] = static_cast<char>(f.width & 0xFF);
      d[17] = static_cast<char>((f.width >> 8) & 0xFF);
    } else {
      d[16] = static_cast<char>(f.width);
      d[17] = static_cast<char>(f.decimals);
    }
  }
  out.back() = kTerminator;
  return out;
}

// Takes the bytes that follow the header and checks them against the header's record length.
std::optional<std::vector<FieldDef>> decodeDescriptors(std::string_view bytes, std::uint16_t recordLength) {
  std::vector<FieldDef> fields;
  // Each record starts with the one-byte live/deleted flag, so two fields of widths 10 and 5 need
  // a recordLength of 16.
  std::size_t total = 1;  // the deletion flag
  std::size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != kTerminator) {
    if (pos + kDescriptorSize > bytes.size()) return std::nullopt;
    const char* d = bytes.data() + pos;
    FieldDef f;
    std::size_t nameLen = 0;
    while (nameLen < kNameSize && d[nameLen] != '\0') ++nameLen;
    f.name.assign(d, std::min(nameLen, kNameSize - 1));
    // Names and types are upper-cased, so a lower-case 'c' type decodes as a character field.
    for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[11])));
    auto lo = static_cast<unsigned char>(d[16]);
    auto hi = static_cast<unsigned char>(d[17]);
    if (f.type == 'C') {
      f.width = lo | (hi << 8);
      f.decimals = 0;
    } else {
      f.width = lo;
      f.decimals = hi;
    }
    // A nameless or zero-width field makes the whole layout invalid, not just that field.
    if (f.name.empty() || f.width == 0) return std::nullopt;
    total += static_cast<std::size_t>(f.width);
    fields.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  if (fields.empty() || total != recordLength) return std::nullopt;
  return fields;
}

bool isVersionCode(std::uint8_t byte) { return byte == kVersion || byte == kVersionWithMemo; }

std::uint8_t nextCounter(std::uint8_t counter, std::uint8_t writes) {
  auto result = static_cast<std::uint8_t>(counter + writes);
  // A sum no larger than `writes` means the byte wrapped or the counter was 0. For example,
  // counter 250 with 10 writes gives 260 mod 256 = 4, then 6.
  if (result <= writes) result = static_cast<std::uint8_t>(result + 2);
  return result;
}

std::uint8_t countWrite(std::uint8_t writes) { return writes == 255 ? 2 : static_cast<std::uint8_t>(writes + 1); }

}  // namespace platform::dbf
