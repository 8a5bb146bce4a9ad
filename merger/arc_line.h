// The arcs section of a time slice: one skipped header line, then one record of
// `edges` per line, made of its first two words and the rest of the line.
#pragma once

#include <string>
#include <string_view>

#include "platform/table.h"

namespace merger {

// The working values of one arc line. Only blanks separate words.
struct ArcLine {
  std::string vbegin;  // the first word
  std::string vend;    // the second word
  std::string vcos;    // the rest of the line, without its trailing blanks
};

// Parses `line`, the whole blank-padded field `line` of `lines`.
ArcLine parseArcLine(std::string_view line);

// Appends the record of a parsed line to `edges` (work area 3), fields in record order.
void writeArcRecord(platform::WorkAreas& areas, const ArcLine& a, long long c1);

// From the current record of `lines` (work area 1): skip it, turn every further record
// into an arc of time slice `c1`, and raise `c1` at the end of `lines`.
void arcsSection(platform::WorkAreas& areas, long long& c1);

}  // namespace merger
