/*
 * Reads and writes the line-based text of a recorded session. The cursor takes the header in its
 * constructor and then one event per call of next(), checking each line against the version, the
 * options and the times and counts so far; the first thing wrong throws with its line number.
 * Parsing and checking a whole recording are both loops over that cursor, so they accept the same
 * texts. The formatting half writes the lines the cursor reads, and both halves share the word
 * tables and the rule for spelling file names, so a change to one side needs the other.
 */
#include "recording/Recording.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>

namespace quildot {

namespace {

// Times beyond this many milliseconds (about 31 years) are taken for garbage.
constexpr std::uint64_t latestTime = 1'000'000'000'000;

constexpr const char* noInputHere =
    "standard input in a recording whose standard input was a terminal";

// The order of these names is part of the format's meaning: choice() turns a position into a value
// from 1, which is cast to the enum, and formatRecordedEvent goes back by subtracting 1. Moving a
// name would change what it stands for.
constexpr std::array<std::string_view, 3> pointerActions{"press", "move", "release"};
constexpr std::array<std::string_view, 3> pointerButtons{"primary", "secondary", "middle"};
constexpr std::array<std::string_view, 5> toolNames{"pencil", "line", "rectangle", "fill", "pick"};
constexpr std::array<std::string_view, 3> choiceKinds{"tool", "pixel-perfect", "filled-rectangle"};
constexpr std::array<std::string_view, 2> switchValues{"off", "on"};

std::string quoted(std::string_view text) {
    constexpr std::size_t shown = 40;
    std::string out = "\"";
    for (const char c : text.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte >= 0x7F ? '?' : c;
    }
    if (text.size() > shown) out += "...";
    return out + "\"";
}

std::optional<std::uint64_t> number(std::string_view word, std::uint64_t highest) {
    // Fifteen digits stay far below the limit of 64 bits, and the highest bound in use,
    // latestTime, has 13.
    if (word.empty() || word.size() > 15) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be digits, so "12a" is refused because reading stops before its end, and
    // "-1" or "+1" because an unsigned from_chars takes no sign. Leading zeros pass: "007" is 7.
    if (error != std::errc() || end != word.data() + word.size() || value > highest) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint8_t> choice(std::string_view word, std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Values count from 1, so "pencil" in toolNames gives 1 and "pick" gives 5.
        if (word == names[i]) return static_cast<std::uint8_t>(i + 1);
    }
    return std::nullopt;
}

// The bytes that stand for themselves in a file name's word. A space would split the word and "%"
// starts an escape, so neither may come as it is; reading and writing both ask here.
bool isPlainNameByte(unsigned char byte) {
    return byte > ' ' && byte < 0x7F && byte != '%';
}

// A name spelt by fileNameWord: one name of a folder's entry, not empty, ".", ".." nor holding a
// "/" or a NUL.
std::optional<std::string> fileNameOfWord(std::string_view word) {
    std::string name;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto byte = static_cast<unsigned char>(word[i]);
        if (byte != '%') {
            if (!isPlainNameByte(byte)) return std::nullopt;
            name += word[i];
            continue;
        }
        unsigned value = 0;
        // Two more characters have to follow the "%": in "a%4" i is 1 and the size 3, so 1 + 2
        // reaches the end and the word is refused.
        if (i + 2 >= word.size()) return std::nullopt;
        const auto [end, error] =
            std::from_chars(word.data() + i + 1, word.data() + i + 3, value, 16);
        // Both characters must be hexadecimal digits: "%4g" stops after one and is refused.
        // Lower-case digits are read too, though fileNameWord writes upper-case ones.
        if (error != std::errc() || end != word.data() + i + 3) return std::nullopt;
        name += static_cast<char>(value);
        i += 2;
    }
    // Checked on the decoded name, since escapes can spell what the plain word doesn't show: "%2F"
    // becomes "/", "%00" a NUL and "%2E%2E" the name "..".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

} // namespace

// The words of a line, split at single spaces: the first few, which every line but "b" has no
// more than, and how many there are.
struct RecordingCursor::Words {
    static constexpr std::size_t kept = 8;
    std::array<std::string_view, kept> word{};
    std::size_t count = 0;

    // Each space ends a word, so two in a row leave an empty word between them, which raises the
    // count and makes the line fail its form. An empty line counts as one empty word.
    explicit Words(std::string_view line) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t space = line.find(' ', start);
            // For the last word space is npos, and substr cuts the huge length down to the rest of
            // the line. Words past the eighth are counted but not kept.
            if (count < kept) word[count] = line.substr(start, space - start);
            ++count;
            if (space == std::string_view::npos) return;
            start = space + 1;
        }
    }
    std::string_view operator[](std::size_t i) const { return word[i]; }
};

// The calls follow the order of the lines in the text, as each one takes the next line. panel_
// needs both the version and the options, so it is worked out last.
RecordingCursor::RecordingCursor(std::string_view text) : text_(text) {
    version_ = readVersion();
    header_.inputTerminal = readHeaderChoice("input", "terminal", "redirected");
    header_.outputTerminal = readHeaderChoice("output", "terminal", "redirected");
    header_.displayShown = readHeaderChoice("display", "shown", "hidden");
    readHeaderLines();
    // Only a session with the pointer took the middle button, Shift or the panel.
    const auto& options = header_.options;
    panel_ = version_ >= 2 && std::find(options.begin(), options.end(), "pointer") != options.end();
}

void RecordingCursor::fail(std::string message) const {
    throw RecordingError{line_, std::move(message)};
}

void RecordingCursor::tooMany(std::uint64_t events) const {
    fail(std::to_string(events) + " events, more than the " + std::to_string(mostEvents) +
         " a recording may hold");
}

// The next line without its line break; a missing line or line break is a recording cut short,
// `expected` saying what should have come.
std::string_view RecordingCursor::nextLine(std::string_view expected) {
    ++line_;
    if (next_ >= text_.size()) {
        fail("the recording ends before " + std::string(expected) + ": it was cut short");
    }
    const std::size_t end = text_.find('\n', next_);
    if (end == std::string_view::npos) {
        fail("the last line has no line break: the recording was cut short");
    }
    const std::string_view line = text_.substr(next_, end - next_);
    next_ = end + 1;
    return line;
}

int RecordingCursor::readVersion() {
    const std::string_view line = nextLine("its first line");
    if (!line.starts_with(recordingSignature)) {
        fail("not a recording: the first line is " + quoted(line) + ", not \"" +
             std::string(recordingSignature) + std::to_string(recordingVersion) + "\"");
    }
    const auto version = number(line.substr(recordingSignature.size()), latestTime);
    if (!version || *version == 0) fail(quoted(line) + " names no version of the recording format");
    if (*version > recordingVersion) {
        fail("a recording of version " + std::to_string(*version) +
             ", newer than this program reads (version " + std::to_string(recordingVersion) + ")");
    }
    return static_cast<int>(*version);
}

// The three choices have fixed places in the header, so a line that is right but out of order is
// refused like any other wrong text.
bool RecordingCursor::readHeaderChoice(std::string_view name, std::string_view yes,
                                       std::string_view no) {
    const std::string_view line = nextLine("its header");
    const std::string expected = std::string(name) + " " + std::string(yes);
    if (line == expected) return true;
    if (line == std::string(name) + " " + std::string(no)) return false;
    fail(quoted(line) + " where the header has \"" + expected + "\" or \"" + std::string(name) +
         " " + std::string(no) + "\"");
}

// The option and file lines, up to the first event's line, which is left to next().
void RecordingCursor::readHeaderLines() {
    for (;;) {
        const std::size_t start = next_;
        const std::string_view line = nextLine("its end line");
        if (line.starts_with("option ")) {
            const std::string_view option = line.substr(7);
            if (std::find(recordedOptionNames.begin(), recordedOptionNames.end(), option) ==
                recordedOptionNames.end()) {
                fail("the option " + quoted(option) + " is not one this program knows");
            }
            header_.options.emplace_back(option);
        } else if (line.starts_with("file ")) {
            if (version_ < 3) fail("a file line, which recordings have from version 3 on");
            if (header_.startFile) fail("a second file line: a session starts with one");
            header_.startFile = startFileOf(line);
        } else {
            // This line is the first event's or the end line. Going back in both the position and
            // the line count lets next() read it again under the same number.
            next_ = start;
            --line_;
            return;
        }
    }
}

// "file SIZE CHECKSUM NAME": NAME as fileNameWord spells it.
RecordedFile RecordingCursor::startFileOf(std::string_view line) const {
    const Words words(line);
    // Four words suffice for any name, because a space inside it is spelt "%20".
    if (words.count != 4) fail("\"file\" lines have the form \"file SIZE CHECKSUM NAME\"");
    RecordedFile file;
    const auto size = number(words[1], latestTime);
    const auto checksum = number(words[2], 0xFFFFFFFFU);
    const auto name = fileNameOfWord(words[3]);
    if (!size) fail("the file's size " + quoted(words[1]) + " is not a number of bytes");
    if (!checksum) fail("the file's checksum " + quoted(words[2]) + " is not 0...4294967295");
    if (!name) fail("the file's name " + quoted(words[3]) + " is not one name of a folder");
    file.size = *size;
    file.checksum = static_cast<std::uint32_t>(*checksum);
    file.name = *name;
    return file;
}

std::uint64_t RecordingCursor::timeOf(std::string_view word) const {
    const auto time = number(word, latestTime);
    if (!time) fail("the time " + quoted(word) + " is not a number of milliseconds");
    // Equal times are allowed, as several events can fall in one millisecond. The time is only
    // compared here; next() stores it in lastTime_.
    if (*time < lastTime_) {
        fail("the time " + std::to_string(*time) + " is before the time of the line above (" +
             std::to_string(lastTime_) + ")");
    }
    return *time;
}

std::uint8_t RecordingCursor::byteValue(std::string_view word, std::string_view what) const {
    const auto value = number(word, 255);
    if (!value) fail("the " + std::string(what) + " " + quoted(word) + " is not 0...255");
    return static_cast<std::uint8_t>(*value);
}

// A word of a "b" line: a value, or a run of one value, "VALUE*COUNT".
RecordedEvent RecordingCursor::byteRun(std::string_view word) const {
    RecordedEvent event;
    event.kind = RecordedEvent::Kind::Byte;
    // Without a star, substr up to npos takes the whole word and the count keeps its default of 1.
    // "65*3" is byte 65 three times, while "65*0" and "65*" are refused.
    const std::size_t star = word.find('*');
    event.byte = byteValue(word.substr(0, star), "byte");
    if (star != std::string_view::npos) {
        const auto count = number(word.substr(star + 1), longestRun);
        if (!count || *count == 0) {
            fail("the run " + quoted(word) + " does not repeat its byte 1 to " +
                 std::to_string(longestRun) + " times");
        }
        event.count = static_cast<std::uint32_t>(*count);
    }
    return event;
}

// Takes the first run off runs_, which must not be empty: "65 66*2" gives byte 65 and leaves
// "66*2", and the call after that leaves nothing, so next() goes on to a new line. The words were
// checked when the line was read, so byteRun finds no error here.
std::optional<RecordedEvent> RecordingCursor::nextRun() {
    const std::size_t space = runs_.find(' ');
    RecordedEvent event = byteRun(runs_.substr(0, space));
    event.time = runsTime_;
    runs_ = space == std::string_view::npos ? std::string_view() : runs_.substr(space + 1);
    return event;
}

std::optional<RecordedEvent> RecordingCursor::next() {
    // Runs left over from a "b" line come before anything else; otherwise a later line would
    // overtake them. After the end line the cursor keeps answering with none.
    if (!runs_.empty()) return nextRun();
    if (ended_) return std::nullopt;
    const std::string_view line = nextLine("its end line");
    if (line.starts_with("option ")) {
        fail("an option line after the first event: options belong to the header");
    }
    if (line.starts_with("file "))
        fail("a file line after the first event: it belongs to the header");
    const Words words(line);
    if (words.count < 2) fail(quoted(line) + " is not a line of a recording");
    const std::string_view kind = words[0];
    const std::uint64_t time = timeOf(words[1]);
    // Set for the end line as well as for events, so the session can't end before its last event.
    lastTime_ = time;
    if (kind == "end") {
        if (words.count != 3) fail("\"end\" lines have the form \"end TIME EVENTS\"");
        const auto count = number(words[2], latestTime);
        if (!count) fail("the count of events " + quoted(words[2]) + " is not a number");
        if (*count > mostEvents) tooMany(*count);
        // Bytes count one by one: "b 10 65*3" and a key line after it make 4 events, not 2. A line
        // lost from the middle shows up here, even though the lines around it are well formed.
        if (*count != events_) {
            fail("the end line counts " + std::to_string(*count) + " events, but " +
                 std::to_string(events_) + " come before it: lines are missing");
        }
        endTime_ = time;
        ended_ = true;
        if (next_ < text_.size()) {
            // Moves the count on by one, so the error names the line after the end line.
            ++line_;
            fail("text after the end line");
        }
        return std::nullopt;
    }
    if (kind == "b") {
        if (header_.inputTerminal) fail(noInputHere);
        if (words.count < 3) fail("\"b\" lines have the form \"b TIME BYTE...\"");
        // The whole line is checked before its first run is given out.
        const std::string_view runs =
            line.substr(static_cast<std::size_t>(words[2].data() - line.data()));
        std::size_t start = 0;
        for (;;) {
            const std::size_t space = runs.find(' ', start);
            // The count takes in the whole line at once, so events() already includes runs that
            // later calls give out.
            events_ += byteRun(runs.substr(start, space - start)).count;
            if (space == std::string_view::npos) break;
            start = space + 1;
        }
        if (events_ > mostEvents) tooMany(events_);
        runs_ = runs;
        runsTime_ = time;
        return nextRun();
    }
    RecordedEvent read = event(words);
    read.time = time;
    // Exactly mostEvents events, 4194304, are still accepted; the next one is refused.
    if (++events_ > mostEvents) tooMany(events_);
    return read;
}

// Turns the words of a line other than "b" or "end" into an event. next() has already made sure of
// two words and read the time, which it fills in afterwards.
RecordedEvent RecordingCursor::event(const Words& words) const {
    RecordedEvent event;
    const std::string_view kind = words[0];
    // The count must match exactly, so a surplus word is an error just like a missing one.
    const auto expectWords = [&](std::size_t count, std::string_view form) {
        if (words.count != count) {
            fail("\"" + std::string(kind) + "\" lines have the form \"" + std::string(form) + "\"");
        }
    };
    if (kind == "k") {
        expectWords(4, "k TIME CHARACTER SCANCODE");
        event.kind = RecordedEvent::Kind::Key;
        event.key = {byteValue(words[2], "character code"), byteValue(words[3], "scan code")};
    } else if (kind == "i") {
        if (header_.inputTerminal) fail(noInputHere);
        expectWords(2, "i TIME");
        event.kind = RecordedEvent::Kind::EndOfInput;
    } else if (kind == "p") {
        // Version 2 adds the middle button and "shift" after the position.
        const bool shift = panel_ && words.count == 7 && words[6] == "shift";
        // Without the panel shift stays false, so a seventh word fails the count of 6. With it, a
        // seventh word other than "shift" fails in the same way.
        expectWords(shift ? 7 : 6,
                    panel_ ? "p TIME press|move|release primary|secondary|middle X Y [shift]"
                           : "p TIME press|move|release primary|secondary X Y");
        event.kind = RecordedEvent::Kind::Pointer;
        const auto action = choice(words[2], pointerActions);
        // The middle button only where the panel may come.
        const auto button = choice(words[3], std::span(pointerButtons).first(panel_ ? 3U : 2U));
        // The highest column and row of the 320 x 200 screen, counted from 0; a minus sign is
        // refused by number().
        const auto x = number(words[4], 319);
        const auto y = number(words[5], 199);
        if (!action)
            fail("the pointer action " + quoted(words[2]) + " is not press, move or release");
        if (!button) {
            fail("the pointer button " + quoted(words[3]) + " is not primary, secondary" +
                 (panel_ ? " or middle"
                         : " (or middle, in a recording of version 2 with option pointer)"));
        }
        if (!x || !y) {
            fail("the pointer position " +
                 quoted(std::string(words[4]) + " " + std::string(words[5])) +
                 " is not on the 320 x 200 screen");
        }
        event.pointer = {static_cast<RecordedPointer::Action>(*action),
                         static_cast<RecordedPointer::Button>(*button),
                         static_cast<std::int16_t>(*x), static_cast<std::int16_t>(*y), shift};
    } else if (kind == "t") {
        if (!panel_) fail("a panel choice belongs to a recording of version 2 with option pointer");
        expectWords(4, "t TIME tool|pixel-perfect|filled-rectangle VALUE");
        event.kind = RecordedEvent::Kind::Choice;
        const auto which = choice(words[2], choiceKinds);
        if (!which) {
            fail("the panel choice " + quoted(words[2]) +
                 " is not tool, pixel-perfect or filled-rectangle");
        }
        event.choice.kind = static_cast<PanelChoice::Kind>(*which);
        if (event.choice.kind == PanelChoice::Kind::Tool) {
            const auto tool = choice(words[3], toolNames);
            if (!tool) {
                fail("the tool " + quoted(words[3]) +
                     " is not pencil, line, rectangle, fill or pick");
            }
            event.choice.value = *tool;
        } else {
            const auto value = choice(words[3], switchValues);
            if (!value) fail("the switch " + quoted(words[3]) + " is not on or off");
            // choice() gives 1 for "off" and 2 for "on", so taking 1 away leaves the switch as 0
            // or 1. Tools keep their values from 1: "fill" is stored as 4.
            event.choice.value = static_cast<std::uint8_t>(*value - 1);
        }
    } else {
        fail(quoted(std::string(kind) + " " + std::string(words[1])) +
             " starts no line of a recording");
    }
    return event;
}

Recording parseRecording(std::string_view text) {
    RecordingCursor cursor(text);
    Recording recording{cursor.version(), cursor.header(), {}, 0};
    // The end time is known only once next() has given none, so it is read after this loop.
    while (const auto event = cursor.next())
        recording.events.push_back(*event);
    recording.endTime = cursor.endTime();
    return recording;
}

RecordingText checkRecording(std::string_view text) {
    RecordingCursor cursor(text);
    // Reading to the end is the check itself; each event is dropped, and an error leaves by the
    // exception.
    while (cursor.next()) {
    }
    return {text, cursor.version(), cursor.header(), cursor.endTime()};
}

int recordingVersionFor(const RecordingHeader& header) {
    const bool pointer =
        std::find(header.options.begin(), header.options.end(), "pointer") != header.options.end();
    // A start file decides alone, because version 3 also has what version 2 brought. With neither
    // a file nor "pointer", even a session with "undo" stays at version 1.
    if (header.startFile) return 3;
    return pointer ? 2 : 1;
}

std::string fileNameWord(std::string_view name) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string word;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (isPlainNameByte(byte)) {
            word += c;
        } else {
            word += '%';
            // The high four bits come first: the UTF-8 bytes C3 A9 become "%C3%A9". The byte is
            // unsigned, so the shift can't give a negative index.
            word += hex[byte >> 4U];
            word += hex[byte & 0xFU];
        }
    }
    return word;
}

// The first four lines must keep this order, as the cursor reads them by position. Option names
// are written unchecked, and one that is not in recordedOptionNames makes a recording the cursor
// refuses.
std::string formatRecordingHeader(const RecordingHeader& header) {
    std::string out =
        std::string(recordingSignature) + std::to_string(recordingVersionFor(header)) + "\n";
    out += header.inputTerminal ? "input terminal\n" : "input redirected\n";
    out += header.outputTerminal ? "output terminal\n" : "output redirected\n";
    out += header.displayShown ? "display shown\n" : "display hidden\n";
    for (const std::string& option : header.options)
        out += "option " + option + "\n";
    if (header.startFile) {
        out += "file " + std::to_string(header.startFile->size) + " " +
               std::to_string(header.startFile->checksum) + " " +
               fileNameWord(header.startFile->name) + "\n";
    }
    return out;
}

std::string formatRecordedEvent(const RecordedEvent& event) {
    const std::string time = std::to_string(event.time);
    switch (event.kind) {
    case RecordedEvent::Kind::Key:
        return "k " + time + " " + std::to_string(event.key.character) + " " +
               std::to_string(event.key.scanCode) + "\n";
    case RecordedEvent::Kind::Byte:
        // A single byte is written without a count, as "b 10 65"; three in a row give "b 10 65*3".
        // The count must not pass longestRun, or the line can't be read back.
        return "b " + time + " " + std::to_string(event.byte) +
               (event.count > 1 ? "*" + std::to_string(event.count) : "") + "\n";
    case RecordedEvent::Kind::EndOfInput: return "i " + time + "\n";
    case RecordedEvent::Kind::Pointer:
        // The action and the button index their tables after 1 is taken away, so both must hold
        // values from 1 to 3.
        return "p " + time + " " +
               std::string(pointerActions[static_cast<std::size_t>(event.pointer.action) - 1]) +
               " " +
               std::string(pointerButtons[static_cast<std::size_t>(event.pointer.button) - 1]) +
               " " + std::to_string(event.pointer.x) + " " + std::to_string(event.pointer.y) +
               (event.pointer.shift ? " shift\n" : "\n");
    case RecordedEvent::Kind::Choice: {
        const std::size_t which = static_cast<std::size_t>(event.choice.kind) - 1;
        // A tool value outside the table is drawn to its nearest end, so 0 is written as "pencil"
        // and 9 as "pick". For a switch, any value but 0 is "on".
        const std::string_view value =
            event.choice.kind == PanelChoice::Kind::Tool
                ? toolNames[std::clamp<std::size_t>(event.choice.value, 1, toolNames.size()) - 1]
                : switchValues[event.choice.value != 0 ? 1 : 0];
        return "t " + time + " " + std::string(choiceKinds[which]) + " " + std::string(value) +
               "\n";
    }
    }
    return {};
}

// `events` has to count each byte of a run, not each line, to match the cursor's own count.
std::string formatRecordingEnd(std::uint64_t time, std::uint64_t events) {
    return "end " + std::to_string(time) + " " + std::to_string(events) + "\n";
}

bool looksLikeRecording(std::string_view start) {
    // The signature ends with a space, so a start shorter than its 18 bytes is not recognised.
    return start.starts_with(recordingSignature);
}

} // namespace quildot
