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
  std::string line = text::blanks(6);
  line += text::alltrim(v.vertexnr);
  line += " \"";
  line += text::rtrim(v.vertex);
  line += "\"";
  line += text::blanks(6);
  line += v.xpos;
  line += text::blanks(4);
  line += v.ypos;
  line += text::blanks(4);
  line += v.zval;
  line += text::blanks(4);
  line += text::rtrim(v.time);
  return line;
}

std::string arcLine(const ArcRecord& a) {
  std::string line = text::blanks(3);
  line += a.begin;
  line += text::blanks(3);
  line += a.end;
  line += " ";
  line += a.cos;
  line += text::blanks(3);
  line += "[";
  line += text::rtrim(a.time);
  line += "]";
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
