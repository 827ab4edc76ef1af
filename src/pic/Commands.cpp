#include "pic/Commands.h"

#include "pic/Files.h"
#include "picture/ColourMatch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace quildot::pic {

namespace {

constexpr int maxSide = 30;
constexpr std::size_t valuesListed = 8; // values outside 0...255 named one by one in the text

const char* outcomeText(LoadOutcome outcome) {
    switch (outcome) {
    case LoadOutcome::Normal: return "loads as a normal picture";
    case LoadOutcome::WithFindings: return "loads with findings";
    case LoadOutcome::EndsEditor: return "ends the editor";
    }
    return "";
}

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
    if (picture.outcome == LoadOutcome::EndsEditor) return counts;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            ++counts[picture.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]];
        }
    }
    return counts;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

ImageFormat formatOf(const std::string& name, std::optional<ImageFormat> asked) {
    if (asked) return *asked;
    const auto endsWith = [&](std::string_view ending) {
        if (name.size() < ending.size()) return false;
        std::string tail = name.substr(name.size() - ending.size());
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return tail == ending;
    };
    if (endsWith(".ppm")) return ImageFormat::Ppm;
    if (endsWith(".pam")) return ImageFormat::Pam;
    return ImageFormat::Png;
}

const char* extensionOf(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png: return ".png";
    case ImageFormat::Ppm: return ".ppm";
    case ImageFormat::Pam: return ".pam";
    }
    return "";
}

// An input that cannot become an image: what info says about it.
struct Refusal {
    std::string message;
};

DecodedPicture loadForExport(const std::string& input) {
    const FilePrefix bytes = readFilePrefix(input, pictureReachBytes);
    DecodedPicture picture = decodePicture(bytes.bytes, bytes.size);
    if (picture.showable()) return picture;
    std::string why = "refused, since it " + std::string(outcomeText(picture.outcome));
    for (const PictureFinding& finding : picture.findings) {
        if (finding.kind == FindingKind::EmptySize ||
            finding.kind == FindingKind::BadRecordNumber) {
            why = describeFinding(finding);
            break;
        }
    }
    throw Refusal{"not exported: " + why};
}

IndexedImage finish(IndexedImage image, const ExportOptions& options) {
    if (options.canvas == 0) return image;
    if (image.width > options.canvas || image.height > options.canvas) {
        throw Refusal{"the image is " + std::to_string(image.width) + " x " +
                      std::to_string(image.height) + " pixels, larger than the " +
                      std::to_string(options.canvas) + " x " + std::to_string(options.canvas) +
                      " canvas"};
    }
    const auto background =
        static_cast<std::uint8_t>(options.transparent >= 0 ? options.transparent : 0);
    return centred(image, options.canvas, background);
}

std::vector<std::uint8_t> encodeImage(const IndexedImage& image, ImageFormat format,
                                      int transparent) {
    switch (format) {
    case ImageFormat::Png: return encodeIndexedPng(image, transparent);
    case ImageFormat::Ppm: return encodePpm(image);
    case ImageFormat::Pam: return encodePam(image, transparent);
    }
    return {};
}

// The scale for a canvas without --scale: the largest that fits.
int scaleFor(const IndexedImage& image, const ExportOptions& options) {
    if (options.scale != 0) return options.scale;
    if (options.canvas == 0) return 1;
    const int side = std::max(image.width, image.height);
    return std::clamp(options.canvas / std::max(side, 1), 1, 64);
}

std::string baseName(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

} // namespace

void reportError(const std::string& name, const std::string& message) {
    const std::string line = "quildot-pic: " + name + ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string infoText(const std::string& name, const DecodedPicture& picture) {
    std::string out = name + ": ";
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
                out += " shown as " + std::to_string(static_cast<std::uint8_t>(value & 0xFF));
            }
            out += " (" + cellCount(count) + ")";
        }
        out += "\n";
    }
    std::size_t values = 0;
    std::size_t valuesTotal = 0;
    for (const PictureFinding& finding : picture.findings) {
        if (finding.kind == FindingKind::ValueOutOfRange) ++valuesTotal;
    }
    for (const PictureFinding& finding : picture.findings) {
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
            status = std::max(status, static_cast<int>(picture.outcome));
        } catch (const FileError& error) {
            reportError(file, error.message);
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
    return encodeImage(finish(scaled(image, scaleFor(image, options)), options), format,
                       options.transparent);
}

int runExport(const ExportOptions& options) {
    rememberUmask();
    const bool toFolder = (options.output.size() > 1 && options.output.back() == '/') ||
                          (options.output != "-" && isFolder(options.output));

    if (options.sheetColumns > 0) {
        if (toFolder) {
            reportError(options.output, "a sheet is one image: name a file, not a folder");
            return statusFailed;
        }
        std::vector<IndexedImage> images;
        for (const std::string& input : options.inputs) {
            try {
                images.push_back(pictureImage(loadForExport(input)));
            } catch (const FileError& error) {
                reportError(input, error.message);
                return statusFindings;
            } catch (const Refusal& refusal) {
                reportError(input, refusal.message + "; no sheet written");
                return statusFindings;
            }
        }
        int scale = options.scale;
        if (scale == 0) scale = 1;
        std::vector<IndexedImage> big;
        big.reserve(images.size());
        for (const IndexedImage& image : images)
            big.push_back(scaled(image, scale));
        const auto background =
            static_cast<std::uint8_t>(options.transparent >= 0 ? options.transparent : 0);
        try {
            const IndexedImage all =
                finish(sheet(big, options.sheetColumns, options.padding, background), options);
            const ImageFormat format = formatOf(options.output, options.format);
            writeFileAtomically(options.output, encodeImage(all, format, options.transparent),
                                Durability::Renamed);
        } catch (const Refusal& refusal) {
            reportError(options.output, refusal.message);
            return statusFindings;
        } catch (const FileError& error) {
            reportError(options.output, error.message);
            return statusFindings;
        } catch (const PngError& error) {
            reportError(options.output, error.message);
            return statusFindings;
        }
        return statusDone;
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
            return statusFailed;
        }
        std::map<std::string, std::string> seen;
        for (const std::string& input : options.inputs) {
            std::string name = folder + baseName(input) + extensionOf(format);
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
        for (std::size_t i = next++; i < outputs.size(); i = next++) {
            const std::string& input = options.inputs[i];
            std::string failedName = input;
            std::string failure;
            try {
                const std::vector<std::uint8_t> image =
                    exportPicture(loadForExport(input), options, format);
                failedName = outputs[i];
                writeFileAtomically(outputs[i], image, Durability::Renamed);
            } catch (const FileError& error) {
                failure = error.message;
            } catch (const Refusal& refusal) {
                failure = refusal.message;
            } catch (const PngError& error) {
                failure = error.message;
            }
            if (!failure.empty()) {
                const std::lock_guard lock(reportLock);
                reportError(failedName, failure);
                status = statusFindings;
            }
        }
    };
    unsigned jobs =
        options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, outputs.size()));
    if (jobs <= 1) {
        work();
    } else {
        std::vector<std::jthread> pool;
        pool.reserve(jobs);
        for (unsigned j = 0; j < jobs; ++j)
            pool.emplace_back(work);
    }
    return status;
}

namespace {

std::vector<std::uint8_t> pictureOf(const DecodedPng& image, bool nearest,
                                    std::uint8_t transparent) {
    const ColourMatchResult match =
        matchColours(image.rgba, {nearest, transparent}, image.indices, image.palette);
    if (match.unmatched > 0) {
        const std::size_t i = match.firstUnmatched;
        char colour[8];
        std::snprintf(colour, sizeof colour, "%02x%02x%02x", image.rgba[4 * i],
                      image.rgba[4 * i + 1], image.rgba[4 * i + 2]);
        throw ImportError{"pixel (" + std::to_string(i % static_cast<std::size_t>(image.width)) +
                          ", " + std::to_string(i / static_cast<std::size_t>(image.width)) +
                          ") has the colour #" + colour + ", which is not in the palette; " +
                          std::to_string(match.unmatched) +
                          (match.unmatched == 1 ? " pixel has" : " pixels have") +
                          " no exact match (--nearest takes the nearest colour)"};
    }
    CellGrid cells{};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                match.indices[static_cast<std::size_t>(y * image.width + x)];
        }
    }
    return encodePicture(static_cast<std::int16_t>(image.width),
                         static_cast<std::int16_t>(image.height), cells);
}

} // namespace

std::vector<std::uint8_t> importPng(std::span<const std::uint8_t> png, bool nearest,
                                    std::uint8_t transparent) {
    try {
        return pictureOf(decodePng(png, maxSide), nearest, transparent);
    } catch (const PngError& error) {
        throw ImportError{error.message};
    }
}

int runImport(const ImportOptions& options) {
    std::vector<std::uint8_t> picture;
    try {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openForReading(options.input),
                                                                   &std::fclose);
        picture = pictureOf(decodePng(file.get(), maxSide), options.nearest,
                            static_cast<std::uint8_t>(options.transparent));
    } catch (const FileError& error) {
        reportError(options.input, error.message);
        return statusFindings;
    } catch (const PngError& error) {
        reportError(options.input, error.message);
        return statusFindings;
    } catch (const ImportError& error) {
        reportError(options.input, error.message);
        return statusFindings;
    }
    try {
        writeFileAtomically(options.output, picture);
    } catch (const FileError& error) {
        reportError(options.output, error.message);
        return statusFindings;
    }
    return statusDone;
}

int runPalette(PaletteFormat format, const std::string& output) {
    try {
        writeFileAtomically(output, encodePalette(format), Durability::Renamed);
    } catch (const FileError& error) {
        reportError(output, error.message);
        return statusFindings;
    }
    return statusDone;
}

} // namespace quildot::pic
