#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "merger/phases.h"
#include "platform/dbf_format.h"
#include "platform/table.h"
#include "platform/table_writer.h"
#include "support/dbf_read.h"
#include "support/fixture.h"
#include "support/merge_fixture.h"

using namespace testsupport;
using platform::KeyKind;

namespace {

// A table `t.dbf` with the given character fields, open in work area 1.
void createTable(platform::WorkAreas& db, std::initializer_list<std::pair<const char*, int>> fields) {
  std::vector<platform::FieldDef> layout;
  for (auto [name, width] : fields) layout.push_back({name, 'C', width, 0});
  db.select(1);
  testsupport::createTable(db, "t", layout);
}

std::string bytesOf(const char* file) { return readFile(file); }

class TableTest : public ::testing::Test {
 protected:
  InTempDir cwd;
  TestRuntime t;
  platform::WorkAreas& db = t.rt.areas;
};

TEST_F(TableTest, WorkTablesHaveTheirExactHeadersAndLayouts) {
  merger::workTables(t.rt);
  db.closeAll();
  auto today = platform::dbf::today();

  std::string lines = bytesOf("lines.dbf");
  auto bytes = [](std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
  };
  std::string expected = bytes({0x03, today.yearSince1900, today.month, today.day, 0, 0, 0, 0, 0x41, 0x00, 0xC9, 0x00});
  expected += std::string(19, '\0') + bytes({0x01});
  expected += "LINE" + std::string(7, '\0') + "C" + std::string(4, '\0') + bytes({0xC8, 0x00}) + std::string(14, '\0');
  expected += bytes({0x0D});
  EXPECT_EQ(lines, expected);

  struct Case {
    const char* file;
    std::size_t size;
    std::vector<DbfField> fields;
  };
  const Case cases[] = {
      {"lines.dbf", 65, {{"LINE", 'C', 200, 0}}},
      {"vertices.dbf", 289,
       {{"VERTEXNR", 'C', 6, 0}, {"VERTEX", 'C', 80, 0}, {"XPOS", 'C', 6, 0}, {"YPOS", 'C', 6, 0},
        {"ZVAL", 'C', 6, 0}, {"XFAC", 'C', 8, 0}, {"YFAC", 'C', 8, 0}, {"TIME", 'C', 200, 0}}},
      {"edges.dbf", 161, {{"BEGIN", 'C', 6, 0}, {"END", 'C', 6, 0}, {"COS", 'C', 12, 0}, {"TIME", 'C', 200, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = bytesOf(c.file);
    ASSERT_EQ(bytes.size(), c.size);
    DbfFile f = parseDbf(bytes);
    EXPECT_EQ(f.records, 0u);
    EXPECT_EQ(f.counter, 1);
    ASSERT_EQ(f.fields.size(), c.fields.size());
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(f.fields[i].name, c.fields[i].name);
      EXPECT_EQ(f.fields[i].type, 'C');
      EXPECT_EQ(f.fields[i].width, c.fields[i].width);
      EXPECT_EQ(f.fields[i].decimals, 0);
    }
  }

  std::string temp = bytesOf("temp.dbf");
  ASSERT_EQ(temp.size(), 237u);
  DbfFile f = parseDbf(temp);
  EXPECT_EQ(f.headerLength, 161);
  EXPECT_EQ(f.recordLength, 19);
  EXPECT_EQ(f.fields[2].type, 'N');
  EXPECT_EQ(f.fields[3].width, 4);
  ASSERT_EQ(f.rows.size(), 4u);
  EXPECT_EQ(f.rows[0], " begin     c  6    ");
  EXPECT_EQ(f.rows[2], " cos       c 12    ");
  EXPECT_EQ(f.rows[3], " time      c200    ");
  // Emptied and packed (a new header, counter 1), then four appends and four changed records.
  EXPECT_EQ(f.counter, 9);
  EXPECT_TRUE(t.alert.alerts.empty());
}

TEST_F(TableTest, OlderFilesOfAnyContentAreReplaced) {
  writeFile("lines.dbf", "not a table at all");
  writeFile("vertices.dbf", std::string(600, 'x'));
  {
    TestRuntime first;  // one run after the other: the first ends before the next starts
    merger::workTables(first.rt);
    first.rt.areas.closeAll();
    EXPECT_TRUE(first.alert.alerts.empty());
  }
  // Left from this run's own temp.dbf: a memo file beside it must go with the old table.
  writeFile("temp.dbt", "memo");
  writeFile("temp.dbv", "memo");
  merger::workTables(t.rt);
  db.closeAll();
  EXPECT_EQ(bytesOf("lines.dbf").size(), 65u);
  EXPECT_EQ(bytesOf("vertices.dbf").size(), 289u);
  EXPECT_FALSE(std::filesystem::exists("temp.dbt"));
  EXPECT_FALSE(std::filesystem::exists("temp.dbv"));
  EXPECT_TRUE(t.alert.alerts.empty());
}

TEST_F(TableTest, ChangeCounterCountsRecordWrites) {
  createTable(db, {{"a", 4}});
  db.close();
  EXPECT_EQ(parseDbf(bytesOf("t.dbf")).counter, 1) << "created and closed without change";

  db.use("t");
  db.append();
  db.replace("a", "x");
  db.close();
  DbfFile f = parseDbf(bytesOf("t.dbf"));
  EXPECT_EQ(f.counter, 3) << "one append and one changed record";
  EXPECT_EQ(f.records, 1u);

  // A go-to of the record the table stands on does not leave it: two changes there are
  // one write. Going elsewhere and back is two.
  db.use("t");
  db.goTo(1);
  db.replace("a", "p");
  db.goTo(1);
  db.replace("a", "q");
  db.close();
  EXPECT_EQ(parseDbf(bytesOf("t.dbf")).counter, 4) << "one write for two changes in a row";
  db.use("t");
  db.append();
  db.goTo(1);
  db.replace("a", "r");
  db.goTo(2);
  db.goTo(1);
  db.replace("a", "s");
  db.close();
  f = parseDbf(bytesOf("t.dbf"));
  EXPECT_EQ(f.counter, 7) << "an append and two writes of a record left twice";
  EXPECT_EQ(f.rows.at(0), " s   ");

  // 128 records with a field each: 256 writes, and the count goes on at 2 after 255.
  createTable(db, {{"a", 4}});
  for (int i = 0; i < 128; ++i) {
    db.append();
    db.replace("a", "y");
  }
  db.close();
  EXPECT_EQ(parseDbf(bytesOf("t.dbf")).counter, 3);
}

TEST_F(TableTest, ChangeCounterWrapSkipsZeroAndOne) {
  createTable(db, {{"a", 4}});
  db.close();
  std::string bytes = bytesOf("t.dbf");
  bytes[31] = '\xFE';
  writeFile("t.dbf", bytes);
  const int expected[] = {255, 2, 3};
  for (int e : expected) {
    db.use("t");
    db.append();
    db.close();
    EXPECT_EQ(static_cast<unsigned char>(bytesOf("t.dbf")[31]), e);
  }
}

TEST_F(TableTest, AppendedRecordsReachTheFileBeforeTheHeader) {
  createTable(db, {{"a", 4}});
  for (int i = 0; i < 3; ++i) db.append();
  db.syncAll();
  std::string bytes = bytesOf("t.dbf");
  EXPECT_EQ(bytes.size(), 65u + 3 * 5);  // one 4-wide field: three 5-byte records
  EXPECT_EQ(parseDbf(bytes).records, 0u);
  db.close();
  EXPECT_EQ(parseDbf(bytesOf("t.dbf")).records, 3u);
  EXPECT_NE(bytesOf("t.dbf").back(), '\x1A');
}

TEST_F(TableTest, DeletedRecordsStayVisibleUntilThePack) {
  createTable(db, {{"a", 4}});
  for (const char* v : {"1", "2", "3"}) {
    db.append();
    db.replace("a", v);
  }
  db.goTo(2);
  db.markDeleted();
  db.goTop();
  std::string seen;
  for (; !db.eof(); db.skip()) seen += std::string(db.field("a").substr(0, 1)) + (db.deleted() ? "*" : "");
  EXPECT_EQ(seen, "12*3");
  EXPECT_EQ(db.recNo(), 4u) << "the end position is the record count plus one";
  EXPECT_EQ(db.field("a"), "    ") << "fields read as blanks at the end";

  db.pack();
  EXPECT_EQ(db.recCount(), 2u);
  db.goTo(2);
  EXPECT_EQ(db.field("a"), "3   ");
  db.close();
  DbfFile f = parseDbf(bytesOf("t.dbf"));
  EXPECT_EQ(f.counter, 1) << "a pack writes a new table's header";
  ASSERT_EQ(f.rows.size(), 2u);
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_TRUE(entry.path().extension() == ".dbf") << "stray file " << entry.path();
}

// With nothing to remove, a pack gives the bytes of a rewrite: the header of a new table
// (today's date, change counter 1, the records counted), the descriptors, the records, and
// nothing after them.
TEST_F(TableTest, PackWithNothingDeletedGivesANewTablesHeader) {
  const std::string descriptor = std::string("A\0\0\0\0\0\0\0\0\0\0C\0\0\0\0\x02\0", 18) + std::string(14, '\0');
  auto table = [&](int year, int month, int day, char counter) {
    std::string h = {'\x03', static_cast<char>(year), static_cast<char>(month), static_cast<char>(day), '\x02', 0, 0, 0,
                     '\x41', 0, '\x03', 0};
    return h + std::string(19, '\0') + counter + descriptor + '\x0d' + " ab" + " cd";
  };
  writeFile("t.dbf", table(90, 1, 2, '\x07') + "\x1a");
  db.select(1);
  db.use("t");
  db.pack();
  db.close();
  auto today = platform::dbf::today();
  EXPECT_EQ(bytesOf("t.dbf"), table(today.yearSince1900, today.month, today.day, '\x01'));
}

TEST_F(TableTest, OverflowRule) {
  createTable(db, {{"a", 6}});
  db.append();
  db.replace("a", "0.1234     ");  // longer only by trailing blanks: cut without a report
  EXPECT_TRUE(t.alert.alerts.empty());
  db.replace("a", "0.12345");
  ASSERT_EQ(t.alert.alerts.size(), 1u);
  EXPECT_EQ(t.alert.alerts[0],
            (std::vector<std::string>{"Run-time error 205 in korvinta", "DBFIDX:FieldPut()",
                                      "Character field overflow, loosing data",
                                      "'0.12345...' trimmed lenght=7 > C6.0 field", "RTE 205 (illegal field value)"}));
  EXPECT_EQ(db.field("a"), "0.1234");
  db.replace("a", std::string(30, 'z') + "  ");
  EXPECT_EQ(t.alert.alerts.back()[3], "'zzzzzzzzzzzzzzzzzzzz...' trimmed lenght=30 > C6.0 field");
}

TEST_F(TableTest, IndexOrdersByUnsignedBytesAndKeepsRecordOrderForTies) {
  createTable(db, {{"k", 3}, {"n", 4}});
  const char* keys[] = {"b", "\xE4", "a", " a", "B", "a  ", "10", "9"};
  int i = 0;
  for (const char* k : keys) {
    db.append();
    db.replace("k", k);
    db.replace("n", std::to_string(++i));
  }
  db.indexOn("k", KeyKind::Character, "k");
  std::string order;
  for (; !db.eof(); db.skip()) order += std::to_string(db.recNo());
  EXPECT_EQ(order, "47853612");
  EXPECT_TRUE(std::filesystem::exists("k.idx"));

  // Going to a record ignores the order; skipping goes on in index order from there.
  db.goTo(3);
  db.skip();
  EXPECT_EQ(db.recNo(), 6u);

  db.indexOn("n", KeyKind::Numeric, "k");
  db.goTop();
  order.clear();
  for (; !db.eof(); db.skip()) order += std::to_string(db.recNo());
  EXPECT_EQ(order, "12345678");

  // A pack renumbers the records; the index and its file follow.
  db.goTo(2);
  db.markDeleted();
  db.pack();
  order.clear();
  for (; !db.eof(); db.skip()) order += std::to_string(db.recNo());
  EXPECT_EQ(order, "1234567");
  std::string idx = readFile("k.idx");
  ASSERT_EQ(idx.size(), 21u + 4 * 7);
  EXPECT_EQ(idx.substr(0, 4), "KVIX");
  EXPECT_EQ(static_cast<unsigned char>(idx[17]), 7);
  EXPECT_EQ(static_cast<unsigned char>(idx[21 + 4]), 2) << "the second entry is the new record 2";
}

// Long keys that differ only past their eighth byte, or in a byte above 0x7F early on,
// still come in the order of their unsigned bytes, ties in record order.
TEST_F(TableTest, IndexOrdersLongKeysByEveryByte) {
  createTable(db, {{"k", 12}});
  for (const char* k : {"abcdefghb", "abcdefgh\xE4", "abcdefgh", "\xE4" "bc", "abcdefghb", "abcdefgha"}) {
    db.append();
    db.replace("k", k);
  }
  db.indexOn("k", KeyKind::Character, "k");
  std::string order;
  for (; !db.eof(); db.skip()) order += std::to_string(db.recNo());
  EXPECT_EQ(order, "361524");
}

TEST_F(TableTest, FilterAppliesToTopAndSkipButNotToGoTo) {
  createTable(db, {{"a", 2}});
  for (const char* v : {"x", "y", "x", "y"}) {
    db.append();
    db.replace("a", v);
  }
  db.setFilter([&] { return db.field("a") == "y "; });
  db.goTop();
  EXPECT_EQ(db.recNo(), 2u);
  db.skip();
  EXPECT_EQ(db.recNo(), 4u);
  db.skip();
  EXPECT_TRUE(db.eof());
  db.goTo(1);
  EXPECT_FALSE(db.eof());
  EXPECT_EQ(db.field("a"), "x ");
  db.clearFilter();
}

TEST_F(TableTest, FilesAreErasedSilentlyAndDirectoriesNever) {
  t.rt.folder.erase("missing.dbf");
  std::filesystem::create_directory("dir.dbf");
  t.rt.folder.erase("dir.dbf");
  EXPECT_TRUE(std::filesystem::is_directory("dir.dbf"));
  platform::copyTableFile(t.rt.folder, "missing.dbf", "copy.dbf", t.rt.errors);
  EXPECT_FALSE(std::filesystem::exists("copy.dbf"));
  EXPECT_TRUE(t.alert.alerts.empty());
}

TEST_F(TableTest, ReplacingATableThatIsNoTableIsReported) {
  writeFile("temp.dbf", "garbage");
  db.select(1);
  db.createStructure("temp");
  // Once at the creation, once more at the open that follows it.
  EXPECT_EQ(t.alert.numbers(), (std::vector<int>{326, 326}));
  EXPECT_EQ(t.alert.alerts[0][2], "the file has 0x67 as version code");
  EXPECT_FALSE(db.used());
  EXPECT_EQ(readFile("temp.dbf"), "garbage");
}

TEST_F(TableTest, ADirectoryInPlaceOfATableIsReportedAndKept) {
  std::filesystem::create_directory("temp.dbf");
  db.select(1);
  db.createStructure("temp");
  EXPECT_EQ(t.alert.numbers(), (std::vector<int>{322}));
  EXPECT_TRUE(std::filesystem::is_directory("temp.dbf"));
}

}  // namespace

namespace {

std::string text(std::string_view field) { return std::string(field.substr(0, field.find_last_not_of(' ') + 1)); }

// Records spread over several of the store's blocks (about a megabyte each), changed in a
// jumping order and in a pass: every record reads back as last written, from the open
// table and from the file.
TEST_F(TableTest, RecordsChangedInAnyOrderAcrossBlocksReadBackAsWritten) {
  createTable(db, {{"k", 8}, {"pad", 216}});
  constexpr std::uint32_t kRecords = 12000;  // about 2.7 MB of records
  std::vector<std::string> expected(kRecords + 1);
  for (std::uint32_t n = 1; n <= kRecords; ++n) {
    db.append();
    db.replace("k", std::to_string(n));
    expected[n] = std::to_string(n);
  }
  std::uint32_t at = 1;
  for (int i = 0; i < 3000; ++i) {  // a jumping walk: 7919 is prime to the count
    at = (at + 7919) % kRecords + 1;
    db.goTo(at);
    ASSERT_EQ(db.recNo(), at);
    EXPECT_EQ(text(db.field("k")), expected[at]) << at;
    db.replace("k", "j" + std::to_string(i));
    expected[at] = "j" + std::to_string(i);
  }
  db.replaceAll("pad", "p");
  for (std::uint32_t n = kRecords; n >= 1 && n <= kRecords; n -= 97) {
    db.goTo(n);
    EXPECT_EQ(text(db.field("k")), expected[n]) << n;
    EXPECT_EQ(text(db.field("pad")), "p") << n;
  }
  db.closeAll();
  DbfFile file = parseDbf(readFile("t.dbf"));
  ASSERT_EQ(file.records, kRecords);
  ASSERT_EQ(file.rows.size(), kRecords);
  for (std::uint32_t n = 1; n <= kRecords; ++n) {
    ASSERT_EQ(text(file.value(n - 1, "K")), expected[n]) << n;
    ASSERT_EQ(text(file.value(n - 1, "PAD")), "p") << n;
  }
}

}  // namespace

namespace {

// The same changes made to a table held in memory, which gives a value to every record in
// a pass of its own, and to one over the block cache, which holds such values back until
// the records pass through it: both files are the same at each sync and after the close,
// the change counter included.
TEST_F(TableTest, FieldsSetThroughoutGiveTheFileThatPassesGive) {
  constexpr std::uint32_t kRecords = 12000;  // about 2.7 MB of records, several blocks
  using Steps = void (*)(platform::WorkAreas&);
  const std::vector<std::pair<const char*, Steps>> scenarios = {
      {"synced at once",
       [](platform::WorkAreas& db) {
         db.replaceAll("a", "x");
         db.replaceAll("b", "yy");
       }},
      {"some records passed first",
       [](platform::WorkAreas& db) {
         db.replaceAll("a", "x");
         db.replaceAll("b", "yy");
         for (std::uint32_t i = 0; i < 300; ++i) {
           const std::uint32_t at = i * 4001 % kRecords + 1;  // a jumping walk, no record twice
           db.goTo(at);
           ASSERT_EQ(text(db.field("b")), "yy") << at;
           if (i % 3 == 0) db.replace("a", std::to_string(i));
           else ASSERT_EQ(text(db.field("a")), "x") << at;
         }
       }},
      {"a further value after some records passed",
       [](platform::WorkAreas& db) {
         db.replaceAll("a", "x");
         db.goTo(5000);
         db.replace("b", "q");
         db.replaceAll("k", "z");
         db.goTo(17);
         EXPECT_EQ(text(db.field("k")), "z");
       }},
  };
  for (const auto& [scenario, steps] : scenarios) {
    SCOPED_TRACE(scenario);
    std::vector<std::string> files[2];
    for (int cached = 0; cached < 2; ++cached) {
      createTable(db, {{"k", 8}, {"a", 6}, {"b", 6}, {"pad", 204}});
      for (std::uint32_t n = 1; n <= kRecords; ++n) {
        db.append();
        db.replace("k", std::to_string(n));
      }
      db.close();
      db.use("t");
      if (cached == 0) db.holdInMemory();
      steps(db);
      db.syncAll();
      files[cached].push_back(readFile("t.dbf"));
      db.replaceAll("pad", "p");
      db.close();
      files[cached].push_back(readFile("t.dbf"));
    }
    ASSERT_EQ(files[0].size(), files[1].size());
    for (std::size_t i = 0; i < files[0].size(); ++i) EXPECT_TRUE(files[0][i] == files[1][i]) << "file " << i;
  }
}

}  // namespace

namespace {

// Every record marked deleted, then synced, packed or added to: a table held in memory,
// which holds the marks back, leaves the file that one over the block cache leaves.
TEST_F(TableTest, EveryRecordMarkedGivesTheSameFileHeldInMemoryOrNot) {
  using Steps = void (*)(platform::WorkAreas&);
  const std::vector<std::pair<const char*, Steps>> scenarios = {
      {"synced", [](platform::WorkAreas& db) { db.deleteAll(); }},
      {"looked at", [](platform::WorkAreas& db) {
         db.deleteAll();
         db.goTo(2);
         EXPECT_TRUE(db.deleted());
       }},
      {"packed", [](platform::WorkAreas& db) {
         db.deleteAll();
         db.pack();
         EXPECT_EQ(db.recCount(), 0u);
       }},
      {"added to", [](platform::WorkAreas& db) {
         db.deleteAll();
         db.append();
         db.replace("a", "new");
         db.pack();
         EXPECT_EQ(db.recCount(), 1u);
       }},
  };
  for (const auto& [scenario, steps] : scenarios) {
    SCOPED_TRACE(scenario);
    std::vector<std::string> files[2];
    for (int cached = 0; cached < 2; ++cached) {
      createTable(db, {{"a", 4}});
      db.close();
      db.use("t");
      if (cached == 0) db.holdInMemory();
      for (int i = 0; i < 5; ++i) {
        db.append();
        db.replace("a", std::to_string(i));
      }
      steps(db);
      db.syncAll();
      files[cached].push_back(readFile("t.dbf"));
      db.close();
      files[cached].push_back(readFile("t.dbf"));
    }
    for (std::size_t i = 0; i < files[0].size(); ++i) EXPECT_EQ(files[0][i], files[1][i]) << "file " << i;
  }
}

}  // namespace
