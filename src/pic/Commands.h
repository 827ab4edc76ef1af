#pragma once

#include "pic/Files.h"
#include "pic/Raster.h"
#include "picture/PictureCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quildot::pic {

// The exit statuses of quildot-pic.
inline constexpr int statusDone = 0;
inline constexpr int statusFindings = 1; // info: loads with findings; others: an input failed
inline constexpr int statusFailed = 2;   // info: ends the editor or unreadable; usage errors

// Writes "quildot-pic: NAME: message" to standard error.
void reportError(const std::string& name, const std::string& message);

// What `info` prints for one file, as text or as one line of JSON.
std::string infoText(const std::string& name, const DecodedPicture& picture);
std::string infoJson(const std::string& name, const DecodedPicture& picture);

// Why a picture that is not showable() is none, in plain words: the finding of its empty size or
// of its record number past 16 bits; empty when it has neither.
std::string whyNotShowable(const DecodedPicture& picture);

// `info FILE...`: returns the exit status, the worst of all files.
int runInfo(const std::vector<std::string>& files, bool json);

enum class ImageFormat : std::uint8_t { Png, Ppm, Pam, Gif };

struct ExportOptions {
    std::vector<std::string> inputs;
    std::string output;   // a file, "-" for standard output, or a folder
    int scale = 0;        // 1...64; 0: 1, or with a canvas the largest scale that fits
    int transparent = -1; // a colour number made transparent, or -1
    int sheetColumns = 0; // 0: no sheet
    int padding = 0;      // pixels between the pictures of a sheet
    std::string atlas;    // with a sheet: where its JSON atlas goes, or empty
    int canvas = 0;       // 0, or the side of the square the image is centred in
    std::optional<ImageFormat> format;
    unsigned jobs = 0; // 0: as many as the machine has cores
    int delay = 100;   // GIF: how long each picture of an animation is shown, in milliseconds
};

// The format an output's name asks for: by its ending (.png, .ppm, .pam, .gif, whatever the
// case), PNG for a name without one (and for "-"); nullopt for an ending of no format written
// here, which is refused rather than written as something else.
std::optional<ImageFormat> formatOfName(const std::string& name);

// The exported image of one picture that Load shows (showable()).
std::vector<std::uint8_t> exportPicture(const DecodedPicture& picture, const ExportOptions& options,
                                        ImageFormat format);

// `export`: returns the exit status.
int runExport(const ExportOptions& options);

struct ImportOptions {
    std::string input;
    std::string output;
    bool nearest = false;
    int transparent = 0;
    // An image that is an exact upscale (each N x N block one colour), taken back to one pixel
    // a cell: N, or 0 for the largest N it is an upscale of; none: the image as it is.
    std::optional<int> scale;
};

// The picture file bytes for a PNG, or throws ImportError.
struct ImportError {
    std::string message;
};
std::vector<std::uint8_t> importPng(std::span<const std::uint8_t> png,
                                    const ImportOptions& options);

int runImport(const ImportOptions& options);

int runPalette(PaletteFormat format, const std::string& output);

// Writes `bytes` to the named file (replaced whole, as writeFileAtomically does) or, for "-",
// standard output; a failure is reported under that name. Returns the exit status.
int writeOutput(const std::string& output, std::span<const std::uint8_t> bytes,
                Durability durability = Durability::Renamed);

// The same for text.
int writeText(const std::string& output, const std::string& text);

} // namespace quildot::pic
