// The text import: where lines end, what of a line is kept, and how failures to open
// or to read a file are reported.
#include "platform/import.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "load_fixture.h"

namespace {

using namespace std::string_literals;
using platform::LineSplitter;

// A named byte input and the lines LineSplitter is expected to emit for it, in order.
struct SplitCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
};

// One byte short of the 200 bytes a line keeps, so the next byte of the line falls exactly at the
// cut.
const std::string kX199(199, 'x');

const std::vector<SplitCase>& splitCases() {
  // An empty input emits no line, while "\n\n" emits two empty lines: a final line end opens no
  // further line. A trailing Ctrl-Z is judged on the whole line, not on its kept part. In the run
  // across the cut, 199 x and 11 Ctrl-Z keep one Ctrl-Z, which is trailing and removed. With a "y"
  // after the cut, the kept Ctrl-Z stays because text followed it in the line.
  static const std::vector<SplitCase> table{
      {"empty file", "", {}},
      {"line feeds", "a\nb\n", {"a", "b"}},
      {"last line without line end", "a\nb", {"a", "b"}},
      {"empty lines", "\n\n", {"", ""}},
      {"CR LF is one line end", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone ends a line", "a\rb\rc", {"a", "b", "c"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR", "a\n\rb", {"a", "", "b"}},
      {"NUL ends the content", "ab\0cd\nef"s, {"ab", "ef"}},
      {"NUL first", "\0abc\n"s, {""}},
      {"trailing Ctrl-Z removed", "a\x1A\x1A\nb\x1A", {"a", "b"}},
      {"Ctrl-Z after the last line end", "a\n\x1A", {"a", ""}},
      {"Ctrl-Z inside stays", "a\x1A" "b\n", {"a\x1A" "b"}},
      {"trailing blanks and TABs stay", "a \t \n", {"a \t "}},
      {"byte-order mark stays", "\xEF\xBB\xBF*Vertices 1\r\n", {"\xEF\xBB\xBF*Vertices 1"}},
      {"no length splits a line", std::string(3000, 'x') + "\nb", {std::string(200, 'x'), "b"}},
      {"Ctrl-Z run across the cut", kX199 + std::string(11, '\x1A') + "\n", {kX199}},
      {"Ctrl-Z at the cut, text after it", kX199 + "\x1A" + "y\n", {kX199 + "\x1A"}},
  };
  return table;
}

// Feeds the bytes in pieces of at most chunk bytes, copying each emitted line. finish() emits a
// last line that has no line end, and for empty bytes it is the only call.
std::vector<std::string> split(const std::string& bytes, std::size_t chunk) {
  std::vector<std::string> lines;
  LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
  for (std::size_t at = 0; at < bytes.size(); at += chunk) splitter.feed(std::string_view(bytes).substr(at, chunk));
  splitter.finish();
  return lines;
}

// Every case whole, byte by byte and in odd chunks: chunk borders change nothing,
// not even between a CR and its LF.
TEST(LineSplitter, LineRulesWhateverTheChunks) {
  for (const auto& c : splitCases()) {
    // Chunks of 1 split every CR from its LF across two feeds, 7 gives uneven borders, and 1 << 20
    // feeds each case whole.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(c.name + ", chunks of " + std::to_string(chunk));
      EXPECT_EQ(split(c.bytes, chunk), c.lines);
    }
  }
}

class Import : public ::testing::Test {
 protected:
  std::vector<std::string> lineRecords() { return t.recordsOf("lines.dbf"); }
  // The form a line takes in lines.dbf: a leading blank before the line text in field200 form.
  static std::string record(std::string_view text) { return " " + loadtest::field200(text); }
  loadtest::LoadTables t;
};

// The record appended before the import stays first, because the import only appends. The empty CR
// LF line becomes an empty record, and 250 z with a trailing Ctrl-Z keep their first 200 bytes.
TEST_F(Import, OneBlankPaddedRecordPerLineAppended) {
  t.rt.areas.append();
  t.rt.areas.replace("line", "before");
  t.dir.write("kesp1.net", "*Vertices 1\r\n\r\n1 \"a\" 0.1 0.2 0.5\r\n" + std::string(250, 'z') + "\x1A");
  platform::importText(t.rt.areas, "kesp1.net", t.rt.errors);
  EXPECT_TRUE(t.alerts.alerts.empty());
  EXPECT_EQ(lineRecords(), (std::vector<std::string>{record("before"), record("*Vertices 1"), record(""),
                                                     record("1 \"a\" 0.1 0.2 0.5"),
                                                     record(std::string(200, 'z'))}));
}

TEST_F(Import, LongFileWithoutLineEndIsOneRecord) {
  // 3 << 20 is 3145728 bytes with no line end, which still give exactly one record of the first
  // 200 bytes.
  t.dir.write("kesp1.net", std::string(3 << 20, 'q'));
  platform::importText(t.rt.areas, "kesp1.net", t.rt.errors);
  EXPECT_EQ(lineRecords(), std::vector<std::string>{record(std::string(200, 'q'))});
}

// A name that cannot be read as a file is error 101 with its name, and adds nothing.
TEST_F(Import, UnopenableFileIsError101) {
  std::filesystem::create_directory(t.dir / "kesp2.net");
  for (const char* name : {"kesp1.net", "kesp2.net"}) {
    SCOPED_TRACE(name);
    t.alerts.alerts.clear();
    platform::importText(t.rt.areas, name, t.rt.errors);
    ASSERT_EQ(t.alerts.alerts.size(), 1u);
    const auto& message = t.alerts.alerts[0];
    ASSERT_EQ(message.size(), 3u);
    EXPECT_EQ(message[0].rfind("I/O error 101 in ", 0), 0u) << message[0];
    EXPECT_EQ(message[1], "file open error");
    EXPECT_EQ(message[2], "file '"s + name + "'");
  }
  EXPECT_TRUE(lineRecords().empty());
}

TEST_F(Import, FileWithoutReadPermissionIsError101) {
  // Root reads files regardless of their permission bits, so there the open would succeed and the
  // test would mean nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  t.dir.write("kesp1.net", "*Vertices 0\n");
  std::filesystem::permissions(t.dir / "kesp1.net", std::filesystem::perms::none);
  platform::importText(t.rt.areas, "kesp1.net", t.rt.errors);
  ASSERT_EQ(t.alerts.alerts.size(), 1u);
  EXPECT_EQ(t.alerts.alerts[0].back(), "file 'kesp1.net'");
  EXPECT_TRUE(lineRecords().empty());
}

// A read that fails part way is error 103; the whole lines read before it stay, the
// line it cut short does not.
TEST_F(Import, ReadFailingPartWayIsError103) {
  // The reader hands out these two chunks, then returns -1 as a failed read. The second line spans
  // both chunks and is kept whole, while "*Ar" was cut short by the failure and is dropped.
  std::vector<std::string> chunks{"*Vertices 1\n1 \"a\"", " 0.1 0.2 0.5\n*Ar"};
  std::size_t next = 0;
  platform::importChunks(t.rt.areas, "kesp3.net", t.rt.errors, [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
    if (next == chunks.size()) return -1;
    const std::string& c = chunks[next++];
    EXPECT_LE(c.size(), size);
    c.copy(buffer, c.size());
    return static_cast<std::ptrdiff_t>(c.size());
  });
  ASSERT_EQ(t.alerts.alerts.size(), 1u);
  const auto& message = t.alerts.alerts[0];
  EXPECT_EQ(message[0].rfind("I/O error 103 in ", 0), 0u) << message[0];
  EXPECT_EQ(message[1], "file read error");
  EXPECT_EQ(message[2], "file 'kesp3.net'");
  EXPECT_EQ(lineRecords(), (std::vector<std::string>{record("*Vertices 1"), record("1 \"a\" 0.1 0.2 0.5")}));
}

}  // namespace
