// The load through whole runs of korvinta in line mode: a missing slice ignored, the
// answers 2.5 and 0, and a messy file that loads as its clean twin. The loaded records
// are read from vert2.dbf (the copy of `vertices` taken before the merge) and edges.dbf.
#include <gtest/gtest.h>

#include "support/merge_fixture.h"
#include "support/run.h"

namespace {

using testsupport::arcRecord;
using testsupport::runKorvinta;
using testsupport::tableRecords;
using testsupport::TempDir;
using testsupport::vertexRecord;

const std::string kSlice1 = "*Vertices 2\n1 \"a\" 0.1 0.2 0.5\n2 \"b\" 0.3 0.4 0.5\n*Arcs\n1 2 1\n";
const std::string kSlice2 = "*Vertices 1\n1 \"b\" 0.7 0.8 0.5\n*Arcs\n1 1 3\n";
const std::string kSlice3 = "*Vertices 1\n1 \"c\" 0.5 0.6 0.5\n*Arcs\n1 1 2\n";

std::vector<std::string> slice1Vertices() {
  return {vertexRecord({"1", "a", "1", "0.1", "0.2", "0.5", " ", " "}),
          vertexRecord({"2", "b", "1", "0.3", "0.4", "0.5", " ", " "})};
}

TEST(LoadEndToEnd, MissingSliceIgnoredLoadsTheOthers) {
  TempDir dir;
  dir.write("kesp1.net", kSlice1);
  dir.write("kesp3.net", kSlice3);
  auto r = runKorvinta(dir.path(), "3\ni\ny\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("I/O error 101"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("file 'kesp2.net'"), std::string::npos) << r.err;

  auto vertices = slice1Vertices();
  vertices.push_back(vertexRecord({"1", "c", "3", "0.5", "0.6", "0.5", " ", " "}));
  EXPECT_EQ(tableRecords(dir.read("vert2.dbf")), vertices);
  EXPECT_EQ(tableRecords(dir.read("edges.dbf")),
            (std::vector<std::string>{arcRecord({"1", "2", "1", "1"}), arcRecord({"1", "1", "2", "3"})}));
  EXPECT_TRUE(tableRecords(dir.read("lines.dbf")).empty());
}

TEST(LoadEndToEnd, FractionalAndZeroAnswers) {
  {
    TempDir dir;
    for (auto [name, bytes] : {std::pair{"kesp1.net", kSlice1}, {"kesp2.net", kSlice2}, {"kesp3.net", kSlice3}})
      dir.write(name, bytes);
    auto r = runKorvinta(dir.path(), "2.5\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto vertices = slice1Vertices();
    vertices.push_back(vertexRecord({"1", "b", "2", "0.7", "0.8", "0.5", " ", " "}));
    EXPECT_EQ(tableRecords(dir.read("vert2.dbf")), vertices);
    EXPECT_EQ(tableRecords(dir.read("edges.dbf")),
              (std::vector<std::string>{arcRecord({"1", "2", "1", "1"}), arcRecord({"1", "1", "3", "2"})}));
  }
  {
    TempDir dir;
    dir.write("kesp1.net", kSlice1);
    auto r = runKorvinta(dir.path(), "0\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(tableRecords(dir.read("vert2.dbf")).empty());
    EXPECT_TRUE(tableRecords(dir.read("edges.dbf")).empty());
  }
}

// CR LF line ends, a UTF-8 byte-order mark before the header, blank lines and a Ctrl-Z
// at the end change nothing that the load keeps.
TEST(LoadEndToEnd, MessyFileLoadsAsTheCleanOne) {
  const std::string clean = kSlice1;
  const std::string messy =
      "\xEF\xBB\xBF*Vertices 2\r\n\r\n1 \"a\" 0.1 0.2 0.5\r\n   \r\n2 \"b\" 0.3 0.4 0.5\r\n\r\n*Arcs\r\n1 2 1\r\n\r\n\x1A";
  TempDir cleanDir, messyDir;
  cleanDir.write("kesp1.net", clean);
  messyDir.write("kesp1.net", messy);
  auto cleanRun = runKorvinta(cleanDir.path(), "1\n");
  auto messyRun = runKorvinta(messyDir.path(), "1\n");
  EXPECT_EQ(cleanRun.exitCode, 0) << cleanRun.err;
  EXPECT_EQ(messyRun.exitCode, 0) << messyRun.err;
  EXPECT_EQ(messyRun.err, "");
  EXPECT_EQ(tableRecords(messyDir.read("vert2.dbf")), slice1Vertices());
  EXPECT_EQ(tableRecords(messyDir.read("edges.dbf")), tableRecords(cleanDir.read("edges.dbf")));
  EXPECT_EQ(messyDir.read("pajek.net"), cleanDir.read("pajek.net"));
  EXPECT_EQ(messyRun.out, cleanRun.out);
}

}  // namespace
