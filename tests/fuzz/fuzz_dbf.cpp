// Arbitrary bytes as a table file left by an earlier run or another program.
//
// 1. As an old temp.dbf (and, for inputs of even size, an old lines.dbf) that the work
//    tables phase must replace. Checked: without an alert all four tables come out new
//    and empty (temp.dbf with the four structure records of `edges`); after alerts,
//    ignored or aborted, every work table on disk is a consistent table, or one of the old
//    files left untouched.
// 2. Opened as a table and worked on as the phases work on theirs: every record and field
//    read, some deleted, one appended and assigned, indexed, packed and closed. Checked:
//    no record beyond the count, and the file that stays is a consistent table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "merger/phases.h"
#include "platform/runtime.h"
#include "platform/table.h"

namespace {

using fuzzsupport::require;
using fuzzsupport::requireConsistentTable;

void replaceOldWorkTables(std::string_view bytes) {
  fuzzsupport::writeFile("temp.dbf", bytes);
  if (bytes.size() % 2 == 0) fuzzsupport::writeFile("lines.dbf", bytes);

  platform::Runtime rt;
  fuzzsupport::User user(/*abortAtFirst=*/bytes.size() % 3 == 0);
  rt.errors.setHandler(&user);
  rt.errors.setBeforeAlert([&rt] { rt.areas.syncAll(); });
  try {
    merger::workTables(rt);
  } catch (const platform::RunAborted&) {
    rt.errors.startAborting();
  }
  rt.areas.closeAll();

  if (user.alerts() == 0) {
    require(fuzzsupport::readFile("lines.dbf").size() == 65, "lines.dbf not new");
    require(fuzzsupport::readFile("vertices.dbf").size() == 289, "vertices.dbf not new");
    require(fuzzsupport::readFile("edges.dbf").size() == 161, "edges.dbf not new");
    require(requireConsistentTable("temp.dbf").records == 4, "temp.dbf without the structure of edges");
    return;
  }
  // An Abort before the erase of the old lines.dbf leaves it as it was.
  for (const char* table : {"temp.dbf", "lines.dbf"})
    if (fuzzsupport::exists(table) && fuzzsupport::readFile(table) != bytes) requireConsistentTable(table);
  for (const char* table : {"vertices.dbf", "edges.dbf"})
    if (fuzzsupport::exists(table)) requireConsistentTable(table);
}

std::size_t firstWidth(const std::vector<platform::FieldDef>& fields, const std::string& name) {
  for (const auto& f : fields)
    if (f.name == name) return static_cast<std::size_t>(f.width);
  return 0;
}

void workOnOldTable(std::string_view bytes) {
  fuzzsupport::writeFile("old.dbf", bytes);
  platform::ErrorPath errors;
  fuzzsupport::User user(/*abortAtFirst=*/false);
  errors.setHandler(&user);
  platform::Folder folder;
  platform::WorkAreas areas(errors, folder);
  areas.use("old");
  if (!areas.used()) return;

  const auto fields = areas.fields();
  require(!fields.empty(), "a table without fields opened");
  std::uint32_t seen = 0;
  for (areas.goTop(); !areas.eof(); areas.skip()) {
    ++seen;
    require(seen <= areas.recCount(), "more records than the count");
    // A name given twice names its first field.
    for (const auto& f : fields) require(areas.field(f.name).size() == firstWidth(fields, f.name), "field width");
  }
  areas.deleteFor([&areas] { return areas.recNo() % 3 == 0; });
  areas.append();
  for (const auto& f : fields) {
    if (f.type == 'N')
      areas.replaceNumber(f.name, 12.5);
    else
      areas.replace(f.name, "x");
  }
  const auto& key = fields.front();
  areas.indexOn(key.name, key.type == 'N' ? platform::KeyKind::Numeric : platform::KeyKind::Character, "old");
  for (areas.goTop(); !areas.eof(); areas.skip()) {
  }
  areas.pack();
  areas.closeAll();
  requireConsistentTable("old.dbf");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzsupport::ScratchFolder folder;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  folder.clear();
  replaceOldWorkTables(bytes);
  folder.clear();
  workOnOldTable(bytes);
  return 0;
}
