// The palette panel in the real window, at three first sizes and full screen: xdotool's mouse on
// its swatches, tools and switches and on the picture (Shift, the middle button), each step
// compared with the same keys, choices and pointer events run in process, the picture and the
// panel pixel for pixel; then a Save and the title as xdotool reads it.
#include <gtest/gtest.h>

// gtest first: Xlib's macros (None, Success) would otherwise change its names.
#include "platform/window/PanelPainter.h"
#include "platform/window/WindowLayout.h"
#include "screen/Screen.h"
#include "support/EditorHarness.h"
#include "support/ScratchDirectory.h"
#include "support/Session.h"
#include "support/Waiting.h"
#include "window/WindowTestKit.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace quildot::testing {
namespace {

using Action = PointerEvent::Action;
using Button = PointerEvent::Button;

struct Shape {
    const char* name;
    const char* screen; // the Xvfb screen
    int width, height;  // the window's first size there
    bool fullScreen;    // Alt+Enter after the first size, under a window manager
};

// The last shape's size is the whole Xvfb screen, 1280 x 1024, where Medium gets 1068 x 720 on the
// same screen: the size check in the test therefore also shows that Alt+Enter took effect.
const Shape shapes[] = {
    {"Small", "800x600x24", 712, 480, false},
    {"Medium", "1280x1024x24", 1068, 720, false},
    {"Large", "1920x1200x24", 1780, 1200, false},
    {"FullScreen", "1280x1024x24", 1280, 1024, true},
};

// GoogleTest finds this by argument lookup and prints the shape's name in its messages instead of
// the struct's bytes.
void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

// What the person does in the window, and the same in process.
struct Step {
    const char* name;
    std::function<void(XServer&, const std::string& window, const WindowLayout&)> inWindow;
    // Called again for every later step, each time on a new editor, so it must not use up or
    // change what it captured.
    std::function<void(ScriptedBackend&)> inProcess;
};

std::string middleX(const PanelRect& r) {
    return std::to_string(r.x + r.width / 2);
}
std::string middleY(const PanelRect& r) {
    return std::to_string(r.y + r.height / 2);
}

// The window position showing the middle of screen pixel (x, y).
std::array<std::string, 2> onPicture(const WindowLayout& layout, int x, int y) {
    const PictureBox& box = layout.picture;
    // The half moves from a pixel's corner to its middle before scaling. With the box at 0 and
    // twice the screen's width, x = 7 gives 7.5 * 2 = 15, inside the window pixels 14 and 15 that
    // show it.
    return {std::to_string(box.x + static_cast<int>((x + 0.5) * box.width / screenWidth)),
            std::to_string(box.y + static_cast<int>((y + 0.5) * box.height / screenHeight))};
}

// A cell is 5 screen pixels wide and high, and + 2 is its middle pixel: cell 3 covers 15 to 19 and
// gives 17. The strokes in the window aim at the same pixel.
PointerEvent atCell(Action action, int x, int y, Button button = Button::Primary,
                    bool shift = false) {
    return {action, button, static_cast<std::int16_t>(5 * x + 2),
            static_cast<std::int16_t>(5 * y + 2), shift};
}

void clickPanel(XServer& x, const std::string& window, const PanelRect& r) {
    x.xdotool({"mousemove", "--window", window, middleX(r), middleY(r), "click", "1"});
}

// A click on a swatch is compared with typed keys, not with a panel choice: `typed` is what the
// click must amount to at that point of the session. An empty `typed` says the click must change
// nothing.
Step swatch(const char* name, int colour, std::vector<KeyPair> typed) {
    return {name,
            [=](XServer& x, const std::string& window, const WindowLayout& layout) {
                clickPanel(x, window, layout.panel->swatch(colour));
            },
            [=](ScriptedBackend& k) {
                for (const KeyPair pair : typed)
                    k.type({pair});
            }};
}

Step tool(const char* name, Tool chosen) {
    return {name,
            [=](XServer& x, const std::string& window, const WindowLayout& layout) {
                // A tool's button sits one below its enum value, so `chosen` must have a value of
                // at least 1; 0 would wrap round to a huge index.
                clickPanel(x, window, layout.panel->tools[static_cast<std::size_t>(chosen) - 1]);
            },
            [=](ScriptedBackend& k) {
                k.choose({PanelChoice::Kind::Tool, static_cast<std::uint8_t>(chosen)});
            }};
}

Step switchOn(const char* name, PanelChoice::Kind kind) {
    return {name,
            [=](XServer& x, const std::string& window, const WindowLayout& layout) {
                // Every kind other than PixelPerfect lands on the second switch, so pass only the
                // two kinds that are switches.
                clickPanel(x, window,
                           layout.panel->switches[kind == PanelChoice::Kind::PixelPerfect ? 0 : 1]);
            },
            [=](ScriptedBackend& k) {
                k.choose({kind, 1});
            }};
}

// A press, moves through `cells` and the release at the last, with `button` (1, 2 or 3 as X
// numbers them) and Shift held or not.
Step stroke(const char* name, std::vector<std::array<int, 2>> cells,
            Button button = Button::Primary, bool shift = false) {
    const std::string number = button == Button::Primary  ? "1"
                               : button == Button::Middle ? "2"
                                                          : "3";
    return {name,
            [=](XServer& x, const std::string& window, const WindowLayout& layout) {
                // The whole stroke goes to xdotool as one command chain, so the button and Shift
                // stay held from the press to the release.
                std::vector<std::string> commands;
                if (shift) commands = {"keydown", "shift"};
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    const auto [px, py] =
                        onPicture(layout, 5 * cells[i][0] + 2, 5 * cells[i][1] + 2);
                    commands.insert(commands.end(), {"mousemove", "--window", window, px, py});
                    // The button goes down only once the pointer is at the first cell; earlier,
                    // the press would land where the last step left the pointer.
                    if (i == 0) commands.insert(commands.end(), {"mousedown", number});
                }
                commands.insert(commands.end(), {"mouseup", number});
                // Without this Shift would stay down on the X server and change the steps that
                // follow.
                if (shift) commands.insert(commands.end(), {"keyup", "shift"});
                x.xdotool(commands);
            },
            [=](ScriptedBackend& k) {
                // `cells` must not be empty. One cell gives a press and a release with no move
                // between; {1, 1}, {5, 2}, {8, 4} gives a press at pixel (7, 7), moves to (27, 12)
                // and (42, 22), and the release at (42, 22).
                k.point({atCell(Action::Press, cells[0][0], cells[0][1], button, shift)});
                for (std::size_t i = 1; i < cells.size(); ++i)
                    k.point({atCell(Action::Move, cells[i][0], cells[i][1], button, shift)});
                k.point({atCell(Action::Release, cells.back()[0], cells.back()[1], button, shift)});
            }};
}

// With both lists empty the step does nothing, which compares the window as it stands before any
// other input.
Step keys(const char* name, std::vector<std::string> names, std::vector<KeyPair> pairs) {
    return {name,
            [=](XServer& x, const std::string& window, const WindowLayout&) {
                if (!names.empty()) x.typeKeys(std::stoul(window), names);
            },
            [=](ScriptedBackend& k) {
                for (const KeyPair pair : pairs)
                    k.type({pair});
            }};
}

// The second number belongs to the key, not the character: 'C' and 'c' in the steps both carry 46.
constexpr KeyPair enter{13, 28};
constexpr KeyPair escape{27, 1};

// The panel as the window should show it for `status`, 0xRRGGBB a pixel of the whole capture.
std::vector<std::uint32_t> paintedPanel(const PanelLayout& panel, const EditorStatus& status,
                                        int width, int height) {
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(width * height));
    // Rectangles are painted in the order they come, a later one over an earlier one, so the
    // buffer ends as the window should. Red 255, green 85, blue 0 is packed as 0xFF5500.
    paintPanel(panel, defaultPalette(), status, [&](const PanelRect& r, Rgb8 c) {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                rgb[static_cast<std::size_t>(y * width + x)] =
                    static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
    });
    return rgb;
}

// The panel's pixels of a capture that differ from what `status` paints.
int differingPanelPixels(const XServer::Capture& shown, const PanelLayout& panel,
                         const EditorStatus& status) {
    const auto expected = paintedPanel(panel, status, shown.width, shown.height);
    int count = 0;
    const PanelRect& a = panel.area;
    // Only the panel's area is compared: the expected buffer stays 0 wherever paintPanel fills
    // nothing, and the picture has its own comparison.
    for (int y = a.y; y < a.y + a.height; ++y)
        for (int x = a.x; x < a.x + a.width; ++x) {
            const auto i = static_cast<std::size_t>(y * shown.width + x);
            if (shown.rgb[i] != expected[i]) ++count;
        }
    return count;
}

std::string windowName(const XServer& x, unsigned long window) {
    const std::string command =
        "DISPLAY=" + x.name() + " xdotool getwindowname " + std::to_string(window);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // An empty title matches no expected one, so the caller's wait simply asks again.
    if (pipe == nullptr) return {};
    std::string text;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr)
        text += chunk.data();
    ::pclose(pipe);
    // xdotool ends the name with a newline, which would make every comparison with the editor's
    // title fail.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class WindowPanel : public ::testing::TestWithParam<Shape> {};

TEST_P(WindowPanel, SwatchesToolsSwitchesShiftAndTheMiddleButtonDoWhatTheSameInputDoesInProcess) {
    const Shape& shape = GetParam();
    XServer x(shape.screen);
    // Full screen is the window manager's to give.
    std::optional<Desktop> desktop;
    // Started before the program, so the window manager is there when the window appears; declared
    // after the server, so it is destroyed before it.
    if (shape.fullScreen) desktop.emplace(x);
    const TempDir dir;
    WindowProgram program(x, dir.path(), {"XDG_STATE_HOME=" + dir.path().string()},
                          WindowProgram::Input::Terminal, {"--pointer", "--undo"});
    const unsigned long window = x.waitForWindow("QUILDOT");
    ASSERT_NE(window, 0u) << "no window";
    const std::string id = std::to_string(window);
    x.typeKeys(window, {"space"});
    if (shape.fullScreen) x.typeKeys(window, {"alt+Return"});
    XServer::Capture shown;
    // The window may take its final size late, so captures repeat for up to 5 seconds; on a
    // timeout the checks below report the size it really had.
    const auto sized = std::chrono::steady_clock::now() + 5s;
    do {
        shown = x.capture(window);
    } while ((shown.width != shape.width || shown.height != shape.height) &&
             std::chrono::steady_clock::now() < sized);
    ASSERT_EQ(shown.width, shape.width);
    ASSERT_EQ(shown.height, shape.height);
    // Worked out once for all steps, so no step may resize the window: every click position comes
    // from it.
    const WindowLayout layout = layOutWindow(shown.width, shown.height, true);
    const ScratchDirectory processFiles; // where the Save in process writes its file

    // The order matters, as each step starts from the state the earlier ones left. "C and 1 typed"
    // leaves the colour question open, so the next swatch needs Escape to drop the 1 but no new C.
    // The line paints cell (1, 1) in colour 40, which the pick later brings back after 12 was
    // chosen. S opens the file name question in which swatch 5 must do nothing.
    const std::vector<Step> steps{
        keys("nothing", {}, {}),
        swatch("a swatch while a command is awaited", 40, {{'C', 46}, {'4', 5}, {'0', 11}, enter}),
        tool("the line tool", Tool::Line),
        stroke("a line", {{1, 1}, {5, 2}, {8, 4}}),
        stroke("Shift+click", {{12, 9}}, Button::Primary, true),
        keys("C and 1 typed", {"c", "1"}, {{'c', 46}, {'1', 2}}),
        swatch("a swatch at the colour question", 77, {escape, {'7', 8}, {'7', 8}, enter}),
        stroke("the middle button", {{20, 20}}, Button::Middle),
        swatch("another swatch", 12, {{'C', 46}, {'1', 2}, {'2', 3}, enter}),
        tool("the rectangle tool", Tool::Rectangle),
        switchOn("filled", PanelChoice::Kind::FilledRectangle),
        stroke("a filled rectangle", {{2, 12}, {6, 16}}),
        tool("the pencil", Tool::Pencil),
        switchOn("pixel-perfect", PanelChoice::Kind::PixelPerfect),
        stroke("a stroke round corners", {{14, 1}, {15, 1}, {15, 2}, {16, 2}, {16, 3}}),
        tool("the pick tool", Tool::Pick),
        stroke("a pick from a cell of colour 40", {{1, 1}}),
        keys("S", {"s"}, {{'s', 31}}),
        swatch("a swatch while the file name is asked", 5, {}),
        keys("the name", {"h", "e", "a", "r", "t", "Return"},
             {{'h', 35}, {'e', 18}, {'a', 30}, {'r', 19}, {'t', 20}, enter}),
    };
    for (std::size_t done = 0; done < steps.size(); ++done) {
        steps[done].inWindow(x, id, layout);
        // The window goes on from step to step, but the editor in process runs its script to the
        // end, so each comparison replays steps 0 to `done` on a new one.
        EditorHarness h(EditorOptions{true, true, true});
        h.keys.type(" ");
        for (std::size_t i = 0; i <= done; ++i)
            steps[i].inProcess(h.keys);
        h.run();
        ASSERT_FALSE(h.keys.statuses().empty());
        // The end of the script in process ends the editor: the status before that.
        EditorStatus status = h.keys.statuses().back();
        // Walks back to the last status that was not Busy, the one shown while the editor waited
        // for input. If all were Busy, the very last stays.
        for (auto it = h.keys.statuses().rbegin(); it != h.keys.statuses().rend(); ++it) {
            if (it->waiting != EditorStatus::Waiting::Busy) {
                status = *it;
                break;
            }
        }
        int picture = 0;
        int panel = 0;
        // The window repaints some time after xdotool returns, so it is captured until both counts
        // are 0; after 5 seconds the last counts go into the messages below.
        waitUntil(
            5s,
            [&] {
                shown = x.capture(window);
                picture = differingPixels(unscale(shown, true).pixels, h.pixels());
                panel = differingPanelPixels(shown, *layout.panel, status);
                return picture == 0 && panel == 0;
            },
            30ms);
        EXPECT_EQ(picture, 0) << shape.name << ": the picture after " << steps[done].name;
        EXPECT_EQ(panel, 0) << shape.name << ": the panel after " << steps[done].name;
        if (done + 1 == steps.size()) {
            // The name typed as "heart" becomes the file HEART, while the title keeps it in small
            // letters.
            EXPECT_EQ(savedFile(dir.path()).first, "HEART");
            std::string title;
            waitUntil(
                5s, [&] { return (title = windowName(x, window)) == h.keys.title(); }, 30ms);
            EXPECT_EQ(title, h.keys.title());
            // Checked against fixed text too, since the comparison above would pass if both sides
            // were wrong alike.
            EXPECT_TRUE(
                title.starts_with("heart \u2014 QUILDOT \u2014 25 \u00d7 25 \u2014 colour 40"))
                << title;
        }
    }
    x.typeKeys(window, {"q"});
    EXPECT_EQ(program.waitForExit(5s), 0);
}

// The names become part of the test names, where GoogleTest allows no spaces and no duplicates.
INSTANTIATE_TEST_SUITE_P(Shapes, WindowPanel, ::testing::ValuesIn(shapes),
                         [](const auto& shape) { return std::string(shape.param.name); });

} // namespace
} // namespace quildot::testing
