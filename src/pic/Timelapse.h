#pragma once

#include "pic/GifAnimation.h"
#include "platform/posix/StartFile.h"
#include "recording/Recording.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quildot::pic {

struct TimelapseOptions {
    std::string input;        // the recording
    std::string output;       // the GIF, or "-" for standard output
    int scale = 1;            // each screen pixel as scale x scale pixels, rows stretched to 4:3
    bool square = false;      // pixels as stored: 320 x 200 times the scale
    bool picture = false;     // the picture alone at actual size times the scale, not the screen
    int maxDelay = 500;       // the longest a pause is shown, in milliseconds (the last frame: 2 s)
    double speed = 1;         // the session this many times as fast
    bool everyScreen = false; // every screen, a typed answer's too (--screen)
};

// In a scripted session (its keys from redirected input), each change is shown at least this
// long (before --speed), however fast the script ran.
inline constexpr int scriptedPaceMs = 100;

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Receives each screen of a replay (or the picture) as it is shown, from `time` (milliseconds
// from the start of the session) on; the image is read there, not kept.
using ScreenSink = std::function<void(std::uint64_t time, std::span<const std::uint8_t> image)>;

// Told the name of each file outside the working folder that a replayed session opens.
using OutsideNames = std::function<void(const std::string& path)>;

// What a replay shows: the screen, or the picture alone at one pixel a cell at the top left of
// `canvas`, on colour `beside`; with `everyScreen`, also the screens that differ from the one
// shown before them only in the question rows (a question asked, an answer typed), which are
// otherwise shown with the next screen that changes anything else.
struct ReplayView {
    bool picture = false;
    PictureSize canvas;
    std::uint8_t beside = 0;
    bool everyScreen = false;
    // The picture the session started with, loaded after the title key (posix::enterFolderOf).
    posix::StartFile start{};
};

// What a replay found: the largest the picture was, and the colours it held.
struct ReplayedScreens {
    PictureSize largest{1, 1};
    std::array<bool, 256> colours{};
};

// Replays `recording` off-screen through the editor's own code, at once, and hands `shown` the
// screen (or the picture) after every event that may have changed it, and after every cell that
// a stroke or a tool paints, with the time it shows from: the cells that one event paints are
// shown one by one, 20 ms apart, within the time until the next event (at most 1 s after it).
// The files the session loads are read from the working folder, by the names it gives; what it
// writes stays in memory, so that nothing on the disk changes. A file outside the working folder
// is neither read nor written: it starts empty in memory, and `outside` is told its name.
ReplayedScreens replayScreens(const RecordingText& recording, const ReplayView& view,
                              const ScreenSink& shown, const OutsideNames& outside = {});

// The animated GIF of the replay as `options` ask, its bytes to `sink` as they are made.
void writeTimelapse(const RecordingText& recording, const TimelapseOptions& options,
                    const GifSink& sink, const OutsideNames& outside = {},
                    const posix::StartFile& start = {});

struct TimelapseError {
    std::string message;
};

// `timelapse`: returns the exit status.
int runTimelapse(const TimelapseOptions& options);

} // namespace quildot::pic
