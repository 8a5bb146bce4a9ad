// The output file copy with the plain files it works through, so that a test can hand
// in files that fail; outputCopy(rt) in phases.h uses the system's own.
#pragma once

#include "merger/phases.h"
#include "platform/files.h"

namespace merger {

void outputCopy(Runtime& rt, platform::PlainFiles& files);

}  // namespace merger
