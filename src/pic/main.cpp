// quildot-pic: pictures in and out of the editor's picture files.
#include "pic/Commands.h"
#include "pic/Thumbnail.h"
#include "quildot/Version.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace quildot::pic;

// A range whose limits the option's own text gives; CLI11 still names them in its error.
CLI::Range range(int lowest, int highest) {
    CLI::Range check(lowest, highest);
    check.description("");
    return check;
}

// CLI11's own message, in the form of every other error of the program.
int usageError(const std::string& name, const CLI::ParseError& error) {
    reportError(name, std::string(error.what()) + " (see quildot-pic " +
                          (name == "quildot-pic" ? "" : name + " ") + "--help)");
    return statusFailed;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Pictures of the QUILDOT editor in and out: what Load makes of a picture file, "
                 "PNG export and import, the palette for other tools.",
                 "quildot-pic"};
    app.set_version_flag("--version", std::string("quildot-pic ") + quildot::versionText);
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
    exporter
        ->add_option(
            "--scale", exportOptions.scale,
            "each cell as N x N pixels, N from 1 to 64 (nearest neighbour); default 1, or with "
            "--canvas the largest that fits")
        ->check(range(1, 64))
        ->type_name("N");
    exporter
        ->add_option(
            "--transparent", exportOptions.transparent,
            "colour number INDEX (0 to 255) is transparent (a tRNS chunk; PAM gets alpha); "
            "also the colour of a canvas' or sheet's background")
        ->check(range(0, 255))
        ->type_name("INDEX");
    exporter
        ->add_option("--sheet", exportOptions.sheetColumns,
                     "all pictures in one sprite sheet of COLUMNS columns, each in a cell "
                     "the size of the largest, in the order given")
        ->check(range(1, 1024))
        ->type_name("COLUMNS");
    exporter
        ->add_option("--padding", exportOptions.padding, "P pixels between the pictures of a sheet")
        ->check(range(0, 1024))
        ->type_name("P");
    exporter
        ->add_option(
            "--canvas", exportOptions.canvas,
            "centre the image in a square of PX x PX pixels, PX up to 4096 (for icons), in colour "
            "0 or the --transparent one")
        ->check(range(1, 4096))
        ->type_name("PX");
    exporter
        ->add_option("--format", formatName,
                     "png, ppm or pam; default from the output's name, else png")
        ->check(CLI::IsMember({"png", "ppm", "pam"}))
        ->type_name("FORMAT");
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
    importer->footer("An indexed PNG whose palette entries are the palette's colours keeps its "
                     "colour numbers; every other pixel takes the lowest colour number of its "
                     "exact colour.");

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
    thumbnail->add_option("INPUT", thumbnailInput, "the picture file")->required()->type_name("");
    thumbnail->add_option("OUTPUT", thumbnailOutput, "the PNG file (replaced whole)")
        ->required()
        ->type_name("");
    thumbnail->footer("A picture that Load would make empty, or that ends the editor, is refused "
                      "with info's finding and nothing is written (status 1). A picture larger "
                      "than SIZE shows every second (third...) cell.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error); // --help, --version
        std::string name = "quildot-pic";
        for (const CLI::App* sub : {info, exporter, importer, palette, thumbnail}) {
            if (sub->parsed()) name = sub->get_name();
        }
        return usageError(name, error);
    }

    if (info->parsed()) return runInfo(infoFiles, json);
    if (exporter->parsed()) {
        if (!formatName.empty()) {
            exportOptions.format = formatName == "ppm"   ? ImageFormat::Ppm
                                   : formatName == "pam" ? ImageFormat::Pam
                                                         : ImageFormat::Png;
        }
        if (exportOptions.padding > 0 && exportOptions.sheetColumns == 0) {
            reportError("export", "--padding is for a sheet (--sheet COLUMNS)");
            return statusFailed;
        }
        return runExport(exportOptions);
    }
    if (importer->parsed()) return runImport(importOptions);
    if (thumbnail->parsed()) return runThumbnail(thumbnailSize, thumbnailInput, thumbnailOutput);
    const std::map<std::string, PaletteFormat> formats{{"gpl", PaletteFormat::Gpl},
                                                       {"pal", PaletteFormat::Pal},
                                                       {"hex", PaletteFormat::Hex},
                                                       {"act", PaletteFormat::Act},
                                                       {"png", PaletteFormat::Png}};
    return runPalette(formats.at(paletteFormat), paletteOutput);
}
