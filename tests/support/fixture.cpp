/*
 * Reads error numbers out of recorded alert headers and keeps tests in a temporary current folder
 * until the object ends.
 */
#include "support/fixture.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {

std::vector<int> RecordingAlert::numbers() const {
  std::vector<int> out;
  for (const auto& m : messages) {
    auto pos = m.at(0).find(" error ");
    // A header "... error 12: ..." gives 12; one without " error " gives -1.
    out.push_back(pos == std::string::npos ? -1 : std::atoi(m[0].c_str() + pos + 7));
  }
  return out;
}

InTempDir::InTempDir() : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir_.path());
}

InTempDir::~InTempDir() { std::filesystem::current_path(previous_); }

}  // namespace testsupport
