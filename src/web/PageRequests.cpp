#include "web/PageRequests.h"

#include "picture/ImportedPicture.h"
#include "picture/PictureCodec.h"
#include "platform/web/WebDrive.h"
#include "platform/web/WebPage.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quildot::web {

namespace {

constexpr int largestSide = 30;
const std::vector<std::uint8_t> noBytes;

// What the page hands over in /tmp is read once: the file goes with the read.
std::optional<std::vector<std::uint8_t>> takeFile(const char* path) {
    std::optional<std::vector<std::uint8_t>> bytes = readFile(path);
    quildot_page_file_remove(path);
    return bytes;
}

std::string onDrive(std::string_view name) {
    return std::string(driveFolder) + '/' + std::string(name);
}

// A name as the page lists it: a plain name in the drive's folder, nothing that climbs out.
bool plainName(std::string_view name) {
    return !name.empty() && name.size() <= 12 && name.find('/') == std::string_view::npos &&
           name != "." && name != "..";
}

void answer(int id, const std::string& message) {
    quildot_page_request_done(id, message.c_str(), nullptr, 0, 0);
}

// The colour numbers of the picture's cells, row by row: the page writes the indexed PNG.
void sendColours(int id, std::string_view argument) {
    const std::string name(argument);
    const std::optional<std::vector<std::uint8_t>> bytes =
        plainName(name) ? readFile(onDrive(name)) : std::nullopt;
    if (!bytes) return answer(id, name + ": no such file");
    const DecodedPicture picture = decodePicture(*bytes);
    if (!picture.showable()) return answer(id, name + ": not a picture with cells to show");
    std::vector<std::uint8_t> colours;
    colours.reserve(static_cast<std::size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            colours.push_back(picture.shownColour(x, y));
    }
    quildot_page_request_done(id, "", colours.data(), picture.width, picture.height);
}

// The lines of an import's argument: name, width, height, and "nearest" or "exact".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        // The parts are views into text. "A\n2\n1\nexact" gives four; a newline at the end would
        // add an empty fifth.
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

void importPixels(int id, std::string_view argument) {
    const std::vector<std::string_view> parts = lines(argument);
    if (parts.size() != 4) return answer(id, "a malformed upload");
    const std::string name(parts[0]);
    const int width = std::atoi(std::string(parts[1]).c_str());
    const int height = std::atoi(std::string(parts[2]).c_str());
    const bool nearest = parts[3] == "nearest";
    if (!plainName(name)) return answer(id, "\"" + name + "\" is not a file name for drive C");
    if (width < 1 || height < 1 || width > largestSide || height > largestSide) {
        return answer(id, "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; a picture has 1 to 30 cells each way");
    }
    const std::vector<std::uint8_t> rgba = takeFile(uploadPixelsPath).value_or(noBytes);
    const auto pixels = static_cast<std::size_t>(width * height);
    if (rgba.size() != pixels * 4) return answer(id, "the upload's pixels went missing");
    // An indexed PNG also brings each pixel's index and its palette, so that a colour number
    // whose colour another number shares too (16 and 0, 31 and 15) comes back as itself.
    std::vector<std::uint8_t> indices = takeFile(uploadIndicesPath).value_or(noBytes);
    const std::vector<std::uint8_t> paletteBytes = takeFile(uploadPalettePath).value_or(noBytes);
    std::vector<Rgb8> palette;
    if (indices.size() == pixels) {
        for (std::size_t i = 0; i + 2 < paletteBytes.size(); i += 3)
            palette.push_back({paletteBytes[i], paletteBytes[i + 1], paletteBytes[i + 2]});
    } else {
        indices.clear();
    }
    const ImportedPicture picture =
        pictureFromPixels(width, height, rgba, {nearest, 0}, indices, palette,
                          "the nearest colour can be chosen instead");
    if (!picture.refusal.empty()) return answer(id, picture.refusal);
    writeFile(onDrive(name), picture.bytes);
    answer(id, "");
}

// The bytes the page handed over become the file NAME of drive C, as they are.
void storeFile(int id, std::string_view name) {
    const std::optional<std::vector<std::uint8_t>> bytes = takeFile(uploadFilePath);
    if (!plainName(name))
        return answer(id, "\"" + std::string(name) + "\" is not a file name for drive C");
    if (!bytes) return answer(id, "the upload went missing");
    writeFile(onDrive(name), *bytes);
    answer(id, "");
}

// "FROM\nTO": the file FROM of drive C is called TO, in place of any file TO was.
void renameFile(int id, std::string_view argument) {
    const std::vector<std::string_view> parts = lines(argument);
    if (parts.size() != 2 || !plainName(parts[0]) || !plainName(parts[1]))
        return answer(id, "a malformed rename");
    const std::optional<std::vector<std::uint8_t>> bytes = readFile(onDrive(parts[0]));
    if (!bytes) return answer(id, std::string(parts[0]) + ": no such file");
    writeFile(onDrive(parts[1]), *bytes);
    quildot_page_file_remove(onDrive(parts[0]).c_str());
    answer(id, "");
}

void deleteFile(int id, std::string_view name) {
    if (!plainName(name) || !readFile(onDrive(name)))
        return answer(id, std::string(name) + ": no such file");
    quildot_page_file_remove(onDrive(name).c_str());
    answer(id, "");
}

} // namespace

void handlePageRequest(int id, std::string_view kind, std::string_view argument) {
    if (kind == "colours") return sendColours(id, argument);
    if (kind == "import") return importPixels(id, argument);
    if (kind == "store") return storeFile(id, argument);
    if (kind == "rename") return renameFile(id, argument);
    if (kind == "delete") return deleteFile(id, argument);
    answer(id, "an unknown request");
}

} // namespace quildot::web
