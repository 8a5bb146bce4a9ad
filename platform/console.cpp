#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line_console.h"
#include "platform/screen_console.h"

namespace platform {

namespace {

bool hasExtension(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return last.find('.') != std::string_view::npos;
}

// Writes all of `bytes`, going on after partial writes and interruptions.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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

Console::~Console() { closeAlternate(); }

void Console::writeLine(std::string_view text) {
  errors_.safePoint();
  showLine(text);
  if (!alternateOn_ || alternateFd_ < 0) return;
  // The line feed and the text reach the file together, in one write: the file holds
  // every whole line written so far at any moment, at a system call per line.
  std::string line;
  line.reserve(text.size() + 1);
  line += '\n';
  line += text;
  appendToAlternate(line);
}

void Console::setAlternateFile(std::string_view name) {
  closeAlternate();
  if (name.empty()) {
    alternateOn_ = false;
    return;
  }
  std::string file(name);
  if (!hasExtension(file)) file += ".txt";
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    errors_.raise(Error{101, "file '" + file + "'", {}});
    return;
  }
  alternateFd_ = fd;
  alternateBroken_ = false;
}

void Console::appendToAlternate(std::string_view bytes) {
  if (alternateBroken_ || bytes.empty()) return;
  if (writeAll(alternateFd_, bytes)) return;
  alternateBroken_ = true;
  errors_.raise(Error{104, "Write error", {}});
}

void Console::closeAlternate() {
  if (alternateFd_ >= 0) ::close(alternateFd_);
  alternateFd_ = -1;
  alternateBroken_ = false;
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
