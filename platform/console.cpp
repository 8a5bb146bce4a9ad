#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/line_console.h"
#include "platform/screen_console.h"

namespace platform {

namespace {

bool hasExtension(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return last.find('.') != std::string_view::npos;
}

// A closed standard descriptor would be handed to the next file opened (a table, say),
// which would then be read as the answer or receive the console's output.
void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

Console::~Console() = default;

void Console::writeLine(std::string_view text) {
  errors_.safePoint();
  showLine(text);
  if (!alternateOn_ || !alternate_.isOpen()) return;
  alternate_.append("\n");
  alternate_.append(text);
}

void Console::setAlternateFile(std::string_view name) {
  alternate_.close();
  if (name.empty()) {
    alternateOn_ = false;
    return;
  }
  std::string file(name);
  if (!hasExtension(file)) file += ".txt";
  int fd = folder_ != nullptr ? folder_->createFresh(file) : createFresh(file);
  if (fd < 0) {
    errors_.raise(Error{kFileOpenError, "file '" + file + "'", {}});
    return;
  }
  alternate_.attach(fd);
}

std::unique_ptr<Console> openConsole(ErrorPath& errors) {
  openClosedStandardDescriptors();
  bool allTerminals = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO);
  if (allTerminals) {
    // A terminal that curses does not know (TERM unset or unknown) falls back to lines.
    if (auto screen = ScreenConsole::open(errors)) return screen;
  }
  // A reader that goes away early (`korvinta | head`) must not kill the run halfway
  // through writing its tables and pajek.net: the echo is lost, the files are not.
  ::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<LineConsole>(errors, STDIN_FILENO, stdout, stderr);
}

}  // namespace platform
