#include "pic/Timelapse.h"

#include "editor/EditorSession.h"
#include "editor/MemoryConsole.h"
#include "editor/NoKeptCopies.h"
#include "pic/Commands.h"
#include "pic/Files.h"
#include "pic/GifAnimation.h"
#include "platform/Backend.h"
#include "platform/posix/ConfinedFileServices.h"
#include "platform/posix/PosixFileServices.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>

namespace quildot::pic {

namespace {

constexpr int lastFrameMs = 2000;
constexpr int pictureSide = 30;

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

} // namespace

PictureSize replayScreens(const Recording& recording, bool picture, PictureSize canvas,
                          const ScreenSink& shown, const OutsideNames& outside) {
    // What the session loads is read from the working folder as it asks for it; what it saves
    // stays in memory.
    posix::PosixFileServices disk;
    posix::ConfinedFileServices fileServices(disk, posix::ConfinedFileServices::Writes::InMemory,
                                             outside);

    CaptureBackend backend(recording.header.displayShown);
    MemoryConsole memory(recording.header.inputTerminal, recording.header.outputTerminal);
    NoKeptCopies keptCopies;
    SessionPlan plan;
    plan.replay = &recording;
    plan.speed = 0;
    EditorSession session({backend, memory, fileServices, keptCopies}, {}, std::move(plan));
    Replay& replay = *session.replay();
    const Editor& editor = session.editor();

    PictureSize largest{1, 1};
    std::vector<std::uint8_t> image(picture ? static_cast<std::size_t>(canvas.width) *
                                                  static_cast<std::size_t>(canvas.height)
                                            : 0);
    std::uint64_t shownSince = 0; // when the screen as it is now appeared
    const auto capture = [&] {
        if (picture) {
            // The picture as the actual-size preview shows it: each cell's colour by its low
            // 8 bits, on colour 0 beside a picture smaller than the largest of the session.
            const EditorState& state = editor.state();
            const int w = std::clamp<int>(state.width, 0, pictureSide);
            const int h = std::clamp<int>(state.height, 0, pictureSide);
            largest = {std::max(largest.width, w), std::max(largest.height, h)};
            if (image.empty()) return;
            std::fill(image.begin(), image.end(), std::uint8_t{0});
            for (int y = 0; y < std::min(h, canvas.height); ++y) {
                for (int x = 0; x < std::min(w, canvas.width); ++x) {
                    image[static_cast<std::size_t>(y * canvas.width + x)] =
                        static_cast<std::uint8_t>(
                            state.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] &
                            0xFF);
                }
            }
            shown(shownSince, image);
        } else if (backend.framebuffer() != nullptr && backend.dirty) {
            shown(shownSince, std::span(backend.framebuffer(),
                                        static_cast<std::size_t>(screenWidth * screenHeight)));
            backend.dirty = false;
        }
    };
    bool inStroke = false;
    replay.observe([&](const RecordedEvent& event) {
        // The screen now is what the events before this one made: shown, unless a pointer stroke
        // is still going on, which makes one frame when it ends.
        if (!inStroke) capture();
        inStroke = event.kind == RecordedEvent::Kind::Pointer &&
                   event.pointer.action != PointerEvent::Action::Release;
        shownSince = event.time;
    });
    backend.onClose = capture; // the last screen, before the display goes
    session.run();
    return largest;
}

namespace {

// The first output row of each source row, and one past the last: rows stretched to 4:3 by whole
// output rows (at scale 5 every row becomes 6; at other scales some rows get one more than
// others), or square.
GifScaling rowStarts(int rows, int scale, bool stretch) {
    GifScaling scaling = squareScaling(rows, scale);
    if (stretch) {
        for (int y = 0; y <= rows; ++y)
            scaling.rows[static_cast<std::size_t>(y)] = y * scale * 6 / 5;
    }
    return scaling;
}

} // namespace

void writeTimelapse(const Recording& recording, const TimelapseOptions& options,
                    const GifSink& sink, const OutsideNames& outside) {
    PictureSize size{screenWidth, screenHeight};
    // The picture alone is as large as the largest it is in the session: a replay finds that.
    if (options.picture)
        size = replayScreens(
            recording, true, {}, [](auto, auto) {}, outside);
    GifPace pace{options.speed, 0, static_cast<double>(options.maxDelay)};
    // The keys of a script come as fast as they are read: each change is shown long enough to
    // be seen.
    if (!recording.header.inputTerminal) pace.shortest = scriptedPaceMs;
    GifAnimation animation(
        size.width, size.height,
        rowStarts(size.height, options.scale, !options.square && !options.picture), -1, pace, sink);
    replayScreens(
        recording, options.picture, size,
        [&](std::uint64_t time, std::span<const std::uint8_t> image) {
            animation.show(static_cast<double>(time), image);
        },
        outside);
    if (animation.empty()) throw TimelapseError{"the recording shows no screen"};
    animation.finish(lastFrameMs);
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
    try {
        StreamedOutput output(options.output);
        // Each name once, however many replays the time-lapse makes.
        std::set<std::string> told;
        const auto outside = [&](const std::string& path) {
            if (!told.insert(path).second) return;
            reportError(options.input, "the session names " + path +
                                           ", outside the working folder: it is neither read "
                                           "nor written, and starts empty");
        };
        writeTimelapse(recording, options, sinkInto(output), outside);
        output.commit();
    } catch (const TimelapseError& error) {
        reportError(options.input, error.message);
        return statusFindings;
    } catch (const GifError& error) {
        reportError(options.output, error.message);
        return statusFindings;
    } catch (const FileError& error) {
        reportError(options.output, error.message);
        return statusFindings;
    } catch (const std::bad_alloc&) {
        reportError(options.input, "not enough memory for the time-lapse");
        return statusFindings;
    }
    return statusDone;
}

} // namespace quildot::pic
