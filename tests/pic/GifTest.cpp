// quildot-pic timelapse and GIF export, the real binary, the GIFs read back by an independent
// reader (tests/pic/gif_reader.py, Pillow); the screens compared with the editor's own, run in
// process on the same keys.
#include "picture/ColourMatch.h"
#include "picture/PictureCodec.h"
#include "recording/RecordingWriter.h"
#include "support/EditorHarness.h"
#include "support/GoldenImage.h"
#include "support/Session.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string err;
};

// Runs a shell command line in `dir` with standard error captured.
Outcome shell(const TempDir& dir, const std::string& command) {
    const std::string line = "cd '" + dir.path().string() + "' && " + command + " 2>.err";
    const int status = std::system(line.c_str());
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read(".err")};
    fs::remove(dir.path() / ".err");
    return outcome;
}

Outcome pic(const TempDir& dir, const std::string& arguments) {
    return shell(dir, QUILDOT_PIC_BINARY " " + arguments);
}

struct Frame {
    int duration = 0;
    int disposal = 0;
    int transparency = -1;
    int box[4] = {};
    std::vector<std::uint8_t> pixels; // the whole picture as the frame leaves it
};

struct Gif {
    int width = 0;
    int height = 0;
    std::string loop;
    std::vector<int> palette;
    std::vector<Frame> frames;
};

// The lowest colour number of the same colour as `colour`: what a GIF's pixel is read back as,
// since the GIF numbers the editor's colours in its own order.
std::uint8_t sameColour(int colour) {
    return exactColour(paletteRgb8()[static_cast<std::size_t>(colour & 0xFF)]).value_or(0);
}

// A GIF as the independent reader finds it, each pixel (and each frame's transparent colour)
// as sameColour of its colour in the GIF's table.
Gif readGif(const TempDir& dir, const std::string& name) {
    const std::string out = (dir.path() / ".gif-read").string();
    const Outcome read =
        shell(dir, std::string("/usr/bin/python3 ") + QUILDOT_GIF_READER + " " + name + " >" + out);
    EXPECT_EQ(read.status, 0) << read.err;
    std::istringstream lines(dir.read(".gif-read"));
    fs::remove(out);
    Gif gif;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "size") {
            words >> gif.width >> gif.height;
        } else if (what == "loop") {
            words >> gif.loop;
        } else if (what == "palette") {
            for (int n = 0; words >> n;)
                gif.palette.push_back(n);
        } else if (what == "frame") {
            Frame frame;
            int index = 0;
            words >> index >> frame.duration >> frame.disposal >> frame.transparency >>
                frame.box[0] >> frame.box[1] >> frame.box[2] >> frame.box[3];
            gif.frames.push_back(frame);
        } else if (what == "row" && !gif.frames.empty()) {
            std::string hex;
            words >> hex;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                gif.frames.back().pixels.push_back(
                    static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
    }
    // The table holds the editor's 256 colours, in an order of its own.
    EXPECT_EQ(gif.palette.size(), 768U);
    gif.palette.resize(768);
    const auto colourOf = [&gif](int index) {
        const auto at = static_cast<std::size_t>(index) * 3;
        return exactColour(Rgb8{static_cast<std::uint8_t>(gif.palette[at]),
                                static_cast<std::uint8_t>(gif.palette[at + 1]),
                                static_cast<std::uint8_t>(gif.palette[at + 2])});
    };
    std::array<std::uint8_t, 256> colours{};
    for (int index = 0; index < 256; ++index) {
        EXPECT_TRUE(colourOf(index).has_value()) << "entry " << index << " is no editor colour";
        colours[static_cast<std::size_t>(index)] = colourOf(index).value_or(0);
    }
    for (Frame& frame : gif.frames) {
        for (std::uint8_t& pixel : frame.pixels)
            pixel = colours[pixel];
        if (frame.transparency >= 0 && frame.transparency < 256) {
            frame.transparency = colours[static_cast<std::size_t>(frame.transparency)];
        }
    }
    return gif;
}

ScreenPixels screenOf(const Frame& frame) {
    ScreenPixels pixels{};
    EXPECT_EQ(frame.pixels.size(), pixels.size());
    std::copy_n(frame.pixels.begin(), std::min(frame.pixels.size(), pixels.size()), pixels.begin());
    return pixels;
}

// The screen the editor leaves after these keys, run in process, each pixel as sameColour.
ScreenPixels editorScreenAfter(std::initializer_list<KeyPair> keys) {
    EditorHarness harness;
    harness.keys.type(keys);
    harness.run();
    ScreenPixels pixels = harness.pixels();
    for (std::uint8_t& pixel : pixels)
        pixel = sameColour(pixel);
    return pixels;
}

constexpr KeyPair title{'x', 45};
constexpr KeyPair paintRight{'M', 50};
constexpr KeyPair quit{'Q', 16};

// A session at a person's pace: the title key, draw mode on, two cells painted with a long pause
// between them (longer than --max-delay), Q.
const std::string paintedRecording = "quildot-recording 1\ninput terminal\noutput terminal\n"
                                     "display shown\n"
                                     "k 200 120 45\nk 400 13 28\nk 700 77 50\nk 1500 77 50\n"
                                     "k 1600 81 16\nend 1600 5\n";

TEST(Timelapse, OneFrameForEachKeyThatChangedTheScreenAtItsPace) {
    const TempDir dir;
    dir.write("s.rec", paintedRecording);
    const Outcome made = pic(dir, "timelapse s.rec -o t.gif --square");
    ASSERT_EQ(made.status, 0) << made.err;
    const Gif gif = readGif(dir, "t.gif");
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 200);
    EXPECT_EQ(gif.loop, "0"); // for ever
    // The palette is the editor's 256 colours, each once.
    std::vector<std::vector<int>> entries;
    std::vector<std::vector<int>> editors;
    for (std::size_t i = 0; i < 256; ++i) {
        entries.push_back({gif.palette[3 * i], gif.palette[3 * i + 1], gif.palette[3 * i + 2]});
        const Rgb8 rgb = paletteRgb8()[i];
        editors.push_back({rgb.red, rgb.green, rgb.blue});
    }
    std::sort(entries.begin(), entries.end());
    std::sort(editors.begin(), editors.end());
    EXPECT_EQ(entries, editors);
    // The title, the canvas, draw mode on, the first cell, the second; Q changes nothing.
    ASSERT_EQ(gif.frames.size(), 5U);
    const std::vector<int> durations{200, 200, 300, 500, 2000}; // the pause cut to 500 ms
    for (std::size_t i = 0; i < gif.frames.size(); ++i)
        EXPECT_EQ(gif.frames[i].duration, durations[i]) << "frame " << i;
    // Only the first frame covers the whole screen; the others, what changed.
    EXPECT_EQ(std::vector<int>(gif.frames[0].box, gif.frames[0].box + 4),
              (std::vector<int>{0, 0, 320, 200}));
    EXPECT_LT((gif.frames[3].box[2] - gif.frames[3].box[0]) *
                  (gif.frames[3].box[3] - gif.frames[3].box[1]),
              320 * 200 / 8);

    const ScreenPixels last = editorScreenAfter({title, keys::enter, paintRight, paintRight, quit});
    EXPECT_EQ(screenOf(gif.frames[4]), last);
    expectMatchesGolden(last, "timelapse-last");
    // Between the two painted cells: the first alone.
    EXPECT_EQ(screenOf(gif.frames[3]), editorScreenAfter({title, keys::enter, paintRight}));
    EXPECT_NE(screenOf(gif.frames[3]), last);

    // A speed is a finite number from 0.01 to 1000.
    for (const char* speed : {"nan", "inf", "0.0000001", "1001"}) {
        const Outcome refused =
            pic(dir, std::string("timelapse s.rec -o odd.gif --speed ") + speed);
        EXPECT_EQ(refused.status, 2) << speed;
        EXPECT_NE(refused.err.find("a number from 0.01 to 1000"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(dir.path() / "odd.gif")) << speed;
    }
    ASSERT_EQ(pic(dir, "timelapse s.rec -o fast.gif --speed 2 --max-delay 300").status, 0);
    const Gif fast = readGif(dir, "fast.gif");
    ASSERT_EQ(fast.frames.size(), 5U);
    const std::vector<int> halved{100, 100, 150, 300, 2000};
    for (std::size_t i = 0; i < fast.frames.size(); ++i)
        EXPECT_EQ(fast.frames[i].duration, halved[i]) << "frame " << i;
}

TEST(Timelapse, ScalesTheScreenAt4To3AsStoredOrThePictureAlone) {
    const TempDir dir;
    dir.write("s.rec", paintedRecording);
    struct Size {
        std::string options;
        int width, height;
    };
    for (const Size& size :
         {Size{"", 320, 240}, Size{"--scale 2", 640, 480}, Size{"--scale 3 --square", 960, 600},
          Size{"--picture", 25, 25}, Size{"--picture --scale 4", 100, 100}}) {
        ASSERT_EQ(pic(dir, "timelapse s.rec -o t.gif " + size.options).status, 0) << size.options;
        const Gif gif = readGif(dir, "t.gif");
        EXPECT_EQ(gif.width, size.width) << size.options;
        EXPECT_EQ(gif.height, size.height) << size.options;
    }
    // At 4:3, every fifth row of the screen is shown twice at scale 1, each row six times at 5.
    ASSERT_EQ(pic(dir, "timelapse s.rec -o t.gif").status, 0);
    const Gif stretched = readGif(dir, "t.gif");
    const ScreenPixels last = editorScreenAfter({title, keys::enter, paintRight, paintRight, quit});
    const Frame& frame = stretched.frames.back();
    for (int y = 0; y < 240; ++y) {
        const int source = (y * 5 + 4) / 6; // rows 0 1 2 3 4 4 5 6 7 8 9 9 ...
        ASSERT_TRUE(std::equal(frame.pixels.begin() + y * 320, frame.pixels.begin() + y * 320 + 320,
                               last.begin() + source * 320))
            << "row " << y;
    }
    // The picture alone: cells 1 and 2 of the top row painted in colour 15, the rest 0.
    ASSERT_EQ(pic(dir, "timelapse s.rec -o p.gif --picture").status, 0);
    const Gif picture = readGif(dir, "p.gif");
    const std::vector<std::uint8_t>& cells = picture.frames.back().pixels;
    ASSERT_EQ(cells.size(), 625U);
    EXPECT_EQ(cells[0], 0);
    EXPECT_EQ(cells[1], 15);
    EXPECT_EQ(cells[2], 15);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), 15), 2);
}

std::vector<int> durationsOf(const Gif& gif) {
    std::vector<int> durations;
    for (const Frame& frame : gif.frames)
        durations.push_back(frame.duration);
    return durations;
}

TEST(Timelapse, AStrokeAndAToolUseShowCellByCell) {
    // A stroke at its recorded pace: the press paints cell 2, the first move cell 3, the second
    // cells 4 and 5, the second of them 20 ms after the first.
    const TempDir dir;
    dir.write("s.rec", "quildot-recording 1\ninput terminal\noutput terminal\ndisplay shown\n"
                       "option pointer\nk 100 120 45\np 200 press primary 12 12\n"
                       "p 250 move primary 17 12\np 300 move primary 27 12\n"
                       "p 350 release primary 27 12\nk 500 81 16\nend 500 6\n");
    ASSERT_EQ(pic(dir, "timelapse s.rec -o s.gif --square").status, 0);
    // The title, the canvas, then the cells one by one.
    EXPECT_EQ(durationsOf(readGif(dir, "s.gif")), (std::vector<int>{100, 100, 50, 50, 20, 2000}));
    ASSERT_EQ(pic(dir, "timelapse s.rec -o p.gif --picture").status, 0);
    const Gif picture = readGif(dir, "p.gif");
    EXPECT_EQ(durationsOf(picture), (std::vector<int>{200, 50, 50, 20, 2000}));
    const std::vector<std::uint8_t>& cells = picture.frames.back().pixels;
    ASSERT_EQ(cells.size(), 625U);
    for (int x = 0; x < 25; ++x)
        EXPECT_EQ(cells[static_cast<std::size_t>(2 * 25 + x)], x >= 2 && x <= 5 ? 15 : 0) << x;
    EXPECT_EQ(std::count(cells.begin(), cells.end(), 15), 4);

    // A fill of the whole picture, 625 cells at once: shown a cell every 20 ms for a second of
    // the pause after it, then the rest.
    dir.write("f.rec", "quildot-recording 2\ninput terminal\noutput terminal\ndisplay shown\n"
                       "option pointer\nk 100 120 45\nt 150 tool fill\n"
                       "p 200 press primary 12 12\np 2500 release primary 12 12\nk 3000 81 16\n"
                       "end 3000 5\n");
    ASSERT_EQ(pic(dir, "timelapse f.rec -o f.gif --picture").status, 0);
    const Gif fill = readGif(dir, "f.gif");
    std::vector<int> paced{200};
    paced.insert(paced.end(), 50, 20);
    paced.push_back(2000);
    EXPECT_EQ(durationsOf(fill), paced);
    ASSERT_EQ(fill.frames.size(), 52U);
    EXPECT_EQ(std::count(fill.frames[1].pixels.begin(), fill.frames[1].pixels.end(), 15), 1);
    EXPECT_EQ(std::count(fill.frames[50].pixels.begin(), fill.frames[50].pixels.end(), 15), 50);
    EXPECT_EQ(std::count(fill.frames[51].pixels.begin(), fill.frames[51].pixels.end(), 15), 625);
}

TEST(Timelapse, TypedAnswersShowWithTheChangeTheyMakeUnlessEveryScreenIsAsked) {
    // C, 4, 0, Enter: the question and the answer typed change its rows alone, shown with the
    // swatch that Enter changes; with --screen each is a frame.
    const TempDir dir;
    dir.write("q.rec", "quildot-recording 1\ninput terminal\noutput terminal\ndisplay shown\n"
                       "k 100 120 45\nk 200 67 46\nk 300 52 5\nk 400 48 11\nk 500 13 28\n"
                       "k 600 81 16\nend 600 6\n");
    ASSERT_EQ(pic(dir, "timelapse q.rec -o q.gif --square").status, 0);
    const Gif merged = readGif(dir, "q.gif");
    EXPECT_EQ(durationsOf(merged), (std::vector<int>{100, 400, 2000}));
    ASSERT_EQ(pic(dir, "timelapse q.rec -o every.gif --square --screen").status, 0);
    const Gif every = readGif(dir, "every.gif");
    ASSERT_GT(every.frames.size(), 3U);
    EXPECT_EQ(every.frames[2].box[1], 160); // the question, on row 21
    EXPECT_EQ(screenOf(every.frames.back()), screenOf(merged.frames.back()));
    EXPECT_EQ(pic(dir, "timelapse q.rec -o p.gif --picture --screen").status, 2);
}

TEST(Timelapse, ThePictureAloneFollowsThePicturesSize) {
    // Cell 1 painted on the 25 x 25 picture, then G 5 by 7 and cell 1 painted again: the GIF is
    // as large as the largest picture, and beside the smaller one it shows nothing.
    const TempDir dir;
    dir.write("g.rec", "quildot-recording 1\ninput terminal\noutput terminal\ndisplay shown\n"
                       "k 100 120 45\nk 200 13 28\nk 300 77 50\nk 400 71 34\nk 500 53 6\n"
                       "k 600 13 28\nk 700 55 8\nk 800 13 28\nk 900 77 50\nk 1000 81 16\n"
                       "end 1000 10\n");
    ASSERT_EQ(pic(dir, "timelapse g.rec -o g.gif --picture").status, 0);
    const Gif gif = readGif(dir, "g.gif");
    EXPECT_EQ(gif.width, 25);
    EXPECT_EQ(gif.height, 25);
    // The empty picture, its cell, the new small one (never the size half asked), its cell.
    ASSERT_EQ(gif.frames.size(), 4U);
    const Frame& last = gif.frames.back();
    ASSERT_GE(last.transparency, 0);
    ASSERT_EQ(last.pixels.size(), 625U);
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 25; ++x) {
            const int expected = x >= 5 || y >= 7 ? last.transparency : x == 1 && y == 0 ? 15 : 0;
            EXPECT_EQ(last.pixels[static_cast<std::size_t>(y * 25 + x)], expected) << x << "," << y;
        }
    }
}

// Each use of a tool is painted as the session painted it, cell by cell: a line chosen in the
// panel, a Shift+press from the line's end, a fill with the middle button. In a recording of
// version 1 the key 2 chose no tool yet, and chooses none in its time-lapse.
TEST(Timelapse, ToolsReplayAsTheyPainted) {
    const std::string header =
        "input terminal\noutput terminal\ndisplay shown\noption pointer\nk 100 120 45\n";
    const TempDir dir;
    dir.write("tools.rec", "quildot-recording 2\n" + header +
                               "t 150 tool line\n"
                               "p 200 press primary 2 2\np 250 move primary 60 60\n"
                               "p 300 move primary 22 12\np 350 release primary 22 12\n"
                               "p 400 press primary 42 2 shift\np 450 release primary 42 2 shift\n"
                               "k 500 67 46\nk 510 51 4\nk 520 13 28\n" // colour 3
                               "p 600 press middle 100 100\np 650 release middle 100 100\n"
                               "k 700 81 16\nend 700 14\n");
    const Outcome made = pic(dir, "timelapse tools.rec -o p.gif --picture");
    ASSERT_EQ(made.status, 0) << made.err;
    const Gif picture = readGif(dir, "p.gif");
    // The picture as it shows at `time`, once the use before it has painted all its cells.
    ASSERT_GT(picture.frames.size(), 4U);
    const auto cellsAt = [&picture](int time) {
        std::size_t frame = 0;
        for (int start = 0; frame + 1 < picture.frames.size(); ++frame) {
            start += picture.frames[frame].duration;
            if (start > time) break;
        }
        std::map<std::pair<int, int>, int> cells;
        const std::vector<std::uint8_t>& pixels = picture.frames[frame].pixels;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 25; ++x)
                if (const int c = pixels[static_cast<std::size_t>(y * 25 + x)]; c != 0)
                    cells[{x, y}] = c;
        return cells;
    };
    std::map<std::pair<int, int>, int> painted{
        {{0, 0}, 15}, {{1, 1}, 15}, {{2, 1}, 15}, {{3, 2}, 15}, {{4, 2}, 15}};
    EXPECT_EQ(cellsAt(399), painted);
    painted.insert({{{5, 1}, 15}, {{6, 1}, 15}, {{7, 0}, 15}, {{8, 0}, 15}});
    EXPECT_EQ(cellsAt(599), painted) << "the Shift line starts on the line's end";
    // The black joined to (20, 20) through the sides of cells: not the pocket above the lines,
    // whose cells touch the rest only at the lines' diagonal steps.
    const std::set<std::pair<int, int>> pocket{{1, 0}, {2, 0}, {3, 0}, {4, 0},
                                               {5, 0}, {6, 0}, {3, 1}, {4, 1}};
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            if (!pocket.contains({x, y})) painted.insert({{x, y}, 3}); // where no 15 is
    EXPECT_EQ(cellsAt(5000), painted) << "the black around the lines filled with 3";

    dir.write("old.rec", "quildot-recording 1\n" + header +
                             "k 150 50 3\n" // 2, which chose nothing then
                             "p 200 press primary 2 2\np 250 move primary 22 2\n"
                             "p 300 move primary 22 22\np 350 release primary 22 22\n"
                             "k 700 81 16\nend 700 7\n");
    ASSERT_EQ(pic(dir, "timelapse old.rec -o o.gif --picture").status, 0);
    const std::vector<std::uint8_t> old = readGif(dir, "o.gif").frames.back().pixels;
    EXPECT_EQ(std::count(old.begin(), old.end(), 15), 9) << "a stroke round the corner, no line";
}

// A session drawn with every tool, its panel's choices and Shift, recorded as the program records
// it: its time-lapse ends on the picture the session left.
TEST(Timelapse, ARecordedSessionOfEveryToolEndsOnItsPicture) {
    using Action = PointerEvent::Action;
    using Button = PointerEvent::Button;
    const auto at = [](Action action, int x, int y, Button button = Button::Primary,
                       bool shift = false) {
        return PointerEvent{action, button, static_cast<std::int16_t>(5 * x + 2),
                            static_cast<std::int16_t>(5 * y + 2), shift};
    };
    const auto choose = [](EditorHarness& h, PanelChoice::Kind kind, int value) {
        h.keys.choose({kind, static_cast<std::uint8_t>(value)});
    };
    std::string text;
    EditorHarness h(EditorOptions{true, true, false});
    RecordingWriter writer(
        [&text](std::string_view bytes) {
            text += bytes;
            return true;
        },
        {true, true, true, {"pointer", "undo"}});
    h.keyboard.setTap(writer);
    h.keys.type("xc4\r");
    choose(h, PanelChoice::Kind::Tool, 2);
    h.keys.point({at(Action::Press, 1, 1), at(Action::Move, 20, 3), at(Action::Release, 9, 6)});
    h.keys.point({at(Action::Press, 2, 12, Button::Primary, true),
                  at(Action::Release, 2, 12, Button::Primary, true)});
    choose(h, PanelChoice::Kind::Tool, 3);
    choose(h, PanelChoice::Kind::FilledRectangle, 1);
    h.keys.type("c9\r");
    h.keys.point({at(Action::Press, 12, 12), at(Action::Release, 16, 18)});
    h.keys.type("c7\r");
    h.keys.point(
        {at(Action::Press, 0, 20, Button::Middle), at(Action::Release, 0, 20, Button::Middle)});
    h.keys.type("1");
    choose(h, PanelChoice::Kind::PixelPerfect, 1);
    h.keys.type("c2\r");
    h.keys.point({at(Action::Press, 20, 0), at(Action::Move, 21, 0), at(Action::Move, 21, 1),
                  at(Action::Move, 22, 1), at(Action::Release, 22, 2)});
    h.keys.type({{26, 44}}); // Ctrl+Z: the stroke goes
    h.keys.point(
        {at(Action::Press, 5, 5, Button::Secondary), at(Action::Release, 5, 5, Button::Secondary)});
    h.keys.type("5");
    h.keys.point({at(Action::Press, 1, 1), at(Action::Release, 1, 1)});
    h.keys.type("q");
    h.run();
    writer.finish();
    ASSERT_NE(text.find("t "), std::string::npos) << text;
    ASSERT_NE(text.find(" shift\n"), std::string::npos) << text;

    const TempDir dir;
    dir.write("s.rec", text);
    const Outcome made = pic(dir, "timelapse s.rec -o p.gif --picture");
    ASSERT_EQ(made.status, 0) << made.err << text;
    const std::vector<std::uint8_t> last = readGif(dir, "p.gif").frames.back().pixels;
    ASSERT_EQ(last.size(), 625U);
    const EditorState& s = h.editor.state();
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            EXPECT_EQ(last[static_cast<std::size_t>(y * 25 + x)],
                      s.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)])
                << x << "," << y;
    EXPECT_EQ(s.cells[9][6], 4) << "the line's end";
    EXPECT_EQ(s.cells[16][18], 9) << "the rectangle's corner";
    EXPECT_EQ(s.cells[21][0], 7) << "the stroke undone, the fill's colour back";
    EXPECT_EQ(s.color, 4) << "the pick tool on the line's first cell";
}

// A session of `keys` keys, `msPerKey` apart: the title, draw mode on, the cursor sweeping the
// canvas row by row and painting every cell, a new colour every 97 keys, Q. With `scripted`,
// the same keys as the bytes of redirected input, all at once.
std::string sweepRecording(int keys, int msPerKey) {
    const KeyPair right{'M', 50};
    const KeyPair left{'K', 37};
    const KeyPair down{'P', 25};
    const KeyPair up{'H', 35};
    std::vector<KeyPair> sweep;
    for (int row = 0; row < 12; ++row) {
        sweep.insert(sweep.end(), 24, right);
        sweep.push_back(down);
        sweep.insert(sweep.end(), 24, left);
        sweep.push_back(down);
    }
    sweep.insert(sweep.end(), 24, up);
    std::vector<KeyPair> typed{title, keys::enter};
    int colour = 15;
    for (std::size_t i = 0; typed.size() + 1 < static_cast<std::size_t>(keys);) {
        typed.push_back(sweep[i++ % sweep.size()]);
        if (i % 97 == 0) {
            colour = (colour * 7 + 3) % 256;
            typed.push_back({'C', 46});
            for (const char digit : std::to_string(colour))
                typed.push_back({static_cast<std::uint8_t>(digit),
                                 static_cast<std::uint8_t>(digit == '0' ? 11 : digit - '0' + 1)});
            typed.push_back(keys::enter);
        }
    }
    typed.resize(static_cast<std::size_t>(keys) - 1);
    typed.push_back(quit);
    std::string text = "quildot-recording 1\ninput terminal\noutput terminal\ndisplay shown\n";
    std::uint64_t time = 0;
    for (const KeyPair& key : typed) {
        time += static_cast<std::uint64_t>(msPerKey);
        text += "k " + std::to_string(time) + " " + std::to_string(key.character) + " " +
                std::to_string(key.scanCode) + "\n";
    }
    return text + "end " + std::to_string(time) + " " + std::to_string(typed.size()) + "\n";
}

// The sizes of two files of `dir`.
std::uintmax_t sizeOf(const TempDir& dir, const std::string& name) {
    return fs::file_size(dir.path() / name);
}

// Under an address-space limit of 64 MiB, the whole process. The sanitizers' shadow memory
// takes terabytes of address space: there the commands run without the limit, which the
// optimised build checks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
const std::string limited = QUILDOT_PIC_BINARY " ";
#else
constexpr bool sanitized = false;
const std::string limited = "prlimit --as=67108864 " QUILDOT_PIC_BINARY " ";
#endif

TEST(Timelapse, MemoryStaysFlatWithTheLengthOfTheSession) {
    const TempDir dir;
    dir.write("long.rec", sweepRecording(240000, 90));
    const Outcome made = shell(dir, limited + "timelapse long.rec -o long.gif");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string gif = dir.read("long.gif");
    EXPECT_TRUE(gif.starts_with("GIF89a"));
    EXPECT_EQ(gif.back(), ';');
    EXPECT_GT(gif.size(), 240000U * 20); // a frame a painted cell
}

TEST(Timelapse, NoFrameIsShorterThanBrowsersPlay) {
    struct Case {
        std::string name, recording, options;
        int shortest;  // the shortest frame, in milliseconds
        int animation; // how long the whole plays, within 10 ms; 0: each frame but the last
                       // is the shortest
    };
    std::string scripted = "quildot-recording 1\ninput redirected\noutput redirected\n"
                           "display shown\nb 0 120 13";
    for (int i = 0; i < 20; ++i)
        scripted += " 77";
    scripted += " 81\nend 0 23\n";
    const Case cases[] = {
        // Keys 5 ms apart: merged into frames of at least 20 ms, the session's 100 ms kept.
        {"fast keys", sweepRecording(21, 5), "", 20, 100 + 2000},
        // 90 ms a key ten times as fast: 9 ms a key, merged likewise.
        {"--speed 10", sweepRecording(101, 90), "--speed 10", 20, 900 + 2000},
        // A script's keys all at once: each change shown 100 ms.
        {"a script", scripted, "", 100, 0},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        dir.write("s.rec", c.recording);
        const Outcome made = pic(dir, "timelapse s.rec -o t.gif " + c.options);
        ASSERT_EQ(made.status, 0) << c.name << ": " << made.err;
        const Gif gif = readGif(dir, "t.gif");
        ASSERT_GT(gif.frames.size(), 2U) << c.name;
        int total = 0;
        for (const Frame& frame : gif.frames) {
            EXPECT_GE(frame.duration, c.shortest) << c.name;
            if (c.animation == 0 && &frame != &gif.frames.back()) {
                EXPECT_EQ(frame.duration, c.shortest) << c.name;
            }
            total += frame.duration;
        }
        // The last shows 2 s from its last change.
        EXPECT_GE(gif.frames.back().duration, 2000) << c.name;
        EXPECT_LE(gif.frames.back().duration, 2000 + 20) << c.name;
        if (c.animation != 0) {
            EXPECT_NEAR(total, c.animation, 10) << c.name;
        }
    }
}

TEST(Timelapse, RefusesABrokenRecordingAndWritesNothing) {
    const TempDir dir;
    const std::string cut = paintedRecording.substr(0, paintedRecording.size() - 9);
    dir.write("cut.rec", cut);
    dir.write("future.rec", "quildot-recording 7\n");
    // Runs of bytes that stand for 65 million keys, in 9 KB.
    std::string amplified = "quildot-recording 1\ninput redirected\noutput redirected\n"
                            "display hidden\nb 0";
    for (int run = 0; run < 1000; ++run)
        amplified += " 77*65535";
    dir.write("amplified.rec", amplified + "\nend 0 65535000\n");
    for (const char* name : {"cut.rec", "future.rec", "missing.rec", "amplified.rec"}) {
        const Outcome refused = pic(dir, std::string("timelapse ") + name + " -o t.gif");
        EXPECT_EQ(refused.status, 1) << name;
        EXPECT_TRUE(refused.err.starts_with("quildot-pic: " + std::string(name) + ": "))
            << refused.err;
        EXPECT_FALSE(fs::exists(dir.path() / "t.gif")) << name;
    }
    EXPECT_NE(pic(dir, "timelapse cut.rec -o t.gif").err.find("line 10: "), std::string::npos);
    EXPECT_NE(pic(dir, "timelapse amplified.rec -o t.gif").err.find("line 5: 65535000 events"),
              std::string::npos);
    dir.write("s.rec", paintedRecording);
    const Outcome png = pic(dir, "timelapse s.rec -o t.png");
    EXPECT_EQ(png.status, 2);
    EXPECT_FALSE(fs::exists(dir.path() / "t.png"));
}

// The recording is read as every other input of quildot-pic: - is standard input, and a file
// that cannot be read is named once with the reason, whatever its name holds.
TEST(Timelapse, TheRecordingIsReadAsEveryOtherInput) {
    const TempDir dir;
    dir.write("s.rec", paintedRecording);
    ASSERT_EQ(pic(dir, "timelapse - -o in.gif < s.rec").status, 0);
    ASSERT_EQ(pic(dir, "timelapse s.rec -o t.gif").status, 0);
    EXPECT_EQ(dir.read("in.gif"), dir.read("t.gif"));
    ASSERT_EQ(pic(dir, "timelapse s.rec -o - > out.gif").status, 0);
    EXPECT_EQ(dir.read("out.gif"), dir.read("t.gif"));
    const Outcome missing = pic(dir, "timelapse 'no: such.rec' -o t.gif");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "quildot-pic: no: such.rec: No such file or directory\n");
    // A recording holds at most 64 MiB: a longer file is refused unread, an input that never
    // ends after one byte past it.
    const std::string tooLarge = ": is larger than 64 MiB, which is more than it can be\n";
    ASSERT_EQ(shell(dir, "truncate -s 67108865 long.rec").status, 0);
    const Outcome longFile = pic(dir, "timelapse long.rec -o t.gif");
    EXPECT_EQ(longFile.status, 1);
    EXPECT_EQ(longFile.err, "quildot-pic: long.rec" + tooLarge);
    const Outcome endless = pic(dir, "timelapse - -o t.gif < /dev/zero");
    EXPECT_EQ(endless.status, 1);
    EXPECT_EQ(endless.err, "quildot-pic: -" + tooLarge);
}

TEST(Timelapse, TheSessionsFilesStayOutOfTheWorkingFolder) {
    // A session that saves: its file stays in memory, not here.
    const TempDir dir;
    dir.write("s.rec", "quildot-recording 1\ninput redirected\noutput redirected\n"
                       "display hidden\nb 0 120 83 65 13 81\nend 0 5\n");
    ASSERT_EQ(pic(dir, "timelapse s.rec -o t.gif").status, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "A"));
}

std::string pictureBytes(int width, int height, int firstColour) {
    CellGrid cells{};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                static_cast<std::int16_t>(firstColour + x + y * width);
    }
    const auto bytes =
        encodePicture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), cells);
    return {bytes.begin(), bytes.end()};
}

// Everything below `folder`, each file with its bytes.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        tree[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "/";
    }
    return tree;
}

TEST(Timelapse, TheSessionReadsOnlyTheWorkingFolderAndWritesOnlyIntoMemory) {
    // A session run in WORK: it loads a picture of a subfolder larger than any picture needs,
    // paints a cell of it, saves it above the folder (over an existing file of a lower-case
    // name), at a name from the root and back where it came from, makes a new picture and loads
    // the saved one again.
    const TempDir dir;
    dir.write("notes.txt", "my notes\n");
    const fs::path work = dir.path() / "work";
    fs::create_directories(work / "sub");
    std::string picture = pictureBytes(2, 2, 40); // colours 40 41 42 43
    picture.resize(300 * 1024, '\0');
    { std::ofstream(work / "sub" / "pic", std::ios::binary) << picture; }
    const std::string fromRoot = "/tmp/Q" + std::to_string(::getpid() % 10000000);
    fs::remove(fromRoot);
    const std::string keys =
        "xLsub\\pic\r\rMS..\\notes.txt\rS" + fromRoot + "\rSsub\\pic\rN" + "Lsub\\pic\rQ";
    std::ofstream(work / "s.rec") << scriptedRecording(keys);
    const auto before = treeOf(dir.path());

    const Outcome made =
        shell(dir, "(cd work && " QUILDOT_PIC_BINARY " timelapse s.rec -o t.gif --picture)");
    ASSERT_EQ(made.status, 0) << made.err;
    // The names outside are told as typed, since nothing outside is looked at, not even for the
    // spelling of a name; and nothing of them is read or written.
    const std::string upperRoot = "/TMP/Q" + fromRoot.substr(6);
    EXPECT_EQ(made.err, "quildot-pic: s.rec: the session names " +
                            fs::canonical(dir.path()).string() +
                            "/NOTES.TXT, outside the working folder: it is neither read nor "
                            "written, and starts empty\n"
                            "quildot-pic: s.rec: the session names " +
                            upperRoot +
                            ", outside the working folder: it is neither read nor written, and "
                            "starts empty\n");
    EXPECT_FALSE(fs::exists(fromRoot));
    EXPECT_FALSE(fs::exists(upperRoot));
    auto after = treeOf(dir.path());
    after.erase("work/t.gif");
    EXPECT_TRUE(after == before) << "the folders changed";
    // The picture the session loaded, painted and loaded back from memory.
    const Gif gif = readGif(dir, "work/t.gif");
    const std::vector<std::uint8_t>& cells = gif.frames.back().pixels;
    ASSERT_EQ(cells.size(), 625U);
    EXPECT_EQ(std::vector<std::uint8_t>(cells.begin(), cells.begin() + 2),
              (std::vector<std::uint8_t>{40, 15}));
    EXPECT_EQ(std::vector<std::uint8_t>(cells.begin() + 25, cells.begin() + 27),
              (std::vector<std::uint8_t>{42, 43}));
}

TEST(Timelapse, ASessionStartedWithAPictureStartsWithThePictureItNames) {
    const TempDir dir;
    const std::string picture = pictureBytes(2, 2, 40); // colours 40 41 42 43
    dir.write("s.rec", "quildot-recording 3\ninput redirected\noutput redirected\n"
                       "display hidden\nfile 642 " +
                           std::to_string(2480191881U) + " my%20cat.pic\nb 0 120 81\nend 0 2\n");
    const Outcome missing = pic(dir, "timelapse s.rec -o t.gif --picture");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "quildot-pic: s.rec: the session started with the picture "
                           "'my%20cat.pic' (642 bytes), which is not in the working folder\n");
    EXPECT_FALSE(fs::exists(dir.path() / "t.gif"));

    ASSERT_EQ(picture.size(), 642U);
    dir.write("my cat.pic", picture);
    const Outcome made = pic(dir, "timelapse s.rec -o t.gif --picture");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const Gif gif = readGif(dir, "t.gif");
    EXPECT_EQ(gif.width, 25); // the picture the editor starts with, then the one it loads
    const std::vector<std::uint8_t>& cells = gif.frames.back().pixels;
    ASSERT_EQ(cells.size(), 625U);
    EXPECT_EQ((std::vector<std::uint8_t>{cells[0], cells[1], cells[25], cells[26]}),
              (std::vector<std::uint8_t>{40, 41, 42, 43}));

    dir.write("my cat.pic", pictureBytes(2, 2, 7));
    const Outcome differs = pic(dir, "timelapse s.rec -o t.gif --picture");
    EXPECT_EQ(differs.status, 0);
    EXPECT_EQ(differs.err, "quildot-pic: s.rec: 'my%20cat.pic' is not the picture the session "
                           "started with (642 bytes, CRC-32 2480191881): the time-lapse starts "
                           "with it all the same\n");
}

TEST(GifExport, TwoPicturesMakeTwoFramesCentredOnTheLarger) {
    const TempDir dir;
    dir.write("A", pictureBytes(2, 1, 40));  // colours 40 41
    dir.write("B", pictureBytes(4, 3, 100)); // colours 100...111
    ASSERT_EQ(pic(dir, "export A B -o walk.gif --delay 250").status, 0);
    const Gif gif = readGif(dir, "walk.gif");
    EXPECT_EQ(gif.width, 4);
    EXPECT_EQ(gif.height, 3);
    EXPECT_EQ(gif.loop, "0");
    ASSERT_EQ(gif.frames.size(), 2U);
    for (const Frame& frame : gif.frames)
        EXPECT_EQ(frame.duration, 250);
    const std::vector<std::uint8_t> first{0, 0, 0, 0, 0, 40, 41, 0, 0, 0, 0, 0};
    EXPECT_EQ(gif.frames[0].pixels, first);
    std::vector<std::uint8_t> second(12);
    std::iota(second.begin(), second.end(), std::uint8_t{100});
    EXPECT_EQ(gif.frames[1].pixels, second);

    // With a transparent colour the margin is that colour, see-through, and each frame starts
    // from the clear ground; --scale makes each cell a square of pixels.
    ASSERT_EQ(pic(dir, "export B A -o t.gif --transparent 7 --scale 2").status, 0);
    const Gif clear = readGif(dir, "t.gif");
    EXPECT_EQ(clear.width, 8);
    ASSERT_EQ(clear.frames.size(), 2U);
    EXPECT_EQ(clear.frames[1].transparency, 7);
    // The frame before one that makes pixels see-through is cleared after it shows.
    EXPECT_EQ(clear.frames[0].disposal, 2);
    EXPECT_EQ(clear.frames[1].pixels[0], 7);
    EXPECT_EQ(clear.frames[1].pixels[2 * 8 + 2], 40);
    EXPECT_EQ(clear.frames[1].pixels[2 * 8 + 4], 41);
}

// Pictures P000, P001...: 30 x 30 of colour 0, each with one cell more painted than the last.
void writeGrowingPictures(const TempDir& dir, int count) {
    CellGrid cells{};
    for (int n = 0; n < count; ++n) {
        cells[static_cast<std::size_t>(n * 7 % 30)][static_cast<std::size_t>(n * 11 % 30)] =
            static_cast<std::int16_t>(n * 37 % 256);
        const auto bytes = encodePicture(30, 30, cells);
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", n);
        dir.write(name, std::string(bytes.begin(), bytes.end()));
    }
}

TEST(GifExport, FramesAfterTheFirstAreWhatChanged) {
    const TempDir dir;
    writeGrowingPictures(dir, 3);
    dir.write("B", pictureBytes(4, 3, 100));
    // P001 twice: the picture shows on, one frame of twice the time.
    ASSERT_EQ(pic(dir, "export P000 P001 P001 P002 -o g.gif --delay 40 --scale 2").status, 0);
    const Gif gif = readGif(dir, "g.gif");
    ASSERT_EQ(gif.frames.size(), 3U);
    EXPECT_EQ(gif.frames[1].duration, 80);
    // The one cell painted, 2 x 2 pixels at (14, 22) x 2.
    EXPECT_EQ(std::vector<int>(gif.frames[2].box, gif.frames[2].box + 4),
              (std::vector<int>{28, 44, 30, 46}));
    for (int n = 0; n < 3; ++n) {
        const std::size_t at = static_cast<std::size_t>(n * 11 * 2 * 60 + n * 7 * 2);
        EXPECT_EQ(gif.frames.back().pixels[at], n * 37) << n;
    }

    // See-through: where a frame makes a painted pixel see-through, the frame before is cleared
    // after it shows, and the next draws all it covered.
    dir.write("A", pictureBytes(2, 1, 40));
    ASSERT_EQ(pic(dir, "export B A B A -o t.gif --transparent 100").status, 0);
    const Gif clear = readGif(dir, "t.gif");
    ASSERT_EQ(clear.frames.size(), 4U);
    const std::vector<std::uint8_t> a{100, 100, 100, 100, 100, 40, 41, 100, 100, 100, 100, 100};
    std::vector<std::uint8_t> b(12);
    std::iota(b.begin(), b.end(), std::uint8_t{100});
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(clear.frames[i].pixels, i % 2 == 0 ? b : a) << i;
        EXPECT_EQ(clear.frames[i].transparency, 100) << i;
        EXPECT_EQ(clear.frames[i].disposal, i % 2 == 0 ? 2 : 1) << i;
    }
}

TEST(GifExport, MemoryStaysFlatWithTheNumberOfPictures) {
    const TempDir dir;
    writeGrowingPictures(dir, 300);
    const Outcome made = shell(dir, limited + "export P* -o all.gif --scale 16");
    ASSERT_EQ(made.status, 0) << made.err;
    const Gif gif = readGif(dir, "all.gif");
    EXPECT_EQ(gif.width, 480);
    ASSERT_EQ(gif.frames.size(), 300U);
    EXPECT_EQ(gif.frames.back().pixels[(29 * 11 % 30) * 16 * 480 + (299 * 7 % 30) * 16],
              299 * 37 % 256);

    if (sanitized) return;
    // An animation that needs more than the limit: one line, status 1, nothing left behind.
    const Outcome refused = shell(dir, limited + "export P000 P001 -o big.gif --canvas 4096");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "quildot-pic: big.gif: not enough memory for the animation; none written\n");
    EXPECT_EQ(std::count_if(fs::directory_iterator(dir.path()), fs::directory_iterator(),
                            [](const fs::directory_entry& entry) {
                                return !entry.path().filename().string().starts_with("P");
                            }),
              1); // all.gif
}

// gifsicle -O3 is the optimiser the sizes are measured against.
double optimiserRatio(const TempDir& dir, const std::string& gif) {
    const Outcome optimised = shell(dir, "gifsicle --no-warnings -O3 " + gif + " -o o.gif");
    EXPECT_EQ(optimised.status, 0) << optimised.err;
    return static_cast<double>(sizeOf(dir, gif)) / static_cast<double>(sizeOf(dir, "o.gif"));
}

TEST(GifSize, WithinReachOfAnOptimiser) {
    const TempDir dir;
    writeGrowingPictures(dir, 300);
    for (const char* scale : {"1", "16"}) {
        ASSERT_EQ(pic(dir, std::string("export P* -o all.gif --scale ") + scale).status, 0);
        EXPECT_LE(optimiserRatio(dir, "all.gif"), 1.25) << scale;
    }
    dir.write("s.rec", sweepRecording(1000, 90));
    for (const char* scale : {"1", "2"}) {
        ASSERT_EQ(pic(dir, std::string("timelapse s.rec -o t.gif --scale ") + scale).status, 0);
        EXPECT_LE(optimiserRatio(dir, "t.gif"), 1.1) << scale;
    }
}

TEST(GifExport, ANameOfNoFormatIsRefusedAndGifIsOne) {
    const TempDir dir;
    dir.write("A", pictureBytes(2, 1, 40));
    for (const char* name : {"x.jpg", "x.gif.bak", "x.GIFF"}) {
        const Outcome refused = pic(dir, std::string("export A -o ") + name);
        EXPECT_EQ(refused.status, 2) << name;
        EXPECT_NE(refused.err.find("names no format"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
    }
    // A frame under 20 ms would play at 100 ms.
    const Outcome fast = pic(dir, "export A A -o x.gif --delay 19");
    EXPECT_EQ(fast.status, 2);
    EXPECT_NE(fast.err.find("19 ms is under the 20 ms a frame shows at the least"),
              std::string::npos)
        << fast.err;
    // One picture to a GIF by its name, or by --format whatever the name.
    ASSERT_EQ(pic(dir, "export A -o one.GIF").status, 0);
    ASSERT_EQ(pic(dir, "export A -o one.img --format gif").status, 0);
    for (const char* name : {"one.GIF", "one.img"}) {
        const Gif gif = readGif(dir, name);
        ASSERT_EQ(gif.frames.size(), 1U) << name;
        EXPECT_EQ(gif.frames[0].pixels, (std::vector<std::uint8_t>{40, 41})) << name;
    }
}

} // namespace
} // namespace quildot::testing
