#include "runtime/FileName.h"

#include "platform/CodePage437.h"
#include "runtime/RuntimeError.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quildot {

namespace {

constexpr std::string_view forbiddenCharacters = "\"+,:;<=>[]|";
constexpr std::size_t maxNameLength = 8;
constexpr std::size_t maxExtensionLength = 3;

struct DeviceName {
    std::string_view name;
    ErrorCode code;
};

// The devices of this program. None can be opened here: the keyboard and the console cannot
// hold records, and the screen, printers, serial ports and pipe do not exist.
constexpr std::array<DeviceName, 9> deviceNames{{
    {"KYBD", ErrorCode::BadFileMode},
    {"CONS", ErrorCode::BadFileMode},
    {"SCRN", ErrorCode::DeviceUnavailable},
    {"LPT1", ErrorCode::DeviceUnavailable},
    {"LPT2", ErrorCode::DeviceUnavailable},
    {"LPT3", ErrorCode::DeviceUnavailable},
    {"COM1", ErrorCode::DeviceUnavailable},
    {"COM2", ErrorCode::DeviceUnavailable},
    {"PIPE", ErrorCode::DeviceUnavailable},
}};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

void checkDeviceName(std::string_view typed, const CallSite& where) {
    if (typed.size() < 5 || typed[4] != ':') return;
    for (const DeviceName& device : deviceNames) {
        if (std::equal(device.name.begin(), device.name.end(), typed.begin(),
                       [](char known, char c) { return known == upper(c); })) {
            throw RuntimeError{device.code, where};
        }
    }
}

struct Component {
    char separator; // the one before it, as typed; '\\' for the working directory's own
    std::string text;
    bool typed = true; // false for the working directory's own, already in the system's spelling
};

// A typed component as the system names it: the code page 437 characters 127 to 255 become their
// UTF-8 form, so that "CAF\x82" (CAFé as typed in the window) is "CAFé" on disk, and 127 is the
// house it shows rather than a DEL in the name.
void appendSystemSpelling(std::string& path, const Component& component) {
    if (!component.typed) {
        path += component.text;
        return;
    }
    for (const char c : component.text)
        appendCodePage437AsUtf8(path, static_cast<std::uint8_t>(c));
}

// The canonical name as it grows character by character, with its length checked at every step.
class PathBuilder {
public:
    PathBuilder(char drive, const CallSite& where) : drive_(drive), where_(where) {}

    void addSystemDirectory(std::string_view directory) {
        std::size_t start = 0;
        while (start < directory.size()) {
            std::size_t end = directory.find('/', start);
            if (end == std::string_view::npos) end = directory.size();
            if (end > start) {
                components_.push_back(
                    {'\\', std::string(directory.substr(start, end - start)), false});
                grow(1 + end - start);
            }
            start = end + 1;
        }
        // The "\" after the directory (the root's only one).
        pending_ = '\\';
        grow(1);
    }

    void add(char c) {
        // Compared as a byte: the characters 128 to 255 are letters and symbols, not controls.
        if (static_cast<unsigned char>(c) < 32 ||
            forbiddenCharacters.find(c) != std::string_view::npos || c == '*' || c == '?') {
            fail();
        }
        if (isSeparator(c)) {
            endComponent();
            if (pending_ == 0) { // a run of separators is one
                pending_ = c;
                grow(1);
            }
            return;
        }
        c = upper(c);
        if (current_.empty() ? c == '.' : current_.front() == '.') {
            // Only "." and ".." may start with a dot.
            if (c != '.' || current_.size() == 2) fail();
            append(c);
            return;
        }
        if (c == '.') {
            if (hasDot_) fail();
            hasDot_ = true;
            append(c);
        } else if (!hasDot_ && nameLength_ < maxNameLength) {
            ++nameLength_;
            append(c);
        } else if (!hasDot_) {
            hasDot_ = true; // the ninth name character begins the extension
            append('.');
            ++extensionLength_;
            append(c);
        } else if (extensionLength_ < maxExtensionLength) {
            ++extensionLength_;
            append(c);
        }
    }

    // The typed components are looked up one after the other in the directory the components
    // before them name, so that an existing file or directory is found whatever the case of its
    // letters: its exact (upper-case) spelling first, else the one spelling that differs from it
    // only in case. Two or more such spellings and no exact one leave the name without a single
    // file it names: 64. A component that exists in no spelling keeps its own, and so does every
    // component after it: a new file is made in capitals, a missing directory is the open's
    // "Path not found".
    FileName finish(bool driveExists, FileServices& services) {
        endComponent();
        FileName result;
        result.driveExists = driveExists;
        result.canonical = {drive_, ':'};
        bool lookingUp = driveExists;
        for (const Component& component : components_) {
            result.canonical += component.separator;
            result.canonical += component.text;
            std::string spelling;
            appendSystemSpelling(spelling, component);
            if (component.typed && lookingUp) {
                const std::vector<std::string> found = services.spellingsIgnoringCase(
                    result.posixPath.empty() ? std::string("/") : result.posixPath, spelling);
                if (found.size() > 1) fail();
                if (found.empty()) {
                    lookingUp = false;
                } else {
                    spelling = found.front();
                }
            }
            result.posixPath += '/';
            result.posixPath += spelling;
        }
        if (pending_ != 0) {
            result.canonical += pending_;
            result.posixPath += '/';
        }
        return result;
    }

private:
    [[noreturn]] void fail() const { throw RuntimeError{ErrorCode::BadFileName, where_}; }

    void grow(std::size_t count) {
        length_ += count;
        if (length_ > maxPathLength) fail();
    }

    void append(char c) {
        current_ += c;
        grow(1);
    }

    void endComponent() {
        if (current_.empty()) return;
        if (current_ == "." || current_ == "..") {
            length_ -= current_.size();
            if (current_ == "..") {
                if (components_.empty()) fail(); // above the root
                length_ -= 1 + components_.back().text.size();
                components_.pop_back();
            }
            // The separator before a dropped component stays pending for the next one.
        } else {
            if (current_.back() == '.') { // "A." names the file A
                current_.pop_back();
                --length_;
            }
            components_.push_back({pending_, current_, true});
            pending_ = 0;
        }
        current_.clear();
        hasDot_ = false;
        nameLength_ = 0;
        extensionLength_ = 0;
    }

    char drive_;
    CallSite where_;
    std::vector<Component> components_;
    char pending_ = 0; // a separator typed after the last component, not yet followed by a name
    std::string current_;
    bool hasDot_ = false;
    std::size_t nameLength_ = 0;
    std::size_t extensionLength_ = 0;
    std::size_t length_ = 2; // "C:"
};

} // namespace

FileName canonicalFileName(std::string_view typed, FileServices& services, const CallSite& where) {
    checkDeviceName(typed, where);

    char drive = 'C';
    std::string_view rest = typed;
    if (typed.size() >= 2 && typed[1] == ':') {
        drive = upper(typed[0]);
        rest.remove_prefix(2);
    }
    const bool fromRoot = !rest.empty() && isSeparator(rest.front());
    const bool driveExists = drive == 'C';

    PathBuilder path(drive, where);
    if (!fromRoot) {
        // A drive that does not exist has no working directory to ask for.
        if (!driveExists) throw RuntimeError{ErrorCode::DeviceUnavailable, where};
        path.addSystemDirectory(services.currentDirectory(where));
    }
    for (const char c : rest)
        path.add(c);
    return path.finish(driveExists, services);
}

} // namespace quildot
