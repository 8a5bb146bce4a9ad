// Failing disks, end to end in line mode: reads and writes that fail from a chosen byte of
// one file on (support/fault_injector.cpp, preloaded into the run). Each failure is
// reported once through its alert; Ignore goes on without writing anything that was not
// read, Abort leaves tables whose headers count the records they hold.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
