// The window's start: its first size from the usable area and the window manager's frame, and
// when the Compose table can be left out.
// GoogleTest before Xlib, whose macro None would clash with its names.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "platform/window/ComposeTable.h"
#include "platform/window/WindowFrame.h"

#include <X11/Xlib.h>
#include <fstream>
#include <sstream>

namespace quildot {
namespace {

struct SizeCase {
    int usableWidth, usableHeight;
    WindowFrame frame;
    int width, height;
};

TEST(FirstWindowSize, LargestThatFitsWithTheFrame) {
    const FrameExtents openbox{1, 1, 20, 5};
    const SizeCase cases[] = {
        // No window manager: the client area is the window.
        {1920, 1200, {}, 1600, 1200},
        {1280, 1024, {}, 1280, 960},
        {1366, 768, {}, 960, 720},
        {639, 479, {}, 640, 480}, // nothing fits: the smallest
        // The frame told.
        {1920, 1200, {true, openbox}, 1280, 960},
        {1920, 1225, {true, openbox}, 1600, 1200}, // exactly
        {1920, 1224, {true, openbox}, 1280, 960},
        {1602, 1300, {true, openbox}, 1600, 1200},
        {1601, 1300, {true, openbox}, 1280, 960}, // the borders count too
        {1366, 738, {true, openbox}, 640, 480},
        {1920, 1050, {true, openbox}, 1280, 960},
        {1920, 1200, {true, FrameExtents{}}, 1600, 1200}, // a manager without frames
        // A window manager that does not say: strictly inside.
        {1920, 1200, {true, std::nullopt}, 1280, 960},
        {1920, 1201, {true, std::nullopt}, 1600, 1200},
        {1600, 1300, {true, std::nullopt}, 1280, 960},
    };
    for (const SizeCase& c : cases) {
        const auto [width, height] = firstWindowSize(c.usableWidth, c.usableHeight, c.frame);
        EXPECT_EQ(width, c.width) << c.usableWidth << " x " << c.usableHeight;
        EXPECT_EQ(height, c.height) << c.usableWidth << " x " << c.usableHeight;
    }
}

// Every keysym that begins a sequence of the shared table is one the check knows, so that no
// keyboard with such a key goes without the table.
TEST(ComposeTable, KnowsEveryKeysymThatBeginsASequence) {
    std::ifstream table("/usr/share/X11/locale/en_US.UTF-8/Compose");
    if (!table) GTEST_SKIP() << "no X locale data (libx11-data)";
    std::string line;
    int sequences = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line.front() != '<') continue;
        const std::string name = line.substr(1, line.find('>') - 1);
        const KeySym keysym = XStringToKeysym(name.c_str());
        ASSERT_NE(keysym, static_cast<KeySym>(NoSymbol)) << name;
        EXPECT_TRUE(startsComposeSequence(keysym)) << name;
        ++sequences;
    }
    EXPECT_GT(sequences, 1000);
    for (const char* plain : {"a", "Z", "space", "eacute", "EuroSign", "ISO_Level3_Shift", "Return",
                              "KP_Enter", "F1", "Shift_L", "XF86AudioMute"}) {
        EXPECT_FALSE(startsComposeSequence(XStringToKeysym(plain))) << plain;
    }
}

TEST(ComposeTable, FindsTheLocalesTableAsLibX11Does) {
    const std::string composeDir = "# comment\n"
                                   "en_US.UTF-8/Compose:\t\ten_US.UTF-8\n"
                                   "en_US.UTF-8/Compose:\t\tC.UTF-8\n"
                                   "am_ET.UTF-8/Compose:\t\tam_ET.UTF-8\n"
                                   "iso8859-1/Compose\t\ten_US.ISO8859-1\n";
    const std::string aliases = "C.utf8:\t\ten_US.UTF-8\nC\t\tC\nPOSIX:\t\tC\n"
                                "de_DE.utf8:\t\tde_DE.UTF-8\n";
    int aliasesRead = 0;
    const auto aliasText = [&aliases, &aliasesRead] {
        ++aliasesRead;
        return aliases;
    };
    EXPECT_EQ(composeFileOfLocale("C.UTF-8", aliasText, composeDir), "en_US.UTF-8/Compose");
    EXPECT_EQ(aliasesRead, 0) << "locale.alias is read only for a name compose.dir lacks";
    EXPECT_EQ(composeFileOfLocale("C.utf8", aliasText, composeDir), "en_US.UTF-8/Compose");
    EXPECT_EQ(composeFileOfLocale("am_ET.UTF-8", aliasText, composeDir), "am_ET.UTF-8/Compose");
    EXPECT_EQ(composeFileOfLocale("en_US.ISO8859-1", aliasText, composeDir), "iso8859-1/Compose");
    EXPECT_EQ(composeFileOfLocale("de_DE.utf8", aliasText, composeDir), ""); // not in this dir
    EXPECT_EQ(composeFileOfLocale("C", aliasText, composeDir), "");
}

} // namespace
} // namespace quildot
