#include "input/Keyboard.h"

#include "runtime/Termination.h"

#include <array>
#include <utility>

namespace quildot {

namespace {

using Group = KeyEvent::Group;

struct ScanRange {
    std::uint8_t first;
    std::uint8_t last;
    Group group;
};

// The extended keys the system knows; every other scan code is discarded.
constexpr std::array<ScanRange, 22> extendedKeys{{
    {59, 68, Group::Function},   // F1...F10
    {133, 134, Group::Function}, // F11, F12
    {135, 140, Group::Function}, // Shift, Ctrl, Alt with F11 and F12
    {16, 25, Group::Function},   // Alt+Q...Alt+P
    {30, 38, Group::Function},   // Alt+A...Alt+L
    {44, 50, Group::Function},   // Alt+Z...Alt+M
    {71, 72, Group::Editing},    // Home, Up
    {75, 75, Group::Editing},    // Left
    {77, 77, Group::Editing},    // Right
    {79, 80, Group::Editing},    // End, Down
    {82, 83, Group::Editing},    // Ins, Del
    {115, 119, Group::Editing},  // Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home
    {3, 3, Group::Other},        // Ctrl+2, the NUL character
    {15, 15, Group::Other},      // Shift+Tab
    {73, 73, Group::Other},      // PgUp
    {81, 81, Group::Other},      // PgDn
    {84, 93, Group::Other},      // Shift+F1...F10
    {94, 103, Group::Other},     // Ctrl+F1...F10
    {104, 113, Group::Other},    // Alt+F1...F10
    {114, 114, Group::Other},    // Ctrl+PrtSc
    {120, 131, Group::Other},    // Alt+1...Alt+0, Alt+-, Alt+=
    {132, 132, Group::Other},    // Ctrl+PgUp
}};

// The KeyString of a key for the command loop; empty for the break key, which gives nothing there.
KeyString keyStringOf(const KeyEvent& event) {
    switch (event.kind) {
    case KeyEvent::Kind::Character: return KeyString(1, static_cast<char>(event.code));
    case KeyEvent::Kind::Extended: return KeyString{'\0', static_cast<char>(event.code)};
    default: return {};
    }
}

} // namespace

std::optional<KeyEvent::Group> extendedKeyGroup(std::uint8_t scanCode) {
    for (const ScanRange& range : extendedKeys) {
        if (scanCode >= range.first && scanCode <= range.last) return range.group;
    }
    return std::nullopt;
}

std::optional<KeyEvent> classifyKeyPair(KeyPair pair) {
    const std::uint8_t c = pair.character;
    const std::uint8_t s = pair.scanCode;
    if (c == 0 && s == 0) return KeyEvent{KeyEvent::Kind::Break, 0, Group::None};
    if (c == 0 || c == 224 || c == 240) {
        if (s == 0) return std::nullopt;
        const auto group = extendedKeyGroup(s);
        if (!group) return std::nullopt;
        return KeyEvent{KeyEvent::Kind::Extended, s, *group};
    }
    if (c == 253) return std::nullopt;
    return KeyEvent{KeyEvent::Kind::Character, c, Group::None};
}

Keyboard::Keyboard(KeyQueue& queue, Console& console)
    : queue_(queue), console_(console), redirected_(!console.stdinIsTerminal()) {}

void Keyboard::endIfRequested() const {
    if (queue_.endRequested() || console_.endRequested()) endProgram();
}

bool Keyboard::keyWaiting() {
    if (taken_) return true;
    const auto pair = queue_.take();
    if (!pair) return false;
    if (tap_ != nullptr) tap_->keyTaken(*pair);
    taken_ = classifyKeyPair(*pair);
    return taken_.has_value();
}

// Inline in its callers: the read of standard input below it is a system call, and every
// return after one costs a mispredicted jump (see PosixConsole::readByte).
[[gnu::always_inline]] inline std::optional<std::uint8_t> Keyboard::readInputByte() {
    // The tap hears of every read that may wait before it waits. How many bytes come without one
    // is asked once for all of them: scripted keys from a file come in millions.
    if (tap_ != nullptr) {
        if (readyBytes_ == 0) readyBytes_ = console_.bytesReady();
        if (readyBytes_ == 0) {
            tap_->beforeWait();
        } else {
            --readyBytes_;
        }
    }
    queue_.awaitStandardInput();
    endIfRequested();
    const auto byte = console_.readByte();
    if (!byte) endIfRequested();
    if (tap_ != nullptr) {
        if (byte) {
            tap_->byteRead(*byte);
        } else {
            tap_->endOfInput();
        }
    }
    return byte;
}

// May sleep: built to wait for the page in the browser.
KeyEvent Keyboard::nextKey() {
    if (redirected_) {
        const auto byte = readInputByte();
        if (!byte) return KeyEvent{KeyEvent::Kind::EndOfInput, 0, Group::None};
        return KeyEvent{KeyEvent::Kind::Character, *byte, Group::None};
    }
    while (!keyWaiting()) {
        endIfRequested();
        if (tap_ != nullptr) tap_->beforeWait();
        queue_.wait();
    }
    const KeyEvent event = *taken_;
    taken_.reset();
    return event;
}

KeyString Keyboard::poll() {
    if (redirected_) {
        const auto byte = readInputByte();
        if (!byte) endProgram();
        return KeyString(1, static_cast<char>(*byte));
    }
    while (keyWaiting()) {
        const KeyEvent event = *taken_;
        taken_.reset();
        KeyString key = keyStringOf(event);
        if (!key.empty()) return key;
    }
    endIfRequested();
    return {};
}

Keyboard::Input Keyboard::pollInput() {
    if (redirected_) { // as poll() does, without its call between the command loop and the read
        const auto byte = readInputByte();
        if (!byte) endProgram();
        return {KeyString(1, static_cast<char>(*byte)), std::nullopt, std::nullopt};
    }
    if (taken_) return {poll(), std::nullopt, std::nullopt};
    while (const auto input = queue_.takeInput()) {
        if (const auto* pointer = std::get_if<PointerEvent>(&*input)) {
            if (tap_ != nullptr) tap_->pointerTaken(*pointer);
            return {{}, *pointer, std::nullopt};
        }
        if (const auto* choice = std::get_if<PanelChoice>(&*input)) {
            if (tap_ != nullptr) tap_->choiceTaken(*choice);
            return {{}, std::nullopt, *choice};
        }
        if (tap_ != nullptr) tap_->keyTaken(std::get<KeyPair>(*input));
        const auto event = classifyKeyPair(std::get<KeyPair>(*input));
        if (!event) continue;
        KeyString key = keyStringOf(*event);
        if (!key.empty()) return {std::move(key), std::nullopt, std::nullopt};
    }
    endIfRequested();
    return {};
}

// May sleep: built to wait for the page in the browser.
KeyString Keyboard::waitChar() {
    if (redirected_) {
        const auto byte = readInputByte();
        if (!byte) endProgram();
        return KeyString(1, static_cast<char>(*byte));
    }
    const KeyEvent event = nextKey();
    return KeyString(1, event.kind == KeyEvent::Kind::Character ? static_cast<char>(event.code)
                                                                : '\0');
}

// May sleep: built to wait for the page in the browser.
void Keyboard::waitForAnyKeyPair() {
    queue_.flush();
    while (!queue_.endRequested()) {
        if (tap_ != nullptr) tap_->beforeWait();
        queue_.wait();
        if (const auto pair = queue_.take()) {
            if (tap_ != nullptr) tap_->keyTaken(*pair);
            return;
        }
    }
}

// May sleep: built to wait for the page in the browser.
void Keyboard::waitForKey() {
    if (redirected_ || taken_) return;
    endIfRequested();
    if (tap_ != nullptr) tap_->beforeWait();
    queue_.wait();
    endIfRequested();
}

void Keyboard::discardTypedAhead() {
    taken_.reset();
    if (!redirected_) queue_.flush();
}

} // namespace quildot
