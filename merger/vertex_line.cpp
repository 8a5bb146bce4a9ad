#include "merger/vertex_line.h"

#include "merger/work_areas.h"
#include "platform/text.h"

namespace merger {

namespace {

using namespace platform::text;

constexpr std::string_view kQuote = "\"";
constexpr std::string_view kBlank = " ";
constexpr std::string_view kXFactor = "x_fact";
constexpr std::string_view kFactorEnd = "act";
// From the "a" of "act", the factor starts one character past the one after "act".
constexpr std::size_t kPastFactorKeyword = 4;

// Where x starts. After a closing quote it is the first character that is neither a
// blank nor a TAB; searching for "0." instead would lose signs and integer parts, pass
// over 1.0000 and find digits inside the label. A line without a closing quote has no
// such landmark and keeps the "0." search (from its start when there is none).
std::string_view startOfX(std::string_view vline, std::size_t closingQuote) {
  if (closingQuote != 0) {
    std::string_view rest = from(vline, closingQuote + 1);
    std::size_t first = rest.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : rest.substr(first);
  }
  return from(vline, at("0.", vline));
}

// The text before the first blank of `vline`; empty when `vline` begins with a blank or
// holds none (a word that reaches the end of the field has no blank after it).
std::string wordBeforeBlank(std::string_view vline) {
  return std::string(rtrim(left(vline, static_cast<long long>(at(kBlank, vline)))));
}

// `vline` from its first blank on, without leading blanks; unchanged without a blank.
std::string_view pastWord(std::string_view vline) {
  std::size_t b = at(kBlank, vline);
  return b == 0 ? vline : ltrim(from(vline, b));
}

// `vline` begins with the z text. The first "act" is normally the end of "x_fact", but
// any earlier one (a y_fact written first) is taken, so the factors then swap fields.
void scaleFactors(std::string_view vline, VertexLine& v) {
  if (!contains(vline, kXFactor)) {
    v.vxfac = " ";
    v.vyfac = " ";
    return;
  }
  vline = ltrim(from(vline, at(kFactorEnd, vline) + kPastFactorKeyword));
  std::size_t b = at(kBlank, vline);
  v.vxfac = rtrim(left(vline, static_cast<long long>(b) - 1));
  if (b != 0) vline = ltrim(from(vline, b));
  v.vyfac = rtrim(from(vline, at(kFactorEnd, vline) + kPastFactorKeyword));
}

}  // namespace

VertexLine parseVertexLine(std::string_view line) {
  VertexLine v;
  // Opening quote: the text after it; the whole line when there is none.
  std::string_view vline = from(line, at(kQuote, line) + 1);
  // Label: up to the closing quote; empty without one.
  std::size_t closingQuote = at(kQuote, vline);
  v.vvertex = left(vline, static_cast<long long>(closingQuote) - 1);
  vline = startOfX(vline, closingQuote);
  v.vxpos = wordBeforeBlank(vline);
  vline = pastWord(vline);
  v.vypos = wordBeforeBlank(vline);
  vline = pastWord(vline);
  // z is read but not passed: the scale factors are searched from it on.
  v.vzval = wordBeforeBlank(vline);
  scaleFactors(vline, v);
  return v;
}

void writeVertexRecord(platform::WorkAreas& areas, const VertexLine& v, long long c1, long long c2) {
  areas.select(kVerticesArea);
  areas.append();
  areas.replace("vertexnr", wholeToText(c2));
  areas.replace("vertex", v.vvertex);
  areas.replace("xpos", v.vxpos);
  areas.replace("ypos", v.vypos);
  areas.replace("zval", v.vzval);
  areas.replace("xfac", v.vxfac);
  areas.replace("yfac", v.vyfac);
  areas.replace("time", wholeToText(c1));
}

void vertexLine(platform::WorkAreas& areas, long long c1, long long& c2) {
  VertexLine v = parseVertexLine(areas.field("line"));
  writeVertexRecord(areas, v, c1, c2);
  areas.select(kLinesArea);
  ++c2;
  areas.skip();
}

}  // namespace merger
