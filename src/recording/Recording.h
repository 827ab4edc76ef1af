#pragma once

#include "platform/KeyQueue.h"
#include "platform/PanelChoice.h"
#include "platform/PointerEvent.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quildot {

// The newest version of the recording format, which this program reads with every older one
// (docs/recording.md). Version 2 adds the middle button, Shift at a press and the panel's
// choices; version 3 the picture the session started with. A session has only the lines of the
// oldest version that has what it took, and is written in that version.
inline constexpr int recordingVersion = 3;

// The picture file a session was started with (quildot FILE): its name in its folder, as the
// file system spells it, and what its bytes were, so that a replay can find it and tell another.
struct RecordedFile {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t checksum = 0; // the CRC-32 of its bytes (that of zlib and PNG)

    friend bool operator==(const RecordedFile&, const RecordedFile&) = default;
};

// The options a recording's header may name: those that change what the editor does with the
// keys, which a replay turns on as well.
inline constexpr std::array<std::string_view, 2> recordedOptionNames{"pointer", "undo"};

// The first line of every recording, up to the version number.
inline constexpr std::string_view recordingSignature = "quildot-recording ";

// What a recorded session ran on, as the editor saw it; a replay and a time-lapse answer the
// same, since where the texts go (the screen or standard output) shapes the session.
struct RecordingHeader {
    bool inputTerminal = true;  // standard input was a terminal: the keys came from the display
    bool outputTerminal = true; // standard output was a terminal: the texts were drawn
    bool displayShown = true;   // the picture was shown to a person (window, terminal view)
    // The options that change what the editor does with the keys ("pointer", "undo"), which a
    // replay turns on as well.
    std::vector<std::string> options{};
    // The picture the session started with, if any.
    std::optional<RecordedFile> startFile{};

    friend bool operator==(const RecordingHeader&, const RecordingHeader&) = default;
};

// A pointer event as a recording holds it: the event the display queued, in screen pixels.
using RecordedPointer = PointerEvent;

// One thing the editor took, with its time in milliseconds since the session started.
struct RecordedEvent {
    enum class Kind : std::uint8_t {
        Key,        // a key pair taken from the display's queue
        Byte,       // a byte of redirected standard input
        EndOfInput, // the end of redirected standard input
        Pointer,    // a pointer event taken from the display's queue
        Choice,     // a choice of the display's panel taken from its queue
    };
    Kind kind = Kind::Key;
    std::uint64_t time = 0;
    KeyPair key{0, 0};       // Kind::Key
    std::uint8_t byte = 0;   // Kind::Byte
    std::uint32_t count = 1; // Kind::Byte: that many bytes of this value in a row, all at `time`
    RecordedPointer pointer; // Kind::Pointer
    PanelChoice choice;      // Kind::Choice

    friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

// A whole recording, read back.
struct Recording {
    int version = recordingVersion; // of the format, as its first line says
    RecordingHeader header;
    std::vector<RecordedEvent> events;
    std::uint64_t endTime = 0; // when the session ended, not before the last event
};

// Why a text is not a recording this program can replay: the line (from 1) and what is wrong.
struct RecordingError {
    std::size_t line = 0;
    std::string message;
};

// Reads a recording's text a line at a time: its header at once, then an event each time it is
// asked, so that nothing it holds grows with the events. Throws RecordingError, with the line,
// for anything that is not exactly a whole recording of this version: a different first line, a
// version from the future, a line of a form the version does not have, a value out of range,
// times that go back, and a recording cut short anywhere (every recording ends with its end line,
// which counts the events above it), more events than mostEvents, text after the end line.
// A copy reads on from where the original is, on its own.
class RecordingCursor {
public:
    // Reads the header; `text` must outlive the cursor.
    explicit RecordingCursor(std::string_view text);

    [[nodiscard]] int version() const { return version_; }
    [[nodiscard]] const RecordingHeader& header() const { return header_; }

    // The next event, a run of bytes "VALUE*COUNT" as one event of that count; none once the end
    // line and the end of the text after it are read (and after that).
    std::optional<RecordedEvent> next();

    // When the session ended, once next() has given none.
    [[nodiscard]] std::uint64_t endTime() const { return endTime_; }
    // The events read so far, every byte of a run counted.
    [[nodiscard]] std::uint64_t events() const { return events_; }

private:
    struct Words; // the first words of a line, and how many it has

    [[noreturn]] void fail(std::string message) const;
    [[noreturn]] void tooMany(std::uint64_t events) const;
    std::string_view nextLine(std::string_view expected);
    int readVersion();
    bool readHeaderChoice(std::string_view name, std::string_view yes, std::string_view no);
    void readHeaderLines();
    [[nodiscard]] RecordedFile startFileOf(std::string_view line) const;
    [[nodiscard]] std::uint64_t timeOf(std::string_view word) const;
    [[nodiscard]] std::uint8_t byteValue(std::string_view word, std::string_view what) const;
    [[nodiscard]] RecordedEvent byteRun(std::string_view word) const;
    std::optional<RecordedEvent> nextRun();
    [[nodiscard]] RecordedEvent event(const Words& words) const;

    std::string_view text_;
    std::size_t next_ = 0; // where the next line starts
    std::size_t line_ = 0; // the number of the line last read
    int version_ = recordingVersion;
    RecordingHeader header_;
    bool panel_ = false; // the middle button, Shift and the panel's choices may come
    std::uint64_t lastTime_ = 0;
    std::uint64_t events_ = 0;
    std::uint64_t endTime_ = 0;
    bool ended_ = false;
    // The runs of the "b" line last read not yet given out, checked already, and their time.
    std::string_view runs_;
    std::uint64_t runsTime_ = 0;
};

// Reads a recording whole, every event into `events` (RecordingCursor tells what is refused).
Recording parseRecording(std::string_view text);

// A recording read through once and found whole, its events left in its text, for a replay to
// read them again one at a time (RecordingCursor) as it hands them out.
struct RecordingText {
    std::string_view text; // the whole recording, which must outlive this
    int version = recordingVersion;
    RecordingHeader header;
    std::uint64_t endTime = 0;
};

// Checks `text` as RecordingCursor reads it, keeping none of its events; throws RecordingError.
RecordingText checkRecording(std::string_view text);

// The version a recording of a session with `header` is written in: the oldest that has every
// line such a session can take.
int recordingVersionFor(const RecordingHeader& header);

// A file's name as one word of a line: the bytes "!" to "~" as they are but "%", and every other
// byte (a space, a control character, each byte of UTF-8 beyond ASCII) and "%" as "%" and two
// upper-case hexadecimal digits: "my cat.pic" is "my%20cat.pic".
std::string fileNameWord(std::string_view name);

// The header lines of a recording, the version line first.
std::string formatRecordingHeader(const RecordingHeader& header);

// One event as its line, with the line break.
std::string formatRecordedEvent(const RecordedEvent& event);

// The most bytes of one value that one run "VALUE*COUNT" of a line of bytes stands for.
inline constexpr std::uint32_t longestRun = 65535;

// The largest recording that is read: some 4 million keys at 15 bytes a line, over a thousand
// hours of steady typing. A replay holds its text and reads its events from it one at a time.
inline constexpr std::size_t largestRecording = std::size_t{64} << 20U;

// The most events a recording that is read may hold, counting every byte a run stands for: some
// 4 million, as many keys as the largest recording holds at 15 bytes a line, which a time-lapse
// turns into frames in about a minute and a half. A run "VALUE*COUNT" would otherwise let a few
// kilobytes stand for hours of replay.
inline constexpr std::uint64_t mostEvents = std::uint64_t{1} << 22U;

// The speeds a replay and a time-lapse take besides 0 (a replay at once): from a hundredth of the
// recorded pace to a thousand times it.
inline constexpr double slowestSpeed = 0.01;
inline constexpr double fastestSpeed = 1000;

// The end line, with the line break.
std::string formatRecordingEnd(std::uint64_t time, std::uint64_t events);

// Whether `start` (the first bytes of a file) begins as a recording does, of any version.
bool looksLikeRecording(std::string_view start);

} // namespace quildot
