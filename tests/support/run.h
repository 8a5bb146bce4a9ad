// Test support: a temporary folder to run the built korvinta in, through line mode.
#pragma once

#include <filesystem>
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

// Runs the built korvinta in `dir` with `input` on stdin (no stdin at all when
// `closeStdin`), killing it after `timeoutSeconds`.
RunResult runKorvinta(const fs::path& dir, std::string_view input, bool closeStdin = false,
                      int timeoutSeconds = 60);

// Reads a whole file as bytes; "" when it is missing.
std::string readFile(const fs::path& file);
void writeFile(const fs::path& file, std::string_view bytes);

}  // namespace testsupport
