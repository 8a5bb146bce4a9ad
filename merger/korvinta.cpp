#include "merger/phases.h"

namespace merger {

void clearAll(Runtime& rt) {
  rt.areas.closeAll();
  // Working variables live in the phases' own scopes and are gone by now.
  rt.console->setAlternateFile("");
}

void korvinta(Runtime& rt) {
  platform::ErrorPath::Frame frame(rt.errors, "korvinta");
  Value var1 = prompt(rt);
  workTables(rt);
  load(rt, var1);
  clearAll(rt);
  mergePreparation(rt);
  labelMerge(rt);
  clearAll(rt);
  networkWriter(rt);
  outputCopy(rt);
  clearAll(rt);
}

}  // namespace merger
