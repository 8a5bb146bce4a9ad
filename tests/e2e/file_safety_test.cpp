// The run's folder and nothing else: whole runs in line mode with a second run started in
// the same folder, links planted under the names of korvinta's files, slices that are
// devices, and output files that the user made read-only.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::alertNumbers;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::runKorvinta;
using testsupport::TempDir;

constexpr std::string_view kSlice =
    "*Vertices 2\n"
    "1 \"a b\" 0.1000 0.2000 0.5000\n"
    "2 \"c\" 0.3000 0.4000 0.5000\n"
    "*Arcs\n"
    "1 2 1\n";

constexpr std::string_view kNetwork =
    "*Vertices        2\n"
    "      1 \"a b\"      0.1000    0.2000    0.5000    [1]\n"
    "      2 \"c\"      0.3000    0.4000    0.5000    [1]\n"
    "*Arcs\n"
    "   1        2      1              [1]";

// Every file in the folder with its bytes.
std::map<std::string, std::string> filesIn(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    files[entry.path().filename().string()] = testsupport::readFile(entry.path());
  return files;
}

// Waits until `ready` holds or `first` has ended; true when `ready` held first.
bool waitFor(const std::future<RunResult>& first, const std::function<bool()>& ready) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    if (first.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready) return false;
  }
  return false;
}

// --- two runs in one folder --------------------------------------------------------------

// A second run started while the first loads its series, and another while the first
// merges (its work tables closed between two phases), is told and changes nothing: the
// first ends as it ends alone, to the last byte of every file.
TEST(FileSafety, SecondRunInTheSameFolderChangesNothingOfTheFirst) {
  const std::string slices = "12";
  auto generate = [&](const TempDir& dir) {
    std::string command = std::string(KORVINTA_GENERATOR) + " " + dir.path().string() + " " + slices +
                          " 6000 6000 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  };
  TempDir alone, shared;
  generate(alone);
  generate(shared);
  auto lone = runKorvinta(alone.path(), slices + "\n", false, 240);
  ASSERT_EQ(lone.exitCode, 0) << lone.err.substr(0, 2000);

  auto first = std::async(std::launch::async, [&] { return runKorvinta(shared.path(), slices + "\n", false, 240); });
  auto loading = [&] { return fs::exists(shared / "vertices.dbf") && fs::file_size(shared / "vertices.dbf") > 289u; };
  auto merging = [&] { return fs::exists(shared / "vert2.dbf"); };
  int seconds = 0;
  for (const auto& moment : {std::function<bool()>(loading), std::function<bool()>(merging)}) {
    if (!waitFor(first, moment)) continue;
    // Its answer, then the end of its input: the first alert aborts it.
    auto second = runKorvinta(shared.path(), slices + "\n", false, 60);
    ++seconds;
    EXPECT_EQ(second.exitCode, 2) << second.err.substr(0, 2000);
    auto alerts = alertNumbers(second.err);
    ASSERT_FALSE(alerts.empty()) << second.err.substr(0, 2000);
    EXPECT_TRUE(alerts.front() == 322 || alerts.front() == 101) << second.err.substr(0, 2000);
  }
  EXPECT_GE(seconds, 1) << "the first run ended before a second could start";

  auto result = first.get();
  EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);
  EXPECT_EQ(result.out, lone.out);
  auto expected = filesIn(alone);
  auto got = filesIn(shared);
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [name, bytes] : expected) EXPECT_TRUE(got[name] == bytes) << name << " differs from a lone run";
}

// --- links under the names of korvinta's files ---------------------------------------------

struct PlantedLink {
  std::string name;
  bool hard;
  friend void PrintTo(const PlantedLink& l, std::ostream* os) { *os << l.name << (l.hard ? " (hard)" : ""); }
};

class PlantedLinkTest : public ::testing::TestWithParam<PlantedLink> {};

// A link is removed, not followed: the file outside the folder keeps its bytes, and the
// run ends as it ends without the link.
TEST_P(PlantedLinkTest, LeavesTheFileOutsideUnchanged) {
  TempDir dir, outside;
  dir.write("kesp1.net", kSlice);
  const std::string original = "a file outside the folder, not korvinta's to write\n";
  outside.write("victim", original);
  if (GetParam().hard) {
    fs::create_hard_link(outside / "victim", dir / GetParam().name);
  } else {
    fs::create_symlink(outside / "victim", dir / GetParam().name);
  }
  auto r = runKorvinta(dir.path(), "1\n", false, 60);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(outside.read("victim"), original);
  EXPECT_EQ(dir.read("pajek.net"), kNetwork);
  EXPECT_FALSE(fs::is_symlink(dir / "pajek.txt"));
  EXPECT_FALSE(fs::exists(dir / "pajek.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    FileSafety, PlantedLinkTest,
    ::testing::Values(PlantedLink{"pajek.txt", false}, PlantedLink{"pajek.net", false},
                      PlantedLink{"vert2.dbf", false}, PlantedLink{"edges2.dbf", false},
                      PlantedLink{"vertex.idx", false}, PlantedLink{"edges.dbf", false},
                      PlantedLink{"temp.dbf", false}, PlantedLink{"lines.dbf", false},
                      PlantedLink{"vertices.dbf", false}, PlantedLink{"lines.dbf.korvinta-new", false},
                      PlantedLink{"pajek.txt", true}, PlantedLink{"edges2.dbf", true},
                      PlantedLink{"vertex.idx", true}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (c == '.' || c == '-') c = '_';
      return name + (info.param.hard ? "_hard" : "");
    });

// --- files that another program holds ----------------------------------------------------

// An empty table of one character field: what another program might hold open.
std::string emptyTable() {
  std::string bytes("\x03\x7c\x01\x01\0\0\0\0\x41\x00\x02\x00", 12);
  bytes += std::string(19, '\0') + '\x01';
  bytes += std::string("A\0\0\0\0\0\0\0\0\0\0C\0\0\0\0\x01\0", 18) + std::string(14, '\0');
  return bytes + '\x0d';
}

class HeldFileTest : public ::testing::TestWithParam<std::string> {};

// A file that another program holds for itself (locked) is neither erased, truncated nor
// written, whichever of korvinta's names it has: it keeps its name and its bytes, and the
// run goes on without it.
TEST_P(HeldFileTest, IsLeftAsItIs) {
  TempDir dir;
  dir.write("kesp1.net", kSlice);
  const std::string held = emptyTable();
  ASSERT_EQ(held.size(), 65u);
  dir.write(GetParam(), held);
  int fd = ::open((dir / GetParam()).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  struct stat before{};
  ::fstat(fd, &before);
  std::string input = "1\n";
  for (int i = 0; i < 50; ++i) input += "i\ny\n";
  auto r = runKorvinta(dir.path(), input, false, 60);
  struct stat after{};
  ::stat((dir / GetParam()).c_str(), &after);
  ::close(fd);
  EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 3000);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the held file lost its name";
  EXPECT_EQ(dir.read(GetParam()), held);
}

INSTANTIATE_TEST_SUITE_P(FileSafety, HeldFileTest,
                         ::testing::Values("temp.dbf", "lines.dbf", "edges.dbf", "edges2.dbf", "vert2.dbf",
                                           "vertex.idx", "pajek.txt", "pajek.net"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// --- slices that are devices ---------------------------------------------------------------

// A slice that is a device is no file to read: error 101 at once, as for a missing one,
// where reading it would never end (zero), fail forever (full) or fill the disk (urandom).
TEST(FileSafety, SliceLinkedToADeviceIsError101) {
  for (const char* device : {"/dev/zero", "/dev/full", "/dev/urandom"}) {
    SCOPED_TRACE(device);
    TempDir dir;
    fs::create_symlink(device, dir / "kesp1.net");
    auto r = runKorvinta(dir.path(), "1\n", false, 10);
    EXPECT_EQ(r.exitCode, 2) << r.err.substr(0, 2000);
    EXPECT_EQ(alertNumbers(r.err), std::vector<int>{101});
    EXPECT_NE(r.err.find("file 'kesp1.net'"), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_EQ(fs::file_size(dir / "lines.dbf"), 65u);
  }
}

// --- read-only output files ------------------------------------------------------------------

// Read-only for the user running korvinta: as root, a file without any write bit.
struct ReadOnlyRun {
  std::string name;
  bool unprivileged;
  friend void PrintTo(const ReadOnlyRun& r, std::ostream* os) { *os << r.name; }
};

class ReadOnlyOutputTest : public ::testing::TestWithParam<ReadOnlyRun> {
 protected:
  RunResult run(const TempDir& dir, std::string input) {
    RunOptions options;
    options.input = std::move(input);
    options.timeoutSeconds = 60;
    if (GetParam().unprivileged) options.uid = testsupport::unprivilegedUser();
    fs::permissions(dir.path(), fs::perms::all);
    return runKorvinta(dir.path(), options);
  }
};

// An older pajek.net that the user may not write stays as it was: its creation is error
// 105, and the network stays in pajek.txt.
TEST_P(ReadOnlyOutputTest, OlderPajekNetStaysAndThePajekTxtIsKept) {
  TempDir dir;
  dir.write("kesp1.net", kSlice);
  dir.write("pajek.net", "an older network");
  fs::permissions(dir / "pajek.net", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto r = run(dir, "1\ni\ny\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(alertNumbers(r.err), std::vector<int>{105}) << r.err;
  EXPECT_NE(r.err.find("file 'pajek.net'"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("pajek.net"), "an older network");
  EXPECT_EQ(dir.read("pajek.txt"), "\n" + std::string(kNetwork));
}

// An older pajek.txt that the user may not write can't take the network (error 101); the
// copy then takes the older file into pajek.net, and the erase at the end leaves it.
TEST_P(ReadOnlyOutputTest, OlderPajekTxtStaysAfterTheRun) {
  TempDir dir;
  dir.write("kesp1.net", kSlice);
  dir.write("pajek.txt", "\nan-older-network");
  fs::permissions(dir / "pajek.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto r = run(dir, "1\ni\ny\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(alertNumbers(r.err), std::vector<int>{101}) << r.err;
  EXPECT_EQ(dir.read("pajek.txt"), "\nan-older-network");
  EXPECT_EQ(dir.read("pajek.net"), "an-older-network");
}

// An older work table that the user may not write is neither erased nor replaced: its
// creation meets it as a table that can't be used (error 322).
TEST_P(ReadOnlyOutputTest, OlderWorkTableStays) {
  TempDir dir;
  dir.write("kesp1.net", kSlice);
  dir.write("lines.dbf", emptyTable());
  fs::permissions(dir / "lines.dbf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string input = "1\n";
  for (int i = 0; i < 20; ++i) input += "i\ny\n";
  auto r = run(dir, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto alerts = alertNumbers(r.err);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front(), 322) << r.err;
  EXPECT_NE(r.err.find("database 'lines.dbf' exists"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("lines.dbf"), emptyTable());
}

INSTANTIATE_TEST_SUITE_P(FileSafety, ReadOnlyOutputTest,
                         ::testing::Values(ReadOnlyRun{"AsTheUser", false}, ReadOnlyRun{"Unprivileged", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
