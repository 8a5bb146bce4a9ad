// Test support for the merge phases: `vertices` and `edges` as the load leaves them,
// built straight through the table facility in the current folder, an alert handler
// that records and ignores, and the expected bytes of a table file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/runtime.h"
#include "platform/table.h"

namespace testsupport {

// Makes `dir` the current folder for its lifetime (the tables live in the current folder).
class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& dir);
  ~CurrentDir();
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::filesystem::path previous_;
};

// Records every alert's message lines and ignores it, as a user who picks Ignore and
// confirms; or aborts, when `abort` is set.
class RecordingAlerts : public platform::AlertHandler {
 public:
  void alert(const std::vector<std::string>& message, const platform::Diagnostics&) override {
    alerts.push_back(message);
    if (abort) throw platform::RunAborted{};
  }
  // The error numbers seen, from the header lines ("... error 205 in ...").
  std::vector<int> numbers() const;

  std::vector<std::vector<std::string>> alerts;
  bool abort = false;
};

struct VertexRow {
  std::string vertexnr, vertex, time;
  std::string xpos = "0.1", ypos = "0.2", zval = "0.5", xfac = " ", yfac = " ";
};
struct ArcRow {
  std::string begin, end, cos = "1", time;
};

// Creates `name` in the selected work area from the structure table, as the work tables
// phase does: character fields of these names and widths.
void createTable(platform::WorkAreas& db, const std::string& name, const std::vector<platform::FieldDef>& layout);

const std::vector<platform::FieldDef>& verticesLayout();
const std::vector<platform::FieldDef>& edgesLayout();

// Writes vertices.dbf and edges.dbf holding these records, closed, as the load leaves them.
void writeLoadedTables(platform::Runtime& rt, const std::vector<VertexRow>& vertices,
                       const std::vector<ArcRow>& arcs);
// The same with other field widths (the same fields in the same order).
void writeLoadedTables(platform::Runtime& rt, const std::vector<VertexRow>& vertices, const std::vector<ArcRow>& arcs,
                       const std::vector<platform::FieldDef>& verticesFields,
                       const std::vector<platform::FieldDef>& edgesFields);

// A record as stored: deletion flag, then each value blank-padded to its field's width.
std::string recordBytes(const std::vector<platform::FieldDef>& layout,
                        const std::vector<std::string>& values, bool deleted = false);
std::string vertexRecord(const VertexRow& v);
std::string arcRecord(const ArcRow& a);

// The whole file a table with these records and change counter should be; the date
// bytes are taken from `actual` (they are the day of its last header write).
std::string tableImage(const std::vector<platform::FieldDef>& layout,
                       const std::vector<std::string>& records, std::uint8_t counter,
                       const std::string& actual);

// The records of a table file, each with its deletion flag.
std::vector<std::string> tableRecords(const std::string& bytes);

}  // namespace testsupport
