#pragma once

#include "platform/terminal/ControlSequence.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quildot::terminal {

// The most of a terminal's sizes that is believed: no screen holds a larger window (an 8K screen
// is 7680 x 4320 pixels) or cell, so a larger answer is taken as this much, and the images made
// from them stay of a size a screen can show.
inline constexpr int largestWindowPixels = 8192; // a side of the text area, or of a sixel image
inline constexpr int largestCellPixels = 512;    // a side of a cell
inline constexpr int largestCellCount = 4096;    // columns, or rows

// What the terminal said about itself in answer to the queries. Counters let a caller see that
// a reply arrived after it asked.
struct TerminalReplies {
    int primaryAttributesSeen = 0;      // DA1 replies, the sentinel after every batch of queries
    std::vector<int> primaryAttributes; // of the latest DA1 reply
    bool kittyGraphics = false;         // the graphics query was answered OK
    int kittyGraphicsErrors = 0;        // error answers to graphics commands after the query
    bool kittyKeyboard = false;         // the keyboard flags query was answered
    std::string version;                // the XTVERSION text, e.g. "tmux 3.3a"
    // The sizes below are capped at the largest above.
    int cellWidth = 0; // pixels of one cell, from CSI 16 t
    int cellHeight = 0;
    int windowWidth = 0; // pixels of the text area, from CSI 14 t
    int windowHeight = 0;
    int colorRegisters = 0; // sixel colour registers, from XTSMGRAPHICS item 1
    int graphicsWidth = 0;  // the largest sixel image, from XTSMGRAPHICS item 2
    int graphicsHeight = 0;
    std::vector<std::pair<int, int>> privateModes; // DECRQM answers: mode, state

    // The terminal class of DA1 (1 for a VT100, 62 and above for a VT220 or later); 0 before
    // the answer.
    [[nodiscard]] int terminalClass() const;
    [[nodiscard]] bool sixel() const;
    // The state of a private mode as the terminal reported it: 1 set, 2 reset, 0 not known.
    [[nodiscard]] int privateMode(int mode) const;
    // The terminal said it knows the mode (DECRQM answered with any state but "not recognised").
    [[nodiscard]] bool recognises(int mode) const;
    // The mode may be set: the terminal knows it, or it answers no mode question at all (then
    // it cannot tell, and terminals ignore modes they do not know).
    [[nodiscard]] bool mayUse(int mode) const;
};

// Reads a reply among the control sequences the terminal sends; false when it is no reply (a
// key, most likely).
bool readReply(TerminalReplies& replies, const ControlSequence& sequence);
// Reads a string the terminal sent: `kind` 'P' (DCS), '_' (APC) or ']' (OSC), and its body.
void readReplyString(TerminalReplies& replies, std::uint8_t kind, std::string_view body);

} // namespace quildot::terminal
