// Shared by the load's tests: the three work tables of the load open in a temporary
// folder (`lines` 1, `vertices` 2, `edges` 3), alerts recorded and ignored, and the
// field `line` as the load hands it to the parsers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "merger/work_areas.h"
#include "platform/runtime.h"
#include "support/merge_fixture.h"
#include "support/run.h"

namespace loadtest {

inline constexpr std::size_t kLineWidth = 200;

// A text line as the field `line` holds it: cut or blank-padded to 200 bytes.
inline std::string field200(std::string_view text) {
  std::string f(text.substr(0, kLineWidth));
  f.resize(kLineWidth, ' ');
  return f;
}

inline const std::vector<platform::FieldDef>& linesLayout() {
  static const std::vector<platform::FieldDef> layout{{"LINE", 'C', 200, 0}};
  return layout;
}

// The detail lines of the 205 alerts, in the order they were raised, e.g.
// "'0.12345...' trimmed lenght=7 > C6.0 field".
inline std::vector<std::string> overflowDetails(const testsupport::RecordingAlerts& alerts) {
  std::vector<std::string> details;
  for (const auto& message : alerts.alerts)
    for (const auto& line : message)
      if (line.find("trimmed lenght=") != std::string::npos) details.push_back(line);
  return details;
}

// A temporary folder as the current folder, with the load's work tables open in it.
class LoadTables {
 public:
  LoadTables() : cd_(dir.path()) {
    rt.errors.setHandler(&alerts);
    create(merger::kLinesArea, "lines", linesLayout());
    create(merger::kVerticesArea, "vertices", testsupport::verticesLayout());
    create(merger::kEdgesArea, "edges", testsupport::edgesLayout());
    rt.areas.select(merger::kLinesArea);
  }
  ~LoadTables() {
    rt.errors.setHandler(nullptr);
    rt.areas.closeAll();
  }

  // The stored records of a table file, after closing every table.
  std::vector<std::string> recordsOf(std::string_view file) {
    rt.areas.closeAll();
    return testsupport::tableRecords(dir.read(file));
  }

  testsupport::TempDir dir;
  platform::Runtime rt;
  testsupport::RecordingAlerts alerts;

 private:
  void create(int area, const std::string& name, const std::vector<platform::FieldDef>& layout) {
    rt.areas.select(area);
    testsupport::createTable(rt.areas, name, layout);
  }

  testsupport::CurrentDir cd_;
};

}  // namespace loadtest
