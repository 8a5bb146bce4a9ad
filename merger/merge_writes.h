// The writes of the label merge, held back and made in record order.
//
// The walk in label order reaches the records of `vertices` and `edges2` in no order at
// all, so writing each change where it arises costs a read and a write at a random place
// of the file per arc end. Instead the walk notes each change here, and `apply` makes
// them in one pass in record order, one goTo and replace per change exactly as the walk
// would have made them, so the files and their change counters come out the same. A
// write that could report an overflow (a time list over 200 characters, a merged number
// of seven digits) is not held back: the walk applies what it holds first and then makes
// that write itself, so alerts come in the same order and the files stand as they would
// while the user decides.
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
  void renumber(std::vector<std::uint32_t>& ends, std::span<const std::uint32_t> arcs, std::uint32_t vnr);
  void applyArcs(platform::WorkAreas& db);
  void applyVertices(platform::WorkAreas& db);

  struct Rewrite {
    std::uint32_t record;
    std::uint32_t vnr;
    std::string vtime;
  };

  int edges2Area_;
  int verticesArea_;
  std::vector<std::uint32_t> begins_, ends_;  // by `edges2` record number
  std::vector<std::uint32_t> touchedArcs_;
  std::vector<std::uint32_t> deleted_;        // `vertices` records to mark
  std::vector<Rewrite> rewrites_;             // first records of label groups
};

}  // namespace merger
