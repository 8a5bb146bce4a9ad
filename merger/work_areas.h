// The work areas of the phases that work on tables, in one place: the same table stands
// in a different area in each phase, and the same area holds different tables.
#pragma once

namespace merger {

// Work tables and load: `lines` in 1, `vertices` in 2, `edges` in 3.
inline constexpr int kLinesArea = 1;
inline constexpr int kVerticesArea = 2;
inline constexpr int kEdgesArea = 3;

// Merge preparation and label merge: `edges` in 1, `edges2` in 2, `vertices` with the
// label index in 3.
inline constexpr int kMergeEdgesArea = 1;
inline constexpr int kMergeEdges2Area = 2;
inline constexpr int kMergeVerticesArea = 3;

// Network writer (and the output copy after it): `vertices` with the number index in 1,
// `edges2` in 3.
inline constexpr int kWriterVerticesArea = 1;
inline constexpr int kWriterEdges2Area = 3;

}  // namespace merger
