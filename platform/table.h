// The table facility: dBASE III tables in numbered work areas. Every operation acts
// on the table of the selected work area; an area without a table ignores operations
// that would change it and reads as an empty table at its end.
//
// File layout (docs/formats.md): 32-byte header, 32-byte descriptors, 0x0D, records.
// Records reach the file through a record store (platform/record_store.h) in large
// blocks, so that runs of appends and passes over all records cost a system call per
// megabyte, not per record; what the store holds is written out whenever the table
// closes or packs, and at the run's sync point (before any alert opens).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file_io.h"

namespace platform {

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // 'C' character, 'N' numeric
  int width = 0;
  int decimals = 0;
};

enum class KeyKind { Character, Numeric };

class Table;

class WorkAreas {
 public:
  static constexpr int kAreas = 10;

  WorkAreas(ErrorPath& errors, Folder& folder);
  ~WorkAreas();
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  void select(int area);
  int selected() const { return selected_; }
  bool used() const;  // a table is open in the selected area

  // Opening and creating. Names without an extension get ".dbf".
  void use(std::string_view name);  // for this process alone, closing what was open there
  void close();                     // the selected area
  void closeAll();
  void createStructure(std::string_view name);                         // the table `temp`
  void createFrom(std::string_view name, std::string_view structure);  // from a structure table

  // Records.
  void append();  // a blank record becomes current; as the file shows it from the next sync
  void goTop();
  void skip();
  void goTo(std::uint32_t recno);
  bool eof() const;
  std::uint32_t recNo() const;
  std::uint32_t recCount() const;
  bool deleted() const;

  // Fields, by name regardless of case. A read gives the whole padded field (blanks at
  // the end of the table); the view lives until the record pointer moves.
  std::string_view field(std::string_view name) const;
  std::vector<FieldDef> fields() const;  // of the selected area's table; none without one
  void replace(std::string_view name, std::string_view value);
  void replaceNumber(std::string_view name, double value);

  // Deletion and pack.
  void markDeleted();
  void deleteAll();
  void deleteFor(const std::function<bool()>& condition);  // every record, record order
  void replaceAll(std::string_view name, std::string_view value);
  void pack();

  // Filter and index.
  void setFilter(std::function<bool()> condition);
  void clearFilter();
  void indexOn(std::string_view field, KeyKind kind, std::string_view indexName);

  // Makes every record write held in memory reach the file (not the header).
  void syncAll();
  // The selected area's table keeps all its records in memory until a sync, a pack
  // included: for `lines`, filled, packed and emptied once per time slice.
  void holdInMemory();

  Table* table();  // the selected area's table, or null
  const Table* table() const;

 private:
  std::unique_ptr<Table>& slot();
  const std::unique_ptr<Table>& slot() const;
  std::unique_ptr<Table> openTable(const std::string& file, bool reportFailure);
  bool writeEmptyTable(const std::string& file, const std::vector<FieldDef>& fields, int mode);
  bool removeForCreation(const std::string& file);
  bool openedHere(const std::string& file) const;

  ErrorPath& errors_;
  Folder& folder_;
  std::vector<std::unique_ptr<Table>> areas_;
  int selected_ = 1;
  bool flushing_ = false;
};

// ".dbf" added to a name without an extension.
std::string tableFileName(std::string_view name, std::string_view extension = ".dbf");

}  // namespace platform
