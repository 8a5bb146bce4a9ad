// Arbitrary bytes as a time-slice file: the import into `lines` and both line parsers,
// through the work tables and the load of one slice.
//
// Checked for every input:
// - the line splitting gives the same lines whatever the chunk borders, and no kept line
//   holds a line end or a NUL or exceeds 200 bytes;
// - the load leaves `lines` empty, numbers the vertices 1, 2, ... of time slice 1, and
//   every table file counts in its header the records it holds, after Ignore and after
//   Abort alike (an odd-sized input aborts at its first alert).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "merger/phases.h"
#include "platform/import.h"
#include "platform/runtime.h"
#include "platform/text.h"

namespace {

using fuzzsupport::require;

std::vector<std::string> splitInChunks(std::string_view bytes, std::size_t chunk) {
  std::vector<std::string> lines;
  platform::LineSplitter splitter([&lines](std::string_view line) { lines.emplace_back(line); });
  for (std::size_t at = 0; at < bytes.size(); at += chunk) splitter.feed(bytes.substr(at, chunk));
  splitter.finish();
  return lines;
}

void checkLineSplitting(std::string_view bytes) {
  const auto whole = splitInChunks(bytes, bytes.size() + 1);
  for (const auto& line : whole) {
    require(line.size() <= platform::kImportLineWidth, "a kept line longer than 200 bytes");
    require(line.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos,
            "a kept line holds a line end or a NUL");
  }
  // A carriage return at a chunk's end and its line feed in the next are one line end.
  for (std::size_t chunk : {1u, 2u, 3u, 200u, 201u}) {
    if (chunk >= bytes.size()) break;
    require(splitInChunks(bytes, chunk) == whole, "lines differ with chunks of " + std::to_string(chunk));
  }
}

void checkTablesAfterLoad(bool completed) {
  for (const char* table : {"temp.dbf", "lines.dbf", "vertices.dbf", "edges.dbf"})
    fuzzsupport::requireConsistentTable(table);
  if (!completed) return;
  require(fuzzsupport::requireConsistentTable("lines.dbf").records == 0, "lines not empty after the slice");

  // Vertex k of the slice has the number k (while it fits the six places of `vertexnr`)
  // and every record names time slice 1.
  const std::string vertices = fuzzsupport::readFile("vertices.dbf");
  const auto shape = fuzzsupport::requireConsistentTable("vertices.dbf");
  for (std::uint32_t k = 1; k <= shape.records && k < 1000000; ++k) {
    std::string_view record = std::string_view(vertices).substr(shape.headerLength + (k - 1) * shape.recordLength,
                                                                shape.recordLength);
    require(platform::text::rtrim(record.substr(1, 6)) == std::to_string(k), "vertex " + std::to_string(k) + " misnumbered");
    require(platform::text::rtrim(record.substr(shape.recordLength - 200)) == "1", "vertex time is not 1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzsupport::ScratchFolder folder;
  folder.clear();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  checkLineSplitting(bytes);

  fuzzsupport::writeFile("kesp1.net", bytes);
  platform::Runtime rt;
  fuzzsupport::User user(/*abortAtFirst=*/size % 2 == 1);
  rt.errors.setHandler(&user);
  rt.errors.setBeforeAlert([&rt] { rt.areas.syncAll(); });
  bool completed = true;
  try {
    merger::workTables(rt);
    merger::load(rt, platform::Value(1.0));
  } catch (const platform::RunAborted&) {
    rt.errors.startAborting();
    completed = false;
  }
  rt.areas.closeAll();
  checkTablesAfterLoad(completed);
  return 0;
}
