#include "editor/CommandLine.h"

namespace quildot {

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
    CommandLine line;
    bool help = false;
    bool version = false;
    bool options = true;
    for (const std::string_view argument : arguments) {
        if (!options || !argument.starts_with('-')) {
            if (!line.file.empty() || argument.empty()) {
                line.action = CommandLine::Action::UsageError;
                line.problem = argument.empty() ? "an empty FILE"
                                                : "one FILE only: '" + std::string(argument) + "'";
                return line;
            }
            line.file = argument;
        } else if (argument == "--") {
            options = false;
        } else if (argument == "--desktop") {
            line.desktop = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else {
            line.action = CommandLine::Action::UsageError;
            line.problem = "unknown option '" + std::string(argument) + "'";
            return line;
        }
    }
    if (help) {
        line.action = CommandLine::Action::Help;
    } else if (version) {
        line.action = CommandLine::Action::Version;
    }
    return line;
}

std::string usageText() {
    return "Usage: quildot [--desktop] [FILE]\n"
           "       quildot --help | --version\n"
           "\n"
           "A keyboard-driven editor for small pixel pictures: 1 x 1 to 30 x 30 cells, each one\n"
           "colour of a 256-colour palette. The picture is shown in a window when a window\n"
           "system answers, else in the terminal. When standard input is not a terminal its\n"
           "bytes are the keys; when standard output is not one, the texts go to it.\n"
           "\n"
           "  --desktop  the window is the console, as for a start from the desktop menu: the\n"
           "             keys come from the window only and every text is drawn in it, whatever\n"
           "             standard input and output are; without a window system, status 1\n"
           "  FILE       a picture file: the editor starts in its folder (where S then saves)\n"
           "             and loads it after the title key, as L with its name would; a name\n"
           "             that L cannot take, or no such file, ends it at once with status 2\n"
           "  --help     this text\n"
           "  --version  the version\n"
           "\n"
           "Keys: the arrows (or H K M P) move, Enter switches draw mode, C colour, G grid size,\n"
           "N new, S save, L load, Q quit. Pictures are saved in the working folder.\n"
           "\n"
           "A picture with changes no Save has written is kept before it is thrown away (Q, N,\n"
           "G, L, a closed window, the end of a script, an error or a signal), in\n"
           "$XDG_STATE_HOME/quildot/kept/ (by default ~/.local/state/quildot/kept/).\n"
           "QUILDOT_KEEP=0 switches the kept copies off. More in quildot(1).\n";
}

} // namespace quildot
