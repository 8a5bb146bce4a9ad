// The load: which lines of a time-slice file reach the vertex-line parser and which the
// arcs section, the vertex count of the header line, the loop over the slices, and
// `lines` left empty.
#include <gtest/gtest.h>

#include "load_fixture.h"
#include "merger/arc_line.h"
#include "merger/phases.h"
#include "merger/vertex_line.h"

namespace {

using loadtest::field200;
using platform::Value;

std::string joinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\n";
  return bytes;
}

std::string vertexRecordOf(const std::string& line, long long c1, long long c2) {
  auto v = merger::parseVertexLine(field200(line));
  return testsupport::vertexRecord(
      {std::to_string(c2), v.vvertex, std::to_string(c1), v.vxpos, v.vypos, v.vzval, v.vxfac, v.vyfac});
}

std::string arcRecordOf(const std::string& line, long long c1) {
  auto a = merger::parseArcLine(field200(line));
  return testsupport::arcRecord({a.vbegin, a.vend, a.vcos, std::to_string(c1)});
}

class Load : public ::testing::Test {
 protected:
  void run(double var1) { merger::load(t.rt, Value(var1)); }

  // `lines` must be empty, selected, and without records on disk too.
  void expectLinesEmpty() {
    EXPECT_EQ(t.rt.areas.selected(), merger::kLinesArea);
    EXPECT_EQ(t.rt.areas.recCount(), 0u);
    EXPECT_TRUE(t.recordsOf("lines.dbf").empty());
  }

  loadtest::LoadTables t;
};

const std::vector<std::string> kSevenLines{
    "*Vertices 3", "1 \"a\" 0.1 0.2 0.5", "2 \"b\" 0.3 0.4 0.5", "3 \"c\" 0.5 0.6 0.5",
    "*Arcs",       "1 2 1",              "2 3 1"};

std::vector<std::string> changed(std::size_t index, const std::string& text) {
  auto lines = kSevenLines;
  lines[index] = text;
  return lines;
}

struct HandOverCase {
  std::string name;
  std::vector<std::string> lines;  // the lines as the parsers see them
  std::vector<std::size_t> vertexLines;  // indices into `lines`, in `c2` order
  std::vector<std::size_t> arcLines;
  std::string bytes;  // the file, when it is not simply `lines` ended by line feeds
};

std::vector<HandOverCase> handOverCases() {
  const auto& L = kSevenLines;
  auto withoutArcsHeader = L;
  withoutArcsHeader.erase(withoutArcsHeader.begin() + 4);
  auto withLineBefore = L;
  withLineBefore.insert(withLineBefore.begin(), "*Network demo");
  const std::string messy = L[0] + "\r\n" + L[1] + "\r\n\r\n" + L[2] + "\r\n" + L[3] + "\r\n   \r\n" + L[4] +
                            "\r\n" + L[5] + "\r\n" + L[6] + "\n\n\x1A";
  return {
      {"well-formed", L, {1, 2, 3}, {5, 6}, ""},
      {"blank lines", L, {1, 2, 3}, {5, 6}, messy},
      {"TAB indent", changed(2, "\t" + L[2]), {1, 3, 4}, {6}, ""},
      {"blank indent", changed(2, "  " + L[2]), {1, 2, 3}, {5, 6}, ""},
      {"two numbers", changed(0, "*Vertices 3 2"), {1, 2}, {4, 5, 6}, ""},
      {"count too large", changed(0, "*Vertices 5"), {1, 2, 3, 4, 5}, {}, ""},
      {"count beyond the end", changed(0, "*Vertices 9"), {1, 2, 3, 4, 5, 6}, {}, ""},
      {"no count", changed(0, "*Vertices"), {}, {2, 3, 4, 5, 6}, ""},
      {"no count, TAB", changed(0, "*Vertices\t3"), {}, {2, 3, 4, 5, 6}, ""},
      {"fractional count", changed(0, "*Vertices 2.9"), {1, 2}, {4, 5, 6}, ""},
      {"no arcs header", withoutArcsHeader, {1, 2, 3}, {5}, ""},
      {"line before the header", withLineBefore, {}, {2, 3, 4, 5, 6, 7}, ""},
      {"empty file", {}, {}, {}, ""},
      {"only empty and blank lines", {}, {}, {}, "\n   \r\n\t\n\n"},
      // A file whose lines end with carriage returns alone is read line by line.
      {"carriage returns alone", L, {1, 2, 3}, {5, 6}, L[0] + "\r" + L[1] + "\r" + L[2] + "\r" + L[3] + "\r" +
                                                           L[4] + "\r" + L[5] + "\r" + L[6] + "\r"},
  };
}

TEST_F(Load, HandOverOfTheSevenLineFile) {
  for (const auto& c : handOverCases()) {
    SCOPED_TRACE(c.name);
    loadtest::LoadTables fresh;
    fresh.dir.write("kesp1.net", c.bytes.empty() ? joinLines(c.lines) : c.bytes);
    merger::load(fresh.rt, Value(1.0));
    EXPECT_TRUE(fresh.alerts.alerts.empty());
    EXPECT_EQ(fresh.rt.areas.recCount(), 0u);

    std::vector<std::string> vertices, arcs;
    long long c2 = 1;
    for (auto i : c.vertexLines) vertices.push_back(vertexRecordOf(c.lines[i], 1, c2++));
    for (auto i : c.arcLines) arcs.push_back(arcRecordOf(c.lines[i], 1));
    EXPECT_EQ(fresh.recordsOf("vertices.dbf"), vertices);
    EXPECT_EQ(fresh.recordsOf("edges.dbf"), arcs);
    EXPECT_TRUE(fresh.recordsOf("lines.dbf").empty());
  }
}

// The vertex count is the text after the last blank of the header line, read as a
// number from its start; fifteen vertex lines follow each header.
TEST_F(Load, VertexCountOfTheHeaderLine) {
  const std::string longHeader = "*Vertices" + std::string(189, ' ') + "12" + "34";  // "12" ends at byte 200
  const std::vector<std::pair<std::string, std::size_t>> headers{
      {"*Vertices 3", 3},    {"*Vertices   12", 12}, {"*Vertices 3 2", 2}, {"*vertices 3", 3},
      {"*Vertices 3\t", 3},  {"*Vertices\t3", 0},    {"*Vertices", 0},     {"*Network demo", 0},
      {"*Vertices 2.9", 2},  {"*Vertices -4", 0},    {"*Vertices 7abc", 7}, {"*Vertices 1e2", 15},
      {"*Vertices 2,5", 2},  {"*Vertices .5", 0},    {longHeader, 12},
  };
  std::string body;
  for (int k = 1; k <= 15; ++k) body += std::to_string(k) + " \"v" + std::to_string(k) + "\" 0.1 0.2 0.5\n";
  for (const auto& [header, taken] : headers) {
    SCOPED_TRACE(header);
    loadtest::LoadTables fresh;
    fresh.dir.write("kesp1.net", header + "\n" + body);
    merger::load(fresh.rt, Value(1.0));
    EXPECT_EQ(fresh.recordsOf("vertices.dbf").size(), taken);
  }
}

// Slices 1 to 3 with kesp2.net missing: its 101 is ignored, it adds nothing, and the
// slices around it keep their own numbers; `c2` starts again at 1 in every slice.
TEST_F(Load, MissingSliceIsReportedAndSkipped) {
  t.dir.write("kesp1.net", "*Vertices 2\n1 \"a\" 0.1 0.2 0.5\n2 \"b\" 0.3 0.4 0.5\n*Arcs\n1 2 1\n");
  t.dir.write("kesp3.net", "*Vertices 1\n1 \"c\" 0.5 0.6 0.5\n*Edges\n1 1 2\n");
  run(3);
  ASSERT_EQ(t.alerts.alerts.size(), 1u);
  EXPECT_EQ(t.alerts.alerts[0].back(), "file 'kesp2.net'");
  EXPECT_EQ(t.alerts.alerts[0][0], "I/O error 101 in load");
  expectLinesEmpty();
  EXPECT_EQ(t.recordsOf("vertices.dbf"),
            (std::vector<std::string>{vertexRecordOf("1 \"a\" 0.1 0.2 0.5", 1, 1),
                                      vertexRecordOf("2 \"b\" 0.3 0.4 0.5", 1, 2),
                                      vertexRecordOf("1 \"c\" 0.5 0.6 0.5", 3, 1)}));
  EXPECT_EQ(t.recordsOf("edges.dbf"),
            (std::vector<std::string>{arcRecordOf("1 2 1", 1), arcRecordOf("1 1 2", 3)}));
}

// The loop reads the slices while their number does not exceed the answer.
TEST_F(Load, NumberOfSlicesRead) {
  const std::vector<std::pair<double, std::size_t>> answers{{0, 0}, {-1, 0}, {0.5, 0}, {1, 1}, {2.5, 2}, {3, 3}};
  for (const auto& [var1, slices] : answers) {
    SCOPED_TRACE(var1);
    loadtest::LoadTables fresh;
    for (int n = 1; n <= 4; ++n)
      fresh.dir.write("kesp" + std::to_string(n) + ".net", "*Vertices 1\n1 \"a\" 0.1 0.2 0.5\n");
    merger::load(fresh.rt, Value(var1));
    EXPECT_TRUE(fresh.alerts.alerts.empty());
    auto records = fresh.recordsOf("vertices.dbf");
    ASSERT_EQ(records.size(), slices);
    for (std::size_t n = 0; n < slices; ++n) EXPECT_EQ(records[n], vertexRecordOf("1 \"a\" 0.1 0.2 0.5", n + 1, 1));
  }
}

// A logical answer counts as 1 or 0; an undefined one fails the first loop condition
// (201, then 202) and, both ignored, reads nothing.
TEST_F(Load, LogicalAndUndefinedAnswers) {
  t.dir.write("kesp1.net", "*Vertices 1\n1 \"a\" 0.1 0.2 0.5\n");
  merger::load(t.rt, Value(true));
  EXPECT_EQ(t.recordsOf("vertices.dbf").size(), 1u);

  loadtest::LoadTables fresh;
  fresh.dir.write("kesp1.net", "*Vertices 1\n1 \"a\" 0.1 0.2 0.5\n");
  merger::load(fresh.rt, Value());
  ASSERT_EQ(fresh.alerts.alerts.size(), 2u);
  EXPECT_EQ(fresh.alerts.alerts[0].back(), "in less than or equal '<=' operation");
  EXPECT_EQ(fresh.alerts.alerts[1].back(), "expected logical for condition");
  EXPECT_TRUE(fresh.recordsOf("vertices.dbf").empty());
}

// Debug in an alert of the load shows its working variables.
TEST_F(Load, AlertShowsTheWorkingVariables) {
  struct Recorder : platform::AlertHandler {
    void alert(const std::vector<std::string>&, const platform::Diagnostics& d) override { seen.push_back(d); }
    std::vector<platform::Diagnostics> seen;
  } recorder;
  t.rt.errors.setHandler(&recorder);
  run(1);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].callstack.back(), "load");
  EXPECT_NE(recorder.seen[0].variables.find("v1 = 'kesp1.net'"), std::string::npos) << recorder.seen[0].variables;
  EXPECT_NE(recorder.seen[0].variables.find("c1 = 1"), std::string::npos);
}

}  // namespace
