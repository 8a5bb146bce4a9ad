// Merge preparation and label merge on small tables, checked on the files they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "merger/phases.h"
#include "platform/text.h"
#include "support/merge_fixture.h"
#include "support/run.h"

namespace {

using namespace testsupport;

// Turns rows into stored record bytes in row order, so expected tables can be compared with what
// `tableRecords` reads back or passed to `tableImage`.
std::vector<std::string> vertexRecords(const std::vector<VertexRow>& rows) {
  std::vector<std::string> records;
  for (const auto& r : rows) records.push_back(vertexRecord(r));
  return records;
}

std::vector<std::string> arcRecords(const std::vector<ArcRow>& rows) {
  std::vector<std::string> records;
  for (const auto& r : rows) records.push_back(arcRecord(r));
  return records;
}

// The time-slice numbers from..to joined by commas.
std::string slices(int from, int to) {
  // The separator goes in only once the list holds a number, so slices(2, 4) gives "2,3,4",
  // slices(5, 5) gives "5", and from > to gives an empty string.
  std::string list;
  for (int n = from; n <= to; ++n) list += (list.empty() ? "" : ",") + std::to_string(n);
  return list;
}

class MergeTest : public ::testing::Test {
 protected:
  // Alerts go to the recorder, so a test can check that none were raised, or which ones were.
  MergeTest() { rt.errors.setHandler(&alerts); }

  // The bytes of vertices.dbf are kept before preparation runs, so tests can check that vert2.dbf
  // equals the vertex table as it was loaded; the tables stay open and positioned as preparation
  // leaves them.
  void prepare(const std::vector<VertexRow>& vertices, const std::vector<ArcRow>& arcs) {
    writeLoadedTables(rt, vertices, arcs);
    loadedVertices = dir.read("vertices.dbf");
    merger::mergePreparation(rt);
  }

  // Every table is closed before the test reads the files it left.
  void merge(const std::vector<VertexRow>& vertices, const std::vector<ArcRow>& arcs) {
    prepare(vertices, arcs);
    merger::labelMerge(rt);
    rt.areas.closeAll();
  }

  // Members are built in declaration order and destroyed in reverse: the folder exists before it
  // becomes current, and the runtime closes its tables before the folder is left and removed.
  TempDir dir;
  CurrentDir inDir{dir.path()};
  RecordingAlerts alerts;
  platform::Runtime rt;
  std::string loadedVertices;
};

// The run with two files: a and b with an arc 1 to 2, then b and c with an arc 1 to 2.
TEST_F(MergeTest, TwoFileRunLeavesTheseFiles) {
  // Label b stands in both slices: record 2 of slice 1 and record 1 of slice 2.
  const std::vector<VertexRow> loaded{{"1", "a", "1", "0.1"}, {"2", "b", "1", "0.2"},
                                      {"1", "b", "2", "0.3"}, {"2", "c", "2", "0.4"}};
  const std::vector<ArcRow> arcs{{"1", "2", "1", "1"}, {"1", "2", "1", "2"}};
  merge(loaded, arcs);

  // Packed after the merge: a new header (change counter 1), first occurrences in record order.
  const auto vertices = dir.read("vertices.dbf");
  // b's time list gathers both slices while its xpos stays 0.2 from its first record; c, first
  // seen in slice 2, takes number 3 and keeps its own 0.4.
  EXPECT_EQ(vertices, tableImage(verticesLayout(),
                                 vertexRecords({{"1", "a", "[1]", "0.1"},
                                                {"2", "b", "[1,2]", "0.2"},
                                                {"3", "c", "[2]", "0.4"}}),
                                 1, vertices));
  const auto edges = dir.read("edges.dbf");
  // edges.dbf keeps the loaded arcs unchanged.
  EXPECT_EQ(edges, tableImage(edgesLayout(), arcRecords(arcs), 1, edges));
  // edges2: 1 (copy) + 2 x 2 writes of the "x" passes + 2 writes of the merge: the walk
  // changes each arc's begin and then, going to the record it stands on, its end, and
  // writes the record once when it leaves it (record 1 for the arc of slice 2, record 2
  // at the close).
  const auto edges2 = dir.read("edges2.dbf");
  // The slice-2 arc "1 2" runs from b to c there, so it becomes 2 to 3; the slice-1 arc a to b
  // stays 1 to 2.
  EXPECT_EQ(edges2, tableImage(edgesLayout(),
                               arcRecords({{"1", "2", "1", "1"}, {"2", "3", "1", "2"}}), 7, edges2));
  EXPECT_EQ(dir.read("vert2.dbf"), loadedVertices);
  EXPECT_TRUE(dir.exists("vertex.idx"));
  EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(MergeTest, PreparationDropsArcsWithoutAUsableBegin) {
  const std::vector<ArcRow> loaded{{"1", "2", "a", "1"},      {"2", "", "b", "1"},
                                   {"\t1", "2", "c", "1"},    {"*Edges", "1", "d", "1"},
                                   {"", "1", "e", "1"},       {" \t1", "2", "f", "1"},
                                   {"\xC3\xA9", "1", "g", "1"}};
  prepare({{"1", "a", "1"}}, loaded);
  // Preparation leaves area 3 selected and positioned on its first record.
  EXPECT_EQ(rt.areas.selected(), 3);
  EXPECT_EQ(rt.areas.recNo(), 1u);
  rt.areas.closeAll();

  // A blank begin goes, and so does one whose first byte is below a blank; a blank
  // before the TAB keeps the arc, and so does a first byte from 0x80 up.
  const std::vector<ArcRow> kept{loaded[0], loaded[1], loaded[3], loaded[5], loaded[6]};
  const auto edges = dir.read("edges.dbf");
  EXPECT_EQ(edges, tableImage(edgesLayout(), arcRecords(kept), 1, edges));
  std::vector<ArcRow> unmatched = kept;
  // With no label merge run, every kept arc holds "x" at both ends from the "x" passes.
  for (auto& a : unmatched) a.begin = a.end = "x";
  const auto edges2 = dir.read("edges2.dbf");
  // The change counter is 1 for the copy plus two writes for each of the five kept arcs: 1 + 2 x 5
  // = 11.
  EXPECT_EQ(edges2, tableImage(edgesLayout(), arcRecords(unmatched), 1 + 2 * 5, edges2));
  EXPECT_EQ(dir.read("vert2.dbf"), loadedVertices);
}

TEST_F(MergeTest, TabLedBeginRenumbersTheLaterArcs) {
  std::vector<ArcRow> loaded;
  // The begin text doubles as the value, so each arc can be identified after renumbering.
  for (const char* begin : {"1", "2", "\t3", "1", "2"}) loaded.push_back({begin, "2", begin, "1"});
  merge({{"1", "a", "1"}, {"2", "b", "1"}}, loaded);
  // The TAB-led third arc is dropped, so only four of the five arcs remain.
  const auto edges2 = tableRecords(dir.read("edges2.dbf"));
  ASSERT_EQ(edges2.size(), 4u);
  EXPECT_EQ(edges2[2], arcRecord({"1", "2", "1", "1"}));  // loaded as record 4
  // edges.dbf drops the same arc, so its third record is also loaded record 4.
  EXPECT_EQ(tableRecords(dir.read("edges.dbf"))[2], arcRecord(loaded[3]));
}

TEST_F(MergeTest, LabelIndexOrdersByBytesThenRecordNumber) {
  // Records 1, 7 and 8 carry "a", "a " and "a"; with the stored field blank-padded they have the
  // same label.
  prepare({{"1", "a", "1"}, {"2", "B", "1"}, {"3", "b", "1"}, {"4", "10", "1"},
           {"5", "9", "1"}, {"6", " a", "1"}, {"1", "a ", "2"}, {"2", "a", "2"}},
          {});
  std::vector<std::string> walk;
  // Walks the selected area as preparation leaves it, with no arcs loaded, and trims only the
  // trailing padding for display.
  for (auto& db = rt.areas; !db.eof(); db.skip())
    walk.push_back(std::string(platform::text::rtrim(db.field("vertex"))) + "#" +
                   std::to_string(db.recNo()));
  // Byte order puts the blank of " a" first, then "10" before "9" as text, then uppercase before
  // lowercase; equal labels keep record order 1, 7, 8.
  EXPECT_EQ(walk, (std::vector<std::string>{" a#6", "10#4", "9#5", "B#2", "a#1", "a#7", "a#8",
                                            "b#3"}));
}

struct MergeCase {
  const char* name;
  std::vector<VertexRow> loaded;
  std::vector<ArcRow> arcs;
  std::vector<VertexRow> merged;    // vertices.dbf, record order
  std::vector<ArcRow> renumbered;   // edges2.dbf
};

// Names each case by its `name` in failure messages.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeCases : public MergeTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeCases, LeavesMergedVerticesAndRenumberedArcs) {
  const MergeCase& c = GetParam();
  merge(c.loaded, c.arcs);
  EXPECT_EQ(tableRecords(dir.read("vertices.dbf")), vertexRecords(c.merged));
  EXPECT_EQ(tableRecords(dir.read("edges2.dbf")), arcRecords(c.renumbered));
  // The label merge never changes edges.dbf; only edges2.dbf is renumbered.
  EXPECT_EQ(tableRecords(dir.read("edges.dbf")), arcRecords(c.arcs));
  EXPECT_TRUE(alerts.alerts.empty());
}

// Labels v01 to v09 and v10 to v12 fill slice 1, and vertex 1 of slice 2 is labelled v05 again, so
// v05's list becomes [1,2] and that vertex merges into number 5.
std::vector<VertexRow> twelveVertices() {
  std::vector<VertexRow> rows;
  for (int n = 1; n <= 12; ++n) rows.push_back({std::to_string(n), (n < 10 ? "v0" : "v") + std::to_string(n), "1"});
  rows.push_back({"1", "v05", "2"});
  return rows;
}

// In "EndPointsMatchOnlyTheExactNumberOfTheirOwnSlice", "01", "1.0", "+1" and " 1" all become x,
// while "1 " still matches vertex 1. The slice-2 arc "1 2" begins at v05, numbered 5, but slice 2
// has no vertex 2, so its end becomes x. In "TimeListsAscendAndLoopsKeepOneNumber", k appears
// twice in slice 1 and gets [1,1,2], and the slice-3 loop 1 to 1 on m becomes 2 to 2.
const MergeCase kCases[] = {
    {"LabelTwiceInOneSlice",
     {{"1", "p", "1", "0.1"}, {"2", "q", "1"}, {"3", "p", "1", "0.3"}},
     {{"1", "3", "1", "1"}, {"2", "3", "1", "1"}},
     {{"1", "p", "[1,1]", "0.1"}, {"2", "q", "[1]"}},
     {{"1", "1", "1", "1"}, {"2", "1", "1", "1"}}},
    {"EndPointsThatMatchNothing",
     {{"1", "a", "1"}, {"2", "b", "1"}},
     {{"1", "2", "1", "1"}, {"2", "5", "1", "1"}, {"01", "2", "1", "1"}},
     {{"1", "a", "[1]"}, {"2", "b", "[1]"}},
     {{"1", "2", "1", "1"}, {"2", "x", "1", "1"}, {"x", "2", "1", "1"}}},
    {"NumbersFollowByteOrderOfLabels",
     {{"1", "a", "1"}, {"2", "B", "1"}, {"3", "b", "1"}, {"4", "10", "1"}, {"5", "9", "1"}, {"6", " a", "1"}},
     {{"1", "6", "1", "1"}, {"4", "5", "1", "1"}, {"2", "3", "1", "1"}},
     {{"5", "a", "[1]"}, {"4", "B", "[1]"}, {"6", "b", "[1]"}, {"2", "10", "[1]"}, {"3", "9", "[1]"}, {"1", " a", "[1]"}},
     {{"5", "1", "1", "1"}, {"2", "3", "1", "1"}, {"4", "6", "1", "1"}}},
    {"TrailingBlankMakesNoNewLabel",
     {{"1", "a", "1", "0.1"}, {"1", "a ", "2", "0.2"}, {"2", " a", "2"}},
     {{"1", "2", "1", "2"}},
     {{"2", "a", "[1,2]", "0.1"}, {"1", " a", "[2]"}},
     {{"2", "1", "1", "2"}}},
    {"AllBlankLabelIsOneGroup",
     {{"1", "", "1"}, {"2", "b", "1"}, {"1", "", "2"}},
     {{"1", "2", "1", "1"}, {"1", "1", "1", "2"}},
     {{"1", "", "[1,2]"}, {"2", "b", "[1]"}},
     {{"1", "2", "1", "1"}, {"1", "1", "1", "2"}}},
    {"EndPointsMatchOnlyTheExactNumberOfTheirOwnSlice",
     twelveVertices(),
     {{"01", "12", "1", "1"}, {"1.0", "1", "1", "1"}, {"+1", "2", "1", "1"}, {"1", "12", "1", "1"},
      {" 1", "1 ", "1", "1"}, {"1", "2", "1", "2"}},
     {{"1", "v01", "[1]"}, {"2", "v02", "[1]"}, {"3", "v03", "[1]"}, {"4", "v04", "[1]"},
      {"5", "v05", "[1,2]"}, {"6", "v06", "[1]"}, {"7", "v07", "[1]"}, {"8", "v08", "[1]"},
      {"9", "v09", "[1]"}, {"10", "v10", "[1]"}, {"11", "v11", "[1]"}, {"12", "v12", "[1]"}},
     {{"x", "12", "1", "1"}, {"x", "1", "1", "1"}, {"x", "2", "1", "1"}, {"1", "12", "1", "1"},
      {"x", "1", "1", "1"}, {"5", "x", "1", "2"}}},
    {"TimeListsAscendAndLoopsKeepOneNumber",
     {{"1", "k", "1", "0.1"}, {"2", "m", "1", "0.2"}, {"3", "k", "1", "0.3"}, {"1", "k", "2", "0.4"}, {"1", "m", "3", "0.5"}},
     {{"1", "3", "1", "1"}, {"2", "1", "1", "1"}, {"1", "1", "1", "3"}},
     {{"1", "k", "[1,1,2]", "0.1"}, {"2", "m", "[1,3]", "0.2"}},
     {{"1", "1", "1", "1"}, {"2", "1", "1", "1"}, {"2", "2", "1", "3"}}},
    {"NoVertices", {}, {{"1", "2", "1", "1"}}, {}, {{"x", "x", "1", "1"}}},
    {"NoArcs", {{"1", "a", "1"}, {"1", "a", "2"}}, {}, {{"1", "a", "[1,2]"}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Merge, MergeCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A label in slices 1 to 70 has a time list of 202 characters: one alert, ignored, and
// the first 200 characters stored; slices 2 to 70 give exactly 200, stored whole.
TEST_F(MergeTest, TimeListLongerThanItsFieldIsCutAfterTheAlert) {
  std::vector<VertexRow> loaded;
  // L stands in slices 1 to 70 and M in slices 2 to 70, each as that slice's vertex 1 or 2.
  for (int n = 1; n <= 70; ++n) {
    loaded.push_back({"1", "L", std::to_string(n)});
    if (n > 1) loaded.push_back({"2", "M", std::to_string(n)});
  }
  merge(loaded, {{"1", "2", "1", "70"}});

  const std::string full = "[" + slices(1, 70) + "]";
  // Nine one-digit and 61 two-digit numbers give 131 characters, plus 69 commas and 2 brackets:
  // 202.
  ASSERT_EQ(full.size(), 202u);
  ASSERT_EQ(alerts.alerts.size(), 1u);
  const auto& message = alerts.alerts[0];
  // The alert shows the first 20 characters of the list followed by "...", then both lengths.
  EXPECT_NE(std::find(message.begin(), message.end(), "'" + full.substr(0, 20) + "...' trimmed lenght=202 > C200.0 field"),
            message.end());

  const auto records = tableRecords(dir.read("vertices.dbf"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], vertexRecord({"1", "L", full.substr(0, 200)}));
  // The cut keeps the first 200 characters, so the list ends inside "70" and loses "0]".
  EXPECT_EQ(full.substr(0, 200).substr(196), "69,7");
  EXPECT_EQ(records[1], vertexRecord({"2", "M", "[" + slices(2, 70) + "]"}));
  // Eight one-digit and 61 two-digit numbers give 130 characters, plus 68 commas and 2 brackets:
  // exactly 200.
  EXPECT_EQ(("[" + slices(2, 70) + "]").size(), 200u);
  // In slice 70, vertex 1 is L and vertex 2 is M, which are merged as 1 and 2, so the arc keeps 1
  // to 2.
  EXPECT_EQ(tableRecords(dir.read("edges2.dbf")), arcRecords({{"1", "2", "1", "70"}}));
}

}  // namespace
