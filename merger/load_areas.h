// The work areas of the load phase: `lines` in 1, `vertices` in 2, `edges` in 3.
#pragma once

namespace merger {

inline constexpr int kLinesArea = 1;
inline constexpr int kVerticesArea = 2;
inline constexpr int kEdgesArea = 3;

}  // namespace merger
