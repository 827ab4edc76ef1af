#include "platform/window/ComposeTable.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quildot {

namespace {

constexpr const char* localeFolder = "/usr/share/X11/locale";

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// The whole file, or nothing. Read with the plain system calls: the C++ streams would set up
// their locale machinery, a good part of a megabyte of memory, for two small files.
std::string readText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[16384];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

// The words of a line, split at blanks and tabs.
std::pair<std::string_view, std::string_view> firstTwoWords(std::string_view line) {
    const auto word = [&line]() {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) return std::string_view();
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
        const std::string_view found = line.substr(0, end);
        line.remove_prefix(end);
        return found;
    };
    const std::string_view first = word();
    return {first, word()};
}

// The second word of the first line whose first word (without a trailing ":") is `key`, or for
// `reversed` the first word of the first line whose second word is `key`: compose.dir reads
// "FILE: LOCALE", locale.alias "ALIAS: LOCALE". Comments start with "#".
std::string lookUp(std::string_view text, std::string_view key, bool reversed) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        auto [first, second] = firstTwoWords(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (first.empty() || second.empty() || first.front() == '#') continue;
        if (first.back() == ':') first.remove_suffix(1);
        if (reversed ? second == key : first == key) {
            return std::string(reversed ? first : second);
        }
    }
    return {};
}

// A user's own Compose table, which libX11 reads instead of the locale's.
bool userHasOwnTable() {
    if (isSet("XCOMPOSEFILE") || isSet("XLOCALEDIR")) return true;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0' && exists(std::string(home) + "/.XCompose")) return true;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') return exists(std::string(config) + "/XCompose");
    return home != nullptr && *home != '\0' && exists(std::string(home) + "/.config/XCompose");
}

// Whether some key of the keyboard, in some group and level, may begin a Compose sequence; true
// when the keyboard cannot be asked.
bool keyboardMayCompose() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return true;
    int lowest = 0;
    int highest = 0;
    XDisplayKeycodes(display, &lowest, &highest);
    int perKeycode = 0;
    KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(lowest),
                                          highest - lowest + 1, &perKeycode);
    bool may = keysyms == nullptr;
    for (int i = 0; !may && i < (highest - lowest + 1) * perKeycode; ++i)
        may = startsComposeSequence(keysyms[i]);
    if (keysyms != nullptr) XFree(keysyms);
    XCloseDisplay(display);
    return may;
}

} // namespace

bool startsComposeSequence(unsigned long keysym) {
    return (keysym >= XK_dead_grave && keysym <= 0xfeff) // every dead key, and those to come
           || keysym == XK_Multi_key || keysym == XK_Greek_accentdieresis ||
           (keysym >= 0x10017fb && keysym <= 0x10017ff)     // Khmer vowel signs
           || (keysym >= 0x100fef5 && keysym <= 0x100fefb); // Arabic ligatures
}

std::string composeFileOfLocale(std::string_view locale,
                                const std::function<std::string()>& aliases,
                                std::string_view composeDir) {
    std::string file = lookUp(composeDir, locale, true);
    if (file.empty()) {
        const std::string aliased = lookUp(aliases(), locale, false);
        if (!aliased.empty()) file = lookUp(composeDir, aliased, true);
    }
    return file;
}

ComposeTableSkip::ComposeTableSkip() {
    if (userHasOwnTable()) return;
    // The locale SDL's input method is opened in: SDL takes it from the environment for that.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    const char* fromEnvironment = std::setlocale(LC_CTYPE, "");
    const std::string name = fromEnvironment != nullptr ? fromEnvironment : "C";
    std::setlocale(LC_CTYPE, previous.c_str());
    const std::string folder = localeFolder;
    if (composeFileOfLocale(
            name, [&folder] { return readText(folder + "/locale.alias"); },
            readText(folder + "/compose.dir")) != "en_US.UTF-8/Compose") {
        return;
    }
    if (keyboardMayCompose()) return;
    skipped_ = ::setenv("XCOMPOSEFILE", "/dev/null", 1) == 0;
}

void ComposeTableSkip::restore() {
    if (!skipped_) return;
    ::unsetenv("XCOMPOSEFILE");
    skipped_ = false;
}

} // namespace quildot
