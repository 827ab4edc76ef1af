#include "pic/Timelapse.h"

#include "editor/Editor.h"
#include "editor/MemoryConsole.h"
#include "editor/MemoryKeptCopies.h"
#include "editor/SessionInput.h"
#include "pic/Commands.h"
#include "pic/Files.h"
#include "pic/LzwEncoder.h"
#include "platform/Backend.h"
#include "platform/posix/PosixFileServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>

namespace quildot::pic {

namespace {

namespace fs = std::filesystem;

constexpr int lastFrameMs = 2000;
constexpr int pictureSide = 30;
// Files of the working folder larger than this are no pictures the session could have loaded.
constexpr std::uintmax_t largestCopied = 256 * 1024;

// The display of the replay: nothing is shown and nobody types; it hands the screen out.
class CaptureBackend final : public Backend {
public:
    explicit CaptureBackend(bool shown) : shown_(shown) {}

    bool open(FramebufferView framebuffer, const Palette& /*palette*/) override {
        framebuffer_ = framebuffer.data();
        return true;
    }
    void changed() override { dirty = true; }
    void close() override {
        if (onClose) onClose();
    }
    // As the recorded session's display: the end texts are drawn where a person saw them.
    [[nodiscard]] bool visible() const override { return shown_; }
    std::optional<KeyPair> take() override { return std::nullopt; }
    void wait() override {}
    void waitUntil(std::chrono::steady_clock::time_point /*deadline*/) override {}
    void flush() override {}
    void awaitStandardInput() override {}
    [[nodiscard]] bool endRequested() const override { return false; }
    void beep() override {}

    [[nodiscard]] const std::uint8_t* framebuffer() const { return framebuffer_; }
    std::function<void()> onClose;
    bool dirty = true; // pixels changed since the screen was last looked at

private:
    bool shown_;
    const std::uint8_t* framebuffer_ = nullptr;
};

// The system's file calls with the working directory answered as the scratch folder, so that
// every file the session names is found, made and written there.
class ScratchCalls final : public posix::FileSystemCalls {
public:
    explicit ScratchCalls(std::string folder) : folder_(std::move(folder)) {}
    char* getcwd(char* buffer, std::size_t size) override {
        if (folder_.size() + 1 > size) {
            errno = ERANGE;
            return nullptr;
        }
        std::memcpy(buffer, folder_.c_str(), folder_.size() + 1);
        return buffer;
    }

private:
    std::string folder_;
};

// A folder of its own under the temporary folder, holding copies of the working folder's files,
// removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "quildot-timelapse-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw TimelapseError{"no scratch folder for the replay: " +
                                 std::string(std::strerror(errno))};
        }
        path_ = pattern;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::current_path(), error)) {
            std::error_code ignored;
            if (entry.is_regular_file(ignored) && entry.file_size(ignored) <= largestCopied) {
                fs::copy_file(entry.path(), path_ / entry.path().filename(), ignored);
            }
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Where the frames are made: each new image is compared with the last one kept.
class FrameKeeper {
public:
    FrameKeeper(int width, int height)
        : width_(width), height_(height),
          last_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

    // `image` is width x height pixels, read here and not kept.
    void keep(std::uint64_t time, const std::uint8_t* image) {
        const bool first = frames_.frames.empty();
        const auto across = static_cast<std::size_t>(width_);
        int left = width_;
        int right = -1;
        int top = height_;
        int bottom = -1;
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* now = image + static_cast<std::size_t>(y) * across;
            const std::uint8_t* was = last_.data() + static_cast<std::size_t>(y) * across;
            if (!first && std::memcmp(now, was, across) == 0) continue;
            int x = 0;
            while (!first && now[x] == was[x])
                ++x;
            int end = width_ - 1;
            while (!first && now[end] == was[end])
                --end;
            left = std::min(left, x);
            right = std::max(right, end);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        if (right < 0) return; // nothing changed
        TimelapseFrame frame;
        frame.time = time;
        frame.x = left;
        frame.y = top;
        frame.width = right - left + 1;
        frame.height = bottom - top + 1;
        frame.pixels.reserve(static_cast<std::size_t>(frame.width * frame.height));
        for (int y = top; y <= bottom; ++y) {
            const auto* start = image + static_cast<std::size_t>(y * width_ + left);
            frame.pixels.insert(frame.pixels.end(), start, start + frame.width);
        }
        frames_.frames.push_back(std::move(frame));
        // Only the rows from the first changed one to the last can differ.
        std::memcpy(last_.data() + static_cast<std::size_t>(top) * across,
                    image + static_cast<std::size_t>(top) * across,
                    static_cast<std::size_t>(bottom - top + 1) * across);
    }

    TimelapseFrames take(int width, int height) {
        frames_.width = width;
        frames_.height = height;
        return std::move(frames_);
    }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> last_;
    TimelapseFrames frames_;
};

} // namespace

TimelapseFrames replayFrames(const Recording& recording, bool picture) {
    const ScratchFolder scratch;
    ScratchCalls calls(scratch.path().string());
    posix::PosixFileServices fileServices(calls);

    CaptureBackend backend(recording.header.displayShown);
    MemoryConsole memory(recording.header.inputTerminal, recording.header.outputTerminal);
    SessionInput input(memory, backend);
    Replay& replay = input.replay(recording, 0);
    Screen screen(backend, backend, input.console());
    Keyboard keyboard(input.keys(), input.console());
    LineInput lineInput(screen, keyboard);
    RecordFileTable files(fileServices);
    MemoryKeptCopies keptCopies;
    Editor editor(
        {screen, keyboard, lineInput, files, input.console(), input.endKeys(), backend, keptCopies},
        withRecordedOptions({}, recording));

    const int width = picture ? pictureSide : screenWidth;
    const int height = picture ? pictureSide : screenHeight;
    FrameKeeper keeper(width, height);
    int widest = 1;
    int tallest = 1;
    std::vector<std::uint8_t> image(picture ? static_cast<std::size_t>(width * height) : 0);
    std::uint64_t shownSince = 0; // when the screen as it is now appeared
    const auto capture = [&] {
        if (picture) {
            // The picture as the actual-size preview shows it: each cell's colour by its low
            // 8 bits, on colour 0 beside a picture smaller than the largest of the session.
            const EditorState& state = editor.state();
            std::fill(image.begin(), image.end(), std::uint8_t{0});
            const int w = std::clamp<int>(state.width, 0, pictureSide);
            const int h = std::clamp<int>(state.height, 0, pictureSide);
            widest = std::max(widest, w);
            tallest = std::max(tallest, h);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    image[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(
                        state.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] &
                        0xFF);
                }
            }
            keeper.keep(shownSince, image.data());
        } else if (backend.framebuffer() != nullptr && backend.dirty) {
            keeper.keep(shownSince, backend.framebuffer());
            backend.dirty = false;
        }
    };
    bool inStroke = false;
    replay.observe([&](const RecordedEvent& event) {
        // The screen now is what the events before this one made: kept, unless a pointer stroke
        // is still going on, which makes one frame when it ends.
        if (!inStroke) capture();
        inStroke = event.kind == RecordedEvent::Kind::Pointer &&
                   event.pointer.action != PointerEvent::Action::Release;
        shownSince = event.time;
    });
    backend.onClose = capture; // the last screen, before the display goes
    editor.run();
    if (picture) return keeper.take(widest, tallest);
    return keeper.take(width, height);
}

namespace {

// The first output row of each source row, and one past the last: rows stretched to 4:3 by whole
// output rows (at scale 5 every row becomes 6; at other scales some rows get one more than
// others), or square.
std::vector<int> rowStarts(int rows, int scale, bool stretch) {
    std::vector<int> starts(static_cast<std::size_t>(rows) + 1);
    for (int y = 0; y <= rows; ++y) {
        starts[static_cast<std::size_t>(y)] = stretch ? y * scale * 6 / 5 : y * scale;
    }
    return starts;
}

// The cores this process may run on (taskset, a container's share), not all the machine has:
// a part a core, since more parts than cores only cost their writers.
std::size_t coresToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

// Marks the colours of `now` where it differs from `was` (everywhere when `all`).
void markPainted(std::span<const std::uint8_t> now, std::span<const std::uint8_t> was, bool all,
                 std::array<bool, 256>& painted) {
    std::size_t x = 0;
    if (!all) {
        // Most of a frame's rectangle is as it was: those pixels are passed eight at a time.
        for (; x + 8 <= now.size(); x += 8) {
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, now.data() + x, 8);
            std::memcpy(&b, was.data() + x, 8);
            if (a == b) continue;
            for (std::size_t k = x; k < x + 8; ++k) {
                if (now[k] != was[k]) painted[now[k]] = true;
            }
        }
    }
    for (; x < now.size(); ++x) {
        if (all || now[x] != was[x]) painted[now[x]] = true;
    }
}

// Puts the frame's pixels `now` into what is shown, `was`, and turns those of them that were
// shown already into `clear`.
void showOver(std::span<std::uint8_t> now, std::span<std::uint8_t> was, std::uint8_t clear) {
    const std::uint64_t clearEight = clear * 0x0101010101010101ULL;
    std::size_t x = 0;
    for (; x + 8 <= now.size(); x += 8) {
        std::array<std::uint8_t, 8> frame{};
        std::array<std::uint8_t, 8> shown{};
        std::memcpy(frame.data(), now.data() + x, 8);
        std::memcpy(shown.data(), was.data() + x, 8);
        std::memcpy(was.data() + x, frame.data(), 8);
        if (frame == shown) {
            std::memcpy(now.data() + x, &clearEight, 8);
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            if (frame[k] == shown[k]) now[x + k] = clear;
        }
    }
    for (; x < now.size(); ++x) {
        const std::uint8_t colour = now[x];
        if (colour == was[x]) now[x] = clear;
        was[x] = colour;
    }
}

} // namespace

std::vector<std::uint8_t> timelapseGif(TimelapseFrames frames, const TimelapseOptions& options) {
    if (frames.frames.empty()) throw TimelapseError{"the recording shows no screen"};
    const int scale = options.scale;
    const bool stretch = !options.square && !options.picture;
    const std::vector<int> rows = rowStarts(frames.height, scale, stretch);
    const int width = frames.width * scale;
    const int height = rows.back();
    const std::size_t count = frames.frames.size();

    // Each frame as it is stored: the pixels it leaves as they were made transparent (in a colour
    // the frame does not paint), which costs next to nothing in the GIF; and how long it shows.
    struct Stored {
        const TimelapseFrame* frame;
        int right, bottom; // clipped to what the frames are drawn on
        int transparent = -1;
        int delay = 0;
    };
    std::vector<Stored> stored(count);
    std::vector<std::uint8_t> shown(static_cast<std::size_t>(frames.width * frames.height), 0);
    double shownAt = 0; // where the frame starts in the animation, in milliseconds
    for (std::size_t i = 0; i < count; ++i) {
        TimelapseFrame& frame = frames.frames[i];
        Stored& out = stored[i];
        out.frame = &frame;
        out.right = std::min(frame.x + frame.width, frames.width);
        out.bottom = std::min(frame.y + frame.height, frames.height);
        const auto across = static_cast<std::size_t>(std::max(out.right - frame.x, 0));
        const auto rowOf = [&](int y) {
            return std::pair{frame.pixels.data() +
                                 static_cast<std::size_t>((y - frame.y) * frame.width),
                             shown.data() + static_cast<std::size_t>(y * frames.width + frame.x)};
        };
        // The colours the frame paints, where it differs from what is shown; and one it does not.
        std::array<bool, 256> painted{};
        for (int y = frame.y; y < out.bottom; ++y) {
            const auto [now, was] = rowOf(y);
            markPainted(std::span(now, across), std::span(was, across), i == 0, painted);
        }
        const auto unused = std::find(painted.begin(), painted.end(), false);
        if (i > 0 && unused != painted.end()) {
            out.transparent = static_cast<int>(unused - painted.begin());
        }
        for (int y = frame.y; y < out.bottom; ++y) {
            const auto [now, was] = rowOf(y);
            if (out.transparent >= 0) {
                showOver(std::span(now, across), std::span(was, across),
                         static_cast<std::uint8_t>(out.transparent));
            } else {
                std::memcpy(was, now, across);
            }
        }
        double shownFor = lastFrameMs;
        if (i + 1 < count) {
            const auto gap = static_cast<double>(frames.frames[i + 1].time - frame.time);
            shownFor = std::min(gap / options.speed, static_cast<double>(options.maxDelay));
        }
        // Hundredths of a second, rounded where the frames start, so that rounding adds up to
        // nothing over a long animation.
        const double next = shownAt + shownFor;
        out.delay = static_cast<int>(std::lround(next / 10) - std::lround(shownAt / 10));
        shownAt = next;
    }

    // The frames scaled and compressed on every core the process may use, each part by a GIF
    // writer of its own: a frame's bytes stand alone in a GIF (its control block, its rectangle,
    // its compressed pixels), so the parts' frames follow one header in their order. A row of a
    // frame is never scaled into memory: the compression takes it as stored, each pixel `scale`
    // wide, once for each row it becomes.
    const auto part = [&](std::size_t first, std::size_t last) {
        GifWriter writer(width, height, true);
        LzwEncoder encoder;
        for (std::size_t i = first; i < last; ++i) {
            const Stored& from = stored[i];
            const TimelapseFrame& frame = *from.frame;
            if (from.right <= frame.x || from.bottom <= frame.y) continue;
            GifFrame gif;
            gif.x = frame.x * scale;
            gif.y = rows[static_cast<std::size_t>(frame.y)];
            gif.width = (from.right - frame.x) * scale;
            gif.height = rows[static_cast<std::size_t>(from.bottom)] - gif.y;
            gif.delay = from.delay;
            gif.transparent = from.transparent;
            encoder.begin();
            const auto across = static_cast<std::size_t>(from.right - frame.x);
            for (int y = frame.y; y < from.bottom; ++y) {
                const std::span source(frame.pixels.data() +
                                           static_cast<std::size_t>((y - frame.y) * frame.width),
                                       across);
                for (int r = rows[static_cast<std::size_t>(y)];
                     r < rows[static_cast<std::size_t>(y) + 1]; ++r) {
                    encoder.addPixels(source, static_cast<std::size_t>(scale));
                }
            }
            writer.addCompressed(gif, encoder.finish());
        }
        return writer.finish();
    };
    std::vector<std::uint8_t> header = GifWriter(width, height, true).finish();
    header.pop_back(); // the trailer
    const std::size_t parts =
        std::clamp<std::size_t>(std::min<std::size_t>(coresToRunOn(), count / 256), 1, 16);
    std::vector<std::vector<std::uint8_t>> done(parts);
    std::vector<GifError> errors;
    std::mutex errorLock;
    {
        std::vector<std::jthread> workers;
        for (std::size_t p = 0; p < parts; ++p) {
            workers.emplace_back([&, p] {
                try {
                    done[p] = part(count * p / parts, count * (p + 1) / parts);
                } catch (const GifError& error) {
                    const std::lock_guard lock(errorLock);
                    errors.push_back(error);
                } catch (const std::bad_alloc&) {
                    const std::lock_guard lock(errorLock);
                    errors.push_back(GifError{"no memory for the GIF"});
                }
            });
        }
    }
    if (!errors.empty()) throw errors.front();
    const auto headerLength = static_cast<std::ptrdiff_t>(header.size());
    std::vector<std::uint8_t> gif = std::move(header);
    for (const std::vector<std::uint8_t>& bytes : done) {
        // The part's frames, between its header (the same as ours) and its trailer.
        gif.insert(gif.end(), bytes.begin() + headerLength, bytes.end() - 1);
    }
    gif.push_back(0x3B); // the trailer
    return gif;
}

int runTimelapse(const TimelapseOptions& options) {
    if (options.output != "-" && formatOfName(options.output) != ImageFormat::Gif) {
        reportError(options.output, "a time-lapse is a GIF: name the output with .gif");
        return statusFailed;
    }
    Recording recording;
    try {
        const std::vector<std::uint8_t> text = readFile(options.input, largestRecording);
        recording = parseRecording(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } catch (const FileError& error) {
        reportError(options.input, error.message);
        return statusFindings;
    } catch (const RecordingError& error) {
        reportError(options.input, "line " + std::to_string(error.line) + ": " + error.message);
        return statusFindings;
    }
    std::vector<std::uint8_t> gif;
    try {
        gif = timelapseGif(replayFrames(recording, options.picture), options);
    } catch (const TimelapseError& error) {
        reportError(options.input, error.message);
        return statusFindings;
    } catch (const GifError& error) {
        reportError(options.output, error.message);
        return statusFindings;
    }
    return writeOutput(options.output, gif);
}

} // namespace quildot::pic
