// The load: every time slice from 1 while `c1` <= `var1` is imported into `lines`,
// cleaned, and handed line by line to the vertex-line parser and the arcs section.
// `lines` holds one slice at a time and is empty again after each.
#include <sstream>
#include <string>

#include "merger/arc_line.h"
#include "merger/work_areas.h"
#include "merger/phases.h"
#include "merger/vertex_line.h"
#include "platform/expression.h"
#include "platform/import.h"
#include "platform/text.h"

namespace merger {

namespace {

using namespace platform::text;

// The working variables of the load, shown by the alert's Debug.
struct LoadVariables {
  long long c1 = 1;
  std::string v1;
  std::string vline;
  double vnumber = 0;
  long long c2 = 1;

  std::string describe() const {
    std::ostringstream s;
    s << "c1 = " << c1 << "; v1 = '" << v1 << "'; vline = '" << vline << "'; vnumber = " << vnumber
      << "; c2 = " << c2;
    return s.str();
  }
};

bool moreTimeSlices(Runtime& rt, long long c1, const Value& var1) {
  return platform::conditionHolds(
      platform::lessOrEqual(Value(static_cast<double>(c1)), var1, rt.errors), rt.errors);
}

std::string timeSliceFile(long long c1) { return "kesp" + wholeToText(c1) + ".net"; }

// Removes the lines that are empty, all blanks, or begin with a byte below a blank.
void cleanLines(platform::WorkAreas& areas) {
  areas.deleteFor([&areas] { return lessThan(rtrim(areas.field("line")), " "); });
  areas.pack();
}

// The vertex count: the text after the last blank of the header line, read as a number
// from its start (only blanks separate words here, so a TAB before it gives 0).
double vertexCount(std::string_view vline) {
  return toNumber(from(vline, rat(" ", vline) + 1));
}

void emptyLines(platform::WorkAreas& areas) {
  areas.deleteAll();
  areas.pack();
}

}  // namespace

void load(Runtime& rt, const Value& var1) {
  platform::WorkAreas& areas = rt.areas;
  LoadVariables v;
  platform::ErrorPath::Frame frame(rt.errors, "load", [&v] { return v.describe(); });

  areas.select(kLinesArea);
  // Each slice's lines are imported, cleaned and emptied in memory; the run's sync
  // points bring lines.dbf up to date whenever anyone can look at it.
  areas.holdInMemory();
  v.c1 = 1;
  while (moreTimeSlices(rt, v.c1, var1)) {
    v.v1 = timeSliceFile(v.c1);
    platform::importText(areas, v.v1, rt.errors);
    areas.goTop();
    cleanLines(areas);

    // Header line: read for the vertex count only.
    areas.goTop();
    v.vline = rtrim(areas.field("line"));
    v.vnumber = vertexCount(v.vline);
    areas.skip();
    v.c2 = 1;

    while (static_cast<double>(v.c2) <= v.vnumber && !areas.eof()) vertexLine(areas, v.c1, v.c2);
    arcsSection(areas, v.c1);

    emptyLines(areas);
    platform::syncPoint(rt);
  }
}

}  // namespace merger
