// Test support: a run's platform in a temporary folder whose alerts are recorded.
#pragma once

#include "platform/runtime.h"
#include "support/merge_fixture.h"
#include "support/run.h"

namespace testsupport {

// Changes into a fresh temporary folder for the lifetime of the object.
class InTempDir {
 public:
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  CurrentDir here_{dir_.path()};
};

// A Runtime without a console, whose alerts are recorded and ignored.
struct TestRuntime {
  TestRuntime() { rt.errors.setHandler(&alert); }
  RecordingAlerts alert;
  platform::Runtime rt;
};

}  // namespace testsupport
