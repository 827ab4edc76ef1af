/*
 * Serves the page's two requests with files named relative to the working directory.
 * handlePageRequest picks a handler by kind: one decodes a picture file and hands its colour
 * numbers over, the other turns uploaded pixels into a picture file. An upload's pixels travel in
 * files the page must have written before it asks, while the argument carries just the name, size
 * and matching mode. Every return path reports once under the request's id, through answer or,
 * when there are colours to deliver, directly.
 */
#include "web/PageRequests.h"

#include "picture/ImportedPicture.h"
#include "picture/PictureCodec.h"
#include "platform/web/WebPage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quildot::web {

namespace {

// The refusal text in importPixels spells this limit out as 30, so the two change together.
constexpr int largestSide = 30;

// Plain stdio: the stream library would more than double the size of the download.
std::vector<std::uint8_t> readBytes(const std::string& path, bool& found) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // Tells a missing file from an empty one, since both give back no bytes.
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
    // Buffered bytes may reach the file only at fclose, so its result counts too; it stands first
    // so that a short write still closes the file.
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

// The colour numbers of the picture's cells, row by row: the page writes the indexed PNG.
void sendColours(int id, std::string_view argument) {
    const std::string name(argument);
    bool found = false;
    // A name that is not plain leaves found false without touching the disk, and is reported like
    // a missing file.
    const std::vector<std::uint8_t> bytes =
        plainName(name) ? readBytes(name, found) : std::vector<std::uint8_t>{};
    if (!found) return answer(id, name + ": no such file");
    const DecodedPicture picture = decodePicture(bytes);
    if (!picture.showable()) return answer(id, name + ": not a picture with cells to show");
    std::vector<std::uint8_t> colours;
    colours.reserve(static_cast<std::size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            colours.push_back(picture.shownColour(x, y));
    }
    // The pointer is good only until this function returns, when colours is destroyed.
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
    // Text that is no number becomes 0 and fails the range check below.
    const int width = std::atoi(std::string(parts[1]).c_str());
    const int height = std::atoi(std::string(parts[2]).c_str());
    const bool nearest = parts[3] == "nearest";
    if (!plainName(name)) return answer(id, "\"" + name + "\" is not a file name for drive C");
    if (width < 1 || height < 1 || width > largestSide || height > largestSide) {
        return answer(id, "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; a picture has 1 to 30 cells each way");
    }
    bool found = false;
    const std::vector<std::uint8_t> rgba = readBytes(uploadPixelsPath, found);
    std::remove(uploadPixelsPath);
    const auto pixels = static_cast<std::size_t>(width * height);
    if (!found || rgba.size() != pixels * 4) return answer(id, "the upload's pixels went missing");
    // An indexed PNG also brings each pixel's index and its palette, so that a colour number
    // whose colour another number shares too (16 and 0, 31 and 15) comes back as itself.
    bool indexed = false;
    std::vector<std::uint8_t> indices = readBytes(uploadIndicesPath, indexed);
    // Left in place, old indices could be matched to a later upload of the same pixel count that
    // brought none.
    std::remove(uploadIndicesPath);
    bool paletted = false;
    const std::vector<std::uint8_t> paletteBytes = readBytes(uploadPalettePath, paletted);
    std::remove(uploadPalettePath);
    std::vector<Rgb8> palette;
    if (indexed && paletted && indices.size() == pixels) {
        // Stops before an incomplete triple: 7 bytes give 2 colours.
        for (std::size_t i = 0; i + 2 < paletteBytes.size(); i += 3)
            palette.push_back({paletteBytes[i], paletteBytes[i + 1], paletteBytes[i + 2]});
    } else {
        indices.clear();
    }
    const ImportedPicture picture =
        pictureFromPixels(width, height, rgba, {nearest, 0}, indices, palette,
                          "the nearest colour can be chosen instead");
    // Checked before writing, so a refused import leaves an existing file of that name as it was.
    if (!picture.refusal.empty()) return answer(id, picture.refusal);
    if (!writeBytes(name, picture.bytes)) return answer(id, name + ": could not be written");
    quildot_page_sync_files();
    answer(id, "");
}

} // namespace

void handlePageRequest(int id, std::string_view kind, std::string_view argument) {
    if (kind == "colours") return sendColours(id, argument);
    if (kind == "import") return importPixels(id, argument);
    answer(id, "an unknown request");
}

} // namespace quildot::web
