#pragma once

#include <cstdlib>

namespace quildot {

// A cell of the canvas, counted from its corner; beside the picture where a pointer is there.
struct CellPlace {
    int x = 0;
    int y = 0;
    friend bool operator==(const CellPlace&, const CellPlace&) = default;
};

// Calls `visit` with every cell of the straight line from `from` to `to`, `from` left out and
// `to` last: each step goes to one of the eight neighbours, so the line has no gaps and never
// steps round a corner.
template <typename Visit> void forLineCells(CellPlace from, CellPlace to, Visit&& visit) {
    const int dx = std::abs(to.x - from.x);
    const int dy = -std::abs(to.y - from.y);
    const int stepX = from.x < to.x ? 1 : -1;
    const int stepY = from.y < to.y ? 1 : -1;
    int error = dx + dy;
    CellPlace cell = from;
    while (cell != to) {
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            cell.x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            cell.y += stepY;
        }
        visit(cell);
    }
}

} // namespace quildot
