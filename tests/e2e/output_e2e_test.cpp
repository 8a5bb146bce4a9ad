// Whole runs of the built program in line mode: the pajek.net it leaves, what it echoes,
// the files it leaves behind, and a pajek.net that cannot be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

const char* const kSlice1 =
    "*Vertices 2\n"
    "1 \"a\" 0.1000 0.2000 0.5000\n"
    "2 \"b\" 0.3000 0.4000 0.5000\n"
    "*Arcs\n"
    "1 2 1\n";
const char* const kSlice2 =
    "*Vertices 2\n"
    "1 \"b\" 0.6000 0.7000 0.5000\n"
    "2 \"c\" 0.8000 0.9000 0.5000\n"
    "*Arcs\n"
    "1 2 1\n";

const std::string kMergedNetwork =
    "*Vertices        3\n"
    "      1 \"a\"      0.1000    0.2000    0.5000    [1]\n"
    "      2 \"b\"      0.3000    0.4000    0.5000    [1,2]\n"
    "      3 \"c\"      0.8000    0.9000    0.5000    [2]\n"
    "*Arcs\n"
    "   1        2      1              [1]\n"
    "   2        3      1              [2]";

const char* const kPrompt = "Number of files? ";

TEST(OutputEndToEnd, TwoSliceRunGivesTheMergedNetwork) {
  TempDir dir;
  dir.write("kesp1.net", kSlice1);
  dir.write("kesp2.net", kSlice2);
  dir.write("pajek.net", "an older network, longer than the new one " + std::string(400, '.'));

  auto run = testsupport::runKorvinta(dir.path(), "2\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const std::string net = dir.read("pajek.net");
  EXPECT_EQ(net, kMergedNetwork);
  EXPECT_EQ(net.size(), 255u);
  // The echo is what pajek.txt held: every line after a line feed; then the final one.
  EXPECT_EQ(run.out, kPrompt + ("\n" + kMergedNetwork) + "\n");

  EXPECT_FALSE(dir.exists("pajek.txt"));
  for (const char* left : {"vertex.idx", "temp.dbf", "lines.dbf", "vertices.dbf", "edges.dbf", "edges2.dbf",
                           "vert2.dbf"})
    EXPECT_TRUE(dir.exists(left)) << left;
}

// The change counter of edges2.dbf (header byte 31) counts the record writes: 1 for the
// copy, one per record for each of the two "x" passes, and one per record that the label
// merge leaves changed. An arc whose end is renumbered right after its begin (a looped
// arc) or its begin right after its end (an arc to a vertex whose label sorts first) is
// changed twice in a row, on the record the merge stands on, and written once.
TEST(OutputEndToEnd, ArcChangedTwiceInARowIsWrittenOnce) {
  struct Case {
    const char* name;
    const char* slice;
  };
  for (const Case& c : {Case{"reversed", "*Vertices 2\n1 \"a\" 0.1 0.2 0.3\n2 \"b\" 0.1 0.2 0.3\n*Arcs\n2 1 1\n"},
                        Case{"looped", "*Vertices 1\n1 \"a\" 0.1 0.2 0.3\n*Arcs\n1 1 1\n"}}) {
    TempDir dir;
    dir.write("kesp1.net", c.slice);
    auto run = testsupport::runKorvinta(dir.path(), "1\n");
    EXPECT_EQ(run.exitCode, 0) << c.name << run.err;
    const std::string edges2 = dir.read("edges2.dbf");
    ASSERT_GT(edges2.size(), 31u) << c.name;
    EXPECT_EQ(static_cast<int>(edges2[31]), 4) << c.name;
  }
}

TEST(OutputEndToEnd, AnswerZeroGivesTheEmptyNetwork) {
  TempDir dir;
  auto run = testsupport::runKorvinta(dir.path(), "0\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(dir.read("pajek.net"), "*Vertices        0\n*Arcs");
  EXPECT_EQ(run.out, std::string(kPrompt) + "\n*Vertices        0\n*Arcs\n");
}

TEST(OutputEndToEnd, ExampleSeriesGivesItsRecordedNetwork) {
  TempDir dir;
  const fs::path examples = fs::path(KORVINTA_SOURCE_DIR) / "examples";
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "kesp" + std::to_string(n) + ".net";
    fs::copy_file(examples / name, dir / name);
  }
  auto run = testsupport::runKorvinta(dir.path(), "4\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("pajek.net"), testsupport::readFile(examples / "pajek.net"));
}

// A directory named pajek.net stands for an output file that cannot be made.
TEST(OutputEndToEnd, OutputThatCannotBeCreatedIsReportedAndTheNetworkKept) {
  struct Case {
    const char* name;
    const char* answers;
    int exitCode;
  };
  for (const Case& c : {Case{"ignored", "2\ni\ny\n", 0}, Case{"aborted", "2\na\n", 2}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("kesp1.net", kSlice1);
    dir.write("kesp2.net", kSlice2);
    fs::create_directory(dir / "pajek.net");

    auto run = testsupport::runKorvinta(dir.path(), c.answers);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find("I/O error 105"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("create file error\nfile 'pajek.net'\n"), std::string::npos) << run.err;
    EXPECT_EQ(dir.read("pajek.txt"), "\n" + kMergedNetwork);
    EXPECT_TRUE(fs::is_directory(dir / "pajek.net"));
  }
}

}  // namespace
