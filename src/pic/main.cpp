// quildot-pic: pictures in and out of the editor's picture files.
#include "pic/Commands.h"
#include "pic/Completion.h"
#include "pic/KeptCommands.h"
#include "pic/Printable.h"
#include "pic/TemporaryFiles.h"
#include "pic/Thumbnail.h"
#include "pic/Timelapse.h"
#include "quildot/Version.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace quildot::pic;

// A range whose limits the option's own text gives; CLI11 still names them in its error. Its
// name tells the completions that a number is wanted, which they cannot offer.
CLI::Range range(int lowest, int highest) {
    // Both limits are accepted values: range(1, 64) takes 1 and 64 and refuses 0 and 65. The empty
    // description keeps CLI11 from adding the limits to the option's type in the help, where the
    // option's own text already states them.
    CLI::Range check(lowest, highest);
    check.description("");
    // valueOf compares a check's name with exactly this word. With another word here, the options
    // that use this range would be completed with file names.
    check.name("number");
    return check;
}

// How long a GIF frame shows, in milliseconds: from 20, since browsers and players show a frame
// of less for 100 ms, up to the longest a frame's 16-bit hundredths hold.
CLI::Validator frameTime() {
    // CLI11 takes an empty result as accepted and other text as the error to show. The value
    // itself is left as typed, and CLI11 converts it to the option's own type afterwards.
    return {[](std::string& value) -> std::string {
                int ms = 0;
                // from_chars takes neither a leading space nor a plus sign, and it stops at the
                // first character that is no digit. For "100ms" it reads 100 and stops at the m,
                // so the end must also be the end of the text. A number too large for an int comes
                // back as an error and is refused the same way.
                const auto [end, error] =
                    std::from_chars(value.data(), value.data() + value.size(), ms);
                if (error != std::errc() || end != value.data() + value.size()) {
                    return "not a number of milliseconds: " + value;
                }
                // A minus sign is read as part of the number, so "-5" passes the test above and is
                // refused here as too short.
                if (ms < shortestFrameMs) {
                    return value + " ms is under the " + std::to_string(shortestFrameMs) +
                           " ms a frame shows at the least: browsers and players show a shorter "
                           "one for 100 ms";
                }
                // The limit is 65535 hundredths of a second, and 65535 x 10 ms are 655350 ms.
                if (ms > 655350) return value + " ms is over the 655350 ms a GIF frame can show";
                return {};
            },
            "", "number"};
}

// The words of a command, from the program down: "kept restore".
std::string pathOf(const CLI::App* command) {
    // Words are put in front while climbing from the command to its parents: "restore" first, then
    // "kept restore". The program has no parent, so the loop ends there without its name, and the
    // path of the program itself, or of nullptr, is empty. Callers use that empty path to
    // recognise the program.
    std::string path;
    for (; command != nullptr && command->get_parent() != nullptr; command = command->get_parent())
        path = command->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

// CLI11's own message, in the form of every other error of the program; the command that was
// being read names it (nothing more for the program itself).
int usageError(const CLI::App* command, const std::string& message, bool pointToHelp = true) {
    // pointToHelp is false for a message that needs no pointer to the help or already ends with
    // one. The pointer names the full path, for example "see quildot-pic kept restore --help".
    const std::string path = pathOf(command);
    const std::string see =
        pointToHelp ? " (see quildot-pic " + (path.empty() ? "" : path + " ") + "--help)" : "";
    if (path.empty()) {
        const std::string line = "quildot-pic: " + printable(message) + printable(see) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    } else {
        reportError(path, message + see);
    }
    // Returned from here so that main can report a usage error and leave in one statement.
    return statusFailed;
}

std::vector<CLI::App*> commandsOf(CLI::App& app) {
    // Called without a filter, CLI11 would return just the commands that the parse has reached.
    // The filter that accepts everything gives the declared ones in the order of their
    // declaration, so this also works before the parse.
    std::vector<CLI::App*> commands = app.get_subcommands([](CLI::App*) { return true; });
    // CLI11 leaves a command with an empty group name out of its help. Dropping it here keeps it
    // out of the suggestions, the completions and deepestParsed as well.
    std::erase_if(commands, [](const CLI::App* c) { return c->get_group().empty(); });
    return commands;
}

// The number of letters to insert, delete or replace to turn a into b, with one row of the usual
// table kept. After round i, row[j] is the distance from the first i letters of a to the first j
// letters of b. "exprt" to "export" gives 1, for the missing o. Capitals count as different
// letters.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    // From no letters at all, the first j letters of b take j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The value up and to the left is needed after row[j - 1] has been overwritten, so it is
        // carried in a variable of its own from column to column.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of three steps: delete a letter of a, insert one of b, or put one in
            // place of the other, which costs nothing when they are equal. At this point row[j] is
            // still the previous round's value and row[j - 1] already this round's.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A word where a command was expected that names none is named, with the nearest command when
// one is close: CLI11 would only say that an argument was not expected, or that a command is
// missing. Returns the command that was being read, or nullptr when the words are no such case.
CLI::App* mistypedCommand(CLI::App& app, int argc, char** argv, std::string& message) {
    // Follows the words down the command tree before CLI11 parses them. For "kept restor", the
    // first word moves `at` to kept, and the second is compared with the commands of kept alone,
    // where restore is one letter away.
    CLI::App* at = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // After an option, the next word may be its value, which cannot be told from a command
        // here. The walk gives up and leaves the rest to CLI11.
        if (word.empty() || word[0] == '-') return nullptr;
        const std::vector<CLI::App*> commands = commandsOf(*at);
        // A command without commands of its own has been reached, so the words that follow are its
        // arguments. Without this return, the file name in "info FILE" would be reported as a
        // mistyped command.
        if (commands.empty()) return nullptr;
        const auto named = std::find_if(commands.begin(), commands.end(),
                                        [&](const CLI::App* c) { return c->get_name() == word; });
        if (named != commands.end()) {
            at = *named;
            continue;
        }
        // Where a command takes arguments besides its commands, an unknown word may well be an
        // argument, so it is not called a mistake.
        if (!at->get_options([](CLI::Option* o) { return o->get_positional(); }).empty()) {
            return nullptr;
        }
        const std::string path = pathOf(at);
        message = "'" + word + "' is not a command";
        const CLI::App* nearest = nullptr;
        std::size_t best = 3; // at most two letters wrong, and fewer than half of them
        for (const CLI::App* c : commands) {
            const std::size_t distance = editDistance(word, c->get_name());
            // The length is that of the command's name, not of the typed word. "opn" is 1 from
            // "open", and 2 x 1 < 4 accepts it; a distance of 2 needs a name of at least five
            // letters, since 2 x 2 < 4 fails. On a tie the command declared first stays, because a
            // later one must be strictly nearer.
            if (distance < best && 2 * distance < c->get_name().size()) {
                best = distance;
                nearest = c;
            }
        }
        // A suggestion ends the message. Without one, the message lists the commands possible at
        // this level and points to the help itself, which is why main asks usageError for no
        // second pointer.
        if (nearest != nullptr) {
            message += "; did you mean " + nearest->get_name() + "?";
        } else {
            std::string names;
            for (const CLI::App* c : commands)
                names += (names.empty() ? "" : ", ") + c->get_name();
            message +=
                " (" + names + "; see quildot-pic " + (path.empty() ? "" : path + " ") + "--help)";
        }
        // The command whose list the word was looked up in, so that the error is reported under
        // its path; for the first word this is the program itself.
        return at;
    }
    // Every word named a command, or there were no words. "kept" alone ends here and is valid.
    return nullptr;
}

// What the words of an option or argument are, from its checks.
CompletionCommand::Value valueOf(CLI::Option& option, std::vector<std::string>& choices) {
    // CLI11 gives no count of an option's checks: get_validator throws OptionNotFound for an index
    // past the last one, and that ends the loop. The first check that tells a kind decides.
    for (int i = 0;; ++i) {
        CLI::Validator* check = nullptr;
        try {
            check = option.get_validator(i);
        } catch (const CLI::OptionNotFound&) {
            break;
        }
        if (check->get_name() == "number") return CompletionCommand::Value::Number;
        // CLI::IsMember describes itself as its set in braces, such as "{png,ppm,pam,gif}", and
        // the choices are read back from that text. A choice that contained a comma would be split
        // in two.
        const std::string set = check->get_description();
        if (set.size() > 2 && set.front() == '{' && set.back() == '}') {
            std::size_t start = 1;
            for (std::size_t comma; (comma = set.find(',', start)) != std::string::npos;
                 start = comma + 1) {
                choices.push_back(set.substr(start, comma - start));
            }
            // The last choice has no comma after it, and the closing brace must stay out. For
            // "{png,ppm,pam,gif}" the size is 17 and start is 13, so 17 - 1 - 13 = 3 letters are
            // taken: "gif".
            choices.push_back(set.substr(start, set.size() - 1 - start));
            return CompletionCommand::Value::Choices;
        }
    }
    // Without a telling check the words are taken for file names. Flags end here too, but
    // completionTable marks them as taking no value.
    return CompletionCommand::Value::Files;
}

// The program's option tables as the completions see them.
CompletionCommand completionTable(CLI::App& app) {
    // Calls itself for each command below, so the table has the shape of the command tree. It
    // reads the declarations, not the parsed values, and can be made from the app at any time
    // after they are complete.
    CompletionCommand command;
    command.name = app.get_name();
    command.description = app.get_description();
    // The filter accepts every option, so CLI11's own --help is in the table beside the declared
    // ones.
    for (CLI::Option* option : app.get_options([](CLI::Option*) { return true; })) {
        // All arguments of a command share one entry: the kind is that of the last one declared,
        // while the choices add up. The two arguments of thumbnail are both files, so nothing is
        // lost there.
        if (option->get_positional()) {
            command.takesArguments = true;
            command.arguments = valueOf(*option, command.argumentChoices);
            continue;
        }
        CompletionCommand::Option entry;
        for (const std::string& name : option->get_snames())
            entry.names.push_back("-" + name);
        for (const std::string& name : option->get_lnames())
            entry.names.push_back("--" + name);
        entry.description = option->get_description();
        // A flag expects no values, so its maximum is 0, and the word after it is not completed as
        // its value.
        entry.takesValue = option->get_expected_max() != 0;
        entry.value = valueOf(*option, entry.choices);
        command.options.push_back(std::move(entry));
    }
    for (CLI::App* sub : commandsOf(app))
        command.commands.push_back(completionTable(*sub));
    return command;
}

// The deepest command that was being read when parsing stopped.
const CLI::App* deepestParsed(CLI::App& app) {
    // CLI11 counts a command as parsed once it starts reading its words, so the mark is there even
    // if one of its options then fails. An error in "kept restore" is thus reported under both
    // words, and one before the first command under the program.
    for (CLI::App* sub : commandsOf(app)) {
        if (sub->parsed()) return deepestParsed(*sub);
    }
    return &app;
}

// The image options that export and kept export share.
void addImageOptions(CLI::App* command, ExportOptions& options, std::string& formatName) {
    // CLI11 keeps references to `options` and `formatName` and writes to them during the parse, so
    // both must outlive it. The format is kept as text, since applyFormat turns it into an
    // ImageFormat afterwards.
    command
        ->add_option(
            "--scale", options.scale,
            "each cell as N x N pixels, N from 1 to 64 (nearest neighbour); default 1, or with "
            "--canvas the largest that fits")
        ->check(range(1, 64))
        ->type_name("N");
    command
        ->add_option(
            "--transparent", options.transparent,
            "colour number INDEX (0 to 255) is transparent (a tRNS chunk; PAM gets alpha); "
            "also the colour of a canvas' or sheet's background")
        ->check(range(0, 255))
        ->type_name("INDEX");
    command
        ->add_option(
            "--canvas", options.canvas,
            "centre the image in a square of PX x PX pixels, PX up to 4096 (for icons), in colour "
            "0 or the --transparent one")
        ->check(range(1, 4096))
        ->type_name("PX");
    // The names are matched exactly as written here, and applyFormat tests for the same spellings.
    // A new format needs a change in both places.
    command
        ->add_option("--format", formatName,
                     "png, ppm, pam or gif; default from the output's name (an ending of no "
                     "format is refused), else png")
        ->check(CLI::IsMember({"png", "ppm", "pam", "gif"}))
        ->type_name("FORMAT");
}

void applyFormat(ExportOptions& options, const std::string& formatName) {
    // Without --format the field keeps the value that ExportOptions gave it, so an absent option
    // is not turned into a request for PNG.
    if (formatName.empty()) return;
    // The option's check has let just four names through, so what is left for the last case is
    // "png".
    options.format = formatName == "ppm"   ? ImageFormat::Ppm
                     : formatName == "pam" ? ImageFormat::Pam
                     : formatName == "gif" ? ImageFormat::Gif
                                           : ImageFormat::Png;
}

} // namespace

// Declares the commands with their options bound to local variables, looks for a mistyped command,
// parses, and then runs the one command that was parsed. The variables must live in main itself,
// because the parse fills them long after the declarations. The exit status is what the command's
// run function returns.
int main(int argc, char** argv) {
    CLI::App app{"Pictures of the QUILDOT editor in and out: what Load makes of a picture file, "
                 "PNG export and import, the palette for other tools.",
                 "quildot-pic"};
    app.set_version_flag("--version", std::string("quildot-pic ") + quildot::versionText);
    // Exactly one command has to be given. The last return of main relies on this.
    app.require_subcommand(1);
    app.footer("Exit status: 0 done; 1 an input could not be converted (info: the file loads with "
               "findings); 2 a usage error (info: the file ends the editor or cannot be read).");

    bool json = false;
    std::vector<std::string> infoFiles;
    CLI::App* info = app.add_subcommand(
        "info", "What Load makes of each picture file: its size, the colours it uses with their "
                "counts, and each finding in plain words.");
    info->add_option("FILE", infoFiles, "picture files")->required()->type_name("");
    info->add_flag("--json", json, "one JSON object a file, one a line");
    info->footer("Exit status: 0 every file loads as a normal picture; 1 one loads with findings; "
                 "2 one ends the editor (Load or the next cursor move) or cannot be read.");

    ExportOptions exportOptions;
    std::string formatName;
    CLI::App* exporter = app.add_subcommand(
        "export", "Picture files to indexed PNG (or PPM, PAM): one image, one each into a folder "
                  "(side by side on all cores), or a sprite sheet.");
    exporter->add_option("FILE", exportOptions.inputs, "picture files")->required()->type_name("");
    exporter
        ->add_option("-o,--output", exportOptions.output,
                     "the image file, - for standard output, or FOLDER/ for one image each "
                     "(the picture's name with .png, .ppm or .pam for its extension)")
        ->required()
        ->type_name("OUT");
    addImageOptions(exporter, exportOptions, formatName);
    exporter
        ->add_option("--delay", exportOptions.delay,
                     "GIF: each picture of the animation shown MS milliseconds, 20 to 655350 "
                     "(default 100); several pictures into one .gif make one frame each, looped, "
                     "and a picture like the one before shows on")
        ->check(frameTime())
        ->type_name("MS");
    // A column count of 0 stands for no sheet in the tests after the parse, which is why the range
    // starts at 1.
    exporter
        ->add_option("--sheet", exportOptions.sheetColumns,
                     "all pictures in one sprite sheet of COLUMNS columns, each in a cell "
                     "the size of the largest, in the order given")
        ->check(range(1, 1024))
        ->type_name("COLUMNS");
    // 0 is allowed and changes nothing, so "--padding 0" is accepted even without --sheet; a
    // larger padding without a sheet is refused after the parse.
    exporter
        ->add_option("--padding", exportOptions.padding, "P pixels between the pictures of a sheet")
        ->check(range(0, 1024))
        ->type_name("P");
    exporter
        ->add_option("--atlas", exportOptions.atlas,
                     "with --sheet: a JSON atlas of the sheet into FILE, each picture's frame "
                     "under its name as given (the hash layout sprite tools and game engines "
                     "read)")
        ->type_name("FILE");
    exporter
        ->add_option("--jobs", exportOptions.jobs,
                     "pictures converted at once into a folder; default: one a core")
        ->check(range(1, 1024))
        ->type_name("JOBS");
    exporter->footer("A picture that Load would make empty, or that ends the editor, is refused "
                     "with info's finding and nothing is written. A colour outside 0...255 "
                     "exports as its low 8 bits, as the editor's actual-size preview shows it.");

    ImportOptions importOptions;
    CLI::App* importer = app.add_subcommand(
        "import", "A PNG of 1 x 1 to 30 x 30 pixels to a picture file: the exact bytes a Save "
                  "of it writes.");
    importer->add_option("IMAGE", importOptions.input, "a PNG file, or - for standard input")
        ->required()
        ->type_name("");
    importer
        ->add_option("-o,--output", importOptions.output,
                     "the picture file (replaced whole, or left as it was on any error)")
        ->required()
        ->type_name("FILE");
    importer->add_flag("--nearest", importOptions.nearest,
                       "a colour not in the palette takes the nearest one (OKLab; the lowest "
                       "colour number on a tie) instead of being an error");
    importer
        ->add_option("--transparent", importOptions.transparent,
                     "colour number INDEX (0 to 255) for pixels with alpha below 128 (default 0)")
        ->check(range(0, 255))
        ->type_name("INDEX");
    // Kept as text because "auto" is a valid value too; it becomes a number after the parse.
    std::string importScale;
    importer
        ->add_option("--scale", importScale,
                     "the image is an exact upscale, each N x N block of pixels one cell (N from "
                     "1 to 64, as an export --scale N makes it), or auto: the largest N it is")
        ->check(CLI::Validator(
                    [](std::string& value) -> std::string {
                        if (value == "auto") return {};
                        int n = 0;
                        const auto [end, error] =
                            std::from_chars(value.data(), value.data() + value.size(), n);
                        if (error == std::errc() && end == value.data() + value.size() && n >= 1 &&
                            n <= 64) {
                            return {};
                        }
                        return "a number from 1 to 64, or auto: " + value;
                    },
                    "", "number")
                    .description(""))
        ->type_name("N|auto");
    importer->footer("An indexed PNG whose palette entries are the palette's colours keeps its "
                     "colour numbers; every other pixel takes the lowest colour number of its "
                     "exact colour.");

    // The names accepted for --format must be the keys of the map at the end of main, where an
    // unknown one would throw.
    std::string paletteFormat;
    std::string paletteOutput = "-";
    CLI::App* palette =
        app.add_subcommand("palette", "The 256-colour palette as a file for other tools.");
    palette
        ->add_option("-f,--format", paletteFormat,
                     "gpl (GIMP), pal (JASC), hex (one rrggbb a line), act (768 bytes), png "
                     "(a 16 x 16 swatch, one pixel a colour number)")
        ->required()
        ->check(CLI::IsMember({"gpl", "pal", "hex", "act", "png"}))
        ->type_name("FORMAT");
    palette->add_option("-o,--output", paletteOutput, "the file; default standard output")
        ->type_name("FILE");

    // The 0 never reaches runThumbnail, because --size is required and its range starts at 1.
    int thumbnailSize = 0;
    std::string thumbnailInput;
    std::string thumbnailOutput;
    CLI::App* thumbnail = app.add_subcommand(
        "thumbnail", "A PNG thumbnail of a picture file, as file managers ask for one: the "
                     "picture at the largest whole-number scale that fits, centred.");
    thumbnail
        ->add_option("-s,--size", thumbnailSize,
                     "the thumbnail's side in pixels, 1 to 4096; the picture in the middle of a "
                     "square of that side with a transparent margin")
        ->required()
        ->check(range(1, maxThumbnailSize))
        ->type_name("SIZE");
    // CLI11 fills the arguments in the order of their declaration, so INPUT has to be declared
    // before OUTPUT.
    thumbnail->add_option("INPUT", thumbnailInput, "the picture file")->required()->type_name("");
    thumbnail->add_option("OUTPUT", thumbnailOutput, "the PNG file (replaced whole)")
        ->required()
        ->type_name("");
    thumbnail->footer("A picture that Load would make empty, or that ends the editor, is refused "
                      "with info's finding and nothing is written (status 1). A picture larger "
                      "than SIZE shows every second (third...) cell.");

    // Options not given keep the values set in TimelapseOptions: scale 1, a longest delay of 500
    // ms and speed 1. The help texts below repeat these numbers, so a change there must be made
    // here too.
    TimelapseOptions timelapseOptions;
    CLI::App* timelapse = app.add_subcommand(
        "timelapse", "An animated GIF of a recorded session (quildot --record): the session "
                     "replayed off-screen through the editor, one frame for every key that "
                     "changed the screen and for every cell a stroke or a tool painted.");
    timelapse
        ->add_option("RECORDING", timelapseOptions.input, "the recording, or - for standard input")
        ->required()
        ->type_name("");
    timelapse
        ->add_option("-o,--output", timelapseOptions.output, "the GIF, or - for standard output")
        ->required()
        ->type_name("OUT");
    timelapse
        ->add_option("--scale", timelapseOptions.scale,
                     "each screen pixel N pixels wide, 1 to 8, and the rows stretched to 4:3 as "
                     "the screen is shown (320 x 240 times N); default 1")
        ->check(range(1, 8))
        ->type_name("N");
    timelapse->add_flag("--square", timelapseOptions.square,
                        "square pixels as stored: 320 x 200 times the scale");
    // The option is kept in a variable because --screen, declared next, has to name it as the one
    // it excludes.
    CLI::Option* pictureAlone =
        timelapse->add_flag("--picture", timelapseOptions.picture,
                            "the picture alone at actual size times the scale, not the screen, "
                            "as large as the picture is (nothing shown beside a smaller one)");
    // CLI11 applies an exclusion in both directions, so --picture and --screen together are a
    // usage error in either order. The question rows belong to the screen, which --picture does
    // not show.
    timelapse
        ->add_flag("--screen", timelapseOptions.everyScreen,
                   "every screen, also those that change only the question rows (a question "
                   "asked, an answer typed), which are otherwise shown with the next change")
        ->excludes(pictureAlone);
    timelapse
        ->add_option(
            "--max-delay", timelapseOptions.maxDelay,
            "the longest a frame is shown, in milliseconds, 20 to 655350 (default 500), so "
            "that long pauses do not drag; the last frame stays 2 s")
        ->check(frameTime())
        ->type_name("MS");
    timelapse
        ->add_option("--speed", timelapseOptions.speed,
                     "the session N times as fast, 0.01 to 1000 (for example 4, or 0.5); default 1")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // A number CLI11 reads, finite and in the range: "nan" compares as neither
                // below nor above it.
                char* end = nullptr;
                // strtod stops at the first character it cannot use, so the text is a number just
                // when it stopped at the closing zero: "4x" stops at the x and is refused. It
                // returns infinity for "inf" and for "1e999", which the test for a finite number
                // refuses.
                const double speed = std::strtod(value.c_str(), &end);
                if (!value.empty() && *end == '\0' && std::isfinite(speed) &&
                    speed >= quildot::slowestSpeed && speed <= quildot::fastestSpeed) {
                    return {};
                }
                return "a number from 0.01 to 1000: " + value;
            },
            "", "number"))
        ->type_name("N");
    timelapse->footer("What the session loads is read from the working folder when it loads "
                      "it; what it saves stays in memory, and nothing on the disk changes. A "
                      "file outside the working folder is neither read nor written: it starts "
                      "empty. A recording cut short or broken is refused with its line (status "
                      "1).");

    CLI::App* kept = app.add_subcommand(
        "kept", "The kept copies of the editor (of pictures it threw away unsaved), newest "
                "first: when each was made, its size, its colours and what made it.");
    // Zero is allowed, unlike for the program itself, because "kept" alone lists the copies.
    kept->require_subcommand(0, 1);
    // Shared by restore, open and export, of which at most one is parsed in a run. The 1 is what
    // restore and open use when N is left out; export requires it. The range on N does not know
    // how many copies there are.
    int keptNumber = 1;
    CLI::App* keptRestore = kept->add_subcommand(
        "restore", "Copy N (default 1, the newest) into the working folder as a new file "
                   "KEPT001, KEPT002..., whichever is free; its name alone on the last line.");
    keptRestore->add_option("N", keptNumber, "the copy's number in the list")
        ->check(range(1, 1000000))
        ->type_name("");
    CLI::App* keptOpen = kept->add_subcommand(
        "open", "Copy N (default 1, the newest) restored as restore does, into the working "
                "folder (the home folder when it cannot be written), then opened in the editor "
                "(quildot --desktop --pointer --undo).");
    keptOpen->add_option("N", keptNumber, "the copy's number in the list")
        ->check(range(1, 1000000))
        ->type_name("");
    // Text, not a number, since a file name is accepted as well. It has no check for the same
    // reason.
    std::string keptCopy = "1";
    int keptWait = 600;
    CLI::App* keptAnnounce = kept->add_subcommand(
        "announce", "A desktop notification that copy COPY (default 1, the newest; or its file "
                    "name in the folder) is kept, whose button Restore restores it into the "
                    "working folder; waits for it until it is closed. Nothing without a session "
                    "bus. The editor runs it for every copy it keeps.");
    keptAnnounce->add_option("COPY", keptCopy, "the copy's number in the list or its file name")
        ->type_name("");
    // The upper limit is one day: 24 x 3600 = 86400 seconds.
    keptAnnounce
        ->add_option("--wait", keptWait,
                     "seconds the button stays live, if the notification stays up (600)")
        ->check(range(1, 86400))
        ->type_name("S");
    // Separate from the variables of the export command, so that each command's options are bound
    // to their own values although addImageOptions declares them for both.
    ExportOptions keptExport;
    std::string keptFormat;
    CLI::App* keptExporter =
        kept->add_subcommand("export", "Copy N to indexed PNG (or PPM, PAM), as export does.");
    keptExporter->add_option("N", keptNumber, "the copy's number in the list")
        ->required()
        ->check(range(1, 1000000))
        ->type_name("");
    keptExporter
        ->add_option("-o,--output", keptExport.output, "the image file, - for standard output")
        ->required()
        ->type_name("OUT");
    addImageOptions(keptExporter, keptExport, keptFormat);
    kept->footer("The copies are in $XDG_STATE_HOME/quildot/kept/ (by default "
                 "~/.local/state/quildot/kept/).");

    std::string shell;
    std::string completionOutput = "-";
    CLI::App* completion = app.add_subcommand(
        "completion", "The shell completion script of quildot-pic for bash, zsh or fish (the "
                      "package installs each where its shell looks).");
    completion->add_option("SHELL", shell, "bash, zsh or fish")
        ->required()
        ->check(CLI::IsMember({"bash", "zsh", "fish"}))
        ->type_name("");
    completion->add_option("-o,--output", completionOutput, "the file; default standard output")
        ->type_name("FILE");

    TemporaryFiles::removeOnEndSignals();
    // Answered ahead of the parse so that the error can list the commands by name.
    if (argc <= 1) {
        std::string names;
        for (const CLI::App* command : commandsOf(app))
            names += (names.empty() ? "" : ", ") + command->get_name();
        return usageError(&app, "a command is required: " + names);
    }
    // `message` is filled when a command is returned, and `at` may be the program itself. This has
    // to come before the parse, which would stop at the same word with CLI11's more general
    // message.
    if (std::string message; CLI::App* at = mistypedCommand(app, argc, argv, message)) {
        return usageError(at, message, false);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version by throwing as well, with exit code 0. app.exit
        // prints their text and returns that code; without this line they would be shown as usage
        // errors.
        if (error.get_exit_code() == 0) return app.exit(error); // --help, --version
        return usageError(deepestParsed(app), error.what());
    }

    if (info->parsed()) return runInfo(infoFiles, json);
    if (exporter->parsed()) {
        // Possible just now, since the parse has filled formatName. The tests that follow concern
        // two options together, which may come in any order, so a check on one option alone could
        // not make them.
        applyFormat(exportOptions, formatName);
        if (exportOptions.padding > 0 && exportOptions.sheetColumns == 0) {
            return usageError(exporter, "--padding is for a sheet (--sheet COLUMNS)");
        }
        if (!exportOptions.atlas.empty() && exportOptions.sheetColumns == 0) {
            return usageError(exporter, "--atlas is for a sheet (--sheet COLUMNS)");
        }
        // Both would end up mixed in one stream. One of the two may still go there alone.
        if (exportOptions.atlas == "-" && exportOptions.output == "-") {
            return usageError(exporter, "the sheet and its atlas cannot both go to standard "
                                        "output");
        }
        return runExport(exportOptions);
    }
    if (timelapse->parsed()) return runTimelapse(timelapseOptions);
    if (thumbnail->parsed()) return runThumbnail(thumbnailSize, thumbnailInput, thumbnailOutput);
    if (importer->parsed()) {
        if (importScale == "auto") {
            // 0 stands for auto here; it cannot be confused with a given scale, because the
            // option's check refuses numbers below 1.
            importOptions.scale = 0;
        } else if (!importScale.empty()) {
            // The check has already accepted the text as a whole number from 1 to 64, so stoi does
            // not throw. Without --scale, neither branch runs and the scale stays as ImportOptions
            // sets it.
            importOptions.scale = std::stoi(importScale);
        }
        return runImport(importOptions);
    }
    // The commands of kept are tested before kept itself, which also counts as parsed when one of
    // them was given. With runKeptList first, "kept restore" would just print the list.
    if (keptRestore->parsed()) return runKeptRestore(keptNumber);
    if (keptOpen->parsed()) return runKeptOpen(keptNumber);
    if (keptAnnounce->parsed()) return runKeptAnnounce(keptCopy, std::chrono::seconds(keptWait));
    if (keptExporter->parsed()) {
        applyFormat(keptExport, keptFormat);
        return runKeptExport(keptNumber, keptExport);
    }
    if (kept->parsed()) return runKeptList();
    if (completion->parsed()) {
        // The script is made from the same declarations that the parse used, so an option added
        // above appears in the completions without further work.
        const std::string script = completionScript(completionTable(app), shell);
        return writeText(completionOutput, script);
    }
    // Just palette is left here: the parse demanded one command, and each of the others has
    // returned above. A new command needs its own branch before this point, or it would arrive
    // here with an empty paletteFormat.
    const std::map<std::string, PaletteFormat> formats{{"gpl", PaletteFormat::Gpl},
                                                       {"pal", PaletteFormat::Pal},
                                                       {"hex", PaletteFormat::Hex},
                                                       {"act", PaletteFormat::Act},
                                                       {"png", PaletteFormat::Png}};
    // at() throws for a name not in the map, but the format option is required and its check
    // admits these five names alone.
    return runPalette(formats.at(paletteFormat), paletteOutput);
}
