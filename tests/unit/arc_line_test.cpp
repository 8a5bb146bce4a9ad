// The arc-line parser and the arcs section: the working values of each example line,
// the records in edges.dbf, overflow reports, and the skipped header.
#include "merger/arc_line.h"

#include <gtest/gtest.h>

#include "load_fixture.h"

namespace {

using loadtest::field200;
using merger::ArcLine;

// One example line: the working values the parser must give and the overflow details, in order,
// expected when those values are stored; an empty tooLong means every value fits.
struct Example {
  int number;
  std::string line;
  ArcLine values;  // vbegin, vend, vcos
  std::vector<std::string> tooLong = {};
};

// A 200-character line without a blank: example 15 expects all of it in vcos and an overflow
// detail showing only its first 20 characters.
const std::string kTwoHundredX(200, 'x');

// Built once on first use and shared by every test below, which index it in the same order.
const std::vector<Example>& examples() {
  static const std::vector<Example> table{
      {1, "1 2 1", {"1", "2", "1"}},
      {2, "   1     2     0.5", {"1", "2", "0.5"}},
      {3, "1 2", {"1", "2", ""}},
      {4, "5", {"5", "", ""}},
      {5, "1 2 1 c Blue", {"1", "2", "1 c Blue"}},
      {6, "1 2 0.5   c  Blue", {"1", "2", "0.5   c  Blue"}, {"'0.5   c  Blue...' trimmed lenght=13 > C12.0 field"}},
      {7, "1\t2\t1", {"1\t2\t1", "", ""}},
      {8, "12\t34\t0.5", {"12\t34\t0.5", "", ""}, {"'12\t34\t0.5...' trimmed lenght=9 > C6.0 field"}},
      {9, "*Edges", {"*Edges", "", ""}},
      {10, "*Arcs", {"*Arcs", "", ""}},
      {11, "1 2 -1.234567e-05", {"1", "2", "-1.234567e-05"}, {"'-1.234567e-05...' trimmed lenght=13 > C12.0 field"}},
      {12, "1234567 2 1", {"1234567", "2", "1"}, {"'1234567...' trimmed lenght=7 > C6.0 field"}},
      {13, "  \t1 2 1", {"\t1", "2", "1"}},
      {14, "1 2\t1", {"1", "2\t1", ""}},
      {15, kTwoHundredX, {"", "", kTwoHundredX}, {"'" + std::string(20, 'x') + "...' trimmed lenght=200 > C12.0 field"}},
  };
  return table;
}

std::string describe(const Example& e) { return "example " + std::to_string(e.number); }

// All three working values of each example are compared; SCOPED_TRACE names the example in any
// failure.
TEST(ArcLineParse, WorkingValuesOfTheExamples) {
  for (const auto& e : examples()) {
    SCOPED_TRACE(describe(e));
    ArcLine a = merger::parseArcLine(field200(e.line));
    EXPECT_EQ(a.vbegin, e.values.vbegin);
    EXPECT_EQ(a.vend, e.values.vend);
    EXPECT_EQ(a.vcos, e.values.vcos);
  }
}

// Each example as an arc of time slice 2, down to the bytes stored in edges.dbf; the
// overflows are reported in line order and, within a line, in field order.
TEST(ArcLineRecord, ExamplesStoredInEdgesDbf) {
  loadtest::LoadTables t;
  std::vector<std::string> expectedRecords;
  std::vector<std::string> expectedOverflows;
  for (const auto& e : examples()) {
    // All examples are written into the same edges.dbf, each as an arc of time slice 2.
    merger::writeArcRecord(t.rt.areas, merger::parseArcLine(field200(e.line)), 2);
    // The expected record is built from the parser's values with time "2", through the same field
    // layout the fixture uses for edges.dbf.
    expectedRecords.push_back(testsupport::arcRecord({e.values.vbegin, e.values.vend, e.values.vcos, "2"}));
    for (const auto& d : e.tooLong) expectedOverflows.push_back(d);
  }
  // Writing an arc leaves the edges work area selected.
  EXPECT_EQ(t.rt.areas.selected(), merger::kEdgesArea);
  // The overflow details of every example are expected together, in the order the examples were
  // written.
  EXPECT_EQ(loadtest::overflowDetails(t.alerts), expectedOverflows);

  auto records = t.recordsOf("edges.dbf");
  // One record per example: a line whose values overflow is still stored, not dropped.
  ASSERT_EQ(records.size(), examples().size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(describe(examples()[i]));
    EXPECT_EQ(records[i], expectedRecords[i]);
  }
}

TEST(ArcLineRecord, OverflowsOfOneLineInFieldOrder) {
  loadtest::LoadTables t;
  // All three values of this line overflow their fields.
  merger::writeArcRecord(t.rt.areas, merger::parseArcLine(field200("1234567 7654321 0.1234567890123")), 1);
  EXPECT_EQ(loadtest::overflowDetails(t.alerts),
            (std::vector<std::string>{"'1234567...' trimmed lenght=7 > C6.0 field",
                                      "'7654321...' trimmed lenght=7 > C6.0 field",
                                      "'0.1234567890123...' trimmed lenght=15 > C12.0 field"}));
  auto records = t.recordsOf("edges.dbf");
  ASSERT_EQ(records.size(), 1u);
  // The stored values are cut to their field widths: "1234567" becomes "123456" and the
  // 15-character "0.1234567890123" becomes the 12-character "0.1234567890".
  EXPECT_EQ(records[0], testsupport::arcRecord({"123456", "765432", "0.1234567890", "1"}));
}

class ArcsSection : public ::testing::Test {
 protected:
  void fillLines(const std::vector<std::string>& texts) {
    auto& db = t.rt.areas;
    for (const auto& text : texts) {
      // Each text becomes a new record whose line field holds it, in the selected work area.
      db.append();
      db.replace("line", text);
    }
    // Leaves the read position on the first line, where arcsSection starts.
    db.goTop();
  }
  loadtest::LoadTables t;
};

// The first line is skipped whatever it says; a later section header becomes an arc.
TEST_F(ArcsSection, SkipsTheHeaderAndKeepsLaterSectionLines) {
  fillLines({"*Arcs", "1 2 1", "*Edges", "2 1 1"});
  // The arcs are stored with time 5, the value of c1 before arcsSection raises it to 6.
  long long c1 = 5;
  merger::arcsSection(t.rt.areas, c1);
  EXPECT_EQ(c1, 6);
  // arcsSection returns with the lines area selected and read to its end.
  EXPECT_EQ(t.rt.areas.selected(), merger::kLinesArea);
  EXPECT_TRUE(t.rt.areas.eof());
  EXPECT_EQ(t.recordsOf("edges.dbf"),
            (std::vector<std::string>{testsupport::arcRecord({"1", "2", "1", "5"}),
                                      testsupport::arcRecord({"*Edges", "", "", "5"}),
                                      testsupport::arcRecord({"2", "1", "1", "5"})}));
}

TEST_F(ArcsSection, AtTheEndOfLinesAddsNothingButRaisesC1) {
  fillLines({"1 \"a\" 0.1 0.2 0.5"});
  // Skipping past the only record puts lines at its end before arcsSection runs.
  t.rt.areas.skip();  // the vertex lines used up `lines`
  long long c1 = 1;
  // c1 is raised from 1 to 2 even though no arc is written.
  merger::arcsSection(t.rt.areas, c1);
  EXPECT_EQ(c1, 2);
  EXPECT_TRUE(t.rt.areas.eof());
  EXPECT_TRUE(t.recordsOf("edges.dbf").empty());
}

}  // namespace
