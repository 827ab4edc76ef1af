#pragma once

#include "editor/CommandLine.h"
#include "editor/Editor.h"
#include "recording/Recording.h"

#include <array>
#include <string_view>

namespace quildot {

// The switches of the command line, one entry each: the name it is given by, what it sets in the
// CommandLine, its name in a recording's header (empty: a recording does not hold it) with what
// it turns on in the editor's options, and its lines of --help. The parser, the usage, --help and
// the recordings' options all read them here.
struct EditorSwitch {
    std::string_view option;
    bool CommandLine::*given;
    std::string_view recorded;
    bool EditorOptions::*turnsOn;
    std::string_view help;
};

inline constexpr std::array<EditorSwitch, 3> editorSwitches{{
    {"--desktop",
     &CommandLine::desktop,
     {},
     nullptr,
     "  --desktop  the window is the console, as for a start from the desktop menu: the\n"
     "             keys come from the window only and every text is drawn in it, whatever\n"
     "             standard input and output are; without a window system, status 1;\n"
     "             the window's title names the picture's file (* while unsaved) and\n"
     "             shows the size, colour, cursor and draw mode, as with --pointer\n"
     "             or a FILE\n"},
    {"--pointer", &CommandLine::pointer, recordedOptionNames[0], &EditorOptions::pointer,
     "  --pointer  the pointer draws (in the window, and in a terminal that reports the\n"
     "             mouse): the primary button paints the cell it presses and every cell\n"
     "             a drag crosses with the current colour, draw mode on or off; the\n"
     "             secondary button makes the cell's colour the current colour\n"},
    {"--undo", &CommandLine::undo, recordedOptionNames[1], &EditorOptions::undo,
     "  --undo     Ctrl+Z undoes the last change (a cell painted, a stroke, a colour\n"
     "             picked, N, G, L), at least 10,000 back; Ctrl+Y (in the window also\n"
     "             Ctrl+Shift+Z) redoes it\n"},
}};

} // namespace quildot
