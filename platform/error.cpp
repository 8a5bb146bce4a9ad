/*
 * Turns numbered errors into alerts and keeps the chain of named procedures that those alerts
 * report. lookupError maps a number to its kind, text and whether it is reported. alertMessage
 * builds the lines that raise hands to the console's AlertHandler, or prints them to standard
 * error when no handler is set. Frame objects push and pop entries on the ErrorPath while they
 * live, and place and diagnostics read that chain for the header, callstack and variables.
 * safePoint is where pending signals are acted on.
 */
#include "platform/error.h"

#include <array>
#include <cstdio>

#include "platform/interrupt.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr std::array kErrors{
    ErrorNumber{kFileOpenError, ErrorKind::IO, "file open error", true},
    ErrorNumber{kFileReadError, ErrorKind::IO, "file read error", true},
    ErrorNumber{kFileWriteError, ErrorKind::IO, "file write error", true},
    ErrorNumber{kCreateFileError, ErrorKind::IO, "create file error", true},
    ErrorNumber{kDataTypeMismatch, ErrorKind::RunTime, "data type mismatch", true},
    ErrorNumber{kIllegalOperation, ErrorKind::RunTime, "illegal operation on data type", true},
    ErrorNumber{kIllegalFieldValue, ErrorKind::RunTime, "illegal field value", true},
    ErrorNumber{kUndefinedVariable, ErrorKind::RunTime, "undefined variable", true},
    ErrorNumber{kUndefinedFunction, ErrorKind::RunTime, "undefined function", true},
    ErrorNumber{kSyntaxError, ErrorKind::RunTime, "Syntax error in expression", true},
    ErrorNumber{kCommandNotFound, ErrorKind::None, "command or filename not found", false},
    ErrorNumber{kDatabaseOpenError, ErrorKind::RunTime, "database open error", true},
    ErrorNumber{kInvalidDatabaseFile, ErrorKind::RunTime, "invalid database file", true},
};

// Number 0 is never looked up as such: the alert header still prints the number it was given.
constexpr ErrorNumber kUnknown{0, ErrorKind::RunTime, "", true};

std::string threeDigits(int n) {
  char buf[16];
  // Pads to three digits, so 5 becomes "005" while 101 stays "101".
  std::snprintf(buf, sizeof buf, "%03d", n);
  return buf;
}

}  // namespace

const ErrorNumber& lookupError(int number) {
  // A linear scan of the table; a number that appears twice would resolve to its first entry.
  for (const auto& e : kErrors)
    if (e.number == number) return e;
  return kUnknown;
}

std::string_view kindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::RunTime: return "Run-time";
    case ErrorKind::IO: return "I/O";
    case ErrorKind::None: return "";
  }
  return "";
}

std::vector<std::string> splitLines(std::string_view text) { return text::split(text, ';'); }

std::vector<std::string> alertMessage(const Error& e, std::string_view place) {
  const ErrorNumber& info = lookupError(e.number);
  std::vector<std::string> lines;
  // This gives, for example, "I/O error 101 in korvinta" when no procedure frame is open.
  lines.push_back(std::string(kindName(info.kind)) + " error " + threeDigits(e.number) + " in " +
                  std::string(place));
  std::string body;
  if (!e.operation.empty()) {
    // The table facility's own description: "DBFIDX:%s;%s;RTE %d (%s)".
    body = "DBFIDX:" + e.operation + ";" + e.detail + ";RTE " + std::to_string(e.number) + " (" +
           std::string(info.text) + ")";
  } else {
    body = std::string(info.text);
    if (!e.detail.empty()) body += ";" + e.detail;
  }
  for (auto& line : splitLines(body)) lines.push_back(std::move(line));
  return lines;
}

void ErrorPath::raise(const Error& e) {
  // Error 321 is the only unreported entry in the table.
  if (!lookupError(e.number).reported || aborting_) return;
  // The hook runs before the message is built, so it also runs on the path that throws without a
  // handler.
  if (beforeAlert_) beforeAlert_();
  auto message = alertMessage(e, place());
  if (handler_ == nullptr) {
    // No console to ask: report on standard error and end the run.
    for (const auto& line : message) std::fprintf(stderr, "%s\n", line.c_str());
    throw RunAborted{};
  }
  handler_->alert(message, diagnostics());
}

void ErrorPath::safePoint() {
  // Cheap exit when no signal is pending, which keeps frequent calls inexpensive.
  if (!signals::pending() || aborting_) return;
  signals::endIfInterrupted();
  if (suspend_) {
    suspend_();
  } else {
    // Nothing to leave or redraw: the default stop was never replaced.
    signals::takeSuspension();
    signals::takeContinued();
  }
}

Diagnostics ErrorPath::diagnostics() const {
  Diagnostics d;
  // Outermost procedure first, in the order the frames were opened.
  for (const auto& f : frames_) d.callstack.push_back(f.name);
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
    if (it->variables) {
      d.variables = it->variables();
      break;
    }
  return d;
}

std::string ErrorPath::place() const { return frames_.empty() ? "korvinta" : frames_.back().name; }

ErrorPath::Frame::Frame(ErrorPath& path, std::string name, std::function<std::string()> variables)
    : path_(path) {
  // The frame only pushes and its destructor only pops the last entry, so frames must end in
  // reverse order of creation, as scoped locals do, and the ErrorPath must outlive them.
  path_.frames_.push_back({std::move(name), std::move(variables)});
}

ErrorPath::Frame::~Frame() { path_.frames_.pop_back(); }

}  // namespace platform
