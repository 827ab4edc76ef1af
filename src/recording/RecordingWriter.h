#pragma once

#include "input/KeyTap.h"
#include "recording/Recording.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace quildot {

// Writes a recording as the session goes: the header at once, then a line for every key pair,
// byte of standard input and pointer event the editor takes, with the milliseconds since the
// writer was made.
//
// Lines gather in a buffer that goes to the file whenever the editor is about to wait for input
// (so each key a person types is in the file before the next one is read), every 100 ms while
// keys stream in, when the buffer is nearly full, and at the end. The buffer is where a crash
// handler finds what the file still lacks (pending()). A file that stops taking bytes ends the
// recording there; the session goes on.
class RecordingWriter final : public KeyTap {
public:
    // Writes all of `bytes` to the file, or returns false when it cannot.
    using Output = std::function<bool(std::string_view bytes)>;

    RecordingWriter(Output output, const RecordingHeader& header);
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // What the Keyboard takes.
    void beforeWait() override;
    void keyTaken(KeyPair pair) override;
    void pointerTaken(const PointerEvent& event) override;
    void choiceTaken(const PanelChoice& choice) override;
    void startBytes() override;
    void bytesFull() override { writeBytes(); }
    void endOfInput() override;

    // Called once, at the end of the session: the end line, then everything to the file.
    void finish();

    // Whether the file stopped taking bytes; the recording then ends before the session did.
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] std::uint64_t events() const { return events_; }

    // The lines not yet written: `*size` bytes at `data`, for a crash handler to write out once it
    // has called `complete(writer)`, which makes lines of the last bytes of standard input (they
    // gather in a small batch first). The bytes are in place before the size counts them; the
    // completion only writes into memory the writer owns.
    struct Pending {
        const char* data;
        const std::atomic<std::size_t>* size;
        void (*complete)(void* writer);
        void* writer;
    };
    [[nodiscard]] Pending pending() { return {buffer_.get(), &used_, &writeBytesOnCrash, this}; }

private:
    static constexpr std::size_t capacity = 65536;
    // Room for the lines of a batch of bytes and the fixed-size copies that write them.
    static constexpr std::size_t flushAt = capacity - 4096;
    // While keys stream in without a wait, the clock is read every this many events: the editor
    // handles a key in about 100 ns, and a read of the clock costs 30.
    static constexpr unsigned clockEvery = 256;

    // Starts a line of `kind` with its time, for one event: where the rest of the line goes.
    char* startLine(char kind);
    void writeFormatted(const RecordedEvent& event);
    // The line's start alone, where the buffer has room for it.
    char* lineStart(char kind);
    // The batch of bytes as lines.
    void writeBytes();
    static void writeBytesOnCrash(void* writer);
    void endLine(char* end);
    // Reads the clock, and writes the buffer out when that is due.
    void tick();
    void appendText(std::string_view text);
    void writeOut();

    Output output_;
    std::unique_ptr<char[]> buffer_;
    std::atomic<std::size_t> used_{0};
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastWrite_;
    std::uint64_t time_ = 0;
    unsigned untilClock_ = 0;
    // " TIME", as each line has it, padded for a fixed-size copy.
    std::array<char, 16> timeText_{};
    std::size_t timeLength_ = 0;
    std::uint64_t events_ = 0;
    // Bytes of standard input read in the same millisecond share a line of up to this many runs
    // (a value, or "VALUE*COUNT" for a value repeated): scripted keys from a file come in
    // millions, and each byte written costs the editor more than the key. While `byteLineOpen_`,
    // the line at the end of the buffer takes more.
    static constexpr unsigned runsPerLine = 32;
    static constexpr unsigned longestWrittenRun = 999;
    unsigned lineRuns_ = 0;
    std::uint8_t runValue_ = 0;
    unsigned runCount_ = 0;
    std::size_t runCountAt_ = 0; // where its "*COUNT" goes
    bool byteLineOpen_ = false;
    bool failed_ = false;
    bool finished_ = false;
};

} // namespace quildot
