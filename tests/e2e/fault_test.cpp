// Failing disks, end to end in line mode: reads and writes that fail from a chosen byte of
// one file on (support/fault_injector.cpp, preloaded into the run). Each failure is
// reported once through its alert; Ignore goes on without writing anything that was not
// read, Abort leaves tables whose headers count the records they hold.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_read.h"
#include "support/run.h"

namespace {

using testsupport::failingFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

// The error numbers of the alerts shown, in order, from their header lines.
std::vector<int> alertNumbers(std::string_view err) {
  std::vector<int> numbers;
  for (std::string_view kind : {"Run-time error ", "I/O error "}) {
    for (std::size_t at = err.find(kind); at != std::string_view::npos; at = err.find(kind, at + 1)) {
      if (at != 0 && err[at - 1] != '\n') continue;
      numbers.push_back(std::stoi(std::string(err.substr(at + kind.size(), 3))));
    }
  }
  return numbers;
}

// The answer, then Ignore and Yes for `ignored` alerts; then Abort for any further one.
std::string answers(std::string_view answer, std::size_t ignored) {
  std::string input = std::string(answer) + "\n";
  for (std::size_t i = 0; i < ignored; ++i) input += "i\ny\n";
  return input + "a\n";
}

RunResult runWithFault(const TempDir& dir, const std::string& input, std::vector<std::string> fault) {
  RunOptions options;
  options.input = input;
  options.timeoutSeconds = 60;
  options.environment = std::move(fault);
  return testsupport::runKorvinta(dir.path(), options);
}

// A slice of `count` vertices and as many arcs, every line distinct.
std::string slice(int count) {
  std::string text = "*Vertices " + std::to_string(count) + "\n";
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + " \"v" + std::to_string(i) + "\" 0.1 0.2 0.3\n";
  text += "*Arcs\n";
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + " " + std::to_string(count + 1 - i) + " 1\n";
  return text;
}

// A slice that can't be read past a byte: the lines before the failure are merged, the
// line it cut is not, and the run says why.
TEST(InjectedFault, SliceReadFailsPartWay) {
  TempDir dir;
  const std::string text = slice(50);
  dir.write("kesp1.net", text);
  const std::size_t at = text.find("\n10 \"v10\"") + 5;  // inside the tenth vertex line
  auto r = runWithFault(dir, answers("1", 1), failingFile("kesp1.net", at));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(alertNumbers(r.err), std::vector<int>{103});
  EXPECT_NE(r.err.find("file read error\nfile 'kesp1.net'\n"), std::string::npos) << r.err;
  const std::string net = dir.read("pajek.net");
  EXPECT_EQ(net.substr(0, 19), "*Vertices        9\n") << net;
  EXPECT_EQ(net.find("\"v10\""), std::string::npos) << net;
}

// The output file stops taking bytes: each short write is reported, and the copy goes on.
TEST(InjectedFault, OutputWriteFails) {
  TempDir dir;
  dir.write("kesp1.net", slice(50));
  auto r = runWithFault(dir, answers("1", 10), failingFile("pajek.net", 600, "write"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto alerts = alertNumbers(r.err);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts, std::vector<int>(alerts.size(), 104)) << r.err;
  EXPECT_EQ(dir.read("pajek.net").size(), 600u);
}

// The lines of a network that follow "*Arcs".
std::vector<std::string> arcLines(const std::string& net) {
  std::vector<std::string> lines;
  std::size_t at = net.find("*Arcs\n");
  if (at == std::string::npos) return lines;
  for (at += 6; at < net.size();) {
    std::size_t end = std::min(net.find('\n', at), net.size());
    lines.push_back(net.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// An arc line as the writer makes it from a record that was read as blanks: no begin, no
// end, an empty time list.
bool blankArc(const std::string& line) {
  return line.find_first_not_of(' ') >= 21 || line.find("[]") != std::string::npos;
}

// Every table left in the folder counts in its header the whole records it holds.
void expectConsistentTables(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".dbf") continue;
    const std::string bytes = testsupport::readFile(entry.path());
    const auto table = testsupport::parseDbf(bytes);
    EXPECT_EQ(table.records, table.rows.size()) << entry.path().filename();
    EXPECT_EQ(bytes.size(), table.headerLength + std::size_t{table.records} * table.recordLength)
        << entry.path().filename();
  }
}

constexpr std::size_t kEdgesHeader = 161, kEdgesRecord = 225;
constexpr std::size_t kLinesHeader = 65, kLinesRecord = 201;

// The lines of a network from its first vertex line to "*Arcs".
std::vector<std::string> vertexLines(const std::string& net) {
  std::vector<std::string> lines;
  const std::size_t arcs = net.find("\n*Arcs");
  for (std::size_t at = net.find('\n') + 1; at != 0 && at < arcs;) {
    std::size_t end = net.find('\n', at);
    lines.push_back(net.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

struct FailingTable {
  const char* file;
  std::size_t header, record;
  friend void PrintTo(const FailingTable& t, std::ostream* os) { *os << t.file; }
};

class TableReadFails : public ::testing::TestWithParam<FailingTable> {};

// A table that can't be read from its 51st record on, in a run of two slices: each
// failure is reported as a read error of that file, the records it could not read are
// passed over, and no vertex or arc made of blanks reaches pajek.net. After Abort at the
// first alert, and after Ignore at every one, each table counts the records it holds.
TEST_P(TableReadFails, ReportedAndNothingBlankWritten) {
  const FailingTable& table = GetParam();
  const std::size_t at = table.header + 50 * table.record + 7;
  auto series = [](const TempDir& dir) {
    dir.write("kesp1.net", slice(200));
    dir.write("kesp2.net", slice(150));
  };

  TempDir ignored;
  series(ignored);
  auto r = runWithFault(ignored, answers("2", 10), failingFile(table.file, at));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto alerts = alertNumbers(r.err);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts, std::vector<int>(alerts.size(), 103)) << r.err;
  EXPECT_NE(r.err.find("DBFIDX:DbRead()\nfile '" + std::string(table.file) + "'\nRTE 103 (file read error)\n"),
            std::string::npos)
      << r.err;
  const std::string net = ignored.read("pajek.net");
  for (const auto& line : vertexLines(net)) EXPECT_EQ(line.find("\"\""), std::string::npos) << line;
  for (const auto& line : arcLines(net)) EXPECT_FALSE(blankArc(line)) << line;
  EXPECT_FALSE(arcLines(net).empty()) << net;
  expectConsistentTables(ignored);

  TempDir aborted;
  series(aborted);
  auto a = runWithFault(aborted, answers("2", 0), failingFile(table.file, at));
  EXPECT_EQ(a.exitCode, 2);
  EXPECT_EQ(alertNumbers(a.err), std::vector<int>{103});
  EXPECT_FALSE(aborted.exists("pajek.net"));
  expectConsistentTables(aborted);
}

INSTANTIATE_TEST_SUITE_P(InjectedFault, TableReadFails,
                         ::testing::Values(FailingTable{"edges.dbf", kEdgesHeader, kEdgesRecord},
                                           FailingTable{"edges2.dbf", kEdgesHeader, kEdgesRecord},
                                           FailingTable{"vertices.dbf", 289, 321}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

// edges2.dbf fails from its 51st record on. Its first 50 arcs are merged and written;
// the others are passed over wherever the run meets them, and stay in the file as the
// copy left them: nothing read as blanks is written over them.
TEST(InjectedFault, UnreadableArcsStayAsTheCopyLeftThem) {
  const std::string text = slice(200);
  TempDir clean;
  clean.write("kesp1.net", text);
  ASSERT_EQ(testsupport::runKorvinta(clean.path(), "1\n").exitCode, 0);
  const std::string cleanNet = clean.read("pajek.net");
  const auto cleanArcs = arcLines(cleanNet);
  ASSERT_EQ(cleanArcs.size(), 200u);

  TempDir dir;
  dir.write("kesp1.net", text);
  auto r = runWithFault(dir, answers("1", 10), failingFile("edges2.dbf", kEdgesHeader + 50 * kEdgesRecord + 10));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string net = dir.read("pajek.net");
  EXPECT_EQ(vertexLines(net), vertexLines(cleanNet));
  EXPECT_EQ(arcLines(net), std::vector<std::string>(cleanArcs.begin(), cleanArcs.begin() + 50));
  const std::string edges = dir.read("edges.dbf"), edges2 = dir.read("edges2.dbf");
  ASSERT_EQ(edges2.size(), edges.size());
  EXPECT_EQ(edges2.substr(kEdgesHeader + 50 * kEdgesRecord), edges.substr(kEdgesHeader + 50 * kEdgesRecord));
}

// The structure table can't be read from its third record on: no table is made from the
// part of a structure that was read (it would have a field without name or width).
TEST(InjectedFault, StructureReadFailsPartWay) {
  TempDir dir;
  dir.write("kesp1.net", slice(20));
  auto r = runWithFault(dir, answers("1", 30), failingFile("temp.dbf", 161 + 2 * 19 + 3));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("DBFIDX:DbRead()\nfile 'temp.dbf'\n"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("vertices.dbf"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".dbf") continue;
    for (const auto& field : testsupport::parseDbf(testsupport::readFile(entry.path())).fields)
      EXPECT_TRUE(!field.name.empty() && field.width > 0) << entry.path().filename();
  }
  expectConsistentTables(dir);
}

// lines.dbf is held in memory while the slices load, and only ever written: a disk that
// can't read it back changes nothing.
TEST(InjectedFault, TableReadFailsOnLinesChangesNothing) {
  const std::string text = slice(200);
  TempDir clean, failing;
  clean.write("kesp1.net", text);
  failing.write("kesp1.net", text);
  ASSERT_EQ(testsupport::runKorvinta(clean.path(), "1\n").exitCode, 0);
  auto r = runWithFault(failing, answers("1", 0), failingFile("lines.dbf", kLinesHeader + 30 * kLinesRecord + 5));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(failing.read("pajek.net"), clean.read("pajek.net"));
}

}  // namespace
