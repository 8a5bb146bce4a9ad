// Runs the phases of korvinta on the series in the current folder and reports how long
// each one took, with either merge in the label-merge step:
//
//   korvinta_merge_bench <slices> fast    the product's label merge (merger::labelMerge)
//   korvinta_merge_bench <slices> scan    the plain filter scan, quadratic, for comparison
//
// The phase times go to standard error as "<phase> <seconds>" lines; the echo of the
// merged network goes to standard output as in a real run. No prompt is shown: the
// number of slices comes from the command line. Both merges must leave the same
// pajek.net, which the benchmark script checks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "merger/phases.h"
#include "support/filter_scan_merge.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs one phase and reports its wall time.
void timed(std::string_view name, const std::function<void()>& phase) {
  const auto start = Clock::now();
  phase();
  const std::chrono::duration<double> took = Clock::now() - start;
  std::fprintf(stderr, "%.*s %.6f\n", static_cast<int>(name.size()), name.data(), took.count());
}

int usage() {
  std::fprintf(stderr, "usage: korvinta_merge_bench <slices> fast|scan\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const double slices = std::atof(argv[1]);
  const std::string_view merge = argv[2];
  if (merge != "fast" && merge != "scan") return usage();

  platform::Runtime rt;
  platform::start(rt);
  return platform::runToEnd(rt, [&] {
    const auto start = Clock::now();
    timed("workTables", [&] { merger::workTables(rt); });
    timed("load", [&] { merger::load(rt, platform::Value(slices)); });
    timed("clearAll", [&] { merger::clearAll(rt); });
    timed("mergePreparation", [&] { merger::mergePreparation(rt); });
    timed("labelMerge", [&] {
      if (merge == "fast") {
        merger::labelMerge(rt);
      } else {
        testsupport::filterScanLabelMerge(rt);
      }
    });
    timed("clearAll", [&] { merger::clearAll(rt); });
    timed("networkWriter", [&] { merger::networkWriter(rt); });
    timed("outputCopy", [&] { merger::outputCopy(rt); });
    timed("clearAll", [&] { merger::clearAll(rt); });
    const std::chrono::duration<double> total = Clock::now() - start;
    std::fprintf(stderr, "total %.6f\n", total.count());
  });
}
