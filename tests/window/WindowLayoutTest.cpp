// The palette panel beside the picture: where it and the picture go at every window shape, what a
// press lands on, and what is painted where.
#include "platform/window/WindowLayout.h"

#include "platform/window/PanelPainter.h"
#include "platform/window/WindowFrame.h"
#include "screen/Screen.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quildot {
namespace {

bool inside(const PanelRect& inner, const PanelRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool overlap(const PanelRect& a, const PanelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

TEST(WindowLayout, ThePictureKeepsItsSizeWhereThereIsRoomForThePanelBesideIt) {
    struct Case {
        int width, height;
        PictureBox picture;
        PanelRect panel;
    };
    const Case cases[] = {
        // The first sizes: the picture as large as without the panel, the panel on its right.
        {640 + 72, 480, {0, 0, 640, 480}, {640, 0, 72, 480}},
        {1280 + 144, 960, {0, 0, 1280, 960}, {1280, 0, 144, 960}},
        {1600 + 180, 1200, {0, 0, 1600, 1200}, {1600, 0, 180, 1200}},
        // Full screen on a wide display: the letterbox had room for the panel.
        {1920, 1080, {159, 0, 1440, 1080}, {1599, 0, 162, 1080}},
        // Full screen at 5:4: the picture gives way to the panel, the two centred down.
        {1280, 1024, {0, 79, 1154, 866}, {1154, 79, 126, 866}},
    };
    for (const Case& c : cases) {
        const WindowLayout layout = layOutWindow(c.width, c.height, true);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(layout.picture, c.picture) << size;
        ASSERT_TRUE(layout.panel) << size;
        EXPECT_EQ(layout.panel->area, c.panel) << size;
        EXPECT_EQ(layOutWindow(c.width, c.height, false).picture, pictureBox(c.width, c.height))
            << size << ": without the panel the picture is where it always was";
        EXPECT_FALSE(layOutWindow(c.width, c.height, false).panel);
    }
}

TEST(WindowLayout, FirstWindowSizeMakesRoomForThePanel) {
    const WindowFrame noManager{false, std::nullopt};
    EXPECT_EQ(firstWindowSize(1920, 1080, noManager, &panelWidth), (std::array<int, 2>{1424, 960}));
    EXPECT_EQ(firstWindowSize(1920, 1200, noManager, &panelWidth),
              (std::array<int, 2>{1780, 1200}));
    // 1280 x 960 and its panel do not fit 1280 wide: the next size down.
    EXPECT_EQ(firstWindowSize(1280, 1024, noManager, &panelWidth), (std::array<int, 2>{1068, 720}));
    EXPECT_EQ(firstWindowSize(1280, 1024, noManager), (std::array<int, 2>{1280, 960}));
    EXPECT_EQ(firstWindowSize(300, 200, noManager, &panelWidth), (std::array<int, 2>{712, 480}));
}

// Every shape of surface, the odd and the tiny included: the picture is 4:3, the panel beside it
// as high, both inside the surface and apart, every swatch and button inside the panel and apart
// from the others, and a press at the middle of each lands on it.
TEST(WindowLayout, EveryShapeKeepsThePanelWholeAndEveryTargetHitAtItsMiddle) {
    std::vector<std::array<int, 2>> shapes{{320, 240},  {321, 241}, {333, 251},   {712, 480},
                                           {1000, 480}, {640, 900}, {1920, 1080}, {3840, 2160}};
    for (int width = 320; width <= 2000; width += 97)
        shapes.push_back({width, 240 + width / 3});
    for (const auto& [width, height] : shapes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const WindowLayout layout = layOutWindow(width, height, true);
        const PictureBox& p = layout.picture;
        const PanelLayout& panel = *layout.panel;
        const PanelRect surface{0, 0, width, height};
        const PanelRect picture{p.x, p.y, p.width, p.height};
        EXPECT_EQ(p.width, p.height * 4 / 3) << size;
        EXPECT_TRUE(inside(picture, surface)) << size;
        EXPECT_TRUE(inside(panel.area, surface)) << size;
        EXPECT_FALSE(overlap(picture, panel.area)) << size;
        EXPECT_EQ(panel.area.height, p.height) << size;
        std::vector<std::pair<PanelRect, PanelTarget>> targets;
        for (int colour = 0; colour < 256; ++colour)
            targets.push_back({panel.swatch(colour), {PanelTarget::Kind::Swatch, colour}});
        for (int tool = 1; tool <= 5; ++tool)
            targets.push_back(
                {panel.tools[static_cast<std::size_t>(tool - 1)], {PanelTarget::Kind::Tool, tool}});
        for (int i = 0; i < 2; ++i)
            targets.push_back(
                {panel.switches[static_cast<std::size_t>(i)], {PanelTarget::Kind::Switch, i}});
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const auto& [rect, target] = targets[i];
            ASSERT_TRUE(inside(rect, panel.area)) << size << " target " << i;
            ASSERT_GT(rect.width, 2) << size;
            for (std::size_t j = i + 1; j < targets.size(); ++j)
                ASSERT_FALSE(overlap(rect, targets[j].first)) << size << " " << i << " " << j;
            EXPECT_EQ(panelTargetAt(panel, rect.x + rect.width / 2, rect.y + rect.height / 2),
                      target)
                << size << " target " << i;
        }
        EXPECT_TRUE(inside(panel.current, panel.area)) << size;
        EXPECT_EQ(panelTargetAt(panel, panel.current.x + panel.current.width / 2,
                                panel.current.y + panel.current.height / 2),
                  std::nullopt)
            << size << ": the current colour shown large is no button";
    }
}

// The panel painted into an RGB image of the surface.
struct PaintedPanel {
    explicit PaintedPanel(const EditorStatus& status, int width = 1424, int height = 960)
        : width_(width), layout(*layOutWindow(width, height, true).panel),
          rgb(static_cast<std::size_t>(width * height), 0x123456) {
        paintPanel(layout, defaultPalette(), status, [this](const PanelRect& r, Rgb8 c) {
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x)
                    rgb[static_cast<std::size_t>(y * width_ + x)] =
                        static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
        });
    }
    // Paints only what changed from `before` to `after`.
    void change(const EditorStatus& before, const EditorStatus& after) {
        paintPanelChange(
            layout, defaultPalette(), before, after, [this](const PanelRect& r, Rgb8 c) {
                for (int y = r.y; y < r.y + r.height; ++y)
                    for (int x = r.x; x < r.x + r.width; ++x)
                        rgb[static_cast<std::size_t>(y * width_ + x)] =
                            static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
            });
    }
    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return rgb[static_cast<std::size_t>(y * width_ + x)];
    }
    int width_;
    PanelLayout layout;
    std::vector<std::uint32_t> rgb;
};

std::uint32_t paletteRgb(int colour) {
    const Rgb8 c = toRgb8(defaultPalette()[static_cast<std::size_t>(colour)]);
    return static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
}

TEST(PanelPainter, SwatchesInPaletteOrderTheCurrentOneFramedTheChosenToolAndSwitchesLit) {
    const EditorStatus plain{15, Tool::Pencil, false, false, EditorStatus::Waiting::Command};
    const EditorStatus marked{40, Tool::Fill, true, false, EditorStatus::Waiting::Command};
    const PaintedPanel before(plain);
    const PaintedPanel after(marked);
    for (int colour = 0; colour < 256; ++colour) {
        const PanelRect r = after.layout.swatch(colour);
        EXPECT_EQ(after.at(r.x + r.width / 2, r.y + r.height / 2), paletteRgb(colour)) << colour;
    }
    // The frame around colour 40 shows white and black, and nothing of it is left at 15.
    const PanelRect forty = after.layout.swatch(40);
    EXPECT_EQ(after.at(forty.x - 1, forty.y + forty.height / 2), 0xFFFFFFu);
    EXPECT_EQ(after.at(forty.x - 2, forty.y + forty.height / 2), 0u);
    const PanelRect fifteen = after.layout.swatch(15);
    EXPECT_EQ(after.at(fifteen.x, fifteen.y), paletteRgb(15));
    EXPECT_NE(before.at(fifteen.x, fifteen.y), paletteRgb(15)) << "framed before";
    // Exactly the chosen tool's button changed, and only the switch that was switched on.
    for (int tool = 1; tool <= 5; ++tool) {
        const PanelRect r = after.layout.tools[static_cast<std::size_t>(tool - 1)];
        const bool lit = before.at(r.x + 1, r.y + 1) != after.at(r.x + 1, r.y + 1);
        EXPECT_EQ(lit, tool == 1 || tool == 4) << "tool " << tool;
    }
    for (int i = 0; i < 2; ++i) {
        const PanelRect r = after.layout.switches[static_cast<std::size_t>(i)];
        EXPECT_EQ(before.at(r.x + 1, r.y + 1) != after.at(r.x + 1, r.y + 1), i == 0) << i;
    }
    // The current colour shown large, framed.
    const PanelRect current = after.layout.current;
    EXPECT_EQ(after.at(current.x + 2, current.y + 2), paletteRgb(40));
    // Nothing outside the panel is touched.
    const PanelRect area = after.layout.area;
    EXPECT_EQ(after.at(area.x - 1, 0), 0x123456u);
}

// What changed painted over the panel of before is the panel of after, pixel for pixel: the
// frame of the old colour leaves nothing behind, also at the edges of the grid, next to the new
// one, and where the swatches have no gaps.
TEST(PanelPainter, PaintingOnlyTheChangeLeavesThePanelAsPaintingItWhole) {
    using Waiting = EditorStatus::Waiting;
    const EditorStatus start{15, Tool::Pencil, false, false, Waiting::Command};
    const auto with = [&](int colour, Tool tool = Tool::Pencil, bool pixelPerfect = false,
                          bool filled = false) {
        return EditorStatus{static_cast<std::uint8_t>(colour), tool, pixelPerfect, filled,
                            Waiting::ColourQuestion};
    };
    const std::pair<EditorStatus, EditorStatus> changes[] = {
        {start, with(16)},
        {with(0), with(255)},
        {with(7), with(8)},
        {with(40), with(41)},
        {with(41), with(33)},
        {with(248), with(0)},
        {with(15, Tool::Line), with(15, Tool::Pick)},
        {start, with(15, Tool::Pencil, true)},
        {with(9, Tool::Fill, true), with(200, Tool::Rectangle, false, true)},
    };
    for (const auto& [width, height] :
         {std::array<int, 2>{1424, 960}, std::array<int, 2>{330, 240}}) {
        for (const auto& [before, after] : changes) {
            PaintedPanel changed(before, width, height);
            changed.change(before, after);
            const PaintedPanel whole(after, width, height);
            EXPECT_TRUE(changed.rgb == whole.rgb)
                << width << "x" << height << ": colour " << int{before.colour} << " to "
                << int{after.colour} << ", tool " << int(before.tool) << " to " << int(after.tool);
        }
    }
    EXPECT_FALSE(panelShowsChange(
        start, EditorStatus{15, Tool::Pencil, false, false, Waiting::OtherQuestion}));
    EXPECT_TRUE(panelShowsChange(start, with(15, Tool::Pencil, false, true)));
}

} // namespace
} // namespace quildot
