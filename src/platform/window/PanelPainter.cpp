/*
 * Turns an editor status, a palette and a panel layout into coloured rectangles, handing each one
 * to the caller's fill function. paintPanel draws everything, while paintPanelChange redraws the
 * parts in which two statuses differ; both go through the same helpers, so a partial repaint
 * matches a full one. Nothing is remembered between calls, which is why the caller passes the
 * earlier status itself. Later rectangles cover earlier ones, so the order of the fills is part of
 * the result.
 */
#include "platform/window/PanelPainter.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace quildot {

namespace {

constexpr Rgb8 background{30, 31, 36};
constexpr Rgb8 panelEdge{70, 72, 82}; // between the picture and the panel
constexpr Rgb8 buttonFace{54, 56, 64};
constexpr Rgb8 chosenFace{66, 98, 156};
constexpr Rgb8 chosenEdge{160, 190, 240};
constexpr Rgb8 switchOnFace{52, 116, 78};
constexpr Rgb8 switchOnEdge{140, 220, 165};
constexpr Rgb8 iconInk{214, 216, 224};
constexpr Rgb8 lampOff{24, 26, 30};
constexpr Rgb8 lampOn{120, 255, 150};
constexpr Rgb8 black{0, 0, 0};
constexpr Rgb8 white{255, 255, 255};

using Icon = std::array<std::string_view, 16>;

// The icons, 16 x 16, "#" inked.
constexpr Icon pencilIcon{
    "................", "............##..", "...........####.", "..........####..",
    ".........####...", "........####....", ".......####.....", "......####......",
    ".....####.......", "....####........", "...####.........", "...###..........",
    "..##............", "..#.............", "................", "................",
};
constexpr Icon lineIcon{
    "................", "................", "............##..", "............##..",
    "...........#....", "..........#.....", ".........#......", "........#.......",
    ".......#........", "......#.........", ".....#..........", "....#...........",
    "..##............", "..##............", "................", "................",
};
constexpr Icon rectangleIcon{
    "................", "................", "................", "..############..",
    "..#..........#..", "..#..........#..", "..#..........#..", "..#..........#..",
    "..#..........#..", "..#..........#..", "..#..........#..", "..#..........#..",
    "..############..", "................", "................", "................",
};
constexpr Icon fillIcon{
    "................", "......#.........", ".....#.#........", "....#..##.......",
    "...#..#..#......", "..#..#....#.....", ".#..#......#....", "..#.#.....####..",
    "...#.....######.", "....#...#######.", ".....#.#..#####.", "......#....###..",
    "............#...", "................", "................", "................",
};
constexpr Icon pickIcon{
    "................", "...........###..", "..........#####.", "..........#####.",
    "........#######.", ".........#####..", "........#.#.....", ".......#...#....",
    "......#...#.....", ".....#...#......", "....#...#.......", "...#...#........",
    "..#.##..........", "..##............", ".#..............", "................",
};
constexpr Icon pixelPerfectIcon{
    "................", "................", ".............##.", ".............##.",
    "...........##...", "...........##...", ".........##.....", ".........##.....",
    ".......##.......", ".......##.......", ".....##.........", ".....##.........",
    "...##...........", "...##...........", "................", "................",
};
constexpr Icon filledRectangleIcon{
    "................", "................", "................", "..############..",
    "..############..", "..############..", "..############..", "..############..",
    "..############..", "..############..", "..############..", "..############..",
    "..############..", "................", "................", "................",
};
// Position i holds the icon of the tool whose enum value is i + 1, the offset paintTool and
// paintPanelChange both rely on; reordering either side alone would put icons on the wrong
// buttons.
constexpr std::array<const Icon*, 5> toolIcons{&pencilIcon, &lineIcon, &rectangleIcon, &fillIcon,
                                               &pickIcon};

// The digits of the current colour's number, 3 x 5.
constexpr std::array<std::array<std::string_view, 5>, 10> digitGlyphs{{
    {"###", "#.#", "#.#", "#.#", "###"},
    {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"},
    {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"},
    {"###", "..#", "..#", ".#.", ".#."},
    {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"},
}};

// A glyph's inked cells at `scale` from (x, y), one rectangle a run of a row.
template <typename Rows>
void paintGlyph(const Rows& rows, int x, int y, int scale, Rgb8 ink, const FillRect& fill) {
    // Each run of "#" becomes one rectangle instead of one per cell: at scale 2 the row "#.#"
    // gives two rectangles 2 wide, and "###" gives a single one 6 wide.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string_view line = rows[row];
        std::size_t start = 0;
        while ((start = line.find('#', start)) != std::string_view::npos) {
            std::size_t end = line.find('.', start);
            // A run that touches the right edge, as in "###", has no "." after it and ends with
            // the row.
            if (end == std::string_view::npos) end = line.size();
            fill({x + static_cast<int>(start) * scale, y + static_cast<int>(row) * scale,
                  static_cast<int>(end - start) * scale, scale},
                 ink);
            start = end;
        }
    }
}

// A one-pixel frame just inside `r`.
void frame(const PanelRect& r, Rgb8 colour, const FillRect& fill) {
    fill({r.x, r.y, r.width, 1}, colour);
    fill({r.x, r.y + r.height - 1, r.width, 1}, colour);
    fill({r.x, r.y, 1, r.height}, colour);
    fill({r.x + r.width - 1, r.y, 1, r.height}, colour);
}

// Moves each side out by `by` and keeps the centre: a 10 x 10 rectangle at (20, 20) grown by 2 is
// 14 x 14 at (18, 18).
PanelRect grown(const PanelRect& r, int by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

void paintButton(const PanelRect& r, const Icon& icon, bool lit, Rgb8 face, Rgb8 edge,
                 const FillRect& fill) {
    // The whole button is filled first, so repainting it unlit also wipes the frame and the white
    // icon it had while lit.
    fill(r, lit ? face : buttonFace);
    if (lit) frame(r, edge, fill);
    // One step of scale for every 20 pixels of the shorter side, which leaves a margin around the
    // 16-cell icon: a 40 x 40 button gets scale 2, an icon of 32 pixels and 4 pixels free on each
    // side.
    const int scale = std::max(1, std::min(r.width, r.height) / 20);
    const int size = 16 * scale;
    paintGlyph(icon, r.x + (r.width - size) / 2, r.y + (r.height - size) / 2, scale,
               lit ? white : iconInk, fill);
}

// A switch is a button with a lamp in its corner.
void paintSwitch(const PanelRect& r, const Icon& icon, bool on, const FillRect& fill) {
    paintButton(r, icon, on, switchOnFace, switchOnEdge, fill);
    // The lamp keeps its own width as its distance from the top and right edges: on a switch 40
    // high it is 5 x 5, starting 5 down and 10 in from the right. It comes after the button, whose
    // face would cover it.
    const int lamp = std::max(2, r.height / 8);
    fill({r.x + r.width - 2 * lamp, r.y + lamp, lamp, lamp}, on ? lampOn : lampOff);
}

void paintCurrentColour(const PanelRect& r, Rgb8 colour, int number, const FillRect& fill) {
    fill(r, colour);
    frame(r, iconInk, fill);
    // The number in black or white, whichever stands out on the colour.
    const int light = 299 * colour.red + 587 * colour.green + 114 * colour.blue;
    // The weights add up to 1000, so `light` runs from 0 to 255000 and the limit is about half.
    // Full green gives 149685 and a black number, full red 76245 and a white one.
    const Rgb8 ink = light > 128000 ? black : white;
    const int scale = std::max(1, r.height / 12);
    std::array<int, 3> digits{};
    int count = 0;
    // Digits come out last first: 207 is stored as 7, 0, 2. Testing at the end of the loop lets
    // colour 0 still yield one digit, and the count limit keeps the writes inside `digits`.
    do {
        digits[static_cast<std::size_t>(count++)] = number % 10;
        number /= 10;
    } while (number > 0 && count < 3);
    // Each digit takes 3 cells and a gap of 1, without a gap after the last: three digits are 11
    // cells wide.
    const int width = (4 * count - 1) * scale;
    int x = r.x + (r.width - width) / 2;
    const int y = r.y + (r.height - 5 * scale) / 2;
    // Backwards through `digits`, so the leading digit is painted leftmost.
    for (int i = count - 1; i >= 0; --i) {
        paintGlyph(digitGlyphs[static_cast<std::size_t>(digits[static_cast<std::size_t>(i)])], x, y,
                   scale, ink, fill);
        x += 4 * scale;
    }
}

void paintSwatch(const PanelLayout& panel, const Palette& palette, int colour,
                 const FillRect& fill) {
    fill(panel.swatch(colour), toRgb8(palette[static_cast<std::size_t>(colour)]));
}

// How far the current colour's frame reaches out of its swatch: over the gap and into the
// swatches around it, never past the panel's margin.
constexpr int markWidth = 2;

// The current colour framed white inside and black outside, which shows on every colour.
void markSwatch(const PanelLayout& panel, int colour, const FillRect& fill) {
    const PanelRect chosen = panel.swatch(colour);
    // Three rings that do not overlap: black 2 pixels out, white 1 pixel out, and black on the
    // swatch's own outermost pixels.
    frame(grown(chosen, markWidth), black, fill);
    frame(grown(chosen, 1), white, fill);
    frame(chosen, black, fill);
}

void paintTool(const PanelLayout& panel, std::size_t index, const EditorStatus& status,
               const FillRect& fill) {
    // A tool with the value 0 would light no button, since index + 1 starts at 1.
    const bool lit = static_cast<std::size_t>(status.tool) == index + 1;
    paintButton(panel.tools[index], *toolIcons[index], lit, chosenFace, chosenEdge, fill);
}

void paintSwitches(const PanelLayout& panel, const EditorStatus& status, const FillRect& fill) {
    paintSwitch(panel.switches[0], pixelPerfectIcon, status.pixelPerfect, fill);
    paintSwitch(panel.switches[1], filledRectangleIcon, status.filledRectangle, fill);
}

std::optional<PanelRect> overlap(const PanelRect& a, const PanelRect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that merely touch count as apart: if one ends at x = 10 and the other starts
    // there, left equals right and nothing is returned.
    if (left >= right || top >= bottom) return std::nullopt;
    return PanelRect{left, top, right - left, bottom - top};
}

} // namespace

void paintPanel(const PanelLayout& panel, const Palette& palette, const EditorStatus& status,
                const FillRect& fill) {
    fill(panel.area, background);
    fill({panel.area.x, panel.area.y, 1, panel.area.height}, panelEdge);
    for (int colour = 0; colour < 256; ++colour)
        paintSwatch(panel, palette, colour, fill);
    // Has to follow all the swatches, because the frame lies partly over the neighbours and they
    // would paint over it.
    markSwatch(panel, status.colour, fill);
    for (std::size_t i = 0; i < panel.tools.size(); ++i)
        paintTool(panel, i, status, fill);
    paintCurrentColour(panel.current, toRgb8(palette[status.colour]), status.colour, fill);
    paintSwitches(panel, status, fill);
}

// Expects the panel to show `before` already, with the same layout and palette. Only the statuses
// are compared, so a changed palette or layout needs paintPanel.
void paintPanelChange(const PanelLayout& panel, const Palette& palette, const EditorStatus& before,
                      const EditorStatus& after, const FillRect& fill) {
    if (before.colour != after.colour) {
        // The old frame and what it covered of the gaps and the swatches around it.
        const PanelRect old = grown(panel.swatch(before.colour), markWidth);
        // This wipes the old swatch too; the loop below puts it back along with the pieces of its
        // neighbours.
        fill(old, background);
        const int column = before.colour % PanelLayout::columns;
        const int row = before.colour / PanelLayout::columns;
        // The frame reaches just markWidth pixels out, so the swatch and its direct neighbours are
        // tried, clamped to the grid: in a corner that leaves at most four.
        for (int r = std::max(0, row - 1); r <= std::min(PanelLayout::rows - 1, row + 1); ++r) {
            for (int c = std::max(0, column - 1);
                 c <= std::min(PanelLayout::columns - 1, column + 1); ++c) {
                const int colour = r * PanelLayout::columns + c;
                // Refilling just the shared part is enough: the old swatch lies wholly inside
                // `old` and returns whole, a neighbour gets back the strip or corner it lost.
                if (const auto part = overlap(panel.swatch(colour), old)) {
                    fill(*part, toRgb8(palette[static_cast<std::size_t>(colour)]));
                }
            }
        }
        // Comes after the restoring loop, since the new swatch may adjoin the old one and its
        // frame would then be partly erased.
        markSwatch(panel, after.colour, fill);
        paintCurrentColour(panel.current, toRgb8(palette[after.colour]), after.colour, fill);
    }
    if (before.tool != after.tool) {
        // Both buttons are painted from `after`, which makes the earlier tool's button unlit and
        // the new one's lit.
        for (const Tool tool : {before.tool, after.tool}) {
            const auto index = static_cast<std::size_t>(tool) - 1;
            // For a tool value of 0 the unsigned subtraction wraps to a huge index, so this one
            // test rejects values on both sides of the range.
            if (index < panel.tools.size()) paintTool(panel, index, after, fill);
        }
    }
    if (before.pixelPerfect != after.pixelPerfect ||
        before.filledRectangle != after.filledRectangle) {
        paintSwitches(panel, after, fill);
    }
}

// Tests the same four fields as paintPanelChange, which paints nothing when this is false. A
// further status field shown in the panel has to be added to both.
bool panelShowsChange(const EditorStatus& before, const EditorStatus& after) {
    return before.colour != after.colour || before.tool != after.tool ||
           before.pixelPerfect != after.pixelPerfect ||
           before.filledRectangle != after.filledRectangle;
}

} // namespace quildot
