#include "merger/arc_line.h"

#include "merger/work_areas.h"
#include "platform/text.h"

namespace merger {

namespace {

using namespace platform::text;

constexpr std::string_view kBlank = " ";

// The word before the first blank of `vline`, and `vline` moved past it and the blanks
// that follow. Without a blank (a word that reaches the end of the field) the word is
// empty and `vline` stays, so the word becomes part of what comes after.
std::string takeWord(std::string_view& vline) {
  std::size_t b = at(kBlank, vline);
  std::string word(left(vline, static_cast<long long>(b) - 1));
  if (b != 0) vline = ltrim(from(vline, b));
  return word;
}

}  // namespace

ArcLine parseArcLine(std::string_view line) {
  ArcLine a;
  std::string_view vline = ltrim(line);
  a.vbegin = takeWord(vline);
  a.vend = takeWord(vline);
  a.vcos = rtrim(vline);
  return a;
}

void writeArcRecord(platform::WorkAreas& areas, const ArcLine& a, long long c1) {
  areas.select(kEdgesArea);
  areas.append();
  areas.replace("begin", a.vbegin);
  areas.replace("end", a.vend);
  areas.replace("cos", a.vcos);
  areas.replace("time", wholeToText(c1));
}

void arcsSection(platform::WorkAreas& areas, long long& c1) {
  // The header of the arcs section, whatever the line says.
  areas.skip();
  while (!areas.eof()) {
    ArcLine a = parseArcLine(areas.field("line"));
    writeArcRecord(areas, a, c1);
    areas.select(kLinesArea);
    areas.skip();
  }
  ++c1;
}

}  // namespace merger
