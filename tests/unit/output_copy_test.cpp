// The output file copy: pajek.txt into pajek.net without the line break before the first
// line, head and block boundaries, and what happens when files fail.
#include <gtest/gtest.h>

#include "support/merge_fixture.h"
#include "support/network_text.h"
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "merger/output_copy.h"
#include "platform/files.h"
#include "support/run.h"

namespace {

using testsupport::linesAfterFeeds;
using testsupport::TempDir;

// Runs the copy inside a fresh folder, as the program runs in the current directory.
class OutputCopy : public ::testing::Test {
 protected:
  // The copy works on pajek.txt and pajek.net by relative name, so each test first moves into its
  // own empty folder; alerts go to the recorder so the tests can count and read them.
  void SetUp() override {
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    rt.errors.setHandler(&alerts);
  }
  // Returns to the folder read when the fixture was built, so later tests do not run inside this
  // test's temporary folder.
  void TearDown() override { ASSERT_EQ(::chdir(home.c_str()), 0); }

  // Writes the temporary text, runs the copy in the current folder and returns whatever pajek.net
  // then holds.
  std::string copyOf(const std::string& temporary) {
    dir.write("pajek.txt", temporary);
    merger::outputCopy(rt);
    return dir.read("pajek.net");
  }

  // Read when the fixture is constructed, which is before SetUp moves into dir.
  std::filesystem::path home = std::filesystem::current_path();
  TempDir dir;
  testsupport::RecordingAlerts alerts;
  platform::Runtime rt;
};

// A writer-like file of exactly `size` bytes: "\n*Vertices", then numbered arc lines,
// ending in a closing bracket.
std::string temporaryOfSize(std::size_t size) {
  // The 25-byte head starts every text, and arc lines are added until it is at least size bytes
  // long.
  std::string bytes = "\n*Vertices        0\n*Arcs";
  for (int i = 1; bytes.size() < size; ++i) bytes += "\n   " + std::to_string(i) + " x [1]";
  // Cutting to size - 1 and adding the bracket gives exactly size bytes whose last byte is not a
  // blank, so trimming end blanks never changes these texts; size must be at least 1.
  bytes.resize(size - 1);
  return bytes + "]";
}

const std::string kWorkedExample = linesAfterFeeds(testsupport::kTwoSliceNetwork);

struct CopyCase {
  const char* name;
  std::string temporary;
  std::string expected;
};

TEST_F(OutputCopy, CopiesTheTemporaryFileWithoutItsFirstLineBreak) {
  const std::string bigBlocks = "\n*Vertices" + std::string(1023, 'a') + " ";  // 10 + 2 * 512, blank at the end
  // 613 bytes: after the 10-byte head and one 512-byte block, the last block is 91 bytes ending in
  // three blanks, which the expected text drops.
  const std::string shortTail = "\n*Vertices" + std::string(600, 'b') + "   ";
  // The first 10 bytes lose their line breaks, CRLF pairs first and then lone LFs, so
  // "\r\r\n\n123456" becomes "\r\n123456" and then "\r123456". Blanks at the very end are dropped
  // only when the text ends in the head or in a block shorter than 512 bytes.
  const std::vector<CopyCase> cases = {
      {"worked example, 256 bytes", kWorkedExample, kWorkedExample.substr(1)},
      {"answer 0, 25 bytes", "\n*Vertices        0\n*Arcs", "*Vertices        0\n*Arcs"},
      {"1,100 bytes: two blocks and 66", temporaryOfSize(1100), temporaryOfSize(1100).substr(1)},
      {"1,034 bytes: two whole blocks, then a read of 0", temporaryOfSize(1034), temporaryOfSize(1034).substr(1)},
      {"10 + 512k: the blank at the very end is kept", bigBlocks, bigBlocks.substr(1)},
      {"last block shorter than 512 loses its end blanks", shortTail, shortTail.substr(1, shortTail.size() - 4)},
      {"exactly 10 bytes: the head alone", "\n*Vertices", "*Vertices"},
      {"exactly 10 bytes ending in blanks", "\n*Verti   ", "*Verti"},
      {"fewer than 10 bytes", "\nab\r\nc  ", "abc"},
      {"empty", "", ""},
      {"CRLF at the start; later CRLFs kept", "\r\n*Vertices        0\r\n*Arcs", "*Vertices        0\r\n*Arcs"},
      {"CRLF pairs go before lone LFs; a lone CR stays", "\r\r\n\n1234567\nrest", "\r1234567\nrest"},
      {"line breaks after the head are copied", "\n*Vertices\n\n  \r\n x", "*Vertices\n\n  \r\n x"},
      {"blanks inside are copied", "\n*Vertices        0\n   1    x [1]", "*Vertices        0\n   1    x [1]"},
  };
  // copyOf writes pajek.txt afresh for each case, and each successful copy removes it again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(copyOf(c.temporary), c.expected);
    EXPECT_FALSE(dir.exists("pajek.txt"));
  }
  // At 256 bytes the worked example is the 10-byte head plus 246 bytes, less than one block.
  EXPECT_EQ(kWorkedExample.size(), 256u);
  EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(OutputCopy, ReplacesAnOlderOutputFile) {
  // A 2000-byte leftover, longer than the new text, shows that the output is cut to the new length
  // and not overwritten in place.
  dir.write("pajek.net", std::string(2000, 'o'));
  EXPECT_EQ(copyOf("\n*Vertices        0\n*Arcs"), "*Vertices        0\n*Arcs");
}

TEST_F(OutputCopy, TemporaryFileThatCannotBeOpenedGivesAnEmptyOutputSilently) {
  merger::outputCopy(rt);  // no pajek.txt at all
  EXPECT_TRUE(dir.exists("pajek.net"));
  EXPECT_EQ(dir.read("pajek.net"), "");

  // A folder named pajek.txt fails to open just as a missing file does, and it is left in place.
  std::filesystem::create_directory(dir / "pajek.txt");
  merger::outputCopy(rt);
  EXPECT_EQ(dir.read("pajek.net"), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "pajek.txt"));
  EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(OutputCopy, OutputThatCannotBeCreatedIsReportedAndTheTemporaryFileKept) {
  // A folder in place of the output makes its creation fail.
  std::filesystem::create_directory(dir / "pajek.net");
  dir.write("pajek.txt", kWorkedExample);
  merger::outputCopy(rt);

  // The first line of the alert carries the I/O code, 105 for creation, and the other lines name
  // the step and the file; the source stays, so nothing is lost.
  ASSERT_EQ(alerts.alerts.size(), 1u);
  const std::vector<std::string> expected = {"create file error", "file 'pajek.net'"};
  EXPECT_EQ(std::vector<std::string>(alerts.alerts[0].begin() + 1, alerts.alerts[0].end()), expected);
  EXPECT_NE(alerts.alerts[0][0].find("I/O error 105"), std::string::npos) << alerts.alerts[0][0];
  EXPECT_EQ(dir.read("pajek.txt"), kWorkedExample);
}

// The system's file calls, with a disk that fills after `room` bytes and a read that fails
// once `readsBeforeFailure` reads have passed; it also notes the largest request.
class FailingFiles : public platform::FileCalls {
 public:
  // room counts the bytes the disk can still take, and SIZE_MAX means no limit. readsBeforeFailure
  // at -1 never fails, at 0 fails the next read, and at n lets n reads through. The two largest
  // fields record request sizes.
  struct Plan {
    std::size_t room = SIZE_MAX;
    int readsBeforeFailure = -1;
    std::size_t largestRead = 0;
    std::size_t largestWrite = 0;
  };
  // Keeps a reference, so the test reads the counters from its own Plan after the copy; the Plan
  // must outlive this object.
  explicit FailingFiles(Plan& plan) : plan_(plan) {}

  long long read(int fd, char* into, std::size_t count) override {
    plan_.largestRead = std::max(plan_.largestRead, count);
    if (plan_.readsBeforeFailure == 0) return -1;
    if (plan_.readsBeforeFailure > 0) --plan_.readsBeforeFailure;
    return FileCalls::read(fd, into, count);
  }
  long long write(int fd, const char* from, std::size_t count) override {
    plan_.largestWrite = std::max(plan_.largestWrite, count);
    // Each write asks for at most the room left, so once room is 0 it asks for 0 bytes: a short
    // write that the copy must report.
    std::size_t n = std::min(count, plan_.room);
    plan_.room -= n;
    return FileCalls::write(fd, from, n);
  }

 private:
  Plan& plan_;
};

class OutputCopyWithFailingFiles : public OutputCopy {
 protected:
  void copyThrough(FailingFiles::Plan& plan, const std::string& temporary) {
    dir.write("pajek.txt", temporary);
    // The failing calls go in through PlainFiles, which reports to rt's error path, so the
    // recorder still sees every alert.
    platform::PlainFiles files(rt.errors, std::make_unique<FailingFiles>(plan));
    merger::outputCopy(rt, files);
  }
};

TEST_F(OutputCopyWithFailingFiles, HoldsOneBlockAtATimeWhateverTheSize) {
  FailingFiles::Plan plan;
  const std::string big = temporaryOfSize(200'000);
  copyThrough(plan, big);
  EXPECT_EQ(dir.read("pajek.net"), big.substr(1));
  // 200,000 bytes are copied whole while no single request is larger than 512 bytes.
  EXPECT_LE(plan.largestRead, 512u);
  EXPECT_LE(plan.largestWrite, 512u);
}

TEST_F(OutputCopyWithFailingFiles, ShortWritesAreReportedEachTimeAndTheTemporaryFileKept) {
  FailingFiles::Plan plan;
  plan.room = 9 + 512 + 100;  // the head, one block, part of the next
  const std::string temporary = temporaryOfSize(1100);
  copyThrough(plan, temporary);

  // The block that ran out of room and the shorter last block both fall short.
  ASSERT_EQ(alerts.alerts.size(), 2u);
  // Traced: the head writes 9 bytes and the first block 512, leaving 100. The second 512-byte
  // block gets 100 and the 66-byte last block gets 0, so there are two short writes, each with
  // code 104, and the copy goes on after each one.
  for (const auto& m : alerts.alerts) {
    EXPECT_NE(m[0].find("I/O error 104"), std::string::npos) << m[0];
    EXPECT_EQ(std::vector<std::string>(m.begin() + 1, m.end()),
              (std::vector<std::string>{"file write error", "Write error"}));
  }
  // The output holds exactly the 621 bytes that fit.
  EXPECT_EQ(dir.read("pajek.net"), temporary.substr(1, 9 + 512 + 100));
  EXPECT_EQ(dir.read("pajek.txt"), temporary);
}

TEST_F(OutputCopyWithFailingFiles, AbortAtAShortWriteLeavesTheTemporaryFile) {
  FailingFiles::Plan plan;
  plan.room = 4;
  // With abort set, the recorder ends the run at the first alert: the head's 9-byte write, which
  // gets only 4.
  alerts.abort = true;
  const std::string temporary = temporaryOfSize(1100);
  EXPECT_THROW(copyThrough(plan, temporary), platform::RunAborted);
  EXPECT_EQ(dir.read("pajek.net"), temporary.substr(1, 4));
  EXPECT_EQ(dir.read("pajek.txt"), temporary);
}

TEST_F(OutputCopyWithFailingFiles, AFailedReadIsReportedAndEndsTheCopy) {
  FailingFiles::Plan plan;
  plan.readsBeforeFailure = 2;  // the head and one block
  const std::string temporary = temporaryOfSize(1100);
  copyThrough(plan, temporary);

  // The third read, of the second block, fails. It gives one alert with code 103, and nothing more
  // is read or written, so the output stops after the head's 9 bytes and the first block.
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_NE(alerts.alerts[0][0].find("I/O error 103"), std::string::npos) << alerts.alerts[0][0];
  EXPECT_EQ(std::vector<std::string>(alerts.alerts[0].begin() + 1, alerts.alerts[0].end()),
            (std::vector<std::string>{"file read error", "file 'pajek.txt'"}));
  EXPECT_EQ(dir.read("pajek.net"), temporary.substr(1, 9 + 512));
  EXPECT_EQ(dir.read("pajek.txt"), temporary);
}

}  // namespace
