// The vertex-line parser: the working values of each example line and the record it
// leaves in vertices.dbf, overflow reports and their order.
#include "merger/vertex_line.h"

#include <gtest/gtest.h>

#include "load_fixture.h"

namespace {

using loadtest::field200;
using merger::VertexLine;

struct Example {
  int number;
  std::string line;
  VertexLine values;      // vvertex, vxpos, vypos, vzval, vxfac, vyfac
  long long c1 = 1, c2 = 1;
  std::vector<std::string> tooLong = {};  // the overflow details, in the order reported
};

const std::vector<Example>& examples() {
  static const std::vector<Example> table{
      {1, "1 \"a\" 0.1234 0.5678 0.5000", {"a", "0.1234", "0.5678", "0.5000", " ", " "}},
      {2, "    40 \"a\"      0.1234    0.5678    0.5000", {"a", "0.1234", "0.5678", "0.5000", " ", " "}, 3, 12},
      {3, "1 \"a\" 0.1234 0.5678 0.5000 x_fact 2 y_fact 3", {"a", "0.1234", "0.5678", "0.5000", "2", "3"}},
      {4, "1 \"a\" 0.1234 0.5678 0.5000 ic Red x_fact 1.5 y_fact 2 phi 90",
       {"a", "0.1234", "0.5678", "0.5000", "1.5", "2 phi 90"}},
      // A "0." inside the label no longer pulls x into the label.
      {5, "1 \"b0.7\" 0.1234 0.5678 0.5000", {"b0.7", "0.1234", "0.5678", "0.5000", " ", " "}},
      {6, "1 a 0.1234 0.5678 0.5000", {"", "0.1234", "0.5678", "0.5000", " ", " "}},
      // Coordinates that do not begin with "0." are read whole.
      {7, "1 \"a\" 1.0000 0.5678 0.5000", {"a", "1.0000", "0.5678", "0.5000", " ", " "}},
      {8, "1 \"a\" -0.2500 0.5000 0.7500", {"a", "-0.2500", "0.5000", "0.7500", " ", " "}, 1, 1,
       {"'-0.2500...' trimmed lenght=7 > C6.0 field"}},
      {9, "1 \"a\" 10.5 0.5678 0.5000", {"a", "10.5", "0.5678", "0.5000", " ", " "}},
      {10, "1\t\"a\"\t0.1234\t0.5678\t0.5000", {"a", "0.1234\t0.5678\t0.5000", "", "", " ", " "}, 1, 1,
       {"'0.1234\t0.5678\t0.5000...' trimmed lenght=20 > C6.0 field"}},
      {11, "1 \"a\" 0.12345 0.5678 0.5000", {"a", "0.12345", "0.5678", "0.5000", " ", " "}, 1, 1,
       {"'0.12345...' trimmed lenght=7 > C6.0 field"}},
      {12, "1 \"a\"", {"a", "", "", "", " ", " "}},
      {13, "1 \"a\" 0.1234 0.5678 0.5000 y_fact 3 x_fact 2", {"a", "0.1234", "0.5678", "0.5000", "3", "2"}},
      {14, "1 \"a\" 0.1234 0.5678 0.5000 x_fact 2 y_fact  3", {"a", "0.1234", "0.5678", "0.5000", "2", " 3"}},
      {15, "*Arcs", {"", "*Arcs", "", "", " ", " "}},
      {16, "1 \"a\" 0.1234 0.5678 0.5000 x_fact 2 y_fact 3 phi 180",
       {"a", "0.1234", "0.5678", "0.5000", "2", "3 phi 180"}, 1, 1,
       {"'3 phi 180...' trimmed lenght=9 > C8.0 field"}},
      {17, "1 \"  a  \" 0.1234 0.5678 0.5000", {"  a  ", "0.1234", "0.5678", "0.5000", " ", " "}},
      // Further cases: only an opening quote keeps the "0." search; an empty label;
      // the keyword is exact; a value glued to its keyword loses a character; a TAB
      // after the closing quote is passed like a blank.
      {18, "1 \"a 0.1234 0.5678 0.5000", {"", "0.1234", "0.5678", "0.5000", " ", " "}},
      {19, "1 \"\" 0.1234 0.5678 0.5000", {"", "0.1234", "0.5678", "0.5000", " ", " "}},
      {20, "1 \"a\" 0.1234 0.5678 0.5000 X_FACT 2 Y_FACT 3", {"a", "0.1234", "0.5678", "0.5000", " ", " "}},
      {21, "1 \"a\" 0.1234 0.5678 0.5000 x_fact2.5", {"a", "0.1234", "0.5678", "0.5000", ".5", ""}},
      {22, "1 \"a\" 0.1234 0.5678 0.5000 x_fact 2 ic Red", {"a", "0.1234", "0.5678", "0.5000", "2", "Red"}},
      {23, "1 \"a\"\t \t-1 2 3", {"a", "-1", "2", "3", " ", " "}},
  };
  return table;
}

std::string describe(const Example& e) { return "example " + std::to_string(e.number); }

TEST(VertexLineParse, WorkingValuesOfTheExamples) {
  for (const auto& e : examples()) {
    SCOPED_TRACE(describe(e));
    VertexLine v = merger::parseVertexLine(field200(e.line));
    EXPECT_EQ(v.vvertex, e.values.vvertex);
    EXPECT_EQ(v.vxpos, e.values.vxpos);
    EXPECT_EQ(v.vypos, e.values.vypos);
    EXPECT_EQ(v.vzval, e.values.vzval);
    EXPECT_EQ(v.vxfac, e.values.vxfac);
    EXPECT_EQ(v.vyfac, e.values.vyfac);
  }
}

// A word that ends at the 200th character has no blank after it and reads as empty.
TEST(VertexLineParse, CoordinateReachingTheEndOfTheFieldIsEmpty) {
  std::string line = "1 \"a\" 0.1234 0.5678 ";
  line += std::string(loadtest::kLineWidth - line.size() - 4, ' ') + "0.50";
  ASSERT_EQ(line.size(), loadtest::kLineWidth);
  VertexLine v = merger::parseVertexLine(line);
  EXPECT_EQ(v.vxpos, "0.1234");
  EXPECT_EQ(v.vypos, "0.5678");
  EXPECT_EQ(v.vzval, "");
}

// Each example through the record step, down to the bytes stored in vertices.dbf.
TEST(VertexLineRecord, ExamplesStoredInVerticesDbf) {
  loadtest::LoadTables t;
  std::vector<std::string> expectedRecords;
  std::vector<std::string> expectedOverflows;
  for (const auto& e : examples()) {
    const auto& v = e.values;
    merger::writeVertexRecord(t.rt.areas, merger::parseVertexLine(field200(e.line)), e.c1, e.c2);
    // An ignored overflow leaves the value cut to the field's width.
    expectedRecords.push_back(testsupport::vertexRecord(
        {std::to_string(e.c2), v.vvertex, std::to_string(e.c1), v.vxpos, v.vypos, v.vzval, v.vxfac, v.vyfac}));
    for (const auto& d : e.tooLong) expectedOverflows.push_back(d);
  }
  EXPECT_EQ(t.rt.areas.selected(), merger::kVerticesArea);
  EXPECT_EQ(loadtest::overflowDetails(t.alerts), expectedOverflows);

  auto records = t.recordsOf("vertices.dbf");
  ASSERT_EQ(records.size(), examples().size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(describe(examples()[i]));
    EXPECT_EQ(records[i], expectedRecords[i]);
  }
}

TEST(VertexLineRecord, CutValuesOfTheOverflowExamples) {
  loadtest::LoadTables t;
  auto store = [&](std::string_view line) {
    merger::writeVertexRecord(t.rt.areas, merger::parseVertexLine(field200(line)), 1, 1);
    return std::string(t.rt.areas.field("xpos")) + "|" + std::string(t.rt.areas.field("yfac"));
  };
  EXPECT_EQ(store("1 \"a\" -0.2500 0.5000 0.7500"), "-0.250|        ");
  EXPECT_EQ(store("1 \"a\" 0.12345 0.5678 0.5000"), "0.1234|        ");
  EXPECT_EQ(store("1\t\"a\"\t0.1234\t0.5678\t0.5000"), "0.1234|        ");
  EXPECT_EQ(store("1 \"a\" 0.1234 0.5678 0.5000 x_fact 2 y_fact 3 phi 180"), "0.1234|3 phi 18");
}

// Several values too long in one line are reported in the field order of the record,
// each with its first 20 characters, its trimmed length and the field's width.
TEST(VertexLineRecord, OverflowsOfOneLineInFieldOrder) {
  loadtest::LoadTables t;
  const std::string label(85, 'L');
  const std::string line = "1 \"" + label + "\" 0.12345 0.567890 0.5 x_fact 123456789 y_fact 2 phi 90";
  merger::writeVertexRecord(t.rt.areas, merger::parseVertexLine(field200(line)), 4, 1000000);
  EXPECT_EQ(loadtest::overflowDetails(t.alerts),
            (std::vector<std::string>{
                "'1000000...' trimmed lenght=7 > C6.0 field",
                "'" + std::string(20, 'L') + "...' trimmed lenght=85 > C80.0 field",
                "'0.12345...' trimmed lenght=7 > C6.0 field",
                "'0.567890...' trimmed lenght=8 > C6.0 field",
                "'123456789...' trimmed lenght=9 > C8.0 field",
            }));
}

// The step as the load runs it: the current record of `lines` becomes vertex `c2`,
// `lines` moves on, `c2` goes up and area 1 is selected again.
TEST(VertexLineStep, RecordsAndMovesOn) {
  loadtest::LoadTables t;
  auto& db = t.rt.areas;
  for (const char* text : {"1 \"a\" 0.1 0.2 0.5", "2 \"b\" 0.3 0.4 0.5"}) {
    db.append();
    db.replace("line", text);
  }
  db.goTop();
  long long c2 = 1;
  merger::vertexLine(db, 7, c2);
  EXPECT_EQ(db.selected(), merger::kLinesArea);
  EXPECT_EQ(c2, 2);
  EXPECT_EQ(db.recNo(), 2u);
  merger::vertexLine(db, 7, c2);
  EXPECT_TRUE(db.eof());
  EXPECT_EQ(c2, 3);

  auto records = t.recordsOf("vertices.dbf");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], testsupport::vertexRecord({"1", "a", "7", "0.1", "0.2", "0.5", " ", " "}));
  EXPECT_EQ(records[1], testsupport::vertexRecord({"2", "b", "7", "0.3", "0.4", "0.5", " ", " "}));
}

}  // namespace
