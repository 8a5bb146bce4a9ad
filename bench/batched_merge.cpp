#include "batched_merge.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "merger/endpoint_lookup.h"
#include "platform/text.h"

namespace bench {

namespace {

using platform::text::rtrim;
using platform::text::wholeToText;

constexpr int kEdges = 1;
constexpr int kEdges2 = 2;
constexpr int kVertices = 3;

// What the walk decided for one record of `vertices`.
struct VertexOutcome {
  long long vnr = 0;  // the group's merged number on its first record, 0 otherwise
  bool deleted = false;
  std::string vtime;  // the time list, on the group's first record
};

// The merged number given to each arc end, by record number of `edges2`; 0 while the
// end still reads "x". The first number given is final, as in the product's merge.
struct ArcNumbers {
  std::vector<std::uint32_t> begin;
  std::vector<std::uint32_t> end;
};

void give(std::vector<std::uint32_t>& ends, std::span<const std::uint32_t> arcs, long long vnr) {
  for (const std::uint32_t vrecno3 : arcs)
    if (ends[vrecno3] == 0) ends[vrecno3] = static_cast<std::uint32_t>(vnr);
}

// The walk in label order, reading only.
std::vector<VertexOutcome> walkLabels(platform::WorkAreas& db, const merger::EndpointLookup& arcs,
                                      ArcNumbers& numbers) {
  db.select(kVertices);
  std::vector<VertexOutcome> outcome(db.recCount() + 1);
  db.goTop();
  long long vnr = 1;
  while (!db.eof()) {
    const std::string vvertex(db.field("vertex"));
    VertexOutcome& first = outcome[db.recNo()];
    first.vtime = rtrim(db.field("time"));
    int c3 = 1;
    while (db.field("vertex") == vvertex && !db.eof()) {
      const std::string vtime2(rtrim(db.field("time")));
      const std::string vnr2(rtrim(db.field("vertexnr")));
      give(numbers.begin, arcs.begins(vnr2, vtime2), vnr);
      give(numbers.end, arcs.ends(vnr2, vtime2), vnr);
      if (c3 > 1) {
        first.vtime += "," + vtime2;
        outcome[db.recNo()].deleted = true;
      }
      ++c3;
      db.skip();
    }
    first.vtime = "[" + first.vtime + "]";
    first.vnr = vnr;
    ++vnr;
  }
  return outcome;
}

void writeArcNumbers(platform::WorkAreas& db, const ArcNumbers& numbers) {
  db.select(kEdges2);
  for (std::uint32_t r = 1; r <= db.recCount(); ++r) {
    db.goTo(r);  // every record in turn, so that the table reads whole windows
    if (numbers.begin[r] != 0) db.replace("begin", wholeToText(numbers.begin[r]));
    if (numbers.end[r] != 0) db.replace("end", wholeToText(numbers.end[r]));
  }
}

void writeVertexOutcome(platform::WorkAreas& db, const std::vector<VertexOutcome>& outcome) {
  db.select(kVertices);
  for (std::uint32_t r = 1; r < outcome.size(); ++r) {
    const VertexOutcome& o = outcome[r];
    db.goTo(r);
    if (o.deleted) db.markDeleted();
    if (o.vnr != 0) {
      db.replace("time", o.vtime);
      db.replace("vertexnr", wholeToText(o.vnr));
    }
  }
}

}  // namespace

void batchedLabelMerge(platform::Runtime& rt) {
  auto& db = rt.areas;
  db.select(kEdges);
  const merger::EndpointLookup arcs = merger::EndpointLookup::build(db);
  db.goTop();

  db.select(kEdges2);
  ArcNumbers numbers{std::vector<std::uint32_t>(db.recCount() + 1, 0),
                     std::vector<std::uint32_t>(db.recCount() + 1, 0)};
  const auto outcome = walkLabels(db, arcs, numbers);
  writeArcNumbers(db, numbers);
  writeVertexOutcome(db, outcome);
  db.select(kVertices);
  db.pack();
}

}  // namespace bench
