#include "editor/Editor.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quildot {

namespace {

using CellMarks = std::array<std::array<bool, cellGridSize>, cellGridSize>;

bool& markOf(CellMarks& marks, CellPlace cell) {
    return marks[static_cast<std::size_t>(cell.x)][static_cast<std::size_t>(cell.y)];
}

// Whether b steps round a corner between a and c: a and c are diagonal neighbours and b is beside
// both of them.
bool isCorner(CellPlace a, CellPlace b, CellPlace c) {
    const auto beside = [](CellPlace p, CellPlace q) {
        return std::abs(p.x - q.x) + std::abs(p.y - q.y) == 1;
    };
    return std::abs(a.x - c.x) == 1 && std::abs(a.y - c.y) == 1 && beside(a, b) && beside(b, c);
}

} // namespace

void Editor::pressTool(const PointerEvent& event, CellPlace cell) {
    EditorState& s = state_;
    // Shift with the primary button draws the line from the last cell painted, whatever the tool;
    // the secondary button picks and the middle one fills, whatever the tool.
    const bool fromAnchor = event.button == PointerEvent::Button::Primary && event.shift &&
                            anchor_ && anchor_->x < s.width && anchor_->y < s.height;
    const bool middle = event.button == PointerEvent::Button::Middle;
    if (event.button == PointerEvent::Button::Secondary ||
        (!middle && tool_ == Tool::Pick && !fromAnchor)) {
        pickColour(static_cast<std::int16_t>(cell.x), static_cast<std::int16_t>(cell.y));
        return;
    }
    if (middle || (tool_ == Tool::Fill && !fromAnchor)) {
        fillFrom(cell);
        return;
    }
    if (tool_ == Tool::Pencil && !pixelPerfect_ && !fromAnchor) {
        strokeStep_.emplace(changes_.cellStep({s.cursorX, s.cursorY}, s));
        stroke_ = cell;
        strokeTo(static_cast<std::int16_t>(cell.x), static_cast<std::int16_t>(cell.y));
        return;
    }
    if (fromAnchor) {
        beginUse(ToolUse::Shape::Line);
        use_.from = *anchor_;
    } else if (tool_ == Tool::Pencil) {
        beginUse(ToolUse::Shape::Stroke);
        stroke_ = cell;
        strokeStep(cell);
        return;
    } else {
        beginUse(tool_ == Tool::Rectangle ? ToolUse::Shape::Rectangle : ToolUse::Shape::Line);
        use_.from = cell;
    }
    showShape(cell);
}

void Editor::beginUse(ToolUse::Shape shape) {
    ToolUse& use = use_;
    use.active = true;
    use.shape = shape;
    use.shown.clear();
    use.recent.clear();
    use.touched.clear();
    use.cursorBefore = {state_.cursorX, state_.cursorY};
    use.unsavedBefore = changes_.unsaved();
    if (++use.number == 0) { // after four billion uses the numbers start again on clean tables
        use.touchedIn = {};
        use.number = 1;
    }
}

void Editor::paintInUse(CellPlace cell, std::int16_t colour) {
    const auto x = static_cast<std::size_t>(cell.x);
    const auto y = static_cast<std::size_t>(cell.y);
    if (use_.touchedIn[x][y] != use_.number) {
        use_.touchedIn[x][y] = use_.number;
        use_.before[x][y] = state_.cells[x][y];
        use_.touched.push_back(cell);
    }
    paintAt(cell, colour);
}

std::int16_t Editor::colourBeforeUse(CellPlace cell) const {
    const auto x = static_cast<std::size_t>(cell.x);
    const auto y = static_cast<std::size_t>(cell.y);
    return use_.touchedIn[x][y] == use_.number ? use_.before[x][y] : state_.cells[x][y];
}

void Editor::dragTool(CellPlace cell) {
    cell.x = std::clamp<int>(cell.x, 0, state_.width - 1);
    cell.y = std::clamp<int>(cell.y, 0, state_.height - 1);
    if (!use_.shown.empty() && use_.shown.back() == cell) return;
    showShape(cell);
}

void Editor::strokeStep(CellPlace cell) {
    if (!use_.active) {
        strokeTo(static_cast<std::int16_t>(cell.x), static_cast<std::int16_t>(cell.y));
        return;
    }
    // A pixel-perfect stroke gives the corner of an L back its colour before the stroke, so that
    // a diagonal drawn by hand is one cell wide.
    std::vector<CellPlace>& recent = use_.recent;
    if (recent.size() == 2 && isCorner(recent[0], recent[1], cell)) {
        paintInUse(recent[1], colourBeforeUse(recent[1]));
        recent.pop_back();
    }
    paintInUse(cell, state_.color);
    if (recent.size() == 2) recent.erase(recent.begin());
    recent.push_back(cell);
}

void Editor::paintAt(CellPlace cell, std::int16_t colour) {
    placeCursor(static_cast<std::int16_t>(cell.x), static_cast<std::int16_t>(cell.y));
    paintCursorCell(colour);
}

void Editor::showShape(CellPlace to) {
    ToolUse& use = use_;
    const CellPlace from = use.from;
    std::vector<CellPlace>& cells = use.next;
    cells.clear();
    if (use.shape == ToolUse::Shape::Line) {
        cells.push_back(from);
        forLineCells(from, to, [&cells](CellPlace cell) { cells.push_back(cell); });
    } else {
        // A rectangle's cells row by row, the corner under the pointer last.
        const int left = std::min(from.x, to.x);
        const int right = std::max(from.x, to.x);
        const int top = std::min(from.y, to.y);
        const int bottom = std::max(from.y, to.y);
        for (int y = top; y <= bottom; ++y) {
            const bool edgeRow = y == top || y == bottom;
            for (int x = left; x <= right; ++x) {
                const bool edge = edgeRow || x == left || x == right;
                if ((edge || filledRectangle_) && CellPlace{x, y} != to) cells.push_back({x, y});
            }
        }
        cells.push_back(to);
    }
    // The cells shown now are marked with one number, those to show with the next: a cell to
    // show that was not shown is painted, a cell shown that is not to be shown gets its colour
    // back.
    const auto markAt = [&use](CellPlace cell) -> std::uint32_t& {
        return use.marks[static_cast<std::size_t>(cell.x)][static_cast<std::size_t>(cell.y)];
    };
    if (use.mark >= UINT32_MAX - 2) {
        use.marks = {};
        use.mark = 0;
    }
    const std::uint32_t shownMark = ++use.mark;
    const std::uint32_t nextMark = ++use.mark;
    for (const CellPlace cell : use.shown)
        markAt(cell) = shownMark;
    for (const CellPlace cell : cells) {
        const bool wasShown = markAt(cell) == shownMark;
        markAt(cell) = nextMark;
        if (!wasShown) paintInUse(cell, state_.color);
    }
    for (const CellPlace cell : use.shown) {
        if (markAt(cell) != nextMark) paintInUse(cell, colourBeforeUse(cell));
    }
    const CellPlace last = cells.back();
    if (state_.cursorX != last.x || state_.cursorY != last.y) {
        placeCursor(static_cast<std::int16_t>(last.x), static_cast<std::int16_t>(last.y));
    }
    std::swap(use.shown, use.next);
}

void Editor::endToolUse() {
    ToolUse& use = use_;
    use.active = false;
    stroke_.reset();
    EditorState& s = state_;
    anchor_ = CellPlace{s.cursorX, s.cursorY};
    bool changed = false;
    const ChangeRecord::CellStep step = changes_.cellStep(use.cursorBefore, s);
    for (const CellPlace cell : use.touched) {
        const auto x = static_cast<std::size_t>(cell.x);
        const auto y = static_cast<std::size_t>(cell.y);
        if (s.cells[x][y] == use.before[x][y]) continue;
        changed = true;
        changes_.painted(static_cast<std::int16_t>(cell.x), static_cast<std::int16_t>(cell.y),
                         use.before[x][y], s.cells[x][y]);
    }
    // Cells painted and given back meanwhile leave no unsaved change behind.
    changes_.settle(use.unsavedBefore, changed);
}

// The region of the pressed cell's colour that holds it, its cells joined through their sides,
// painted the current colour: row by row, the pressed cell last, where the cursor stays.
void Editor::fillFrom(CellPlace start) {
    EditorState& s = state_;
    const auto colourOf = [&s](CellPlace cell) {
        return s.cells[static_cast<std::size_t>(cell.x)][static_cast<std::size_t>(cell.y)];
    };
    const std::int16_t target = colourOf(start);
    anchor_ = start;
    const ChangeRecord::CellStep step = changes_.cellStep({s.cursorX, s.cursorY}, s);
    if (target != s.color) {
        CellMarks inRegion{};
        std::array<CellPlace, cellGridSize * cellGridSize> queue{};
        std::size_t queued = 0;
        markOf(inRegion, start) = true;
        queue[queued++] = start;
        for (std::size_t next = 0; next < queued; ++next) {
            const CellPlace cell = queue[next];
            for (const CellPlace side :
                 {CellPlace{cell.x - 1, cell.y}, CellPlace{cell.x + 1, cell.y},
                  CellPlace{cell.x, cell.y - 1}, CellPlace{cell.x, cell.y + 1}}) {
                if (side.x < 0 || side.x >= s.width || side.y < 0 || side.y >= s.height) continue;
                if (markOf(inRegion, side) || colourOf(side) != target) continue;
                markOf(inRegion, side) = true;
                queue[queued++] = side;
            }
        }
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const CellPlace cell{x, y};
                if (markOf(inRegion, cell) && cell != start) paintAt(cell, s.color);
            }
        }
    }
    paintAt(start, s.color);
}

void Editor::choose(const PanelChoice& choice) {
    endStroke();
    switch (choice.kind) {
    case PanelChoice::Kind::Tool:
        if (choice.value >= 1 && choice.value <= 5) tool_ = static_cast<Tool>(choice.value);
        break;
    case PanelChoice::Kind::PixelPerfect: pixelPerfect_ = choice.value != 0; break;
    case PanelChoice::Kind::FilledRectangle: filledRectangle_ = choice.value != 0; break;
    }
    showStatus();
}

// 1 to 5 choose the pencil, the line, the rectangle, the fill and the pick, in the panel's order;
// 6 turns the pencil's pixel-perfect switch over, 7 the rectangle's filled one. The editor of the
// keys alone does nothing with any of them.
void Editor::toolKey() {
    const KeyString& key = state_.key;
    if (key.size() != 1 || key[0] < '1' || key[0] > '7') return;
    const auto number = static_cast<std::uint8_t>(key[0] - '0');
    if (number <= 5) {
        choose({PanelChoice::Kind::Tool, number});
    } else if (number == 6) {
        choose({PanelChoice::Kind::PixelPerfect, static_cast<std::uint8_t>(pixelPerfect_ ? 0 : 1)});
    } else {
        choose({PanelChoice::Kind::FilledRectangle,
                static_cast<std::uint8_t>(filledRectangle_ ? 0 : 1)});
    }
}

void Editor::showStatus() {
    if (!options_.pointer) return;
    const EditorStatus status{static_cast<std::uint8_t>(state_.color & 0xFF), tool_, pixelPerfect_,
                              filledRectangle_, waiting_};
    if (shownStatus_ == status) return;
    shownStatus_ = status;
    display_.showStatus(status);
}

} // namespace quildot
