// The pointer in the real window: xdotool's mouse on a private X server, the window captured and
// compared with the same events run in process (where they are compared with painting by keys).
#include <gtest/gtest.h>

// gtest first: Xlib's macros (None, Success) would otherwise change its names.
#include "platform/window/WindowLayout.h"
#include "support/EditorHarness.h"
#include "support/GoldenImage.h"
#include "support/ScratchDirectory.h"
#include "support/Session.h"
#include "window/WindowTestKit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace quildot::testing {
namespace {

using Action = PointerEvent::Action;
using Button = PointerEvent::Button;

const char* const title = "QUILDOT";

// One step of the session: what the person does in the window, and the same in process.
struct Step {
    std::function<void(XServer&, unsigned long, const PictureBox&)> inWindow;
    std::function<void(ScriptedBackend&)> inProcess;
};

using Script = std::function<void(ScriptedBackend&)>;

// The window position that shows the middle of screen pixel (x, y).
std::string windowX(const PictureBox& box, int x) {
    return std::to_string(box.x + static_cast<int>((x + 0.5) * box.width / screenWidth));
}
std::string windowY(const PictureBox& box, int y) {
    return std::to_string(box.y + static_cast<int>((y + 0.5) * box.height / screenHeight));
}

PointerEvent atCell(Action action, int x, int y, Button button = Button::Primary) {
    return {action, button, static_cast<std::int16_t>(5 * x + 2),
            static_cast<std::int16_t>(5 * y + 2)};
}

Step click(int x, int y, Button button = Button::Primary) {
    const std::string number = button == Button::Primary ? "1" : "3";
    return {[=](XServer& server, unsigned long window, const PictureBox& box) {
                server.xdotool({"mousemove", "--window", std::to_string(window),
                                windowX(box, 5 * x + 2), windowY(box, 5 * y + 2), "click", number});
            },
            [=](ScriptedBackend& keys) {
                keys.point(
                    {atCell(Action::Press, x, y, button), atCell(Action::Release, x, y, button)});
            }};
}

// A drag from one cell to another reported as a single move: the cells between are filled in.
Step drag(int fromX, int fromY, int toX, int toY) {
    return {[=](XServer& server, unsigned long window, const PictureBox& box) {
                const std::string w = std::to_string(window);
                server.xdotool({"mousemove", "--window", w, windowX(box, 5 * fromX + 2),
                                windowY(box, 5 * fromY + 2), "mousedown", "1", "mousemove",
                                "--window", w, windowX(box, 5 * toX + 2), windowY(box, 5 * toY + 2),
                                "mouseup", "1"});
            },
            [=](ScriptedBackend& keys) {
                keys.point({atCell(Action::Press, fromX, fromY), atCell(Action::Move, toX, toY),
                            atCell(Action::Release, toX, toY)});
            }};
}

// Keys by their X names and as the pairs the window types for them.
Step keysStep(std::vector<std::string> names, std::vector<KeyPair> pairs) {
    return {[=](XServer& server, unsigned long window, const PictureBox&) {
                server.typeKeys(window, names);
            },
            [=](ScriptedBackend& keys) {
                for (const KeyPair pair : pairs)
                    keys.type({pair});
            }};
}

// Typed text: its characters as X key names (lower case letters and digits) and as ordinary keys,
// then Enter.
Step typedLine(const std::string& text) {
    std::vector<std::string> names;
    for (const char c : text)
        names.emplace_back(1, c);
    names.emplace_back("Return");
    return {[=](XServer& server, unsigned long window, const PictureBox&) {
                server.typeKeys(window, names);
            },
            [=](ScriptedBackend& keys) {
                keys.type(text);
                keys.type({{13, 28}});
            }};
}

// Captures until the window (with the panel when the pointer draws) shows `expected`; the pixels
// that still differ.
int differingAfterWait(XServer& x, unsigned long window, const ScreenPixels& expected, bool panel) {
    return differingPixels(captureUntil(x, window, expected, 5s, panel).pixels, expected);
}

// Runs the steps in the window of a program started with `arguments` in `dir`, and after each
// step compares the window with the same steps run in process with `options`; where a step names
// a script, also with that script run in process without the pointer's or the history's help.
// Files the steps save and load in process are in the working directory. Kept copies go into
// `dir`.
void expectWindowFollows(const std::vector<std::string>& arguments, EditorOptions options,
                         const std::vector<std::pair<const char*, Step>>& steps,
                         const std::map<std::size_t, Script>& sameAs = {},
                         const TempDir& dir = TempDir()) {
    XServer x;
    WindowProgram program(x, dir.path(), {"XDG_STATE_HOME=" + dir.path().string()},
                          WindowProgram::Input::Terminal, arguments);
    const unsigned long window = x.waitForWindow(title);
    ASSERT_NE(window, 0u) << "no window";
    x.typeKeys(window, {"space"});
    ASSERT_TRUE(differingAfterWait(
                    x, window,
                    [] {
                        EditorHarness h;
                        h.keys.type(" ");
                        h.run();
                        return h.pixels();
                    }(),
                    options.pointer) == 0)
        << "the canvas";
    const XServer::Capture first = x.capture(window);
    const PictureBox box = layOutWindow(first.width, first.height, options.pointer).picture;
    for (std::size_t done = 0; done < steps.size(); ++done) {
        steps[done].second.inWindow(x, window, box);
        EditorHarness h(options);
        h.keys.type(" ");
        for (std::size_t i = 0; i <= done; ++i)
            steps[i].second.inProcess(h.keys);
        h.run();
        EXPECT_EQ(differingAfterWait(x, window, h.pixels(), options.pointer), 0)
            << "after " << steps[done].first;
        if (const auto script = sameAs.find(done); script != sameAs.end()) {
            EditorHarness plain;
            plain.keys.type(" ");
            script->second(plain.keys);
            plain.run();
            EXPECT_EQ(
                differingPixels(unscale(x.capture(window), options.pointer).pixels, plain.pixels()),
                0)
                << "after " << steps[done].first << ", against the same picture made by keys";
        }
    }
    x.typeKeys(window, {"q"});
    EXPECT_EQ(program.waitForExit(5s), 0);
}

constexpr KeyPair ctrlZ{26, 44};
constexpr KeyPair ctrlY{25, 21};

TEST(WindowPointer, ClicksDragsPicksAndUndoShowWhatTheSameEventsShowInProcess) {
    expectWindowFollows(
        {"--pointer", "--undo"}, EditorOptions{true, true, false},
        {
            {"a click", click(3, 2)},
            {"a fast drag across seven cells", drag(1, 5, 7, 5)},
            {"colour 40",
             keysStep({"c", "4", "0", "Return"}, {{'c', 46}, {'4', 5}, {'0', 11}, {13, 28}})},
            {"a click in colour 40", click(3, 6)},
            {"a secondary click on a cell of colour 15", click(1, 5, Button::Secondary)},
            {"two undos", keysStep({"ctrl+z", "ctrl+z"}, {ctrlZ, ctrlZ})},
            {"a redo", keysStep({"ctrl+y"}, {ctrlY})},
            {"an undo and Ctrl+Shift+Z", keysStep({"ctrl+z", "ctrl+shift+z"}, {ctrlZ, ctrlY})},
            {"N and its undo", keysStep({"n", "ctrl+z"}, {{'n', 49}, ctrlZ})},
            {"a grid of 5 x 7 and its undo",
             keysStep({"g", "5", "Return", "7", "Return", "ctrl+z"},
                      {{'g', 34}, {'5', 6}, {13, 28}, {'7', 8}, {13, 28}, ctrlZ})},
            {"its redo", keysStep({"ctrl+y"}, {ctrlY})},
        });
}

// Load replaced a picture of another size, with unsaved changes, made after a Save and an N: its
// undo brings that picture back exactly as loading it would draw it, its redo loads again, and
// the steps before it are still there to undo.
TEST(WindowPointer, UndoOfLoadBringsBackThePictureBeforeItAndRedoLoadsAgain) {
    const TempDir windowFiles;
    const ScratchDirectory processFiles; // the working directory of the runs in process
    {
        // A 6 x 4 picture with cells of colour 9, made by keys, to be loaded.
        EditorHarness h;
        h.keys.type("g6");
        h.keys.type({keys::enter});
        h.keys.type("4");
        h.keys.type({keys::enter});
        h.keys.type("c9");
        h.keys.type({keys::enter, keys::enter, keys::right, keys::down, keys::right});
        h.keys.type("sother");
        h.keys.type({keys::enter});
        h.run();
        std::filesystem::copy_file(processFiles.path() / "OTHER", windowFiles.path() / "OTHER");
    }
    // The picture before the Load, saved and loaded by keys: what Load draws, cursor at (0, 0).
    const Script beforeLoad = [](ScriptedBackend& k) {
        k.type({keys::down, keys::right, keys::enter, keys::down, keys::left, keys::enter});
        k.type("sbefore");
        k.type({keys::enter});
        k.type("lbefore");
        k.type({keys::enter});
    };
    expectWindowFollows({"--pointer", "--undo"}, EditorOptions{true, true, false},
                        {
                            {"a drag", drag(0, 0, 2, 0)},
                            {"a Save as ONE", typedLine("sone")},
                            {"N", keysStep({"n"}, {{'n', 49}})},
                            {"a drag on the new picture", drag(0, 2, 1, 2)},
                            {"a Load of a 6 x 4 picture", typedLine("lother")},
                            {"its undo", keysStep({"ctrl+z"}, {ctrlZ})},
                            {"its redo", keysStep({"ctrl+y"}, {ctrlY})},
                            {"three undos: the Load, the drag and N",
                             keysStep({"ctrl+z", "ctrl+z", "ctrl+z"}, {ctrlZ, ctrlZ, ctrlZ})},
                        },
                        {{5, beforeLoad}}, windowFiles);
}

TEST(WindowPointer, WithoutTheOptionsClicksAndCtrlZChangeNothing) {
    expectWindowFollows({}, EditorOptions{},
                        {
                            {"a click", click(3, 2)},
                            {"a drag", drag(1, 5, 7, 5)},
                            {"a paint by keys and Ctrl+Z",
                             keysStep({"Return", "Right", "ctrl+z"}, {{13, 28}, {0, 77}, ctrlZ})},
                        });
}

// The window's title as the window system holds it (UTF-8).
std::string windowTitle(XServer& x, unsigned long window) {
    ::Display* display = x.display();
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

TEST(WindowTitle, TheDesktopWindowShowsSizeColourCursorAndDrawMode) {
    XServer x;
    TempDir dir;
    WindowProgram program(x, dir.path(), {}, WindowProgram::Input::Detached, {"--desktop"});
    const unsigned long window = x.waitForWindow(title);
    ASSERT_NE(window, 0u);
    x.typeKeys(window, {"space", "c", "4", "0", "Return", "Right", "Right", "Down", "Return"});
    const std::string expected =
        "QUILDOT \u2014 25 \u00d7 25 \u2014 colour 40 \u2014 (2, 1) \u2014 draw";
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (windowTitle(x, window) != expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(windowTitle(x, window), expected);
    x.requestClose(window);
    EXPECT_EQ(program.waitForExit(5s), 0);
}

} // namespace
} // namespace quildot::testing
