#pragma once

#include "picture/PictureCodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quildot::testing {

// Loads `bytes` in the editor in process (as the file PROP of the working directory), then saves
// what Load left to a new file, saves it over a copy of the file, and moves the cursor once; and
// checks each against what decodePicture predicts: the CellGrid, the preview pixels and canvas
// cells, the error that ends Load or the move, and the bytes of both Saves. Failures are
// reported through GoogleTest, naming `label`.
void expectCodecPredictsLoad(const std::vector<std::uint8_t>& bytes, const std::string& label);

} // namespace quildot::testing
