/*
 * Reads answers and alert choices from one input descriptor through a shared LineReader buffer,
 * and collects shown lines in an echo buffer that goes to the output before each prompt, before
 * each alert, when it fills and at the end of the run. The alert loops on error output: Abort and
 * end of input throw RunAborted, a confirmed Ignore returns, and every other choice shows the
 * alert again.
 */
#include "platform/line_console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/interrupt.h"

namespace platform {

namespace {

constexpr std::string_view kAlertChoices = "[Abort] [Ignore] [Callstack] [Debug] [Print]";
constexpr std::string_view kConfirmChoices = "[No,error message] [Yes,ignore error]";

// While the output is not a terminal, showLine writes the echo only once it holds this many bytes.
constexpr std::size_t kEchoBlock = std::size_t{1} << 20;

// A choice line holds a letter; the rest of a long line is of no interest.
constexpr std::size_t kChoiceLimit = 256;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// ---------------------------------------------------------------------------------------
// LineReader

bool LineReader::fill() {
  // Once input has ended, no read is tried again, so every later question gets end of input at
  // once.
  if (ended_) return false;
  for (;;) {
    // A signal that ends the run also ends a wait for the answer or a choice, whatever
    // the read gave: the end of input may have come with it.
    signals::endIfInterrupted();
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    signals::endIfInterrupted();
    // A signal that does not end the run interrupts the read, because the ending signals are
    // installed without restart, so the read is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    // Both end of file (0) and a read error (negative) end the input for good.
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

std::optional<std::string> LineReader::next(std::size_t limit) {
  std::string line;
  std::size_t total = 0;  // bytes of the line before its line feed, kept or not
  char last = 0;          // the line's last byte so far
  bool gotAny = false;
  for (;;) {
    if (begin_ == end_) {
      if (!fill()) break;
    }
    gotAny = true;
    const char* start = buffer_.data() + begin_;
    const char* stop = buffer_.data() + end_;
    const char* feed = std::find(start, stop, '\n');
    auto count = static_cast<std::size_t>(feed - start);
    // The last byte is kept across chunks, because a carriage return may end one buffer while its
    // line feed starts the next.
    if (count > 0) last = start[count - 1];
    // This appends only the room left below limit, which is zero once the line is full. For
    // example, with limit 256 and 250 bytes held, a run of 10 adds 6.
    line.append(start, std::min(count, limit - std::min(line.size(), limit)));
    total += count;
    begin_ += count;
    if (feed != stop) {
      ++begin_;
      // The carriage return is measured against the full length, not the kept bytes. For "ab\r\n",
      // total is 3 and length is 2. A line already cut below length stays as it is.
      std::size_t length = last == '\r' ? total - 1 : total;
      if (line.size() > length) line.resize(length);
      return line;
    }
  }
  // Bytes without a final line feed still form a line. Only end of input before any byte gives
  // none.
  if (!gotAny) return std::nullopt;
  return line;
}

// ---------------------------------------------------------------------------------------
// LineConsole

LineConsole::LineConsole(ErrorPath& errors, int input, std::FILE* out, std::FILE* err)
    : Console(errors), input_(input), out_(out), err_(err) {
  const int fd = ::fileno(out);
  outIsTerminal_ = fd >= 0 && ::isatty(fd);
}

LineConsole::~LineConsole() { writeEcho(); }

void LineConsole::writeEcho() {
  if (echo_.empty()) return;
  std::fwrite(echo_.data(), 1, echo_.size(), out_);
  echo_.clear();
}

void LineConsole::flushShown() {
  writeEcho();
  std::fflush(out_);
}

std::string LineConsole::readLine(std::string_view prompt) {
  writeEcho();
  std::fwrite(prompt.data(), 1, prompt.size(), out_);
  std::fflush(out_);
  return input_.next(kMaxAnswer).value_or(std::string());
}

void LineConsole::showLine(std::string_view text) {
  // The line feed goes before the text, so finish adds the one closing line feed.
  echo_ += '\n';
  echo_ += text;
  if (outIsTerminal_ || echo_.size() >= kEchoBlock) writeEcho();
}

void LineConsole::finish() {
  if (finished_) return;
  finished_ = true;
  writeEcho();
  std::fputc('\n', out_);
  std::fflush(out_);
  std::fflush(err_);
}

void LineConsole::writeError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), err_);
  std::fputc('\n', err_);
}

std::optional<char> LineConsole::readChoice() {
  // Flushing here makes the alert text appear before the wait for the choice.
  std::fflush(err_);
  auto line = input_.next(kChoiceLimit);
  if (!line) throw RunAborted{};
  auto first = std::find_if_not(line->begin(), line->end(), isBlank);
  if (first == line->end()) return std::nullopt;  // closed without a choice
  return lower(*first);
}

LineConsole::Choice LineConsole::askErrorAlert(const std::vector<std::string>& message) {
  for (const auto& line : message) writeError(line);
  writeError(kAlertChoices);
  auto letter = readChoice();
  if (!letter) return Choice::Ignore;
  switch (*letter) {
    case 'a': return Choice::Abort;
    case 'i': return Choice::Ignore;
    case 'c': return Choice::Callstack;
    case 'd': return Choice::Debug;
    case 'p': return Choice::Print;
    default: return Choice::Again;
  }
}

bool LineConsole::confirmIgnore() {
  for (const auto& line : splitLines(kIgnoreWarning)) writeError(line);
  writeError(kConfirmChoices);
  auto letter = readChoice();
  return letter && *letter == 'y';
}

void LineConsole::showDeveloperInfo(Choice choice, const std::vector<std::string>& message,
                                    const Diagnostics& diagnostics) {
  switch (choice) {
    case Choice::Callstack:
      writeError("Callstack:");
      // The callstack vector is printed from its end to its start.
      for (auto it = diagnostics.callstack.rbegin(); it != diagnostics.callstack.rend(); ++it)
        writeError("  " + *it);
      break;
    case Choice::Debug:
      writeError("Variables:");
      writeError(diagnostics.variables.empty() ? "  (none)" : diagnostics.variables);
      break;
    case Choice::Print:
      writeError("Print:");
      for (const auto& line : message) writeError("  " + line);
      break;
    default: break;
  }
}

void LineConsole::alert(const std::vector<std::string>& message, const Diagnostics& diagnostics) {
  // What the run wrote so far stands before the alert.
  flushShown();
  for (;;) {
    Choice choice = askErrorAlert(message);
    if (choice == Choice::Abort) throw RunAborted{};
    if (choice == Choice::Ignore) {
      if (confirmIgnore()) return;
      continue;
    }
    // Callstack, Debug and Print print their information. For Again, showDeveloperInfo prints
    // nothing, and the loop shows the alert again.
    showDeveloperInfo(choice, message, diagnostics);
  }
}

}  // namespace platform
