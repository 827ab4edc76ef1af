#include "support/RunningSession.h"
#include "support/Session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture of every discard below: 25 x 25 with cell (1, 0) painted colour 15.
std::string paintedPicture() {
    std::vector<std::int16_t> cells(625, 0);
    cells[1] = 15;
    return pictureFile(25, 25, cells);
}

struct Outcome {
    std::string output;
    std::optional<int> status;
    std::string errors;
    std::vector<std::string> workingFolder; // what is in the working folder afterwards
    std::vector<std::string> copies;        // the contents of the kept copies
};

enum class End { Input, Term, Quit };

// Runs the keys in a fresh working folder (holding the 1 x 1 picture file GOOD), the state
// folder elsewhere; with End::Term or End::Quit the input stays open and SIGTERM or SIGQUIT ends
// the program.
Outcome runKeys(const std::string& keys, End end, const std::string& keep = "") {
    const TempDir work;
    const TempDir state;
    work.write("GOOD", pictureFile(1, 1, {7}));
    RunningSession::Options options;
    options.environment = {{"XDG_STATE_HOME", state.path().string()}, {"QUILDOT_KEEP", keep}};
    options.holdOpen = end != End::Input;
    options.captureErrors = true;
    RunningSession session(keys, work.path(), options);
    if (end != End::Input) {
        EXPECT_TRUE(session.waitUntilWaitingForInput(10s)) << "the keys are handled";
        session.signal(end == End::Term ? SIGTERM : SIGQUIT);
    }
    Outcome run;
    run.status = session.waitFor(5s);
    run.output = session.output();
    run.errors = session.errors();
    run.workingFolder = listing(work.path());
    const fs::path kept = state.path() / "quildot" / "kept";
    for (const std::string& name : listing(kept))
        run.copies.push_back(readFile(kept / name));
    return run;
}

struct DiscardCase {
    const char* what;
    std::string keys;
    End end = End::Input;
    std::vector<std::string> created{}; // files the keys themselves make in the working folder
};

std::ostream& operator<<(std::ostream& out, const DiscardCase& c) {
    return out << c.what;
}

// Each way a changed picture is thrown away leaves exactly one kept copy, with the bytes a Save
// of that picture writes; the screen, standard output and the working folder are what they
// are with the copies switched off.
const DiscardCase discardCases[] = {
    {"Q", "x\rMQ"},
    {"N", "x\rMNQ"},
    {"G", "x\rMG3\r3\rQ"},
    {"L of a picture file", "x\rMLgood\rQ"},
    {"L of a missing name", "x\rMLnothere\rQ", End::Input, {"NOTHERE"}},
    {"Bad file name at Save", "x\rMSa+b\r"},
    {"SIGTERM", "x\rM", End::Term},
    {"SIGQUIT", "x\rM", End::Quit},
    {"end of input", "x\rM"},
};

class SessionDiscard : public ::testing::TestWithParam<DiscardCase> {};

TEST_P(SessionDiscard, LeavesOneCopyAndChangesNothingElse) {
    const DiscardCase& c = GetParam();
    const Outcome kept = runKeys(c.keys, c.end);
    const Outcome off = runKeys(c.keys, c.end, "0");
    EXPECT_EQ(kept.status, 0);
    ASSERT_EQ(kept.copies.size(), 1U);
    EXPECT_EQ(kept.copies[0], paintedPicture());
    EXPECT_EQ(kept.output, off.output);
    EXPECT_EQ(kept.errors, "");
    std::vector<std::string> expected{"GOOD"};
    expected.insert(expected.end(), c.created.begin(), c.created.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept.workingFolder, expected);
    EXPECT_TRUE(off.copies.empty()) << "QUILDOT_KEEP=0 keeps none";
}

INSTANTIATE_TEST_SUITE_P(KeptCopies, SessionDiscard, ::testing::ValuesIn(discardCases));

// Nothing changed since the last Save or Load (or ever): no copy.
TEST(SessionDiscard, NoCopyWithoutUnsavedChanges) {
    for (const char* keys : {"xQ", "x\rMSpic\rQ", "x\rMSpic\rNQ", "xLgood\rQ", "xMMPN"}) {
        const Outcome run = runKeys(keys, End::Input);
        EXPECT_EQ(run.status, 0) << keys;
        EXPECT_TRUE(run.copies.empty()) << keys;
    }
}

// A state folder that cannot be made changes nothing: the same bytes out, status 0, not a word
// on standard error (which is no terminal here).
TEST(SessionDiscard, CopyThatCannotBeWrittenChangesNothing) {
    const TempDir work;
    work.write("FILE", "x");
    RunningSession::Options options;
    options.environment = {{"XDG_STATE_HOME", (work.path() / "FILE").string()},
                           {"QUILDOT_KEEP", ""}};
    options.captureErrors = true;
    RunningSession session("x\rMQ", work.path(), options);
    EXPECT_EQ(session.waitFor(5s), 0);
    EXPECT_EQ(session.output(), startBytes() + "Draw  :  1 \r\n");
    EXPECT_EQ(session.errors(), "");
    EXPECT_EQ(listing(work.path()), std::vector<std::string>{"FILE"});
    EXPECT_EQ(work.read("FILE"), "x");
}

} // namespace
} // namespace quildot::testing
