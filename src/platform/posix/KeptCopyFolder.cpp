/*
 * Locates the folder of kept copies, opens it with checks, and converts between the file names in
 * it and Copy records. The path from locate() goes to open(), whose descriptor list() reads; the
 * last entry of that list gives newName() the number to continue from. newName() and parse() must
 * agree on the layout of a name, since list() passes over whatever parse() rejects. One table of
 * cause words serves writing, reading and describing a copy. Failures in open() travel as errno
 * numbers until they are turned into text for the caller.
 */
#include "platform/posix/KeptCopyFolder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quildot::posix {

namespace {

constexpr std::string_view extension = ".pic";
// open() accepts only paths with this ending and walks its two parts by their own literals, so a
// change here must be made there too.
constexpr std::string_view below = "/quildot/kept";
// A minimum for padding, not a limit: parse() takes up to 19 digits.
constexpr std::size_t sequenceDigits = 8;
constexpr std::size_t utcLength = 24;   // "2026-12-24T13-35-36.123Z"
constexpr std::size_t localLength = 23; // "2026-12-24_13-35-36.123"

// The word is stored in file names, so changing one makes existing copies read back as Unknown;
// the text is only for display.
struct CauseWord {
    KeepCause cause;
    std::string_view word;
    std::string_view text;
};

constexpr std::array causeWords{
    CauseWord{KeepCause::Unknown, "", ""},
    CauseWord{KeepCause::New, "new", "N, a new picture"},
    CauseWord{KeepCause::GridSize, "grid", "G, a new grid size"},
    CauseWord{KeepCause::Load, "load", "L, another picture loaded"},
    CauseWord{KeepCause::End, "end", "the end (Q, end of input, window closed or a signal)"},
    CauseWord{KeepCause::Break, "break", "the break key"},
    CauseWord{KeepCause::Error, "error", "a fatal error"},
};

// Pads with zeros to at least `digits`, so 42 with 8 gives "00000042"; a longer number is written
// whole. A 64-bit value has at most 20 digits, which the buffer holds.
void appendNumber(std::string& out, std::uint64_t value, std::size_t digits) {
    std::array<char, 24> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    const auto length = static_cast<std::size_t>(end - text.data());
    if (length < digits) out.append(digits - length, '0');
    out.append(text.data(), end);
}

// Whether `stamp` has digits where `shape` has '9' and the same character elsewhere.
bool fits(std::string_view stamp, std::string_view shape) {
    if (stamp.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        // Only the form is compared, not the calendar: "2026-99-99" fits "9999-99-99".
        if (shape[i] == '9' ? !digit : stamp[i] != shape[i]) return false;
    }
    return true;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Makes `path` and every folder above it that is missing, for the user alone: 0, or the answer
// that stopped it.
int makeFolders(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return 0;
    // Starting at 1 skips the root. "/home/u/x" makes "/home", "/home/u" and then the whole path,
    // when no slash is left. A folder that exists already, or that another program makes
    // meanwhile, is no failure.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) break;
    }
    // EEXIST is also the answer for a plain file of that name, so the result is looked at once
    // more.
    if (::stat(path.c_str(), &status) != 0) return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

} // namespace

std::string KeptCopyFolder::locate() {
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    // A bare "/" is passed over like an unset variable, and HOME is tried.
    if (isAbsolute(state) && state[1] != '\0') {
        folder = state;
    } else if (isAbsolute(home)) {
        folder = std::string(home) + "/.local/state";
    } else {
        return {};
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + std::string(below);
}

int KeptCopyFolder::open(const std::string& folder, bool make, std::string& why) {
    why.clear();
    if (!folder.ends_with(below)) {
        why = std::strerror(EINVAL);
        return -1;
    }
    const std::string stateHome = folder.substr(0, folder.size() - below.size());
    const auto failed = [&](int answer) {
        // A missing folder that was not to be made leaves `why` empty, which tells the caller
        // there is simply nothing there.
        if (answer != ENOENT || make) why = std::strerror(answer);
        return -1;
    };
    if (make) {
        if (const int answer = makeFolders(stateHome.empty() ? "/" : stateHome); answer != 0) {
            return failed(answer);
        }
    }
    int at =
        ::open(stateHome.empty() ? "/" : stateHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return failed(errno);
    std::string path = stateHome;
    // Each folder is opened relative to the one just checked, so renaming a parent meanwhile
    // cannot divert the walk. Only one descriptor is held at a time, and the last one passes to
    // the caller, who must close it.
    for (const char* name : {"quildot", "kept"}) {
        path += '/';
        path += name;
        if (make && ::mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
            const int answer = errno;
            ::close(at);
            return failed(answer);
        }
        const int next = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Saved before the close, which may set errno itself.
        const int answer = errno;
        ::close(at);
        if (next < 0) return failed(answer);
        at = next;
        struct stat status {};
        // Asks about the open descriptor rather than the path, so the folder judged is the one
        // that will be used.
        if (::fstat(at, &status) != 0) {
            const int fault = errno;
            ::close(at);
            return failed(fault);
        }
        // A private folder of the user, as other programs keep theirs: the copies are the
        // user's pictures, and whoever may write here may replace them.
        if (status.st_uid != ::geteuid() || (status.st_mode & 022) != 0) {
            why = path + (status.st_uid != ::geteuid() ? " belongs to another user"
                                                       : " may be written by others");
            ::close(at);
            return -1;
        }
    }
    return at;
}

std::vector<KeptCopyFolder::Copy> KeptCopyFolder::list(int folder) {
    std::vector<Copy> copies;
    // closedir() closes the descriptor given to fdopendir(), so a duplicate is handed over and the
    // caller's stays open. The two share one reading position, hence the rewind before reading.
    const int own = ::dup(folder);
    if (own < 0) return copies;
    DIR* entries = ::fdopendir(own);
    if (entries == nullptr) {
        ::close(own);
        return copies;
    }
    ::rewinddir(entries);
    while (const dirent* entry = ::readdir(entries)) {
        if (std::optional<Copy> copy = parse(entry->d_name)) copies.push_back(std::move(*copy));
    }
    ::closedir(entries);
    // Copies named by local time all have sequence 0, so they come before the numbered ones and
    // are ordered among themselves by name, which is by time.
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.fileName < b.fileName;
    });
    return copies;
}

std::string KeptCopyFolder::newName(const std::optional<Copy>& newest, KeepCause cause) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    std::string name;
    // Numbering starts at 1, also when the newest copy is one named by local time, because its
    // sequence is 0.
    appendNumber(name, newest ? newest->sequence + 1 : 1, sequenceDigits);
    name += '_';
    // tm_year counts from 1900 and tm_mon from 0.
    appendNumber(name, static_cast<std::uint64_t>(utc.tm_year + 1900L), 4);
    name += '-';
    appendNumber(name, static_cast<std::uint64_t>(utc.tm_mon + 1), 2);
    name += '-';
    appendNumber(name, static_cast<std::uint64_t>(utc.tm_mday), 2);
    name += 'T';
    appendNumber(name, static_cast<std::uint64_t>(utc.tm_hour), 2);
    name += '-';
    appendNumber(name, static_cast<std::uint64_t>(utc.tm_min), 2);
    name += '-';
    appendNumber(name, static_cast<std::uint64_t>(utc.tm_sec), 2);
    name += '.';
    appendNumber(name, static_cast<std::uint64_t>(now.tv_nsec / 1'000'000), 3);
    name += 'Z';
    for (const CauseWord& word : causeWords) {
        if (word.cause == cause && !word.word.empty()) {
            name += '_';
            name += word.word;
        }
    }
    name += extension;
    return name;
}

std::optional<KeptCopyFolder::Copy> KeptCopyFolder::parse(std::string_view fileName) {
    if (!fileName.ends_with(extension)) return std::nullopt;
    std::string_view rest = fileName.substr(0, fileName.size() - extension.size());
    Copy copy;
    copy.fileName = fileName;
    if (rest.size() >= localLength &&
        fits(rest.substr(0, localLength), "9999-99-99_99-99-99.999")) {
        // An older version's copy: the local time, perhaps "-N" for another in the same
        // millisecond.
        const std::string_view more = rest.substr(localLength);
        // "-2" is accepted after the time, a lone "-" is not, as allDigits() refuses an empty
        // text.
        if (!more.empty() && !(more[0] == '-' && allDigits(more.substr(1)))) return std::nullopt;
        copy.time = rest.substr(0, localLength);
        return copy;
    }
    const std::size_t cut = rest.find('_');
    // Nineteen digits always fit in 64 bits, even with one added by newName(), so the conversion
    // below cannot overflow.
    if (cut == std::string_view::npos || cut < sequenceDigits || !allDigits(rest.substr(0, cut)) ||
        cut > 19) {
        return std::nullopt;
    }
    std::from_chars(rest.data(), rest.data() + cut, copy.sequence);
    rest.remove_prefix(cut + 1);
    if (rest.size() < utcLength || !fits(rest.substr(0, utcLength), "9999-99-99T99-99-99.999Z")) {
        return std::nullopt;
    }
    copy.time = rest.substr(0, utcLength);
    rest.remove_prefix(utcLength);
    if (!rest.empty()) {
        if (rest[0] != '_') return std::nullopt;
        const std::string_view word = rest.substr(1);
        const auto known = std::find_if(causeWords.begin(), causeWords.end(),
                                        [&](const CauseWord& c) { return c.word == word; });
        // A word of a later version is kept as unknown: the copy is one all the same.
        if (known != causeWords.end()) copy.cause = known->cause;
    }
    return copy;
}

// Unknown and a cause absent from the table both give an empty text.
std::string_view KeptCopyFolder::describe(KeepCause cause) {
    for (const CauseWord& word : causeWords) {
        if (word.cause == cause) return word.text;
    }
    return "";
}

} // namespace quildot::posix
