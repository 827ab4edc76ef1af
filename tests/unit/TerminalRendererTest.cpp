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
using terminal::PixelProtocol;
using terminal::PixelRenderer;

using Pixels = std::array<std::uint8_t, framebufferSize>;

Pixels randomPixels(unsigned seed) {
    std::mt19937 random(seed);
    Pixels p{};
    for (auto& v : p)
        v = static_cast<std::uint8_t>(random());
    return p;
}

// The editor after the title key and two moves: text, outlines, the cursor, the panel.
Pixels editorPixels(std::initializer_list<KeyPair> moves = {}) {
    EditorHarness h;
    h.keys.type("x");
    h.keys.type(moves);
    h.run();
    return h.pixels();
}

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

class HalfBlocks : public ::testing::TestWithParam<CellScene> {};

TEST_P(HalfBlocks, FullAndIncrementalOutputShowTheFramebufferExactly) {
    const CellScene scene = GetParam();
    CellRenderer renderer(CellMode::HalfBlock, defaultPalette());
    renderer.resize(scene.columns, scene.rows);
    TerminalModel terminal(scene.columns, scene.rows);
    const std::vector<Pixels> frames{
        editorPixels(),  editorPixels({keys::right, keys::enter, keys::down, keys::down}),
        randomPixels(1), randomPixels(2),
        editorPixels(),
    };
    for (std::size_t f = 0; f < frames.size(); ++f) {
        std::string out;
        renderer.render(frames[f], out);
        terminal.apply(out);
        EXPECT_EQ(
            differences(paletteIndices(halfBlockPixels(terminal)), canonicalIndices(frames[f])), 0u)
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
    for (const int at : {0, framebufferSize - 1, screenWidth - 1, framebufferSize - screenWidth}) {
        p[static_cast<std::size_t>(at)] = 40;
        out.clear();
        renderer.render(p, out);
        EXPECT_LT(out.size(), 40u) << "one cell";
        terminal.apply(out);
        EXPECT_EQ(differences(paletteIndices(halfBlockPixels(terminal)), canonicalIndices(p)), 0u)
            << scene.name << " pixel " << at;
    }
}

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
    renderer.resize(340, 120);
    TerminalModel fresh(340, 120); // a resized terminal shows anything at all
    out.clear();
    renderer.render(p, out);
    fresh.apply(out);
    EXPECT_EQ(differences(paletteIndices(halfBlockPixels(fresh)), canonicalIndices(p)), 0u);
}

// ---- braille -----------------------------------------------------------------------------

// A framebuffer with at most two colours in every block of `w` x `h` pixels, each `dot` x `dot`
// group of pixels one colour: braille shows it exactly.
Pixels twoColourBlocks(int w, int h, int dot, unsigned seed) {
    std::mt19937 random(seed);
    Pixels p{};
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
    for (const auto& [mode, dot] :
         {std::pair{CellMode::Braille, 1}, std::pair{CellMode::BrailleOverview, 2}}) {
        CellRenderer renderer(mode, defaultPalette());
        renderer.resize(200, 60);
        TerminalModel terminal(200, 60);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const Pixels p = twoColourBlocks(2 * dot, 4 * dot, dot, seed);
            std::string out;
            renderer.render(p, out);
            terminal.apply(out);
            EXPECT_EQ(
                differences(paletteIndices(braillePixels(terminal, dot)), canonicalIndices(p)), 0u)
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
    const ScreenPixels shown = paletteIndices(braillePixels(terminal, 1));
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
        EXPECT_EQ(differences(paletteIndices(braillePixels(terminal, dot)),
                              paletteIndices(braillePixels(fresh, dot))),
                  0u);
    }
}

TEST(BrailleRenderer, OverviewFitsEightyColumnsAndIsClippedBelowThat) {
    CellRenderer renderer(CellMode::BrailleOverview, defaultPalette());
    EXPECT_EQ(renderer.gridColumns(), 80);
    EXPECT_EQ(renderer.gridRows(), 25);
    renderer.resize(80, 24);
    TerminalModel terminal(80, 24);
    std::string out;
    renderer.render(editorPixels(), out);
    terminal.apply(out);
    EXPECT_EQ(terminal.faults(), 0) << "nothing written past the last row";
}

// ---- sixel -------------------------------------------------------------------------------

struct SixelImage {
    int width = 0;
    int height = 0;
    std::vector<int> registers; // per pixel, -1 where nothing was drawn
    std::map<int, std::array<int, 3>> colours;
};

// Decodes one sixel image: raster attributes, colour definitions, bands, repeats.
SixelImage decodeSixel(std::string_view body) {
    SixelImage image;
    std::size_t i = body.find('q');
    EXPECT_NE(i, std::string_view::npos);
    ++i;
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
            const int bits = body[i++] - 63;
            for (int r = 0; r < repeat; ++r, ++x) {
                for (int b = 0; b < 6; ++b) {
                    const int y = band * 6 + b;
                    if ((bits & (1 << b)) != 0 && x < image.width && y < image.height) {
                        image.registers[static_cast<std::size_t>(y * image.width + x)] = current;
                    }
                }
            }
        }
    }
    return image;
}

TEST(SixelRenderer, EveryPixelHasItsColourRegisterAtEachScale) {
    for (const int scale : {1, 2}) {
        PixelRenderer renderer(PixelProtocol::Sixel, defaultPalette(), scale, false);
        const Pixels frames[] = {editorPixels(), randomPixels(4)};
        for (const Pixels& p : frames) {
            std::string out;
            renderer.render(p, out);
            TerminalModel terminal(200, 60);
            terminal.apply(out);
            ASSERT_EQ(terminal.strings().size(), 1u);
            ASSERT_EQ(terminal.strings()[0].first, 'P');
            const SixelImage image = decodeSixel(terminal.strings()[0].second);
            ASSERT_EQ(image.width, screenWidth * scale);
            ASSERT_EQ(image.height, screenHeight * scale);
            const ScreenPixels expected = canonicalIndices(p);
            std::size_t wrong = 0;
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    const int reg = image.registers[static_cast<std::size_t>(y * image.width + x)];
                    const auto want =
                        expected[static_cast<std::size_t>((y / scale) * screenWidth + x / scale)];
                    wrong += reg != want ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0u) << "scale " << scale;
            for (const auto& [reg, rgb] : image.colours) {
                const PaletteEntry& e = defaultPalette()[static_cast<std::size_t>(reg)];
                EXPECT_EQ(rgb[0], (e.red * 100 + 31) / 63) << "register " << reg;
                EXPECT_EQ(rgb[2], (e.blue * 100 + 31) / 63) << "register " << reg;
            }
        }
    }
}

TEST(SixelRenderer, SendsNothingWithoutAChange) {
    PixelRenderer renderer(PixelProtocol::Sixel, defaultPalette(), 1, false);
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
        if (v < 0) continue;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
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
        std::vector<std::uint8_t> rgb;
    };
    std::map<int, Image> images;
    int placed = 0;
    bool everMissing = false;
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
            if (kind != '_' || body.empty() || body[0] != 'G') continue;
            const auto semicolon = body.find(';');
            auto keys = parseKeys(std::string_view(body).substr(1, semicolon - 1));
            if (chunkKeys.empty()) chunkKeys = keys;
            if (semicolon != std::string::npos) chunks += body.substr(semicolon + 1);
            if (keys["m"] == 1) continue;
            keys = chunkKeys;
            chunkKeys.clear();
            const int action = keys["a"];
            if (action == 't') {
                images[keys["i"]] = {keys["s"], keys["v"], payload(keys)};
            } else if (action == 'p') {
                EXPECT_EQ(images.count(keys["i"]), 1u) << "placed before sent";
                placed = keys["i"];
            } else if (action == 'd') {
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
                Image& image = images.at(keys["i"]);
                const std::vector<std::uint8_t> data = payload(keys);
                const int w = keys["s"];
                for (int y = 0; y < keys["v"]; ++y) {
                    std::copy_n(data.begin() + y * w * 3, w * 3,
                                image.rgb.begin() +
                                    ((keys["y"] + y) * image.width + keys["x"]) * 3);
                }
            }
            chunks.clear();
        }
    }

    // The shown image reduced by `scale`, checked to be whole blocks, as palette indices.
    ScreenPixels shown(int scale) const {
        const Image& image = images.at(placed);
        EXPECT_EQ(image.width, screenWidth * scale);
        EXPECT_EQ(image.height, screenHeight * scale);
        std::vector<CellColour> colours(framebufferSize);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const auto* px = &image.rgb[static_cast<std::size_t>((y * image.width + x) * 3)];
                const CellColour c{px[0], px[1], px[2]};
                auto& target =
                    colours[static_cast<std::size_t>((y / scale) * screenWidth + x / scale)];
                if (y % scale == 0 && x % scale == 0)
                    target = c;
                else if (!(target == c))
                    target = defaultColour; // not a whole enlarged pixel
            }
        }
        return paletteIndices(colours);
    }
};

TEST(KittyRenderer, WholeFramesReplaceThePictureWithoutAGap) {
    for (const int scale : {1, 3}) {
        PixelRenderer renderer(PixelProtocol::Kitty, defaultPalette(), scale, false);
        TerminalModel terminal(200, 60);
        KittyModel kitty;
        for (const Pixels& p : {editorPixels(), randomPixels(5), editorPixels({keys::right})}) {
            std::string out;
            renderer.render(p, out);
            terminal.apply(out);
            kitty.apply(terminal);
            terminal.clearStrings();
            EXPECT_EQ(differences(kitty.shown(scale), canonicalIndices(p)), 0u)
                << "scale " << scale;
        }
        EXPECT_FALSE(kitty.everMissing);
        EXPECT_EQ(kitty.images.size(), 1u) << "the old image is deleted";
    }
}

TEST(KittyRenderer, SmallChangesAreFrameEdits) {
    PixelRenderer renderer(PixelProtocol::Kitty, defaultPalette(), 2, true);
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
    kitty.apply(terminal);
    EXPECT_EQ(differences(kitty.shown(2), canonicalIndices(moved)), 0u);
}

} // namespace
} // namespace quildot::testing
