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
#include "platform/posix/RecordingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>

namespace quildot::pic {

namespace {

constexpr int lastFrameMs = 2000;
constexpr int pictureSide = 30;
constexpr std::size_t screenPixelCount = std::size_t{screenWidth} * screenHeight;
// The pixel rows of the questions: text rows 21 and 22, where a long answer goes on.
constexpr std::size_t questionTop = 20 * 8;
constexpr std::size_t questionBottom = 22 * 8;
// The cells that one event paints (a fill, a line drawn at once, a fast stroke) are shown this
// far apart, the shortest a GIF frame plays, for at most this long after it.
constexpr std::uint64_t cellStepMs = shortestFrameMs;
constexpr std::uint64_t longestSpreadMs = 1000;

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

ReplayedScreens replayScreens(const RecordingText& recording, const ReplayView& view,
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
    plan.startFile = view.start.typedName;
    plan.startPath = view.start.file;
    EditorSession session({backend, memory, fileServices, keptCopies}, {}, std::move(plan));
    Replay& replay = *session.replay();
    Editor& editor = session.editor();

    ReplayedScreens replayed;
    const PictureSize canvas = view.canvas;
    std::vector<std::uint8_t> image(view.picture ? static_cast<std::size_t>(canvas.width) *
                                                       static_cast<std::size_t>(canvas.height)
                                                 : 0);
    // The screen last shown, to tell a change of the question rows alone from one of the
    // picture; nothing has been shown while it is empty.
    std::vector<std::uint8_t> lastShown;
    const auto onlyQuestionRows = [&] {
        const std::span<const std::uint8_t> now(backend.framebuffer(), screenPixelCount);
        constexpr std::size_t top = questionTop * screenWidth;
        constexpr std::size_t bottom = questionBottom * screenWidth;
        return std::equal(now.begin(), now.begin() + top, lastShown.begin()) &&
               std::equal(now.begin() + bottom, now.end(), lastShown.begin() + bottom);
    };
    const auto capture = [&](std::uint64_t time, bool last) {
        if (view.picture) {
            // The picture as the actual-size preview shows it: each cell's colour by its low
            // 8 bits, on `beside` where the picture is smaller than the largest of the session.
            // While G asks for the size, the picture is the one before it.
            if (editor.askingSize() && !last) return;
            const EditorState& state = editor.state();
            const int w = std::clamp<int>(state.width, 0, pictureSide);
            const int h = std::clamp<int>(state.height, 0, pictureSide);
            // Through locals: a byte stored through a member could be any of them, which would be
            // read again for every cell.
            const auto& cells = state.cells;
            if (image.empty()) {
                // The first replay only learns the largest size and the colours used.
                replayed.largest = {std::max(replayed.largest.width, w),
                                    std::max(replayed.largest.height, h)};
                auto& colours = replayed.colours;
                for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x) {
                    for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y)
                        colours[cells[x][y] & 0xFFU] = true;
                }
                return;
            }
            std::uint8_t* const out = image.data();
            std::fill(out, out + image.size(), view.beside);
            const auto width = static_cast<std::size_t>(canvas.width);
            const auto rows = static_cast<std::size_t>(std::min(h, canvas.height));
            const auto columns = static_cast<std::size_t>(std::min(w, canvas.width));
            for (std::size_t y = 0; y < rows; ++y) {
                for (std::size_t x = 0; x < columns; ++x)
                    out[y * width + x] = static_cast<std::uint8_t>(cells[x][y] & 0xFFU);
            }
            shown(time, image);
            return;
        }
        if (backend.framebuffer() == nullptr || !backend.dirty) return;
        // A question asked and answered changes its rows alone until the answer takes effect:
        // those screens wait for the next change of the picture, which shows them with it.
        if (!view.everyScreen && !last && !lastShown.empty() && onlyQuestionRows()) return;
        shown(time, std::span(backend.framebuffer(), screenPixelCount));
        if (!view.everyScreen)
            lastShown.assign(backend.framebuffer(), backend.framebuffer() + screenPixelCount);
        backend.dirty = false;
    };
    // When the screen as it is now appeared; and until when the cells that the event being
    // handled paints are spread, one by one.
    std::uint64_t shownSince = 0;
    std::uint64_t spreadUntil = 0;
    replay.observe([&](const RecordedEvent& event) {
        // The screen now is what the events before this one made.
        capture(shownSince, false);
        shownSince = event.time;
        spreadUntil =
            event.time + std::min<std::uint64_t>(replay.nextTime() - event.time, longestSpreadMs);
    });
    // Each cell a stroke or a tool paints is shown as it is painted: the first when its event
    // came, each further one cellStepMs later, within the time until the next event (at most
    // longestSpreadMs); cells past that show together at its end.
    editor.observePainting([&] {
        capture(shownSince, false);
        shownSince = std::min(shownSince + cellStepMs, spreadUntil);
    });
    // The last screen, before the display goes, whatever changed.
    backend.onClose = [&] { capture(shownSince, true); };
    session.run();
    return replayed;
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

void writeTimelapse(const RecordingText& recording, const TimelapseOptions& options,
                    const GifSink& sink, const OutsideNames& outside,
                    const posix::StartFile& start) {
    PictureSize size{screenWidth, screenHeight};
    ReplayView view{options.picture, size, 0, options.everyScreen, start};
    int seeThrough = -1;
    if (options.picture) {
        // The picture alone is as large as the largest it is in the session, which a first
        // replay finds, with the colours it holds. Beside a smaller picture the GIF shows
        // nothing, in a colour the picture never holds (colour 0 when it holds all 256), so
        // that the animation follows the picture's size.
        const ReplayedScreens first = replayScreens(
            recording, {true, {}, 0, false, start}, [](auto, auto) {}, outside);
        view.canvas = size = first.largest;
        const auto unused = std::find(first.colours.begin(), first.colours.end(), false);
        if (unused != first.colours.end()) {
            seeThrough = static_cast<int>(unused - first.colours.begin());
            view.beside = static_cast<std::uint8_t>(seeThrough);
        }
    }
    GifPace pace{options.speed, 0, static_cast<double>(options.maxDelay)};
    // The keys of a script come as fast as they are read: each change is shown long enough to
    // be seen.
    if (!recording.header.inputTerminal) pace.shortest = scriptedPaceMs;
    GifAnimation animation(
        size.width, size.height,
        rowStarts(size.height, options.scale, !options.square && !options.picture), seeThrough,
        pace, sink);
    replayScreens(
        recording, view,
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
    // The recording is checked whole before anything is written, and read again as it replays.
    std::vector<std::uint8_t> text;
    RecordingText recording;
    try {
        text = readFile(options.input, largestRecording);
        recording = checkRecording(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } catch (const FileError& error) {
        reportError(options.input, error.message);
        return statusFindings;
    } catch (const RecordingError& error) {
        reportError(options.input, "line " + std::to_string(error.line) + ": " + error.message);
        return statusFindings;
    }
    // The picture the session started with is the one of that name in the working folder.
    posix::StartFile start;
    if (const auto& recorded = recording.header.startFile) {
        const posix::FileFingerprint found = posix::fingerprintOf(recorded->name);
        if (found.error == ENOENT) {
            reportError(options.input, "the session started with the picture '" +
                                           fileNameWord(recorded->name) + "' (" +
                                           std::to_string(recorded->size) +
                                           " bytes), which is not in the working folder");
            return statusFindings;
        }
        if (found.error != 0 || found.size != recorded->size ||
            found.checksum != recorded->checksum) {
            reportError(options.input, "'" + fileNameWord(recorded->name) +
                                           "' is not the picture the session started with (" +
                                           std::to_string(recorded->size) + " bytes, CRC-32 " +
                                           std::to_string(recorded->checksum) +
                                           "): the time-lapse starts with it all the same");
        }
        posix::PosixFileServices disk;
        try {
            start = posix::enterFolderOf(
                recorded->name, disk,
                {[](std::span<const std::uint8_t>, std::int64_t) { return true; }, 0});
        } catch (const posix::StartFileRefused& refused) {
            reportError(options.input, refused.what());
            return statusFindings;
        }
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
        writeTimelapse(recording, options, sinkInto(output), outside, start);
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
