#pragma once

#include "platform/terminal/ColorTable.h"

#include <functional>
#include <string_view>

namespace quildot::terminal {

// What the terminal's description in the terminfo database says of its colours.
struct TerminfoColors {
    bool found = false;  // the database has the terminal
    int colors = -1;     // the `colors` number; -1 without one
    bool direct = false; // the RGB or Tc flag: 24-bit colour
};

// Looks `term` up in the terminfo database; nothing found for an empty or unknown name.
[[nodiscard]] TerminfoColors lookUpTerminfo(std::string_view term);

// The colour form for a terminal: 24-bit where COLORTERM says so (truecolor, 24bit), where the
// terminal names itself (its XTVERSION answer) as one that takes 24-bit colour, or where terminfo
// says so; else 256 colours where terminfo counts that many, else the sixteen basic colours. A
// terminal the database does not know keeps 24-bit colour, which current terminals take.
// `terminfo` gives the terminal's description; it is called only when COLORTERM and the name
// leave the form open, so that most terminals never load the database.
[[nodiscard]] ColorForm chooseColorForm(std::string_view colorTerm, std::string_view version,
                                        const std::function<TerminfoColors()>& terminfo);

} // namespace quildot::terminal
