// Merge preparation: `edges` without unusable arcs, its copy `edges2` with every end
// point "x", the copy `vert2`, and `vertices` in label order, ready for the label merge.
#include "merger/phases.h"
#include "merger/work_areas.h"
#include "platform/table_writer.h"
#include "platform/text.h"

namespace merger {

namespace {

using platform::text::lessThan;
using platform::text::rtrim;

// An arc whose `begin` is empty or starts with a character below a blank (a TAB, say)
// names no vertex.
bool beginUnusable(const platform::WorkAreas& db) { return lessThan(rtrim(db.field("begin")), " "); }

}  // namespace

void mergePreparation(Runtime& rt) {
  auto& db = rt.areas;

  db.select(kMergeEdgesArea);
  db.use("edges");
  db.deleteFor([&db] { return beginUnusable(db); });
  db.pack();
  db.close();
  platform::copyTableFile(rt.folder, "edges.dbf", "edges2.dbf", rt.errors);
  db.use("edges");

  db.select(kMergeEdges2Area);
  db.use("edges2");
  db.replaceAll("begin", "x");
  db.replaceAll("end", "x");

  db.select(kMergeVerticesArea);
  platform::copyTableFile(rt.folder, "vertices.dbf", "vert2.dbf", rt.errors);
  db.use("vertices");
  db.indexOn("vertex", platform::KeyKind::Character, "vertex");
}

}  // namespace merger
