// What the fuzz targets share: a scratch folder to run in, alert handlers that stand in
// for the user, and the checks that turn a wrong result into a crash libFuzzer reports.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace fuzzsupport {

namespace fs = std::filesystem;

// Stops the run with a message: libFuzzer keeps the input that led here.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

inline void require(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

// The system works on names relative to its folder: each target runs in a fresh folder
// of its own, removed when the process ends normally.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string name = (fs::temp_directory_path() / "korvinta-fuzz-XXXXXX").string();
    require(::mkdtemp(name.data()) != nullptr, "no scratch folder");
    path_ = name;
    fs::current_path(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::current_path(path_.parent_path(), ec);
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Empties the folder between inputs, so that one input's files never meet the next.
  void clear() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path_, ec)) fs::remove_all(entry.path(), ec);
  }

 private:
  fs::path path_;
};

// The user at the alert: ignores every alert, or aborts at the first one.
class User final : public platform::AlertHandler {
 public:
  explicit User(bool abortAtFirst) : abortAtFirst_(abortAtFirst) {}
  void alert(const std::vector<std::string>& message, const platform::Diagnostics&) override {
    require(!message.empty() && !message.front().empty(), "an alert without a header");
    ++alerts_;
    if (abortAtFirst_) throw platform::RunAborted{};
  }
  int alerts() const { return alerts_; }

 private:
  bool abortAtFirst_;
  int alerts_ = 0;
};

inline void writeFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::uint32_t little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = width; i-- > 0;) v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
  return v;
}

struct TableShape {
  std::uint32_t records = 0;
  std::uint32_t headerLength = 0;
  std::uint32_t recordLength = 0;
};

// A table file whose header counts exactly the whole records it holds (a trailing 0x1A
// allowed); fails otherwise. Gives the header's numbers.
inline TableShape requireConsistentTable(const std::string& name) {
  std::string bytes = readFile(name);
  require(bytes.size() >= 32, name + ": shorter than a table header");
  TableShape t{little(bytes, 4, 4), little(bytes, 8, 2), little(bytes, 10, 2)};
  require(t.headerLength >= 33 && t.headerLength <= bytes.size(), name + ": header length beyond the file");
  require(t.recordLength > 0, name + ": record length 0");
  std::uint64_t data = t.headerLength + std::uint64_t{t.records} * t.recordLength;
  require(bytes.size() == data || (bytes.size() == data + 1 && bytes.back() == '\x1a'),
          name + ": " + std::to_string(bytes.size()) + " bytes for " + std::to_string(t.records) + " records of " +
              std::to_string(t.recordLength));
  return t;
}

inline bool exists(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

}  // namespace fuzzsupport
