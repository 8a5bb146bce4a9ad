// Test support: the merged network as the writer puts it into pajek.txt.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Each line after a line feed, as the console's alternate text file receives it.
inline std::string linesAfterFeeds(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& l : lines) bytes += "\n" + l;
  return bytes;
}

// The two-slice example: a and b in slice 1, b and c in slice 2, an arc 1 to 2 in each.
inline const std::vector<std::string> kTwoSliceNetwork = {
    "*Vertices        3",
    "      1 \"a\"      0.1000    0.2000    0.5000    [1]",
    "      2 \"b\"      0.3000    0.4000    0.5000    [1,2]",
    "      3 \"c\"      0.8000    0.9000    0.5000    [2]",
    "*Arcs",
    "   1        2      1              [1]",
    "   2        3      1              [2]",
};

}  // namespace testsupport
