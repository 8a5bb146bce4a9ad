// The network writer: the line layouts byte for byte, and the whole temporary file from
// tables as the label merge leaves them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merger/network_writer.h"
#include "merger/output_copy.h"
#include "merger/phases.h"
#include "platform/table_writer.h"
#include "support/merge_fixture.h"
#include "support/network_text.h"
#include "support/run.h"

namespace {

using merger::ArcRecord;
using merger::VertexRecord;
using testsupport::ArcRow;
using testsupport::linesAfterFeeds;
using testsupport::VertexRow;

// n blanks, so that the runs of blanks in expected lines can be counted.
std::string B(std::size_t n) { return std::string(n, ' '); }

// A field as stored: the value blank-padded to the width.
std::string padded(std::string value, std::size_t width) {
  // resize both pads and cuts, e.g. padded("ab", 4) gives "ab  " and padded("abcdef", 4) gives
  // "abcd".
  value.resize(width, ' ');
  return value;
}

// Fields are listed in the order VertexRecord takes them.
struct Vertex {
  std::string vertexnr, vertex, xpos, ypos, zval, time;
};

// The vertex line of a record whose fields are stored at their widths.
std::string vertexLineOf(const Vertex& v) {
  // Passes every field already padded to the widths used here (6, 80, 6, 6, 6, 200), so the writer
  // does its own trimming.
  const std::string nr = padded(v.vertexnr, 6), label = padded(v.vertex, 80), x = padded(v.xpos, 6),
                    y = padded(v.ypos, 6), z = padded(v.zval, 6), time = padded(v.time, 200);
  return merger::vertexLine(VertexRecord{nr, label, x, y, z, time});
}

std::string arcLineOf(const std::string& begin, const std::string& end, const std::string& cos,
                      const std::string& time) {
  // Arc fields are padded to 6, 6, 12 and 200.
  const std::string b = padded(begin, 6), e = padded(end, 6), c = padded(cos, 12), t = padded(time, 200);
  return merger::arcLine(ArcRecord{b, e, c, t});
}

TEST(NetworkWriterLines, VertexLinesKeepFieldBlanksAndFollowTheNumber) {
  struct Case {
    const char* name;
    Vertex vertex;
    std::string expected;
  };
  // Six blanks, the trimmed number, one blank, then the quoted label trimmed only on the right.
  // Each coordinate takes its 6-wide field plus 4 blanks after six leading blanks, and the time
  // list follows trimmed. For example, "0.5" gets 7 blanks after it, and an empty y adds 10 more,
  // giving the run of 17.
  const std::vector<Case> cases = {
      {"short and empty coordinates keep their fill; a label's leading blank stays",
       {"12", " d e", "0.5", "", "0.25", "[1,1]"},
       "      12 \" d e\"" + B(6) + "0.5" + B(17) + "0.25" + B(6) + "[1,1]"},
      {"worked example, vertex b",
       {"2", "b", "0.3000", "0.4000", "0.5000", "[1,2]"},
       "      2 \"b\"" + B(6) + "0.3000" + B(4) + "0.4000" + B(4) + "0.5000" + B(4) + "[1,2]"},
      {"empty label: two adjacent quotes",
       {"1", "", "0.1000", "0.2000", "0.5000", "[1]"},
       "      1 \"\"" + B(6) + "0.1000" + B(4) + "0.2000" + B(4) + "0.5000" + B(4) + "[1]"},
      {"a time list cut to 200 characters is written as stored, without its bracket",
       {"1", "a", "0.1", "0.2", "0.5", "[" + std::string(199, '1')},
       "      1 \"a\"" + B(6) + "0.1" + B(7) + "0.2" + B(7) + "0.5" + B(7) + "[" + std::string(199, '1')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vertexLineOf(c.vertex), c.expected);
  }
  // 8 (number) + 1 + 6 (quoted label) + 6 + 30 (three coordinates at 10 each) + 5 (list) = 56.
  EXPECT_EQ(vertexLineOf(cases[0].vertex).size(), 56u);

  // Vertex 10's label begins one column right of vertex 9's; the rest keeps its distance.
  const std::string nine = vertexLineOf({"9", "v", "1", "2", "3", "[1]"});
  const std::string ten = vertexLineOf({"10", "v", "1", "2", "3", "[1]"});
  // The number is not right-aligned, so a second digit pushes the label one column right.
  EXPECT_EQ(ten.find('"'), nine.find('"') + 1);
  EXPECT_EQ(ten.substr(0, 8), "      10");
  EXPECT_EQ(ten.substr(ten.find('"')), nine.substr(nine.find('"')));

  // The longest line: six digits, an 80-character label and a 200-character time list.
  EXPECT_EQ(vertexLineOf({"999999", std::string(80, 'L'), "1", "2", "3", std::string(200, 'T')}).size(), 331u);
}

TEST(NetworkWriterLines, ArcLinesStandInFixedColumns) {
  struct Case {
    const char* name;
    std::string begin, end, cos, time, expected;
  };
  // An arc line is 3 blanks, begin at 6, 3 blanks, end at 6, one blank, the value at 12, 3 blanks,
  // then the trimmed time in brackets. For example, "x" as end plus an empty value gives x + 5 + 1
  // + 12 + 3 = 21 blanks.
  const std::vector<Case> cases = {
      {"unmatched end", "12", "x", "0.25", "3", B(3) + "12" + B(7) + "x" + B(6) + "0.25" + B(11) + "[3]"},
      {"worked example", "1", "2", "1", "1", B(3) + "1" + B(8) + "2" + B(6) + "1" + B(14) + "[1]"},
      {"a twelve-character value", "1", "2", "123456789012", "1",
       B(3) + "1" + B(8) + "2" + B(6) + "123456789012" + B(3) + "[1]"},
      {"an empty value", "1", "x", "", "2", B(3) + "1" + B(8) + "x" + B(21) + "[2]"},
      {"a longer time-slice number", "x", "x", "1", "70", B(3) + "x" + B(8) + "x" + B(6) + "1" + B(14) + "[70]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(arcLineOf(c.begin, c.end, c.cos, c.time), c.expected);
  }
  // 34 fixed columns plus "[3]" give 37; 34 plus 202 give 236.
  EXPECT_EQ(arcLineOf("12", "x", "0.25", "3").size(), 37u);
  EXPECT_EQ(arcLineOf("1", "2", "3", std::string(200, '9')).size(), 236u);
}

TEST(NetworkWriterLines, VerticesHeader) {
  // The number follows eight blanks and is not padded, so the line grows with its digits.
  EXPECT_EQ(merger::verticesHeader(0), "*Vertices        0");
  EXPECT_EQ(merger::verticesHeader(3), "*Vertices        3");
  EXPECT_EQ(merger::verticesHeader(1234), "*Vertices        1234");
}

// Keeps what the screen is shown; the console base class makes the alternate file.
class RecordingConsole : public platform::Console {
 public:
  using Console::Console;
  // Nothing is drawn or asked, so the writer can run without a screen.
  void clearScreen() override {}
  void clearRowFrom(int, int) override {}
  std::string readLine(std::string_view) override { return {}; }
  void finish() override {}
  void alert(const std::vector<std::string>&, const platform::Diagnostics&) override {}
  std::vector<std::string> shown;

 protected:
  // Every line the writer sends to the screen is kept, in order.
  void showLine(std::string_view text) override { shown.emplace_back(text); }
};

// Tables as the label merge leaves them, in a fresh current folder.
class NetworkWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.errors.setHandler(&alerts);
    // The runtime owns the console, and `screen` keeps a plain pointer to it, valid while `rt`
    // holds it.
    auto console = std::make_unique<RecordingConsole>(rt.errors);
    screen = console.get();
    rt.console = std::move(console);
  }

  // vertices.dbf and edges2.dbf with these records, closed, then the writer.
  void write(const std::vector<VertexRow>& vertices, const std::vector<ArcRow>& arcs) {
    testsupport::writeLoadedTables(rt, vertices, arcs);
    // edges2.dbf is made as a copy of edges.dbf, since the writer reads arcs from edges2.dbf as
    // the label merge leaves it.
    platform::copyTableFile(rt.folder, "edges.dbf", "edges2.dbf", rt.errors);
    merger::networkWriter(rt);
  }

  testsupport::TempDir dir;
  testsupport::CurrentDir here{dir.path()};
  testsupport::RecordingAlerts alerts;
  // Declared after the folder members, so the runtime is destroyed before the current folder is
  // restored and removed.
  platform::Runtime rt;
  RecordingConsole* screen = nullptr;
};

// Builds a vertex as the merge stores it, with a bracketed time list.
VertexRow merged(std::string nr, std::string label, std::string x, std::string y, std::string z,
                 std::string time) {
  VertexRow v;
  v.vertexnr = std::move(nr);
  v.vertex = std::move(label);
  v.xpos = std::move(x);
  v.ypos = std::move(y);
  v.zval = std::move(z);
  v.time = std::move(time);
  return v;
}

TEST_F(NetworkWriter, WorkedExampleGivesSevenLinesAnd256Bytes) {
  write({merged("1", "a", "0.1000", "0.2000", "0.5000", "[1]"),
         merged("2", "b", "0.3000", "0.4000", "0.5000", "[1,2]"),
         merged("3", "c", "0.8000", "0.9000", "0.5000", "[2]")},
        {{"1", "2", "1", "1"}, {"2", "3", "1", "2"}});

  const std::vector<std::string>& lines = testsupport::kTwoSliceNetwork;
  const std::string temporary = dir.read("pajek.txt");
  // The temporary file puts a line feed before each line rather than after it.
  EXPECT_EQ(temporary, linesAfterFeeds(lines));
  EXPECT_EQ(temporary.size(), 256u);
  EXPECT_EQ(screen->shown, lines);
  EXPECT_TRUE(dir.exists("vertex.idx"));
  // After the writer, the console no longer has an alternate file set.
  EXPECT_FALSE(rt.console->alternateSet());
  EXPECT_TRUE(alerts.alerts.empty());

  merger::outputCopy(rt);
  // The output copy drops that leading line feed, going from 256 to 255 bytes, and removes
  // pajek.txt.
  EXPECT_EQ(dir.read("pajek.net"), temporary.substr(1));
  EXPECT_EQ(dir.read("pajek.net").size(), 255u);
  EXPECT_FALSE(dir.exists("pajek.txt"));
}

TEST_F(NetworkWriter, EmptyTablesGiveTheSmallestFile) {
  dir.write("pajek.txt", std::string(300, 'o'));  // an older file is emptied first
  write({}, {});
  // With no records the file holds only the two headers, and nothing follows "*Arcs".
  EXPECT_EQ(dir.read("pajek.txt"), "\n*Vertices        0\n*Arcs");
}

TEST_F(NetworkWriter, VerticesComeInNumericOrderOfTheirNumbers) {
  // Stored out of order, and past 9 so that text order ("10" < "2") would be wrong.
  std::vector<VertexRow> vertices;
  for (int nr : {2, 11, 1, 10, 3, 9, 4, 8, 5, 7, 6, 12})
    vertices.push_back(merged(std::to_string(nr), "v" + std::to_string(nr), "0.1", "0.2", "0.5", "[1]"));
  // Arcs are not sorted, unlike vertices.
  write(vertices, {{"12", "x", "0.25", "3"}, {"1", "2", "1", "1"}});

  std::vector<std::string> expected = {"*Vertices        12"};
  for (int nr = 1; nr <= 12; ++nr) {
    std::string n = std::to_string(nr);
    expected.push_back(B(6) + n + " \"v" + n + "\"" + B(6) + "0.1" + B(7) + "0.2" + B(7) + "0.5" + B(7) + "[1]");
  }
  expected.push_back("*Arcs");
  expected.push_back(B(3) + "12" + B(7) + "x" + B(6) + "0.25" + B(11) + "[3]");  // record order
  expected.push_back(B(3) + "1" + B(8) + "2" + B(6) + "1" + B(14) + "[1]");
  EXPECT_EQ(screen->shown, expected);
  EXPECT_EQ(dir.read("pajek.txt"), linesAfterFeeds(expected));
}

TEST_F(NetworkWriter, ArcsWithoutVertices) {
  write({}, {{"x", "x", "1", "1"}, {"x", "x", "2", "2"}});
  EXPECT_EQ(dir.read("pajek.txt"), linesAfterFeeds({"*Vertices        0", "*Arcs",
                                                    B(3) + "x" + B(8) + "x" + B(6) + "1" + B(14) + "[1]",
                                                    B(3) + "x" + B(8) + "x" + B(6) + "2" + B(14) + "[2]"}));
}

TEST_F(NetworkWriter, TemporaryFileThatCannotBeCreatedLeavesTheScreenOnly) {
  // A folder with the file's name makes the open fail.
  std::filesystem::create_directory(dir / "pajek.txt");
  write({merged("1", "a", "0.1", "0.2", "0.5", "[1]")}, {});

  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0][1], "file open error");
  EXPECT_EQ(alerts.alerts[0][2], "file 'pajek.txt'");
  // The screen still gets the header, the one vertex line and "*Arcs".
  EXPECT_EQ(screen->shown.size(), 3u);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "pajek.txt"));
}

}  // namespace
