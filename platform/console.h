// The text console: a full screen (curses) when standard input, output and error are
// all terminals, a plain line mode otherwise. Both forms write every console line to
// the alternate text file while one is set and output to it is on.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/text_sink.h"
#include "platform/file_io.h"

namespace platform {

// The longest answer: appending this many characters ends the input.
inline constexpr std::size_t kMaxAnswer = 1999;

class Console : public AlertHandler {
 public:
  explicit Console(ErrorPath& errors) : errors_(errors), alternate_(errors) {}
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  virtual void clearScreen() = 0;
  // Clears `row` from `column` to the right edge and puts the cursor there.
  virtual void clearRowFrom(int row, int column) = 0;
  // A new line, the prompt, then the typed answer (at most 1999 characters).
  virtual std::string readLine(std::string_view prompt) = 0;
  // Restores the terminal; line mode writes its final line feed. Called once at the end.
  virtual void finish() = 0;
  // After Ctrl-Z: leaves the terminal as it found it, stops, and draws the screen again
  // when the process goes on; after a continue alone, draws it again. Nothing in line
  // mode, which keeps the standard stop.
  virtual void suspendOrRedraw() {}

  // A line break, then the text: on the screen, and into the alternate file while on.
  // A safe point: a signal that ends the run ends it here, before the line.
  void writeLine(std::string_view text);

  // Sets the alternate text file, made new (an older file or link of that name removed,
  // never written through): the empty name closes it (and switches output to it off). A
  // name without an extension gets ".txt". A file that cannot be created (an older one
  // that must stay, read-only say) is error 101 and leaves none set.
  void setAlternateFile(std::string_view name);
  // The folder whose claim the alternate file respects; without one it is made new all
  // the same.
  void setFolder(Folder& folder) { folder_ = &folder; }
  void setAlternateOn(bool on) { alternateOn_ = on; }
  bool alternateSet() const { return alternate_.isOpen(); }
  // Every line written so far reaches the output and the alternate file.
  void flushText() {
    flushShown();
    alternate_.flush();
  }

 protected:
  virtual void showLine(std::string_view text) = 0;
  // Lines shown but held in a buffer of the console's own reach its output.
  virtual void flushShown() {}
  ErrorPath& errors() { return errors_; }

 private:
  ErrorPath& errors_;
  Folder* folder_ = nullptr;
  // Buffered: the run flushes it before every alert and closes it at the end.
  TextSink alternate_;
  bool alternateOn_ = false;
};

// Full screen when stdin, stdout and stderr are all terminals; line mode otherwise.
// Before anything else, a closed descriptor 0, 1 or 2 is opened on /dev/null, so that no
// file opened later can take its place and be read as the answer or written as output.
std::unique_ptr<Console> openConsole(ErrorPath& errors);

}  // namespace platform
