/*
 * Runs the built korvinta as a child process in a given folder and collects its exit code and both
 * outputs, with helpers for a throwaway folder and whole-file reads and writes. runKorvinta
 * prepares everything that needs library calls, the environment array and the group of the
 * requested user, before forking, because the child between fork and exec makes only low-level
 * calls. The child rewires its standard streams to pipes, drops to that user, sets the file-size
 * limit, changes folder and execs. The parent feeds standard input without blocking and drains
 * both outputs in one poll loop until both close or the deadline passes, then reaps the child.
 * failingFile yields entries for RunOptions::environment, and alertNumbers scans the captured
 * standard error.
 */
#include "support/run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// Tries up to 100 random names; create_directory returns false when the name already exists, so a
// clash just moves on to the next draw.
TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = fs::temp_directory_path() / ("korvinta-test-" + std::to_string(rd()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  // Reached only when all 100 drawn names were already taken.
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave folders without permissions behind; give them back first.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // The error_code overloads keep the destructor from throwing; whatever cannot be removed is left
  // behind without a report.
  fs::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view bytes) const { writeFile(path_ / name, bytes); }
std::string TempDir::read(std::string_view name) const { return readFile(path_ / name); }
bool TempDir::exists(std::string_view name) const { return fs::exists(path_ / name); }

// A missing file leaves the stream unopened, so nothing is copied and the result is "", which is
// how TempDir::read reports a missing file.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates an existing file; when the file cannot be opened nothing is written and no error is
// raised.
void writeFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The child's environment: the inherited one with `overrides` ("NAME=value") set over it.
std::vector<std::string> childEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  // Starts from a copy of this process's whole environment.
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& entry : overrides) {
    // The name keeps its '=', so overriding "PATH=..." removes only PATH and not a longer name
    // that merely begins with PATH.
    std::string name = entry.substr(0, entry.find('=') + 1);
    // Removing before appending means a later override of the same name replaces an earlier one
    // instead of leaving both.
    std::erase_if(env, [&name](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    env.push_back(entry);
  }
  return env;
}

// Primary group from the password database; a uid with no entry gets a group number equal to the
// uid.
gid_t groupOf(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw != nullptr ? pw->pw_gid : static_cast<gid_t>(uid);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void execKorvinta(const fs::path& dir, const RunOptions& options, std::optional<gid_t> gid,
                               char* const* envp) {
  // The supplementary groups are cleared and the group is set before setuid, since once the
  // process is no longer root the other two calls would be refused; any failure ends the child
  // with 126 before korvinta starts.
  if (options.uid) {
    if (setgroups(0, nullptr) != 0 || setgid(*gid) != 0 || setuid(*options.uid) != 0) _exit(126);
  }
  if (options.fileSizeLimit) {
    signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
    // Soft and hard limits are both set to the same value, so the child cannot raise the limit
    // again.
    rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit), static_cast<rlim_t>(*options.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  // A failed chdir and a failed execve both end the child with 127.
  if (chdir(dir.c_str()) != 0) _exit(127);
  char* const argv[] = {const_cast<char*>("korvinta"), nullptr};
  execve(KORVINTA_BINARY, argv, envp);
  // Reached only when execve fails.
  _exit(127);
}

}  // namespace

std::vector<std::string> failingFile(std::string_view file, std::uint64_t at, std::string_view op) {
  // The sanitizer runtime wants to be loaded first; a preloaded library comes before it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept, joined to the added one by ':'.
  std::string asanOptions = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string();
  // The prefix and KORVINTA_FAULT_INJECTOR are joined at compile time as adjacent string literals.
  return {"LD_PRELOAD=" KORVINTA_FAULT_INJECTOR,
          "KORVINTA_FAULT_FILE=" + std::string(file),
          "KORVINTA_FAULT_AT=" + std::to_string(at),
          "KORVINTA_FAULT_OP=" + std::string(op),
          "ASAN_OPTIONS=" + asanOptions + "verify_asan_link_order=0"};
}

std::optional<uid_t> unprivilegedUser() {
  // Only root can switch users, so any other caller gets no user and the child runs as itself.
  if (geteuid() != 0) return std::nullopt;
  const passwd* pw = getpwnam("nobody");
  // When there is no "nobody" entry, a fixed uid is used instead.
  return pw != nullptr ? pw->pw_uid : 65534;
}

RunResult runKorvinta(const fs::path& dir, std::string_view input, bool closeStdin, int timeoutSeconds) {
  RunOptions options;
  options.input = std::string(input);
  options.closeStdin = closeStdin;
  options.timeoutSeconds = timeoutSeconds;
  return runKorvinta(dir, options);
}

RunResult runKorvinta(const fs::path& dir, const RunOptions& options) {
  const std::string_view input = options.input;
  const bool closeStdin = options.closeStdin;
  const int timeoutSeconds = options.timeoutSeconds;
  std::vector<std::string> env = childEnvironment(options.environment);
  std::vector<char*> envp;
  // envp points into the strings of env, so env must stay alive and unchanged until the child has
  // called execve.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::optional<gid_t> gid;
  // Looked up before fork, because getpwuid is not one of the calls safe in the child after fork.
  if (options.uid) gid = groupOf(*options.uid);

  int inPipe[2], outPipe[2], errPipe[2];
  // The child reads inPipe[0] and writes outPipe[1] and errPipe[1]; the parent uses the other
  // three ends.
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    if (closeStdin) {
      // With descriptor 0 closed, korvinta runs with no standard input at all, not an empty one.
      close(STDIN_FILENO);
    } else {
      dup2(inPipe[0], STDIN_FILENO);
    }
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    // The originals are closed after dup2; a leftover copy of inPipe[1] in the child would keep
    // its standard input from ever reaching end of input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    execKorvinta(dir, options, gid, envp.data());
  }
  // The parent closes the ends it does not use, so its reads see end of file once the child's
  // copies close.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A child that exits before taking all its input would otherwise kill this process with SIGPIPE
  // on the next write; with it ignored, the write fails with EPIPE and the input end is closed
  // below.
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::size_t written = 0;
  int inFd = inPipe[1];
  // Empty input closes the pipe at once, so the child sees end of input instead of waiting for
  // bytes.
  if (closeStdin || input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write of more than the pipe holds would wait for the child to read while
    // the child waits for us to read its output.
    fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  // The loop ends when both outputs report end of file, which happens once every holder of their
  // write ends has closed them, normally when the child exits.
  while (outOpen || errOpen) {
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({outPipe[0], POLLIN, 0});
    if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
    if (inFd >= 0) fds.push_back({inFd, POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Checked every round; on expiry the child is killed and the loop left, keeping the output
    // read so far, and waitpid then gives an exit code of 128 + 9 = 137.
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    // A failed poll, such as one interrupted by a signal, just retries with the time left
    // recomputed.
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) continue;
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == inFd) {
        // A write may take only part of what remains; written tracks the offset of the next byte.
        ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // EAGAIN means the pipe is full: the end stays open and is tried again once poll reports
        // room.
        bool full = n < 0 && (errno == EAGAIN || errno == EINTR);
        // Any other error, such as EPIPE from a child that stopped reading, or all input sent
        // closes the end, giving the child end of input.
        if ((n < 0 && !full) || written == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t n = ::read(p.fd, buf, sizeof buf);
      bool isOut = p.fd == outPipe[0];
      // A read of 0 means end of file, and an error also stops reading that stream; a hang-up
      // shows as revents and leads here.
      if (n <= 0) {
        (isOut ? outOpen : errOpen) = false;
      } else {
        (isOut ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  // Reaped only after the pipes are closed, so a child killed at the deadline is collected as
  // well.
  waitpid(pid, &status, 0);
  // The exit status for a normal exit, otherwise 128 plus the signal number.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The error numbers of the alerts shown, in order: each header line "<kind> error NNN in".
// A plain scan, since some runs here show thousands of alerts.
std::vector<int> alertNumbers(std::string_view err) {
  std::vector<int> numbers;
  for (std::size_t start = 0; start < err.size();) {
    std::size_t end = err.find('\n', start);
    std::string_view line = err.substr(start, end == std::string_view::npos ? err.npos : end - start);
    for (std::string_view kind : {"Run-time error ", "I/O error "}) {
      // The kind must be followed by at least seven characters: three digits and " in ".
      if (line.substr(0, kind.size()) != kind || line.size() < kind.size() + 7) continue;
      std::string_view digits = line.substr(kind.size(), 3);
      // "I/O error 104 in korvinta" gives 104; "Run-time error 20 in" is skipped because its third
      // digit position holds a blank.
      if (line.substr(kind.size() + 3, 4) == " in " &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        numbers.push_back(std::stoi(std::string(digits)));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return numbers;
}

}  // namespace testsupport
