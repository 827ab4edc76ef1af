/*
 * Checks how a terminal's colour support is chosen and then used. The choice tests give
 * chooseColorForm the COLORTERM value, the terminal's version answer and a callback in place of
 * the terminfo lookup, so the outcome does not hang on the machine; one test reads the real
 * database. The later tests take a form as given and follow it into ColorTable's SGR parameters
 * and CellRenderer's output, which a TerminalModel plays back so that the colours shown can be
 * compared pixel by pixel.
 */
#include "platform/terminal/CellRenderer.h"
#include "platform/terminal/ColorFormChoice.h"
#include "platform/terminal/ColorTable.h"
#include "screen/Screen.h"
#include "support/EditorHarness.h"
#include "support/TerminalModel.h"

#include <gtest/gtest.h>
#include <random>

namespace quildot::testing {
namespace {

using terminal::CellMode;
using terminal::CellRenderer;
using terminal::ColorForm;
using terminal::ColorTable;
using terminal::TerminfoColors;

struct FormCase {
    const char* colorTerm;
    const char* version;
    // In the order found, number of colours, direct-colour flag. A count of -1 means no colours
    // for a terminal that was found (Basic16), but says nothing where it was not found (Direct).
    TerminfoColors terminfo;
    ColorForm form;
};

TEST(ColorForm, ComesFromColortermTheTerminalsNameAndTerminfo) {
    const TerminfoColors screen{true, 8, false};
    const TerminfoColors xterm256{true, 256, false};
    const FormCase cases[] = {
        {"truecolor", "", screen, ColorForm::Direct},
        {"24bit", "", screen, ColorForm::Direct},
        {"", "", screen, ColorForm::Basic16},
        {"yes", "", screen, ColorForm::Basic16}, // not a value that promises 24-bit
        {"", "", xterm256, ColorForm::Indexed256},
        {"", "", {true, 256, true}, ColorForm::Direct},          // the RGB or Tc flag
        {"", "", {true, 1 << 24, false}, ColorForm::Direct},     // a direct-colour entry
        {"", "tmux 3.3a", xterm256, ColorForm::Direct},          // tmux-256color says 256
        {"", "XTerm(379)", {true, 8, false}, ColorForm::Direct}, // TERM=xterm says 8
        {"", "", {false, -1, false}, ColorForm::Direct},         // not in the database
        {"", "", {true, -1, false}, ColorForm::Basic16},         // a terminal without colours
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(terminal::chooseColorForm(c.colorTerm, c.version, [&c] { return c.terminfo; }),
                  c.form)
            << "COLORTERM=" << c.colorTerm << " version " << c.version << " colors "
            << c.terminfo.colors;
    }
    // Where COLORTERM or the terminal's name settles it, the database is not read at all.
    int lookedUp = 0;
    // Takes the place of the database and counts its calls; the count must stay at 0 until both
    // strings are empty and leave nothing else to decide by.
    const auto count = [&lookedUp, &screen] {
        ++lookedUp;
        return screen;
    };
    EXPECT_EQ(terminal::chooseColorForm("truecolor", "", count), ColorForm::Direct);
    EXPECT_EQ(terminal::chooseColorForm("", "kitty(0.26.5)", count), ColorForm::Direct);
    EXPECT_EQ(lookedUp, 0);
    EXPECT_EQ(terminal::chooseColorForm("", "", count), ColorForm::Basic16);
    EXPECT_EQ(lookedUp, 1);
}

// Needs an installed terminfo database that knows screen, xterm-256color and vt100.
TEST(ColorForm, TerminfoIsReadForTheNamedTerminal) {
    const TerminfoColors screen = terminal::lookUpTerminfo("screen");
    EXPECT_TRUE(screen.found);
    EXPECT_EQ(screen.colors, 8);
    EXPECT_FALSE(screen.direct);
    EXPECT_EQ(terminal::lookUpTerminfo("xterm-256color").colors, 256);
    EXPECT_EQ(terminal::lookUpTerminfo("vt100").colors, -1);
    EXPECT_FALSE(terminal::lookUpTerminfo("no-such-terminal-at-all").found);
    EXPECT_FALSE(terminal::lookUpTerminfo("").found);
}

struct SgrCase {
    std::uint8_t index;
    const char* foreground;
    const char* background;
};

// The PC's sixteen colours (palette 0...15, blue before red) are the basic colours themselves,
// in the terminal's order (red before blue).
TEST(ColorTable, TheSixteenPcColoursAreTheBasicOnes) {
    const ColorTable basic(defaultPalette(), ColorForm::Basic16);
    // PC bit 0 is blue and bit 2 red; the terminal has them the other way round. So 6 = 4 + 2 (red
    // and green) becomes 1 + 2 = 3, giving 33 and 43. From 8 on the bright codes at 90 and 100
    // serve: 9 is 8 + blue, so 90 + 4 = 94.
    const SgrCase cases[] = {{0, "30", "40"},  {1, "34", "44"},   {4, "31", "41"},
                             {6, "33", "43"},  {7, "37", "47"},   {8, "90", "100"},
                             {9, "94", "104"}, {14, "93", "103"}, {15, "97", "107"}};
    for (const SgrCase& c : cases) {
        // Printed as an int, since a std::uint8_t would come out as a character.
        EXPECT_EQ(basic.foreground(c.index), c.foreground) << int{c.index};
        EXPECT_EQ(basic.background(c.index), c.background) << int{c.index};
    }
    const ColorTable indexed(defaultPalette(), ColorForm::Indexed256);
    // The 6 x 6 x 6 colour cube starts at 16 with black and ends at 231 with white; full red is 16
    // + 36 * 5 = 196.
    EXPECT_EQ(indexed.foreground(0), "38;5;16");
    EXPECT_EQ(indexed.background(15), "48;5;231");
    EXPECT_EQ(indexed.foreground(40), "38;5;196"); // the palette's pure red
}

// In 256 and in 16 colours every pixel shows the nearest colour the terminal has, after a full
// frame and after changes between colours the terminal shows alike.
TEST(ColorTable, CellsInFewerColoursShowEachPixelsNearestColour) {
    for (const ColorForm form : {ColorForm::Indexed256, ColorForm::Basic16}) {
        const ColorTable colours(defaultPalette(), form);
        CellRenderer renderer(CellMode::HalfBlock, defaultPalette(), form);
        renderer.resize(320, 100);
        TerminalModel terminal(320, 100);
        std::mt19937 random(7);
        std::array<std::uint8_t, framebufferSize> random1{};
        for (auto& v : random1)
            v = static_cast<std::uint8_t>(random());
        EditorHarness h;
        h.keys.type("x");
        h.run();
        auto edited = h.pixels();
        // One renderer and one terminal live through the three frames, so the first output draws
        // everything and the next two are changes to what is already shown.
        for (const auto& frame : {edited, random1, edited}) {
            std::string out;
            renderer.render(frame, out);
            EXPECT_EQ(out.find("38;2;"), std::string::npos);
            EXPECT_EQ(out.find("48;2;"), std::string::npos);
            terminal.apply(out);
            const std::vector<CellColour> shown = halfBlockPixels(terminal, {0, 0, 100});
            std::size_t wrong = 0;
            // Counted, so that a bad frame gives one failure instead of up to 64000.
            for (std::size_t i = 0; i < frame.size(); ++i) {
                const terminal::Rgb want = colours.rgb(frame[i]);
                wrong += shown[i] == CellColour{want.red, want.green, want.blue} ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0u) << (form == ColorForm::Basic16 ? "16" : "256") << " colours";
        }
        EXPECT_EQ(terminal.faults(), 0);
    }
}

} // namespace
} // namespace quildot::testing
