#pragma once

#include "platform/KeyQueue.h"
#include "platform/terminal/ControlSequence.h"
#include "platform/terminal/TerminalReplies.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quildot::terminal {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// Turns the bytes a terminal sends into PC key pairs, and its answers into TerminalReplies.
//
// It never waits: bytes that may start a longer sequence (a lone ESC, half a UTF-8 character)
// are held until more bytes come or their wait is over; then expire() settles them (a lone ESC
// is the Esc key). Every terminal form of a key gives the pair the PC keyboard service would
// report for it; which of them the program uses is the Keyboard's business.
class KeyDecoder {
public:
    // A mouse report in SGR form (mode 1006): a press, a move with the button held or a release
    // of the primary (left), middle or secondary (right) button, at a cell or, in mode 1016, a
    // pixel of the terminal, counted from 0, and whether Shift was held. Other buttons and the
    // wheel give none.
    struct MouseReport {
        PointerEvent::Action action;
        PointerEvent::Button button;
        int x;
        int y;
        bool shift = false;
        friend bool operator==(const MouseReport&, const MouseReport&) = default;
    };
    using Event = std::variant<KeyPair, MouseReport>;

    static constexpr std::chrono::milliseconds escapeWait{50};

    // Decodes `bytes`, which arrived at `now`.
    void feed(std::span<const std::uint8_t> bytes, TimePoint now);
    // Settles a held partial sequence whose wait ended at or before `now`.
    void expire(TimePoint now);
    // When the held partial sequence must be settled; nullopt when nothing is held.
    [[nodiscard]] std::optional<TimePoint> deadline() const;

    // The oldest decoded key pair, taken out; the mouse reports before it are dropped.
    std::optional<KeyPair> next();
    // The oldest key pair or mouse report, taken out.
    std::optional<Event> nextEvent();
    // A key pair or a mouse report is waiting.
    [[nodiscard]] bool hasKey() const { return !keys_.empty(); }

    [[nodiscard]] const TerminalReplies& replies() const { return replies_; }

private:
    enum class Step : std::uint8_t { Done, NeedMore };

    void decode(bool force);
    Step decodeOne(std::size_t& pos, bool force);
    Step decodePaste(std::size_t& pos, bool force);
    Step decodeEscape(std::size_t& pos, bool force, bool alt);
    Step decodeCsi(std::size_t& pos, std::size_t start, bool force, bool alt);
    Step decodeSs3(std::size_t& pos, std::size_t start, bool force, bool alt);
    Step decodeString(std::size_t& pos, std::size_t start, bool force, std::uint8_t kind);
    Step decodeUtf8(std::size_t& pos, bool force, bool paste);
    void csiSequence(std::string_view body, std::uint8_t final, bool alt);
    void stringSequence(std::uint8_t kind, std::string_view body);
    void push(KeyPair pair);
    void mouseReport(const ControlSequence& sequence);

    std::string input_;
    TimePoint heldSince_{};
    bool inPaste_ = false;
    bool pasteAfterCr_ = false;
    std::deque<Event> keys_;
    TerminalReplies replies_;
};

// The code page 437 code of a Unicode character typed on the terminal; nullopt for none.
std::optional<std::uint8_t> cp437FromUnicode(char32_t character);

} // namespace quildot::terminal
