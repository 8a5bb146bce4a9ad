// The phases of a run, in the order korvinta calls them. Only `var1` passes in a
// variable; the rest passes through the work areas and the files on disk. The work
// tables phase leaves `lines`, `vertices` and `edges` open for the load, and the merge
// preparation leaves `edges`, `edges2` and `vertices` with the label index open for the
// label merge; after each clear-all the next phase opens what it needs from disk.
#pragma once

#include "platform/runtime.h"
#include "platform/value.h"

namespace merger {

using platform::Runtime;
using platform::Value;

Value prompt(Runtime& rt);                   // "Number of files? " -> var1
void workTables(Runtime& rt);                // temp, lines, vertices, edges
void load(Runtime& rt, const Value& var1);   // kesp1.net .. kesp<var1>.net
void mergePreparation(Runtime& rt);          // edges packed, edges2, vert2, label index
void labelMerge(Runtime& rt);                // merged vertices, renumbered arcs
void networkWriter(Runtime& rt);             // pajek.txt through the console
void outputCopy(Runtime& rt);                // pajek.txt -> pajek.net
void clearAll(Runtime& rt);

// The main procedure: the whole run.
void korvinta(Runtime& rt);

}  // namespace merger
