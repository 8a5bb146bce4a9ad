// The network writer: the merged network as lines of text, on the screen and into the
// temporary file "pajek.txt", vertices in the order of their merged numbers, arcs in
// record order.
#include "merger/network_writer.h"

#include "merger/phases.h"
#include "merger/work_areas.h"
#include "platform/text.h"

namespace merger {

namespace text = platform::text;

namespace {

VertexRecord currentVertex(const platform::WorkAreas& areas) {
  return {areas.field("vertexnr"), areas.field("vertex"), areas.field("xpos"),
          areas.field("ypos"),     areas.field("zval"),   areas.field("time")};
}

ArcRecord currentArc(const platform::WorkAreas& areas) {
  return {areas.field("begin"), areas.field("end"), areas.field("cos"), areas.field("time")};
}

}  // namespace

std::string verticesHeader(std::uint32_t count) { return "*Vertices" + text::blanks(8) + text::wholeToText(count); }

std::string vertexLine(const VertexRecord& v) {
  // The number is not right-aligned: each further digit moves the rest of the line
  // one column to the right. Blanks at the start of a label belong to it.
  const std::string_view number = text::alltrim(v.vertexnr), label = text::rtrim(v.vertex), time = text::rtrim(v.time);
  std::string line;
  line.reserve(number.size() + label.size() + v.xpos.size() + v.ypos.size() + v.zval.size() + time.size() + 32);
  line.append(6, ' ');
  line += number;
  line += " \"";
  line += label;
  line += "\"";
  line.append(6, ' ');
  line += v.xpos;
  line.append(4, ' ');
  line += v.ypos;
  line.append(4, ' ');
  line += v.zval;
  line.append(4, ' ');
  line += time;
  return line;
}

std::string arcLine(const ArcRecord& a) {
  const std::string_view time = text::rtrim(a.time);
  std::string line;
  line.reserve(a.begin.size() + a.end.size() + a.cos.size() + time.size() + 16);
  line.append(3, ' ');
  line += a.begin;
  line.append(3, ' ');
  line += a.end;
  line += ' ';
  line += a.cos;
  line.append(3, ' ');
  line += '[';
  line += time;
  line += ']';
  return line;
}

void networkWriter(Runtime& rt) {
  auto& areas = rt.areas;
  auto& console = *rt.console;

  // 1. From here every console line also goes into the temporary file.
  console.setAlternateFile("pajek.txt");
  console.setAlternateOn(true);

  // 2-3. The merged vertices in the order of their numbers: the number index replaces
  // the label index in vertex.idx.
  areas.select(kWriterVerticesArea);
  areas.use("vertices");
  areas.indexOn("vertexnr", platform::KeyKind::Numeric, "vertex");
  areas.goTop();

  // 4-5. The vertices header and one line per merged vertex.
  console.writeLine(verticesHeader(areas.recCount()));
  while (!areas.eof()) {
    console.writeLine(vertexLine(currentVertex(areas)));
    areas.skip();
  }

  // 6-8. The arcs header and one line per arc, in record order.
  areas.select(kWriterEdges2Area);
  areas.use("edges2");
  areas.goTop();
  console.writeLine(kArcsHeader);
  while (!areas.eof()) {
    console.writeLine(arcLine(currentArc(areas)));
    areas.skip();
  }

  // 9. The temporary file is closed, complete, for the output file copy.
  console.setAlternateFile("");
}

}  // namespace merger
