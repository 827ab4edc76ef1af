#pragma once

#include "pic/GifAnimation.h"
#include "recording/Recording.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quildot::pic {

struct TimelapseOptions {
    std::string input;    // the recording
    std::string output;   // the GIF, or "-" for standard output
    int scale = 1;        // each screen pixel as scale x scale pixels, rows stretched to 4:3
    bool square = false;  // pixels as stored: 320 x 200 times the scale
    bool picture = false; // the picture alone at actual size times the scale, not the screen
    int maxDelay = 500;   // the longest a pause is shown, in milliseconds (the last frame: 2 s)
    double speed = 1;     // the session this many times as fast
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

// Replays `recording` off-screen through the editor's own code, at once, and hands `shown` the
// screen after every key, and every pointer stroke, that may have changed it: 320 x 200 pixels,
// or with `picture` the picture at one pixel a cell at the top left of `canvas`, on colour 0.
// Returns the largest the picture was in the session. The files the session loads are read from
// the working folder, by the names it gives; what it writes stays in memory, so that nothing on
// the disk changes. A file outside the working folder is neither read nor written: it starts
// empty in memory, and `outside` is told its name.
PictureSize replayScreens(const Recording& recording, bool picture, PictureSize canvas,
                          const ScreenSink& shown, const OutsideNames& outside = {});

// The animated GIF of the replay as `options` ask, its bytes to `sink` as they are made.
void writeTimelapse(const Recording& recording, const TimelapseOptions& options,
                    const GifSink& sink, const OutsideNames& outside = {});

struct TimelapseError {
    std::string message;
};

// `timelapse`: returns the exit status.
int runTimelapse(const TimelapseOptions& options);

} // namespace quildot::pic
