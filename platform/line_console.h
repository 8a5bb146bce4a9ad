// Line mode: the console when standard input, output or error is not a terminal (a pipe,
// a file, no input at all). Scripts and tests drive the program through it, so its
// protocol is fixed:
// - clearing and placing the cursor write nothing;
// - the prompt goes to the output without a line break before or after it; the answer is
//   the next input line without its line feed (and a carriage return right before it),
//   cut to 1999 bytes; end of input before any byte is the empty answer;
// - every console line goes to the output as a line feed, then its text; one final line
//   feed at the end of the run;
// - the alert goes to the error output, its message lines, then a line with the choices,
//   and the choice is read from the same input as the answer (see alert()).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace platform {

// Reads lines from a descriptor through one buffer, so that the answer and every alert
// choice come from the same input without losing bytes read ahead.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, without its line feed and a carriage return right before it, keeping
  // at most `limit` bytes (the rest of the line is read and dropped). None at the end of
  // input before any byte of a line; after that, always none: a run never waits again.
  std::optional<std::string> next(std::size_t limit);

 private:
  bool fill();  // refills the empty buffer; false at the end of input or on a read error

  int fd_;
  std::vector<char> buffer_ = std::vector<char>(4096);  // bytes begin_..end_ not yet read
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

class LineConsole final : public Console {
 public:
  // Reads from `input`, writes console lines to `out` and the alert to `err`.
  LineConsole(ErrorPath& errors, int input, std::FILE* out, std::FILE* err);
  ~LineConsole() override;
  LineConsole(const LineConsole&) = delete;
  LineConsole& operator=(const LineConsole&) = delete;

  void clearScreen() override {}
  void clearRowFrom(int, int) override {}
  std::string readLine(std::string_view prompt) override;
  void finish() override;

  // The alert: message lines and choices on `err`, one choice line read from the input.
  // The first non-blank character of that line decides, in either case: a Abort, i Ignore,
  // c Callstack, d Debug, p Print (these three show the alert again afterwards); a blank
  // line closes the alert without a choice, which counts as Ignore; other text shows it
  // again. Ignore asks for confirmation: y ignores, anything else shows the alert again.
  // End of input at either question aborts, so a run without anyone to answer ends.
  void alert(const std::vector<std::string>& message, const Diagnostics& diagnostics) override;

 protected:
  void showLine(std::string_view text) override;
  void flushShown() override;

 private:
  enum class Choice { Abort, Ignore, Callstack, Debug, Print, Again };
  Choice askErrorAlert(const std::vector<std::string>& message);
  bool confirmIgnore();  // true when the user said yes; throws RunAborted at end of input
  std::optional<char> readChoice();
  void writeError(std::string_view line);
  void showDeveloperInfo(Choice choice, const std::vector<std::string>& message,
                         const Diagnostics& diagnostics);

  // The echo goes out in blocks of a megabyte: written to `out_` when this fills, before
  // the prompt and every alert, at a sync and at the end.
  void writeEcho();

  LineReader input_;
  std::string echo_;
  bool outIsTerminal_ = false;  // then each line goes out as it is shown
  std::FILE* out_;
  std::FILE* err_;
  bool finished_ = false;
};

}  // namespace platform
