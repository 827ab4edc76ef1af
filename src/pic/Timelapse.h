#pragma once

#include "pic/GifCodec.h"
#include "recording/Recording.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quildot::pic {

struct TimelapseOptions {
    std::string input;    // the recording
    std::string output;   // the GIF, or "-" for standard output
    int scale = 1;        // each screen pixel as scale x scale pixels, rows stretched to 4:3
    bool square = false;  // pixels as stored: 320 x 200 times the scale
    bool picture = false; // the picture alone at actual size times the scale, not the screen
    int maxDelay = 500;   // the longest a frame is shown, in milliseconds (the last: 2 s)
    double speed = 1;     // the session this many times as fast
};

// The screens of a replayed session, each kept where it changed something: the time its key was
// taken (milliseconds from the start) and the rectangle that changed, at the screen's own size
// (or, for the picture alone, at one pixel a cell).
struct TimelapseFrame {
    std::uint64_t time = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct TimelapseFrames {
    int width = 0; // the size of what the frames are drawn on
    int height = 0;
    std::vector<TimelapseFrame> frames;
};

// Replays `recording` off-screen through the editor's own code, at once, in a scratch folder
// that starts as a copy of the working folder's files (so what the session loaded is there, and
// nothing of the working folder changes), and keeps a frame for every key, and every pointer
// stroke, that changed the screen (or the picture).
TimelapseFrames replayFrames(const Recording& recording, bool picture);

// The animated GIF of those frames as `options` ask.
// The frames' unchanged pixels are made transparent in place on the way.
std::vector<std::uint8_t> timelapseGif(TimelapseFrames frames, const TimelapseOptions& options);

struct TimelapseError {
    std::string message;
};

// `timelapse`: returns the exit status.
int runTimelapse(const TimelapseOptions& options);

} // namespace quildot::pic
