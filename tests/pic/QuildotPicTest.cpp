// quildot-pic, the real binary, in a fresh working directory; its PNGs read back by an
// independent reader (tests/pic/png_reader.py).
#include "picture/ColourMatch.h"
#include "picture/ImportedPicture.h"
#include "picture/PictureCodec.h"
#include "screen/Screen.h"
#include "support/PictureLoadCheck.h"
#include "support/RunningSession.h"
#include "support/ScratchDirectory.h"

#include <algorithm>
#include <csignal>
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

// Runs the quildot-pic binary as a child process and checks its exit status, its two output
// streams and the files it leaves. A test writes its input by relative name into the fixture's
// scratch folder and calls tool(), which goes through runProgram and startProgram; readPng runs
// the Python reader the same way and parses what it prints. Children inherit this process's
// working folder and this `environ`, so a variable a test sets reaches the tool and has to be
// unset at the end. Two tests leave the binary out and call the colour matching and the import
// directly.
extern char** environ;

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;

// One finished run. The status stays -1 when the program could not be started or was ended by a
// signal, which no exit status can be mistaken for.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Takes the bytes as they are, zero bytes included, so binary output can be compared as a string.
std::string readText(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = readBytes(file);
    return {bytes.begin(), bytes.end()};
}

// Starts a program with these arguments: its process id, or -1.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const posix_spawn_file_actions_t* actions) {
    // The pointers in argv point into these strings, so the vector is filled completely before the
    // first pointer is taken.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error and takes `program` as a path, without a search on PATH.
    // `environ` is read at this moment, so earlier setenv calls count.
    return posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), environ) == 0 ? pid
                                                                                           : -1;
}

// Runs a program with standard output and standard error into files that are removed again.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    // The process id in the names keeps test processes that run side by side apart. The files lie
    // outside the working folder, so entries(".") does not list them among what the tool left.
    const fs::path out =
        fs::temp_directory_path() / ("quildot-pic-out-" + std::to_string(getpid()));
    const fs::path err =
        fs::temp_directory_path() / ("quildot-pic-err-" + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads standard input meets its end at once instead of waiting for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files and not pipes: the child can write any amount while this process just waits for it,
    // where a full pipe would stop both.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = startProgram(program, args, &actions);
    ToolRun run;
    if (pid > 0) {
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

// Relative names in `args` are looked up in the working folder the child inherits, the same one
// the tests write into.
ToolRun tool(const std::vector<std::string>& args) {
    return runProgram(QUILDOT_PIC_BINARY, args);
}

// What the independent reader found in a PNG.
struct ReadPng {
    int width = 0;
    int height = 0;
    // In the order of the file.
    std::vector<std::string> chunks;
    std::vector<int> palette; // r, g, b, r, g, b...
    // One value for each entry the tRNS chunk holds, which may be fewer than the palette has.
    std::vector<int> alpha;
    // By row first: rows[y][x].
    std::vector<std::vector<int>> rows;
    // What the reader wrote to standard error; empty when the file was read without complaint.
    std::string error;
};

// The first word of each output line says what the line holds, as in "size 24 16" or "row 0 0 1
// 1". If the reader fails, the sizes stay 0 and the rows empty, so a test has to check the error
// or the size before it looks at a pixel.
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
            // Reads numbers until the line ends or a word is not a number.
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
    // The grid is indexed column first, [x][y], the other way round than the rows of a PNG. Cells
    // the loops do not reach stay 0, and a width or height of 0 or less reaches none, so a picture
    // of -3 x 4 is just its odd size.
    CellGrid cells{};
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            // Values outside 0...255 are kept as they are: the tests on odd files need 300, 256
            // and -1 to reach the file.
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
    // Encodes into memory that libspng allocates, so no stream has to be set up.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_FMT_PNG takes the pixels in the layout the header declares, here 4 bytes each, so
    // `rgba` must hold exactly width * height * 4 bytes. A failed ASSERT leaves only this
    // function; the calling test goes on.
    ASSERT_EQ(spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
              0);
    std::size_t length = 0;
    int error = 0;
    // The buffer belongs to the caller from here on and is released with free, apart from the
    // context.
    auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
    writeBytes(file, {buffer, buffer + length});
    std::free(buffer);
    spng_ctx_free(ctx);
}

// The default palette flattened to red, green, blue for each entry in turn, the form readPng gives
// a palette in and the order of an .act file.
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
    // N counts the literal's closing zero, which is left off. Built from a plain char pointer the
    // string would stop at the first zero byte, and "\xaa\x00\x00" would come out one byte long.
    return {literal, N - 1};
}

// Names without their folder, hidden ones included, so a temporary left behind shows up. A set
// compares equal whatever order the directory gives.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The fixture of the tests that run the binary. Each test gets a fresh instance, so no test sees
// another's files.
class Tool : public ::testing::Test {
protected:
    // Removes what the test made when it goes; relative names in the tests mean files in this
    // folder.
    ScratchDirectory dir_;
};

// Every palette index, and the sizes at the limits, go to PNG and back to the same bytes.
TEST_F(Tool, PicturesGoToPngAndBackToTheSameBytes) {
    // The fixed seed gives the same pictures on each run, so a failure can be repeated. The
    // numbers come straight from the generator with % because the results of a library
    // distribution may differ between implementations.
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
        // PIC, pic.png and BACK are replaced in each round, so this also goes through writing over
        // an older output.
        ASSERT_EQ(tool({"export", "PIC", "-o", "pic.png"}).status, 0);
        const ToolRun back = tool({"import", "pic.png", "-o", "BACK"});
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(readBytes("BACK"), bytes);
    }
}

// The PNG holds the picture's colour numbers, scaled, with the palette as the window shows it.
TEST_F(Tool, ExportedPngReadsBackAsThePictureAndThePalette) {
    // Cell (2, 1) holds 300, which a PNG index cannot: it has to come out as 300 % 256 = 44. The
    // other cells are 0, 1, 2 in the first row and 40, 41 in the second, so swapped axes would
    // show.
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
        // Making colour 1 transparent needs alpha values only up to that entry: 255 for colour 0
        // and 0 for colour 1. Entries past the end of tRNS are opaque by the PNG standard.
        std::vector<int> alpha(2, 255);
        alpha[1] = 0;
        EXPECT_EQ(png.alpha, alpha);
        ASSERT_EQ(png.rows.size(), static_cast<std::size_t>(2 * scale));
        for (int y = 0; y < 2 * scale; ++y) {
            for (int x = 0; x < 3 * scale; ++x) {
                // Each cell becomes a block of scale x scale pixels. At scale 8 the pixel (17, 9)
                // lies in cell (17 / 8, 9 / 8) = (2, 1), the one with 300.
                const int cx = x / scale;
                const int cy = y / scale;
                const int expected = cx == 2 && cy == 1 ? 300 % 256 : 40 * cy + cx;
                ASSERT_EQ(png.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                          expected)
                    << x << "," << y;
            }
        }
    }
    // This is the file of the last round, at scale 8. The exact list also says that no other
    // chunk, such as a text or a time, is written.
    EXPECT_EQ(readPng("pic.png").chunks,
              (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
}

// A truecolour PNG with one colour that is not in the palette is refused, naming the pixel;
// with --nearest that pixel takes the nearest colour. Transparent pixels take --transparent.
TEST_F(Tool, OffPaletteColourIsRefusedOrTakesTheNearest) {
    // Four bytes a pixel, row by row in a width of 3, so pixel (x, y) starts at 4 * (y * 3 + x): 4
    // * 4 for (1, 1) and 4 * 5 for (2, 1), whose alpha is the byte at + 3.
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 6; ++i)
        rgba.insert(rgba.end(), {170, 0, 0, 255}); // colour 4
    rgba[4 * 4 + 0] = 250;                         // pixel (1, 1)
    rgba[4 * 4 + 1] = 10;
    rgba[4 * 4 + 2] = 10;
    rgba[4 * 5 + 3] = 0; // pixel (2, 1) transparent
    writeRgbaPng("red.png", 3, 2, rgba);

    // The pixel is named in hex, (250, 10, 10) as #fa0a0a, and the line ends with the option that
    // would take the image.
    const ToolRun refused = tool({"import", "red.png", "-o", "RED"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quildot-pic: red.png: pixel (1, 1) has the colour #fa0a0a, which is "
                           "not in the palette; 1 pixel has no exact match (--nearest takes the "
                           "nearest colour)\n");
    EXPECT_FALSE(fs::exists("RED"));

    // The same image with both options: RED must not exist before this run, which the check above
    // has shown.
    const ToolRun nearest =
        tool({"import", "red.png", "-o", "RED", "--nearest", "--transparent", "7"});
    ASSERT_EQ(nearest.status, 0) << nearest.err;
    const DecodedPicture red = decodePicture(readBytes("RED"));
    EXPECT_EQ(red.outcome, LoadOutcome::Normal);
    EXPECT_EQ(red.cells[0][0], 4);
    EXPECT_EQ(red.cells[1][1], 40); // (255, 0, 0), the brightest red
    // The transparent pixel still carries (170, 0, 0), an exact match for colour 4. It becomes 7
    // all the same, so alpha is looked at before the colour.
    EXPECT_EQ(red.cells[2][1], 7);
}

// Black stands in the palette several times, so an exact match alone does not fix a number. Taking
// the lowest makes the result definite, and an index that already fits is kept so that an exported
// picture comes back unchanged.
TEST(ColourMatch, TakesTheLowestNumberOfARepeatedColour) {
    EXPECT_EQ(exactColour({0, 0, 0}), 0); // also 16 and 248...255
    EXPECT_EQ(exactColour({255, 255, 255}), 15);
    // A colour the palette lacks has no exact match, and the caller decides what to do;
    // nearestColour gives a number in the same situation.
    EXPECT_EQ(exactColour({1, 2, 3}), std::nullopt);
    EXPECT_EQ(nearestColour({1, 1, 1}), 0);
    EXPECT_EQ(nearestColour({250, 250, 250}), 15);
    // An indexed image keeps an index whose entry is the palette's colour of that index.
    const std::vector<std::uint8_t> rgba{0, 0, 0, 255, 0, 0, 0, 255};
    // Both pixels are black. Index 250 is kept, as the palette's colour 250 is black too. Index 1
    // is black only in the image's own palette, while colour 1 here is a blue, so that pixel is
    // matched by colour and gets 0.
    const std::vector<std::uint8_t> indices{250, 1};
    // 251 entries, because the largest index used is 250.
    std::vector<Rgb8> palette(251, Rgb8{0, 0, 0});
    const ColourMatchResult result = matchColours(rgba, {}, indices, palette);
    EXPECT_EQ(result.indices, (std::vector<std::uint8_t>{250, 0}));
}

// The page and the tool share the refusal but for its last words, and a taken image is the file
// a Save of the same cells writes.
TEST(ImportedPicture, RefusesUnmatchedPixelsOrEncodesTheCells) {
    // In row order: (0, 0) is red, (1, 0) is off the palette, (0, 1) is transparent and (1, 1) is
    // off the palette again. The refusal names the first of the two and counts both.
    std::vector<std::uint8_t> rgba{170, 0, 0, 255, 1, 2, 3, 255, 9, 9, 9, 0, 1, 2, 3, 255};
    const ImportedPicture refused = pictureFromPixels(2, 2, rgba, {false, 7}, {}, {},
                                                      "the nearest colour can be chosen instead");
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(refused.refusal,
              "pixel (1, 0) has the colour #010203, which is not in the palette; 2 "
              "pixels have no exact match (the nearest colour can be chosen "
              "instead)");

    // With the nearest colour allowed (1, 2, 3) becomes black, colour 0, so cells (1, 0) and (1,
    // 1) of the expected grid can stay at their initial 0.
    const ImportedPicture taken = pictureFromPixels(2, 2, rgba, {true, 7}, {}, {}, "unused");
    EXPECT_EQ(taken.refusal, "");
    CellGrid cells{};
    cells[0][0] = 4;
    cells[0][1] = 7; // transparent
    EXPECT_EQ(taken.bytes, encodePicture(2, 2, cells));
}

// Each odd file gives its finding and status, and the editor loading the same file in process
// does what the finding says.
TEST_F(Tool, InfoNamesWhatLoadDoesWithOddFiles) {
    // The base of several cases below: a full-sized picture with every value in range, so the
    // finding comes from the one change made to a copy of it.
    const auto plain = picture(25, 25, [](int x, int y) { return (x + y) % 16; });
    auto cut = plain;
    // Ends the file partway through its cells while the stored size still says 25 x 25.
    cut.resize(40000);
    auto over = plain;
    const auto small = picture(2, 1, [](int x, int) { return x + 1; });
    // Lays a whole 2 x 1 file over the start of the larger one, as a save that does not shorten
    // the old file leaves it: a valid small picture with old bytes after it.
    std::copy(small.begin(), small.end(), over.begin());
    auto wide = picture(31, 31, [](int x, int y) { return x * y % 256; });
    // Byte 128 is the low byte of the stored width and byte 0 that of the height. The cells stay
    // those of a 31 x 31 picture, so only the size is out of range.
    wide[128] = 40;
    auto tall = wide;
    // Puts the width back to 31, so that the height is the only value above the limit in this
    // case.
    tall[128] = 31;
    tall[0] = 40;
    auto wrap = picture(20, 20, [](int, int) { return 1; });
    // The width is stored low byte first: 0xff then 0x7f is 0x7fff, or 32767.
    wrap[128] = 0xff;
    wrap[129] = 0x7f;
    struct Case {
        std::string label;
        std::vector<std::uint8_t> bytes;
        std::string kind; // the finding, as --json names it
        int status;
    };
    // The status follows from the finding: 0 for none, 1 for a file that loads with a finding, 2
    // for one that gives no picture.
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
    // Three views of the same bytes must agree: the JSON form, the text form, which has to end
    // with the same status, and the load done in this process.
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

// Holds the wording of the text form, byte for byte, with one file that has two findings at once.
TEST_F(Tool, InfoInWords) {
    // 300 is shown as 300 - 256 = 44, and the message gives both numbers.
    std::vector<std::uint8_t> bytes = picture(2, 1, [](int x, int) { return x == 0 ? 4 : 300; });
    // A 2 x 1 picture ends at byte 386, so ten more make the 396 bytes reported and the extra ones
    // start at 386.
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
    // One good export is made first and the broken PNGs are derived from it, so each differs from
    // a valid file in just one way.
    writeBytes("PIC", picture(4, 4, [](int x, int y) { return x + y; }));
    ASSERT_EQ(tool({"export", "PIC", "-o", "good.png"}).status, 0);
    std::vector<std::uint8_t> png = readBytes("good.png");
    std::vector<std::uint8_t> truncated(png.begin(),
                                        png.begin() + static_cast<long>(png.size() / 2));
    writeBytes("truncated.png", truncated);
    std::vector<std::uint8_t> corrupt = png;
    // The last 12 bytes are the IEND chunk and the 4 before them the CRC of the image data, so the
    // twentieth byte from the end still belongs to the data.
    corrupt[corrupt.size() - 20] ^= 0x55; // inside the image data: its CRC no longer fits
    writeBytes("corrupt.png", corrupt);
    // A header that claims 100,000 x 100,000 pixels, with a correct CRC and nothing after it.
    std::vector<std::uint8_t> huge{0x89, 'P', 'N',  'G',  '\r', '\n', 0x1a, '\n', 0,    0,
                                   0,    13,  'I',  'H',  'D',  'R',  0,    1,    0x86, 0xa0,
                                   0,    1,   0x86, 0xa0, 8,    6,    0,    0,    0};
    // A chunk's CRC covers its type and its data but not its length: 4 + 13 = 17 bytes, starting
    // after the 8 byte signature and the 4 byte length. With a valid CRC the refusal has to come
    // from the size and not from damage.
    const auto crc = static_cast<std::uint32_t>(crc32(0, huge.data() + 12, 17));
    huge.insert(huge.end(),
                {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                 static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
    writeBytes("huge.png", huge);
    writeBytes("EMPTY", {});
    fs::create_directory("folder");
    fs::create_directory("locked");
    // No write permission, but still readable, so that the loop below can list the folder and see
    // that nothing was left in it.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser writes into any folder it may read; the process file system refuses it too.
    const std::string locked = geteuid() == 0 ? "/proc/" : "locked/";

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message; // what standard error starts with
    };
    // The status depends on the command: info uses 2 for a file it cannot read, while import,
    // export, palette and thumbnail use 1. Messages are given only as far as they are certain; the
    // system's own words may follow.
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
        {{"thumbnail", "-s", "64", "EMPTY", "OUT.png"},
         1,
         "quildot-pic: EMPTY: no thumbnail: a stored"},
        {{"thumbnail", "-s", "64", "PIC", locked + "t.png"},
         1,
         "quildot-pic: " + locked + "t.png: "},
        // A missing output folder is the same fault, and the same status, in every form.
        {{"export", "PIC", "-o", "missing/"}, 1, "quildot-pic: missing/: no such folder"},
        {{"export", "PIC", "-o", "missing/x.png"}, 1, "quildot-pic: missing/x.png: No such file"},
        {{"export", "PIC", "PIC", "-o", "missing/x.png", "--sheet", "2"},
         1,
         "quildot-pic: missing/x.png: No such file"},
        {{"import", "good.png", "-o", "missing/OUT"}, 1, "quildot-pic: missing/OUT: No such file"},
        {{"palette", "-f", "gpl", "-o", "missing/q.gpl"}, 1, "quildot-pic: missing/q.gpl: No such"},
    };
    // Taken after all inputs are made. Each failing run has to leave exactly this set, so neither
    // a half-written output nor a temporary may stay.
    const std::set<std::string> before = entries(".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.status, c.status);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0U) << run.err;
        // Exactly one line break: one fault gives one line, whatever the input was.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(entries("."), before);
        EXPECT_TRUE(entries("locked").empty());
    }
}

// Faults in the command line itself end with status 2 and one line on standard error, before any
// file is written. PIC exists, so the export cases fail on their options and not on a missing
// input.
TEST_F(Tool, UsageErrorsHelpAndVersion) {
    writeBytes("PIC", picture(1, 1, [](int, int) { return 1; }));
    // Texts that end in a line break are the complete message, because the loop also checks that
    // there is only one such break; the others are beginnings.
    const std::vector<std::pair<std::vector<std::string>, std::string>> usage{
        {{}, "quildot-pic: a command is required: info, export"},
        {{"expor"}, "quildot-pic: 'expor' is not a command; did you mean export?\n"},
        {{"kept", "restroe"},
         "quildot-pic: kept: 'restroe' is not a command; did you mean "
         "restore?\n"},
        {{"frobnicate"}, "quildot-pic: 'frobnicate' is not a command (info, export, import, "},
        {{"export", "PIC", "-o", "x.png", "--scale", "65"}, "quildot-pic: export: --scale: "},
        {{"export", "PIC"},
         "quildot-pic: export: --output is required (see quildot-pic export "
         "--help)\n"},
        {{"export", "PIC", "PIC", "-o", "x.png"}, "quildot-pic: export: several pictures"},
        {{"export", "PIC", "-o", "x.png", "--atlas", "x.json"},
         "quildot-pic: export: --atlas is "
         "for a sheet"},
        {{"import", "x.png", "-o", "Y", "--transparent", "256"}, "quildot-pic: import: "},
        {{"import", "x.png", "-o", "Y", "--scale", "0"}, "quildot-pic: import: --scale: "},
        {{"palette", "-f", "bmp"}, "quildot-pic: palette: "},
        {{"kept", "export", "1"}, "quildot-pic: kept export: --output is required"},
        {{"completion", "tcsh"}, "quildot-pic: completion: "},
    };
    for (const auto& [args, message] : usage) {
        const ToolRun run = tool(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err.rfind(message, 0), 0U) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Nothing goes to standard output, so a pipeline reading it never takes a usage message
        // for data.
        EXPECT_EQ(run.out, "");
    }
    const ToolRun version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quildot-pic ", 0), 0U);
    // The empty name stands for the tool's own --help; every other one asks the command for its
    // help.
    for (const std::string sub :
         {"", "info", "export", "import", "palette", "kept", "completion"}) {
        const ToolRun help = sub.empty() ? tool({"--help"}) : tool({sub, "--help"});
        EXPECT_EQ(help.status, 0) << sub;
        EXPECT_NE(help.out.find("Usage: quildot-pic " + sub), std::string::npos) << help.out;
    }
}

// Several pictures into a folder: one PNG each, the same bytes as one at a time; a refused one
// is named and the others are written.
TEST_F(Tool, ExportsAFolderOfPicturesSideBySide) {
    // 24 pictures of different shapes, from 1 x 30 for i = 0 to 24 x 7 for i = 23, so results
    // swapped between pictures would differ in size as well as in content.
    std::vector<std::string> args{"export"};
    for (int i = 0; i < 24; ++i) {
        const std::string name = "P" + std::to_string(i) + ".PIC";
        writeBytes(name, picture(1 + i, 30 - i, [i](int x, int y) { return (x * y + i) % 256; }));
        args.push_back(name);
    }
    // A stored width of 0 cannot be exported. This one picture makes the status 1 although all the
    // others are written.
    writeBytes("BAD.PIC", picture(0, 3, [](int, int) { return 0; }));
    args.insert(args.end(), {"BAD.PIC", "-o", "out/", "--scale", "3"});
    fs::create_directory("out");
    const ToolRun run = tool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("quildot-pic: BAD.PIC: not exported: a stored width of 0", 0), 0U)
        << run.err;
    EXPECT_EQ(entries("out").size(), 24U);
    // Each picture is exported again by itself and the files compared byte for byte, so the result
    // must not depend on how many pictures are handled in one run.
    for (int i = 0; i < 24; ++i) {
        const std::string name = "P" + std::to_string(i);
        ASSERT_EQ(tool({"export", name + ".PIC", "-o", "one.png", "--scale", "3"}).status, 0);
        EXPECT_EQ(readBytes("out/" + name + ".png"), readBytes("one.png")) << name;
    }
}

TEST_F(Tool, SheetPutsEachPictureInACellOfTheLargest) {
    // No picture is 3 x 3: the cell takes its width from B and its height from C.
    writeBytes("A", picture(2, 2, [](int, int) { return 1; }));
    writeBytes("B", picture(3, 1, [](int, int) { return 2; }));
    writeBytes("C", picture(1, 3, [](int, int) { return 3; }));
    const ToolRun run = tool({"export", "A", "B", "C", "-o", "sheet.png", "--sheet", "2",
                              "--padding", "1", "--scale", "2", "--transparent", "9"});
    ASSERT_EQ(run.status, 0) << run.err;
    const ReadPng png = readPng("sheet.png");
    ASSERT_EQ(png.width, 13); // two cells of 3 x 3 at x2 and one pixel between
    ASSERT_EQ(png.height, 13);
    // Takes x first, as the comments do, and turns it into the row-first order of the rows.
    const auto at = [&](int x, int y) {
        return png.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    };
    // At scale 2 A covers 4 x 4 pixels of its 6 x 6 cell, at the top left and not in the middle.
    // The second column and the second row of cells start at 6 + 1 = 7.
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
    // Pixels no picture covers get the transparent colour, in a whole unused cell just as beside
    // the pictures and in the padding.
    EXPECT_EQ(at(7, 7), 9); // the empty fourth cell
}

// Icons: the picture centred on a square canvas at the largest scale that fits, or the one given.
TEST_F(Tool, CanvasCentresThePicture) {
    // With no scale given the largest whole one is used: 32 / 10 gives 3, so the picture is 30
    // pixels wide and (32 - 30) / 2 = 1 pixel remains on each side.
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
    // A scale that is given is not reduced to fit: 10 x 2 = 20 is more than 16, so the export is
    // refused.
    const ToolRun tooBig =
        tool({"export", "ICON", "-o", "icon16.png", "--canvas", "16", "--scale", "2"});
    EXPECT_EQ(tooBig.status, 1);
    EXPECT_EQ(tooBig.err, "quildot-pic: ICON: the image is 20 x 20 pixels, larger than the 16 x "
                          "16 canvas\n");
    EXPECT_FALSE(fs::exists("icon16.png"));
}

// Each format is compared with the same palette the PNG export uses, so the forms cannot drift
// apart.
TEST_F(Tool, PaletteForOtherTools) {
    const std::vector<int> colours = paletteBytes();
    const ToolRun act = tool({"palette", "-f", "act"});
    ASSERT_EQ(act.status, 0);
    std::vector<int> actBytes;
    // Through unsigned char, because plain char may be signed and a byte such as 0xaa would become
    // a negative number.
    for (const char c : act.out)
        actBytes.push_back(static_cast<unsigned char>(c));
    EXPECT_EQ(actBytes, colours);

    const ToolRun gpl = tool({"palette", "-f", "gpl"});
    EXPECT_EQ(gpl.out.rfind("GIMP Palette\nName: QUILDOT\nColumns: 16\n#\n  0   0   0\tcolour 0\n"
                            "  0   0 170\tcolour 1\n",
                            0),
              0U);
    // Four header lines and one line for each colour.
    EXPECT_EQ(std::count(gpl.out.begin(), gpl.out.end(), '\n'), 4 + 256);
    const ToolRun hex = tool({"palette", "-f", "hex"});
    EXPECT_EQ(hex.out.substr(0, 21), "000000\n0000aa\n00aa00\n");
    // Six hex digits and a line break for each colour make 7 bytes.
    EXPECT_EQ(hex.out.size(), 256U * 7);
    const ToolRun pal = tool({"palette", "-f", "pal"});
    EXPECT_EQ(pal.out.rfind("JASC-PAL\r\n0100\r\n256\r\n0 0 0\r\n0 0 170\r\n", 0), 0U);

    // The swatch is 16 x 16 with one pixel a colour: colour 37 is in row 37 / 16 = 2, column 37 %
    // 16 = 5.
    ASSERT_EQ(tool({"palette", "-f", "png", "-o", "swatch.png"}).status, 0);
    const ReadPng png = readPng("swatch.png");
    ASSERT_EQ(png.rows.size(), 16U);
    EXPECT_EQ(png.palette, colours);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(png.rows[static_cast<std::size_t>(i / 16)][static_cast<std::size_t>(i % 16)], i);
    }
}

TEST_F(Tool, PpmAndPamForPipelines) {
    // Colour 15 is white and colour 4 is (170, 0, 0), or aa 00 00, so the expected output contains
    // zero bytes; that is why it goes through bytesOf.
    writeBytes("PIC", picture(2, 1, [](int x, int) { return x == 0 ? 15 : 4; }));
    const ToolRun ppm = tool({"export", "PIC", "-o", "-", "--format", "ppm"});
    ASSERT_EQ(ppm.status, 0);
    EXPECT_EQ(ppm.out, bytesOf("P6\n2 1\n255\n\xff\xff\xff\xaa\x00\x00"));
    // The transparent colour keeps its red, green and blue and only its alpha is 0; the other
    // pixel has alpha 255.
    const ToolRun pam = tool({"export", "PIC", "-o", "-", "--format", "pam", "--transparent", "4"});
    EXPECT_EQ(pam.out, bytesOf("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE "
                               "RGB_ALPHA\nENDHDR\n\xff\xff\xff\xff\xaa\x00\x00\x00"));
    // Without --format the ending of the output name decides, and the file has the same bytes as
    // the pipe.
    ASSERT_EQ(tool({"export", "PIC", "-o", "pic.ppm"}).status, 0);
    EXPECT_EQ(readText("pic.ppm"), ppm.out);
}

// Names that are not regular files are refused before they are read or replaced: a device is
// never read to its end, a FIFO never waited on, and /dev/null stays a device.
TEST_F(Tool, DevicesAndFifosAreRefused) {
    writeBytes("PIC", picture(2, 2, [](int, int) { return 1; }));
    // Nothing ever opens the other end, so a tool that opened this FIFO in the ordinary way would
    // block, and this test with it.
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    // A link to a device has to be judged by what it leads to, though the message keeps the name
    // as it was typed.
    fs::create_symlink("/dev/zero", "zero-link");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Inputs and outputs both appear, for several commands, since each has to look at the kind of
    // file before it opens or replaces it.
    const std::vector<Case> cases{
        {{"info", "/dev/zero"}, 2, "quildot-pic: /dev/zero: is a character device, not a file"},
        {{"info", "zero-link"}, 2, "quildot-pic: zero-link: is a character device, not a file"},
        {{"info", "fifo"}, 2, "quildot-pic: fifo: is a FIFO, not a file (- reads standard input)"},
        {{"export", "/dev/zero", "-o", "x.png"}, 1, "quildot-pic: /dev/zero: is a character"},
        {{"export", "fifo", "-o", "x.png"}, 1, "quildot-pic: fifo: is a FIFO"},
        {{"import", "/dev/zero", "-o", "OUT"}, 1, "quildot-pic: /dev/zero: is a character"},
        {{"timelapse", "/dev/zero", "-o", "t.gif"}, 1, "quildot-pic: /dev/zero: is a character"},
        {{"timelapse", "fifo", "-o", "t.gif"}, 1, "quildot-pic: fifo: is a FIFO"},
        {{"export", "PIC", "-o", "/dev/null"}, 1, "quildot-pic: /dev/null: is a character device"},
        {{"export", "PIC", "-o", "fifo"}, 1, "quildot-pic: fifo: is a FIFO, not a file (- writes"},
        {{"export", "PIC", "-o", "/dev/stdout"}, 1, "quildot-pic: /dev/stdout: is a link to a "},
        {{"palette", "-f", "hex", "-o", "zero-link"}, 1, "quildot-pic: zero-link: is a character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0U) << run.err;
    }
    // Replacing an output puts a new file under its name; for a user who may write to /dev this
    // check shows that the device itself is still there.
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // Only the three names made above: no x.png, OUT or t.gif and no temporary from any of the
    // refused runs.
    EXPECT_EQ(entries("."), (std::set<std::string>{"PIC", "fifo", "zero-link"}));
}

// A replaced output takes the permissions of the file it replaces, never set-user-ID or
// set-group-ID, and a symbolic link is replaced by the file, its target left as it was.
TEST_F(Tool, ReplacedOutputsTakeNoSpecialBitsAndLeaveLinkTargetsAlone) {
    writeBytes("PIC", picture(2, 2, [](int, int) { return 1; }));
    writeBytes("target", {1, 2, 3});
    // Set with chmod because the umask would limit the mode given when the file is created. 06755
    // is set-user-ID and set-group-ID on top of 0755.
    ASSERT_EQ(::chmod("target", 06755), 0);
    fs::create_symlink("target", "link.png");
    writeBytes("old.png", {1});
    ASSERT_EQ(::chmod("old.png", 06640), 0);
    // The umask can only be read by setting it, so it is set to something and put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const char* output : {"link.png", "old.png"}) {
        ASSERT_EQ(tool({"export", "PIC", "-o", output}).status, 0) << output;
    }
    struct stat info {};
    // lstat looks at the name itself; stat would follow a link and find a regular file even if
    // nothing had been replaced.
    ASSERT_EQ(::lstat("link.png", &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // A replaced link counts as a new file: 0666 less the umask, 0644 for a umask of 022, and
    // nothing of the target's 06755.
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
    ASSERT_EQ(::lstat("old.png", &info), 0);
    // 06640 comes out as 0640: the permissions are taken over and the two special bits are
    // dropped.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(readBytes("old.png"), readBytes("link.png"));
    // Permissions and content of the target are both as they were made, so the export did not
    // write through the link.
    ASSERT_EQ(::stat("target", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 06755U);
    EXPECT_EQ(readBytes("target"), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A name with control characters cannot reach the terminal raw: errors and info's text show
// them escaped, --json as JSON escapes.
TEST_F(Tool, ControlCharactersInNamesAreEscaped) {
    // The literal is split after \x9b because a hex escape takes in every hex digit that follows,
    // and the b would become part of it.
    const std::string hostile = "a\x1b]0;owned\x07\x9b"
                                "b\n";
    writeBytes(hostile, picture(1, 1, [](int, int) { return 3; }));
    const ToolRun info = tool({"info", hostile});
    EXPECT_EQ(info.out.rfind("a\\x1b]0;owned\\x07\\x9bb\\n: 1 x 1 picture", 0), 0U) << info.out;
    const ToolRun json = tool({"info", "--json", hostile});
    EXPECT_EQ(json.out.rfind("{\"file\":\"a\\u001b]0;owned\\u0007\\ufffdb\\u000a\"", 0), 0U)
        << json.out;
    // The two bytes c2 9b are the valid UTF-8 form of the control character U+009B, so being valid
    // does not spare a character from being escaped.
    const ToolRun missing = tool({"export", "x\x1b[2J\xc2\x9b", "-o", "x.png"});
    EXPECT_EQ(missing.err, "quildot-pic: x\\x1b[2J\\x9b: No such file or directory\n");
    // A word that is no file name at all, the mistyped command, is escaped the same way.
    const ToolRun typed = tool({"\x1b[31m"});
    EXPECT_EQ(typed.err.rfind("quildot-pic: '\\x1b[31m' is not a command", 0), 0U) << typed.err;
    // Printable characters beyond ASCII are left alone: the two bytes of the é come out as they
    // went in.
    EXPECT_EQ(tool({"info", "caf\xc3\xa9"}).err, "quildot-pic: caf\xc3\xa9: No such file or "
                                                 "directory\n");
}

// An end signal while an output is being replaced removes its hidden temporary: the old file
// stays as it was and nothing else is left. The process is stopped once the temporary exists,
// so the signal comes while it is being written.
TEST_F(Tool, EndSignalMidWriteLeavesNoTemporary) {
    // The output is made large so that writing it takes long enough to be seen: 400 pictures in 20
    // columns at 30 x 8 = 240 pixels each give 4800 x 4800 pixels, about 69 MB as PPM.
    std::vector<std::string> args{"export"};
    for (int i = 0; i < 400; ++i) {
        const std::string name = "P" + std::to_string(i);
        writeBytes(name, picture(30, 30, [i](int x, int y) { return (x + y + i) % 256; }));
        args.push_back(name);
    }
    args.insert(args.end(), {"-o", "big.ppm", "--sheet", "20", "--scale", "8"});
    for (const int signal : {SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(signal);
        writeBytes("big.ppm", {7});
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            const pid_t pid = startProgram(QUILDOT_PIC_BINARY, args, nullptr);
            ASSERT_GT(pid, 0);
            // The temporary lies beside the output, under its name with a dot before and a further
            // part after it.
            const auto temporaryExists = [] {
                for (const std::string& name : entries(".")) {
                    if (name.starts_with(".big.ppm.")) return true;
                }
                return false;
            };
            int status = 0;
            // waitpid gives 0 while the process runs, so the loop also ends when the export
            // finishes before its temporary is seen.
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (temporaryExists()) {
                    ::kill(pid, SIGSTOP);
                    // Looked at again now that the stop has been sent, as the temporary may have
                    // taken the output's name since the first look. The signal sent next is acted
                    // on only once SIGCONT lets the process run.
                    caught = temporaryExists();
                    ::kill(pid, signal);
                    ::kill(pid, SIGCONT);
                    waitpid(pid, &status, 0);
                    break;
                }
            }
            if (caught) {
                // The process must be ended by the signal itself and not by an exit status, so
                // that a shell or a parent can tell it was interrupted.
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            }
        }
        ASSERT_TRUE(caught) << "the temporary was never seen while it was written";
        EXPECT_EQ(readBytes("big.ppm"), std::vector<std::uint8_t>{7});
        for (const std::string& name : entries("."))
            EXPECT_FALSE(name.starts_with(".big.ppm.")) << name;
    }
}

// A sheet past the limit is refused before anything is allocated, with every option in range.
TEST_F(Tool, SheetPastTheLimitIsRefused) {
    std::vector<std::string> args{"export", "BIG"};
    // One 31 x 31 picture sets the size of every cell, so 360 tiny ones are enough to ask for a
    // huge sheet.
    writeBytes("BIG", picture(31, 31, [](int, int) { return 1; }));
    writeBytes("DOT", picture(1, 1, [](int, int) { return 2; }));
    for (int i = 0; i < 360; ++i)
        args.push_back("DOT");
    // 361 pictures in 361 columns make one row of cells 31 * 64 = 1984 pixels wide: 361 * 1984 +
    // 360 * 1024 = 1084864. Times 1984 that is 2152370176 pixels, more than a signed 32-bit number
    // holds, so a product formed in 32 bits would not compare rightly with the limit.
    args.insert(args.end(),
                {"-o", "sheet.png", "--sheet", "361", "--padding", "1024", "--scale", "64"});
    const ToolRun run = tool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quildot-pic: sheet.png: the sheet would be 1084864 x 1984 pixels, more "
                       "than the 268435456 a sheet may have (fewer columns, less padding or a "
                       "smaller --scale)\n");
    EXPECT_FALSE(fs::exists("sheet.png"));
}

// The atlas names each picture's frame in the sheet, as placed (a canvas moves them all), in
// the JSON hash layout; the same picture twice is two frames.
TEST_F(Tool, AtlasGivesEachFrameOfTheSheet) {
    // A is 2 x 2 and B is 3 x 1, so their frames differ in both directions and neither fills its
    // cell.
    writeBytes("A", picture(2, 2, [](int, int) { return 1; }));
    writeBytes("B", picture(3, 1, [](int, int) { return 2; }));
    // The first run has to fail since out/ does not exist yet; the folder is made only after it,
    // and the same command then works.
    const ToolRun run =
        tool({"export", "A", "B", "A", "-o", "out/sheet.png", "--sheet", "2", "--padding", "1",
              "--scale", "2", "--canvas", "16", "--atlas", "sheet.json"});
    fs::create_directory("out");
    const ToolRun again =
        tool({"export", "A", "B", "A", "-o", "out/sheet.png", "--sheet", "2", "--padding", "1",
              "--scale", "2", "--canvas", "16", "--atlas", "sheet.json"});
    EXPECT_EQ(run.status, 1) << "no folder out/ yet";
    ASSERT_EQ(again.status, 0) << again.err;
    // Builds the text for one picture. The width and height come three times, as nothing is
    // trimmed and the frame, the sprite and the source all have the same size.
    const auto frame = [](const std::string& name, int x, int y, int w, int h) {
        const std::string ws = std::to_string(w);
        const std::string hs = std::to_string(h);
        return "\"" + name + "\": {\"frame\": {\"x\": " + std::to_string(x) +
               ", \"y\": " + std::to_string(y) + ", \"w\": " + ws + ", \"h\": " + hs +
               "}, \"rotated\": false, \"trimmed\": false, \"spriteSourceSize\": {\"x\": 0, "
               "\"y\": 0, \"w\": " +
               ws + ", \"h\": " + hs + "}, \"sourceSize\": {\"w\": " + ws + ", \"h\": " + hs + "}}";
    };
    // Cells of 6 x 4 with 1 between: a sheet of 13 x 9 in the middle of 16 x 16, at (1, 3).
    EXPECT_EQ(readText("sheet.json"),
              "{\"frames\": {\n  " + frame("A", 1, 3, 4, 4) + ",\n  " + frame("B", 8, 3, 6, 2) +
                  ",\n  " + frame("A#2", 1, 8, 4, 4) +
                  "\n},\n\"meta\": {\"app\": \"quildot-pic\", \"version\": \"1.0\", \"image\": "
                  "\"out/sheet.png\", \"format\": \"I8\", \"size\": {\"w\": 16, \"h\": 16}, "
                  "\"scale\": \"2\"}\n}\n");
    const ReadPng png = readPng("out/sheet.png");
    // The pixels are checked at the places the atlas gives; (4, 11) is the last pixel of the
    // second A, which starts at (1, 8) and is 4 x 4.
    EXPECT_EQ(png.rows[3][1], 1);
    EXPECT_EQ(png.rows[3][8], 2);
    EXPECT_EQ(png.rows[11][4], 1);
}

// The atlas names its sheet as seen from the atlas's own folder, where its readers look; an atlas
// on standard output names it as given.
TEST_F(Tool, AtlasNamesTheSheetFromItsOwnFolder) {
    writeBytes("A", picture(1, 1, [](int, int) { return 1; }));
    fs::create_directories("a/b");
    fs::create_directory("c");
    // For the cases with an absolute path: the name in the atlas has to come out relative there
    // too.
    const std::string here = fs::current_path().string();
    // The two names as given on the command line and the name the atlas has to hold. From c/ the
    // sheet a/b/s.png is ../a/b/s.png, and "./a/../s.png" is first reduced to s.png, which from
    // a/b/ is ../../s.png.
    const struct {
        std::string sheet, atlas, image;
    } cases[] = {
        {"a/s.png", "s.json", "a/s.png"},
        {"a/s.png", "a/s.json", "s.png"},
        {"a/b/s.png", "c/s.json", "../a/b/s.png"},
        {"./a/../s.png", "a/b/./s.json", "../../s.png"},
        {here + "/a/s.png", "c/s.json", "../a/s.png"},
        {"a/s.png", here + "/a/b/s.json", "../s.png"},
        {"a/s.png", "-", "a/s.png"},
    };
    for (const auto& c : cases) {
        const ToolRun run =
            tool({"export", "A", "-o", c.sheet, "--sheet", "1", "--atlas", c.atlas});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string atlas = c.atlas == "-" ? run.out : readText(c.atlas);
        // The search text includes the closing quote and the comma, so a longer name that merely
        // starts like this one does not pass.
        EXPECT_NE(atlas.find("\"image\": \"" + c.image + "\","), std::string::npos)
            << c.sheet << " " << c.atlas << ": " << atlas;
    }
}

// One's own upscaled export comes back with --scale N or --scale auto; without, the refusal
// says what would take it back; a scale it is not is refused with the block that shows it.
TEST_F(Tool, ImportTakesBackAWholeNumberUpscale) {
    // A random picture has neighbouring cells of different colours, so its upscale is exact at the
    // scale it was made with and not by chance at a multiple of it.
    std::mt19937 random(3);
    const auto bytes = picture(30, 20, [&](int, int) { return static_cast<int>(random() % 256); });
    writeBytes("PIC", bytes);
    ASSERT_EQ(tool({"export", "PIC", "-o", "x8.png", "--scale", "8"}).status, 0);
    ASSERT_EQ(tool({"export", "PIC", "-o", "x2.png", "--scale", "2"}).status, 0);
    // 240 x 160 is above 30 cells, so without --scale it is refused, but the message works out the
    // scale: 240 / 8 = 30 and 160 / 8 = 20.
    const ToolRun plain = tool({"import", "x8.png", "-o", "OUT"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, "quildot-pic: x8.png: the image is 240 x 160 pixels; a picture is 1 to "
                         "30 cells in each direction; it is an exact x8 upscale of a 30 x 20 "
                         "picture (--scale 8 or --scale auto takes it back)\n");
    // Given by number for one file and found by the tool for both, so auto has to tell x8 from x2.
    for (const std::vector<std::string>& how : {std::vector<std::string>{"x8.png", "--scale", "8"},
                                                {"x8.png", "--scale", "auto"},
                                                {"x2.png", "--scale", "auto"}}) {
        SCOPED_TRACE(how[0] + " " + how[2]);
        std::vector<std::string> args{"import", how[0], "-o", "OUT", how[1], how[2]};
        const ToolRun run = tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readBytes("OUT"), bytes);
    }
    // 240 divides by 3 but 160 does not, so the size alone rules this scale out.
    const ToolRun wrong = tool({"import", "x8.png", "-o", "NOT", "--scale", "3"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "quildot-pic: x8.png: the image is 240 x 160 pixels, which is no whole "
                         "number of 3 x 3 blocks (--scale 3)\n");
    // Here the size fits: 60 x 40 is 15 x 10 blocks of 4 x 4. Each block mixes four cells, though,
    // so the pixels give it away. Only the beginning is compared, up to where the message gives
    // the block's position.
    const ToolRun coarse = tool({"import", "x2.png", "-o", "NOT", "--scale", "4"});
    EXPECT_EQ(coarse.err.rfind("quildot-pic: x2.png: the image is no exact x4 upscale: the 4 x 4 "
                               "block at (",
                               0),
              0U)
        << coarse.err;
    EXPECT_FALSE(fs::exists("NOT"));
}

// The editor's kept copies got back: 100 made in one time zone and one more in a zone 26 hours
// behind it (a copy named by the local time would sort first and go at once); the newest
// survives, is listed first and is restored under the first free KEPT name; any copy exports.
TEST_F(Tool, KeptCopiesAreListedRestoredAndExported) {
    // Not created here: the editor makes the state folder itself, with the permissions the tool
    // later asks for.
    const fs::path state = dir_.path() / "state";
    const fs::path work = dir_.path() / "work";
    fs::create_directory(work);
    // One editor session in the work folder, with the given keys and time zone, and all sessions
    // sharing one state folder.
    const auto edit = [&](const std::string& keys, const char* zone) {
        RunningSession::Options options;
        options.environment = {
            {"XDG_STATE_HOME", state.string()}, {"QUILDOT_KEEP", ""}, {"TZ", zone}};
        RunningSession session(keys, work, options);
        EXPECT_EQ(session.waitFor(std::chrono::seconds(20)), 0);
    };
    std::string keys = "x\r";
    for (int i = 0; i < 100; ++i)
        keys += "MN"; // each M paints cell (1, 0), each N keeps the picture
    edit(keys + "Q", "Pacific/Kiritimati");
    // Etc/GMT+12 is 12 hours behind UTC, as the sign in these names is reversed, and Kiritimati is
    // 14 ahead, which makes the 26 hours.
    edit("x\rMMQ", "Etc/GMT+12"); // (1, 0) and (2, 0), kept at the end
    // 101 copies were made and 100 are left, so the oldest one went when the last was kept.
    EXPECT_EQ(entries(state / "quildot/kept").size(), 100U);

    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    // tool() passes on this process's environment, so the state folder and the zone set just above
    // reach the command, and the listed times end in UTC whatever the machine's zone is.
    const ToolRun list = tool({"kept"});
    EXPECT_EQ(list.status, 0) << list.err;
    std::istringstream lines(list.out);
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);)
        listed.push_back(line);
    // The heading and 100 copies, so line n of `listed` is the copy with the number n.
    ASSERT_EQ(listed.size(), 101U) << list.out;
    EXPECT_EQ(listed[0],
              "kept copies in " + (state / "quildot/kept").string() + "/, newest first:");
    // The number is right-aligned to five places, which is why 100 below has two spaces before it
    // and 1 has four; the 20 starts the year.
    EXPECT_TRUE(listed[1].starts_with("    1  20")) << listed[1];
    EXPECT_TRUE(listed[1].ends_with(" UTC  25 x 25, 2 colours  the end (Q, end of input, window "
                                    "closed or a signal)"))
        << listed[1];
    EXPECT_TRUE(listed[2].ends_with("  25 x 25, 2 colours  N, a new picture")) << listed[2];
    EXPECT_TRUE(listed[100].starts_with("  100  ")) << listed[100];

    // What the second session painted; the grids are indexed [x][y], so these are the cells (1, 0)
    // and (2, 0).
    CellGrid last{};
    last[1][0] = 15;
    last[2][0] = 15;
    // What each N of the first session kept: one painted cell.
    CellGrid painted{};
    painted[1][0] = 15;
    writeBytes("kept001", {1}); // Load would find it as KEPT001
    const ToolRun restored = tool({"kept", "restore"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(restored.out.ends_with("L and this name load it:\nKEPT002\n")) << restored.out;
    // The picture with two cells is the one from the last session, so number 1 is the newest by
    // real time and not by the local clock.
    EXPECT_EQ(readBytes("KEPT002"), encodePicture(25, 25, last));
    // Restoring does not use a copy up or renumber the others: 2 is still the second newest, and
    // it goes to KEPT003 now that KEPT002 is taken.
    const ToolRun second = tool({"kept", "restore", "2"});
    EXPECT_TRUE(second.out.ends_with("\nKEPT003\n")) << second.out;
    EXPECT_EQ(readBytes("KEPT003"), encodePicture(25, 25, painted));
    EXPECT_EQ(readBytes("kept001"), std::vector<std::uint8_t>{1});

    ASSERT_EQ(tool({"kept", "export", "1", "-o", "last.png", "--scale", "2"}).status, 0);
    const ReadPng png = readPng("last.png");
    // 25 cells at scale 2. Cell (1, 0) covers x 2 and 3, cell (2, 0) covers 4 and 5, both in rows
    // 0 and 1, so x = 6 is the first unpainted pixel after them.
    ASSERT_EQ(png.width, 50);
    EXPECT_EQ(png.rows[0][2], 15);
    EXPECT_EQ(png.rows[1][5], 15);
    EXPECT_EQ(png.rows[0][6], 0);

    // One past the last number: the message gives the count and says which end is the newest.
    const ToolRun none = tool({"kept", "restore", "101"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "quildot-pic: kept: there is no copy 101 (100 copies are kept, 1 the "
                        "newest)\n");
    // A folder others may write to is not the user's own: its copies are not offered.
    fs::permissions(state / "quildot/kept", fs::perms::others_write, fs::perm_options::add);
    // The whole list is refused, not just a single copy, and the message names the folder.
    const ToolRun open = tool({"kept"});
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.err, "quildot-pic: kept: " + (state / "quildot/kept").string() +
                            " may be written by others\n");
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("TZ");
}

} // namespace
} // namespace quildot::testing
