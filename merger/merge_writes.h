// The writes of the label merge, held back and made in record order.
//
// The walk in label order reaches the records of `vertices` and `edges2` in no order at
// all, so writing each change where it arises costs a read and a write at a random place
// of the file per arc end. Instead the walk notes each change here, and `apply` makes
// them in one pass in record order, so the files and their change counters come out the
// same. The counter counts record writes, and the walk writes an `edges2` record each
// time it leaves it changed; two changes in a row on one record (the walk went to the
// record it stood on, as it does for a looped arc or a reversed one) are one write. So
// this class follows where the walk's record pointer in `edges2` would stand, makes one
// write per visit in which the walk changed a record, and leaves the table on the walk's
// record with its change pending, as the walk would. A write that could report an
// overflow (a time list over 200 characters, a merged number of seven digits) is not
// held back: the walk applies what it holds first and then makes that write itself, so
// alerts come in the same order and the files stand as they would while the user decides.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table.h"

namespace merger {

class MergeWrites {
 public:
  MergeWrites(int edges2Area, std::uint32_t arcs, int verticesArea);

  // `begin` or `end` of each arc gets `vnr` unless an earlier vertex record gave it one:
  // it still reads "x".
  void renumberBegins(std::span<const std::uint32_t> arcs, std::uint32_t vnr);
  void renumberEnds(std::span<const std::uint32_t> arcs, std::uint32_t vnr);
  void markDeleted(std::uint32_t vertexRecord);
  void rewrite(std::uint32_t vertexRecord, std::string vtime, std::uint32_t vnr);

  // Makes the changes held so far; the selected area and the position of `vertices`
  // stay as they were.
  void apply(platform::WorkAreas& db);

 private:
  // The merged number an arc end got, 0 while it reads "x"; the high bit marks it written.
  static constexpr std::uint32_t kWritten = 0x80000000u;
  // The ends of an arc record, as a set.
  enum Ends : std::uint8_t { kNoEnd = 0, kBegin = 1, kEnd = 2 };

  void renumber(Ends which, std::span<const std::uint32_t> arcs, std::uint32_t vnr);
  std::uint32_t& endOf(Ends which, std::uint32_t arc) { return which == kBegin ? ends_[arc].begin : ends_[arc].end; }
  std::uint8_t pendingEnds(std::uint32_t arc) const;
  void replaceEnds(platform::WorkAreas& db, std::uint32_t arc, std::uint8_t ends);
  void visit(platform::WorkAreas& db, std::uint32_t arc, std::uint8_t ends);
  void applyArcs(platform::WorkAreas& db);
  void applyVertices(platform::WorkAreas& db);

  struct Rewrite {
    std::uint32_t record;
    std::uint32_t vnr;
    std::string vtime;
  };

  int edges2Area_;
  int verticesArea_;
  // Both ends of an arc side by side: the walk reaches arcs in no order, and one cache
  // line then serves the look at both.
  struct ArcEnds {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  std::vector<ArcEnds> ends_;  // by `edges2` record number
  std::vector<std::uint32_t> touchedArcs_;
  std::vector<bool> twoWrites_;  // the arc's ends were changed in two visits

  // Where the walk's record pointer in `edges2` stands, and the ends it changed there
  // since it came (pending: written when it leaves).
  std::uint32_t walkAt_ = 0;
  std::uint8_t walkChanged_ = kNoEnd;
  // The record that the last `apply` left pending in the table, as the walk had it; while
  // the walk has not left it, its further changes there join that pending write.
  std::uint32_t held_ = 0;
  bool walkStillOnHeld_ = false;
  std::uint8_t heldJoined_ = kNoEnd;
  std::vector<std::uint32_t> deleted_;        // `vertices` records to mark
  std::vector<Rewrite> rewrites_;             // first records of label groups
};

}  // namespace merger
