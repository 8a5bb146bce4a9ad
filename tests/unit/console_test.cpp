// The console's line mode (driven through a pipe and in-memory streams), its alternate
// text file, and the key map of the full screen.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/line_console.h"
#include "platform/screen_console.h"
#include "support/run.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace {

using platform::Diagnostics;
using platform::ErrorPath;
using platform::LineConsole;
using platform::LineReader;
using platform::RunAborted;
using testsupport::TempDir;

// A read end that delivers `bytes`, then the end of input.
class Input {
 public:
  // The whole input is written into the pipe before any read, and the write end is closed so that
  // a reader gets end of input right after the bytes.
  explicit Input(const std::string& bytes) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    // Larger inputs than a pipe holds are not needed here.
    if (::write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write");
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~Input() { ::close(fd_); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// An output stream whose bytes the test can read back.
class Capture {
 public:
  // open_memstream updates data_ and size_ at each fflush or fclose, so text() flushes before
  // copying the bytes.
  Capture() : file_(open_memstream(&data_, &size_)) {}
  ~Capture() {
    // The stream owns the buffer and may reallocate it until it is closed, so fclose comes before
    // free.
    std::fclose(file_);
    std::free(data_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* file() const { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// Records the alerts it is shown and ignores each of them.
class RecordingHandler : public platform::AlertHandler {
 public:
  // Returning normally means the alert was ignored; nothing is thrown.
  void alert(const std::vector<std::string>& message, const Diagnostics&) override { alerts.push_back(message); }
  std::vector<std::vector<std::string>> alerts;
};

// A line console on an input, with its output and error output captured.
struct LineRig {
  // Members are built in declaration order, so errors, in, out and err exist before console is
  // built from them; moving console above them would hand it unbuilt members.
  explicit LineRig(const std::string& input) : in(input), console(errors, in.fd(), out.file(), err.file()) {}
  ErrorPath errors;
  Input in;
  Capture out;
  Capture err;
  LineConsole console;
};

// The search restarts one past each hit, so overlapping occurrences count too: "aaa" holds "aa"
// twice.
std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------
// Reading lines

struct ReaderCase {
  std::string name;
  std::string input;
  std::vector<std::string> lines;  // every line read before the end of input
  friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
};

class LineReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// The second end-of-input call checks that the reader stays at the end instead of producing more
// lines.
TEST_P(LineReaderTest, GivesTheLinesThenStaysAtTheEnd) {
  const auto& c = GetParam();
  Input in(c.input);
  LineReader reader(in.fd());
  for (const auto& expected : c.lines) {
    auto line = reader.next(platform::kMaxAnswer);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, expected);
  }
  EXPECT_FALSE(reader.next(platform::kMaxAnswer).has_value());
  EXPECT_FALSE(reader.next(platform::kMaxAnswer).has_value());
}

// The long-line cases show the answer limit: 2500 'a' give 1999 and the rest of that line is lost;
// with 1999 'a' the CR falls past the limit and goes with the rest, while with 1998 'a' the CR
// before the feed is dropped as usual.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineReaderTest,
    ::testing::Values(
        ReaderCase{"Empty", "", {}},
        ReaderCase{"OneLine", "3\n", {"3"}},
        ReaderCase{"EmptyLine", "\n", {""}},
        ReaderCase{"CarriageReturnBeforeFeed", "2+1\r\n", {"2+1"}},
        ReaderCase{"OnlyOneCarriageReturnDropped", "a\r\r\n", {"a\r"}},
        ReaderCase{"CarriageReturnInside", "x\ry\n", {"x\ry"}},
        ReaderCase{"LastLineWithoutFeed", "a\nbc", {"a", "bc"}},
        ReaderCase{"CarriageReturnWithoutFeedStays", "bc\r", {"bc\r"}},
        ReaderCase{"LongLineCutRestDropped", std::string(2500, 'a') + "\nnext\n", {std::string(1999, 'a'), "next"}},
        ReaderCase{"CarriageReturnPastTheLimit", std::string(1999, 'a') + "\r\nz\n", {std::string(1999, 'a'), "z"}},
        ReaderCase{"CarriageReturnAtTheLimit", std::string(1998, 'a') + "\r\n", {std::string(1998, 'a')}},
        ReaderCase{"Nul", std::string("a\0b\n", 4), {std::string("a\0b", 3)}}),
    [](const auto& info) { return info.param.name; });

TEST(LineReader, CarriageReturnAndFeedInDifferentReads) {
  // The buffer takes 4096 bytes at a time: the CR ends one read, the LF starts the next.
  std::string line(4095, 'b');
  // 4095 'b' plus the CR fill the first 4096-byte read exactly, leaving the LF to the next.
  Input in(line + "\r\nrest\n");
  LineReader reader(in.fd());
  // A limit of 10000 keeps the 4095-byte line from being cut.
  EXPECT_EQ(reader.next(10000), line);
  EXPECT_EQ(reader.next(10000), "rest");
}

// ---------------------------------------------------------------------------------------
// The answer and the console lines

TEST(LineConsole, PromptWithoutLineBreaksThenTheAnswer) {
  // The answer comes back untrimmed, and the prompt is written with no line feed before or after
  // it.
  LineRig rig("  2+1 \nmore\n");
  EXPECT_EQ(rig.console.readLine("Number of files? "), "  2+1 ");
  EXPECT_EQ(rig.out.text(), "Number of files? ");
}

TEST(LineConsole, EndOfInputGivesTheEmptyAnswer) {
  LineRig rig("");
  EXPECT_EQ(rig.console.readLine("Number of files? "), "");
}

// In line mode clearScreen and clearRowFrom write nothing; each writeLine puts its feed first, and
// finish adds one closing feed.
TEST(LineConsole, ClearingWritesNothingAndLinesArePrecededByAFeed) {
  LineRig rig("");
  rig.console.clearScreen();
  rig.console.clearRowFrom(12, 12);
  rig.console.writeLine("*Vertices        0");
  rig.console.writeLine("");
  rig.console.writeLine("*Arcs");
  rig.console.finish();
  rig.console.finish();  // the final line feed comes once
  EXPECT_EQ(rig.out.text(), "\n*Vertices        0\n\n*Arcs\n");
  EXPECT_EQ(rig.err.text(), "");
}

// ---------------------------------------------------------------------------------------
// The alternate text file

// Lowers the largest file this process may write for the life of the object.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of ending this
  // process; only the soft limit is lowered, keeping the hard one, so the destructor can raise it
  // back.
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit is restored before the old handler, so no write meets the low limit while the
    // signal would end the process.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

struct AlternateRig {
  // The handler is installed in the body, once every member has been built.
  AlternateRig() : console(errors, in.fd(), out.file(), err.file()) { errors.setHandler(&handler); }
  ErrorPath errors;
  RecordingHandler handler;
  Input in{""};
  Capture out;
  Capture err;
  LineConsole console;
  TempDir dir;
};

TEST(AlternateFile, ReceivesWhatTheScreenDoesWhileOnHeldUntilAFlush) {
  AlternateRig rig;
  auto file = (rig.dir / "pajek.txt").string();
  // Old contents that setting the file must discard.
  rig.dir.write("pajek.txt", "old bytes that must go");
  rig.console.writeLine("before");
  // Setting the file truncates it but does not turn output to it on, so "not yet on" reaches only
  // the screen.
  rig.console.setAlternateFile(file);
  EXPECT_TRUE(rig.console.alternateSet());
  EXPECT_EQ(rig.dir.read("pajek.txt"), "");
  rig.console.writeLine("not yet on");
  rig.console.setAlternateOn(true);
  rig.console.writeLine("*Vertices");
  // Appends are held until a flush (before any alert) or the close.
  EXPECT_EQ(rig.dir.read("pajek.txt"), "");
  rig.console.flushText();
  EXPECT_EQ(rig.dir.read("pajek.txt"), "\n*Vertices");
  // A carriage return, a control byte and a 0xff byte pass to both outputs unchanged.
  rig.console.writeLine("\r\x01\xff");
  rig.console.setAlternateOn(false);
  rig.console.writeLine("off");
  rig.console.setAlternateOn(true);
  rig.console.writeLine("*Arcs");
  // Clearing the name closes the file, which writes the lines still held, as the read below shows.
  rig.console.setAlternateFile("");
  EXPECT_FALSE(rig.console.alternateSet());
  rig.console.setAlternateOn(true);  // no file set: nothing changes
  rig.console.writeLine("after");
  // Only lines written while output was on and a file was set appear, each after its feed.
  EXPECT_EQ(rig.dir.read("pajek.txt"), "\n*Vertices\n\r\x01\xff\n*Arcs");
  rig.console.flushText();
  // The screen received every line, whatever the state of the alternate file.
  EXPECT_EQ(rig.out.text(), "\nbefore\nnot yet on\n*Vertices\n\r\x01\xff\noff\n*Arcs\nafter");
  EXPECT_TRUE(rig.handler.alerts.empty());
}

TEST(AlternateFile, ANameWithoutExtensionGetsTxtAndSettingAgainClosesTheFirst) {
  AlternateRig rig;
  // "first" has no extension, so the file made is first.txt.
  rig.console.setAlternateFile((rig.dir / "first").string());
  rig.console.setAlternateOn(true);
  rig.console.writeLine("1");
  // Setting a second file closes the first, which writes its held "\n1".
  rig.console.setAlternateFile((rig.dir / "second.lst").string());
  rig.console.writeLine("2");  // setting a file keeps output to it on
  rig.console.setAlternateFile("");
  EXPECT_EQ(rig.dir.read("first.txt"), "\n1");
  EXPECT_EQ(rig.dir.read("second.lst"), "\n2");
  EXPECT_FALSE(rig.dir.exists("first"));
}

TEST(AlternateFile, OneThatCannotBeCreatedIsError101AndLeavesNoneSet) {
  AlternateRig rig;
  // A folder under the file's name makes the open fail.
  std::filesystem::create_directory(rig.dir / "pajek.txt");
  auto file = (rig.dir / "pajek.txt").string();
  rig.console.setAlternateFile(file);
  EXPECT_FALSE(rig.console.alternateSet());
  // With no file set, turning output on changes nothing, so the line goes only to the screen.
  rig.console.setAlternateOn(true);
  rig.console.writeLine("screen only");
  rig.console.flushText();
  // One alert of three lines: the header with its number, the error text and the file name.
  ASSERT_EQ(rig.handler.alerts.size(), 1u);
  const auto& message = rig.handler.alerts[0];
  ASSERT_EQ(message.size(), 3u);
  EXPECT_EQ(message[0], "I/O error 101 in korvinta");
  EXPECT_EQ(message[1], "file open error");
  EXPECT_EQ(message[2], "file '" + file + "'");
  EXPECT_EQ(rig.out.text(), "\nscreen only");
}

TEST(AlternateFile, AFailedWriteIsError104ReportedOnceAndTheScreenGoesOn) {
  AlternateRig rig;
  // A disk that is full after the first four bytes: a file-size limit, whose signal is
  // ignored so that a write past it fails instead.
  rig.console.setAlternateFile((rig.dir / "full.txt").string());
  // Set after the file is created, so only the writes of the lines meet the 4-byte limit.
  FileSizeLimit limit(4);
  rig.console.setAlternateOn(true);
  rig.console.writeLine("first");
  rig.console.writeLine("second");
  // Closing writes the held lines past the limit; however many writes fail, only one alert may
  // come, and the screen still got both lines.
  rig.console.setAlternateFile("");
  ASSERT_EQ(rig.handler.alerts.size(), 1u);
  EXPECT_EQ(rig.handler.alerts[0], (std::vector<std::string>{"I/O error 104 in korvinta", "file write error",
                                                             "Write error"}));
  rig.console.flushText();
  EXPECT_EQ(rig.out.text(), "\nfirst\nsecond");
}

// ---------------------------------------------------------------------------------------
// The alert in line mode

const std::vector<std::string> kMessage{"Run-time error 201 in korvinta", "data type mismatch",
                                        "in less than or equal '<=' operation"};
// The exact lines of the two prompts, counted in standard error to tell how often each was shown.
const std::string kAlertChoices = "[Abort] [Ignore] [Callstack] [Debug] [Print]\n";
const std::string kConfirmChoices = "[No,error message] [Yes,ignore error]\n";

struct AlertCase {
  std::string name;
  std::string input;
  bool ignored;
  std::size_t alerts;         // times the error alert was shown
  std::size_t confirmations;  // times the confirmation was shown
  friend void PrintTo(const AlertCase& c, std::ostream* os) { *os << c.name; }
};

class LineAlertTest : public ::testing::TestWithParam<AlertCase> {};

// An alert that returns means Ignore; RunAborted means Abort.
TEST_P(LineAlertTest, ChoicesLeadToIgnoreOrAbort) {
  const auto& c = GetParam();
  LineRig rig(c.input);
  bool ignored = false;
  try {
    rig.console.alert(kMessage, Diagnostics{});
    ignored = true;
  } catch (const RunAborted&) {
  }
  EXPECT_EQ(ignored, c.ignored);
  auto err = rig.err.text();
  EXPECT_EQ(count(err, kAlertChoices), c.alerts) << err;
  EXPECT_EQ(count(err, kConfirmChoices), c.confirmations) << err;
  // Alerts write only to standard error, never to standard output.
  EXPECT_EQ(rig.out.text(), "");
}

// Counts follow the input: in OtherTextAsksAgain "x" and "?" each show the alert again, three
// times in all before "i" and "y"; a "n", empty or other confirmation returns to the alert, and
// end of input at either prompt aborts.
INSTANTIATE_TEST_SUITE_P(
    Choices, LineAlertTest,
    ::testing::Values(AlertCase{"IgnoreYes", "i\ny\n", true, 1, 1},
                      AlertCase{"EitherCaseWords", "IGNORE\nYes,ignore error\n", true, 1, 1},
                      AlertCase{"LeadingBlanks", "  \ti\n \ty\n", true, 1, 1},
                      AlertCase{"EmptyLineClosesAsIgnore", "\ny\n", true, 1, 1},
                      AlertCase{"BlankLineClosesAsIgnore", "  \t \ny\n", true, 1, 1},
                      AlertCase{"Abort", "a\n", false, 1, 0},
                      AlertCase{"AbortWord", " Abort\n", false, 1, 0},
                      AlertCase{"NoInputAborts", "", false, 1, 0},
                      AlertCase{"OtherTextAsksAgain", "x\n?\ni\ny\n", true, 3, 1},
                      AlertCase{"NoShowsTheAlertAgain", "i\nn\ni\ny\n", true, 2, 2},
                      AlertCase{"EmptyConfirmationShowsTheAlertAgain", "i\n\ni\ny\n", true, 2, 2},
                      AlertCase{"OtherConfirmationShowsTheAlertAgain", "i\nok\na\n", false, 2, 1},
                      AlertCase{"EndOfInputAtConfirmationAborts", "i\n", false, 1, 1},
                      AlertCase{"EndOfInputAfterNonsenseAborts", "x\nx\n", false, 3, 0},
                      AlertCase{"DeveloperChoicesReturnToTheAlert", "c\nd\np\ni\ny\n", true, 4, 1},
                      AlertCase{"CarriageReturnLines", "i\r\ny\r\n", true, 1, 1}),
    [](const auto& info) { return info.param.name; });

TEST(LineAlert, WritesTheMessageThenTheChoicesThenTheConfirmationWordForWord) {
  // An empty line picks Ignore and "y" confirms, so standard error holds exactly one alert and one
  // confirmation.
  LineRig rig("\ny\n");
  rig.console.alert(kMessage, Diagnostics{});
  EXPECT_EQ(rig.err.text(),
            "Run-time error 201 in korvinta\n"
            "data type mismatch\n"
            "in less than or equal '<=' operation\n" +
                kAlertChoices +
                "Warning: Ignoring an error may cause subsequent\n"
                "follow-up errors or an unpredictable behaviour !\n"
                " \n"
                "Are you sure, you want to ignore this error ?\n" +
                kConfirmChoices);
}

TEST(LineAlert, DeveloperChoicesWriteToStandardErrorOnly) {
  LineRig rig("c\nd\np\na\n");
  // A call stack listed as korvinta then load, and a text of diagnostics.
  Diagnostics diagnostics{{"korvinta", "load"}, "c1 = 1"};
  EXPECT_THROW(rig.console.alert(kMessage, diagnostics), RunAborted);
  auto err = rig.err.text();
  // The stack is printed in the reverse of its listed order, load first.
  EXPECT_NE(err.find("Callstack:\n  load\n  korvinta\n"), std::string::npos) << err;
  EXPECT_NE(err.find("c1 = 1\n"), std::string::npos) << err;
  EXPECT_EQ(count(err, "Run-time error 201 in korvinta\n"), 5u) << err;  // four alerts, one print
  EXPECT_EQ(rig.out.text(), "");
}

TEST(LineAlert, TheAnswerAndTheChoicesComeFromOneReader) {
  // The reader takes the whole input at once; the alert must still find its lines.
  LineRig rig("foo\ni\ny\n");
  // The answer takes only its own line; "i" and "y" stay in the reader for the alert.
  EXPECT_EQ(rig.console.readLine("Number of files? "), "foo");
  rig.console.writeLine("shown before the alert");
  EXPECT_NO_THROW(rig.console.alert(kMessage, Diagnostics{}));
  // The output written so far stands before the alert opens.
  EXPECT_EQ(rig.out.text(), "Number of files? \nshown before the alert");
}

// ---------------------------------------------------------------------------------------
// The full screen's key map

TEST(KeyMap, KeysMeanWhatTheConsoleKeyMapGivesThem) {
  using platform::KeyAction;
  struct Row {
    int key;
    KeyAction action;
    char code;
  };
  // Special keys become control codes appended to the answer, such as 5 for KEY_UP; Escape and
  // bell keep their own codes, 0xE9 passes through as that byte, and function, resize and mouse
  // keys are ignored.
  const Row rows[] = {
      {'\r', KeyAction::Enter, 0},        {'\n', KeyAction::Enter, 0},       {KEY_ENTER, KeyAction::Enter, 0},
      {KEY_BACKSPACE, KeyAction::Backspace, 0}, {127, KeyAction::Backspace, 0}, {8, KeyAction::Backspace, 0},
      {27, KeyAction::Append, 27},        {KEY_DC, KeyAction::Append, 7},    {KEY_UP, KeyAction::Append, 5},
      {KEY_DOWN, KeyAction::Append, 24},  {KEY_LEFT, KeyAction::Append, 19}, {KEY_RIGHT, KeyAction::Append, 4},
      {KEY_HOME, KeyAction::Append, 1},   {KEY_END, KeyAction::Append, 6},   {KEY_PPAGE, KeyAction::Append, 18},
      {KEY_NPAGE, KeyAction::Append, 3},  {KEY_IC, KeyAction::Append, 22},   {7, KeyAction::Append, 7},
      {'3', KeyAction::Append, '3'},      {0xE9, KeyAction::Append, '\xe9'}, {KEY_F(1), KeyAction::Ignore, 0},
      {KEY_F(12), KeyAction::Ignore, 0},  {KEY_RESIZE, KeyAction::Ignore, 0}, {KEY_MOUSE, KeyAction::Ignore, 0},
  };
  for (const auto& row : rows) {
    auto meaning = platform::interpretKey(row.key);
    EXPECT_EQ(meaning.action, row.action) << "key " << row.key;
    // Only appended keys carry a code to check.
    if (row.action == KeyAction::Append) {
      EXPECT_EQ(meaning.code, row.code) << "key " << row.key;
    }
  }
}

// ---------------------------------------------------------------------------------------
// The full screen's alert box: its text rows, one cell per character

TEST(BoxText, LinesWrapAtBlanksAndACutIsMarked) {
  using Lines = std::vector<std::string>;
  struct Row {
    const char* what;
    Lines lines;
    std::size_t width;
    std::size_t rows;
    Lines expected;
  };
  const std::string controls(30, '\x13');  // 30 Left keys
  // In "one two three four" at width 9, adding " three" to "one two" would pass 9, so the row
  // breaks at that blank and the blank is dropped; with too few rows, the last row shown ends in
  // "..." and a box of width 2 shows "..".
  const Row cases[] = {
      {"lines that fit stay as they are", {"Run-time error 309", " ", ""}, 20, 10, {"Run-time error 309", " ", ""}},
      {"a control character is one cell", {"'" + controls + "'"}, 32, 10, {"'" + controls + "'"}},
      {"a bell takes no cell", {"a\x07" "b\x07" "c"}, 3, 10, {"abc"}},
      {"bytes of 0x80 and above are one cell each", {"\xc3\xa9" "t\xc3\xa9"}, 5, 10, {"\xc3\xa9" "t\xc3\xa9"}},
      {"wraps after the last blank that fits", {"one two three four"}, 9, 10, {"one two", "three", "four"}},
      {"a word wider than the box is cut at the width", {"abcdefghij kl"}, 4, 10, {"abcd", "efgh", "ij", "kl"}},
      {"a blank right at the width breaks there", {"abcd efgh"}, 4, 10, {"abcd", "efgh"}},
      {"a blank at the start is kept", {" abc"}, 10, 10, {" abc"}},
      {"too many rows: the last one shown ends in ...", {"a", "b", "c", "d"}, 10, 2, {"a", "b..."}},
      {"... replaces the end of a full row", {"abcdefgh", "x"}, 8, 1, {"abcde..."}},
      {"a box narrower than ... shows what fits of it", {"abc", "x"}, 2, 1, {".."}},
      {"no room at all", {"abc"}, 10, 0, {}},
  };
  // boxText takes the lines, the box width in cells and the number of rows available.
  for (const auto& c : cases) EXPECT_EQ(platform::boxText(c.lines, c.width, c.rows), c.expected) << c.what;
}

}  // namespace
