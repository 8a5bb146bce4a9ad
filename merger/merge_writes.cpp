#include "merger/merge_writes.h"

#include <algorithm>

#include "platform/text.h"

namespace merger {

using platform::text::wholeToText;

MergeWrites::MergeWrites(int edges2Area, std::uint32_t arcs, int verticesArea)
    : edges2Area_(edges2Area), verticesArea_(verticesArea), begins_(arcs + 1u, 0), ends_(arcs + 1u, 0) {}

void MergeWrites::renumber(std::vector<std::uint32_t>& ends, std::span<const std::uint32_t> arcs,
                           std::uint32_t vnr) {
  for (std::uint32_t vrecno3 : arcs) {
    if (vrecno3 >= ends.size() || ends[vrecno3] != 0) continue;
    ends[vrecno3] = vnr;
    touchedArcs_.push_back(vrecno3);
  }
}

void MergeWrites::renumberBegins(std::span<const std::uint32_t> arcs, std::uint32_t vnr) {
  renumber(begins_, arcs, vnr);
}

void MergeWrites::renumberEnds(std::span<const std::uint32_t> arcs, std::uint32_t vnr) {
  renumber(ends_, arcs, vnr);
}

void MergeWrites::markDeleted(std::uint32_t vertexRecord) { deleted_.push_back(vertexRecord); }

void MergeWrites::rewrite(std::uint32_t vertexRecord, std::string vtime, std::uint32_t vnr) {
  rewrites_.push_back({vertexRecord, vnr, std::move(vtime)});
}

void MergeWrites::apply(platform::WorkAreas& db) {
  const int selected = db.selected();
  applyArcs(db);
  applyVertices(db);
  db.select(selected);
}

void MergeWrites::applyArcs(platform::WorkAreas& db) {
  if (touchedArcs_.empty()) return;
  std::sort(touchedArcs_.begin(), touchedArcs_.end());
  touchedArcs_.erase(std::unique(touchedArcs_.begin(), touchedArcs_.end()), touchedArcs_.end());
  db.select(edges2Area_);
  for (std::uint32_t vrecno3 : touchedArcs_) {
    std::uint32_t& begin = begins_[vrecno3];
    std::uint32_t& end = ends_[vrecno3];
    bool writeBegin = begin != 0 && (begin & kWritten) == 0;
    bool writeEnd = end != 0 && (end & kWritten) == 0;
    db.goTo(vrecno3);
    if (writeBegin) db.replace("begin", wholeToText(begin));
    // Each end point was a change of its own, written when the walk left the record.
    if (writeBegin && writeEnd) db.goTo(vrecno3);
    if (writeEnd) db.replace("end", wholeToText(end));
    if (writeBegin) begin |= kWritten;
    if (writeEnd) end |= kWritten;
  }
  db.goTo(0);  // leaves the last record changed, as the walk would
  touchedArcs_.clear();
}

void MergeWrites::applyVertices(platform::WorkAreas& db) {
  if (deleted_.empty() && rewrites_.empty()) return;
  db.select(verticesArea_);
  const std::uint32_t position = db.recNo();
  std::sort(deleted_.begin(), deleted_.end());
  std::sort(rewrites_.begin(), rewrites_.end(), [](const Rewrite& a, const Rewrite& b) { return a.record < b.record; });
  auto d = deleted_.begin();
  auto r = rewrites_.begin();
  while (d != deleted_.end() || r != rewrites_.end()) {
    if (r == rewrites_.end() || (d != deleted_.end() && *d < r->record)) {
      db.goTo(*d++);
      db.markDeleted();
    } else {
      db.goTo(r->record);
      db.replace("time", r->vtime);
      db.replace("vertexnr", wholeToText(r->vnr));
      ++r;
    }
  }
  db.goTo(position);
  deleted_.clear();
  rewrites_.clear();
}

}  // namespace merger
