#include "web/PageRequests.h"

#include "picture/ColourMatch.h"
#include "picture/PictureCodec.h"
#include "platform/web/WebPage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quildot::web {

namespace {

constexpr int largestSide = 30;

// Plain stdio: the stream library would more than double the size of the download.
std::vector<std::uint8_t> readBytes(const std::string& path, bool& found) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    found = file != nullptr;
    if (file == nullptr) return bytes;
    std::uint8_t chunk[4096];
    std::size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    std::fclose(file);
    return bytes;
}

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// A name as the page lists it: a plain name in the drive's folder, nothing that climbs out.
bool plainName(std::string_view name) {
    return !name.empty() && name.size() <= 12 && name.find('/') == std::string_view::npos &&
           name != "." && name != "..";
}

void answer(int id, const std::string& message) {
    quildot_page_request_done(id, message.c_str(), nullptr, 0, 0);
}

void sendPixels(int id, std::string_view argument) {
    const std::string name(argument);
    bool found = false;
    const std::vector<std::uint8_t> bytes =
        plainName(name) ? readBytes(name, found) : std::vector<std::uint8_t>{};
    if (!found) return answer(id, name + ": no such file");
    const DecodedPicture picture = decodePicture(bytes);
    if (!picture.showable()) return answer(id, name + ": not a picture with cells to show");
    const auto& colours = paletteRgb8();
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(picture.width * picture.height * 4));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb8 colour = colours[picture.shownColour(x, y)];
            rgba.insert(rgba.end(), {colour.red, colour.green, colour.blue, 255});
        }
    }
    quildot_page_request_done(id, "", rgba.data(), picture.width, picture.height);
}

void importPixels(int id, std::string_view argument) {
    const std::size_t first = argument.find('\n');
    const std::size_t second = argument.find('\n', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return answer(id, "a malformed upload");
    }
    const std::string name(argument.substr(0, first));
    const int width =
        std::atoi(std::string(argument.substr(first + 1, second - first - 1)).c_str());
    const int height = std::atoi(std::string(argument.substr(second + 1)).c_str());
    if (!plainName(name)) return answer(id, "\"" + name + "\" is not a file name for drive C");
    if (width < 1 || height < 1 || width > largestSide || height > largestSide) {
        return answer(id, "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; a picture has 1 to 30 cells each way");
    }
    bool found = false;
    const std::vector<std::uint8_t> rgba = readBytes(uploadPixelsPath, found);
    std::remove(uploadPixelsPath);
    if (!found || rgba.size() != static_cast<std::size_t>(width * height * 4)) {
        return answer(id, "the upload's pixels went missing");
    }
    const ColourMatchResult match = matchColours(rgba, {});
    if (match.unmatched > 0) {
        const std::size_t i = match.firstUnmatched;
        std::string colour;
        for (std::size_t c = 0; c < 3; ++c) {
            colour += "0123456789abcdef"[rgba[4 * i + c] >> 4];
            colour += "0123456789abcdef"[rgba[4 * i + c] & 15];
        }
        return answer(
            id, "pixel (" + std::to_string(i % static_cast<std::size_t>(width)) + ", " +
                    std::to_string(i / static_cast<std::size_t>(width)) + ") has the colour #" +
                    colour + ", which is not in the palette; " + std::to_string(match.unmatched) +
                    (match.unmatched == 1 ? " pixel has" : " pixels have") + " no exact match");
    }
    CellGrid cells{};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                match.indices[static_cast<std::size_t>(y * width + x)];
        }
    }
    const std::vector<std::uint8_t> picture =
        encodePicture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), cells);
    if (!writeBytes(name, picture)) return answer(id, name + ": could not be written");
    quildot_page_sync_files();
    answer(id, "");
}

} // namespace

void handlePageRequest(int id, std::string_view kind, std::string_view argument) {
    if (kind == "pixels") return sendPixels(id, argument);
    if (kind == "import") return importPixels(id, argument);
    answer(id, "an unknown request");
}

} // namespace quildot::web
