/*
 * Carries out the picture tool's commands: describing picture files as text or JSON, exporting
 * them as PNG, PPM, PAM or GIF images, and importing a PNG back into a picture. An export decodes
 * an input, turns it into an image of one pixel a cell, scales it, centres it on a canvas if asked
 * and encodes it; the options choose between one image per input, a sheet with an optional atlas,
 * and an animation. An import undoes an exact upscale and converts the pixels. Failures travel as
 * exceptions carrying a message, which the run functions report on standard error and turn into a
 * status.
 */
#include "pic/Commands.h"

#include "pic/Files.h"
#include "pic/GifAnimation.h"
#include "pic/GifCodec.h"
#include "pic/Printable.h"
#include "picture/ImportedPicture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace quildot::pic {

namespace {

// The cells a picture may have in each direction. Import compares it with the size after the scale
// is undone, so at x64 an image of 30 * 64 = 1920 pixels a side still comes back.
constexpr int maxSide = 30;
constexpr int maxScale = 64; // the largest export scale, and so the largest import takes back
constexpr std::size_t valuesListed = 8; // values outside 0...255 named one by one in the text

// The phrase has to read well in two places: after "bytes: " in infoText, and after "refused,
// since it" in loadForExport.
const char* outcomeText(LoadOutcome outcome) {
    switch (outcome) {
    case LoadOutcome::Normal: return "loads as a normal picture";
    case LoadOutcome::WithFindings: return "loads with findings";
    case LoadOutcome::EndsEditor: return "ends the editor";
    }
    return "";
}

// The words infoJson writes as "outcome". They go into the JSON without escaping, so they must
// stay free of quotes and backslashes, and programs that read the output may compare against them.
const char* outcomeName(LoadOutcome outcome) {
    switch (outcome) {
    case LoadOutcome::Normal: return "normal";
    case LoadOutcome::WithFindings: return "findings";
    case LoadOutcome::EndsEditor: return "ends-editor";
    }
    return "";
}

std::string cellCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " cell" : " cells");
}

// The stored values of the picture's cells and how many cells hold each, lowest value first.
// None where Load ends the editor: the cells it never reached hold no colour of the file.
std::map<std::int16_t, std::size_t> colourCounts(const DecodedPicture& picture) {
    std::map<std::int16_t, std::size_t> counts;
    // With an empty map infoText leaves out its colours line and infoJson writes an empty list.
    if (picture.outcome == LoadOutcome::EndsEditor) return counts;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Cells are indexed column first, x before y. A value met for the first time starts
            // from a count of 0.
            ++counts[picture.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]];
        }
    }
    return counts;
}

void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// An explicit format wins over the name. The fallback to PNG for an unknown ending is not reached
// from runExport with a file name, since that case is turned away there first; an empty name, as
// used for folders, gives PNG.
ImageFormat formatOf(const std::string& name, std::optional<ImageFormat> asked) {
    if (asked) return *asked;
    return formatOfName(name).value_or(ImageFormat::Png);
}

const char* extensionOf(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png: return ".png";
    case ImageFormat::Ppm: return ".ppm";
    case ImageFormat::Pam: return ".pam";
    case ImageFormat::Gif: return ".gif";
    }
    return "";
}

// An input that cannot become an image: what info says about it.
struct Refusal {
    std::string message;
};

// Called inside a catch-all handler: the message of the failure being handled, whichever of the
// tool's own kinds it is (a refusal, a file, PNG, GIF or import error); any other exception
// goes on.
std::string failureMessage() {
    // The bare throw raises the exception in flight again so that the handlers below can sort it
    // by type. With no exception being handled it would end the program, so call this only from a
    // handler. A type not listed here leaves through the caller's handler as well.
    try {
        throw;
    } catch (const Refusal& refusal) {
        return refusal.message;
    } catch (const FileError& error) {
        return error.message;
    } catch (const PngError& error) {
        return error.message;
    } catch (const GifError& error) {
        return error.message;
    } catch (const ImportError& error) {
        return error.message;
    }
}

DecodedPicture loadForExport(const std::string& input) {
    const FilePrefix bytes = readFilePrefix(input, pictureReachBytes);
    DecodedPicture picture = decodePicture(bytes.bytes, bytes.size);
    // Findings alone do not stop an export; only a picture that is not showable is refused.
    if (picture.showable()) return picture;
    std::string why = whyNotShowable(picture);
    // When no finding explains the refusal, the outcome does, as in "not exported: refused, since
    // it ends the editor".
    if (why.empty()) why = "refused, since it " + std::string(outcomeText(picture.outcome));
    throw Refusal{"not exported: " + why};
}

// Refuses an image of that size that a canvas cannot hold.
void checkCanvasHolds(int width, int height, const ExportOptions& options) {
    // A canvas of 0 means none was asked for, and then any size passes. An image exactly as large
    // as the canvas fits.
    if (options.canvas != 0 && (width > options.canvas || height > options.canvas)) {
        throw Refusal{"the image is " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels, larger than the " + std::to_string(options.canvas) + " x " +
                      std::to_string(options.canvas) + " canvas"};
    }
}

IndexedImage finish(IndexedImage image, const ExportOptions& options) {
    if (options.canvas == 0) return image;
    checkCanvasHolds(image.width, image.height, options);
    // A negative transparent index means there is none, and the margins then take colour 0.
    const auto background =
        static_cast<std::uint8_t>(options.transparent >= 0 ? options.transparent : 0);
    return centred(image, options.canvas, background);
}

std::vector<std::uint8_t> encodeImage(const IndexedImage& image, ImageFormat format,
                                      int transparent) {
    switch (format) {
    case ImageFormat::Png: return encodeIndexedPng(image, transparent);
    // PPM has no alpha channel, so the transparent index is not handed on and its pixels come out
    // in their palette colour.
    case ImageFormat::Ppm: return encodePpm(image);
    case ImageFormat::Pam: return encodePam(image, transparent);
    case ImageFormat::Gif: {
        // A still GIF is written as a single frame covering the whole image. The encoder gets a
        // view of this local frame, which is valid only during the call.
        const GifFrame frame{0, 0, image.width, image.height, image.pixels, 0, transparent, false};
        return encodeGif(image.width, image.height, {&frame, 1}, true);
    }
    }
    return {};
}

// The scale for a canvas without --scale: the largest that fits.
int scaleFor(const IndexedImage& image, const ExportOptions& options) {
    // An explicit scale always wins. Otherwise a 30 x 20 image on a canvas of 256 gets 256 / 30 =
    // 8 and becomes 240 x 160. An image larger than the canvas would get 0, which the clamp lifts
    // to 1, so that the canvas check then refuses it by its real size.
    if (options.scale != 0) return options.scale;
    if (options.canvas == 0) return 1;
    const int side = std::max(image.width, image.height);
    return std::clamp(options.canvas / std::max(side, 1), 1, 64);
}

std::string baseName(const std::string& path) {
    std::string name = path;
    // Trailing slashes go first, or the part behind the last slash would be empty. "art/cat.pic/"
    // gives "cat", "a.b.c" gives "a.b", and ".pic" stays whole because a leading dot starts no
    // ending.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

} // namespace

std::string whyNotShowable(const DecodedPicture& picture) {
    // The first finding of either kind decides. An empty result means neither is present, which
    // loadForExport tests for before choosing its own wording.
    for (const PictureFinding& finding : picture.findings) {
        if (finding.kind == FindingKind::EmptySize ||
            finding.kind == FindingKind::BadRecordNumber) {
            return describeFinding(finding);
        }
    }
    return {};
}

void reportError(const std::string& name, const std::string& message) {
    // Names and messages (which quote what was typed) may hold anything a file name can.
    const std::string line = "quildot-pic: " + printable(name) + ": " + printable(message) + "\n";
    // The line is put together first and handed over in one call. The export threads also hold
    // reportLock around this function, so their messages do not mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string infoText(const std::string& name, const DecodedPicture& picture) {
    std::string out = printable(name) + ": ";
    // The stored size is named only where it differs from the size the picture was decoded with.
    if (picture.storedWidth != picture.width || picture.storedHeight != picture.height) {
        out += "stored as " + std::to_string(picture.storedWidth) + " x " +
               std::to_string(picture.storedHeight) + ", ";
    }
    out += std::to_string(picture.width) + " x " + std::to_string(picture.height) + " picture, " +
           std::to_string(picture.fileSize) + " bytes: " + outcomeText(picture.outcome) + "\n";
    const auto counts = colourCounts(picture);
    if (!counts.empty()) {
        out += "  colours:";
        bool first = true;
        for (const auto& [value, count] : counts) {
            out += first ? " " : ", ";
            first = false;
            out += std::to_string(value);
            if (value < 0 || value > 255) {
                // The low 8 bits pick the colour: 300 is shown as 44 and -1 as 255.
                out += " shown as " + std::to_string(static_cast<std::uint8_t>(value & 0xFF));
            }
            out += " (" + cellCount(count) + ")";
        }
        out += "\n";
    }
    // The total is counted in a pass of its own because the summary line stands in the place of
    // the ninth such value, before the rest have been seen. With 11 of them, eight are listed, the
    // ninth prints "and 3 more", and the last two print nothing.
    std::size_t values = 0;
    std::size_t valuesTotal = 0;
    for (const PictureFinding& finding : picture.findings) {
        if (finding.kind == FindingKind::ValueOutOfRange) ++valuesTotal;
    }
    for (const PictureFinding& finding : picture.findings) {
        // The kind is tested before the increment, so findings of other kinds neither use up the
        // limit nor get dropped by it.
        if (finding.kind == FindingKind::ValueOutOfRange && ++values > valuesListed) {
            if (values == valuesListed + 1) {
                out += "  - and " + std::to_string(valuesTotal - valuesListed) +
                       " more values outside 0...255, each shown by its low 8 bits and kept by "
                       "Save\n";
            }
            continue;
        }
        out += "  - " + describeFinding(finding) + "\n";
    }
    return out;
}

std::string infoJson(const std::string& name, const DecodedPicture& picture) {
    // Builds one object ending in a newline, so several files give one object a line and not an
    // array. Unlike infoText it lists every finding. appendJsonString supplies the quotes around
    // the strings it adds.
    std::string out = "{\"file\":";
    appendJsonString(out, name);
    out += ",\"bytes\":" + std::to_string(picture.fileSize);
    out += ",\"storedWidth\":" + std::to_string(picture.storedWidth);
    out += ",\"storedHeight\":" + std::to_string(picture.storedHeight);
    out += ",\"width\":" + std::to_string(picture.width);
    out += ",\"height\":" + std::to_string(picture.height);
    out += ",\"outcome\":\"" + std::string(outcomeName(picture.outcome)) + "\"";
    out += ",\"status\":" + std::to_string(static_cast<int>(picture.outcome));
    out += ",\"colours\":[";
    bool first = true;
    for (const auto& [value, count] : colourCounts(picture)) {
        if (!first) out += ',';
        first = false;
        out += "{\"value\":" + std::to_string(value) +
               ",\"shown\":" + std::to_string(static_cast<std::uint8_t>(value & 0xFF)) +
               ",\"count\":" + std::to_string(count) + "}";
    }
    out += "],\"findings\":[";
    first = true;
    for (const PictureFinding& finding : picture.findings) {
        if (!first) out += ',';
        first = false;
        out += "{\"kind\":\"" + std::string(findingName(finding.kind)) + "\"";
        out += ",\"x\":" + std::to_string(finding.x) + ",\"y\":" + std::to_string(finding.y);
        out += ",\"value\":" + std::to_string(finding.value);
        // Findings of other kinds carry no "count", so a reader of the JSON has to treat the field
        // as optional.
        if (finding.kind == FindingKind::ShortFile) {
            out += ",\"count\":" + std::to_string(finding.count + 1);
        }
        out += ",\"offset\":" + std::to_string(finding.offset) + ",\"text\":";
        appendJsonString(out, describeFinding(finding));
        out += '}';
    }
    out += "]}\n";
    return out;
}

int runInfo(const std::vector<std::string>& files, bool json) {
    int status = statusDone;
    for (const std::string& file : files) {
        try {
            const FilePrefix bytes = readFilePrefix(file, pictureReachBytes);
            const DecodedPicture picture = decodePicture(bytes.bytes, bytes.size);
            writeOut(json ? infoJson(file, picture) : infoText(file, picture));
            // The numbers of the outcomes serve as exit statuses too, so they have to rise with
            // severity for max to keep the worse one.
            status = std::max(status, static_cast<int>(picture.outcome));
        } catch (const FileError& error) {
            reportError(file, error.message);
            // An unreadable file still gets an object on standard output, so that the JSON has one
            // for each input; it has no size, colour or findings fields.
            if (json) {
                std::string out = "{\"file\":";
                appendJsonString(out, file);
                out += ",\"outcome\":\"unreadable\",\"status\":2,\"error\":";
                appendJsonString(out, error.message);
                writeOut(out + "}\n");
            }
            status = statusFailed;
        }
    }
    std::fflush(stdout);
    return status;
}

std::vector<std::uint8_t> exportPicture(const DecodedPicture& picture, const ExportOptions& options,
                                        ImageFormat format) {
    const IndexedImage image = pictureImage(picture);
    // The scale is chosen from the unscaled image and applied before the canvas, so the margins
    // are counted in output pixels. Swapping the two steps would magnify the margins as well.
    return encodeImage(finish(scaled(image, scaleFor(image, options)), options), format,
                       options.transparent);
}

namespace {

// The sheet's name as a reader of the atlas finds it: relative to the atlas's folder, which is
// where loaders look for a relative "image". An atlas on standard output has no folder of its
// own, so the sheet keeps the name it was given; so does one whose folders cannot be told.
std::string sheetSeenFromAtlas(const std::string& sheet, const std::string& atlas) {
    namespace fs = std::filesystem;
    if (atlas == "-" || sheet == "-") return sheet;
    // The error_code overloads report a failure here instead of throwing, and the sheet then keeps
    // its given name.
    std::error_code error;
    // The normalising works on the text of the path alone, so neither file needs to exist yet.
    // From a working folder /w, the atlas out/a.json and the sheet img/s.png give "../img/s.png".
    const fs::path from = fs::absolute(atlas, error).lexically_normal().parent_path();
    // A second successful call would clear the error of the first, so it is skipped once one has
    // been set.
    const fs::path to = error ? fs::path() : fs::absolute(sheet, error).lexically_normal();
    if (error) return sheet;
    const fs::path relative = to.lexically_relative(from);
    // The relative path is empty when the two share no root, as with different drives; the full
    // path is used then. The generic form writes forward slashes.
    return relative.empty() ? to.generic_string() : relative.generic_string();
}

// The atlas of a sheet in the JSON hash layout that sprite tools and game engines read: each
// picture's frame under its name as given, then what the sheet is.
std::string atlasJson(const ExportOptions& options, const SheetLayout& layout, int scale,
                      std::int64_t left, std::int64_t top, std::int64_t width,
                      std::int64_t height) {
    std::string out = "{\"frames\": {";
    // Counts how often each name has come up, so a third use of the same picture becomes "#3".
    // Without the suffix the JSON object would hold the same key twice.
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < layout.frames.size(); ++i) {
        const SheetLayout::Frame& frame = layout.frames[i];
        // The same picture twice is two frames: the second name gets "#2".
        std::string name = options.inputs[i];
        if (const int times = ++seen[name]; times > 1) name += "#" + std::to_string(times);
        const std::string w = std::to_string(frame.width);
        const std::string h = std::to_string(frame.height);
        out += i == 0 ? "\n  " : ",\n  ";
        appendJsonString(out, name);
        // The layout counts from the sheet's own corner; left and top add the margin that the
        // canvas puts around it.
        out += ": {\"frame\": {\"x\": " + std::to_string(frame.x + left) +
               ", \"y\": " + std::to_string(frame.y + top) + ", \"w\": " + w + ", \"h\": " + h +
               "}, \"rotated\": false, \"trimmed\": false, \"spriteSourceSize\": {\"x\": 0, "
               "\"y\": 0, \"w\": " +
               w + ", \"h\": " + h + "}, \"sourceSize\": {\"w\": " + w + ", \"h\": " + h + "}}";
    }
    out += "\n},\n\"meta\": {\"app\": \"quildot-pic\", \"version\": \"1.0\", \"image\": ";
    appendJsonString(out, sheetSeenFromAtlas(options.output, options.atlas));
    out += ", \"format\": \"I8\", \"size\": {\"w\": " + std::to_string(width) +
           ", \"h\": " + std::to_string(height) + "}, \"scale\": \"" + std::to_string(scale) +
           "\"}\n}\n";
    return out;
}

int exportSheet(const ExportOptions& options) {
    std::vector<IndexedImage> images;
    images.reserve(options.inputs.size());
    for (const std::string& input : options.inputs) {
        try {
            images.push_back(pictureImage(loadForExport(input)));
        } catch (...) {
            // One bad input ends the whole sheet, before anything has been written.
            reportError(input, failureMessage() + "; no sheet written");
            return statusFindings;
        }
    }
    // A sheet does not grow to fill its canvas as a single image does: without --scale it stays at
    // one pixel a cell.
    const int scale = options.scale == 0 ? 1 : options.scale;
    const SheetLayout layout = sheetLayout(images, scale, options.sheetColumns, options.padding);
    // Every size is known before a byte of the sheet is allocated.
    if (layout.width * layout.height > sheetPixelLimit) {
        reportError(options.output,
                    "the sheet would be " + std::to_string(layout.width) + " x " +
                        std::to_string(layout.height) + " pixels, more than the " +
                        std::to_string(sheetPixelLimit) +
                        " a sheet may have (fewer columns, less padding or a smaller --scale)");
        return statusFindings;
    }
    const auto background =
        static_cast<std::uint8_t>(options.transparent >= 0 ? options.transparent : 0);
    try {
        const IndexedImage all = finish(sheet(images, layout, scale, background), options);
        const ImageFormat format = formatOf(options.output, options.format);
        // The sheet is written before the atlas, so a sheet that fails never leaves a new atlas
        // pointing at it.
        writeFileAtomically(options.output, encodeImage(all, format, options.transparent),
                            Durability::Renamed);
        if (!options.atlas.empty()) {
            // The margins must match the way the sheet was centred: a sheet 100 pixels wide on a
            // canvas of 128 shifts each frame by 14. Without a canvas both differences are 0.
            const std::string atlas =
                atlasJson(options, layout, scale, (all.width - layout.width) / 2,
                          (all.height - layout.height) / 2, all.width, all.height);
            if (const int status = writeText(options.atlas, atlas); status != statusDone) {
                return status;
            }
        }
    } catch (...) {
        reportError(options.output, failureMessage());
        return statusFindings;
    }
    return statusDone;
}

} // namespace

std::optional<ImageFormat> formatOfName(const std::string& name) {
    // The folders are cut off first so that a dot in one of them is not taken for an ending:
    // "a.b/out" has none and means PNG, as does a name like ".gif" whose only dot comes first.
    // "out.JPG" has an ending that is not known and gives no format.
    const std::size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return ImageFormat::Png;
    std::string ending = last.substr(dot);
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // bytes above 127 are where char is signed.
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ending == ".png") return ImageFormat::Png;
    if (ending == ".ppm") return ImageFormat::Ppm;
    if (ending == ".pam") return ImageFormat::Pam;
    if (ending == ".gif") return ImageFormat::Gif;
    return std::nullopt;
}

namespace {

// One frame a picture, as export's other images are made of them (--scale, --canvas), each
// centred on the largest of them (an odd margin puts the extra pixel right and below), the
// margins in the transparent colour or else 0. The pictures are read for their sizes before
// anything is written; the first of them are kept at one pixel a cell (keptPictures, some 15 MB),
// and any beyond are read again as their frames are written, so that memory never grows with
// their number or their scale.
int exportAnimation(const ExportOptions& options) {
    // At 30 x 30 cells of one byte each, this many pictures take 900 * 16384, about 14.7 million
    // bytes.
    constexpr std::size_t keptPictures = 16384;
    std::vector<IndexedImage> kept;
    int width = 1;
    int height = 1;
    for (const std::string& input : options.inputs) {
        try {
            IndexedImage picture = pictureImage(loadForExport(input));
            const int scale = scaleFor(picture, options);
            const int w = picture.width * scale;
            const int h = picture.height * scale;
            checkCanvasHolds(w, h, options);
            // With a canvas every frame has the canvas's size; without one the largest scaled
            // picture sets each direction separately, so the width and the height may come from
            // different inputs.
            width = std::max(width, options.canvas != 0 ? options.canvas : w);
            height = std::max(height, options.canvas != 0 ? options.canvas : h);
            if (kept.size() < keptPictures) kept.push_back(std::move(picture));
        } catch (...) {
            reportError(input, failureMessage() + "; no animation written");
            return statusFindings;
        }
    }
    const auto background =
        static_cast<std::uint8_t>(options.transparent >= 0 ? options.transparent : 0);
    // The name to blame if something throws: the input while its frame is being prepared, the
    // output while data is being written.
    std::string failedName = options.output;
    try {
        StreamedOutput output(options.output);
        GifAnimation animation(width, height, squareScaling(height, 1), options.transparent, {},
                               sinkInto(output));
        IndexedImage frame{width, height, {}};
        for (std::size_t i = 0; i < options.inputs.size(); ++i) {
            failedName = options.inputs[i];
            // Each kept picture is used once, so it is moved out and its memory goes as the
            // animation advances. The index lines up with the inputs because the first pass kept
            // them from the start without gaps.
            const IndexedImage picture = i < kept.size()
                                             ? std::move(kept[i])
                                             : pictureImage(loadForExport(options.inputs[i]));
            const IndexedImage image = finish(scaled(picture, scaleFor(picture, options)), options);
            // A picture that is read a second time may have changed on disk since the sizes were
            // taken, and a larger one would no longer fit the frame. A smaller one is simply
            // centred.
            if (image.width > width || image.height > height) {
                throw Refusal{"changed while the animation was written"};
            }
            // The frame buffer is used again for each picture, so it is cleared first; otherwise
            // the edges of a larger picture would show around a smaller one.
            frame.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                background);
            paste(frame, image, (width - image.width) / 2, (height - image.height) / 2);
            failedName = options.output;
            animation.show(static_cast<double>(i) * options.delay, frame.pixels);
        }
        // Frames are given by their starting times, so the last one has no successor to end it and
        // gets its duration here. The commit has to come after this, once the stream is complete.
        animation.finish(options.delay);
        output.commit();
    } catch (const std::bad_alloc&) {
        // Running out of memory is none of the kinds failureMessage knows, so without this handler
        // the exception would leave the function.
        reportError(options.output, "not enough memory for the animation; none written");
        return statusFindings;
    } catch (...) {
        reportError(failedName, failureMessage() + "; no animation written");
        return statusFindings;
    }
    return statusDone;
}

} // namespace

int runExport(const ExportOptions& options) {
    // Called before the worker threads start. The umask belongs to the whole process, and on POSIX
    // it can be read only by setting it.
    rememberUmask();
    // A trailing slash asks for a folder even if it does not exist, so that the missing folder can
    // be reported below. "-" means standard output and is not looked up as a folder.
    const bool toFolder = (options.output.size() > 1 && options.output.back() == '/') ||
                          (options.output != "-" && isFolder(options.output));
    if (!toFolder && !options.format && !formatOfName(options.output)) {
        reportError(options.output, "its ending names no format quildot-pic writes (.png, .ppm, "
                                    ".pam, .gif; or --format FORMAT)");
        return statusFailed;
    }
    // A GIF file without --sheet goes this way even for a single input. GIFs written into a folder
    // are stills and take the path further down.
    if (!toFolder && options.sheetColumns == 0 &&
        formatOf(options.output, options.format) == ImageFormat::Gif) {
        return exportAnimation(options);
    }

    if (options.sheetColumns > 0) {
        if (toFolder) {
            reportError(options.output, "a sheet is one image: name a file, not a folder");
            return statusFailed;
        }
        return exportSheet(options);
    }

    if (!toFolder) {
        if (options.inputs.size() != 1) {
            reportError("export", "several pictures need -o FOLDER/ (one image each) or --sheet");
            return statusFailed;
        }
    }

    // Where each input goes; two inputs of the same name would overwrite each other.
    const ImageFormat format = formatOf(toFolder ? "" : options.output, options.format);
    std::vector<std::string> outputs;
    if (toFolder) {
        std::string folder = options.output;
        if (folder.back() != '/') folder += '/';
        if (!isFolder(folder)) {
            reportError(options.output, "no such folder");
            return statusFindings; // as a missing folder in any other output name
        }
        std::map<std::string, std::string> seen;
        for (const std::string& input : options.inputs) {
            std::string name = folder + baseName(input) + extensionOf(format);
            // emplace leaves an existing entry alone, so at->second is the earlier input.
            // "a/cat.pic" and "b/cat.pic" both lead to "cat.png" in the folder; this is found
            // before any image is written.
            if (const auto [at, fresh] = seen.emplace(name, input); !fresh) {
                reportError(input,
                            "would overwrite the image of " + at->second + " (" + name + ")");
                return statusFailed;
            }
            outputs.push_back(std::move(name));
        }
    } else {
        outputs.push_back(options.output);
    }

    std::atomic<std::size_t> next{0};
    std::atomic<int> status{statusDone};
    std::mutex reportLock;
    const auto work = [&] {
        // The atomic increment hands each index to exactly one thread, and a thread stops when its
        // number is past the end. Input i and output i belong together.
        for (std::size_t i = next++; i < outputs.size(); i = next++) {
            const std::string& input = options.inputs[i];
            std::string failedName = input;
            std::string failure;
            try {
                const std::vector<std::uint8_t> image =
                    exportPicture(loadForExport(input), options, format);
                // From here on a failure concerns the output; loading, scaling and encoding are
                // blamed on the input.
                failedName = outputs[i];
                writeFileAtomically(outputs[i], image, Durability::Renamed);
            } catch (...) {
                failure = failureMessage();
            }
            if (!failure.empty()) {
                const std::lock_guard lock(reportLock);
                reportError(failedName, failure);
                // The status only ever changes to this one value, so the order in which threads
                // fail does not matter.
                status = statusFindings;
            }
        }
    };
    // hardware_concurrency may return 0 when it cannot tell, hence the lower bound of 1.
    unsigned jobs =
        options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, outputs.size()));
    if (jobs <= 1) {
        work();
    } else {
        // A jthread joins when it is destroyed, so leaving this block waits for all the work. The
        // status is read only after that, and the locals the threads refer to outlive them.
        std::vector<std::jthread> pool;
        pool.reserve(jobs);
        for (unsigned j = 0; j < jobs; ++j)
            pool.emplace_back(work);
    }
    return status;
}

namespace {

// Whether every scale x scale block of the image holds one colour (and so the image is an exact
// upscale); `where` receives the first block that does not.
bool isUpscale(const DecodedPng& image, int scale, std::size_t& where) {
    // This return leaves `where` untouched, so a caller must check the division itself before
    // using it.
    if (image.width % scale != 0 || image.height % scale != 0) return false;
    const auto width = static_cast<std::size_t>(image.width);
    const auto step = static_cast<std::size_t>(scale);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Each pixel is compared with the top left one of its block. At scale 2 and width 4,
            // the pixel (3, 1) is number 7 and its corner is (2, 0), number 2.
            const std::size_t corner = (y - y % step) * width + (x - x % step);
            const std::size_t at = y * width + x;
            // Palette indices are compared too, since two entries may hold the same colour and
            // taking the block back would lose one of them.
            if (!std::equal(image.rgba.begin() + static_cast<std::ptrdiff_t>(4 * at),
                            image.rgba.begin() + static_cast<std::ptrdiff_t>(4 * at + 4),
                            image.rgba.begin() + static_cast<std::ptrdiff_t>(4 * corner)) ||
                (!image.indices.empty() && image.indices[at] != image.indices[corner])) {
                where = corner;
                return false;
            }
        }
    }
    return true;
}

// The largest whole-number scale, up to the largest export scale, of which the image is an
// exact upscale (1 when it is none).
int upscaleOf(const DecodedPng& image) {
    std::size_t where = 0;
    // Going downwards matters: an exact x8 upscale is also an exact x4 and x2 one. An image of a
    // single colour goes as far as its sides allow, so 60 x 60 gives 60.
    for (int scale = maxScale; scale > 1; --scale) {
        if (isUpscale(image, scale, where)) return scale;
    }
    return 1;
}

// The image with each scale x scale block taken back to one pixel.
DecodedPng downscaled(const DecodedPng& image, int scale) {
    if (scale == 1) return image;
    DecodedPng out;
    out.width = image.width / scale;
    out.height = image.height / scale;
    out.palette = image.palette;
    const auto step = static_cast<std::size_t>(scale);
    for (std::size_t y = 0; y < static_cast<std::size_t>(out.height); ++y) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(out.width); ++x) {
            // The top left pixel stands for its block, which is right only after isUpscale has
            // accepted the scale. At scale 8 and width 240, the cell (2, 1) comes from pixel 1 * 8
            // * 240 + 16 = 1936.
            const std::size_t from = y * step * static_cast<std::size_t>(image.width) + x * step;
            out.rgba.insert(out.rgba.end(),
                            image.rgba.begin() + static_cast<std::ptrdiff_t>(4 * from),
                            image.rgba.begin() + static_cast<std::ptrdiff_t>(4 * from + 4));
            if (!image.indices.empty()) out.indices.push_back(image.indices[from]);
        }
    }
    return out;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The image at the scale asked for (0: the one it has) taken back to one pixel a cell, refused
// unless it is an exact upscale at that scale and then at most 30 x 30.
DecodedPng atActualSize(const DecodedPng& image, std::optional<int> asked) {
    int scale = asked.value_or(1);
    // An absent scale does not equal 0, so only an explicit request for automatic detection
    // searches for one.
    if (asked == 0) scale = upscaleOf(image);
    std::size_t where = 0;
    if (scale > 1 && !isUpscale(image, scale, where)) {
        const auto width = static_cast<std::size_t>(image.width);
        // isUpscale fails for two reasons, and only the second sets `where`; the sizes are tested
        // again to tell them apart.
        if (image.width % scale != 0 || image.height % scale != 0) {
            throw ImportError{"the image is " + sizeText(image.width, image.height) +
                              " pixels, which is no whole number of " + std::to_string(scale) +
                              " x " + std::to_string(scale) + " blocks (--scale " +
                              std::to_string(scale) + ")"};
        }
        // `where` is a pixel number, turned back into a column and a row: 124 in an image 60 wide
        // is (4, 2).
        throw ImportError{"the image is no exact x" + std::to_string(scale) + " upscale: the " +
                          std::to_string(scale) + " x " + std::to_string(scale) + " block at (" +
                          std::to_string(where % width) + ", " + std::to_string(where / width) +
                          ") holds more than one colour"};
    }
    if (image.width / scale <= maxSide && image.height / scale <= maxSide) {
        return downscaled(image, scale);
    }
    std::string why = "the image is " + sizeText(image.width, image.height) + " pixels";
    if (scale > 1)
        why += ", " + sizeText(image.width / scale, image.height / scale) + " at x" +
               std::to_string(scale);
    why += "; a picture is 1 to " + std::to_string(maxSide) + " cells in each direction";
    // An export of one's own picture at a larger scale is the commonest such image.
    if (!asked) {
        // The scale found here only feeds the hint in the message; an image is not shrunk unless
        // that was asked for.
        const int found = upscaleOf(image);
        if (found > 1 && image.width / found <= maxSide && image.height / found <= maxSide) {
            why += "; it is an exact x" + std::to_string(found) + " upscale of a " +
                   sizeText(image.width / found, image.height / found) + " picture (--scale " +
                   std::to_string(found) + " or --scale auto takes it back)";
        }
    }
    throw ImportError{why};
}

std::vector<std::uint8_t> pictureOf(const DecodedPng& decoded, const ImportOptions& options) {
    const DecodedPng image = atActualSize(decoded, options.scale);
    ImportedPicture picture =
        pictureFromPixels(image.width, image.height, image.rgba,
                          {options.nearest, static_cast<std::uint8_t>(options.transparent)},
                          image.indices, image.palette, "--nearest takes the nearest colour");
    // The conversion returns its refusal as text, which becomes an exception here so that
    // importPng and runImport meet it like a failure of size or scale.
    if (!picture.refusal.empty()) throw ImportError{std::move(picture.refusal)};
    return std::move(picture.bytes);
}

} // namespace

std::vector<std::uint8_t> importPng(std::span<const std::uint8_t> png,
                                    const ImportOptions& options) {
    try {
        return pictureOf(decodePng(png, maxSide, maxScale), options);
    } catch (const PngError& error) {
        // Decoding errors are passed on as import errors, so a caller handles one kind for both;
        // those thrown by pictureOf go through unchanged.
        throw ImportError{error.message};
    }
}

int runImport(const ImportOptions& options) {
    std::vector<std::uint8_t> picture;
    try {
        // The pointer closes the file on every way out of the block, an exception included. It is
        // closed before the output is written, which comes after the block.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openForReading(options.input),
                                                                   &std::fclose);
        picture = pictureOf(decodePng(file.get(), maxSide, maxScale), options);
    } catch (...) {
        reportError(options.input, failureMessage());
        return statusFindings;
    }
    return writeOutput(options.output, picture, Durability::Synced);
}

int writeOutput(const std::string& output, std::span<const std::uint8_t> bytes,
                Durability durability) {
    try {
        // Only file errors become a report and a status here; any other exception reaches the
        // caller.
        writeFileAtomically(output, bytes, durability);
    } catch (const FileError& error) {
        reportError(output, error.message);
        return statusFindings;
    }
    return statusDone;
}

int writeText(const std::string& output, const std::string& text) {
    return writeOutput(output, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

int runPalette(PaletteFormat format, const std::string& output) {
    return writeOutput(output, encodePalette(format));
}

} // namespace quildot::pic
