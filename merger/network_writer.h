// The lines of the merged network as the network writer makes them, byte for byte.
// Fields come as stored: full width, blank-padded on the right.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace merger {

struct VertexRecord {
  std::string_view vertexnr, vertex, xpos, ypos, zval, time;
};

struct ArcRecord {
  std::string_view begin, end, cos, time;
};

// "*Vertices", eight blanks, then the number of merged vertices.
std::string verticesHeader(std::uint32_t count);
// Six blanks, the number, one blank, the quoted label, six blanks, then x, y and z as
// stored with four blanks behind each, then the time list.
std::string vertexLine(const VertexRecord& v);
inline constexpr std::string_view kArcsHeader = "*Arcs";
// Three blanks, begin, three blanks, end, one blank, the value, three blanks, [time].
std::string arcLine(const ArcRecord& a);

}  // namespace merger
