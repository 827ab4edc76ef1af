#include "editor/MemoryConsole.h"
#include "runtime/RuntimeError.h"
#include "screen/Screen.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace quildot {
namespace {

using Pixels = std::array<std::uint8_t, framebufferSize>;

class CountingDisplay final : public Display {
public:
    bool open(FramebufferView, const Palette&) override { return true; }
    void changed() override { ++changes; }
    void close() override {}
    [[nodiscard]] bool visible() const override { return false; }

    int changes = 0;
};

constexpr std::size_t at(int x, int y) {
    return static_cast<std::size_t>(320 * y + x);
}

std::int16_t i16(int v) {
    return static_cast<std::int16_t>(v);
}

// Expects `code` raised by `action`, at the line of the call in the test.
template <typename Action> void expectRaises(ErrorCode code, Action action) {
    try {
        action();
        ADD_FAILURE() << "no error raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code(), code);
    }
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override { screen.open(); }

    [[nodiscard]] const Pixels& pixels() const { return screen.framebuffer(); }
    [[nodiscard]] std::uint8_t px(int x, int y) const { return pixels()[at(x, y)]; }

    // Pixels that differ from colour 0, the cleared screen.
    [[nodiscard]] int paintedCount() const {
        int n = 0;
        for (const std::uint8_t p : pixels())
            n += p != 0 ? 1 : 0;
        return n;
    }

    // Every pixel has `inside` where `in(x, y)` holds and 0 elsewhere.
    template <typename In> void expectPainted(std::uint8_t inside, In in) const {
        int wrong = 0;
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                const std::uint8_t want = in(x, y) ? inside : 0;
                if (px(x, y) != want && wrong++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{px(x, y)}
                                  << ", expected " << int{want};
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    // Puts `content` on the screen through the drawing operations themselves.
    void load(const Pixels& content) {
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x)
                screen.setPixel(i16(x), i16(y), content[at(x, y)]);
        }
    }

    // A cell as the canvas draws it: a 6 x 6 outline of 15 with its 4 x 4 interior in `interior`.
    void drawCell(int left, int top, std::uint8_t interior) {
        screen.fillBox(i16(left + 1), i16(top + 1), i16(left + 4), i16(top + 4), interior);
        screen.box(i16(left), i16(top), i16(left + 5), i16(top + 5), 15);
    }

    CountingDisplay display;
    SilentTone tone;
    MemoryConsole console{true, true};
    Screen screen{display, tone, console};
};

// --- boxes, pixels and colours ---

struct RectCase {
    int x1, y1, x2, y2;
    bool (*in)(int x, int y);
};

TEST_F(Drawing, BoxClipsEachEdgeByItself) {
    const std::array<RectCase, 6> cases{{
        {0, 0, 5, 5,
         [](int x, int y) { return (y == 0 || y == 5 || x == 0 || x == 5) && x <= 5 && y <= 5; }},
        // Only the right and bottom edges reach the screen; nothing runs along its border.
        {-5, -5, 5, 5, [](int x, int y) { return (x == 5 && y <= 5) || (y == 5 && x <= 5); }},
        {5, 5, -5, -5, [](int x, int y) { return (x == 5 && y <= 5) || (y == 5 && x <= 5); }},
        {3, 7, 10, 7, [](int x, int y) { return y == 7 && x >= 3 && x <= 10; }},
        {-10, 100, 400, 120, [](int, int y) { return y == 100 || y == 120; }},
        {320, 0, 400, 199, [](int, int) { return false; }},
    }};
    for (const RectCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "box " << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        screen.clear();
        screen.box(i16(c.x1), i16(c.y1), i16(c.x2), i16(c.y2), 9);
        expectPainted(9, c.in);
    }
    screen.clear();
    screen.box(0, 0, 5, 5, 9);
    EXPECT_EQ(paintedCount(), 20);
}

TEST_F(Drawing, FillBoxClampsAndIgnoresRectanglesOffTheScreen) {
    const std::array<RectCase, 7> cases{{
        {250, 49, 290, 60, [](int x, int y) { return x >= 250 && x <= 290 && y >= 49 && y <= 60; }},
        {290, 60, 250, 49, [](int x, int y) { return x >= 250 && x <= 290 && y >= 49 && y <= 60; }},
        {-10, -10, -5, -5, [](int, int) { return false; }},
        {400, 0, 500, 10, [](int, int) { return false; }},
        {0, 200, 10, 300, [](int, int) { return false; }},
        {310, 190, 330, 210, [](int x, int y) { return x >= 310 && y >= 190; }},
        {-32768, -32768, 32767, 32767, [](int, int) { return true; }},
    }};
    for (const RectCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fillBox " << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        screen.clear();
        screen.fillBox(i16(c.x1), i16(c.y1), i16(c.x2), i16(c.y2), 3);
        expectPainted(3, c.in);
    }
    screen.clear();
    screen.fillBox(250, 49, 290, 60, 3);
    EXPECT_EQ(paintedCount(), 41 * 12);
}

TEST_F(Drawing, ColoursTakeTheirLowByteAndMinusOneMeansTheDefault) {
    struct ColorCase {
        std::int16_t color;
        std::uint8_t boxes;  // box, fillBox and the fill colour of borderFill
        std::uint8_t single; // setPixel
    };
    for (const ColorCase c :
         {ColorCase{-1, 15, 255}, ColorCase{256, 0, 0}, ColorCase{300, 44, 44}, ColorCase{7, 7, 7},
          ColorCase{-2, 254, 254}, ColorCase{-32768, 0, 0}}) {
        SCOPED_TRACE(c.color);
        screen.clear();
        screen.box(0, 0, 2, 2, c.color);
        screen.fillBox(10, 0, 12, 2, c.color);
        screen.setPixel(20, 0, c.color);
        screen.box(30, 0, 34, 4, 1);
        screen.borderFill(32, 2, c.color, 1);
        EXPECT_EQ(px(0, 0), c.boxes);
        EXPECT_EQ(px(11, 1), c.boxes);
        EXPECT_EQ(px(20, 0), c.single);
        EXPECT_EQ(screen.pixel(20, 0), c.single);
        // A fill colour of 0 leaves the interior as it was, which is colour 0 as well.
        EXPECT_EQ(px(32, 2), c.boxes);
    }
}

TEST_F(Drawing, PixelsOffTheScreenReadMinusOneAndIgnoreWrites) {
    for (const auto& [x, y] :
         {std::pair{320, 0}, std::pair{-1, 5}, std::pair{0, 200}, std::pair{-32768, 32767}}) {
        EXPECT_EQ(screen.pixel(i16(x), i16(y)), -1) << x << "," << y;
        screen.setPixel(i16(x), i16(y), 4);
    }
    screen.setPixel(320, 10, 4);
    EXPECT_EQ(paintedCount(), 0);

    screen.setPixel(319, 199, 200);
    screen.setPixel(0, 0, 1);
    EXPECT_EQ(screen.pixel(319, 199), 200);
    EXPECT_EQ(screen.pixel(0, 0), 1);
    EXPECT_EQ(px(319, 199), 200);
    EXPECT_EQ(paintedCount(), 2);
}

TEST_F(Drawing, WritesTellTheDisplay) {
    const int before = display.changes;
    screen.setPixel(1, 1, 3);
    screen.box(0, 0, 5, 5, 3);
    screen.fillBox(0, 0, 5, 5, 3);
    EXPECT_EQ(display.changes, before + 3);
}

TEST(DrawingClosed, EveryOperationRaisesIllegalFunctionCallBeforeOpen) {
    CountingDisplay display;
    SilentTone tone;
    MemoryConsole console{true, true};
    Screen screen{display, tone, console};
    Image image{cursorImageWords};
    const auto raises5 = [](auto action) { expectRaises(ErrorCode::IllegalFunctionCall, action); };
    raises5([&] { screen.box(0, 0, 5, 5, 15); });
    raises5([&] { screen.fillBox(0, 0, 5, 5, 15); });
    raises5([&] { screen.setPixel(0, 0, 15); });
    raises5([&] { (void)screen.pixel(0, 0); });
    raises5([&] { screen.borderFill(0, 0, 15, 15); });
    raises5([&] { screen.capture(0, 0, 5, 5, image); });
    raises5([&] { screen.xorImage(0, 0, image); });
    // The failing call's own line is the one reported.
    std::uint_least32_t line = 0;
    try {
        line = __LINE__ + 1;
        screen.borderFill(0, 0, 15, 15);
        FAIL() << "no error raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.where().line(), line);
    }
}

// --- capture and XOR ---

// The cursor image after the start-up capture of a colour-5 outline: words 2...19 are its 36
// pixel bytes, two to a word, the left pixel in the low byte.
constexpr std::array<std::uint16_t, 20> cursorWords{
    48,     6,              // width in bits, height
    0x0505, 0x0505, 0x0505, // row 0: 5 5 5 5 5 5
    0x0005, 0x0000, 0x0500, // row 1: 5 0 0 0 0 5
    0x0005, 0x0000, 0x0500, // row 2
    0x0005, 0x0000, 0x0500, // row 3
    0x0005, 0x0000, 0x0500, // row 4
    0x0505, 0x0505, 0x0505, // row 5
};

TEST_F(Drawing, CaptureOfTheCursorOutlineGivesTheCursorImage) {
    screen.box(0, 0, 5, 5, 5);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "corners (5, 5)-(0, 0)" : "corners (0, 0)-(5, 5)");
        Image image{cursorImageWords};
        if (reversed) {
            screen.capture(5, 5, 0, 0, image);
        } else {
            screen.capture(0, 0, 5, 5, image);
        }
        for (std::size_t i = 0; i < cursorImageWords; ++i) {
            EXPECT_EQ(image.word(i), i < cursorWords.size() ? cursorWords[i] : 0) << "word " << i;
        }
    }
}

TEST_F(Drawing, CaptureOfAnOddRowLeavesTheRestOfItsLastWord) {
    screen.setPixel(10, 20, 1);
    screen.setPixel(11, 20, 2);
    screen.setPixel(12, 20, 3);
    Image image{5};
    for (std::size_t i = 0; i < 5; ++i)
        image.setWord(i, 0xFFFF);
    screen.capture(12, 20, 10, 20, image);
    EXPECT_EQ(image.word(0), 24);
    EXPECT_EQ(image.word(1), 1);
    EXPECT_EQ(image.word(2), 0x0201);
    EXPECT_EQ(image.word(3), 0xFF03);
    EXPECT_EQ(image.word(4), 0xFFFF);
}

TEST_F(Drawing, CaptureRefusesATooSmallImageOrARectangleOffTheScreen) {
    screen.fillBox(0, 0, 319, 199, 6);
    struct CaptureCase {
        int x1, y1, x2, y2;
        std::size_t words;
    };
    for (const CaptureCase c : {
             CaptureCase{0, 0, 5, 5, 19},                   // needs 40 bytes, has 38
             CaptureCase{0, 0, 0, 0, 2},                    // needs 5 bytes, has 4
             CaptureCase{315, 0, 320, 5, 51},               // right column off the screen
             CaptureCase{-1, 0, 4, 5, 51},                  // left column off the screen
             CaptureCase{0, 195, 5, 200, 51},               // bottom row off the screen
             CaptureCase{-32768, -32768, 32767, 32767, 51}, // 2^32 pixels
         }) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2
                                        << " into " << c.words << " words");
        Image image{c.words};
        for (std::size_t i = 0; i < c.words; ++i)
            image.setWord(i, static_cast<std::uint16_t>(i));
        const std::vector<std::uint16_t> before = image.words();
        expectRaises(ErrorCode::IllegalFunctionCall,
                     [&] { screen.capture(i16(c.x1), i16(c.y1), i16(c.x2), i16(c.y2), image); });
        EXPECT_EQ(image.words(), before);
    }
    // Exactly enough room is enough.
    Image image{20};
    screen.capture(0, 0, 5, 5, image);
    EXPECT_EQ(image.word(19), 0x0606);
}

class DrawingWithCursor : public Drawing {
protected:
    void SetUp() override {
        Drawing::SetUp();
        screen.box(0, 0, 5, 5, 5);
        screen.capture(0, 0, 5, 5, cursor);
        screen.clear();
        // Something under every position the tests use, so that a stray XOR shows.
        for (std::size_t i = 0; i < before.size(); ++i) {
            before[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
        }
        load(before);
    }

    Image cursor{cursorImageWords};
    Pixels before{};
};

TEST_F(DrawingWithCursor, XorAtTheLastPlaceOnTheScreenWorks) {
    screen.xorImage(314, 194, cursor);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const bool outline =
                x >= 314 && y >= 194 && (x == 314 || x == 319 || y == 194 || y == 199);
            ASSERT_EQ(px(x, y), outline ? before[at(x, y)] ^ 5 : before[at(x, y)]) << x << "," << y;
        }
    }
}

TEST_F(DrawingWithCursor, XorReachingOffTheScreenRaisesAndDrawsNothing) {
    for (const auto& [x, y] : {std::pair{315, 0}, std::pair{0, 195}, std::pair{-5, 0},
                               std::pair{0, -1}, std::pair{32767, 32767}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        expectRaises(ErrorCode::IllegalFunctionCall,
                     [&] { screen.xorImage(i16(x), i16(y), cursor); });
        EXPECT_EQ(pixels(), before);
    }
}

TEST_F(DrawingWithCursor, XorOfAnEmptyOrOverfullImageRaises) {
    Image empty{cursorImageWords}; // all 0: no width, no height
    Image noRows{cursorImageWords};
    noRows.setWord(0, 48);
    Image overfull{4}; // a header of 6 x 6 in a block of 8 bytes
    overfull.setWord(0, 48);
    overfull.setWord(1, 6);
    Image noHeader{1};
    for (const Image* image : {&empty, &noRows, &overfull, &noHeader}) {
        expectRaises(ErrorCode::IllegalFunctionCall, [&] { screen.xorImage(10, 10, *image); });
    }
    EXPECT_EQ(pixels(), before);
}

// Rows are XORed in steps of eight, four, two and one bytes: every width from 1 to 19 (each mix
// of steps), at odd places and at the right edge, gives exactly the byte-by-byte XOR and touches
// nothing beside the rectangle.
TEST_F(DrawingWithCursor, XorOfEveryWidthIsTheBytewiseXor) {
    for (int width = 1; width <= 19; ++width) {
        for (const int height : {1, 3, 6}) {
            for (const int x : {7, 320 - width}) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << " at " << x);
                Image image{cursorImageWords * 2};
                image.setWord(0, static_cast<std::uint16_t>(8 * width));
                image.setWord(1, static_cast<std::uint16_t>(height));
                for (int i = 0; i < width * height; ++i)
                    image.setByte(static_cast<std::size_t>(4 + i),
                                  static_cast<std::uint8_t>(37 * i + 11));
                load(before);
                screen.xorImage(i16(x), 13, image);
                Pixels expected = before;
                for (int r = 0; r < height; ++r) {
                    for (int c = 0; c < width; ++c)
                        expected[at(x + c, 13 + r)] ^=
                            image.byte(static_cast<std::size_t>(4 + r * width + c));
                }
                ASSERT_EQ(pixels(), expected);
            }
        }
    }
}

TEST_F(DrawingWithCursor, XorTwiceRestoresAndTogglesACellOutline) {
    screen.xorImage(100, 50, cursor);
    EXPECT_NE(pixels(), before);
    screen.xorImage(100, 50, cursor);
    EXPECT_EQ(pixels(), before);

    screen.clear();
    drawCell(50, 20, 7);
    screen.xorImage(50, 20, cursor);
    for (int y = 20; y <= 25; ++y) {
        for (int x = 50; x <= 55; ++x) {
            const bool outline = x == 50 || x == 55 || y == 20 || y == 25;
            EXPECT_EQ(px(x, y), outline ? 10 : 7) << x << "," << y;
        }
    }
}

// --- border fill ---

// The 4-connected region of pixels other than `border` around the seed, found by a plain
// breadth-first search.
std::vector<bool> regionAround(const Pixels& pixels, int seedX, int seedY, std::uint8_t border) {
    std::vector<bool> in(framebufferSize, false);
    if (pixels[at(seedX, seedY)] == border) return in;
    std::vector<std::pair<int, int>> pending{{seedX, seedY}};
    in[at(seedX, seedY)] = true;
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        for (const auto& [dx, dy] :
             {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || nx >= screenWidth || ny < 0 || ny >= screenHeight) continue;
            if (in[at(nx, ny)] || pixels[at(nx, ny)] == border) continue;
            in[at(nx, ny)] = true;
            pending.emplace_back(nx, ny);
        }
    }
    return in;
}

TEST_F(Drawing, FillFromOffTheScreenOrFromABorderPixelPaintsNothing) {
    drawCell(10, 10, 0);
    const Pixels before = pixels();
    for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{320, 5}, std::pair{5, 200},
                               std::pair{10, 10}, std::pair{12, 15}}) {
        screen.borderFill(i16(x), i16(y), 7, 15);
        EXPECT_EQ(pixels(), before) << x << "," << y;
    }
}

TEST_F(Drawing, FillOfACellInteriorPaintsItsSixteenPixels) {
    struct CellCase {
        std::uint8_t interior;
        std::int16_t fill;
        std::int16_t border;
        std::uint8_t expected;
    };
    for (const CellCase c :
         {CellCase{0, 7, 15, 7}, CellCase{0, 15, 15, 15}, CellCase{7, 15, 15, 15},
          CellCase{9, 9, 15, 9}, CellCase{3, -1, 15, 15}, CellCase{3, 15, -1, 15},
          CellCase{10, 4, 15, 4}}) {
        SCOPED_TRACE(testing::Message() << "interior " << int{c.interior} << ", fill " << c.fill
                                        << ", border " << c.border);
        screen.clear();
        drawCell(5 * 3, 5 * 4, c.interior);
        // The editor's fills never keep more than two entries waiting.
        screen.setFillQueueCapacity(2);
        screen.borderFill(5 * 3 + 2, 5 * 4 + 2, c.fill, c.border);
        for (int y = 20; y <= 25; ++y) {
            for (int x = 15; x <= 20; ++x) {
                const bool outline = x == 15 || x == 20 || y == 20 || y == 25;
                EXPECT_EQ(px(x, y), outline ? 15 : c.expected) << x << "," << y;
            }
        }
        EXPECT_EQ(paintedCount(), 36);
    }
}

TEST_F(Drawing, FillStopsAboveARowThatAlreadyHasTheFillColour) {
    // A region 10 wide and 4 high: x 20...29, y 30...33.
    screen.box(19, 29, 30, 34, 15);
    screen.fillBox(20, 31, 29, 31, 7);
    screen.borderFill(24, 32, 7, 15);
    for (int x = 20; x <= 29; ++x) {
        EXPECT_EQ(px(x, 30), 0) << x;
        EXPECT_EQ(px(x, 31), 7) << x;
        EXPECT_EQ(px(x, 32), 7) << x;
        EXPECT_EQ(px(x, 33), 7) << x;
    }
}

TEST_F(Drawing, FillOfAScreenWithoutBorderPixelsPaintsItAll) {
    for (const auto& [x, y] : {std::pair{160, 100}, std::pair{0, 0}, std::pair{319, 199},
                               std::pair{319, 0}, std::pair{0, 199}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        screen.clear();
        screen.borderFill(i16(x), i16(y), 7, 15);
        expectPainted(7, [](int, int) { return true; });
    }
}

TEST_F(Drawing, FillReachesAnOpenPixelAtTheRightEdgeBehindARunToTheEdge) {
    // Row 100 is open up to x = 309 and again at x = 319 alone; row 101 is open across the
    // screen; everything else is border. (319, 100) is reached only from the run of row 101
    // that reaches the right edge, by the stretch beyond the span that came down from row 100.
    screen.fillBox(0, 0, 319, 199, 15);
    screen.fillBox(0, 100, 309, 100, 0);
    screen.setPixel(319, 100, 0);
    screen.fillBox(0, 101, 319, 101, 0);
    screen.borderFill(0, 100, 7, 15);
    EXPECT_EQ(px(319, 100), 7);
    EXPECT_EQ(px(309, 100), 7);
    EXPECT_EQ(px(319, 101), 7);
    EXPECT_EQ(px(310, 100), 15);
}

// Border dashes in every fourth column, broken by one open pixel every eight rows, so that every
// gap adds entries that wait until the fill comes back to them.
class DashedScreen : public Drawing {
protected:
    void SetUp() override {
        Drawing::SetUp();
        drawDashes();
        before = pixels();
    }

    void drawDashes() {
        for (int x = 3; x < screenWidth; x += 4) {
            for (int y = 0; y < screenHeight; ++y) {
                if (y % 8 != 4) screen.setPixel(i16(x), i16(y), 15);
            }
        }
    }

    Pixels before{};
};

TEST_F(DashedScreen, NeedsOverAHundredWaitingEntriesAndFillsTheRegion) {
    screen.setFillQueueCapacity(100);
    expectRaises(ErrorCode::OutOfMemory, [&] { screen.borderFill(1, 1, 7, 15); });

    screen.clear();
    drawDashes();
    screen.setFillQueueCapacity(8192);
    screen.borderFill(1, 1, 7, 15);
    const std::vector<bool> region = regionAround(before, 1, 1, 15);
    for (std::size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(pixels()[i], region[i] ? 7 : before[i]) << i % 320 << "," << i / 320;
    }
}

TEST_F(DashedScreen, AFullQueueRaisesOutOfMemoryAndKeepsWhatWasPainted) {
    screen.setFillQueueCapacity(8);
    std::uint_least32_t line = 0;
    try {
        line = __LINE__ + 1;
        screen.borderFill(1, 1, 7, 15);
        FAIL() << "no error raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code(), ErrorCode::OutOfMemory);
        EXPECT_EQ(e.where().line(), line);
    }
    const std::vector<bool> region = regionAround(before, 1, 1, 15);
    int painted = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (pixels()[i] == before[i]) continue;
        ++painted;
        EXPECT_TRUE(region[i]) << i % 320 << "," << i / 320;
        EXPECT_EQ(pixels()[i], 7);
    }
    EXPECT_GT(painted, 0);
    EXPECT_EQ(px(1, 1), 7);
}

TEST_F(Drawing, AQueueOfFewerThanTwoEntriesRaisesOutOfMemoryAtTheStart) {
    for (const std::size_t capacity : {0U, 1U}) {
        screen.setFillQueueCapacity(capacity);
        expectRaises(ErrorCode::OutOfMemory, [&] { screen.borderFill(160, 100, 7, 15); });
        EXPECT_EQ(paintedCount(), 0);
    }
}

// Random screens of border pixels at densities from 10 to 60 per cent, the rest in colours
// other than the fill colour: the fill paints exactly the 4-connected open region of the seed.
TEST_F(Drawing, FillPaintsExactlyTheConnectedRegionOfRandomScreens) {
    constexpr std::uint8_t fill = 7;
    constexpr std::uint8_t border = 15;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random{seed};
        const int density = 10 + static_cast<int>(random() % 51);
        // Small blobs of a few colours as well as noise: long runs and ragged ones.
        const bool fewColours = seed % 2 == 0;
        Pixels start{};
        for (std::uint8_t& p : start) {
            if (static_cast<int>(random() % 100) < density) {
                p = border;
                continue;
            }
            do {
                p = static_cast<std::uint8_t>(fewColours ? random() % 4 : random() % 256);
            } while (p == fill || p == border);
        }
        load(start);
        const int seedX = static_cast<int>(random() % 320);
        const int seedY = static_cast<int>(random() % 200);
        screen.borderFill(i16(seedX), i16(seedY), fill, border);
        const std::vector<bool> region = regionAround(start, seedX, seedY, border);
        for (std::size_t i = 0; i < start.size(); ++i) {
            ASSERT_EQ(pixels()[i], region[i] ? fill : start[i])
                << "screen " << seed << " (density " << density << "%, seed " << seedX << ","
                << seedY << "), pixel " << i % 320 << "," << i / 320;
        }
    }
}

// Where the region already holds pixels of the fill colour, a run of them stops the fill from
// spreading past it, so less than the region may be painted; but nothing outside it is, and the
// fill always ends. With the border colour equal to the fill colour, the region is painted whole.
TEST_F(Drawing, FillOfRandomScreensHoldingTheFillColourStaysInTheRegion) {
    constexpr std::uint8_t fill = 7;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 random{seed};
        const bool borderIsFill = seed % 3 == 0;
        const std::uint8_t border = borderIsFill ? fill : 15;
        const int density = 10 + static_cast<int>(random() % 51);
        Pixels start{};
        for (std::uint8_t& p : start) {
            const int roll = static_cast<int>(random() % 100);
            p = roll < density        ? border
                : roll < density + 15 ? fill
                                      : static_cast<std::uint8_t>(random() % 4);
        }
        load(start);
        const int seedX = static_cast<int>(random() % 320);
        const int seedY = static_cast<int>(random() % 200);
        screen.borderFill(i16(seedX), i16(seedY), fill, borderIsFill ? -1 : border);
        const std::vector<bool> region = regionAround(start, seedX, seedY, border);
        for (std::size_t i = 0; i < start.size(); ++i) {
            if (borderIsFill) {
                ASSERT_EQ(pixels()[i], region[i] ? fill : start[i]) << "screen " << seed;
            } else if (pixels()[i] != start[i]) {
                ASSERT_TRUE(region[i])
                    << "screen " << seed << ", pixel " << i % 320 << "," << i / 320;
                ASSERT_EQ(pixels()[i], fill);
            }
        }
    }
}

} // namespace
} // namespace quildot
