#pragma once

#include "pic/Commands.h"

namespace quildot::pic {

// `kept`: the kept copies of the state folder, newest first, numbered from 1, each with the
// time it was made, its size, its colours and what made it.
int runKeptList();

// `kept restore [N]`: copy N (1, the newest, by default) as a new file in the working folder
// under the first free name of KEPT001...KEPT999 that Load takes; the name alone on the last
// line of standard output.
int runKeptRestore(int number);

// `kept export N`: copy N exported as `export` would (its inputs are ignored).
int runKeptExport(int number, ExportOptions options);

} // namespace quildot::pic
