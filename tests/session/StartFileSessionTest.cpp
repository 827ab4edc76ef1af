// `quildot FILE`: the editor starts in FILE's folder and loads it after the title key, as L with
// its name would, or by its own name where L could not take it; a FILE that is not a picture is
// refused before anything starts.
#include "support/RunningSession.h"
#include "support/Session.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::string output;
    std::string errors;
    int status = -1;
};

Outcome runWith(const std::vector<std::string>& arguments, const std::string& keys,
                const fs::path& dir) {
    RunningSession::Options options;
    options.captureErrors = true;
    options.arguments = arguments;
    RunningSession session(keys, dir, options);
    const int status = session.waitFor(std::chrono::seconds(60)).value_or(-1);
    return {session.output(), session.errors(), status};
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string blanks25 = std::string(25, ' ') + "\r\n";
// A 3 x 2 picture saved by another program under a lower-case name.
const std::string heart = pictureFile(3, 2, {1, 2, 3, 4, 5, 6});

// Painted after the load and saved under the same name: the picture was the file's, and the
// Save went beside it, into the file found in its other case, without a HEART next to it.
TEST(StartFile, LoadsTheFileAndSavesBesideIt) {
    const TempDir dir;
    fs::create_directory(dir.path() / "sub");
    dir.write("sub/heart", heart);
    // Title key, colour 9, draw mode on, one move right paints (1, 0), Save as "heart".
    const Outcome run = runWith({"sub/heart"}, "xC9\r\rMSheart\rq", dir.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // No question was asked: the title, the prompt row blanked, then Load's New.
    const std::string panel = startBytes().substr(startBytes().find("Actual:"));
    EXPECT_TRUE(run.output.starts_with(startBytes() + blanks25 + panel)) << run.output;
    EXPECT_EQ(dir.read("sub/heart"), pictureFile(3, 2, {1, 9, 3, 4, 5, 6}));
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"sub", "sub/heart"}));
}

// A name in UTF-8, as a file manager passes it, is the name typed in code page 437; an absolute
// path works from any folder.
TEST(StartFile, AbsoluteUtf8NameLoadsToo) {
    const TempDir dir;
    const TempDir elsewhere;
    dir.write("Caf\xC3\xA9", heart);
    const Outcome run =
        runWith({(dir.path() / "Caf\xC3\xA9").string()}, "xScopy\rq", elsewhere.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(dir.read("COPY"), heart);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// Names that L cannot take, or would take for another file, load the file itself: a Save
// under a name L takes then writes that very picture.
TEST(StartFile, AnyNameLoadsTheFileItself) {
    const TempDir dir;
    const char* const names[] = {"2026-12-24_13-35-36.123.pic",
                                 "Spaceship Hero - the long name.PIC",
                                 "a.b.c",
                                 ".hidden",
                                 "abcdefghij", // L would open ABCDEFGH.IJ
                                 "Dup",        // beside dup: L could not tell them apart
                                 "\xE5\x86\x99\xE7\x9C\x9F.pic",
                                 "semi;colon+plus=.pic"};
    dir.write("dup", pictureFile(1, 1, {9}));
    dir.write("ABCDEFGH.IJ", pictureFile(1, 1, {8}));
    std::int16_t colour = 20;
    for (const char* name : names) {
        const std::string picture = pictureFile(2, 1, {colour++, 7});
        dir.write(name, picture);
        const Outcome run = runWith({"--", name}, "xSout\rq", dir.path());
        EXPECT_EQ(run.status, 0) << name << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << name;
        EXPECT_EQ(dir.read("OUT"), picture) << name;
        EXPECT_EQ(dir.read(name), picture) << name << " is left as it was";
        fs::remove(dir.path() / "OUT");
    }
}

// A FILE that is a link (as a desktop's recent files or a shared folder give) loads the picture
// it leads to, and leaves it as it was.
TEST(StartFile, ALinkLoadsThePictureItLeadsTo) {
    const TempDir dir;
    fs::create_directory(dir.path() / "art");
    dir.write("art/heart", heart);
    fs::create_symlink("art/heart", dir.path() / "link.pic");
    const Outcome run = runWith({"link.pic"}, "xSout\rq", dir.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(dir.read("OUT"), heart);
    EXPECT_EQ(dir.read("art/heart"), heart);
}

struct Refusal {
    std::vector<std::string> arguments;
    const char* says; // in the one line on standard error
};

TEST(StartFile, RefusesWhatIsNoPictureBeforeTheStart) {
    const TempDir dir;
    fs::create_directory(dir.path() / "sub");
    dir.write("notes.pic", "Hello, these are notes, not a picture.\n");
    dir.write("empty.pic", "");
    dir.write("wide.pic", pictureFile(32, 1, std::vector<std::int16_t>(32, 1)));
    dir.write("zero.pic", pictureFile(0, 5, {}));
    const Refusal refusals[] = {
        {{"nosuch"}, "'nosuch': no such file"},
        {{"--desktop", "nosuch"}, "'nosuch': no such file"}, // no window here: only the line
        {{"sub/nosuch"}, "no such file"},
        {{"sub"}, "is a folder"},
        {{"sub/"}, "is a folder"},
        {{"/dev/null"}, "not a regular file"},
        {{"notes.pic"}, "'notes.pic': is not a picture"},
        {{"empty.pic"}, "is not a picture"},
        {{"wide.pic"}, "is not a picture"},
        {{"zero.pic"}, "is not a picture"},
        {{"notes.pic", "empty.pic"}, "one FILE only"},
        {{""}, "an empty FILE"},
    };
    const std::vector<std::string> before = listing(dir.path());
    for (const Refusal& refusal : refusals) {
        const Outcome run = runWith(refusal.arguments, "xq", dir.path());
        const std::string shown = refusal.arguments.back();
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.output, "") << shown; // nothing started
        EXPECT_NE(run.errors.find(refusal.says), std::string::npos) << shown << ": " << run.errors;
        EXPECT_TRUE(run.errors.starts_with("quildot: ")) << run.errors;
    }
    EXPECT_EQ(listing(dir.path()), before);
}

} // namespace
} // namespace quildot::testing
