#include "merger/merge_writes.h"

#include <algorithm>

#include "platform/text.h"

namespace merger {

using platform::text::wholeToText;

namespace {

// Puts record numbers below `limit` in ascending order without repeats. Many of them (the
// whole merge applied at its end) are marked in a table of all numbers, in linear time;
// a few are sorted.
void ascendingWithoutRepeats(std::vector<std::uint32_t>& recnos, std::size_t limit) {
  if (recnos.size() < limit / 16) {
    std::sort(recnos.begin(), recnos.end());
    recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
    return;
  }
  std::vector<bool> marked(limit, false);
  for (std::uint32_t n : recnos) marked[n] = true;
  recnos.clear();
  for (std::size_t n = 0; n < limit; ++n)
    if (marked[n]) recnos.push_back(static_cast<std::uint32_t>(n));
}

}  // namespace

MergeWrites::MergeWrites(int edges2Area, std::uint32_t arcs, int verticesArea)
    : edges2Area_(edges2Area),
      verticesArea_(verticesArea),
      ends_(arcs + 1u),
      twoWrites_(arcs + 1u, false) {}

void MergeWrites::renumber(Ends which, std::span<const std::uint32_t> arcs, std::uint32_t vnr) {
  for (std::uint32_t vrecno3 : arcs) {
    if (vrecno3 != walkAt_) {
      // The walk goes to another record: the one it leaves is written if changed.
      if (walkAt_ == held_) walkStillOnHeld_ = false;
      walkAt_ = vrecno3;
      walkChanged_ = kNoEnd;
    }
    if (vrecno3 >= ends_.size() || endOf(which, vrecno3) != 0) continue;
    endOf(which, vrecno3) = vnr;
    touchedArcs_.push_back(vrecno3);
    const auto other = which == kBegin ? kEnd : kBegin;
    if (walkChanged_ == kNoEnd && endOf(other, vrecno3) != 0) twoWrites_[vrecno3] = true;
    walkChanged_ |= which;
    if (vrecno3 == held_ && walkStillOnHeld_) heldJoined_ |= which;
  }
}

void MergeWrites::renumberBegins(std::span<const std::uint32_t> arcs, std::uint32_t vnr) {
  renumber(kBegin, arcs, vnr);
}

void MergeWrites::renumberEnds(std::span<const std::uint32_t> arcs, std::uint32_t vnr) {
  renumber(kEnd, arcs, vnr);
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

// The ends of `arc` changed and not yet written to the table.
std::uint8_t MergeWrites::pendingEnds(std::uint32_t arc) const {
  std::uint8_t ends = kNoEnd;
  const ArcEnds& e = ends_[arc];
  if (e.begin != 0 && (e.begin & kWritten) == 0) ends |= kBegin;
  if (e.end != 0 && (e.end & kWritten) == 0) ends |= kEnd;
  return ends;
}

// Replaces `ends` of the arc record the table stands on.
void MergeWrites::replaceEnds(platform::WorkAreas& db, std::uint32_t arc, std::uint8_t ends) {
  for (Ends which : {kBegin, kEnd}) {
    if ((ends & which) == 0) continue;
    std::uint32_t& vnr = endOf(which, arc);
    db.replace(which == kBegin ? "begin" : "end", wholeToText(vnr));
    vnr |= kWritten;
  }
}

// One visit of the walk to `arc` that changed `ends`: the table leaves the record it
// stands on (writing it if changed), goes to `arc` and makes the changes.
void MergeWrites::visit(platform::WorkAreas& db, std::uint32_t arc, std::uint8_t ends) {
  db.goTo(0);
  db.goTo(arc);
  replaceEnds(db, arc, ends);
}

void MergeWrites::applyArcs(platform::WorkAreas& db) {
  const bool heldLeft = held_ != 0 && !walkStillOnHeld_;
  if (touchedArcs_.empty() && heldJoined_ == kNoEnd && !heldLeft) return;
  db.select(edges2Area_);
  if (held_ != 0) {
    // The table still stands on the record the walk changed last time: what the walk
    // changed there since, without leaving it, joins that one write.
    replaceEnds(db, held_, heldJoined_);
    if (heldLeft) db.goTo(0);
  }
  // The changes of the walk's present visit are made last and stay pending.
  const bool walkPending = walkChanged_ != kNoEnd && !(walkAt_ == held_ && walkStillOnHeld_);
  ascendingWithoutRepeats(touchedArcs_, ends_.size());
  for (std::uint32_t vrecno3 : touchedArcs_) {
    std::uint8_t ends = pendingEnds(vrecno3);
    if (walkPending && vrecno3 == walkAt_) ends &= ~walkChanged_;
    if (ends == (kBegin | kEnd) && twoWrites_[vrecno3]) {
      visit(db, vrecno3, kBegin);
      visit(db, vrecno3, kEnd);
    } else if (ends != kNoEnd) {
      visit(db, vrecno3, ends);
    }
  }
  if (walkPending) {
    visit(db, walkAt_, walkChanged_);
    held_ = walkAt_;
    walkStillOnHeld_ = true;
  } else if (!(held_ != 0 && walkStillOnHeld_)) {
    db.goTo(0);  // writes the last record changed: the walk has left it
    held_ = 0;
    walkStillOnHeld_ = false;
  }
  heldJoined_ = kNoEnd;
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
