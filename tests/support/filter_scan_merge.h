// The label merge as a plain filter scan: for every vertex record, `edges` is read
// through a record filter twice, once for `begin` and once for `end`. Slow (2 x V x E
// filter tests) but a direct reading of the phase; the fast merge must leave exactly
// the files this leaves.
#pragma once

#include "platform/runtime.h"

namespace testsupport {

// Runs on the tables that merger::mergePreparation leaves open.
void filterScanLabelMerge(platform::Runtime& rt);

}  // namespace testsupport
