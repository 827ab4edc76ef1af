#include "platform/terminal/ColorFormChoice.h"

#include <array>
#include <string>

// The terminfo declarations come last: term.h defines short macros (lines, columns) that would
// clash with names above.
#include <curses.h>
#include <term.h>

namespace quildot::terminal {

TerminfoColors lookUpTerminfo(std::string_view term) {
    TerminfoColors found;
    if (term.empty()) return found;
    const std::string name(term);
    int status = 0;
    // With a status to fill, setupterm writes nothing to the terminal or to standard error.
    TERMINAL* previous = cur_term;
    if (setupterm(name.c_str(), -1, &status) != OK || status != 1) {
        set_curterm(previous);
        return found;
    }
    found.found = true;
    found.colors = tigetnum(const_cast<char*>("colors"));
    const int rgb = tigetflag(const_cast<char*>("RGB"));
    const int tc = tigetflag(const_cast<char*>("Tc"));
    found.direct = rgb == 1 || tc == 1 || tigetnum(const_cast<char*>("RGB")) > 0;
    del_curterm(set_curterm(previous));
    return found;
}

ColorForm chooseColorForm(std::string_view colorTerm, std::string_view version,
                          const TerminfoColors& terminfo) {
    if (colorTerm == "truecolor" || colorTerm == "24bit") return ColorForm::Direct;
    // Terminals that say who they are in answer to XTVERSION and draw 24-bit colour, whatever
    // name TERM gives them (tmux keeps 24-bit colour and passes on what its terminal takes).
    constexpr std::array<std::string_view, 9> direct{
        "tmux", "kitty", "WezTerm", "foot", "XTerm", "contour", "ghostty", "iTerm2", "mlterm"};
    for (const std::string_view name : direct) {
        if (version.rfind(name, 0) == 0) return ColorForm::Direct;
    }
    if (!terminfo.found || terminfo.direct || terminfo.colors >= (1 << 24)) {
        return ColorForm::Direct;
    }
    return terminfo.colors >= 256 ? ColorForm::Indexed256 : ColorForm::Basic16;
}

} // namespace quildot::terminal
