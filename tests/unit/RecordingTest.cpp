/*
 * Exercises a line-based text format for recorded input sessions from three sides: formatting and
 * parsing, a writer that takes input as it happens, and a replay that hands it out again. The
 * format tests turn headers and events into text, close it with an end line and parse it back, or
 * feed damaged text and check the error. The writer tests collect the output in a string and parse
 * that, so they lean on the parser. The replay tests check a text first, then ask for its keys and
 * bytes one at a time.
 */
#include "recording/Recording.h"

#include "recording/RecordingWriter.h"
#include "recording/Replay.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quildot::testing {
namespace {

using Kind = RecordedEvent::Kind;

// Leaves the kind and the count at their defaults, so the default kind has to be the one that a
// "k" line parses to; otherwise the comparison with parsed events fails.
RecordedEvent key(std::uint64_t time, std::uint8_t character, std::uint8_t scan) {
    RecordedEvent event;
    event.time = time;
    event.key = {character, scan};
    return event;
}

// A count above 1 is a run of equal bytes held in one event: byte(5, 77, 24) is written as "b 5
// 77*24".
RecordedEvent byte(std::uint64_t time, std::uint8_t value, std::uint32_t count = 1) {
    RecordedEvent event;
    event.kind = Kind::Byte;
    event.time = time;
    event.byte = value;
    event.count = count;
    return event;
}

// Byte lines are accepted only where the input was redirected, so texts with "b" lines that should
// parse start with this header.
const std::string redirectedHeader =
    "quildot-recording 1\ninput redirected\noutput redirected\ndisplay hidden\n";
const std::string terminalHeader =
    "quildot-recording 1\ninput terminal\noutput terminal\ndisplay shown\n";
const std::string pointerHeader =
    "quildot-recording 2\ninput terminal\noutput terminal\ndisplay shown\noption pointer\n";

TEST(Recording, ReadsBackWhatItsLinesSay) {
    // The input has to be redirected here, because the events below include bytes.
    RecordingHeader header{false, true, false, {"pointer", "undo"}};
    std::vector<RecordedEvent> events{key(0, 120, 45), byte(5, 13), byte(5, 77, 24)};
    RecordedEvent pointer;
    pointer.kind = Kind::Pointer;
    pointer.time = 9;
    pointer.pointer = {RecordedPointer::Action::Move, RecordedPointer::Button::Secondary, 319, 199};
    events.push_back(pointer);
    RecordedEvent end;
    end.kind = Kind::EndOfInput;
    end.time = 12;
    events.push_back(end);

    std::string text = formatRecordingHeader(header);
    for (const RecordedEvent& event : events)
        text += formatRecordedEvent(event);
    // The total of 28 is 1 key, 1 single byte, the run of 24, 1 pointer event and 1 end of input.
    // The parser compares it with its own count, so it must change with the events above.
    text += formatRecordingEnd(40, 28); // the run of 24 counts 24
    EXPECT_NE(text.find("b 5 77*24\np 9 move secondary 319 199\ni 12\nend 40 28\n"),
              std::string::npos)
        << text;

    // Comparing whole structures covers the fields that the text search above does not look at.
    const Recording recording = parseRecording(text);
    EXPECT_EQ(recording.header, header);
    EXPECT_EQ(recording.events, events);
    EXPECT_EQ(recording.endTime, 40U);
}

// A session started with a picture names it, in version 3: any name of a folder's entry, each
// byte outside "!" to "~" and "%" spelt as "%" and two hexadecimal digits.
TEST(Recording, ASessionStartedWithAPictureNamesIt) {
    RecordingHeader header{true, true, true, {}};
    // The name mixes a two-byte UTF-8 character, a space and a percent sign, and the checksum is
    // the largest 32-bit value.
    header.startFile = RecordedFile{"caf\xC3\xA9 %1.pic", 80130, 4294967295U};
    const std::string text = formatRecordingHeader(header) + formatRecordingEnd(0, 0);
    EXPECT_TRUE(text.starts_with("quildot-recording 3\n")) << text;
    // The space becomes %20 and the percent sign %25, so "%251" reads back as a percent sign
    // followed by the digit 1.
    EXPECT_NE(text.find("\nfile 80130 4294967295 caf%C3%A9%20%251.pic\n"), std::string::npos)
        << text;
    EXPECT_EQ(parseRecording(text).header, header);

    const std::string v3 = "quildot-recording 3\ninput terminal\noutput terminal\ndisplay shown\n";
    // Only a fragment of the message is compared here, not the line of the error.
    struct Broken {
        std::string line;
        std::string says;
    };
    // The bad names hold a folder separator, the parent folder, an escape with one digit and an
    // escape for a zero byte. An unescaped space gives the line one field too many, and 4294967296
    // is one more than 32 bits hold. The last two cases are about position: a second file line,
    // and a file line after an event.
    for (const Broken& c : std::vector<Broken>{
             {"file 1 2 a/b", "is not one name of a folder"},
             {"file 1 2 ..", "is not one name of a folder"},
             {"file 1 2 a%2", "is not one name of a folder"},
             {"file 1 2 a%00", "is not one name of a folder"},
             {"file 1 2 a b", "\"file SIZE CHECKSUM NAME\""},
             {"file 1 4294967296 a", "checksum \"4294967296\""},
             {"file 1 2 a\nfile 1 2 b", "a second file line"},
             {"k 0 1 2\nfile 1 2 a", "it belongs to the header"},
         }) {
        try {
            // The failure below is reached only if the parser accepts the text, since a refusal
            // leaves through the catch.
            parseRecording(v3 + c.line + "\nend 0 0\n");
            ADD_FAILURE() << "read: " << c.line;
        } catch (const RecordingError& error) {
            EXPECT_NE(error.message.find(c.says), std::string::npos)
                << c.line << ": " << error.message;
        }
    }
    // The same file line is refused under a version 2 header, even though it is well formed.
    EXPECT_THROW(parseRecording(pointerHeader + "file 1 2 a\nend 0 0\n"), RecordingError);
}

// A session with the pointer is written in version 2, which adds the middle button, Shift at a
// press and the panel's choices; one without it stays version 1, as older programs read it.
TEST(Recording, PointerSessionsCarryTheMiddleButtonShiftAndThePanel) {
    const RecordingHeader header{true, true, true, {"pointer"}};
    std::vector<RecordedEvent> events;
    // Uses the event's index as its time, so the expected lines can be worked out by counting the
    // calls.
    const auto add = [&events](RecordedEvent event) {
        event.time = events.size();
        events.push_back(event);
    };
    RecordedEvent pointer;
    pointer.kind = Kind::Pointer;
    pointer.pointer = {RecordedPointer::Action::Press, RecordedPointer::Button::Middle, 3, 4};
    add(pointer);
    // Shift is kept on a release as well and appears as a trailing "shift" on the line.
    pointer.pointer = {RecordedPointer::Action::Release, RecordedPointer::Button::Primary, 0, 0,
                       true};
    add(pointer);
    RecordedEvent choice;
    choice.kind = Kind::Choice;
    // Two pointer events came first, so the tools take times 2 to 6: line is at 3 and pick at 6.
    for (const Tool tool : {Tool::Pencil, Tool::Line, Tool::Rectangle, Tool::Fill, Tool::Pick}) {
        choice.choice = {PanelChoice::Kind::Tool, static_cast<std::uint8_t>(tool)};
        add(choice);
    }
    // A switch is stored as 1 or 0 and written as on or off. The four events take times 7 to 10,
    // ending with filled-rectangle off.
    for (const auto kind : {PanelChoice::Kind::PixelPerfect, PanelChoice::Kind::FilledRectangle}) {
        for (const int value : {1, 0}) {
            choice.choice = {kind, static_cast<std::uint8_t>(value)};
            add(choice);
        }
    }
    std::string text = formatRecordingHeader(header);
    for (const RecordedEvent& event : events)
        text += formatRecordedEvent(event);
    // No event here is a run, so the number of events is also the count for the end line. The end
    // time may be later than the last event, which is at 10.
    text += formatRecordingEnd(20, events.size());
    EXPECT_TRUE(text.starts_with("quildot-recording 2\n")) << text;
    for (const char* line :
         {"p 0 press middle 3 4\n", "p 1 release primary 0 0 shift\n", "t 3 tool line\n",
          "t 6 tool pick\n", "t 7 pixel-perfect on\n", "t 10 filled-rectangle off\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    const Recording recording = parseRecording(text);
    EXPECT_EQ(recording.version, 2);
    EXPECT_EQ(recording.header, header);
    EXPECT_EQ(recording.events, events);

    // An option other than the pointer does not raise the version.
    EXPECT_TRUE(
        formatRecordingHeader({true, true, true, {"undo"}}).starts_with("quildot-recording 1\n"));
    EXPECT_EQ(parseRecording(terminalHeader + "end 0 0\n").version, 1);
}

// One line gives one event per field, and all of them share the line's time. The end count of 6 is
// 1 + 1 + 3 + 1, while the parsed list has four events.
TEST(Recording, ALineOfBytesHoldsValuesAndRuns) {
    const Recording recording = parseRecording(redirectedHeader + "b 3 120 13 77*3 80\nend 3 6\n");
    const std::vector<RecordedEvent> expected{byte(3, 120), byte(3, 13), byte(3, 77, 3),
                                              byte(3, 80)};
    EXPECT_EQ(recording.events, expected);
}

// One refused text, with the line its error must name, counted from 1, and a fragment its message
// must contain.
struct Broken {
    std::string text;
    std::size_t line;
    std::string says;
};

// A header and one line of runs of bytes that stand for `bytes` bytes in all.
std::string runsOf(std::uint64_t bytes) {
    std::string text = redirectedHeader + "b 0";
    // Writes full runs of 65535, the longest one field may hold, and stops while at least one byte
    // is left, so the last run is not an empty one, which the parser refuses. For 4194304 bytes
    // that is 64 full runs, 4194240 bytes, and a last run of 64.
    for (; bytes > 65535; bytes -= 65535)
        text += " 77*65535";
    return text + " 77*" + std::to_string(bytes) + "\n";
}

TEST(Recording, RefusesAnythingButAWholeRecordingAndNamesTheLine) {
    const std::string events = "k 0 120 45\nk 10 0 77\n";
    const Broken cases[] = {
        {"", 1, "cut short"},
        {"hello\n", 1, "not a recording"},
        {"quildot-recording 4\n", 1, "version 4, newer than this program reads"},
        {"quildot-recording 0\n", 1, "names no version"},
        {"quildot-recording x\n", 1, "names no version"},
        {"quildot-recording 1\ninput sideways\n", 2, "\"input terminal\" or \"input redirected\""},
        {terminalHeader + "option sparkle\nend 0 0\n", 5, "option \"sparkle\" is not one"},
        {terminalHeader + "k 0 1 2\noption undo\nend 0 1\n", 6, "options belong to the header"},
        {terminalHeader + events, 7, "ends before its end line"},
        {terminalHeader + events + "end 10 2", 7, "no line break"},
        {terminalHeader + events + "end 10 3\n", 7, "counts 3 events, but 2"},
        {terminalHeader + events + "end 10 2\nk 11 0 77\n", 8, "text after the end line"},
        {terminalHeader + "k 5 1 2\nk 4 1 2\nend 5 2\n", 6, "before the time of the line above"},
        {terminalHeader + "k 0 256 2\nend 0 1\n", 5, "character code \"256\""},
        {terminalHeader + "k 0 1\nend 0 1\n", 5, "\"k TIME CHARACTER SCANCODE\""},
        {terminalHeader + "k -1 1 2\nend 0 1\n", 5, "not a number of milliseconds"},
        {terminalHeader + "k  0 1 2\nend 0 1\n", 5, "not a number of milliseconds"},
        {terminalHeader + "x 0 1\nend 0 1\n", 5, "starts no line"},
        {terminalHeader + "\nend 0 0\n", 5, "is not a line"},
        {terminalHeader + "b 0 65\nend 0 1\n", 5, "whose standard input was a terminal"},
        {redirectedHeader + "b 0 65*0\nend 0 1\n", 5, "does not repeat its byte"},
        {redirectedHeader + "b 0 65*65536\nend 0 1\n", 5, "does not repeat its byte"},
        {redirectedHeader + "b 0\nend 0 0\n", 5, "\"b TIME BYTE...\""},
        {terminalHeader + "p 0 press primary 320 0\nend 0 1\n", 5, "not on the 320 x 200 screen"},
        {terminalHeader + "p 0 hover primary 1 1\nend 0 1\n", 5, "not press, move or release"},
        {terminalHeader + "k 0 1 2\r\nend 0 1\n", 5, "scan code \"2?\""},
        // Version 1 has neither the middle button, nor Shift, nor the panel's choices, and nor
        // has a session of version 2 without the pointer.
        {terminalHeader + "p 0 press middle 1 1\nend 0 1\n", 5, "version 2 with option pointer"},
        {terminalHeader + "p 0 press primary 1 1 shift\nend 0 1\n", 5, "primary|secondary X Y\""},
        {terminalHeader + "t 0 tool line\nend 0 1\n", 5, "a panel choice belongs to a recording"},
        {"quildot-recording 2\ninput terminal\noutput terminal\ndisplay shown\noption undo\n"
         "t 0 tool line\nend 0 1\n",
         6, "version 2 with option pointer"},
        {pointerHeader + "p 0 press primary 1 1 ctrl\nend 0 1\n", 6, "X Y [shift]\""},
        {pointerHeader + "p 0 press wheel 1 1\nend 0 1\n", 6, "primary, secondary or middle"},
        {pointerHeader + "t 0 tool brush\nend 0 1\n", 6, "the tool \"brush\""},
        {pointerHeader + "t 0 tool\nend 0 1\n", 6, "\"t TIME tool|pixel-perfect"},
        {pointerHeader + "t 0 mirror on\nend 0 1\n", 6, "the panel choice \"mirror\""},
        {pointerHeader + "t 0 pixel-perfect 1\nend 0 1\n", 6, "not on or off"},
        {terminalHeader + "end 0 4194305\n", 5, "4194305 events, more than the 4194304"},
        {runsOf(4194305) + "end 0 4194305\n", 5, "4194305 events, more than the 4194304"},
    };
    // Exactly the limit is still accepted. The limit counts repeated bytes, not the 65 events that
    // hold them.
    EXPECT_EQ(parseRecording(runsOf(4194304) + "end 0 4194304\n").events.size(), 65U);
    for (const Broken& c : cases) {
        try {
            parseRecording(c.text);
            ADD_FAILURE() << "read: " << c.text;
        } catch (const RecordingError& error) {
            // The position is checked as well as the wording, so a right message for the wrong
            // line still fails.
            EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.message;
            EXPECT_NE(error.message.find(c.says), std::string::npos) << c.text << "\n"
                                                                     << error.message;
        }
    }
}

TEST(Recording, ARecordingCutAnywhereIsRefused) {
    // The end count of 19 is 1 + 1 + 12 bytes, then 1 + 3 bytes, then the end of input; they parse
    // to six events.
    const std::string whole =
        redirectedHeader + "b 0 120 13 77*12\nb 80 80 75*3\ni 90\nend 95 19\n";
    // The whole text has to parse first, or the refusals below would prove nothing about the cuts.
    ASSERT_EQ(parseRecording(whole).events.size(), 6U);
    // The longest cut drops just the final line break. It is refused too, because an end line
    // without its break could itself have been cut, as "end 95 1" from "end 95 19".
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_THROW(parseRecording(whole.substr(0, size)), RecordingError) << size;
    }
}

// Stands in for the output file. The function from output() holds a pointer to this object, so the
// object must stay in place for as long as the writer may write; the tests declare it before the
// writer for that reason.
struct Written {
    std::string text;
    bool fail = false;
    RecordingWriter::Output output() {
        return [this](std::string_view bytes) {
            // Returning false is how an output reports failure to the writer, and nothing is
            // stored in that case.
            if (fail) return false;
            text += bytes;
            return true;
        };
    }
};

TEST(RecordingWriter, WritesWhatWasTakenBeforeEveryWaitAndTheEndLineLast) {
    Written file;
    RecordingWriter writer(file.output(), {false, false, false, {}});
    EXPECT_EQ(file.text, redirectedHeader); // the header at once
    // The three 77s in a row should come back as a single event with a count of 3.
    for (const int b : {120, 13, 77, 77, 77, 80})
        writer.byteRead(static_cast<std::uint8_t>(b));
    writer.keyTaken({0, 72});
    writer.endOfInput();
    // Copied now, because beforeWait() empties the pending text and the copy is compared with the
    // file afterwards.
    const std::string pending(writer.pending().data, writer.pending().size->load());
    EXPECT_EQ(file.text, redirectedHeader) << "nothing written while keys stream";
    writer.beforeWait();
    EXPECT_EQ(file.text.substr(redirectedHeader.size()), pending);
    EXPECT_EQ(writer.pending().size->load(), 0U);
    writer.finish();
    writer.byteRead(1); // after the end: nothing more

    const Recording recording = parseRecording(file.text);
    ASSERT_EQ(recording.events.size(), 6U);
    EXPECT_EQ(recording.events[2].byte, 77);
    EXPECT_EQ(recording.events[2].count, 3U);
    EXPECT_EQ(recording.events[4].key, (KeyPair{0, 72}));
    EXPECT_EQ(recording.events[5].kind, Kind::EndOfInput);
    // Counts each byte of a run: six bytes, one key and one end of input make 8, although the file
    // holds six events. The byte after finish() is not counted.
    EXPECT_EQ(writer.events(), 8U);
}

TEST(RecordingWriter, WritesThePanelsChoicesAndShiftAsTheyReadBack) {
    Written file;
    RecordingWriter writer(file.output(), {true, true, true, {"pointer"}});
    const PointerEvent press{PointerEvent::Action::Press, PointerEvent::Button::Middle, 5, 6, true};
    const PanelChoice choice{PanelChoice::Kind::Tool, static_cast<std::uint8_t>(Tool::Fill)};
    // The choice is taken before the press, and the parsed events must keep that order.
    writer.choiceTaken(choice);
    writer.pointerTaken(press);
    writer.finish();
    const Recording recording = parseRecording(file.text);
    ASSERT_EQ(recording.events.size(), 2U) << file.text;
    EXPECT_EQ(recording.events[0].kind, Kind::Choice);
    EXPECT_EQ(recording.events[0].choice, choice);
    EXPECT_EQ(recording.events[1].pointer, press);
}

TEST(RecordingWriter, LongStreamsStayWholeLinesThatReadBack) {
    // More than a buffer's worth, in runs longer than one line takes: every byte comes back in
    // order, and what a crash would write (the file so far and the pending lines) is whole lines.
    Written file;
    RecordingWriter writer(file.output(), {false, false, false, {}});
    std::string typed;
    for (int i = 0; i < 200000; ++i) {
        // Every seventh byte is i % 251 and the six between are 77, so single values and short
        // runs alternate.
        const auto b = static_cast<std::uint8_t>(i % 7 == 0 ? i % 251 : 77);
        typed += static_cast<char>(b);
        writer.byteRead(b);
        // True at 1000, 66536, 132072 and 197608, which looks at the writer four times at
        // different fills of its buffer.
        if (i % 65536 == 1000) {
            const RecordingWriter::Pending pending = writer.pending();
            // Ends the line that is still being built. The size is a pointer, so it has to be read
            // after this call to include what the call added. Writing goes on afterwards, and the
            // final comparison shows that nothing was lost or doubled.
            pending.complete(pending.writer); // as a crash handler does first
            const std::string crash = file.text + std::string(pending.data, pending.size->load());
            ASSERT_EQ(crash.back(), '\n');
            // Every byte so far is there: with an end line it is a whole recording of them.
            const auto taken = static_cast<std::uint64_t>(i) + 1;
            // Adds up counts, because one event may hold many bytes. The end time of 1,000,000 ms
            // is chosen large so that it does not come before the times of the events.
            std::uint64_t kept = 0;
            for (const RecordedEvent& event :
                 parseRecording(crash + formatRecordingEnd(1'000'000, taken)).events)
                kept += event.count;
            EXPECT_EQ(kept, taken);
        }
    }
    // 'M' is 77, so these bytes extend the two 77s that end the loop above to a run of 1502, which
    // has to be split.
    for (int i = 0; i < 1500; ++i) {
        typed += 'M';
        writer.byteRead('M'); // a run longer than one "VALUE*COUNT" writes
    }
    writer.finish();
    std::string replayed;
    for (const RecordedEvent& event : parseRecording(file.text).events)
        replayed += std::string(event.count, static_cast<char>(event.byte));
    EXPECT_EQ(replayed, typed);
}

TEST(RecordingWriter, AFileThatTakesNoMoreEndsTheRecordingQuietly) {
    Written file;
    RecordingWriter writer(file.output(), {true, true, true, {}});
    // Set after the constructor has written the header, so the first write to fail is the one in
    // beforeWait().
    file.fail = true;
    writer.keyTaken({13, 28});
    writer.beforeWait();
    // Input after the failure must neither throw nor reach the file, and finish() adds no end
    // line.
    writer.keyTaken({'q', 16});
    writer.finish();
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(file.text, terminalHeader);
}

// The display of a replay, with keys a person types into it.
class TypedDisplay final : public KeyQueue {
public:
    // Gives out the keys from the front, and nothing once the list is empty.
    std::optional<KeyPair> take() override {
        if (typed.empty()) return std::nullopt;
        const KeyPair pair = typed.front();
        typed.erase(typed.begin());
        return pair;
    }
    // Returns at once, since the tests put the keys in place before the replay looks for them.
    void wait() override {}
    void flush() override { typed.clear(); }
    void awaitStandardInput() override {}
    // Stays false, so a replay can stop only through its recording or a typed break key.
    [[nodiscard]] bool endRequested() const override { return false; }

    std::vector<KeyPair> typed;
};

TEST(Replay, HandsOutEachKindWhereItIsAskedForAndEndsAtTheRecordedEnd) {
    // The end count of 5 is three bytes, one key and the end of input, all at time 0.
    const std::string text = redirectedHeader + "b 0 120 77*2\nk 0 27 1\ni 0\nend 0 5\n";
    const RecordingText recording = checkRecording(text);
    TypedDisplay display;
    Replay replay(recording, 0, display);
    std::vector<std::uint8_t> seen;
    // The observer sees each event as it is handed out. Keys and the end of input leave the byte
    // at 0, which explains the two zeros at the end of the expected list, and the run of two
    // arrives as two calls.
    replay.observe([&seen](const RecordedEvent& event) { seen.push_back(event.byte); });
    EXPECT_EQ(replay.takeByte()->byte, 120);
    EXPECT_EQ(replay.takeByte()->byte, 77);
    EXPECT_EQ(replay.takeByte()->byte, 77);
    // Bytes and keys are looked up separately, so a key that nobody has taken yet does not hide
    // the end of input behind it.
    EXPECT_TRUE(replay.byteDue()) << "the end of input, past a key";
    EXPECT_FALSE(replay.over());
    EXPECT_EQ(replay.takeKey(false)->key, (KeyPair{27, 1}));
    EXPECT_EQ(replay.takeByte()->kind, Kind::EndOfInput);
    EXPECT_FALSE(replay.takeByte());
    EXPECT_FALSE(replay.byteDue());
    EXPECT_TRUE(replay.over());
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{120, 77, 77, 0, 0}));
}

TEST(Replay, KeepsTheRecordedPaceAndTheBreakKeyStopsIt) {
    const std::string text = terminalHeader + "k 0 120 45\nk 60 0 77\nk 5000 0 77\nend 5000 3\n";
    const RecordingText recording = checkRecording(text);
    TypedDisplay display;
    // Taken before the replay is built, so the measured time covers at least the replay's own.
    const auto start = std::chrono::steady_clock::now();
    Replay replay(recording, 1, display);
    EXPECT_TRUE(replay.takeKey(false));
    EXPECT_FALSE(replay.takeKey(false)) << "a key handed out before its time";
    // Returns once the key at 60 ms is due; the key itself still has to be taken.
    replay.waitForNext();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_TRUE(replay.takeKey(false));

    display.typed = {{'a', 30}, {0, 0}}; // a key, then the break key
    // The limit of 50 ms is far short of the next key at 5000 ms, so the replay can be over only
    // because of the break key. The ordinary key in front of it must not end the replay.
    replay.waitForNext(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    EXPECT_TRUE(replay.over());
    EXPECT_FALSE(replay.takeKey(false));
    // Well below the 5000 ms of the last key, which shows that stopping did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
}

} // namespace
} // namespace quildot::testing
