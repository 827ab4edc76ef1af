#include "platform/terminal/ColorFormChoice.h"

#include "platform/posix/SharedLibrary.h"

#include <array>
#include <string>

// The terminfo declarations come last: term.h defines short macros (lines, columns) that would
// clash with names above.
#include <curses.h>
#include <term.h>

namespace quildot::terminal {

namespace {

// The terminfo library, opened when the terminal view first looks a terminal up. Without it no
// terminal is found.
struct TerminfoLibrary {
    static_assert(NCURSES_VERSION_MAJOR == 6, "libtinfo.so.6 is the library of ncurses 6");
    posix::SharedLibrary library{"libtinfo.so.6"};
    decltype(&::setupterm) setUp = library.function<decltype(::setupterm)>("setupterm");
    decltype(&::tigetnum) number = library.function<decltype(::tigetnum)>("tigetnum");
    decltype(&::tigetflag) flag = library.function<decltype(::tigetflag)>("tigetflag");
    decltype(&::set_curterm) makeCurrent = library.function<decltype(::set_curterm)>("set_curterm");
    decltype(&::del_curterm) release = library.function<decltype(::del_curterm)>("del_curterm");

    [[nodiscard]] bool complete() const {
        return setUp != nullptr && number != nullptr && flag != nullptr && makeCurrent != nullptr &&
               release != nullptr;
    }
};

} // namespace

TerminfoColors lookUpTerminfo(std::string_view term) {
    TerminfoColors found;
    if (term.empty()) return found;
    static const TerminfoLibrary terminfo;
    if (!terminfo.complete()) return found;
    const std::string name(term);
    int status = 0;
    // With a status to fill, setupterm writes nothing to the terminal or to standard error. The
    // description it makes is ours alone: whatever was current before is current again after.
    TERMINAL* previous = terminfo.makeCurrent(nullptr);
    if (terminfo.setUp(name.c_str(), -1, &status) != OK || status != 1) {
        terminfo.makeCurrent(previous);
        return found;
    }
    found.found = true;
    found.colors = terminfo.number(const_cast<char*>("colors"));
    const int rgb = terminfo.flag(const_cast<char*>("RGB"));
    const int tc = terminfo.flag(const_cast<char*>("Tc"));
    found.direct = rgb == 1 || tc == 1 || terminfo.number(const_cast<char*>("RGB")) > 0;
    terminfo.release(terminfo.makeCurrent(previous));
    return found;
}

ColorForm chooseColorForm(std::string_view colorTerm, std::string_view version,
                          const std::function<TerminfoColors()>& terminfo) {
    if (colorTerm == "truecolor" || colorTerm == "24bit") return ColorForm::Direct;
    // Terminals that say who they are in answer to XTVERSION and draw 24-bit colour, whatever
    // name TERM gives them (tmux keeps 24-bit colour and passes on what its terminal takes).
    constexpr std::array<std::string_view, 9> direct{
        "tmux", "kitty", "WezTerm", "foot", "XTerm", "contour", "ghostty", "iTerm2", "mlterm"};
    for (const std::string_view name : direct) {
        if (version.rfind(name, 0) == 0) return ColorForm::Direct;
    }
    const TerminfoColors described = terminfo();
    if (!described.found || described.direct || described.colors >= (1 << 24)) {
        return ColorForm::Direct;
    }
    return described.colors >= 256 ? ColorForm::Indexed256 : ColorForm::Basic16;
}

} // namespace quildot::terminal
