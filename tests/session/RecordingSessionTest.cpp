// --record and --replay through the real binary: a session recorded, then replayed off-screen
// into an empty folder, leaves the same files; every end leaves a whole recording; broken
// recordings and files that are not recordings are refused before the start.
#include "recording/Recording.h"
#include "support/RunningSession.h"
#include "support/Session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Ran {
    int status = -1;
    std::string output;
    std::string errors;
};

Ran runWith(const std::string& input, const fs::path& dir, std::vector<std::string> arguments,
            Stdin kind = Stdin::Pipe) {
    RunningSession::Options options;
    options.kind = kind;
    options.captureErrors = true;
    options.arguments = std::move(arguments);
    RunningSession session(input, dir, options);
    Ran run;
    // -2 marks a session still running after 60 s, which keeps it apart from -1, the result for a
    // session ended by a signal.
    run.status = session.waitFor(60s).value_or(-2);
    run.output = session.output();
    run.errors = session.errors();
    return run;
}

// Every file of the folder but the session's own standard input, with its bytes.
std::map<std::string, std::string> filesOf(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name != ".session-stdin") files[name] = dir.read(name);
    }
    return files;
}

// Paints, picks a colour, saves, makes a new picture of another size, paints and saves again.
const std::string paintingSession = "x\rMMPPC40\rMMSone\rNG5\r7\r\rPMC200\rMStwo\rQ";

TEST(RecordSession, AScriptedSessionReplaysToTheSameFilesAndTextsInAnEmptyFolder) {
    // The painting session, and sessions whose input ends inside a question: the replay prints
    // the same report of the input past its end.
    for (const std::string& keys : {paintingSession, std::string("x\rMMC4"), std::string("xSon")}) {
        for (const Stdin kind : {Stdin::Pipe, Stdin::File}) {
            const TempDir recorded;
            const TempDir keep;
            const std::string file = (keep.path() / "session.rec").string();
            const Ran first = runWith(keys, recorded.path(), {"--record", file}, kind);
            ASSERT_EQ(first.status, 0) << first.errors;
            const auto saved = filesOf(recorded);
            const Recording recording = parseRecording(keep.read("session.rec"));
            EXPECT_FALSE(recording.header.inputTerminal);
            EXPECT_FALSE(recording.header.outputTerminal);

            const TempDir replayed;
            const Ran second = runWith("", replayed.path(), {"--replay", file});
            EXPECT_EQ(second.status, 0) << second.errors;
            EXPECT_EQ(second.errors, "");
            EXPECT_EQ(second.output, first.output) << keys;
            EXPECT_EQ(filesOf(replayed), saved) << keys;
            if (keys == paintingSession) {
                EXPECT_EQ(saved.size(), 2U); // ONE and TWO
            } else {
                EXPECT_TRUE(endsWithReport(second.output, "Input past end of file")) << keys;
            }
        }
    }
}

TEST(RecordSession, EveryEndLeavesAWholeRecordingOfEveryKeyTaken) {
    struct End {
        const char* name;
        std::string keys;
        std::size_t events; // key bytes and ends of input taken
    };
    const End ends[] = {
        {"Q", "x\rMMQ", 5},
        {"the end of input", "x\rMM", 5},                        // four bytes, then the end
        {"a fatal error (input past end at a prompt)", "xC", 3}, // x, C, the end
    };
    for (const End& end : ends) {
        const TempDir dir;
        const Ran run = runWith(end.keys, dir.path(), {"--record", "r.rec"});
        EXPECT_EQ(run.status, 0) << end.name;
        const Recording recording = parseRecording(dir.read("r.rec"));
        std::size_t taken = 0;
        for (const RecordedEvent& event : recording.events)
            taken += event.count;
        EXPECT_EQ(taken, end.events) << end.name;
    }

    // An end signal while the editor waits for the next key; before it, what the editor took is
    // in the file already, written before the wait.
    const TempDir dir;
    RunningSession::Options options;
    options.holdOpen = true;
    options.arguments = {"--record", "r.rec"};
    RunningSession session("x\rMM", dir.path(), options);
    ASSERT_TRUE(session.waitUntilWaitingForInput(10s));
    const std::string beforeTheEnd = dir.read("r.rec");
    EXPECT_NE(beforeTheEnd.find(" 120 13 77*2\n"), std::string::npos) << beforeTheEnd;
    session.signal(SIGTERM);
    EXPECT_EQ(session.waitFor(10s), 0);
    EXPECT_EQ(parseRecording(dir.read("r.rec")).events.size(), 3U); // x, CR, M*2
}

TEST(RecordSession, ASecondRecorderIsRefusedARecordingBeingWritten) {
    const TempDir dir;
    RunningSession::Options options;
    options.holdOpen = true;
    options.arguments = {"--record", "r.rec"};
    RunningSession first("x\rMM", dir.path(), options);
    // The first session waits for a key once its lines are written.
    ASSERT_TRUE(waitUntil(20s, [&] {
        return dir.read("r.rec").find(" 77*2\n") != std::string::npos;
    })) << "the recording was not written";
    const Ran second = runWith("xQ", dir.path(), {"--record", "r.rec"});
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.output, "") << "the second session started";
    EXPECT_EQ(second.errors, "quildot: --record r.rec: another session is recording into it; it "
                             "is not replaced\n");
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitFor(10s), 0);
    EXPECT_EQ(parseRecording(dir.read("r.rec")).events.size(), 3U); // the first's x, CR, M*2
}

TEST(RecordSession, ACrashKeepsWholeLinesOfWhatCameBefore) {
    const TempDir dir;
    RunningSession::Options options;
    options.repeat = 0; // keys streaming in for ever
    options.arguments = {"--record", "r.rec"};
    RunningSession session(std::string("x\r") + std::string(4000, 'M') + std::string(4000, 'K'),
                           dir.path(), options);
    // Whole lines of keys are in the file before the crash.
    ASSERT_TRUE(waitUntil(10s, [&] {
        std::error_code unknown;
        return fs::file_size(dir.path() / "r.rec", unknown) > 1000 && !unknown;
    }));
    session.signal(SIGSEGV);
    EXPECT_EQ(session.waitFor(10s), -1); // ended by the signal
    const std::string text = dir.read("r.rec");
    ASSERT_GT(text.size(), 1000U);
    try {
        parseRecording(text);
        ADD_FAILURE() << "a crashed session has no end line";
    } catch (const RecordingError& error) {
        // Every line there is whole; only the end line is missing.
        EXPECT_NE(error.message.find("ends before its end line"), std::string::npos)
            << error.message;
    }
}

TEST(RecordSession, NeverReplacesAFileThatIsNotARecording) {
    const TempDir dir;
    dir.write("notes.txt", "my notes\n");
    fs::create_directory(dir.path() / "folder");
    // A text file, a folder and a device: each must be refused with status 2 before the editor
    // writes anything, and the notes must keep their bytes.
    for (const char* name : {"notes.txt", "folder", "/dev/null"}) {
        const Ran run = runWith("xQ", dir.path(), {"--record", name});
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_EQ(run.output, "") << name << ": the editor started";
        EXPECT_NE(run.errors.find("is not replaced"), std::string::npos) << run.errors;
    }
    EXPECT_EQ(dir.read("notes.txt"), "my notes\n");

    // A recording is replaced by the new one, and so is an empty file.
    dir.write("old.rec", "quildot-recording 1\ninput terminal\n");
    // Neither file is a complete recording: old.rec stops after its second line and empty.rec has
    // no bytes. Both may still be overwritten, and the new recording then holds two events, x and
    // Q.
    dir.write("empty.rec", "");
    for (const char* name : {"old.rec", "empty.rec"}) {
        const Ran run = runWith("xQ", dir.path(), {"--record", name});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(parseRecording(dir.read(name)).events.size(), 2U) << name;
    }
}

// A recording of a few kilobytes whose runs of bytes stand for 65,535,000 keys.
std::string amplifiedRecording() {
    std::string text = "quildot-recording 1\ninput redirected\noutput redirected\n"
                       "display hidden\nb 0";
    for (int run = 0; run < 1000; ++run)
        text += " 77*65535";
    return text + "\nend 0 65535000\n";
}

TEST(RecordSession, ASessionOfMoreEventsThanARecordingHoldsSaysSo) {
    // A script of 4,194,403 keys: recorded whole, said at the end, refused by a replay.
    const TempDir dir;
    const Ran run = runWith("x\r" + std::string(4194400, 'M') + "Q", dir.path(),
                            {"--record", "r.rec"}, Stdin::File);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "quildot: --record r.rec: the session took 4194403 events, more than "
                          "the 4194304 a recording may hold: --replay and timelapse refuse it\n");
    const Ran replay = runWith("", dir.path(), {"--replay", "r.rec"});
    EXPECT_EQ(replay.status, 2);
    EXPECT_NE(replay.errors.find("4194403 events, more than the 4194304"), std::string::npos)
        << replay.errors;
}

TEST(ReplaySession, BrokenRecordingsAreRefusedBeforeTheStartWithTheirLine) {
    const TempDir source;
    ASSERT_EQ(runWith("xSone\rQ", source.path(), {"--record", "s.rec"}).status, 0);
    const std::string whole = source.read("s.rec");
    struct Broken {
        std::string text;
        std::string says;
    };
    const Broken cases[] = {
        {whole.substr(0, whole.size() - 4), ": line 6: the last line has no line break"},
        {whole.substr(0, whole.rfind("end")), ": line 6: the recording ends before its end line"},
        {"quildot-recording 9\n", ": line 1: a recording of version 9, newer"},
        {"garbage\n", ": line 1: not a recording"},
        // 9 KB of runs that stand for 65 million keys.
        {amplifiedRecording(), ": line 5: 65535000 events, more than the 4194304 a recording"},
    };
    for (const Broken& c : cases) {
        const TempDir dir;
        dir.write("r.rec", c.text);
        const Ran run = runWith("", dir.path(), {"--replay", "r.rec"});
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_EQ(run.output, "") << c.says;
        EXPECT_NE(run.errors.find("quildot: --replay r.rec" + c.says), std::string::npos)
            << run.errors;
        EXPECT_EQ(filesOf(dir).size(), 1U) << "something was written: " << c.says;
    }
    const TempDir dir;
    const Ran missing = runWith("", dir.path(), {"--replay", "none.rec"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.errors.find("none.rec: No such file or directory"), std::string::npos)
        << missing.errors;
}

// Everything below `folder`, each file with its bytes (a folder as "/", a link as "->" and its
// target).
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            tree[name] = "->" + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            tree[name] = "/";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

TEST(ReplaySession, WritesOnlyInsideItsWorkingFolder) {
    // Replays in WORK of sessions that save above it (over an existing file of a lower-case
    // name), from the root, and through a link that leads out of it: each Save fails as in a
    // folder that may not be written, and standard error names the file.
    const TempDir dir;
    dir.write("notes.txt", "my notes\n");
    const fs::path work = fs::canonical(dir.path()) / "work";
    fs::create_directories(work / "sub");
    fs::create_directory_symlink(dir.path(), work / "out");
    const std::string fromRoot = "/tmp/Q" + std::to_string(::getpid() % 10000000);
    fs::remove(fromRoot);
    struct Escape {
        std::string typed;
        std::string path; // as standard error names it
    };
    const Escape escapes[] = {
        {"..\\notes.txt", fs::canonical(dir.path()).string() + "/notes.txt"},
        {fromRoot, fromRoot},
        {"out\\esc", (work / "out" / "ESC").string()},
    };
    for (const Escape& escape : escapes) {
        fs::path rec = work / "s.rec";
        std::ofstream(rec) << scriptedRecording("xMS" + escape.typed + "\rQ");
        const auto before = treeOf(dir.path());
        const Ran run = runWith("", work, {"--replay", "s.rec"});
        EXPECT_EQ(run.status, 0) << escape.typed;
        EXPECT_TRUE(endsWithReport(run.output, "Path/File access error")) << escape.typed;
        EXPECT_EQ(run.errors, "quildot: --replay: " + escape.path +
                                  " is outside the working folder " + work.string() +
                                  ", where a replay writes: not written\n");
        EXPECT_TRUE(treeOf(dir.path()) == before) << escape.typed << ": the folders changed";
        EXPECT_FALSE(fs::exists(fromRoot));
    }
    // Inside, into a folder of its own, the replay saves as the session did.
    std::ofstream(work / "s.rec") << scriptedRecording("xSsub\\pic\rQ");
    const Ran inside = runWith("", work, {"--replay", "s.rec"});
    EXPECT_EQ(inside.status, 0);
    EXPECT_EQ(inside.errors, "");
    EXPECT_EQ(fs::file_size(work / "sub" / "PIC"), 80130U);
}

TEST(ReplaySession, KeepsNoCopiesOfThePicturesItThrowsAway) {
    // A session that ends with a painted cell unsaved keeps a copy of it; its replays do not.
    const TempDir dir;
    const TempDir state;
    const fs::path kept = state.path() / "quildot" / "kept";
    const auto run = [&](const std::string& keys, std::vector<std::string> arguments) {
        RunningSession::Options options;
        options.environment = {{"XDG_STATE_HOME", state.path().string()}};
        options.arguments = std::move(arguments);
        RunningSession session(keys, dir.path(), options);
        EXPECT_EQ(session.waitFor(30s), 0);
    };
    run("x\rMQ", {"--record", "s.rec"});
    ASSERT_EQ(std::distance(fs::directory_iterator(kept), fs::directory_iterator()), 1);
    for (int replay = 0; replay < 3; ++replay)
        run("", {"--replay", "s.rec", "--speed", "0"});
    EXPECT_EQ(std::distance(fs::directory_iterator(kept), fs::directory_iterator()), 1);
}

TEST(ReplaySession, ASessionStartedWithAPictureReplaysWithThePictureItNames) {
    // Recorded in one folder with a picture of a name Load cannot take, replayed in another.
    const TempDir recorded;
    const std::string picture = pictureFile(2, 2, {40, 41, 42, 43});
    recorded.write("my cat.pic", picture);
    const Ran first = runWith("x\rMSone\rQ", recorded.path(), {"--record", "s.rec", "my cat.pic"});
    ASSERT_EQ(first.status, 0) << first.errors;
    const Recording recording = parseRecording(recorded.read("s.rec"));
    ASSERT_TRUE(recording.header.startFile);
    EXPECT_EQ(recording.header.startFile->name, "my cat.pic");
    EXPECT_EQ(recording.header.startFile->size, picture.size());
    EXPECT_EQ(recording.header.startFile->checksum, 2480191881U); // zlib.crc32 of the picture
    EXPECT_NE(recorded.read("s.rec").find("\nfile 642 2480191881 my%20cat.pic\n"),
              std::string::npos);
    const std::string rec = (recorded.path() / "s.rec").string();

    // In a folder without it: refused before anything starts.
    const TempDir empty;
    const Ran missing = runWith("", empty.path(), {"--replay", rec});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.output, "");
    EXPECT_EQ(missing.errors, "quildot: --replay " + rec +
                                  ": the session started with the picture 'my%20cat.pic' (642 "
                                  "bytes), which is not in the working folder\n");
    EXPECT_TRUE(fs::is_empty(empty.path()));

    // With it: the same texts and files, the picture as it was.
    const TempDir same;
    same.write("my cat.pic", picture);
    const Ran replayed = runWith("", same.path(), {"--replay", rec});
    EXPECT_EQ(replayed.status, 0);
    EXPECT_EQ(replayed.errors, "");
    EXPECT_EQ(replayed.output, first.output);
    EXPECT_EQ(same.read("ONE"), recorded.read("ONE"));

    // With another picture of that name: said, and replayed from it.
    const TempDir other;
    other.write("my cat.pic", pictureFile(2, 2, {7, 7, 7, 7}));
    const Ran differs = runWith("", other.path(), {"--replay", rec});
    EXPECT_EQ(differs.status, 0);
    EXPECT_EQ(differs.errors, "quildot: --replay " + rec +
                                  ": 'my%20cat.pic' is not the picture the session started with "
                                  "(642 bytes, CRC-32 2480191881): the replay starts with it all "
                                  "the same\n");
    EXPECT_EQ(other.read("ONE").substr(256, 2), std::string("\x07\0", 2));
}

// Feeds `data` into the FIFO at `path` once a reader opens it, `times` times over (0: until the
// reader closes it); gives up when nobody opens it within 30 s.
std::thread feedFifo(fs::path path, std::string data, std::size_t times) {
    return std::thread([path = std::move(path), data = std::move(data), times] {
        int fd = -1;
        if (!waitUntil(30s, [&] {
                return (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0;
            })) {
            return;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (std::size_t fed = 0; times == 0 || fed < times; ++fed) {
            std::string_view left = data;
            while (!left.empty()) {
                const ssize_t written = ::write(fd, left.data(), left.size());
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) break; // the reader has gone (SIGPIPE is ignored)
                left.remove_prefix(static_cast<std::size_t>(written));
            }
            if (!left.empty()) break;
        }
        ::close(fd);
    });
}

TEST(ReplaySession, ReadsARecordingFromAFileOrAFifoAndNothingElse) {
    // Must come before a feeder starts: the editor closes the endless FIFO early, and the next
    // write would otherwise end the whole test program instead of returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    const TempDir source;
    ASSERT_EQ(runWith("xSone\rQ", source.path(), {"--record", "s.rec"}).status, 0);
    const std::string whole = source.read("s.rec");
    const std::string saved = source.read("ONE");
    enum class Make { Regular, Fifo, EndlessFifo, Sparse, Folder, Socket, None };
    struct Case {
        const char* name;
        Make make;
        std::string path; // as given to --replay
        std::string says; // after "quildot: --replay PATH"; empty: the replay runs
    };
    const Case cases[] = {
        {"a file", Make::Regular, "r.rec", ""},
        {"a FIFO (a recording unpacked on the way)", Make::Fifo, "r.rec", ""},
        {"a character device", Make::None, "/dev/zero", ": is a character device, not a file"},
        {"a folder", Make::Folder, "r.rec", ": is a folder, not a file"},
        {"a socket", Make::Socket, "r.rec", ": is a socket, not a file"},
        {"a file larger than a recording can be", Make::Sparse, "r.rec",
         ": is larger than 64 MiB, which is more than it can be"},
        {"a FIFO that never ends", Make::EndlessFifo, "r.rec",
         ": is larger than 64 MiB, which is more than it can be"},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const fs::path at = dir.path() / "r.rec";
        std::thread writer;
        switch (c.make) {
        case Make::Regular: dir.write("r.rec", whole); break;
        case Make::Fifo:
        case Make::EndlessFifo:
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            // The endless feeder repeats blocks of 65536 bytes; 1024 of them make 64 MiB, so the
            // limit is passed with the next one.
            writer = c.make == Make::Fifo ? feedFifo(at, whole, 1)
                                          : feedFifo(at, std::string(65536, 'k'), 0);
            break;
        case Make::Sparse:
            dir.write("r.rec", whole);
            // The file still begins with a valid recording, so its size, one byte over the limit,
            // is the only reason to refuse it.
            fs::resize_file(at, largestRecording + 1); // no data is written: a hole
            break;
        case Make::Folder: fs::create_directory(at); break;
        case Make::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path needs room for a closing zero. The copy below adds none; it comes from the
            // zeroed address.
            ASSERT_LT(at.string().size(), sizeof(address.sun_path));
            at.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Binding creates the socket's entry in the folder, and closing the descriptor does
            // not remove it, so the editor finds it there.
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
            ::close(fd);
            break;
        }
        case Make::None: break;
        }
        const Ran run = runWith("", dir.path(), {"--replay", c.path});
        // A thread that is still joinable when destroyed ends the program, so this comes before
        // any check or the end of the loop body.
        if (writer.joinable()) writer.join();
        // Removes the case's own r.rec, not c.path, which may be a device. What filesOf then finds
        // was written by the session, and it never tries to read a FIFO or a socket.
        fs::remove_all(at);
        if (c.says.empty()) {
            EXPECT_EQ(run.status, 0) << c.name << ": " << run.errors;
            EXPECT_EQ(run.errors, "") << c.name;
            EXPECT_EQ(filesOf(dir), (std::map<std::string, std::string>{{"ONE", saved}})) << c.name;
        } else {
            EXPECT_EQ(run.status, 2) << c.name;
            EXPECT_EQ(run.output, "") << c.name << ": the editor started";
            // The whole of standard error is compared, so a second message would fail the case
            // too.
            EXPECT_EQ(run.errors, "quildot: --replay " + c.path + c.says + "\n") << c.name;
            EXPECT_EQ(filesOf(dir).size(), 0U) << c.name << ": something was written";
        }
    }
}

TEST(ReplaySession, KeepsTheRecordedPaceUnlessToldOtherwise) {
    const TempDir dir;
    dir.write("r.rec", "quildot-recording 1\ninput redirected\noutput redirected\n"
                       "display hidden\nb 0 120\nb 1500 81\nend 1500 2\n");
    for (const auto& [speed, least, most] :
         {std::tuple{"1", 1500ms, 6000ms}, {"3", 500ms, 1400ms}, {"0", 0ms, 1000ms}}) {
        const auto start = std::chrono::steady_clock::now();
        const Ran run = runWith("", dir.path(), {"--replay", "r.rec", "--speed", speed});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_GE(took, least) << "--speed " << speed;
        EXPECT_LT(took, most) << "--speed " << speed;
    }
    // A speed is 0 or from 0.01 to 1000: one slower would take the recorded times past what the
    // clock counts.
    for (const char* speed : {"nan", "inf", "0.0000001", "1001"}) {
        const Ran run = runWith("", dir.path(), {"--replay", "r.rec", "--speed", speed});
        EXPECT_EQ(run.status, 2) << speed;
        EXPECT_EQ(run.output, "") << speed;
        EXPECT_NE(run.errors.find("is not a number from 0.01 to 1000"), std::string::npos)
            << run.errors;
    }
}

} // namespace
} // namespace quildot::testing
