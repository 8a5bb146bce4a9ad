// One vertex line of a time slice: its label, its x, y and z coordinates and its
// optional scale factors, as texts, and the record of `vertices` that they make.
#pragma once

#include <string>
#include <string_view>

#include "platform/table.h"

namespace merger {

// The working values of one vertex line, every one assigned for every line.
struct VertexLine {
  std::string vvertex;  // the label between the first two double quotes
  std::string vxpos;
  std::string vypos;
  std::string vzval;
  std::string vxfac;  // one blank when the line holds no "x_fact"
  std::string vyfac;
};

// Parses `line`, the whole blank-padded field `line` of `lines`.
VertexLine parseVertexLine(std::string_view line);

// Appends the record of a parsed line to `vertices` (work area 2), its fields assigned
// in record order so that values too long for their fields are reported in that order.
void writeVertexRecord(platform::WorkAreas& areas, const VertexLine& v, long long c1, long long c2);

// The current record of `lines` (work area 1) as vertex `c2` of time slice `c1`: parse,
// record, then back to `lines`, `c2` raised and `lines` one record forward.
void vertexLine(platform::WorkAreas& areas, long long c1, long long& c2);

}  // namespace merger
