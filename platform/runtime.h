// What a run works with: the error path, the console and the work areas.
#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/table.h"

namespace platform {

struct Runtime {
  ErrorPath errors;
  std::unique_ptr<Console> console;
  WorkAreas areas{errors};
};

}  // namespace platform
