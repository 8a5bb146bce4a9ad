// Hostile input, end to end in line mode: huge, random and NUL-filled files, names that
// are folders, files and folders without permissions, a disk that fills up. Whatever
// comes in, a run ends in bounded time without a crash or a sanitizer report; each
// failure it meets opens its alert; Abort ends with exit code 2 and tables whose headers
// match their records; Ignore ends with exit code 0 and the merged network on disk.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_read.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::runKorvinta;
using testsupport::TempDir;
using testsupport::alertNumbers;

constexpr std::string_view kPrompt = "Number of files? ";
constexpr std::string_view kEmptyNetwork = "*Vertices        0\n*Arcs";

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The answer, then Ignore and Yes for up to `alerts` alerts; end of input after them
// aborts, so a run that meets more alerts than expected shows as exit code 2.
std::string ignoring(std::string_view answer, std::size_t alerts) {
  return std::string(answer) + "\n" + repeat("i\ny\n", alerts);
}

// The answer, Ignore for the first `ignored` alerts, then Abort.
std::string abortingAfter(std::string_view answer, std::size_t ignored) {
  return ignoring(answer, ignored) + "a\n";
}

RunResult run(const TempDir& dir, std::string input, int timeoutSeconds = 60) {
  RunOptions options;
  options.input = std::move(input);
  options.timeoutSeconds = timeoutSeconds;
  return runKorvinta(dir.path(), options);
}

void expectNoSanitizerReport(const RunResult& r) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
    EXPECT_EQ(r.err.find(mark), std::string::npos) << mark << " in:\n" << r.err.substr(0, 4000);
}

// The merged network as the run showed it: standard output without the prompt, the line
// break in front of the first line and the final line feed.
std::string shownNetwork(const RunResult& r) {
  std::string_view out = r.out;
  if (out.substr(0, kPrompt.size()) != kPrompt || out.size() < kPrompt.size() + 2) return {};
  out.remove_prefix(kPrompt.size() + 1);
  out.remove_suffix(1);
  return std::string(out);
}

// After a run that exits 0 the network it showed is on disk: in pajek.net, or, when that
// could not be written, in pajek.txt (with its leading line break).
void expectNetworkKept(const TempDir& dir, const RunResult& r) {
  std::string network = shownNetwork(r);
  ASSERT_FALSE(network.empty()) << r.out.substr(0, 200);
  bool inNet = dir.read("pajek.net") == network;
  bool inTxt = dir.read("pajek.txt") == "\n" + network;
  EXPECT_TRUE(inNet || inTxt) << "pajek.net holds " << dir.read("pajek.net").size() << " bytes, pajek.txt "
                              << dir.read("pajek.txt").size() << ", the network " << network.size();
}

std::uint32_t little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = width; i-- > 0;) v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Every table file in `dir` counts in its header the whole records it holds. Large
// tables are checked by their header and size alone, small ones are parsed as well.
void expectConsistentTables(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".dbf") continue;
    const std::string name = entry.path().filename().string();
    const std::uintmax_t size = entry.file_size();
    std::string head = testsupport::readFile(entry.path()).substr(0, 32);
    if (size > (8u << 20)) {
      std::ifstream in(entry.path(), std::ios::binary);
      head.assign(32, '\0');
      in.read(head.data(), 32);
    }
    ASSERT_GE(head.size(), 32u) << name;
    const std::uint64_t records = little(head, 4, 4);
    const std::uint64_t headerLength = little(head, 8, 2);
    const std::uint64_t recordLength = little(head, 10, 2);
    const std::uint64_t data = headerLength + records * recordLength;
    EXPECT_TRUE(size == data || size == data + 1) << name << ": " << size << " bytes for " << records
                                                  << " records of " << recordLength;
    if (size <= (8u << 20) && recordLength > 0 && headerLength <= size) {
      auto table = testsupport::parseDbf(testsupport::readFile(entry.path()));
      EXPECT_EQ(table.records, table.rows.size()) << name;
    }
  }
}

// What every run must show, whatever its input.
void expectSound(const RunResult& r) {
  expectNoSanitizerReport(r);
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 2) << "exit " << r.exitCode << "\n" << r.err.substr(0, 4000);
}

// A run aborted at its only alert, `alert`, before the output copy: no pajek.net, and
// every table it left consistent.
void expectAbortedBeforeOutput(const TempDir& dir, const RunResult& r, int alert) {
  expectSound(r);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(alertNumbers(r.err), std::vector<int>{alert});
  EXPECT_FALSE(dir.exists("pajek.net"));
  expectConsistentTables(dir);
}

// Runs as a user other than root where the test needs permissions to hold.
RunResult runUnprivileged(const TempDir& dir, std::string input) {
  RunOptions options;
  options.input = std::move(input);
  options.timeoutSeconds = 60;
  options.uid = testsupport::unprivilegedUser();
  return runKorvinta(dir.path(), options);
}

// The worked two-line series of one slice: two vertices and an arc.
constexpr std::string_view kSmallSlice =
    "*Vertices 2\n"
    "1 \"a b\" 0.1000 0.2000 0.5000\n"
    "2 \"c\" 0.3000 0.4000 0.5000\n"
    "*Arcs\n"
    "1 2 1\n";

// --- huge lines and files ------------------------------------------------------------

TEST(Hostile, FiftyMegabyteLineIsOneLineCutTo200Bytes) {
  TempDir dir;
  // The header line holds the count 1 and then 50 MB; had the line been split, the next
  // pieces would have taken the vertex's place.
  std::string slice = "*Vertices 1" + std::string(50u << 20, 'z') +
                      "\n1 \"a\" 0.1000 0.2000 0.5000\n*Arcs\n1 1 1\n";
  dir.write("kesp1.net", slice);
  auto r = run(dir, "1\n");
  expectSound(r);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(alertNumbers(r.err).empty()) << r.err;
  EXPECT_EQ(dir.read("pajek.net"),
            "*Vertices        1\n"
            "      1 \"a\"      0.1000    0.2000    0.5000    [1]\n"
            "*Arcs\n"
            "   1        1      1              [1]");
  expectConsistentTables(dir);
}

// A megabyte of random bytes: lines of any content, labels and words too long for their
// fields. Only field overflows can be reported.
TEST(Hostile, RandomMegabyteAsTimeSlice) {
  std::mt19937 random(20240611);
  std::string bytes(1u << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);

  TempDir dir;
  dir.write("kesp1.net", bytes);
  auto ignored = run(dir, ignoring("1", 100000));
  expectSound(ignored);
  EXPECT_EQ(ignored.exitCode, 0) << ignored.err.substr(0, 2000);
  auto alerts = alertNumbers(ignored.err);
  EXPECT_EQ(std::set<int>(alerts.begin(), alerts.end()), std::set<int>{205});
  expectNetworkKept(dir, ignored);
  expectConsistentTables(dir);

  TempDir aborted;
  aborted.write("kesp1.net", bytes);
  auto r = run(aborted, abortingAfter("1", 0));
  expectAbortedBeforeOutput(aborted, r, 205);
}

// --- NUL bytes -----------------------------------------------------------------------

// A NUL ends what a line holds: a series with NULs in every line gives the network of
// the same series cut at each NUL.
TEST(Hostile, NulBytesEndTheLinesTheyStandIn) {
  const std::string withNuls = std::string("*Vertices 2\0garbage\n", 20) +
                               std::string("1 \"a b\" 0.1000 0.2000 0.5000\0\0\"x\" 9\n", 36) +
                               std::string("2 \"c\0d\" 0.3000 0.4000 0.5000\n", 29) +
                               std::string("*Arcs\0\n", 7) + std::string("1 2 1\0 more\n", 12) +
                               std::string("\0\0\0 2 1 1\n", 10);
  const std::string cut = "*Vertices 2\n1 \"a b\" 0.1000 0.2000 0.5000\n2 \"c\n*Arcs\n1 2 1\n\n";
  TempDir nuls, clean;
  nuls.write("kesp1.net", withNuls);
  clean.write("kesp1.net", cut);
  auto a = run(nuls, ignoring("1", 10));
  auto b = run(clean, ignoring("1", 10));
  expectSound(a);
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(alertNumbers(a.err), alertNumbers(b.err));
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(nuls.read("pajek.net"), clean.read("pajek.net"));
  EXPECT_NE(nuls.read("pajek.net").find("\"a b\""), std::string::npos) << nuls.read("pajek.net");
  expectConsistentTables(nuls);
}

TEST(Hostile, FileAndAnswerOfNulBytesOnly) {
  TempDir dir;
  dir.write("kesp1.net", std::string(100000, '\0'));
  auto r = run(dir, "1\n");
  expectSound(r);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(alertNumbers(r.err).empty()) << r.err;
  EXPECT_EQ(dir.read("pajek.net"), kEmptyNetwork);

  // An answer of NULs is empty: no value for the loop condition.
  TempDir empty;
  auto nulAnswer = run(empty, ignoring(std::string(5, '\0'), 2));
  expectSound(nulAnswer);
  EXPECT_EQ(nulAnswer.exitCode, 0) << nulAnswer.err;
  EXPECT_EQ(alertNumbers(nulAnswer.err), (std::vector<int>{201, 202}));
  EXPECT_EQ(empty.read("pajek.net"), kEmptyNetwork);
}

// --- time slices that can't be read ----------------------------------------------------

struct UnreadableSlice {
  std::string name;
  void (*prepare)(const TempDir&);
  friend void PrintTo(const UnreadableSlice& s, std::ostream* os) { *os << s.name; }
};

class UnreadableSliceTest : public ::testing::TestWithParam<UnreadableSlice> {};

// Error 101 naming the file; Ignore reads the rest of the series, Abort keeps the tables.
TEST_P(UnreadableSliceTest, IsErrorOpeningTheFile) {
  TempDir ignoredDir;
  ignoredDir.write("kesp2.net", kSmallSlice);
  GetParam().prepare(ignoredDir);
  auto ignored = runUnprivileged(ignoredDir, ignoring("2", 1));
  expectSound(ignored);
  EXPECT_EQ(ignored.exitCode, 0) << ignored.err;
  EXPECT_EQ(alertNumbers(ignored.err), std::vector<int>{101});
  EXPECT_NE(ignored.err.find("file open error\nfile 'kesp1.net'\n"), std::string::npos) << ignored.err;
  EXPECT_NE(ignoredDir.read("pajek.net").find("\"a b\""), std::string::npos) << ignoredDir.read("pajek.net");
  expectNetworkKept(ignoredDir, ignored);

  TempDir abortedDir;
  GetParam().prepare(abortedDir);
  auto aborted = runUnprivileged(abortedDir, abortingAfter("2", 0));
  expectAbortedBeforeOutput(abortedDir, aborted, 101);
}

// The run's user must be able to write the folder; only the slice is out of its reach.
void openFolder(const TempDir& dir) {
  fs::permissions(dir.path(), fs::perms::all);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, UnreadableSliceTest,
    ::testing::Values(UnreadableSlice{"DirectoryNamedKesp1",
                                      [](const TempDir& dir) {
                                        openFolder(dir);
                                        fs::create_directory(dir / "kesp1.net");
                                      }},
                      UnreadableSlice{"NoReadPermission",
                                      [](const TempDir& dir) {
                                        openFolder(dir);
                                        dir.write("kesp1.net", kSmallSlice);
                                        fs::permissions(dir / "kesp1.net", fs::perms::none);
                                      }}),
    [](const auto& info) { return info.param.name; });

// --- values too long for their fields --------------------------------------------------

// A label longer than a line is cut with the line (no closing quote is left: the label is
// empty, silently, as any line's bytes past 200 are); one longer than its field only is
// reported. Either way the vertices after it keep their numbers.
TEST(Hostile, TenThousandByteLabel) {
  TempDir dir;
  dir.write("kesp1.net", "*Vertices 3\n"
                         "1 \"" + std::string(10000, 'a') + "\" 0.1000 0.2000 0.5000\n"
                         "2 \"" + std::string(100, 'b') + "\" 0.1000 0.2000 0.5000\n"
                         "3 \"c\" 0.1000 0.2000 0.5000\n"
                         "*Arcs\n"
                         "2 3 1\n");
  auto r = run(dir, ignoring("1", 1));
  expectSound(r);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(alertNumbers(r.err), std::vector<int>{205});
  EXPECT_NE(r.err.find("trimmed lenght=100 > C80.0 field"), std::string::npos) << r.err;
  std::string net = dir.read("pajek.net");
  EXPECT_NE(net.find("\"" + std::string(80, 'b') + "\""), std::string::npos) << net;
  EXPECT_NE(net.find("\"c\""), std::string::npos) << net;
  expectNetworkKept(dir, r);
  expectConsistentTables(dir);
}

// A million and one vertex lines in one slice: the numbers 1000000 and 1000001 are too
// long for `vertexnr` (reported twice, each ignored), and so is the arc's end 1000001.
// One label for all keeps the merged network small; its time list of a million entries
// is the fourth report.
TEST(Hostile, MillionAndOneVertexLines) {
  TempDir dir;
  constexpr std::size_t kLines = 1000001;
  dir.write("kesp1.net", "*Vertices 1000001\n" + repeat("x \"a\"\n", kLines) + "*Arcs\n1 1000001 1\n");
  auto r = run(dir, ignoring("1", 4), 240);
  expectSound(r);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(alertNumbers(r.err), (std::vector<int>{205, 205, 205, 205})) << r.err;
  EXPECT_NE(r.err.find("Character field overflow, loosing data\n'1000000...' trimmed lenght=7 > C6.0 field"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("'1000001...' trimmed lenght=7"), std::string::npos) << r.err;
  std::string net = dir.read("pajek.net");
  EXPECT_EQ(net.substr(0, 19), "*Vertices        1\n");
  // The time list stored as its first 200 characters: "[1" and 99 times ",1" ... cut.
  std::string timeList = "[" + repeat("1,", 99) + "1";
  EXPECT_NE(net.find(timeList + "\n*Arcs"), std::string::npos) << net.substr(0, 400);
  expectNetworkKept(dir, r);
  expectConsistentTables(dir);
}

// A label in 80 slices has a time list of 232 characters, too long for `time`.
TEST(Hostile, LabelInEightySlices) {
  auto series = [](const TempDir& dir) {
    for (int slice = 1; slice <= 80; ++slice)
      dir.write("kesp" + std::to_string(slice) + ".net", "*Vertices 1\n1 \"a\" 0.1000 0.2000 0.5000\n*Arcs\n");
  };
  std::string timeList = "[";
  for (int slice = 1; slice <= 80; ++slice) timeList += std::to_string(slice) + (slice < 80 ? "," : "]");
  ASSERT_EQ(timeList.size(), 232u);

  TempDir ignoredDir;
  series(ignoredDir);
  auto ignored = run(ignoredDir, ignoring("80", 1));
  expectSound(ignored);
  EXPECT_EQ(ignored.exitCode, 0) << ignored.err;
  EXPECT_EQ(alertNumbers(ignored.err), std::vector<int>{205});
  EXPECT_NE(ignored.err.find("trimmed lenght=232 > C200.0 field"), std::string::npos) << ignored.err;
  EXPECT_NE(ignoredDir.read("pajek.net").find("    " + timeList.substr(0, 200) + "\n*Arcs"), std::string::npos)
      << ignoredDir.read("pajek.net");
  expectNetworkKept(ignoredDir, ignored);
  expectConsistentTables(ignoredDir);

  TempDir abortedDir;
  series(abortedDir);
  auto aborted = run(abortedDir, abortingAfter("80", 0));
  expectAbortedBeforeOutput(abortedDir, aborted, 205);
}

// --- where the run can't write -----------------------------------------------------------

// Nothing can be created: every table and both output files are reported, none silently
// passed over; the network still reaches the screen.
TEST(Hostile, ReadOnlyWorkingDirectory) {
  TempDir dir;
  dir.write("kesp1.net", kSmallSlice);
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  auto ignored = runUnprivileged(dir, ignoring("1", 100));
  expectSound(ignored);
  EXPECT_EQ(ignored.exitCode, 0) << ignored.err;
  auto alerts = alertNumbers(ignored.err);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front(), 105) << ignored.err;
  EXPECT_NE(ignored.err.find("file 'pajek.txt'"), std::string::npos) << ignored.err;
  EXPECT_NE(ignored.err.find("file 'pajek.net'"), std::string::npos) << ignored.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(shownNetwork(ignored).empty()) << ignored.out;

  auto aborted = runUnprivileged(dir, abortingAfter("1", 0));
  expectSound(aborted);
  EXPECT_EQ(aborted.exitCode, 2);
  EXPECT_EQ(alertNumbers(aborted.err), std::vector<int>{105});
}

// pajek.net can't be made: error 105, and pajek.txt stays with the whole network.
TEST(Hostile, DirectoryNamedPajekNet) {
  TempDir dir;
  dir.write("kesp1.net", kSmallSlice);
  fs::create_directory(dir / "pajek.net");
  auto r = run(dir, ignoring("1", 1));
  expectSound(r);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(alertNumbers(r.err), std::vector<int>{105});
  EXPECT_NE(r.err.find("create file error\nfile 'pajek.net'\n"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("pajek.txt"), "\n" + shownNetwork(r));
  EXPECT_TRUE(fs::is_directory(dir / "pajek.net"));

  TempDir abortedDir;
  abortedDir.write("kesp1.net", kSmallSlice);
  fs::create_directory(abortedDir / "pajek.net");
  auto aborted = run(abortedDir, abortingAfter("1", 0));
  expectSound(aborted);
  EXPECT_EQ(aborted.exitCode, 2);
  EXPECT_NE(abortedDir.read("pajek.txt").find("\"a b\""), std::string::npos);
  expectConsistentTables(abortedDir);
}

// pajek.txt can't be made: error 101; the network then stands on the screen only.
TEST(Hostile, DirectoryNamedPajekTxt) {
  TempDir dir;
  dir.write("kesp1.net", kSmallSlice);
  fs::create_directory(dir / "pajek.txt");
  auto r = run(dir, ignoring("1", 1));
  expectSound(r);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(alertNumbers(r.err), std::vector<int>{101});
  EXPECT_NE(r.err.find("file open error\nfile 'pajek.txt'\n"), std::string::npos) << r.err;
  EXPECT_NE(shownNetwork(r).find("\"a b\""), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_directory(dir / "pajek.txt"));
  expectConsistentTables(dir);
}

// --- a full disk ---------------------------------------------------------------------------

// A series whose tables outgrow the file-size limit part way through the load.
std::string largeSlice(int vertices) {
  std::string s = "*Vertices " + std::to_string(vertices) + "\n";
  for (int v = 1; v <= vertices; ++v)
    s += std::to_string(v) + " \"v" + std::to_string(v) + "\" 0.1000 0.2000 0.5000\n";
  s += "*Arcs\n";
  for (int v = 1; v < vertices; ++v) s += std::to_string(v) + " " + std::to_string(v + 1) + " 1\n";
  return s;
}

class FullDiskTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FullDiskTest, WriteFailuresAreReportedAndTablesStayConsistent) {
  const std::string slice = largeSlice(2000);
  auto runLimited = [&](const TempDir& dir, std::string input) {
    RunOptions options;
    options.input = std::move(input);
    options.fileSizeLimit = GetParam();
    return runKorvinta(dir.path(), options);
  };

  TempDir ignoredDir;
  ignoredDir.write("kesp1.net", slice);
  auto ignored = runLimited(ignoredDir, ignoring("1", 1000));
  expectSound(ignored);
  EXPECT_EQ(ignored.exitCode, 0) << ignored.err.substr(0, 2000);
  auto alerts = alertNumbers(ignored.err);
  ASSERT_FALSE(alerts.empty()) << "a write past the limit passed silently";
  for (int n : alerts) EXPECT_TRUE(n == 104 || n == 105) << n << "\n" << ignored.err.substr(0, 2000);
  expectConsistentTables(ignoredDir);
  expectNetworkKept(ignoredDir, ignored);

  TempDir abortedDir;
  abortedDir.write("kesp1.net", slice);
  auto aborted = runLimited(abortedDir, abortingAfter("1", 0));
  expectSound(aborted);
  EXPECT_EQ(aborted.exitCode, 2);
  EXPECT_EQ(alertNumbers(aborted.err).size(), 1u) << aborted.err;
  EXPECT_FALSE(abortedDir.exists("pajek.net"));
  expectConsistentTables(abortedDir);
}

// Limits that vertices.dbf and edges.dbf meet early and part way through the load (20,000
// and 300,000 bytes), and that vertices.dbf alone meets near its end. (lines.dbf is held in
// memory during a slice and stands on disk only at the sync points: empty at each slice's end.)
INSTANTIATE_TEST_SUITE_P(Hostile, FullDiskTest, ::testing::Values(20000u, 300000u, 600000u));

// --- answers that must not hang --------------------------------------------------------

TEST(Hostile, HugeCountWithoutFilesEndsAtTheFirstAbort) {
  TempDir dir;
  auto r = run(dir, abortingAfter("1e9", 0), 20);
  expectSound(r);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(alertNumbers(r.err), std::vector<int>{101});
  EXPECT_NE(r.err.find("file 'kesp1.net'"), std::string::npos);
  expectConsistentTables(dir);

  // Without anyone to answer, end of input aborts just the same.
  TempDir silent;
  auto unanswered = run(silent, "1e9\n", 20);
  EXPECT_EQ(unanswered.exitCode, 2);
  EXPECT_EQ(alertNumbers(unanswered.err), std::vector<int>{101});
}

TEST(Hostile, DivisionByZeroIsSyntaxError) {
  TempDir dir;
  auto r = run(dir, ignoring("1/0", 3), 20);
  expectSound(r);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(alertNumbers(r.err), (std::vector<int>{309, 201, 202}));
  EXPECT_NE(r.err.find("evaluating expression:\n'1/0'\n"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("pajek.net"), kEmptyNetwork);
}

}  // namespace
