// quildot-pic, the real binary, in a fresh working directory; its PNGs read back by an
// independent reader (tests/pic/png_reader.py).
#include "picture/ColourMatch.h"
#include "picture/PictureCodec.h"
#include "screen/Screen.h"
#include "support/PictureLoadCheck.h"
#include "support/ScratchDirectory.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <spawn.h>
#include <spng.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

extern char** environ;

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readText(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = readBytes(file);
    return {bytes.begin(), bytes.end()};
}

// Runs a program with standard output and standard error into files that are removed again.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    const fs::path out =
        fs::temp_directory_path() / ("quildot-pic-out-" + std::to_string(getpid()));
    const fs::path err =
        fs::temp_directory_path() / ("quildot-pic-err-" + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ToolRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readText(out);
    run.err = readText(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

ToolRun tool(const std::vector<std::string>& args) {
    return runProgram(QUILDOT_PIC_BINARY, args);
}

// What the independent reader found in a PNG.
struct ReadPng {
    int width = 0;
    int height = 0;
    std::vector<std::string> chunks;
    std::vector<int> palette; // r, g, b, r, g, b...
    std::vector<int> alpha;
    std::vector<std::vector<int>> rows;
    std::string error;
};

ReadPng readPng(const fs::path& file) {
    const ToolRun run = runProgram("/usr/bin/python3", {QUILDOT_PNG_READER, file.string()});
    ReadPng png;
    png.error = run.err;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "size") {
            words >> png.width >> png.height;
        } else if (what == "chunks") {
            for (std::string name; words >> name;)
                png.chunks.push_back(name);
        } else {
            std::vector<int> numbers;
            for (int n = 0; words >> n;)
                numbers.push_back(n);
            if (what == "palette") png.palette = numbers;
            if (what == "alpha") png.alpha = numbers;
            if (what == "row") png.rows.push_back(numbers);
        }
    }
    return png;
}

// A picture file of the given size whose cell (x, y) is colour(x, y).
template <typename Colour> std::vector<std::uint8_t> picture(int width, int height, Colour colour) {
    CellGrid cells{};
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                static_cast<std::int16_t>(colour(x, y));
        }
    }
    return encodePicture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height),
                         cells);
}

// A truecolour PNG with alpha, encoded here with libspng, of rgba pixels row by row.
void writeRgbaPng(const fs::path& file, int width, int height,
                  const std::vector<std::uint8_t>& rgba) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    ASSERT_EQ(spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
              0);
    std::size_t length = 0;
    int error = 0;
    auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
    writeBytes(file, {buffer, buffer + length});
    std::free(buffer);
    spng_ctx_free(ctx);
}

std::vector<int> paletteBytes() {
    std::vector<int> bytes;
    for (const PaletteEntry& entry : defaultPalette()) {
        const Rgb8 colour = toRgb8(entry);
        bytes.insert(bytes.end(), {colour.red, colour.green, colour.blue});
    }
    return bytes;
}

// A string of exactly the bytes of a literal, zero bytes included.
template <std::size_t N> std::string bytesOf(const char (&literal)[N]) {
    return {literal, N - 1};
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class Tool : public ::testing::Test {
protected:
    ScratchDirectory dir_;
};

// Every palette index, and the sizes at the limits, go to PNG and back to the same bytes.
TEST_F(Tool, PicturesGoToPngAndBackToTheSameBytes) {
    std::mt19937 random(10);
    const auto anyColour = [&](int, int) { return static_cast<int>(random() % 256); };
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases{
        {"every index", picture(16, 16, [](int x, int y) { return y * 16 + x; })},
        {"1 x 1", picture(1, 1, anyColour)},
        {"1 x 30", picture(1, 30, anyColour)},
        {"30 x 1", picture(30, 1, anyColour)},
        {"30 x 30", picture(30, 30, anyColour)},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        writeBytes("PIC", bytes);
        ASSERT_EQ(tool({"export", "PIC", "-o", "pic.png"}).status, 0);
        const ToolRun back = tool({"import", "pic.png", "-o", "BACK"});
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(readBytes("BACK"), bytes);
    }
}

// The PNG holds the picture's colour numbers, scaled, with the palette as the window shows it.
TEST_F(Tool, ExportedPngReadsBackAsThePictureAndThePalette) {
    writeBytes("PIC",
               picture(3, 2, [](int x, int y) { return x == 2 && y == 1 ? 300 : 40 * y + x; }));
    for (const int scale : {1, 8}) {
        SCOPED_TRACE(scale);
        const ToolRun run = tool({"export", "PIC", "-o", "pic.png", "--scale",
                                  std::to_string(scale), "--transparent", "1"});
        ASSERT_EQ(run.status, 0) << run.err;
        const ReadPng png = readPng("pic.png");
        ASSERT_EQ(png.error, "");
        EXPECT_EQ(png.width, 3 * scale);
        EXPECT_EQ(png.height, 2 * scale);
        EXPECT_EQ(png.palette, paletteBytes());
        std::vector<int> alpha(2, 255);
        alpha[1] = 0;
        EXPECT_EQ(png.alpha, alpha);
        ASSERT_EQ(png.rows.size(), static_cast<std::size_t>(2 * scale));
        for (int y = 0; y < 2 * scale; ++y) {
            for (int x = 0; x < 3 * scale; ++x) {
                const int cx = x / scale;
                const int cy = y / scale;
                const int expected = cx == 2 && cy == 1 ? 300 % 256 : 40 * cy + cx;
                ASSERT_EQ(png.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                          expected)
                    << x << "," << y;
            }
        }
    }
    EXPECT_EQ(readPng("pic.png").chunks,
              (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
}

// A truecolour PNG with one colour that is not in the palette is refused, naming the pixel;
// with --nearest that pixel takes the nearest colour. Transparent pixels take --transparent.
TEST_F(Tool, OffPaletteColourIsRefusedOrTakesTheNearest) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 6; ++i)
        rgba.insert(rgba.end(), {170, 0, 0, 255}); // colour 4
    rgba[4 * 4 + 0] = 250;                         // pixel (1, 1)
    rgba[4 * 4 + 1] = 10;
    rgba[4 * 4 + 2] = 10;
    rgba[4 * 5 + 3] = 0; // pixel (2, 1) transparent
    writeRgbaPng("red.png", 3, 2, rgba);

    const ToolRun refused = tool({"import", "red.png", "-o", "RED"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quildot-pic: red.png: pixel (1, 1) has the colour #fa0a0a, which is "
                           "not in the palette; 1 pixel has no exact match (--nearest takes the "
                           "nearest colour)\n");
    EXPECT_FALSE(fs::exists("RED"));

    const ToolRun nearest =
        tool({"import", "red.png", "-o", "RED", "--nearest", "--transparent", "7"});
    ASSERT_EQ(nearest.status, 0) << nearest.err;
    const DecodedPicture red = decodePicture(readBytes("RED"));
    EXPECT_EQ(red.outcome, LoadOutcome::Normal);
    EXPECT_EQ(red.cells[0][0], 4);
    EXPECT_EQ(red.cells[1][1], 40); // (255, 0, 0), the brightest red
    EXPECT_EQ(red.cells[2][1], 7);
}

TEST(ColourMatch, TakesTheLowestNumberOfARepeatedColour) {
    EXPECT_EQ(exactColour({0, 0, 0}), 0); // also 16 and 248...255
    EXPECT_EQ(exactColour({255, 255, 255}), 15);
    EXPECT_EQ(exactColour({1, 2, 3}), std::nullopt);
    EXPECT_EQ(nearestColour({1, 1, 1}), 0);
    EXPECT_EQ(nearestColour({250, 250, 250}), 15);
    // An indexed image keeps an index whose entry is the palette's colour of that index.
    const std::vector<std::uint8_t> rgba{0, 0, 0, 255, 0, 0, 0, 255};
    const std::vector<std::uint8_t> indices{250, 1};
    std::vector<Rgb8> palette(251, Rgb8{0, 0, 0});
    const ColourMatchResult result = matchColours(rgba, {}, indices, palette);
    EXPECT_EQ(result.indices, (std::vector<std::uint8_t>{250, 0}));
}

// Each odd file gives its finding and status, and the editor loading the same file in process
// does what the finding says.
TEST_F(Tool, InfoNamesWhatLoadDoesWithOddFiles) {
    const auto plain = picture(25, 25, [](int x, int y) { return (x + y) % 16; });
    auto cut = plain;
    cut.resize(40000);
    auto over = plain;
    const auto small = picture(2, 1, [](int x, int) { return x + 1; });
    std::copy(small.begin(), small.end(), over.begin());
    auto wide = picture(31, 31, [](int x, int y) { return x * y % 256; });
    wide[128] = 40;
    auto tall = wide;
    tall[128] = 31;
    tall[0] = 40;
    auto wrap = picture(20, 20, [](int, int) { return 1; });
    wrap[128] = 0xff;
    wrap[129] = 0x7f;
    struct Case {
        std::string label;
        std::vector<std::uint8_t> bytes;
        std::string kind; // the finding, as --json names it
        int status;
    };
    const std::vector<Case> cases{
        {"plain", plain, "", 0},
        {"short", cut, "short-file", 1},
        {"empty file", {}, "empty-size", 2},
        {"0 x 0", picture(0, 0, [](int, int) { return 0; }), "empty-size", 2},
        {"negative", picture(-3, 4, [](int, int) { return 0; }), "empty-size", 2},
        {"size 31", picture(31, 31, [](int, int) { return 2; }), "size-31", 1},
        {"width 40", wide, "size-above-31", 1},
        {"height 40", tall, "size-above-31", 1},
        {"value -1", picture(2, 2, [](int x, int) { return x == 1 ? -1 : 3; }),
         "value-out-of-range", 1},
        {"value 256", picture(2, 2, [](int x, int) { return x == 1 ? 256 : 3; }),
         "value-out-of-range", 1},
        {"2 x 1 saved over 25 x 25", over, "bytes-past-end", 1},
        {"width 32767", wrap, "bad-record-number", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeBytes("ODD", c.bytes);
        const ToolRun run = tool({"info", "--json", "ODD"});
        EXPECT_EQ(run.status, c.status) << run.out;
        if (c.kind.empty()) {
            EXPECT_NE(run.out.find("\"findings\":[]"), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.out.find("\"kind\":\"" + c.kind + "\""), std::string::npos) << run.out;
        }
        EXPECT_EQ(tool({"info", "ODD"}).status, c.status);
        expectCodecPredictsLoad(c.bytes, c.label);
    }
}

TEST_F(Tool, InfoInWords) {
    std::vector<std::uint8_t> bytes = picture(2, 1, [](int x, int) { return x == 0 ? 4 : 300; });
    bytes.resize(bytes.size() + 10);
    writeBytes("CAT.PIC", bytes);
    const ToolRun run = tool({"info", "CAT.PIC"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "CAT.PIC: 2 x 1 picture, 396 bytes: loads with findings\n"
                       "  colours: 4 (1 cell), 300 shown as 44 (1 cell)\n"
                       "  - a value outside 0...255 at (1, 0): 300, shown as colour 44 and kept "
                       "by Save\n"
                       "  - 10 bytes past the last value Load reads (from byte 386), which a Save "
                       "over this file keeps\n");
}

// Bad input: a clear message naming the file, status 1 or 2, and nothing left behind.
TEST_F(Tool, BadInputGetsAClearMessageAndLeavesNothing) {
    writeBytes("PIC", picture(4, 4, [](int x, int y) { return x + y; }));
    ASSERT_EQ(tool({"export", "PIC", "-o", "good.png"}).status, 0);
    std::vector<std::uint8_t> png = readBytes("good.png");
    std::vector<std::uint8_t> truncated(png.begin(),
                                        png.begin() + static_cast<long>(png.size() / 2));
    writeBytes("truncated.png", truncated);
    std::vector<std::uint8_t> corrupt = png;
    corrupt[corrupt.size() - 20] ^= 0x55; // inside the image data: its CRC no longer fits
    writeBytes("corrupt.png", corrupt);
    // A header that claims 100,000 x 100,000 pixels, with a correct CRC and nothing after it.
    std::vector<std::uint8_t> huge{0x89, 'P', 'N',  'G',  '\r', '\n', 0x1a, '\n', 0,    0,
                                   0,    13,  'I',  'H',  'D',  'R',  0,    1,    0x86, 0xa0,
                                   0,    1,   0x86, 0xa0, 8,    6,    0,    0,    0};
    const auto crc = static_cast<std::uint32_t>(crc32(0, huge.data() + 12, 17));
    huge.insert(huge.end(),
                {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                 static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
    writeBytes("huge.png", huge);
    writeBytes("EMPTY", {});
    fs::create_directory("folder");
    fs::create_directory("locked");
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser writes into any folder it may read; the process file system refuses it too.
    const std::string locked = geteuid() == 0 ? "/proc/" : "locked/";

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message; // what standard error starts with
    };
    const std::vector<Case> cases{
        {{"import", "missing.png", "-o", "OUT"}, 1, "quildot-pic: missing.png: No such file"},
        {{"import", "folder", "-o", "OUT"}, 1, "quildot-pic: folder: is a folder, not a file"},
        {{"import", "truncated.png", "-o", "OUT"}, 1, "quildot-pic: truncated.png: "},
        {{"import", "corrupt.png", "-o", "OUT"}, 1, "quildot-pic: corrupt.png: damaged PNG"},
        {{"import", "huge.png", "-o", "OUT"},
         1,
         "quildot-pic: huge.png: the image is 100000 x 100000 pixels; a picture is 1 to 30 cells "
         "in each direction"},
        {{"import", "PIC", "-o", "OUT"}, 1, "quildot-pic: PIC: not a PNG image"},
        {{"import", "good.png", "-o", locked + "OUT"}, 1, "quildot-pic: " + locked + "OUT: "},
        {{"import", "good.png", "-o", "folder"}, 1, "quildot-pic: folder: is a folder"},
        {{"info", "missing"}, 2, "quildot-pic: missing: No such file"},
        {{"info", "folder"}, 2, "quildot-pic: folder: is a folder, not a file"},
        {{"export", "missing", "-o", "OUT.png"}, 1, "quildot-pic: missing: No such file"},
        {{"export", "EMPTY", "-o", "OUT.png"}, 1, "quildot-pic: EMPTY: not exported: a stored"},
        {{"export", "PIC", "-o", locked + "OUT.png"}, 1, "quildot-pic: " + locked + "OUT.png: "},
        {{"export", "PIC", "-o", locked}, 1, "quildot-pic: " + locked + "PIC.png: "},
        {{"palette", "-f", "gpl", "-o", locked + "q.gpl"}, 1, "quildot-pic: " + locked + "q.gpl: "},
    };
    const std::set<std::string> before = entries(".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0U) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(entries("."), before);
        EXPECT_TRUE(entries("locked").empty());
    }
}

TEST_F(Tool, UsageErrorsHelpAndVersion) {
    writeBytes("PIC", picture(1, 1, [](int, int) { return 1; }));
    const std::vector<std::pair<std::vector<std::string>, std::string>> usage{
        {{}, "quildot-pic: quildot-pic: "},
        {{"frobnicate"}, "quildot-pic: quildot-pic: "},
        {{"export", "PIC", "-o", "x.png", "--scale", "65"}, "quildot-pic: export: "},
        {{"export", "PIC"}, "quildot-pic: export: "},
        {{"export", "PIC", "PIC", "-o", "x.png"}, "quildot-pic: export: several pictures"},
        {{"import", "x.png", "-o", "Y", "--transparent", "256"}, "quildot-pic: import: "},
        {{"palette", "-f", "bmp"}, "quildot-pic: palette: "},
    };
    for (const auto& [args, message] : usage) {
        const ToolRun run = tool(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err.rfind(message, 0), 0U) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const ToolRun version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quildot-pic ", 0), 0U);
    for (const std::string sub : {"", "info", "export", "import", "palette"}) {
        const ToolRun help = sub.empty() ? tool({"--help"}) : tool({sub, "--help"});
        EXPECT_EQ(help.status, 0) << sub;
        EXPECT_NE(help.out.find("Usage: quildot-pic " + sub), std::string::npos) << help.out;
    }
}

// Several pictures into a folder: one PNG each, the same bytes as one at a time; a refused one
// is named and the others are written.
TEST_F(Tool, ExportsAFolderOfPicturesSideBySide) {
    std::vector<std::string> args{"export"};
    for (int i = 0; i < 24; ++i) {
        const std::string name = "P" + std::to_string(i) + ".PIC";
        writeBytes(name, picture(1 + i, 30 - i, [i](int x, int y) { return (x * y + i) % 256; }));
        args.push_back(name);
    }
    writeBytes("BAD.PIC", picture(0, 3, [](int, int) { return 0; }));
    args.insert(args.end(), {"BAD.PIC", "-o", "out/", "--scale", "3"});
    fs::create_directory("out");
    const ToolRun run = tool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("quildot-pic: BAD.PIC: not exported: a stored width of 0", 0), 0U)
        << run.err;
    EXPECT_EQ(entries("out").size(), 24U);
    for (int i = 0; i < 24; ++i) {
        const std::string name = "P" + std::to_string(i);
        ASSERT_EQ(tool({"export", name + ".PIC", "-o", "one.png", "--scale", "3"}).status, 0);
        EXPECT_EQ(readBytes("out/" + name + ".png"), readBytes("one.png")) << name;
    }
}

TEST_F(Tool, SheetPutsEachPictureInACellOfTheLargest) {
    writeBytes("A", picture(2, 2, [](int, int) { return 1; }));
    writeBytes("B", picture(3, 1, [](int, int) { return 2; }));
    writeBytes("C", picture(1, 3, [](int, int) { return 3; }));
    const ToolRun run = tool({"export", "A", "B", "C", "-o", "sheet.png", "--sheet", "2",
                              "--padding", "1", "--scale", "2", "--transparent", "9"});
    ASSERT_EQ(run.status, 0) << run.err;
    const ReadPng png = readPng("sheet.png");
    ASSERT_EQ(png.width, 13); // two cells of 3 x 3 at x2 and one pixel between
    ASSERT_EQ(png.height, 13);
    const auto at = [&](int x, int y) {
        return png.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    };
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(3, 3), 1);
    EXPECT_EQ(at(4, 0), 9); // right of A
    EXPECT_EQ(at(6, 0), 9); // padding
    EXPECT_EQ(at(7, 0), 2);
    EXPECT_EQ(at(12, 1), 2);
    EXPECT_EQ(at(12, 2), 9); // below B
    EXPECT_EQ(at(0, 7), 3);
    EXPECT_EQ(at(1, 12), 3);
    EXPECT_EQ(at(2, 7), 9); // right of C
    EXPECT_EQ(at(7, 7), 9); // the empty fourth cell
}

// Icons: the picture centred on a square canvas at the largest scale that fits, or the one given.
TEST_F(Tool, CanvasCentresThePicture) {
    writeBytes("ICON", picture(10, 10, [](int, int) { return 4; }));
    ASSERT_EQ(
        tool({"export", "ICON", "-o", "icon.png", "--canvas", "32", "--transparent", "0"}).status,
        0);
    const ReadPng png = readPng("icon.png");
    ASSERT_EQ(png.width, 32);
    ASSERT_EQ(png.height, 32);
    EXPECT_EQ(png.rows[0][0], 0);
    EXPECT_EQ(png.rows[1][0], 0);
    EXPECT_EQ(png.rows[1][1], 4); // 30 x 30 at scale 3, one pixel in
    EXPECT_EQ(png.rows[30][30], 4);
    EXPECT_EQ(png.rows[31][31], 0);
    const ToolRun tooBig =
        tool({"export", "ICON", "-o", "icon16.png", "--canvas", "16", "--scale", "2"});
    EXPECT_EQ(tooBig.status, 1);
    EXPECT_EQ(tooBig.err, "quildot-pic: ICON: the image is 20 x 20 pixels, larger than the 16 x "
                          "16 canvas\n");
    EXPECT_FALSE(fs::exists("icon16.png"));
}

TEST_F(Tool, PaletteForOtherTools) {
    const std::vector<int> colours = paletteBytes();
    const ToolRun act = tool({"palette", "-f", "act"});
    ASSERT_EQ(act.status, 0);
    std::vector<int> actBytes;
    for (const char c : act.out)
        actBytes.push_back(static_cast<unsigned char>(c));
    EXPECT_EQ(actBytes, colours);

    const ToolRun gpl = tool({"palette", "-f", "gpl"});
    EXPECT_EQ(gpl.out.rfind("GIMP Palette\nName: QUILDOT\nColumns: 16\n#\n  0   0   0\tcolour 0\n"
                            "  0   0 170\tcolour 1\n",
                            0),
              0U);
    EXPECT_EQ(std::count(gpl.out.begin(), gpl.out.end(), '\n'), 4 + 256);
    const ToolRun hex = tool({"palette", "-f", "hex"});
    EXPECT_EQ(hex.out.substr(0, 21), "000000\n0000aa\n00aa00\n");
    EXPECT_EQ(hex.out.size(), 256U * 7);
    const ToolRun pal = tool({"palette", "-f", "pal"});
    EXPECT_EQ(pal.out.rfind("JASC-PAL\r\n0100\r\n256\r\n0 0 0\r\n0 0 170\r\n", 0), 0U);

    ASSERT_EQ(tool({"palette", "-f", "png", "-o", "swatch.png"}).status, 0);
    const ReadPng png = readPng("swatch.png");
    ASSERT_EQ(png.rows.size(), 16U);
    EXPECT_EQ(png.palette, colours);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(png.rows[static_cast<std::size_t>(i / 16)][static_cast<std::size_t>(i % 16)], i);
    }
}

TEST_F(Tool, PpmAndPamForPipelines) {
    writeBytes("PIC", picture(2, 1, [](int x, int) { return x == 0 ? 15 : 4; }));
    const ToolRun ppm = tool({"export", "PIC", "-o", "-", "--format", "ppm"});
    ASSERT_EQ(ppm.status, 0);
    EXPECT_EQ(ppm.out, bytesOf("P6\n2 1\n255\n\xff\xff\xff\xaa\x00\x00"));
    const ToolRun pam = tool({"export", "PIC", "-o", "-", "--format", "pam", "--transparent", "4"});
    EXPECT_EQ(pam.out, bytesOf("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE "
                               "RGB_ALPHA\nENDHDR\n\xff\xff\xff\xff\xaa\x00\x00\x00"));
    ASSERT_EQ(tool({"export", "PIC", "-o", "pic.ppm"}).status, 0);
    EXPECT_EQ(readText("pic.ppm"), ppm.out);
}

} // namespace
} // namespace quildot::testing
