#include "recording/RecordingWriter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace quildot {

namespace {

constexpr auto writeEvery = std::chrono::milliseconds(100);

// "<lead>N\n" for every N below `Count`, each padded to 8 bytes: a line's numbers are fixed-size
// copies.
template <unsigned Count, char Lead> struct NumberTexts {
    static_assert(Count <= 1000, "three digits at most");
    std::array<std::array<char, 8>, Count> text{};
    std::array<std::uint8_t, Count> length{};

    constexpr NumberTexts() {
        for (unsigned n = 0; n < Count; ++n) {
            std::size_t i = 0;
            text[n][i++] = Lead;
            if (n >= 100) text[n][i++] = static_cast<char>('0' + n / 100);
            if (n >= 10) text[n][i++] = static_cast<char>('0' + n / 10 % 10);
            text[n][i++] = static_cast<char>('0' + n % 10);
            text[n][i++] = '\n';
            length[n] = static_cast<std::uint8_t>(i);
        }
    }
};

// " V\n" for every value 0...255, and "*N\n" for every count of a run.
constexpr NumberTexts<256, ' '> values;
constexpr NumberTexts<1000, '*'> counts;

// Where the run of `byte` that goes on at `from` ends, at `limit` at the latest. Scripted keys
// repeat in long runs, so the bytes are compared eight at a time.
unsigned runEnd(const std::array<std::uint8_t, 256>& batch, unsigned from, unsigned limit,
                std::uint8_t byte) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t repeated = byte * std::uint64_t{0x0101010101010101};
        for (; from + 8 <= limit; from += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, batch.data() + from, 8);
            if (const std::uint64_t differ = word ^ repeated; differ != 0) {
                return from + static_cast<unsigned>(std::countr_zero(differ)) / 8;
            }
        }
    }
    while (from < limit && batch[from] == byte)
        ++from;
    return from;
}

} // namespace

RecordingWriter::RecordingWriter(Output output, const RecordingHeader& header)
    : output_(std::move(output)), buffer_(std::make_unique<char[]>(capacity)),
      start_(std::chrono::steady_clock::now()), lastWrite_(start_) {
    timeText_[0] = ' ';
    timeText_[1] = '0';
    timeLength_ = 2;
    appendText(formatRecordingHeader(header));
    writeOut();
}

void RecordingWriter::appendText(std::string_view text) {
    std::size_t used = used_.load(std::memory_order_relaxed);
    if (used + text.size() > flushAt) {
        writeOut();
        used = 0;
    }
    std::memcpy(buffer_.get() + used, text.data(), text.size());
    // The bytes are in place before a crash handler, running on this thread, counts them.
    std::atomic_signal_fence(std::memory_order_release);
    used_.store(used + text.size(), std::memory_order_relaxed);
}

void RecordingWriter::writeOut() {
    const std::size_t used = used_.load(std::memory_order_relaxed);
    if (used == 0) return;
    if (!failed_ && !finished_ && !output_(std::string_view(buffer_.get(), used))) failed_ = true;
    used_.store(0, std::memory_order_relaxed);
    byteLineOpen_ = false;
}

void RecordingWriter::tick() {
    untilClock_ = clockEvery;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastWrite_ >= writeEvery) {
        writeOut();
        lastWrite_ = now;
    }
    const auto time = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count());
    if (time == time_) return;
    time_ = time;
    byteLineOpen_ = false;
    const auto [end, error] =
        std::to_chars(timeText_.data() + 1, timeText_.data() + timeText_.size(), time);
    if (error == std::errc()) timeLength_ = static_cast<std::size_t>(end - timeText_.data());
}

char* RecordingWriter::startLine(char kind) {
    if (bytes.count > 0) writeBytes();
    if (untilClock_ == 0) tick();
    --untilClock_;
    ++events_;
    if (used_.load(std::memory_order_relaxed) >= flushAt) writeOut();
    return lineStart(kind);
}

char* RecordingWriter::lineStart(char kind) {
    byteLineOpen_ = false;
    char* out = buffer_.get() + used_.load(std::memory_order_relaxed);
    *out = kind;
    std::memcpy(out + 1, timeText_.data(), timeText_.size());
    return out + 1 + timeLength_;
}

void RecordingWriter::endLine(char* end) {
    std::atomic_signal_fence(std::memory_order_release);
    used_.store(static_cast<std::size_t>(end - buffer_.get()), std::memory_order_relaxed);
}

void RecordingWriter::startBytes() {
    if (untilClock_ == 0) tick();
    // Room for the whole batch, so that writing it never waits for the file (a crash handler
    // writes the batch out too).
    if (used_.load(std::memory_order_relaxed) >= flushAt) writeOut();
}

void RecordingWriter::writeBytes() {
    const unsigned count = bytes.count;
    bytes.count = 0;
    if (finished_) return;
    events_ += count;
    untilClock_ = untilClock_ > count ? untilClock_ - count : 0;
    unsigned i = 0;
    while (i < count) {
        const std::uint8_t byte = bytes.values[i];
        if (byteLineOpen_ && byte == runValue_ && runCount_ < longestWrittenRun) {
            // The last run of the line goes on: its new count is written once, where it stops.
            const unsigned end = runEnd(bytes.values, i + 1,
                                        std::min(count, i + longestWrittenRun - runCount_), byte);
            runCount_ += end - i;
            i = end;
            char* out = buffer_.get() + runCountAt_;
            std::memcpy(out, counts.text[runCount_].data(), 8);
            endLine(out + counts.length[runCount_]);
            continue;
        }
        char* out = nullptr;
        if (byteLineOpen_ && lineRuns_ < runsPerLine) {
            // A new run on the line, in place of its line break.
            out = buffer_.get() + used_.load(std::memory_order_relaxed) - 1;
            ++lineRuns_;
        } else {
            out = lineStart('b');
            lineRuns_ = 1;
            byteLineOpen_ = true;
        }
        std::memcpy(out, values.text[byte].data(), 8);
        runCountAt_ = static_cast<std::size_t>(out - buffer_.get()) + values.length[byte] - 1;
        endLine(out + values.length[byte]);
        runValue_ = byte;
        runCount_ = 1;
        ++i;
    }
}

void RecordingWriter::writeBytesOnCrash(void* writer) {
    static_cast<RecordingWriter*>(writer)->writeBytes();
}

void RecordingWriter::keyTaken(KeyPair pair) {
    if (finished_) return;
    char* out = startLine('k');
    std::memcpy(out, values.text[pair.character].data(), 8);
    out += values.length[pair.character] - 1; // without its line break
    std::memcpy(out, values.text[pair.scanCode].data(), 8);
    endLine(out + values.length[pair.scanCode]);
}

void RecordingWriter::endOfInput() {
    if (finished_) return;
    char* out = startLine('i');
    *out = '\n';
    endLine(out + 1);
}

void RecordingWriter::pointerTaken(const PointerEvent& event) {
    if (finished_) return;
    RecordedEvent recorded;
    recorded.kind = RecordedEvent::Kind::Pointer;
    recorded.pointer = event;
    writeFormatted(recorded);
}

// A line that is rare enough to be made as its text: "p 0 ACTION ..." from the space on.
void RecordingWriter::writeFormatted(const RecordedEvent& event) {
    const std::string line = formatRecordedEvent(event);
    char* out = startLine(line[0]);
    const std::string_view rest = std::string_view(line).substr(3);
    std::memcpy(out, rest.data(), rest.size());
    endLine(out + rest.size());
}

void RecordingWriter::choiceTaken(const PanelChoice& choice) {
    if (finished_) return;
    RecordedEvent recorded;
    recorded.kind = RecordedEvent::Kind::Choice;
    recorded.choice = choice;
    writeFormatted(recorded);
}

void RecordingWriter::beforeWait() {
    if (bytes.count > 0) writeBytes();
    writeOut();
    lastWrite_ = std::chrono::steady_clock::now();
    untilClock_ = 0; // the next event comes after the wait: its time is read afresh
}

void RecordingWriter::finish() {
    if (finished_) return;
    if (bytes.count > 0) writeBytes();
    tick();
    appendText(formatRecordingEnd(time_, events_));
    writeOut();
    finished_ = true; // nothing is written after the end line
}

} // namespace quildot
