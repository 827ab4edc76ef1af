#include "runtime/FileName.h"

#include "platform/posix/PosixFileServices.h"
#include "runtime/RecordFile.h"
#include "runtime/RuntimeError.h"
#include "support/FakeFileServices.h"
#include "support/ScratchDirectory.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace quildot {
namespace {

namespace fs = std::filesystem;

// Where a name that opens lies: the working directory, or its parent.
enum class Base { WorkingDirectory, Parent };

struct NameCase {
    const char* typed;
    std::optional<ErrorCode> error; // raised by RecordFileTable::open; nothing is created
    Base base = Base::WorkingDirectory;
    const char* canonicalTail = ""; // after the base's canonical spelling
    const char* posixTail = "";     // after the base's path
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << '"' << c.typed << '"';
}

using enum ErrorCode;

// Opened for real in a scratch directory: <scratch>/work is the working directory, holding the
// directory SUB and the plain file PLAIN.
const NameCase nameCases[] = {
    {"pic", {}, Base::WorkingDirectory, R"(\PIC)", "/PIC"},
    {"abcdefghij", {}, Base::WorkingDirectory, R"(\ABCDEFGH.IJ)", "/ABCDEFGH.IJ"},
    {"a.bcde", {}, Base::WorkingDirectory, R"(\A.BCD)", "/A.BCD"},
    {"abcdefghijklm", {}, Base::WorkingDirectory, R"(\ABCDEFGH.IJK)", "/ABCDEFGH.IJK"},
    {"abcdefgh.ijk", {}, Base::WorkingDirectory, R"(\ABCDEFGH.IJK)", "/ABCDEFGH.IJK"},
    {"abcdefghij.txt", BadFileName}, // the ninth character already began the extension
    {"a+b", BadFileName},
    {"a*", BadFileName},
    {"a?", BadFileName},
    {"ab:c", BadFileName},
    {"a.b.c", BadFileName},
    {"a\"b", BadFileName},
    {"a|b", BadFileName},
    {"a\x1f", BadFileName}, // a control character
    {"a\tb", BadFileName},
    {"...", BadFileName},
    {".pic", BadFileName},
    {R"(..x\pic)", BadFileName},
    {R"(\..\x)", BadFileName}, // above the root
    {R"(..\pic)", {}, Base::Parent, R"(\PIC)", "/PIC"},
    {R"(sub\..\..\pic)", {}, Base::Parent, R"(\PIC)", "/PIC"},
    {R"(.\pic)", {}, Base::WorkingDirectory, R"(\PIC)", "/PIC"},
    {"sub/pic", {}, Base::WorkingDirectory, R"(\SUB/PIC)", "/SUB/PIC"}, // "/" stays as typed
    {R"(sub\\pic)", {}, Base::WorkingDirectory, R"(\SUB\PIC)", "/SUB/PIC"},
    {R"(Sub\Pic.Dat)", {}, Base::WorkingDirectory, R"(\SUB\PIC.DAT)", "/SUB/PIC.DAT"},
    {"pic.", {}, Base::WorkingDirectory, R"(\PIC)", "/PIC"},
    {"c:pic", {}, Base::WorkingDirectory, R"(\PIC)", "/PIC"},
    {"C:pic", {}, Base::WorkingDirectory, R"(\PIC)", "/PIC"},
    {"D:pic", DeviceUnavailable}, // no such drive, so no current directory on it
    {R"(d:\pic)", PathNotFound},  // the open answers
    {"D:/pic", PathNotFound},
    {R"(nosuch\pic)", PathNotFound},
    {R"(plain\pic)", PathNotFound}, // PLAIN is a file, not a directory
    {"KYBD:", BadFileMode},
    {"cons:x", BadFileMode},
    {"SCRN:", DeviceUnavailable},
    {"lpt1:", DeviceUnavailable},
    {"LPT2:", DeviceUnavailable},
    {"LPT3:x", DeviceUnavailable},
    {"com1:", DeviceUnavailable},
    {"COM2:9600", DeviceUnavailable},
    {"pipe:", DeviceUnavailable},
    {"LPT4:", BadFileName}, // not a device: a colon in a file name
    {"con",
     {},
     Base::WorkingDirectory,
     R"(\CON)",
     "/CON"}, // device names without a colon are files
    {"NUL", {}, Base::WorkingDirectory, R"(\NUL)", "/NUL"},
    {"prn.txt", {}, Base::WorkingDirectory, R"(\PRN.TXT)", "/PRN.TXT"},
    {"sub", PathFileAccessError}, // a directory cannot be opened as a file
    // Characters 127 to 255 are no controls; on disk they are the UTF-8 form of their glyph.
    {"caf\x82", {}, Base::WorkingDirectory, "\\CAF\x82", "/CAF\xC3\xA9"},
    {"a\x7f", {}, Base::WorkingDirectory, "\\A\x7f", "/A\xE2\x8C\x82"},
    {"\x80\xff.\xb0",
     {},
     Base::WorkingDirectory,
     "\\\x80\xff.\xb0",
     "/\xC3\x87\xC2\xA0.\xE2\x96\x91"},
};

std::string dosSpelling(const fs::path& directory) {
    std::string text = directory.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return "C:" + text;
}

std::vector<std::string> listing(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        names.push_back(fs::relative(entry.path(), directory).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TypedName : public testing::TestWithParam<NameCase> {
protected:
    TypedName() {
        fs::create_directory(scratch_.path() / "work");
        fs::create_directory(scratch_.path() / "work" / "SUB");
        writeBytes(scratch_.path() / "work" / "PLAIN", {1, 2, 3});
        fs::current_path(scratch_.path() / "work");
    }

    ScratchDirectory scratch_;
    posix::PosixFileServices services_;
    RecordFileTable files_{services_};
};

TEST_P(TypedName, OpensTheCanonicalFileOrRaises) {
    const NameCase& c = GetParam();
    const fs::path base = c.base == Base::Parent ? scratch_.path() : scratch_.path() / "work";
    const std::vector<std::string> before = listing(scratch_.path());
    if (c.error) {
        try {
            files_.open(c.typed, 1, -1);
            FAIL() << "opened as " << files_.find(1)->path;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.code(), *c.error);
        }
        EXPECT_EQ(files_.find(1), nullptr);
        EXPECT_EQ(listing(scratch_.path()), before) << "a failed open touched the disk";
        return;
    }
    files_.open(c.typed, 1, -1);
    ASSERT_NE(files_.find(1), nullptr);
    EXPECT_EQ(files_.find(1)->path, dosSpelling(base) + c.canonicalTail);
    const fs::path created = base.string() + c.posixTail;
    EXPECT_TRUE(fs::is_regular_file(created)) << created;
    EXPECT_EQ(fs::file_size(created), 0U);
}

INSTANTIATE_TEST_SUITE_P(FileName, TypedName, testing::ValuesIn(nameCases));

// The working directory as the system spells it: not upper-cased, not checked.
TEST(FileName, KeepsTheWorkingDirectorysSpelling) {
    FakeFileServices services;
    services.setCurrentDirectory("/home/Ann+Bob/a.b.c.d");
    const FileName name = canonicalFileName("pic", services, CallSite::current());
    EXPECT_EQ(name.canonical, R"(C:\home\Ann+Bob\a.b.c.d\PIC)");
    EXPECT_EQ(name.posixPath, "/home/Ann+Bob/a.b.c.d/PIC");
    EXPECT_TRUE(name.driveExists);

    const FileName climbed = canonicalFileName(R"(..\..\x)", services, CallSite::current());
    EXPECT_EQ(climbed.canonical, R"(C:\home\X)");
    EXPECT_EQ(climbed.posixPath, "/home/X");
}

TEST(FileName, ClimbingAboveTheRootIsABadName) {
    FakeFileServices services;
    services.setCurrentDirectory("/");
    EXPECT_EQ(canonicalFileName("pic", services, CallSite::current()).canonical, R"(C:\PIC)");
    for (const char* typed : {R"(..\pic)", R"(a\..\..\pic)", R"(\..)", "c:.."}) {
        try {
            canonicalFileName(typed, services, CallSite::current());
            ADD_FAILURE() << typed << " was accepted";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.code(), ErrorCode::BadFileName) << typed;
        }
    }
}

TEST(FileName, OtherDriveFromItsRootIsKeptForTheOpenToRefuse) {
    FakeFileServices services;
    const FileName name = canonicalFileName(R"(e:\pic)", services, CallSite::current());
    EXPECT_EQ(name.canonical, R"(E:\PIC)");
    EXPECT_FALSE(name.driveExists);
    EXPECT_EQ(services.count(FakeFileServices::Call::CurrentDirectory), 0);
}

std::optional<ErrorCode> nameError(std::string_view typed, FileServices& services) {
    try {
        canonicalFileName(typed, services, CallSite::current());
    } catch (const RuntimeError& error) {
        return error.code();
    }
    return std::nullopt;
}

// 129 characters, "C:" and the working directory included; an inserted "." counts.
TEST(FileName, LongestNameHas129Characters) {
    FakeFileServices services;
    // "C:\ddd...d\" is 122 + 4 characters.
    services.setCurrentDirectory("/" + std::string(122, 'd'));
    EXPECT_EQ(nameError("abc", services), std::nullopt);
    EXPECT_EQ(canonicalFileName("abc", services, CallSite::current()).canonical.size(), 129U);
    EXPECT_EQ(nameError("abcd", services), ErrorCode::BadFileName);
    EXPECT_EQ(nameError("a.bc", services), ErrorCode::BadFileName);
    // A name from the root does not count the working directory.
    EXPECT_EQ(nameError(R"(\)" + std::string(8, 'a') + R"(\b)", services), std::nullopt);

    services.setCurrentDirectory("/" + std::string(126, 'd')); // "C:\ddd...d\" is 130
    EXPECT_EQ(nameError("p", services), ErrorCode::BadFileName);
    EXPECT_EQ(nameError(R"(\p)", services), std::nullopt);

    services.setCurrentDirectory("/d");
    std::string deep; // \AAAAAAAA.AAA repeated: 13 characters each
    for (int i = 0; i < 9; ++i)
        deep += R"(\aaaaaaaaaaa)";                      // the ninth "a" inserts the "."
    EXPECT_EQ(nameError(deep, services), std::nullopt); // 2 + 9 * 13 = 119
    EXPECT_EQ(nameError(deep + R"(\aaaaaaa)", services), std::nullopt);             // 127
    EXPECT_EQ(nameError(deep + R"(\aaaaaaaa)", services), std::nullopt);            // 128
    EXPECT_EQ(nameError(deep + R"(\aaaaaaaaa)", services), ErrorCode::BadFileName); // 130
}

TEST(FileName, WorkingDirectoryThatCannotBeToldIsAnUnavailableDevice) {
    FakeFileServices services;
    services.failCall(FakeFileServices::Call::CurrentDirectory, 1, ENOENT);
    EXPECT_EQ(nameError("pic", services), ErrorCode::DeviceUnavailable);
    // A name from the root never asks.
    services.failCall(FakeFileServices::Call::CurrentDirectory, 1, ENOENT);
    EXPECT_EQ(nameError(R"(\pic)", services), std::nullopt);
}

// Existing names are found whatever the case of their letters, component by component. The
// working directory holds, on disk:
//   PIC, pic         the exact capitals and another spelling
//   heart            lower case only
//   Cat.Pic          mixed
//   dup, Dup         two spellings, neither the capitals
//   both, Both, BOTH three, one the capitals
//   Sprites/Heart    a directory in mixed case
//   café             "caf" and é (UTF-8), the character 130 typed
//   CAFÉ.X           É is another character, not é in capitals
//   Twin/, twin/     two directories
struct ExistingCase {
    const char* typed;
    const char* opens; // relative to the working directory; empty: an error
    ErrorCode error = BadFileName;
};

std::ostream& operator<<(std::ostream& out, const ExistingCase& c) {
    return out << '"' << c.typed << '"';
}

const ExistingCase existingCases[] = {
    {"pic", "PIC"},                        // the exact capitals first
    {"heart", "heart"},                    // lower case
    {"HEART", "heart"},                    //
    {"hEaRt", "heart"},                    //
    {"cat.pic", "Cat.Pic"},                // mixed
    {"dup", ""},                           // two candidates, neither the capitals
    {"both", "BOTH"},                      // two candidates and the capitals
    {"sprites/heart", "Sprites/Heart"},    // a directory found too
    {R"(SPRITES\..\heart)", "heart"},      //
    {R"(sprites\new)", "Sprites/NEW"},     // a new file in a found directory: capitals
    {"twin/x", ""},                        // an ambiguous directory
    {"caf\x82", "caf\xC3\xA9"},            // only a to z have a case
    {"caf\x90.x", "CAF\xC3\x89.X"},        // É (144) exact
    {"fresh", "FRESH"},                    // new names are made in capitals
    {R"(nosuch\heart)", "", PathNotFound}, // not found: the rest keeps its capitals
};

class ExistingName : public testing::TestWithParam<ExistingCase> {
protected:
    ExistingName() {
        const fs::path work = scratch_.path();
        for (const char* name : {"PIC", "pic", "heart", "Cat.Pic", "dup", "Dup", "both", "Both",
                                 "BOTH", "caf\xC3\xA9", "CAF\xC3\x89.X"}) {
            writeBytes(work / name, {static_cast<std::uint8_t>(name[0])});
        }
        fs::create_directory(work / "Sprites");
        writeBytes(work / "Sprites" / "Heart", {7});
        fs::create_directory(work / "Twin");
        fs::create_directory(work / "twin");
    }

    ScratchDirectory scratch_;
    posix::PosixFileServices services_;
    RecordFileTable files_{services_};
};

TEST_P(ExistingName, OpensTheSpellingOnDiskOrRaises) {
    const ExistingCase& c = GetParam();
    const std::vector<std::string> before = listing(scratch_.path());
    if (*c.opens == '\0') {
        try {
            files_.open(c.typed, 1, -1);
            FAIL() << "opened as " << files_.find(1)->path;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.code(), c.error);
        }
        EXPECT_EQ(listing(scratch_.path()), before) << "a refused name touched the disk";
        return;
    }
    const bool existed = fs::exists(scratch_.path() / c.opens);
    files_.open(c.typed, 1, -1);
    ASSERT_NE(files_.find(1), nullptr);
    struct stat opened {};
    struct stat expected {};
    ASSERT_EQ(::fstat(files_.find(1)->handle, &opened), 0);
    ASSERT_EQ(::stat((scratch_.path() / c.opens).c_str(), &expected), 0) << c.opens;
    EXPECT_EQ(opened.st_ino, expected.st_ino) << "opened another file than " << c.opens;
    // Only a new name adds an entry; a found one never makes its capitals beside it.
    EXPECT_EQ(listing(scratch_.path()).size(), before.size() + (existed ? 0 : 1));
    files_.close(1);
}

INSTANTIATE_TEST_SUITE_P(FileName, ExistingName, testing::ValuesIn(existingCases));

// A name from the root is looked up from the root: every system has /tmp in lower case.
TEST(FileName, ComponentsFromTheRootAreFoundToo) {
    FakeFileServices services;
    const FileName name = canonicalFileName(R"(\TMP\NOSUCH)", services, CallSite::current());
    EXPECT_EQ(name.canonical, R"(C:\TMP\NOSUCH)");
    EXPECT_EQ(name.posixPath, "/tmp/NOSUCH");
}

} // namespace
} // namespace quildot
