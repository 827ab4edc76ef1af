#pragma once

#include "platform/PanelChoice.h"
#include "platform/PointerEvent.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <variant>

namespace quildot {

// A key press as the enhanced PC keyboard service reports it: character code and scan code.
struct KeyPair {
    std::uint8_t character;
    std::uint8_t scanCode;

    friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

// What the queue holds: key pairs and, once reportPointer() was called, pointer events and the
// choices of the display's own panel, in the order they happened.
using InputEvent = std::variant<KeyPair, PointerEvent, PanelChoice>;

// The platform's keyboard queue: key pairs in the order they were typed, and pointer events
// among them where the display has a pointer and the editor asked for it.
class KeyQueue {
public:
    virtual ~KeyQueue() = default;

    // Called at most once, before Screen::open, when the editor draws with the pointer. From then
    // on a display with a pointer queues PointerEvents among the key pairs; a display without one
    // ignores the call. Without it no pointer event is ever queued, and the display takes nothing
    // of the pointer over (a terminal's mouse reports stay off).
    virtual void reportPointer() {}

    // Called at most once, before Screen::open, when the editor undoes with Ctrl+Z and redoes
    // with Ctrl+Y (--undo). From then on a display that tells Ctrl+Shift+Z from Ctrl+Z (the
    // keyboard service gives both the same pair) types Ctrl+Y's pair for it, the other common
    // redo key. Without the call the pairs stay as the service gives them.
    virtual void redoWithCtrlShiftZ() {}

    // Never waits. Answers the window system (or terminal) first, then takes the oldest key pair;
    // nullopt when none is waiting. Pointer events and panel choices queued before that key pair
    // are dropped: the title, the questions and the end's wait for a key take their keys here and
    // leave the pointer and the panel alone.
    virtual std::optional<KeyPair> take() = 0;

    // Never waits. As take(), but a pointer event or a panel choice that comes before the next
    // key pair is taken and handed out as itself. The command loop reads here when the editor draws
    // with the pointer. A queue without pointer events needs no more than take().
    virtual std::optional<InputEvent> takeInput() {
        if (const auto pair = take()) return InputEvent{*pair};
        return std::nullopt;
    }

    // Blocks until a key pair or a pointer event is waiting, or an end was requested. Changed
    // pixels are on the display before it sleeps. Costs no CPU while it waits.
    virtual void wait() = 0;

    // As wait(), but returns at `deadline` at the latest, with nothing waiting then. A replay
    // paces its keys with it while the display stays looked after. Displays that can wait for
    // their events with a timeout do so; this fallback only sleeps until the deadline. The
    // browser's build, which never replays, has none: its clock would bring the C library's
    // error texts into the download.
#ifdef __EMSCRIPTEN__
    virtual void waitUntil(std::chrono::steady_clock::time_point deadline) = 0;
#else
    virtual void waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::this_thread::sleep_until(deadline);
    }
#endif

    // Discards every key pair and pointer event waiting.
    virtual void flush() = 0;

    // Called before every byte of redirected standard input is read, while the keys come from
    // there: keeps the display shown and answers the window system; returns at once when a byte
    // (or the end of input) can be read without waiting, and otherwise blocks until one can or an
    // end was requested. What is typed into the display meanwhile is not read.
    virtual void awaitStandardInput() = 0;

    // True once the user or the system asked the program to end (the window's close button, a
    // terminating signal). The Keyboard then ends the program normally.
    [[nodiscard]] virtual bool endRequested() const = 0;
};

} // namespace quildot
