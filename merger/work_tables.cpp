// The work tables: `lines`, `vertices` and `edges`, each created from the structure
// table `temp`, left open and empty in work areas 1, 2 and 3.
#include <initializer_list>
#include <string_view>
#include <utility>

#include "merger/phases.h"
#include "merger/work_areas.h"
#include "platform/table.h"

namespace merger {

namespace {

using Field = std::pair<std::string_view, double>;  // name and width

// One structure record per field, in field order.
void writeStructureRecords(platform::WorkAreas& db, std::initializer_list<Field> fields) {
  for (const auto& [name, width] : fields) {
    db.append();
    db.replace("field_name", name);
    db.replace("field_type", "c");
    db.replaceNumber("field_len", width);
  }
}

// A creation reads every structure record, deleted ones included, so `temp` is
// emptied completely before each refill.
void emptyStructure(platform::WorkAreas& db) {
  db.use("temp");
  db.deleteAll();
  db.pack();
}

}  // namespace

void workTables(Runtime& rt) {
  platform::ErrorPath::Frame frame(rt.errors, "worktables");
  auto& db = rt.areas;

  db.select(kLinesArea);
  db.createStructure("temp");
  writeStructureRecords(db, {{"line", 200}});
  rt.folder.erase("lines.dbf");
  db.createFrom("lines", "temp");

  db.select(kVerticesArea);
  emptyStructure(db);
  writeStructureRecords(db, {{"vertexnr", 6}, {"vertex", 80}, {"xpos", 6}, {"ypos", 6}, {"zval", 6},
                             {"xfac", 8}, {"yfac", 8}, {"time", 200}});
  rt.folder.erase("vertices.dbf");
  db.createFrom("vertices.dbf", "temp");

  db.select(kEdgesArea);
  emptyStructure(db);
  writeStructureRecords(db, {{"begin", 6}, {"end", 6}, {"cos", 12}, {"time", 200}});
  rt.folder.erase("edges.dbf");
  db.createFrom("edges.dbf", "temp");
}

}  // namespace merger
