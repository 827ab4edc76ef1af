/*
 * Lists the kept copies of pictures and restores, announces, opens or exports one of them. The
 * commands read the folder through openFolder, which puts the newest copy first, and those that
 * need one copy take it from that list with pick or find. Restoring, announcing and opening share
 * restore, which writes the copy under a free name in the working folder. Helpers throw KeptError,
 * and the command turns it into a reported message and statusFindings. A number holds only for the
 * list it was read from, since a newer copy moves the others down.
 */
#include "pic/KeptCommands.h"

#include "pic/Files.h"
#include "pic/Printable.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/posix/KeptCopyFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <set>
#include <unistd.h>

namespace quildot::pic {

namespace {

using posix::KeptCopyFolder;

constexpr const char* command = "kept";

// A copy's number is its index in `copies` plus 1, so the order set by openFolder is what gives
// the numbers their meaning.
struct Folder {
    std::string path;
    std::vector<KeptCopyFolder::Copy> copies; // newest first
};

// A failure with a message for the user; the run functions catch it and report it under `command`.
struct KeptError {
    std::string message;
};

// A missing folder is an ordinary state and gives an empty list with the path filled in, so that
// callers can still name the place. Without a path, or when opening fails with a reason, it throws
// KeptError.
Folder openFolder() {
    Folder folder;
    folder.path = KeptCopyFolder::locate();
    if (folder.path.empty()) throw KeptError{"neither XDG_STATE_HOME nor HOME is set"};
    std::string why;
    // A negative result has two meanings, told apart by `why`: with text it is a failure, without
    // text there is nothing to list.
    const int fd = KeptCopyFolder::open(folder.path, false, why);
    if (fd < 0) {
        if (!why.empty()) throw KeptError{why};
        return folder; // no folder yet: no copies
    }
    folder.copies = KeptCopyFolder::list(fd);
    ::close(fd);
    // Everything after this line counts from the newest copy: pick takes number 1 from the front.
    std::reverse(folder.copies.begin(), folder.copies.end());
    return folder;
}

// Returns a reference into `folder`, so the Folder must outlive it. Zero, negative numbers and
// numbers past the end throw, with the count of copies in the message; an empty list refuses every
// number.
const KeptCopyFolder::Copy& pick(const Folder& folder, int number) {
    if (number < 1 || static_cast<std::size_t>(number) > folder.copies.size()) {
        const std::size_t count = folder.copies.size();
        throw KeptError{"there is no copy " + std::to_string(number) + " (" +
                        (count == 0   ? std::string("no copies are kept")
                         : count == 1 ? std::string("one copy is kept")
                                      : std::to_string(count) + " copies are kept, 1 the newest") +
                        ")"};
    }
    return folder.copies[static_cast<std::size_t>(number - 1)];
}

// "2026-12-24 14:35:36 CET" from the UTC time of a name, in the local time zone; a copy of an
// older version was named by the local time of its own day, which is shown as it is.
std::string localTime(const KeptCopyFolder::Copy& copy) {
    // The fields are cut at fixed places: year at 0, month at 5, day at 8, hour at 11, minute at
    // 14, second at 17. The characters between them are skipped, so the separators in the name do
    // not matter here.
    const std::string& t = copy.time;
    std::string shown =
        t.substr(0, 10) + " " + t.substr(11, 2) + ":" + t.substr(14, 2) + ":" + t.substr(17, 2);
    // Sequence 0 marks a time that is already local; converting it as UTC would shift it by the
    // zone's offset.
    if (copy.sequence == 0) return shown + " (local)";
    tm utc{};
    // tm counts years from 1900 and months from 0: 2026-12 becomes 126 and 11.
    utc.tm_year = std::stoi(t.substr(0, 4)) - 1900;
    utc.tm_mon = std::stoi(t.substr(5, 2)) - 1;
    utc.tm_mday = std::stoi(t.substr(8, 2));
    utc.tm_hour = std::stoi(t.substr(11, 2));
    utc.tm_min = std::stoi(t.substr(14, 2));
    utc.tm_sec = std::stoi(t.substr(17, 2));
    // timegm reads the fields as UTC, where mktime would take them as local time.
    const time_t when = ::timegm(&utc);
    tm local{};
    if (::localtime_r(&when, &local) == nullptr) return shown + " UTC";
    char text[64];
    // strftime gives 0 when the text does not fit, and the buffer's contents are then unspecified,
    // so the UTC text is shown instead.
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local) == 0) {
        return shown + " UTC";
    }
    return text;
}

// Counts the distinct cell values by putting them all in a set. `cells` is indexed by column
// first, then row.
std::size_t colourCount(const DecodedPicture& picture) {
    std::set<std::int16_t> colours;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            colours.insert(picture.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
        }
    }
    return colours.size();
}

// A FileError becomes part of the returned text instead of leaving the function, so one unreadable
// copy does not end the whole list.
std::string summary(const std::string& path) {
    try {
        const FilePrefix bytes = readFilePrefix(path, pictureReachBytes);
        const DecodedPicture picture = decodePicture(bytes.bytes, bytes.size);
        const std::size_t colours = colourCount(picture);
        return std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", " +
               std::to_string(colours) + (colours == 1 ? " colour" : " colours");
    } catch (const FileError& error) {
        return "unreadable: " + error.message;
    }
}

// The names of the working folder in capitals: Load finds an existing name whatever the case
// of its letters, so a name taken in any case is taken.
std::set<std::string> workingFolderNames() {
    std::set<std::string> names;
    DIR* folder = ::opendir(".");
    // With no names to compare, restore relies on writeNewFileOnly alone to pass over a taken
    // name.
    if (folder == nullptr) return names;
    while (const dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        // The parameter is unsigned because toupper is undefined for negative values other than
        // EOF. Bytes from 128 up stay as they are, which keeps UTF-8 names whole.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
            return static_cast<char>(c < 128 ? std::toupper(c) : c);
        });
        names.insert(std::move(name));
    }
    ::closedir(folder);
    return names;
}

} // namespace

// The whole text is built before anything is written, so a KeptError leaves standard output empty.
int runKeptList() {
    try {
        const Folder folder = openFolder();
        std::string out;
        if (folder.copies.empty()) {
            out = "no kept copies in " + printable(folder.path) + "/\n";
        } else {
            out = "kept copies in " + printable(folder.path) + "/, newest first:\n";
            // Numbers are padded to the digits of the largest: with 12 copies the width is 2, and
            // "3" gets one space in front.
            const int width = static_cast<int>(std::to_string(folder.copies.size()).size());
            for (std::size_t i = 0; i < folder.copies.size(); ++i) {
                const KeptCopyFolder::Copy& copy = folder.copies[i];
                std::string number = std::to_string(i + 1);
                number.insert(0, static_cast<std::size_t>(width) - number.size(), ' ');
                out += "  " + number + "  " + localTime(copy) + "  " +
                       summary(folder.path + "/" + copy.fileName);
                const std::string_view cause = KeptCopyFolder::describe(copy.cause);
                if (!cause.empty()) out += "  " + std::string(cause);
                out += "\n";
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
        return statusDone;
    } catch (const KeptError& error) {
        reportError(command, error.message);
        return statusFindings;
    }
}

namespace {

// Runs a command that may fail with KeptError or FileError: its status, or statusFindings with
// the error reported.
template <typename Command> int reportingErrors(const Command& run) {
    try {
        return run();
    } catch (const KeptError& error) {
        reportError(command, error.message);
    } catch (const FileError& error) {
        reportError(command, error.message);
    }
    return statusFindings;
}

struct Restored {
    std::string name; // KEPT001...KEPT999, in the working folder
};

// Copy `copy` (number `number` in the list) as a new file of the working folder.
Restored restore(const Folder& folder, const KeptCopyFolder::Copy& copy) {
    // The copy is read before a name is tried, so a failed read leaves no new file behind.
    const std::vector<std::uint8_t> bytes = readFile(folder.path + "/" + copy.fileName);
    const std::set<std::string> names = workingFolderNames();
    for (int n = 1; n <= 999; ++n) {
        // Four letters, three digits and the closing zero fill the 8 bytes exactly, which holds as
        // long as `n` stays at or below 999.
        char name[8];
        std::snprintf(name, sizeof name, "KEPT%03d", n);
        if (names.contains(name)) continue;
        if (!writeNewFileOnly(name, bytes)) continue; // made meanwhile
        return {name};
    }
    throw KeptError{"KEPT001 to KEPT999 are all taken in the working folder"};
}

} // namespace

// The picture's size and colours in the message are read back from the new file, not from the kept
// copy.
int runKeptRestore(int number) {
    return reportingErrors([&]() -> int {
        const Folder folder = openFolder();
        const KeptCopyFolder::Copy& copy = pick(folder, number);
        const Restored restored = restore(folder, copy);
        const std::string out = "copy " + std::to_string(number) + " of " + localTime(copy) + " (" +
                                summary(restored.name) +
                                ") is now in the working folder; L and this name load it:\n" +
                                restored.name + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
        return statusDone;
    });
}

namespace {

// The copy named by its number in the list or by its file name in the folder.
const KeptCopyFolder::Copy& find(const Folder& folder, const std::string& copy) {
    // File names are tried first, so a copy whose name equals the argument wins over a number.
    for (const KeptCopyFolder::Copy& candidate : folder.copies) {
        if (candidate.fileName == copy) return candidate;
    }
    int number = 0;
    const auto [end, problem] = std::from_chars(copy.data(), copy.data() + copy.size(), number);
    // The whole argument must be a number that fits an int: "12x" stops at the x and is refused,
    // while "-1" parses and is then refused by pick.
    if (problem != std::errc() || end != copy.data() + copy.size()) {
        throw KeptError{"there is no copy " + printable(copy) + " in " + printable(folder.path)};
    }
    return pick(folder, number);
}

// Text for a notification's body, which a service may read as markup.
std::string escaped(const std::string& text) {
    // The text is walked once, character by character, so the ampersands of the replacements are
    // not escaped again.
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string workingFolder() {
    char path[4096];
    return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

} // namespace

int runKeptAnnounce(const std::string& copyName, std::chrono::seconds limit) {
    return reportingErrors([&]() -> int {
        std::unique_ptr<notify::DesktopNotifications> desktop =
            notify::DesktopNotifications::connect();
        if (!desktop) return statusDone; // no session bus: nobody to tell
        const Folder folder = openFolder();
        // Held by value, since its file name is needed again after the wait, when a second Folder
        // is read.
        const KeptCopyFolder::Copy copy = find(folder, copyName);
        const std::string here = printable(workingFolder());
        notify::Notice notice;
        notice.summary = "QUILDOT kept a copy of the picture";
        notice.body = escaped(copy.fileName + " (" + summary(folder.path + "/" + copy.fileName) +
                              "), in " + printable(folder.path) + "/. Restore puts it into " +
                              here + " as a picture file that L loads.");
        notice.icon = "org.quildot.Quildot";
        notice.desktopEntry = "org.quildot.Quildot";
        notice.actions = {{"restore", "Restore"}};
        const std::optional<std::uint32_t> id = desktop->show(notice, 0);
        if (!id) return statusDone; // no notification service on the bus
        // Closing the notice or letting the time run out is a normal end, not a finding.
        if (desktop->waitForAction(*id, limit) != "restore") return statusDone;
        // The copy is looked for again: newer ones may have come meanwhile.
        const Folder now = openFolder();
        // The search goes by file name because numbers shift: if two copies were added during the
        // wait, the former copy 1 is now copy 3.
        const Restored restored = restore(now, find(now, copy.fileName));
        notify::Notice done;
        done.summary = "QUILDOT restored the kept copy";
        done.body = escaped(copy.fileName + " is now " + restored.name + " in " + here +
                            "; L and this name load it.");
        done.icon = notice.icon;
        done.desktopEntry = notice.desktopEntry;
        desktop->show(done, *id);
        return statusDone;
    });
}

// Returns only on failure: once an exec call succeeds, the editor has replaced this process.
int runKeptOpen(int number) {
    return reportingErrors([&]() -> int {
        const Folder folder = openFolder();
        const KeptCopyFolder::Copy& copy = pick(folder, number);
        // A launcher may start the desktop's action in a folder nobody may write to ("/").
        if (::access(".", W_OK) != 0) {
            const char* home = std::getenv("HOME");
            // chdir acts on the whole process, so restore, workingFolder and the editor started
            // below all use the home folder from here on. It must come before restore.
            if (home == nullptr || ::chdir(home) != 0) {
                throw KeptError{"the working folder cannot take the copy, and there is no home"};
            }
        }
        const Restored restored = restore(folder, copy);
        const std::string here = printable(workingFolder());
        const std::string out = "copy " + std::to_string(number) + " of " + localTime(copy) +
                                " is now " + restored.name + " in " + here +
                                "; the editor opens it\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        // exec discards whatever is still in the stdio buffer, so without this flush the message
        // could be lost.
        std::fflush(stdout);
        // The editor beside this program (an installation puts both in one folder), else the
        // first on PATH, as the desktop's menu starts it.
        char self[4096];
        // readlink adds no closing zero; the text is taken by `length`.
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string beside;
        if (length > 0) {
            beside.assign(self, static_cast<std::size_t>(length));
            // Keeps the path up to and including its last slash: "/usr/bin/other" gives
            // "/usr/bin/quildot".
            beside = beside.substr(0, beside.find_last_of('/') + 1) + "quildot";
        }
        // `restored` must live until the exec calls, because the array points into its name. The
        // null pointer ends the list, as exec requires.
        const char* argv[] = {"quildot", "--desktop",           "--pointer", "--undo",
                              "--",      restored.name.c_str(), nullptr};
        // execv comes back only when it fails, so reaching the next line means trying PATH.
        if (!beside.empty()) ::execv(beside.c_str(), const_cast<char* const*>(argv));
        ::execvp("quildot", const_cast<char* const*>(argv));
        throw KeptError{"the editor quildot cannot be started: " +
                        std::string(std::strerror(errno))};
    });
}

// `options` is the function's own copy, so replacing its inputs with the one kept file does not
// touch the caller's. Past that point the status is whatever runExport gives.
int runKeptExport(int number, ExportOptions options) {
    try {
        const Folder folder = openFolder();
        const KeptCopyFolder::Copy& copy = pick(folder, number);
        options.inputs = {folder.path + "/" + copy.fileName};
        return runExport(options);
    } catch (const KeptError& error) {
        reportError(command, error.message);
        return statusFindings;
    }
}

} // namespace quildot::pic
