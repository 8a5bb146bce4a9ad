// The error alert in line mode, through the built program: which alerts an answer
// raises, in which order, and how Ignore and Abort end the run.
#include <cstdint>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run.h"

namespace {

using testsupport::runKorvinta;
using testsupport::TempDir;

// The error numbers of the alerts shown, in order (each showing counts: an alert shown
// again after "No,error message" appears twice).
std::vector<int> alertNumbers(const std::string& err) {
  static const std::regex header(R"((Run-time|I/O) error (\d{3}) in \S+\n)");
  std::vector<int> numbers;
  for (std::sregex_iterator it(err.begin(), err.end(), header), end; it != end; ++it)
    numbers.push_back(std::stoi((*it)[2]));
  return numbers;
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::uint32_t little(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = width; i-- > 0;) v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// A table is consistent when its header's record count matches the records in the file.
void expectConsistentTable(const TempDir& dir, const std::string& name) {
  std::string bytes = dir.read(name);
  ASSERT_GE(bytes.size(), 32u) << name;
  std::uint32_t records = little(bytes, 4, 4);
  std::uint32_t headerLength = little(bytes, 8, 2);
  std::uint32_t recordLength = little(bytes, 10, 2);
  std::size_t data = static_cast<std::size_t>(headerLength) + std::size_t{records} * recordLength;
  bool endMarker = bytes.size() == data + 1 && bytes.back() == '\x1a';
  EXPECT_TRUE(bytes.size() == data || endMarker) << name << ": " << bytes.size() << " bytes for " << records
                                                 << " records";
}

struct AlertSequence {
  std::string name;
  std::string answer;
  std::vector<int> alerts;  // when each is ignored
  friend void PrintTo(const AlertSequence& c, std::ostream* os) { *os << c.name; }
};

class AlertSequenceTest : public ::testing::TestWithParam<AlertSequence> {};

TEST_P(AlertSequenceTest, IgnoringEveryAlertEndsNormally) {
  const auto& c = GetParam();
  TempDir dir;
  auto run = runKorvinta(dir.path(), c.answer + "\n" + repeat("i\ny\n", c.alerts.size()), false, 30);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(alertNumbers(run.err), c.alerts) << run.err;
  // The empty merged network, and nothing of the alerts on standard output.
  EXPECT_EQ(run.out, "Number of files? \n*Vertices        0\n*Arcs\n");
  EXPECT_EQ(dir.read("pajek.net"), "*Vertices        0\n*Arcs");
}

TEST_P(AlertSequenceTest, AbortAtEachAlertEndsWithExitCode2) {
  const auto& c = GetParam();
  for (std::size_t at = 0; at < c.alerts.size(); ++at) {
    SCOPED_TRACE("abort at alert " + std::to_string(at + 1));
    TempDir dir;
    auto run = runKorvinta(dir.path(), c.answer + "\n" + repeat("i\ny\n", at) + "a\n", false, 30);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(alertNumbers(run.err), std::vector<int>(c.alerts.begin(), c.alerts.begin() + at + 1)) << run.err;
    EXPECT_EQ(run.out, "Number of files? \n");  // the final line feed, also after Abort
    EXPECT_FALSE(dir.exists("pajek.net"));
    bool atLoad = c.alerts[at] == 201 || c.alerts[at] == 202;
    // Abort at the prompt comes before the work tables; at the load they stand empty.
    EXPECT_EQ(dir.exists("lines.dbf"), atLoad);
    if (atLoad)
      for (const char* table : {"temp.dbf", "lines.dbf", "vertices.dbf", "edges.dbf"})
        expectConsistentTable(dir, table);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, AlertSequenceTest,
                         ::testing::Values(AlertSequence{"Empty", "", {201, 202}},
                                           AlertSequence{"Blanks", " \t ", {201, 202}},
                                           AlertSequence{"Name", "foo", {307, 201, 202}},
                                           AlertSequence{"Call", "foo(1)", {308, 201, 202}},
                                           AlertSequence{"Syntax", "3+", {309, 201, 202}}),
                         [](const auto& info) { return info.param.name; });

TEST(Alert, ShowsTheMessageLinesThenTheChoices) {
  TempDir dir;
  auto run = runKorvinta(dir.path(), "\na\n", false, 30);
  EXPECT_EQ(run.err,
            "Run-time error 201 in load\n"
            "data type mismatch\n"
            "in less than or equal '<=' operation\n"
            "[Abort] [Ignore] [Callstack] [Debug] [Print]\n");
}

TEST(Alert, NoAndClosingTheConfirmationShowTheAlertAgain) {
  TempDir dir;
  // 201: closed without a choice, then No; shown again, Ignore, confirmation closed;
  // shown again, Ignore, Yes. 202: Abort.
  auto run = runKorvinta(dir.path(), "\n\nn\ni\n\ni\ny\na\n", false, 30);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(alertNumbers(run.err), (std::vector<int>{201, 201, 201, 202}));
}

TEST(Alert, DeveloperChoicesGoToStandardErrorOnly) {
  TempDir dir;
  auto run = runKorvinta(dir.path(), "foo\nc\nd\np\na\n", false, 30);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(alertNumbers(run.err), (std::vector<int>{307, 307, 307, 307, 307}));  // 4 alerts, 1 print
  EXPECT_NE(run.err.find("Callstack:\n  korvinta\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "Number of files? \n");
}

TEST(Alert, WithoutAnyInputTheFirstAlertAborts) {
  for (bool closeStdin : {true, false}) {
    SCOPED_TRACE(closeStdin ? "standard input closed" : "empty standard input");
    TempDir dir;
    auto run = runKorvinta(dir.path(), "", closeStdin, 30);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(alertNumbers(run.err), std::vector<int>{201});
    EXPECT_EQ(run.out, "Number of files? \n");
    expectConsistentTable(dir, "lines.dbf");
  }
}

}  // namespace
