/*
 * Builds test tables through the platform's work areas and, independently, the exact bytes they
 * are expected to hold. The layouts fix field order and widths, and valuesOf yields row values in
 * that same order, which appendRecord and recordBytes pair with the layout by position. tableImage
 * and tableRecords let a test compare a written file with expected records.
 */
#include "support/merge_fixture.h"

#include <cstdlib>

#include <stdexcept>

#include "platform/dbf_format.h"

namespace testsupport {

namespace fs = std::filesystem;
using platform::FieldDef;

CurrentDir::CurrentDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
CurrentDir::~CurrentDir() {
  std::error_code ec;
  // Errors are swallowed so the destructor never throws, even when the previous folder is gone.
  fs::current_path(previous_, ec);
}

std::vector<int> RecordingAlerts::numbers() const {
  std::vector<int> out;
  for (const auto& m : alerts) {
    auto pos = m.at(0).find(" error ");
    out.push_back(pos == std::string::npos ? -1 : std::atoi(m[0].c_str() + pos + 7));
  }
  return out;
}

const std::vector<FieldDef>& verticesLayout() {
  // Records are 1 + 320 = 321 bytes; built once and shared by every caller.
  static const std::vector<FieldDef> layout{
      {"VERTEXNR", 'C', 6, 0}, {"VERTEX", 'C', 80, 0}, {"XPOS", 'C', 6, 0}, {"YPOS", 'C', 6, 0},
      {"ZVAL", 'C', 6, 0},     {"XFAC", 'C', 8, 0},    {"YFAC", 'C', 8, 0}, {"TIME", 'C', 200, 0}};
  return layout;
}

const std::vector<FieldDef>& edgesLayout() {
  // 1 + 6 + 6 + 12 + 200 gives 225-byte records.
  static const std::vector<FieldDef> layout{
      {"BEGIN", 'C', 6, 0}, {"END", 'C', 6, 0}, {"COS", 'C', 12, 0}, {"TIME", 'C', 200, 0}};
  return layout;
}

namespace {

void appendRecord(platform::WorkAreas& db, const std::vector<FieldDef>& layout,
                  const std::vector<std::string>& values) {
  db.append();
  // Needs at least as many values as layout fields; value i goes to field i.
  for (std::size_t i = 0; i < layout.size(); ++i) db.replace(layout[i].name, values[i]);
}

std::vector<std::string> valuesOf(const VertexRow& v) {
  return {v.vertexnr, v.vertex, v.xpos, v.ypos, v.zval, v.xfac, v.yfac, v.time};
}
std::vector<std::string> valuesOf(const ArcRow& a) { return {a.begin, a.end, a.cos, a.time}; }

}  // namespace

void createTable(platform::WorkAreas& db, const std::string& name, const std::vector<FieldDef>& layout) {
  db.createStructure("temp");
  for (const auto& f : layout) {
    db.append();
    db.replace("field_name", f.name);
    // Every field is made a character field whatever the layout's type; only name and width are
    // used.
    db.replace("field_type", "c");
    db.replaceNumber("field_len", f.width);
  }
  db.createFrom(name, "temp");
}

void writeLoadedTables(platform::Runtime& rt, const std::vector<VertexRow>& vertices,
                       const std::vector<ArcRow>& arcs) {
  writeLoadedTables(rt, vertices, arcs, verticesLayout(), edgesLayout());
}

void writeLoadedTables(platform::Runtime& rt, const std::vector<VertexRow>& vertices, const std::vector<ArcRow>& arcs,
                       const std::vector<FieldDef>& verticesFields, const std::vector<FieldDef>& edgesFields) {
  auto& db = rt.areas;
  // Vertices go to area 2 and edges to area 3; both are closed before returning.
  db.select(2);
  createTable(db, "vertices.dbf", verticesFields);
  for (const auto& v : vertices) appendRecord(db, verticesFields, valuesOf(v));
  db.select(3);
  createTable(db, "edges.dbf", edgesFields);
  for (const auto& a : arcs) appendRecord(db, edgesFields, valuesOf(a));
  db.closeAll();
}

std::string recordBytes(const std::vector<FieldDef>& layout, const std::vector<std::string>& values,
                        bool deleted) {
  std::string bytes(1, deleted ? '*' : ' ');
  for (std::size_t i = 0; i < layout.size(); ++i) {
    std::string value = values.at(i).substr(0, static_cast<std::size_t>(layout[i].width));
    // Each value is cut or space-padded to its width: with width 6, "12" gives "12    " and
    // "1234567" gives "123456".
    value.resize(static_cast<std::size_t>(layout[i].width), ' ');
    bytes += value;
  }
  return bytes;
}

std::string vertexRecord(const VertexRow& v) { return recordBytes(verticesLayout(), valuesOf(v)); }
std::string arcRecord(const ArcRow& a) { return recordBytes(edgesLayout(), valuesOf(a)); }

std::string tableImage(const std::vector<FieldDef>& layout, const std::vector<std::string>& records,
                       std::uint8_t counter, const std::string& actual) {
  if (actual.size() < platform::dbf::kHeaderSize) throw std::runtime_error("no table file");
  platform::dbf::Header h;
  // The date is copied from the written file, so a comparison never fails on the day of the run;
  // no end-of-file byte is appended.
  h.date = {static_cast<std::uint8_t>(actual[1]), static_cast<std::uint8_t>(actual[2]),
            static_cast<std::uint8_t>(actual[3])};
  h.records = static_cast<std::uint32_t>(records.size());
  h.headerLength = static_cast<std::uint16_t>(platform::dbf::headerLength(layout.size()));
  h.recordLength = 1;
  for (const auto& f : layout) h.recordLength = static_cast<std::uint16_t>(h.recordLength + f.width);
  h.counter = counter;
  std::string image(platform::dbf::kHeaderSize, '\0');
  platform::dbf::encodeHeader(h, image.data());
  image += platform::dbf::encodeDescriptors(layout);
  for (const auto& r : records) image += r;
  return image;
}

std::vector<std::string> tableRecords(const std::string& bytes) {
  // Input too short for a header gives no records; a trailing partial record or end marker is
  // dropped.
  if (bytes.size() < platform::dbf::kHeaderSize) return {};
  const auto h = platform::dbf::decodeHeader(bytes.data());
  std::vector<std::string> records;
  for (std::size_t at = h.headerLength; at + h.recordLength <= bytes.size(); at += h.recordLength)
    records.push_back(bytes.substr(at, h.recordLength));
  return records;
}

}  // namespace testsupport
