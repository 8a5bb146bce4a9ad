// What the work tables hold on disk while an alert is open in the middle of a slice:
// exactly what a table that writes every record at once would leave, however the
// records are held in memory between alerts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "load_fixture.h"
#include "merger/phases.h"
#include "support/fixture.h"

namespace {

using namespace testsupport;

std::string vertexText(int n, const std::string& label) {
  return std::to_string(n) + " \"" + label + "\" 0.1 0.2 0.5";
}

// The first alert copies the three work-table files, then aborts the run.
struct SnapshotAtAlert : platform::AlertHandler {
  void alert(const std::vector<std::string>&, const platform::Diagnostics&) override {
    for (const char* name : {"lines.dbf", "vertices.dbf", "edges.dbf"}) files[name] = readFile(name);
    throw platform::RunAborted{};
  }
  std::map<std::string, std::string> files;
};

// The file a table leaves: its header counting `headerRecords` (the count of its last
// header write) with change counter 1, then `records` as stored.
std::string expectedFile(const std::vector<platform::FieldDef>& layout, const std::vector<std::string>& records,
                         std::uint32_t headerRecords, const std::string& actual) {
  std::string image = tableImage(layout, records, 1, actual);
  for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<char>((headerRecords >> (8 * i)) & 0xFF);
  return image;
}

// The 500th vertex line of the second slice has a label too long for its field. At that
// alert `lines` holds the second slice cleaned and packed (header counting its lines);
// `vertices` and `edges` hold every record appended so far under the header of their
// creation, each table's current record as it was appended (blank).
TEST(HeldWrites, AlertInTheMiddleOfASliceFindsTheTablesAsWrittenRecordByRecord) {
  InTempDir folder;
  writeFile("kesp1.net", "*Vertices 3\n" + vertexText(1, "a") + "\n" + vertexText(2, "b") + "\n" +
                             vertexText(3, "c") + "\n*Arcs\n1 2 1\n2 3 1\n");
  std::vector<std::string> slice2{"*Vertices 600"};
  for (int n = 1; n <= 600; ++n) slice2.push_back(vertexText(n, n == 500 ? std::string(81, 'L') : "v" + std::to_string(n)));
  slice2.push_back("*Arcs");
  for (int n = 1; n < 600; ++n) slice2.push_back(std::to_string(n) + " " + std::to_string(n + 1) + " 2");
  std::string text;
  for (const auto& line : slice2) text += line + "\n\n";  // every other line is empty: the cleaning drops it
  writeFile("kesp2.net", text);

  SnapshotAtAlert snapshot;
  platform::Runtime rt;
  rt.errors.setHandler(&snapshot);
  platform::syncBeforeAlerts(rt);
  EXPECT_THROW(
      {
        merger::workTables(rt);
        merger::load(rt, platform::Value(2.0));
      },
      platform::RunAborted);

  std::vector<std::string> lines;
  for (const auto& line : slice2) lines.push_back(" " + loadtest::field200(line));
  EXPECT_EQ(snapshot.files["lines.dbf"],
            expectedFile(loadtest::linesLayout(), lines, static_cast<std::uint32_t>(lines.size()),
                         snapshot.files["lines.dbf"]));

  std::vector<std::string> vertices;
  for (int n = 1; n <= 3; ++n) vertices.push_back(vertexRecord({std::to_string(n), std::string(1, char('a' + n - 1)), "1"}));
  for (int n = 1; n < 500; ++n) vertices.push_back(vertexRecord({std::to_string(n), "v" + std::to_string(n), "2"}));
  vertices.push_back(std::string(321, ' '));
  EXPECT_EQ(snapshot.files["vertices.dbf"], expectedFile(verticesLayout(), vertices, 0, snapshot.files["vertices.dbf"]));

  // The last arc of the first slice is still the current record of `edges`: not yet written.
  std::vector<std::string> arcs{arcRecord({"1", "2", "1", "1"}), std::string(225, ' ')};
  EXPECT_EQ(snapshot.files["edges.dbf"], expectedFile(edgesLayout(), arcs, 0, snapshot.files["edges.dbf"]));
  rt.areas.closeAll();
}

}  // namespace
