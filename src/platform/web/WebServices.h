#pragma once

#include "platform/Console.h"
#include "platform/FileServices.h"
#include "platform/KeptCopies.h"

namespace quildot::web {

// The browser's standard input and output, its files and its kept copies, one each for the
// program's life.
Console& console();
FileServices& fileServices();
KeptCopies& keptCopies();

} // namespace quildot::web
