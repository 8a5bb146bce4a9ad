// Test support: a temporary folder to run the built korvinta in, through line mode.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;  // whole file; "" when missing
  bool exists(std::string_view name) const;

 private:
  fs::path path_;
};

struct RunResult {
  int exitCode = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// How the child runs, beyond its folder and its input.
struct RunOptions {
  std::string input;         // on stdin
  bool closeStdin = false;   // no stdin at all
  int timeoutSeconds = 60;   // then the child is killed
  // The user (and its group) the child switches to before it starts korvinta; needs root.
  std::optional<uid_t> uid;
  // Largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ ignored, so that a
  // write past it fails as on a full disk instead of killing the process.
  std::optional<std::uint64_t> fileSizeLimit;
  // "NAME=value" entries set in the child's environment over the inherited ones.
  std::vector<std::string> environment;
};

// The environment entries (for RunOptions::environment) that preload the fault injector
// (support/fault_injector.cpp) into the run: `op` ("read" or "write") of the file named
// `file` fails with EIO from byte `at` on.
std::vector<std::string> failingFile(std::string_view file, std::uint64_t at, std::string_view op = "read");

// Runs the built korvinta in `dir` in line mode.
RunResult runKorvinta(const fs::path& dir, const RunOptions& options);

// Runs the built korvinta in `dir` with `input` on stdin (no stdin at all when
// `closeStdin`), killing it after `timeoutSeconds`.
RunResult runKorvinta(const fs::path& dir, std::string_view input, bool closeStdin = false,
                      int timeoutSeconds = 60);

// A user other than root for runs that must meet permissions: "nobody" when the tests run
// as root, none (run as the current user) otherwise.
std::optional<uid_t> unprivilegedUser();

// The error numbers of the alerts a line-mode run showed on standard error, in order.
std::vector<int> alertNumbers(std::string_view err);

// Reads a whole file as bytes; "" when it is missing.
std::string readFile(const fs::path& file);
void writeFile(const fs::path& file, std::string_view bytes);

}  // namespace testsupport
