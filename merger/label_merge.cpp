// Label merge and arc renumbering: one walk over `vertices` in label order. Each label
// group becomes merged vertex `vnr`; every record of the group gives `vnr` to the arc
// ends of its time slice that name its per-slice number, in the copy `edges2`; the
// group's first record keeps the time list, the others are deleted.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "merger/endpoint_lookup.h"
#include "merger/merge_writes.h"
#include "merger/phases.h"
#include "merger/work_areas.h"
#include "platform/text.h"

namespace merger {

namespace {

using platform::text::rtrim;
using platform::text::wholeToText;

// Gives `vnr` to the `end` ("begin" or "end") of each arc `vrecno3` in `edges2` that
// still reads "x": the first merged number written into an end point is final.
void renumberArcEnds(platform::WorkAreas& db, std::span<const std::uint32_t> arcs,
                     std::string_view end, long long vnr) {
  db.select(kMergeEdges2Area);
  for (const std::uint32_t vrecno3 : arcs) {
    db.goTo(vrecno3);
    if (rtrim(db.field(end)) == "x") db.replace(end, wholeToText(vnr));
  }
}

std::uint32_t recordCount(platform::WorkAreas& db, int area) {
  const int selected = db.selected();
  db.select(area);
  const std::uint32_t count = db.recCount();
  db.select(selected);
  return count;
}

std::size_t fieldWidth(platform::WorkAreas& db, int area, std::string_view name) {
  const int selected = db.selected();
  db.select(area);
  std::size_t width = 0;
  for (const auto& f : db.fields())
    if (platform::text::equalsIgnoringCase(f.name, name)) width = static_cast<std::size_t>(f.width);
  db.select(selected);
  return width;
}

// What the fields can take without an overflow: the largest merged number that fits
// `vertexnr`, `begin` and `end` (999999), and the longest time list (200 characters).
struct FieldLimits {
  long long largestNumber = 0;
  std::size_t timeWidth = 0;
};

FieldLimits fieldLimits(platform::WorkAreas& db) {
  std::size_t digits = std::min({fieldWidth(db, kMergeVerticesArea, "vertexnr"), fieldWidth(db, kMergeEdges2Area, "begin"),
                                 fieldWidth(db, kMergeEdges2Area, "end")});
  long long largest = 0;
  for (std::size_t i = 0; i < digits && largest < 100000000000000000; ++i) largest = largest * 10 + 9;
  return {largest, fieldWidth(db, kMergeVerticesArea, "time")};
}

}  // namespace

void labelMerge(Runtime& rt) {
  auto& db = rt.areas;

  // The arcs that the begin and end filters would pass, by end point and time slice.
  db.select(kMergeEdgesArea);
  const EndpointLookup arcs = EndpointLookup::build(db);
  db.goTop();
  MergeWrites writes(kMergeEdges2Area, recordCount(db, kMergeEdges2Area), kMergeVerticesArea);
  const FieldLimits limits = fieldLimits(db);

  db.select(kMergeVerticesArea);
  db.goTop();
  long long vnr = 1;
  while (!db.eof()) {
    std::string vvertex(db.field("vertex"));
    std::string vtime(rtrim(db.field("time")));
    const std::uint32_t vrecno1 = db.recNo();
    int c3 = 1;
    // A merged number of seven digits is an overflow in every field it is written to:
    // from there on every write is made at once, in the walk's order.
    const bool atOnce = vnr > limits.largestNumber;
    if (atOnce) writes.apply(db);
    while (db.field("vertex") == vvertex && !db.eof()) {
      const std::string vtime2(rtrim(db.field("time")));
      const std::string vnr2(rtrim(db.field("vertexnr")));
      const EndpointLookup::Arcs ends = arcs.of(vnr2, vtime2);
      if (atOnce) {
        renumberArcEnds(db, ends.begins, "begin", vnr);
        renumberArcEnds(db, ends.ends, "end", vnr);
      } else {
        writes.renumberBegins(ends.begins, static_cast<std::uint32_t>(vnr));
        writes.renumberEnds(ends.ends, static_cast<std::uint32_t>(vnr));
      }
      db.select(kMergeVerticesArea);
      if (c3 > 1) {
        vtime += "," + vtime2;
        if (atOnce) db.markDeleted();
        else writes.markDeleted(db.recNo());
      }
      ++c3;
      db.skip();
    }
    vtime = "[" + vtime + "]";
    const std::uint32_t vrecno2 = db.recNo();
    if (!atOnce && vtime.size() <= limits.timeWidth) {
      writes.rewrite(vrecno1, std::move(vtime), static_cast<std::uint32_t>(vnr));
    } else {
      // This time list is too long for its field: the alert finds the files as the
      // walk has left them so far.
      writes.apply(db);
      db.goTo(vrecno1);
      db.replace("time", vtime);
      db.replace("vertexnr", wholeToText(vnr));
      db.goTo(vrecno2);
    }
    ++vnr;
  }
  writes.apply(db);
  db.pack();
}

}  // namespace merger
