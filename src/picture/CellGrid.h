#pragma once

#include <array>
#include <cstdint>

namespace quildot {

// The picture: 31 x 31 colour numbers addressed as cells[x][y], one column and one row more than
// the largest picture the size question allows.
inline constexpr int cellGridSize = 31;
using CellGrid = std::array<std::array<std::int16_t, cellGridSize>, cellGridSize>;

} // namespace quildot
