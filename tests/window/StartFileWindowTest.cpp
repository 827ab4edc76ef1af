// `quildot --desktop FILE` as a file manager starts it: a picture of any name opens in the
// window, and a FILE that is no picture is explained in the window until a key is pressed.
#include "support/EditorHarness.h"
#include "support/GoldenImage.h"
#include "support/Session.h"
#include "window/WindowTestKit.h"

#include <gtest/gtest.h>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;

const char* const title = "QUILDOT";

// A 4 x 3 picture of several colours.
const std::string picture = pictureFile(4, 3, {1, 2, 3, 4, 40, 41, 42, 43, 15, 0, 255, 9});

// What the same picture shows when L loads it by a name L takes, in process.
ScreenPixels loadedInProcess(const fs::path& dir) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    EditorHarness h;
    h.keys.type(" Lsame\r");
    h.run();
    fs::current_path(previous);
    return h.pixels();
}

TEST(StartFileWindow, ALongNamedPictureLoadsAndSavesBackEqual) {
    XServer x;
    const TempDir dir;
    const std::string name = "Spaceship Hero \xE2\x80\x94 first sketch.PIC";
    dir.write(name, picture);
    const TempDir same;
    same.write("SAME", picture);
    const ScreenPixels expected = loadedInProcess(same.path());

    WindowProgram program(x, dir.path(), {}, WindowProgram::Input::Detached,
                          {"--desktop", (dir.path() / name).string()});
    const unsigned long window = x.waitForWindow(title);
    ASSERT_NE(window, 0u) << "no window; the log: " << dir.read("stderr.txt");
    x.typeKeys(window, {"space"});
    const Unscaled shown = captureUntil(x, window, expected);
    EXPECT_EQ(differingPixels(shown.pixels, expected), 0) << "the picture as L shows it";

    x.typeKeys(window, {"s", "o", "u", "t", "Return", "q"});
    EXPECT_EQ(program.waitForExit(5s), 0);
    EXPECT_EQ(dir.read("OUT"), picture) << "saved back equal, beside the file";
    EXPECT_EQ(dir.read(name), picture);
    EXPECT_EQ(dir.read("stderr.txt"), "");
}

struct Refused {
    const char* file;   // in the test's folder
    const char* reason; // the start of the window's row 6
};

// The window shows why, until a key; the log has the line, and the status is 2.
TEST(StartFileWindow, ARefusedFileIsExplainedUntilAKey) {
    XServer x;
    const TempDir dir;
    dir.write("notes.pic", "Hello, these are notes, not a picture.\n");
    fs::create_directory(dir.path() / "folder.pic");
    const Refused cases[] = {
        {"notes.pic", "This is not a QUILDOT picture"},
        {"folder.pic", "This is a folder, not a picture."},
        {"gone.pic", "There is no file of this name"},
    };
    for (const Refused& refused : cases) {
        WindowProgram program(x, dir.path(), {}, WindowProgram::Input::Detached,
                              {"--desktop", (dir.path() / refused.file).string()});
        const unsigned long window = x.waitForWindow(title);
        ASSERT_NE(window, 0u) << refused.file << "; the log: " << dir.read("stderr.txt");
        EXPECT_EQ(waitForText(x, window, "QUILDOT cannot open this file:"), 2) << refused.file;
        EXPECT_EQ(waitForText(x, window, refused.reason), 6) << refused.file;
        if (std::string(refused.file) == "notes.pic") {
            const Unscaled shown = captureUntil(
                x, window, readIndexedPng(fs::path(QUILDOT_GOLDEN_DIR) / "start-refused.png"));
            expectMatchesGolden(shown.pixels, "start-refused");
        }
        EXPECT_EQ(program.waitForExit(300ms), std::nullopt) << "it waits for a key";
        x.typeKeys(window, {"x"});
        EXPECT_EQ(program.waitForExit(5s), 2) << refused.file;
        const std::string log = dir.read("stderr.txt");
        EXPECT_TRUE(log.starts_with("quildot: '")) << log;
        EXPECT_NE(log.find(refused.file), std::string::npos) << log;
    }
}

} // namespace
} // namespace quildot::testing
