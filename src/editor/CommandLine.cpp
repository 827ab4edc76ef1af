/*
 * Turns the arguments into one CommandLine and builds the usage text. The parser reads the
 * arguments once, left to right, and stops at the first it cannot take; the rules between options
 * wait until the last is read, so their order does not matter. The plain switches come from the
 * editorSwitches table, which feeds both parser and usage text, while the options with values are
 * spelled out in each.
 */
#include "editor/CommandLine.h"

#include "editor/OptionTable.h"
#include "recording/Recording.h"

#include <optional>
#include <utility>

namespace quildot {

namespace {

// A speed: 0 (at once), or a decimal number from slowestSpeed to fastestSpeed, as digits with an
// optional fraction. Read digit by digit: the browser's standard library has no floating-point
// from_chars.
std::optional<double> speedOf(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    // Without a point, `point + 1` wraps from npos to 0, so substr alone would make "2" its own
    // fraction and read it as 2.2.
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // An empty part passes `digits`, so emptiness is tested separately: ".5" and "5." are both
    // refused. A second point, a sign or an exponent fails as a non-digit. The limit of nine
    // counts leading zeros too.
    if (whole.empty() || !digits(whole) || !digits(fraction) ||
        (point != std::string_view::npos && fraction.empty()) || whole.size() > 9) {
        return std::nullopt;
    }
    double value = 0;
    for (const char digit : whole)
        value = value * 10 + (digit - '0');
    double scale = 1;
    // `scale` shrinks before it is used: for "2.25" it is 0.1 and adds 0.2, then 0.01 and adds
    // 0.05.
    for (const char digit : fraction)
        value += (digit - '0') * (scale /= 10);
    if (value != 0 && (value < slowestSpeed || value > fastestSpeed)) return std::nullopt;
    return value;
}

const EditorSwitch* switchNamed(std::string_view argument) {
    for (const EditorSwitch& option : editorSwitches) {
        if (argument == option.option) return &option;
    }
    return nullptr;
}

} // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
    CommandLine line;
    // Only noted during the loop: later arguments are still read, so --help followed by an unknown
    // option is a usage error.
    bool help = false;
    bool version = false;
    bool options = true;
    // `speed` starts as 1, so its value alone cannot tell "--speed 1" from no --speed.
    bool speedGiven = false;
    // Returns a copy of `line`, which still holds whatever earlier arguments set.
    const auto refuse = [&line](std::string problem) {
        line.action = CommandLine::Action::UsageError;
        line.problem = std::move(problem);
        return line;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // The options that take a value, as "--option VALUE" or "--option=VALUE".
        std::optional<std::string_view> value;
        std::string_view name = argument;
        for (const std::string_view option : {"--record", "--replay", "--speed"}) {
            if (!options) break;
            if (argument == option) {
                if (i + 1 >= arguments.size()) {
                    return refuse("option '" + std::string(option) + "' needs a value");
                }
                name = option;
                // The next argument is the value whatever it looks like: "--record --undo" names a
                // file "--undo". The increment keeps the outer loop from reading it again.
                value = arguments[++i];
            } else if (argument.starts_with(std::string(option) + "=")) {
                name = option;
                value = argument.substr(option.size() + 1);
            }
        }
        // An empty file name would later read as the option not being given. An empty --speed is
        // left to speedOf, which turns it down.
        if (value && name != "--speed" && value->empty()) {
            return refuse("option '" + std::string(name) + "' needs a file name");
        }
        // After "--" the loop above leaves `value` unset, so an argument spelled "--record" falls
        // through to the FILE branch. When an option is repeated, its last value stays.
        if (name == "--record" && value) {
            line.recordFile = *value;
        } else if (name == "--replay" && value) {
            line.replayFile = *value;
        } else if (name == "--speed" && value) {
            const auto speed = speedOf(*value);
            if (!speed) {
                return refuse("--speed '" + std::string(*value) +
                              "' is not a number from 0.01 to 1000, nor 0 (at once)");
            }
            line.speed = *speed;
            speedGiven = true;
        } else if (!options || !argument.starts_with('-')) {
            // An empty argument has no leading "-" and so lands here; stored, it would look like
            // no FILE at all.
            if (argument.empty()) return refuse("an empty FILE");
            if (!line.file.empty()) return refuse("one FILE only: '" + std::string(argument) + "'");
            line.file = argument;
        } else if (argument == "--") {
            // From here on even another "--" is taken as the FILE.
            options = false;
        } else if (const EditorSwitch* given = switchNamed(argument)) {
            // `->` binds tighter than `.*`: the table entry names the member of CommandLine to
            // set.
            line.*given->given = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else {
            // A lone "-" ends up here too, unless it follows "--".
            return refuse("unknown option '" + std::string(argument) + "'");
        }
    }
    // Skipped for --help and --version, so "--help --speed 2" still shows the usage.
    if (!help && !version) {
        if (!line.recordFile.empty() && !line.replayFile.empty()) {
            return refuse("--record and --replay cannot be given together");
        }
        if (speedGiven && line.replayFile.empty()) return refuse("--speed is for --replay");
    }
    if (help) {
        line.action = CommandLine::Action::Help;
    } else if (version) {
        line.action = CommandLine::Action::Version;
    }
    return line;
}

std::string usageText() {
    std::string switches;
    for (const EditorSwitch& option : editorSwitches) {
        switches += " [";
        switches += option.option;
        switches += "]";
    }
    std::string text = "Usage: quildot" + switches + " [FILE]\n";
    text += "       quildot" + switches + " --record REC [FILE]\n";
    text += "       quildot" + switches + " --replay REC [--speed N] [FILE]\n";
    text += "       quildot --help | --version\n"
            "\n"
            "A keyboard-driven editor for small pixel pictures: 1 x 1 to 30 x 30 cells, each one\n"
            "colour of a 256-colour palette. The picture is shown in a window when a window\n"
            "system answers, else in the terminal. When standard input is not a terminal its\n"
            "bytes are the keys; when standard output is not one, the texts go to it.\n"
            "\n";
    // Nothing is put between the entries, so each help text has to bring its own indent and line
    // break.
    for (const EditorSwitch& option : editorSwitches)
        text += option.help;
    return text +
           "  FILE       a picture file: the editor starts in its folder (where S then saves)\n"
           "             and loads it after the title key, as L with its name would; a name\n"
           "             that L cannot take, or no such file, ends it at once with status 2\n"
           "  --record REC  every key the editor takes goes into REC with its time, as the\n"
           "             session goes (text, described in quildot(1)); an existing REC is\n"
           "             replaced only when it is a recording itself\n"
           "  --replay REC  the keys come from the recording REC at their recorded pace, in\n"
           "             whatever display opens; the break key stops it. It writes only\n"
           "             into the working folder, and starts with the picture the recorded\n"
           "             session started with, found there by its name\n"
           "  --speed N  the replay N times as fast (2, 0.5, ...: 0.01 to 1000); 0: at once\n"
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
