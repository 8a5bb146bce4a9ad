// One error path for every failure: an error has a number (which fixes its kind,
// its description and whether it is reported) and a detail. A reported error opens
// the alert; the user ignores it (the failing operation then gives its fallback
// result) or aborts the run, which unwinds to main as RunAborted.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ErrorKind { RunTime, IO, None };

// The error numbers that the run raises, named after their texts (the table in error.cpp
// gives each its kind and text).
inline constexpr int kFileOpenError = 101;
inline constexpr int kFileReadError = 103;
inline constexpr int kFileWriteError = 104;
inline constexpr int kCreateFileError = 105;
inline constexpr int kDataTypeMismatch = 201;
inline constexpr int kIllegalOperation = 202;
inline constexpr int kIllegalFieldValue = 205;
inline constexpr int kUndefinedVariable = 307;
inline constexpr int kUndefinedFunction = 308;
inline constexpr int kSyntaxError = 309;
inline constexpr int kCommandNotFound = 321;
inline constexpr int kDatabaseOpenError = 322;
inline constexpr int kInvalidDatabaseFile = 326;

struct ErrorNumber {
  int number;
  ErrorKind kind;
  std::string_view text;
  bool reported;
};

// The error table. Unknown numbers give a reported run-time error without text.
const ErrorNumber& lookupError(int number);
std::string_view kindName(ErrorKind kind);

struct Error {
  Error(int number_, std::string detail_ = {}, std::string operation_ = {})
      : number(number_), detail(std::move(detail_)), operation(std::move(operation_)) {}

  int number = 0;
  std::string detail;
  // Set for errors the table facility raises ("FieldPut()", "DbCreate()", ...): the
  // alert then shows the facility's own description in place of description and detail.
  std::string operation;
};

// The message lines of the alert: header, description, one line per ';'-part of the detail.
std::vector<std::string> alertMessage(const Error& e, std::string_view place);

// The confirmation shown after Ignore.
inline constexpr std::string_view kIgnoreWarning =
    "Warning: Ignoring an error may cause subsequent;follow-up errors or an unpredictable "
    "behaviour !; ;Are you sure, you want to ignore this error ?";
std::vector<std::string> splitLines(std::string_view text);  // at each ';'

// Thrown when the user aborts: main closes every table and ends with exit code 2.
struct RunAborted {};

// What the developer choices of the alert show: the chain of procedures and the
// working variables of the innermost procedure that has any.
struct Diagnostics {
  std::vector<std::string> callstack;
  std::string variables;
};

class AlertHandler {
 public:
  virtual ~AlertHandler() = default;
  // Shows the alert. Returns when the user ignored the error (confirmed); throws
  // RunAborted when the user aborts.
  virtual void alert(const std::vector<std::string>& message, const Diagnostics& diagnostics) = 0;
};

class ErrorPath {
 public:
  class Frame;

  void setHandler(AlertHandler* handler) { handler_ = handler; }
  // Runs before an alert opens, so what the tables hold is on disk while the user decides.
  void setBeforeAlert(std::function<void()> hook) { beforeAlert_ = std::move(hook); }

  // Silent for unreported numbers; otherwise the alert. Returns when ignored.
  void raise(const Error& e);

  // While aborting, nothing more is reported: closing the tables must not ask again.
  void startAborting() { aborting_ = true; }
  bool aborting() const { return aborting_; }

  // A place where the run may stop: after SIGINT, SIGTERM, SIGHUP or SIGQUIT it ends
  // here (RunInterrupted); after Ctrl-Z or a continue the suspend handler runs.
  void safePoint();
  // Leaves the terminal and stops the process after Ctrl-Z; draws it again on continuing.
  void setSuspendHandler(std::function<void()> handler) { suspend_ = std::move(handler); }

  Diagnostics diagnostics() const;
  std::string place() const;

 private:
  friend class Frame;
  struct FrameInfo {
    std::string name;
    std::function<std::string()> variables;
  };
  AlertHandler* handler_ = nullptr;
  std::function<void()> beforeAlert_;
  std::function<void()> suspend_;
  std::vector<FrameInfo> frames_;
  bool aborting_ = false;
};

// A procedure on the call chain, for the alert's header and its Callstack and Debug.
class ErrorPath::Frame {
 public:
  Frame(ErrorPath& path, std::string name, std::function<std::string()> variables = {});
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  ErrorPath& path_;
};

}  // namespace platform
