/*
 * Merges each run of consecutive area-3 records that share one `vertex` into the run's first
 * record. That record's `time` becomes a bracketed list and its `vertexnr` a running number. Every
 * area-2 arc whose `begin` or `end` matched a merged record's old number and time is relabelled
 * with that new number.
 */
#include "support/filter_scan_merge.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace testsupport {

namespace {

using platform::text::rtrim;
using platform::text::wholeToText;

// One pass of `edges` (area 1, filter set) over the arcs that pass; each passing arc's
// `end` in `edges2` (area 2) gets `vnr` when it still reads "x".
void filteredPass(platform::WorkAreas& db, std::string_view end, long long vnr) {
  db.goTop();
  while (!db.eof()) {
    const std::uint32_t vrecno3 = db.recNo();
    db.select(2);
    // Area 2 is positioned by area 1's record number, so both must hold the same arcs in the same
    // order.
    db.goTo(vrecno3);
    // Only an end still reading "x" is set, so an earlier match keeps its label.
    if (rtrim(db.field(end)) == "x") db.replace(end, wholeToText(vnr));
    db.select(1);
    db.skip();
  }
}

}  // namespace

void filterScanLabelMerge(platform::Runtime& rt) {
  auto& db = rt.areas;
  std::string vnr2;
  std::string vtime2;
  auto passes = [&db, &vnr2, &vtime2](std::string_view end) {
    return rtrim(db.field(end)) == vnr2 && rtrim(db.field("time")) == vtime2;
  };

  db.select(3);
  db.goTop();
  long long vnr = 1;
  while (!db.eof()) {
    const std::string vvertex(db.field("vertex"));
    std::string vtime(rtrim(db.field("time")));
    const std::uint32_t vrecno1 = db.recNo();
    int c3 = 1;
    while (db.field("vertex") == vvertex && !db.eof()) {
      vtime2 = rtrim(db.field("time"));
      vnr2 = rtrim(db.field("vertexnr"));
      db.select(1);
      db.setFilter([&passes] { return passes("begin"); });
      filteredPass(db, "begin", vnr);
      db.setFilter([&passes] { return passes("end"); });
      filteredPass(db, "end", vnr);
      db.clearFilter();
      db.goTop();
      db.select(3);
      if (c3 > 1) {
        vtime += "," + vtime2;
        // Later records of a run only lend their time and go at the final pack; times 1, 2, 3
        // leave the first record with [1,2,3].
        db.markDeleted();
      }
      ++c3;
      db.skip();
    }
    vtime = "[" + vtime + "]";
    const std::uint32_t vrecno2 = db.recNo();
    db.goTo(vrecno1);
    db.replace("time", vtime);
    db.replace("vertexnr", wholeToText(vnr));
    db.goTo(vrecno2);
    ++vnr;
  }
  db.pack();
}

}  // namespace testsupport
