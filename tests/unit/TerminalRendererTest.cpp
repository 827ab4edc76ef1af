/*
 * Renders framebuffers to terminal output as half-blocks, braille, sixel or kitty images, decodes
 * that output again and compares the result with the picture that went in. Most tests follow one
 * path: a picture goes through a renderer into a string, TerminalModel applies the string, and a
 * decoder turns cells or captured strings back into palette indices. Renderer and terminal model
 * often live through several frames, because later output may hold only changes and means nothing
 * without the earlier state. Other tests check only where the picture is placed, how large it is
 * and which screen pixel a terminal position points at.
 */
#include "platform/terminal/CellRenderer.h"
#include "platform/terminal/PixelRenderer.h"
#include "screen/Screen.h"
#include "support/EditorHarness.h"
#include "support/TerminalModel.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <zlib.h>

namespace quildot::testing {
namespace {

using terminal::CellMode;
using terminal::CellRenderer;
using terminal::PixelLayout;
using terminal::PixelProtocol;
using terminal::PixelRenderer;

using Pixels = std::array<std::uint8_t, framebufferSize>;

// The same seed gives the same picture on each run, so a failure can be repeated. The cast keeps
// the low byte of each random number, so all values from 0 to 255 can occur, not just those the
// editor draws with.
Pixels randomPixels(unsigned seed) {
    std::mt19937 random(seed);
    Pixels p{};
    for (auto& v : p)
        v = static_cast<std::uint8_t>(random());
    return p;
}

// The editor after the title key and two moves: text, outlines, the cursor, the panel.
Pixels editorPixels(std::initializer_list<KeyPair> moves = {}) {
    // Each call builds its own harness, so no editor state passes from one picture to the next.
    // All keys are queued before run(), and the pixels are read once it returns; the "x" must come
    // first, since the moves are meant for the editor behind the title.
    EditorHarness h;
    h.keys.type("x");
    h.keys.type(moves);
    h.run();
    return h.pixels();
}

// Must be called after resize(), since the place depends on the terminal's size. The decoders look
// where the renderer says it drew, so a wrong place could go unnoticed in the picture comparisons;
// GridFollowsTheCellShapeAndIsCentred checks the numbers themselves.
GridPlace placeOf(const CellRenderer& renderer) {
    return {renderer.gridLeft(), renderer.gridTop(), renderer.gridRows()};
}

// Returns a count and not just equal or unequal, so that a failure tells a stray pixel from a
// picture that is wrong throughout, and so that the braille test can allow a small loss.
std::size_t differences(const ScreenPixels& a, const ScreenPixels& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

// ---- half-blocks -------------------------------------------------------------------------

struct CellScene {
    const char* name;
    int columns;
    int rows;
};

// Each TEST_P below runs once for each scene listed in INSTANTIATE_TEST_SUITE_P.
class HalfBlocks : public ::testing::TestWithParam<CellScene> {};

TEST_P(HalfBlocks, FullAndIncrementalOutputShowTheFramebufferExactly) {
    const CellScene scene = GetParam();
    CellRenderer renderer(CellMode::HalfBlock, defaultPalette());
    renderer.resize(scene.columns, scene.rows);
    TerminalModel terminal(scene.columns, scene.rows);
    // The order matters: the first frame is drawn on an empty terminal, the second changes little,
    // the random ones change nearly everything, and the last returns to the first picture. A cell
    // wrongly taken as unchanged would keep an old colour and show up as a difference.
    const std::vector<Pixels> frames{
        editorPixels(),  editorPixels({keys::right, keys::enter, keys::down, keys::down}),
        randomPixels(1), randomPixels(2),
        editorPixels(),
    };
    for (std::size_t f = 0; f < frames.size(); ++f) {
        std::string out;
        renderer.render(frames[f], out);
        terminal.apply(out);
        EXPECT_EQ(differences(paletteIndices(halfBlockPixels(terminal, placeOf(renderer))),
                              canonicalIndices(frames[f])),
                  0u)
            << scene.name << " frame " << f;
    }
    EXPECT_EQ(terminal.faults(), 0);
}

TEST_P(HalfBlocks, ACornerPixelAloneIsRedrawn) {
    const CellScene scene = GetParam();
    CellRenderer renderer(CellMode::HalfBlock, defaultPalette());
    renderer.resize(scene.columns, scene.rows);
    TerminalModel terminal(scene.columns, scene.rows);
    Pixels p = editorPixels();
    std::string out;
    renderer.render(p, out);
    terminal.apply(out);
    // The indices are the top left, bottom right, top right and bottom left corners: 0, 63999, 319
    // and 63680 on a screen of 320 x 200. Changes pile up in p, so each render differs from the
    // one before only by the newest corner.
    for (const int at : {0, framebufferSize - 1, screenWidth - 1, framebufferSize - screenWidth}) {
        p[static_cast<std::size_t>(at)] = 40;
        // Emptied so that the size measured below is that of this one update.
        out.clear();
        renderer.render(p, out);
        EXPECT_LT(out.size(), 40u) << "one cell";
        terminal.apply(out);
        EXPECT_EQ(differences(paletteIndices(halfBlockPixels(terminal, placeOf(renderer))),
                              canonicalIndices(p)),
                  0u)
            << scene.name << " pixel " << at;
    }
}

// The last argument makes the test names from the column count, because GoogleTest allows no
// spaces in them and the scene names have some. A scene added here therefore needs a column count
// of its own, or two tests would get the same name.
INSTANTIATE_TEST_SUITE_P(Sizes, HalfBlocks,
                         ::testing::Values(CellScene{"exactly 320 x 100", 320, 100},
                                           CellScene{"330 x 110", 330, 110}),
                         [](const auto& test) { return std::to_string(test.param.columns); });

TEST(HalfBlockRenderer, NothingChangedSendsNothing) {
    CellRenderer renderer(CellMode::HalfBlock, defaultPalette());
    renderer.resize(330, 110);
    const Pixels p = editorPixels();
    std::string out;
    renderer.render(p, out);
    // The first render has to draw the whole picture; only the output of the second one is
    // examined.
    out.clear();
    renderer.render(p, out);
    EXPECT_TRUE(out.empty());
}

TEST(HalfBlockRenderer, AResizeRedrawsEverything) {
    CellRenderer renderer(CellMode::HalfBlock, defaultPalette());
    renderer.resize(330, 110);
    const Pixels p = editorPixels();
    std::string out;
    renderer.render(p, out);
    // The picture stays the same, so a renderer that only compared it with the last frame would
    // send nothing. The new model starts without the old cells and can show the picture only if
    // all of it is sent again.
    renderer.resize(340, 120);
    TerminalModel fresh(340, 120); // a resized terminal shows anything at all
    out.clear();
    renderer.render(p, out);
    fresh.apply(out);
    EXPECT_EQ(
        differences(paletteIndices(halfBlockPixels(fresh, placeOf(renderer))), canonicalIndices(p)),
        0u);
}

// ---- braille -----------------------------------------------------------------------------

// A framebuffer with at most two colours in every block of `w` x `h` pixels, each `dot` x `dot`
// group of pixels one colour: braille shows it exactly.
Pixels twoColourBlocks(int w, int h, int dot, unsigned seed) {
    std::mt19937 random(seed);
    Pixels p{};
    // w and h must divide the screen's width and height, and dot must divide both, or the writes
    // below would run past a block or the end of the array. The two calls use 2 x 4 and 4 x 8,
    // which fit 320 x 200. Both colours of a block may come out equal, which leaves a block of one
    // colour.
    for (int by = 0; by < screenHeight; by += h) {
        for (int bx = 0; bx < screenWidth; bx += w) {
            const auto a = static_cast<std::uint8_t>(random());
            const auto b = static_cast<std::uint8_t>(random());
            for (int y = 0; y < h; y += dot) {
                for (int x = 0; x < w; x += dot) {
                    const auto c = random() % 2 != 0 ? a : b;
                    for (int dy = 0; dy < dot; ++dy) {
                        for (int dx = 0; dx < dot; ++dx) {
                            p[static_cast<std::size_t>((by + y + dy) * screenWidth + bx + x + dx)] =
                                c;
                        }
                    }
                }
            }
        }
    }
    return p;
}

TEST(BrailleRenderer, TwoColourBlocksComeBackExactly) {
    // A braille glyph has 2 x 4 dots. With one pixel to a dot the picture takes 160 x 50 cells,
    // with 2 x 2 pixels to a dot 80 x 25.
    for (const auto& [mode, dot] :
         {std::pair{CellMode::Braille, 1}, std::pair{CellMode::BrailleOverview, 2}}) {
        // As many rows as the blocks need: no picture row shown twice.
        const int rows = 50 / dot;
        CellRenderer renderer(mode, defaultPalette());
        renderer.resize(200, rows);
        TerminalModel terminal(200, rows);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            // The blocks are just what one cell covers: 2 x 4 pixels for dot 1, 4 x 8 for dot 2. A
            // cell has one foreground and one background colour, so two colours in a block are the
            // most that can come back exactly.
            const Pixels p = twoColourBlocks(2 * dot, 4 * dot, dot, seed);
            std::string out;
            renderer.render(p, out);
            terminal.apply(out);
            EXPECT_EQ(differences(paletteIndices(braillePixels(terminal, dot, placeOf(renderer))),
                                  canonicalIndices(p)),
                      0u)
                << "dot " << dot << " seed " << seed;
        }
        EXPECT_EQ(terminal.faults(), 0);
    }
}

TEST(BrailleRenderer, TextIsExactAndBrightDotsOnTheDarkGround) {
    CellRenderer renderer(CellMode::Braille, defaultPalette());
    renderer.resize(200, 60);
    TerminalModel terminal(200, 60);
    const Pixels p = editorPixels();
    std::string out;
    renderer.render(p, out);
    terminal.apply(out);
    const ScreenPixels shown = paletteIndices(braillePixels(terminal, 1, placeOf(renderer)));
    // The command list (rows 12 to 19 from column 25) is white text on black: exact.
    for (int y = 88; y < 152; ++y) {
        for (int x = 192; x < 320; ++x) {
            ASSERT_EQ(shown[static_cast<std::size_t>(y * screenWidth + x)],
                      p[static_cast<std::size_t>(y * screenWidth + x)])
                << x << "," << y;
        }
    }
    // Every pixel shows its own colour or one of the two its block keeps; few change at all.
    std::size_t lost = differences(shown, canonicalIndices(p));
    // The limit is 64000 / 50 = 1280 pixels, two in a hundred. Some loss has to be allowed, since
    // a block of 2 x 4 pixels can hold more than the two colours a cell can show.
    EXPECT_LT(lost, framebufferSize / 50u) << lost << " pixels changed colour";
    const TerminalCell& first = terminal.cell(0, 0);
    EXPECT_NE(first.glyph, U'\u28ff') << "never all dots";
}

TEST(BrailleRenderer, IncrementalOutputMatchesAFreshDrawing) {
    for (const CellMode mode : {CellMode::Braille, CellMode::BrailleOverview}) {
        const int dot = mode == CellMode::Braille ? 1 : 2;
        CellRenderer renderer(mode, defaultPalette());
        renderer.resize(200, 60);
        TerminalModel terminal(200, 60);
        const std::vector<Pixels> frames{editorPixels(), randomPixels(3),
                                         editorPixels({keys::right, keys::down})};
        // Braille loses colours on the random frame, so the result can't be compared with the
        // picture itself. The terminal that went through all frames is compared with one that saw
        // only the last: both must have lost the same, and nothing of the earlier frames may
        // remain.
        for (const Pixels& p : frames) {
            std::string out;
            renderer.render(p, out);
            terminal.apply(out);
        }
        CellRenderer freshRenderer(mode, defaultPalette());
        freshRenderer.resize(200, 60);
        TerminalModel fresh(200, 60);
        std::string out;
        freshRenderer.render(frames.back(), out);
        fresh.apply(out);
        EXPECT_EQ(differences(paletteIndices(braillePixels(terminal, dot, placeOf(renderer))),
                              paletteIndices(braillePixels(fresh, dot, placeOf(freshRenderer)))),
                  0u);
    }
}

struct GridCase {
    CellMode mode;
    int columns;
    int rows;
    // Height of a cell divided by its width: 1.5 for a 4 x 6 font. In the cases with 0 the picture
    // takes all the rows there are.
    double cellAspect;
    GridPlace place;
};

// The picture takes the rows 4:3 asks for with the cells' shape, within the rows there are, and
// is centred.
TEST(CellRenderer, GridFollowsTheCellShapeAndIsCentred) {
    // The rows wanted are the picture's columns * 3/4 / aspect. Half-blocks use 320 columns, so
    // aspect 2.0 asks for 120 rows: in 400 x 200 that leaves (400 - 320) / 2 = 40 at the left and
    // (200 - 120) / 2 = 40 above, while 110 rows cut it to 110. Aspect 3.5 would ask for only 68,
    // too few for 200 pixel lines at two a row, hence the 100.
    const GridCase cases[] = {
        {CellMode::HalfBlock, 320, 100, 0, {0, 0, 100}},
        {CellMode::HalfBlock, 330, 110, 2.0, {5, 0, 110}},
        {CellMode::HalfBlock, 400, 200, 2.0, {40, 40, 120}},
        {CellMode::HalfBlock, 400, 200, 1.5, {40, 20, 160}}, // a 4 x 6 font
        {CellMode::HalfBlock, 330, 100, 3.5, {5, 0, 100}},   // never fewer than 100
        {CellMode::Braille, 200, 60, 2.0, {20, 0, 60}},
        {CellMode::Braille, 170, 55, 0, {5, 0, 55}},
        {CellMode::BrailleOverview, 80, 24, 2.0, {0, 0, 24}},
        {CellMode::BrailleOverview, 80, 23, 0, {0, 0, 23}},
        {CellMode::BrailleOverview, 100, 40, 2.0, {10, 5, 30}},
    };
    for (const GridCase& g : cases) {
        CellRenderer renderer(g.mode, defaultPalette());
        renderer.resize(g.columns, g.rows, g.cellAspect);
        const GridPlace place = placeOf(renderer);
        EXPECT_EQ(place.left, g.place.left) << g.columns << " x " << g.rows;
        EXPECT_EQ(place.top, g.place.top) << g.columns << " x " << g.rows;
        EXPECT_EQ(place.rows, g.place.rows) << g.columns << " x " << g.rows;
    }
}

// Where a mouse report at a terminal cell lands on the screen: the middle of what the cell shows.
TEST(CellRenderer, ATerminalCellPointsAtThePixelsItShows) {
    struct Case {
        CellMode mode;
        int columns;
        int rows;
        int column;
        int row;
        std::optional<std::array<int, 2>> pixel;
    };
    // The expected pixels are the cell's middle, rounded down. In braille at 200 x 60 the picture
    // starts at column 20 and its 60 rows share 200 lines: cell (28, 3) gives x = 8.5 * 2 = 17 and
    // y = 3.5 * 200 / 60 = 11.67, so 11. The cases at columns 19 and 180 lie just outside the 160
    // columns of the picture.
    const Case cases[] = {
        {CellMode::HalfBlock, 320, 100, 0, 0, std::array<int, 2>{0, 1}},
        {CellMode::HalfBlock, 320, 100, 319, 99, std::array<int, 2>{319, 199}},
        {CellMode::Braille, 200, 60, 20, 0, std::array<int, 2>{1, 1}},
        {CellMode::Braille, 200, 60, 28, 3, std::array<int, 2>{17, 11}}, // canvas cell (3, 2)
        {CellMode::Braille, 200, 60, 179, 59, std::array<int, 2>{319, 198}},
        {CellMode::Braille, 200, 60, 19, 10, std::nullopt}, // left of the picture
        {CellMode::Braille, 200, 60, 180, 10, std::nullopt},
        {CellMode::BrailleOverview, 80, 24, 0, 0, std::array<int, 2>{2, 4}},
    };
    for (const Case& c : cases) {
        CellRenderer renderer(c.mode, defaultPalette());
        renderer.resize(c.columns, c.rows, 2.0);
        EXPECT_EQ(renderer.screenPixelAt(c.column, c.row), c.pixel)
            << c.columns << " x " << c.rows << " at " << c.column << ", " << c.row;
    }
}

TEST(PixelRenderer, ATerminalPixelPointsAtTheScreenPixelShownThere) {
    // 1280 x 960 at cell (36, 1) of 10 x 20 pixels: 4 image pixels a screen pixel across, 4.8
    // down.
    using terminal::fitPicture;
    using terminal::PixelLayout;
    using terminal::screenPixelAt;
    const auto layout = fitPicture(200, 60, 10, 20, 0, 0);
    ASSERT_TRUE(layout.has_value());
    ASSERT_EQ(layout->scale, 4);
    // The layout counts in cells, the mouse position in terminal pixels, so the cell size
    // converts: column 36 starts at pixel 360.
    const int left = layout->column * 10;
    const int top = layout->row * 20;
    EXPECT_EQ(screenPixelAt(*layout, left, top), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(screenPixelAt(*layout, left + 4 * 17 + 3, top + 58), (std::array<int, 2>{17, 12}));
    EXPECT_EQ(screenPixelAt(*layout, left + 1279, top + 959), (std::array<int, 2>{319, 199}));
    // One pixel left of the picture and one line below it: the first column and line belong to the
    // picture, left + width and top + height no longer do.
    EXPECT_EQ(screenPixelAt(*layout, left - 1, top), std::nullopt);
    EXPECT_EQ(screenPixelAt(*layout, left, top + 960), std::nullopt);
    EXPECT_EQ(screenPixelAt(PixelLayout{}, 5, 5), std::nullopt) << "no cell size: no place";
}

// Half-blocks at more rows than 100 repeat some picture rows, and still show every pixel.
TEST(HalfBlockRenderer, StretchedRowsShowEveryPixel) {
    CellRenderer renderer(CellMode::HalfBlock, defaultPalette());
    // At this aspect the picture takes 160 rows, so 320 half-cells show 200 pixel lines and some
    // lines appear twice. The second frame checks that a changed line is updated in each place
    // where it is shown.
    renderer.resize(400, 200, 1.5);
    TerminalModel terminal(400, 200);
    for (const Pixels& p : {randomPixels(8), editorPixels({keys::right})}) {
        std::string out;
        renderer.render(p, out);
        terminal.apply(out);
        EXPECT_EQ(differences(paletteIndices(halfBlockPixels(terminal, placeOf(renderer))),
                              canonicalIndices(p)),
                  0u);
    }
    EXPECT_EQ(terminal.faults(), 0);
}

// The overview in 80 x 24 and 80 x 23: a one-pixel line on any text row, the key line (row 25)
// included, lights a dot; nothing is written past the last row.
TEST(BrailleRenderer, OverviewShowsEveryTextRowInEightyByTwentyFourAndThree) {
    for (const int rows : {24, 23}) {
        Pixels p{};
        for (int textRow = 0; textRow < 25; ++textRow) {
            // The line moves down one pixel within the text row from row to row, so that each of
            // the eight offsets is tried: text row 10 has it at 80 + 2 = 82, text row 24 at 192.
            // With 24 rows there are 96 rows of dots for 200 lines, a little over two lines to a
            // dot, so a renderer that merely sampled lines could drop one.
            const int y = textRow * 8 + textRow % 8;
            for (int x = textRow * 4; x < textRow * 4 + 40; ++x)
                p[static_cast<std::size_t>(y * screenWidth + x)] = 15;
        }
        CellRenderer renderer(CellMode::BrailleOverview, defaultPalette());
        renderer.resize(80, rows);
        TerminalModel terminal(80, rows);
        std::string out;
        renderer.render(p, out);
        terminal.apply(out);
        EXPECT_EQ(terminal.faults(), 0) << rows << " rows";
        const ScreenPixels shown = paletteIndices(braillePixels(terminal, 2, placeOf(renderer)));
        for (int textRow = 0; textRow < 25; ++textRow) {
            const int y = textRow * 8 + textRow % 8;
            // The pixel in the middle of the 40 lit ones, away from the ends, where a cell also
            // holds unlit pixels.
            EXPECT_EQ(shown[static_cast<std::size_t>(y * screenWidth + textRow * 4 + 20)], 15)
                << "text row " << textRow + 1 << " in " << rows << " rows";
        }
    }
}

// ---- sixel -------------------------------------------------------------------------------

struct SixelImage {
    // Taken from the raster attributes. They stay 0 if the image has none, and then nothing can be
    // drawn.
    int width = 0;
    int height = 0;
    std::vector<int> registers; // per pixel, -1 where nothing was drawn
    // The components as sent, in percent from 0 to 100, and not as palette values.
    std::map<int, std::array<int, 3>> colours;
};

// Decodes one sixel image: raster attributes, colour definitions, bands, repeats.
SixelImage decodeSixel(std::string_view body) {
    SixelImage image;
    std::size_t i = body.find('q');
    EXPECT_NE(i, std::string_view::npos);
    ++i;
    // Reads the digits at i and stops at the first other character, which the caller has to skip.
    // Without a digit it returns 0 and moves nothing.
    auto number = [&] {
        int v = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9')
            v = v * 10 + (body[i++] - '0');
        return v;
    };
    int x = 0;
    int band = 0;
    int current = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (c == '"') {
            ++i;
            // Raster attributes have four numbers, as in "1;1;320;240. The first two give the
            // pixel's shape and are read only to get past them. The size must come before the
            // picture data, because pixels outside it are dropped.
            number();
            ++i;
            number();
            ++i;
            image.width = number();
            ++i;
            image.height = number();
            image.registers.assign(static_cast<std::size_t>(image.width * image.height), -1);
        } else if (c == '#') {
            ++i;
            // A register number alone selects that colour for what follows; with more numbers it
            // also sets it. So #5 selects register 5, while #5;2;100;0;33 first makes it 100, 0
            // and 33 percent of red, green and blue.
            current = number();
            if (i < body.size() && body[i] == ';') {
                ++i;
                number(); // colour space 2: RGB
                std::array<int, 3> rgb{};
                for (int& component : rgb) {
                    ++i;
                    component = number();
                }
                image.colours[current] = rgb;
            }
        } else if (c == '$') {
            // Back to the left edge of the same band, so that another colour can be laid over it.
            // Only the minus sign moves on to the next six lines.
            x = 0;
            ++i;
        } else if (c == '-') {
            x = 0;
            ++band;
            ++i;
        } else {
            int repeat = 1;
            if (c == '!') {
                ++i;
                repeat = number();
            }
            // A data character is 63 plus six bits, the lowest for the top line: '?' draws
            // nothing, 'A' (65) gives 2 and draws the second line, '~' (126) draws all six. Bits
            // not set leave what an earlier colour drew there.
            const int bits = body[i++] - 63;
            for (int r = 0; r < repeat; ++r, ++x) {
                for (int b = 0; b < 6; ++b) {
                    const int y = band * 6 + b;
                    // Bands are six lines high, so the last may reach past the image: 20 lines
                    // take four bands, or 24 lines, and the bottom four are dropped here.
                    if ((bits & (1 << b)) != 0 && x < image.width && y < image.height) {
                        image.registers[static_cast<std::size_t>(y * image.width + x)] = current;
                    }
                }
            }
        }
    }
    return image;
}

// The terminal's pixels after sixel images drawn at the cells where they came: the colour
// register of each, -1 where none was drawn. Registers set by one image count for the next ones
// only where the terminal shares them; a pixel drawn with a register never set is a fault.
struct SixelScreen {
    int cellWidth;
    int cellHeight;
    // In pixels, not cells: the length of one line in the pixels array.
    int width;
    bool shared;
    // Register numbers, not colours. They can stand for palette indices because the renderer gives
    // each palette entry the register of the same number, which
    // EveryPixelHasItsColourRegisterAtEachScale checks.
    std::vector<int> pixels;
    std::map<int, std::array<int, 3>> registers;
    // Counts pixels drawn with such a register, so one missing definition can add many.
    int undefined = 0;

    SixelScreen(int columns, int rows, int cw, int ch, bool sharedRegisters)
        : cellWidth(cw), cellHeight(ch), width(columns * cw), shared(sharedRegisters),
          pixels(static_cast<std::size_t>(columns * cw * rows * ch), -1) {}

    void apply(TerminalModel& terminal) {
        for (std::size_t s = 0; s < terminal.strings().size(); ++s) {
            const auto& [kind, body] = terminal.strings()[s];
            // Only device control strings, whose introducer is 'P', carry sixel images.
            if (kind != 'P') continue;
            const auto [row, column] = terminal.stringPlaces()[s];
            const SixelImage image = decodeSixel(body);
            // Without shared registers each image starts with none and has to set those it uses.
            // The image's own definitions are added before its pixels are looked at, so they count
            // for it in both cases.
            if (!shared) registers.clear();
            for (const auto& [reg, rgb] : image.colours)
                registers[reg] = rgb;
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    const int reg = image.registers[static_cast<std::size_t>(y * image.width + x)];
                    // A pixel the image left undrawn keeps what the screen showed before.
                    if (reg < 0) continue;
                    if (registers.count(reg) == 0) ++undefined;
                    const auto at = static_cast<std::size_t>((row * cellHeight + y) * width +
                                                             column * cellWidth + x);
                    if (at < pixels.size()) pixels[at] = reg;
                }
            }
        }
        // Otherwise the next call would draw the old images again over newer ones. The strings are
        // read by reference in the loop, so they can go only after it.
        terminal.clearStrings();
    }

    // The picture, read at the first image pixel of each picture pixel.
    [[nodiscard]] ScreenPixels picture(const PixelLayout& layout) const {
        ScreenPixels p{};
        for (int y = 0; y < screenHeight; ++y) {
            const int iy = (y * layout.height + screenHeight - 1) / screenHeight;
            for (int x = 0; x < screenWidth; ++x) {
                // The layout's place is in cells and is turned into pixels here; x * scale is the
                // left edge of the enlarged pixel.
                const int reg =
                    pixels[static_cast<std::size_t>((layout.row * cellHeight + iy) * width +
                                                    layout.column * cellWidth + x * layout.scale)];
                p[static_cast<std::size_t>(y * screenWidth + x)] =
                    reg < 0 ? notInPalette : static_cast<std::uint8_t>(reg);
            }
        }
        return p;
    }
};

PixelLayout layoutFor(int columns, int rows, int cw, int ch) {
    // The two zeros set no limit on the image, so only the terminal's size decides the scale. If
    // no picture fits, the failure is recorded and a default layout returned, so that the caller
    // has no empty optional to read.
    const auto layout = terminal::fitPicture(columns, rows, cw, ch, 0, 0);
    EXPECT_TRUE(layout.has_value());
    return layout.value_or(PixelLayout{});
}

TEST(PixelLayout, TheLargestFourToThreePictureWithinTheTerminalAndItsLimit) {
    struct Case {
        int columns, rows, cw, ch, maxWidth, maxHeight;
        std::optional<PixelLayout> layout;
    };
    // The picture is 320 x 240 times a whole scale, in the terminal without its last row. At 150 x
    // 55 that is 1500 x 1080 pixels: the limit of 1000 allows scale 3, and the margins are 270 /
    // 10 = 27 columns and 180 / 20 = 9 rows. In the 10000 x 5000 case the space itself counts as
    // 8192 x 8192, so the margins are 96 / 10 = 9 and 1096 / 20 = 54.
    const Case cases[] = {
        // 80 x 24 of 8 x 16: 640 x 368 pixels above the last row; 320 x 240 centred.
        {80, 24, 8, 16, 0, 0, PixelLayout{1, 320, 240, 20, 4, 8, 16}},
        // 1500 x 1100 pixels, 1000 x 1000 at most (a VT340 xterm): 960 x 720.
        {150, 55, 10, 20, 1000, 1000, PixelLayout{3, 960, 720, 27, 9, 10, 20}},
        {200, 60, 10, 20, 0, 0, PixelLayout{4, 1280, 960, 36, 5, 10, 20}},
        {160, 61, 10, 20, 0, 0, PixelLayout{5, 1600, 1200, 0, 0, 10, 20}},
        // No room for 320 x 240, room for 320 x 200: square pixels.
        {40, 14, 8, 16, 0, 0, PixelLayout{1, 320, 200, 0, 0, 8, 16}},
        {40, 12, 8, 16, 0, 0, std::nullopt},
        {300, 100, 10, 20, 300, 300, std::nullopt},
        // The cell size not known: the picture at 320 x 240 in the corner.
        {80, 24, 0, 0, 0, 0, PixelLayout{}},
        // Larger than any screen: the image is at most 8192 pixels a side, whatever the sizes
        // multiply to.
        {10000, 5000, 10, 20, 0, 0, PixelLayout{25, 8000, 6000, 9, 54, 10, 20}},
        {65535, 65535, 2147483647, 2147483647, 0, 0,
         PixelLayout{25, 8000, 6000, 0, 0, 2147483647, 2147483647}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(terminal::fitPicture(k.columns, k.rows, k.cw, k.ch, k.maxWidth, k.maxHeight),
                  k.layout)
            << k.columns << " x " << k.rows;
    }
}

// From 80 x 24 to 400 x 120 cells, with small and large fonts and the VT340's limit, a
// picture always fits: the screen is never blank, and never larger than allowed.
TEST(PixelLayout, EveryTerminalFrom80By24To400By120GetsAPicture) {
    // The tightest case is 80 x 24 with the 6 x 13 font: 480 x 299 pixels above the last row,
    // still enough for 320 x 240.
    for (const auto& [cw, ch] : {std::pair{6, 13}, std::pair{10, 20}, std::pair{16, 32}}) {
        for (int columns = 80; columns <= 400; columns += 16) {
            for (int rows = 24; rows <= 120; rows += 8) {
                const auto layout = terminal::fitPicture(columns, rows, cw, ch, 1000, 1000);
                ASSERT_TRUE(layout.has_value()) << columns << " x " << rows;
                EXPECT_LE(layout->width, 1000);
                EXPECT_LE(layout->height, 1000);
                EXPECT_LE(layout->column * cw + layout->width, columns * cw);
                // The last terminal row has to stay free of the picture.
                EXPECT_LE(layout->row * ch + layout->height, (rows - 1) * ch);
                // Rules out the 320 x 200 picture used where 240 lines don't fit: each of these
                // terminals has room for the full shape.
                EXPECT_EQ(layout->height * 4, layout->width * 3) << columns << " x " << rows;
            }
        }
    }
}

TEST(SixelRenderer, EveryPixelHasItsColourRegisterAtEachScale) {
    for (const int columns : {40, 80}) { // 10 x 20 cells: scale 1 and 2
        const PixelLayout layout = layoutFor(columns, 40, 10, 20);
        // 40 columns are 400 pixels and hold 320 once, 80 columns are 800 and hold it twice.
        // Checked first, so that the loop can't test the same scale two times.
        ASSERT_EQ(layout.scale, columns / 40);
        PixelRenderer renderer(PixelProtocol::Sixel, defaultPalette(), layout, false);
        for (const Pixels& p : {editorPixels(), randomPixels(4)}) {
            // Makes the renderer forget the previous picture and send this one whole. As a change
            // it could come in several images, and the terminal model here is new and has nothing
            // to draw them over.
            renderer.invalidate();
            std::string out;
            renderer.render(p, out);
            TerminalModel terminal(columns, 40);
            terminal.apply(out);
            ASSERT_EQ(terminal.strings().size(), 1u);
            const SixelImage image = decodeSixel(terminal.strings()[0].second);
            ASSERT_EQ(image.width, layout.width);
            ASSERT_EQ(image.height, layout.height);
            const ScreenPixels expected = canonicalIndices(p);
            std::size_t wrong = 0;
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    const int reg = image.registers[static_cast<std::size_t>(y * image.width + x)];
                    const auto want = expected[static_cast<std::size_t>(
                        (y * screenHeight / image.height) * screenWidth + x / layout.scale)];
                    wrong += reg != want ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0u) << "scale " << layout.scale;
            for (const auto& [reg, rgb] : image.colours) {
                const PaletteEntry& e = defaultPalette()[static_cast<std::size_t>(reg)];
                // Palette components run from 0 to 63 and sixel wants percent; adding 31 before
                // the division rounds to the nearest. 42 becomes 4231 / 63 = 67, and 63 becomes
                // 100.
                EXPECT_EQ(rgb[0], (e.red * 100 + 31) / 63) << "register " << reg;
                EXPECT_EQ(rgb[2], (e.blue * 100 + 31) / 63) << "register " << reg;
            }
        }
    }
}

// A change goes as small images of whole cells at the changed cells; drawn over the first
// image they give the new picture. Where the terminal shares the registers among images, only
// the first sets them.
TEST(SixelRenderer, ChangesAreImagesOfTheChangedCells) {
    for (const bool shared : {true, false}) {
        const PixelLayout layout = layoutFor(80, 40, 10, 20);
        PixelRenderer renderer(PixelProtocol::Sixel, defaultPalette(), layout, false,
                               terminal::SixelTerminal{shared});
        TerminalModel terminal(80, 40);
        SixelScreen screen(80, 40, 10, 20, shared);
        std::string out;
        renderer.render(editorPixels(), out);
        // The cost of a full drawing, against which the single move at the end is measured.
        const std::size_t whole = out.size();
        terminal.apply(out);
        screen.apply(terminal);
        const Pixels frames[] = {editorPixels({keys::right}),
                                 editorPixels({keys::right, keys::down}), randomPixels(6),
                                 editorPixels()};
        for (const Pixels& p : frames) {
            out.clear();
            renderer.render(p, out);
            terminal.apply(out);
            // The images are inspected before screen.apply(), which clears the strings.
            for (const auto& [kind, body] : terminal.strings()) {
                const SixelImage image = decodeSixel(body);
                EXPECT_TRUE(image.width % 10 == 0 || image.width == layout.width) << image.width;
                EXPECT_TRUE(image.height % 20 == 0 || image.height == layout.height)
                    << image.height;
                // This holds even for the random frame, so the first image must set the registers
                // of colours it doesn't itself use.
                if (shared) {
                    EXPECT_TRUE(image.colours.empty());
                }
            }
            screen.apply(terminal);
            EXPECT_EQ(differences(screen.picture(layout), canonicalIndices(p)), 0u)
                << (shared ? "shared" : "private") << " registers";
        }
        EXPECT_EQ(screen.undefined, 0) << "every register used was set";
        // The last frame was the plain editor, so this is one cursor move and nothing more. It
        // must cost less than a tenth of the full drawing.
        out.clear();
        renderer.render(editorPixels({keys::right}), out);
        EXPECT_LT(out.size() * 10, whole) << "a move costs " << out.size() << " bytes";
    }
}

TEST(SixelRenderer, SendsNothingWithoutAChange) {
    // The default layout has no cell size, so the renderer must notice an unchanged picture
    // without knowing the cells.
    PixelRenderer renderer(PixelProtocol::Sixel, defaultPalette(), PixelLayout{}, false);
    const Pixels p = editorPixels();
    std::string out;
    renderer.render(p, out);
    out.clear();
    renderer.render(p, out);
    EXPECT_TRUE(out.empty());
}

// ---- kitty -------------------------------------------------------------------------------

std::vector<std::uint8_t> fromBase64(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        // Padding and other characters outside the alphabet are passed over.
        if (v < 0) continue;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // Six bits come in at a time, and the top eight go out as soon as there are enough. For
        // "TW", 19 and 22 make 19 * 64 + 22 = 1238 in 12 bits; shifted right by 4 that is 77, or
        // 'M', and 4 bits wait for the next character. Bits left over at the end are padding and
        // are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return out;
}

// What a kitty terminal holds: images by id, the one placement, and whether the picture was
// ever missing between two frames.
struct KittyModel {
    struct Image {
        int width;
        int height;
        // Three bytes a pixel, line after line without gaps.
        std::vector<std::uint8_t> rgb;
    };
    std::map<int, Image> images;
    // The id of the image shown, 0 for none. One number is enough because a new placement takes
    // the place of the old one.
    int placed = 0;
    // Set when the shown image is deleted, and not reset, so one gap in any frame is still known
    // at the end of a test.
    bool everMissing = false;
    // The keys of the first chunk of a command still coming in; empty between commands.
    std::map<std::string, int> chunkKeys;
    std::string chunks;

    static std::map<std::string, int> parseKeys(std::string_view keys) {
        std::map<std::string, int> m;
        std::size_t start = 0;
        while (start < keys.size()) {
            std::size_t end = keys.find(',', start);
            if (end == std::string_view::npos) end = keys.size();
            const std::string_view kv = keys.substr(start, end - start);
            const auto eq = kv.find('=');
            const std::string key(kv.substr(0, eq));
            const std::string_view value = kv.substr(eq + 1);
            // Numbers are stored as they are, letters as their character code, so that one map
            // holds both: "a=t,i=3" gives 't' for a and 3 for i. An empty value gives 0.
            m[key] = value.empty() || value[0] < '0' || value[0] > '9'
                         ? value.empty() ? 0 : value[0]
                         : std::stoi(std::string(value));
            start = end + 1;
        }
        return m;
    }

    std::vector<std::uint8_t> payload(const std::map<std::string, int>& keys) const {
        std::vector<std::uint8_t> data = fromBase64(chunks);
        if (keys.count("o") != 0) {
            // Key o marks compressed data. The size it must unpack to follows from the image, s *
            // v pixels of three bytes, and zlib reports an error if the data needs more room than
            // that. If it needs less, the vector is cut to the real length.
            uLongf size = static_cast<uLongf>(keys.at("s") * keys.at("v") * 3);
            std::vector<std::uint8_t> raw(size);
            EXPECT_EQ(uncompress(raw.data(), &size, data.data(), static_cast<uLong>(data.size())),
                      Z_OK);
            raw.resize(size);
            return raw;
        }
        return data;
    }

    void apply(const TerminalModel& terminal) {
        for (const auto& [kind, body] : terminal.strings()) {
            // Kitty graphics commands are application program commands, introduced by '_', whose
            // text starts with G.
            if (kind != '_' || body.empty() || body[0] != 'G') continue;
            const auto semicolon = body.find(';');
            auto keys = parseKeys(std::string_view(body).substr(1, semicolon - 1));
            // A long transfer comes in chunks and only the first has all the keys, so these are
            // kept until the last chunk. The data of all chunks is joined before it is decoded.
            if (chunkKeys.empty()) chunkKeys = keys;
            if (semicolon != std::string::npos) chunks += body.substr(semicolon + 1);
            // m=1 says that more chunks follow. A command without m reads as 0 and is complete at
            // once.
            if (keys["m"] == 1) continue;
            keys = chunkKeys;
            chunkKeys.clear();
            const int action = keys["a"];
            if (action == 't') {
                // Sending only stores the image; the one on show stays until a placement names the
                // new id.
                images[keys["i"]] = {keys["s"], keys["v"], payload(keys)};
            } else if (action == 'p') {
                EXPECT_EQ(images.count(keys["i"]), 1u) << "placed before sent";
                placed = keys["i"];
            } else if (action == 'd') {
                // Deleting everything doesn't count as a gap, unlike deleting the shown image by
                // its id below. That is why a new image has to be placed before the old one is
                // deleted.
                if (keys["d"] == 'A') {
                    images.clear();
                    placed = 0;
                } else {
                    images.erase(keys["i"]);
                    if (placed == keys["i"]) {
                        placed = 0;
                        everMissing = true;
                    }
                }
            } else if (action == 'f') {
                // An edit of an image that was never sent makes at() throw, which fails the test.
                Image& image = images.at(keys["i"]);
                const std::vector<std::uint8_t> data = payload(keys);
                const int w = keys["s"];
                for (int y = 0; y < keys["v"]; ++y) {
                    // The edit is narrower than the image, so each of its lines is copied to its
                    // own place. With x 10 and y 20 in an image 640 wide, the first line goes to
                    // byte (20 * 640 + 10) * 3 = 38430.
                    std::copy_n(data.begin() + y * w * 3, w * 3,
                                image.rgb.begin() +
                                    ((keys["y"] + y) * image.width + keys["x"]) * 3);
                }
            }
            chunks.clear();
        }
    }

    // The shown image reduced to the picture, checked to be whole enlarged pixels, as palette
    // indices.
    ScreenPixels shown(const PixelLayout& layout) const {
        // With nothing placed the id is 0 and at() throws, so a blank screen can't pass for a
        // picture.
        const Image& image = images.at(placed);
        EXPECT_EQ(image.width, layout.width);
        EXPECT_EQ(image.height, layout.height);
        std::vector<CellColour> colours(framebufferSize);
        std::vector<bool> seen(framebufferSize);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const auto* px = &image.rgb[static_cast<std::size_t>((y * image.width + x) * 3)];
                const CellColour c{px[0], px[1], px[2]};
                const auto at = static_cast<std::size_t>(
                    (y * screenHeight / image.height) * screenWidth + x / layout.scale);
                // The first image pixel of a screen pixel sets its colour and the others must
                // match it. Without seen, the first would be compared with a colour that was never
                // set.
                if (!seen[at])
                    colours[at] = c;
                else if (!(colours[at] == c))
                    colours[at] = defaultColour; // not a whole enlarged pixel
                seen[at] = true;
            }
        }
        return paletteIndices(colours);
    }
};

TEST(KittyRenderer, WholeFramesReplaceThePictureWithoutAGap) {
    // 10 x 20 cells give scale 1 at 40 columns and scale 3 at 120, where 960 x 720 fits into 1200
    // x 780 pixels.
    for (const int columns : {40, 120}) {
        const PixelLayout layout = layoutFor(columns, 40, 10, 20);
        PixelRenderer renderer(PixelProtocol::Kitty, defaultPalette(), layout, false);
        TerminalModel terminal(200, 60);
        KittyModel kitty;
        for (const Pixels& p : {editorPixels(), randomPixels(5), editorPixels({keys::right})}) {
            std::string out;
            renderer.render(p, out);
            terminal.apply(out);
            kitty.apply(terminal);
            // KittyModel leaves the strings in the terminal; if they stayed, the next apply()
            // would run the old commands again.
            terminal.clearStrings();
            EXPECT_EQ(differences(kitty.shown(layout), canonicalIndices(p)), 0u)
                << "scale " << layout.scale;
        }
        EXPECT_FALSE(kitty.everMissing);
        // Three frames were sent and one image is left. Together with everMissing this fixes the
        // order: send, place, then delete the old one.
        EXPECT_EQ(kitty.images.size(), 1u) << "the old image is deleted";
    }
}

TEST(KittyRenderer, SmallChangesAreFrameEdits) {
    const PixelLayout layout = layoutFor(80, 40, 10, 20);
    // The last argument is true here and false in the other tests; with it, small changes are
    // expected as edits of the image already sent, marked a=f.
    PixelRenderer renderer(PixelProtocol::Kitty, defaultPalette(), layout, true);
    TerminalModel terminal(200, 60);
    KittyModel kitty;
    std::string out;
    renderer.render(editorPixels(), out);
    const std::size_t whole = out.size();
    terminal.apply(out);
    const Pixels moved = editorPixels({keys::right, keys::down});
    out.clear();
    renderer.render(moved, out);
    EXPECT_NE(out.find("a=f"), std::string::npos);
    EXPECT_LT(out.size() * 10, whole) << out.size() << " bytes against " << whole;
    terminal.apply(out);
    // Both outputs are handed over at once. They are still in the order they were sent, so the
    // edit finds the image it changes.
    kitty.apply(terminal);
    EXPECT_EQ(differences(kitty.shown(layout), canonicalIndices(moved)), 0u);
}

} // namespace
} // namespace quildot::testing
