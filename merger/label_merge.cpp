// Label merge and arc renumbering: one walk over `vertices` in label order. Each label
// group becomes merged vertex `vnr`; every record of the group gives `vnr` to the arc
// ends of its time slice that name its per-slice number, in the copy `edges2`; the
// group's first record keeps the time list, the others are deleted.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "merger/endpoint_lookup.h"
#include "merger/phases.h"
#include "platform/text.h"

namespace merger {

namespace {

using platform::text::rtrim;
using platform::text::wholeToText;

// Work areas of the merge.
constexpr int kEdges = 1;
constexpr int kEdges2 = 2;
constexpr int kVertices = 3;

// Gives `vnr` to the `end` ("begin" or "end") of each arc `vrecno3` in `edges2` that
// still reads "x": the first merged number written into an end point is final.
void renumberArcEnds(platform::WorkAreas& db, std::span<const std::uint32_t> arcs,
                     std::string_view end, long long vnr) {
  db.select(kEdges2);
  for (const std::uint32_t vrecno3 : arcs) {
    db.goTo(vrecno3);
    if (rtrim(db.field(end)) == "x") db.replace(end, wholeToText(vnr));
  }
}

}  // namespace

void labelMerge(Runtime& rt) {
  auto& db = rt.areas;

  // The arcs that the begin and end filters would pass, by end point and time slice.
  db.select(kEdges);
  const EndpointLookup arcs = EndpointLookup::build(db);
  db.goTop();

  db.select(kVertices);
  db.goTop();
  long long vnr = 1;
  while (!db.eof()) {
    std::string vvertex(db.field("vertex"));
    std::string vtime(rtrim(db.field("time")));
    const std::uint32_t vrecno1 = db.recNo();
    int c3 = 1;
    while (db.field("vertex") == vvertex && !db.eof()) {
      const std::string vtime2(rtrim(db.field("time")));
      const std::string vnr2(rtrim(db.field("vertexnr")));
      renumberArcEnds(db, arcs.begins(vnr2, vtime2), "begin", vnr);
      renumberArcEnds(db, arcs.ends(vnr2, vtime2), "end", vnr);
      db.select(kVertices);
      if (c3 > 1) {
        vtime += "," + vtime2;
        db.markDeleted();
      }
      ++c3;
      db.skip();
    }
    vtime = "[" + vtime + "]";
    const std::uint32_t vrecno2 = db.recNo();
    db.goTo(vrecno1);
    db.replace("time", vtime);
    db.replace("vertexnr", wholeToText(vnr));
    db.goTo(vrecno2);
    ++vnr;
  }
  db.pack();
}

}  // namespace merger
