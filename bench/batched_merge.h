// A sketch of the label merge that gathers its writes in memory and applies them in
// record order, for the benchmark to weigh against merger::labelMerge. It leaves the
// same files; it is not the product's merge.
#pragma once

#include "platform/runtime.h"

namespace bench {

// Runs on the tables that merger::mergePreparation leaves open.
void batchedLabelMerge(platform::Runtime& rt);

}  // namespace bench
