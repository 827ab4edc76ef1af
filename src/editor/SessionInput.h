#pragma once

#include "editor/Editor.h"
#include "recording/RecordingWriter.h"
#include "recording/Replay.h"
#include "recording/ReplayConsole.h"
#include "recording/ReplayKeyQueue.h"

#include <optional>

namespace quildot {

// `options` with those a recorded session ran with turned on as well: a replay does with the keys
// what the session did (strokes paint, Ctrl+Z undoes). In a recording of version 1 the keys that
// choose a tool did not yet do so, and do not in its replay.
EditorOptions withRecordedOptions(EditorOptions options, const RecordingText& recording);

// The options of `options` that change what the editor does with the keys, as a recording's
// header names them.
std::vector<std::string> recordedOptionsOf(const EditorOptions& options);

// Where the editor's keys come from and where they go: the console and the display's key queue,
// with a replay in place of what is typed (--replay) and a recording of whatever the editor takes
// (--record) put around them. Without either, the editor gets the console and the queue as they
// are.
class SessionInput {
public:
    SessionInput(Console& console, KeyQueue& display)
        : display_(display), console_(&console), keys_(&display) {}
    SessionInput(const SessionInput&) = delete;
    SessionInput& operator=(const SessionInput&) = delete;

    // The keys come from `recording` from now on, `speed` times as fast as recorded (0: at
    // once). Called before record(). The recording must outlive this object.
    Replay& replay(const RecordingText& recording, double speed);

    // Everything the editor takes from now on goes to `output` as a recording; `displayShown`
    // tells whether a person sees the picture, `startFile` the picture it starts with. The
    // Keyboard shows the writer everything the editor takes, the end sequence's key included
    // (Keyboard::setTap): the one place a recording taps.
    RecordingWriter& record(RecordingWriter::Output output, bool displayShown,
                            std::vector<std::string> options = {},
                            std::optional<RecordedFile> startFile = std::nullopt);

    // What the editor reads: the console and the Keyboard's key queue.
    Console& console() { return *console_; }
    KeyQueue& keys() { return *keys_; }

private:
    KeyQueue& display_;
    Console* console_;
    KeyQueue* keys_;

    std::optional<Replay> replay_;
    std::optional<ReplayConsole> replayConsole_;
    std::optional<ReplayKeyQueue> replayKeys_;
    std::optional<RecordingWriter> writer_;
};

} // namespace quildot
