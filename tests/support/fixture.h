// Test support: a run's platform in a temporary folder, with an alert that records
// every message and ignores the error (or aborts, when asked).
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "support/run.h"

namespace testsupport {

class RecordingAlert : public platform::AlertHandler {
 public:
  void alert(const std::vector<std::string>& message, const platform::Diagnostics&) override {
    messages.push_back(message);
    if (abort) throw platform::RunAborted{};
  }
  // The error numbers seen, from the header lines ("... error 205 in ...").
  std::vector<int> numbers() const;

  std::vector<std::vector<std::string>> messages;
  bool abort = false;
};

// Changes into a fresh temporary folder for the lifetime of the object.
class InTempDir {
 public:
  InTempDir();
  ~InTempDir();
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string previous_;
};

// A Runtime without a console, whose alert records and ignores.
struct TestRuntime {
  TestRuntime() { rt.errors.setHandler(&alert); }
  RecordingAlert alert;
  platform::Runtime rt;
};

}  // namespace testsupport
