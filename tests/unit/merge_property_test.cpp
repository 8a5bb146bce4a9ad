// The fast label merge against the plain filter scan on seeded random series: both must
// leave the same bytes in every table file and raise the same alerts in the same order.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "merger/phases.h"
#include "support/filter_scan_merge.h"
#include "support/merge_fixture.h"
#include "support/run.h"

namespace {

using namespace testsupport;

struct SeriesShape {
  unsigned seed;
  int slices;
  int maxVerticesPerSlice;
  int arcsPerSlice;
  int labelPool;  // fewer labels than vertex lines make labels recur
  bool overflows;  // some time list is longer than its field
};

void PrintTo(const SeriesShape& s, std::ostream* os) { *os << "seed " << s.seed; }

struct Series {
  std::vector<VertexRow> vertices;
  std::vector<ArcRow> arcs;
};

// An end point: mostly a vertex number of the slice, sometimes one past its vertices,
// a number written another way, or no number at all.
std::string randomEnd(std::mt19937& rng, int vertexCount) {
  const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const std::string number = std::to_string(1 + pick(vertexCount + 2));
  switch (pick(20)) {
    case 0: return "0" + number;
    case 1: return number + ".0";
    case 2: return " " + number;
    case 3: return "x";
    case 4: return "";
    case 5: return "\t" + number;
    default: return number;
  }
}

Series randomSeries(const SeriesShape& shape) {
  std::mt19937 rng(shape.seed);
  const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Series s;
  for (int slice = 1; slice <= shape.slices; ++slice) {
    const std::string time = std::to_string(slice);
    const int count = pick(shape.maxVerticesPerSlice + 1);
    for (int nr = 1; nr <= count; ++nr) {
      std::string label = "l" + std::to_string(pick(shape.labelPool));
      if (pick(10) == 0) label += " ";    // the same label
      if (pick(30) == 0) label = " " + label;  // another one
      if (pick(50) == 0) label.clear();
      s.vertices.push_back({std::to_string(nr), label, time, std::to_string(slice * 100 + nr)});
    }
    for (int i = 0; i < shape.arcsPerSlice; ++i)
      s.arcs.push_back({randomEnd(rng, count), randomEnd(rng, count), std::to_string(i), time});
  }
  return s;
}

struct Outcome {
  std::vector<std::string> files;
  std::vector<std::vector<std::string>> alerts;
};

// Field widths of the tables the series is written into.
struct Layouts {
  std::vector<platform::FieldDef> vertices = verticesLayout();
  std::vector<platform::FieldDef> edges = edgesLayout();
};

template <typename LabelMerge>
Outcome runMerge(const Series& series, LabelMerge labelMerge, const Layouts& layouts = {}) {
  TempDir dir;
  CurrentDir inDir(dir.path());
  RecordingAlerts alerts;
  Outcome outcome;
  {
    platform::Runtime rt;
    rt.errors.setHandler(&alerts);
    writeLoadedTables(rt, series.vertices, series.arcs, layouts.vertices, layouts.edges);
    merger::mergePreparation(rt);
    labelMerge(rt);
    rt.areas.closeAll();
  }
  for (const char* file : {"vertices.dbf", "edges.dbf", "edges2.dbf", "vert2.dbf"})
    outcome.files.push_back(dir.read(file));
  outcome.alerts = alerts.alerts;
  return outcome;
}

class MergeProperty : public ::testing::TestWithParam<SeriesShape> {};

TEST_P(MergeProperty, FastMergeLeavesWhatTheFilterScanLeaves) {
  const Series series = randomSeries(GetParam());
  const Outcome fast = runMerge(series, [](platform::Runtime& rt) { merger::labelMerge(rt); });
  const Outcome scan = runMerge(series, [](platform::Runtime& rt) { filterScanLabelMerge(rt); });
  ASSERT_EQ(fast.files.size(), scan.files.size());
  for (std::size_t i = 0; i < fast.files.size(); ++i) {
    EXPECT_FALSE(fast.files[i].empty()) << "file " << i;
    EXPECT_TRUE(fast.files[i] == scan.files[i]) << "file " << i << " differs";
  }
  EXPECT_EQ(fast.alerts, scan.alerts);
  EXPECT_EQ(!fast.alerts.empty(), GetParam().overflows);
}

// Hundreds of vertex records and thousands of arcs; the last shape puts a few labels in
// 80 slices, so time lists overflow and the alerts' order is compared too.
INSTANTIATE_TEST_SUITE_P(Seeded, MergeProperty,
                         ::testing::Values(SeriesShape{1, 12, 40, 250, 60, false},
                                           SeriesShape{2, 30, 20, 100, 15, false},
                                           SeriesShape{3, 5, 120, 600, 400, false},
                                           SeriesShape{4, 80, 10, 40, 3, true}),
                         [](const auto& info) { return "Seed" + std::to_string(info.param.seed); });

// Merged numbers that do not fit their fields are overflows wherever they are written.
// With one-digit `vertexnr`, `begin` and `end` that happens from merged vertex 10 on, so
// the walk's writes from there and their alerts must come exactly as the filter scan's.
TEST(MergeOverflow, NumbersTooWideForTheirFieldsAlertInTheWalksOrder) {
  Series series;
  std::mt19937 rng(7);
  const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int slice = 1; slice <= 4; ++slice) {
    const std::string time = std::to_string(slice);
    for (int nr = 1; nr <= 9; ++nr)
      series.vertices.push_back({std::to_string(nr), "l" + std::to_string(pick(18)), time});
    for (int i = 0; i < 12; ++i)
      series.arcs.push_back({std::to_string(1 + pick(9)), std::to_string(1 + pick(9)), "1", time});
  }
  Layouts narrow;
  narrow.vertices[0].width = 1;  // `vertexnr`
  narrow.edges[0].width = 1;     // `begin`
  narrow.edges[1].width = 1;     // `end`

  const Outcome fast = runMerge(series, [](platform::Runtime& rt) { merger::labelMerge(rt); }, narrow);
  const Outcome scan = runMerge(series, [](platform::Runtime& rt) { filterScanLabelMerge(rt); }, narrow);
  for (std::size_t i = 0; i < fast.files.size(); ++i) EXPECT_TRUE(fast.files[i] == scan.files[i]) << "file " << i;
  EXPECT_EQ(fast.alerts, scan.alerts);
  EXPECT_GT(fast.alerts.size(), 10u) << "merged numbers from 10 on overflow";
}

}  // namespace
