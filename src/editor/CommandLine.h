#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quildot {

// What the command line asks of the editor. Without arguments the editor runs as it always
// does; the options only add to that.
struct CommandLine {
    enum class Action {
        Edit,       // run the editor
        Help,       // write the usage to standard output and end with status 0
        Version,    // write the version to standard output and end with status 0
        UsageError, // write `problem` and the usage to standard error and end with status 2
    };
    Action action = Action::Edit;
    // --desktop: the window is the console, whatever standard input and output are.
    bool desktop = false;
    // FILE: the picture to load after the title key, as L with its name would; empty for none.
    std::string file;
    // --record FILE: every key the editor takes goes into FILE as the session goes.
    std::string recordFile;
    // --replay FILE: the keys come from the recording FILE instead, at `speed` times the recorded
    // pace (--speed N; 0: at once).
    std::string replayFile;
    double speed = 1;
    // --pointer: the pointer paints and picks colours, where the display has one.
    bool pointer = false;
    // --undo: Ctrl+Z undoes and Ctrl+Y redoes every change to the picture.
    bool undo = false;
    std::string problem;
};

// Reads the arguments after the program's name. --help wins over --version, and both over
// running; one argument that is not an option is the FILE ("--" ends the options, for a FILE
// whose name starts with "-"); anything else is a usage error, named in `problem`.
CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// The usage text, ending with a line break.
std::string usageText();

} // namespace quildot
