#include "pic/Thumbnail.h"

#include "pic/Commands.h"
#include "pic/Files.h"
#include "pic/Raster.h"

#include <algorithm>
#include <array>

namespace quildot::pic {

namespace {

// Every nth pixel of every nth row, from the first: a whole-number shrink.
IndexedImage everyNth(const IndexedImage& image, int n) {
    IndexedImage out;
    // Rounds up to match the loops below: 30 pixels with n = 4 give 8, taken at 0, 4, ..., 28.
    out.width = (image.width + n - 1) / n;
    out.height = (image.height + n - 1) / n;
    out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < image.height; y += n) {
        for (int x = 0; x < image.width; x += n)
            out.pixels.push_back(
                image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(x)]);
    }
    return out;
}

// A colour number no pixel has, highest first (the lowest ones are the ones pictures use most);
// -1 when the image shows all 256.
int unusedColour(const IndexedImage& image) {
    std::array<bool, 256> used{};
    for (const std::uint8_t pixel : image.pixels)
        used[pixel] = true;
    for (int colour = 255; colour >= 0; --colour) {
        if (!used[static_cast<std::size_t>(colour)]) return colour;
    }
    return -1;
}

} // namespace

Thumbnail makeThumbnail(const DecodedPicture& picture, int size) {
    IndexedImage image = pictureImage(picture);
    const int side = std::max(image.width, image.height);
    // A side of 30 at size 128 is enlarged by 128 / 30 = 4 to 120; at size 16 it is shrunk by (30
    // + 15) / 16 = 2 to 15.
    image = side <= size ? scaled(image, size / side) : everyNth(image, (side + size - 1) / size);
    Thumbnail thumbnail;
    // Sought after the resizing, as a shrink may drop colours and so free a number.
    thumbnail.transparent = unusedColour(image);
    // With all 256 numbers in use none is left for a margin, and the image keeps the size it has.
    thumbnail.image = thumbnail.transparent < 0
                          ? std::move(image)
                          : centred(image, size, static_cast<std::uint8_t>(thumbnail.transparent));
    return thumbnail;
}

int runThumbnail(int size, const std::string& input, const std::string& output) {
    rememberUmask();
    DecodedPicture picture;
    try {
        const FilePrefix bytes = readFilePrefix(input, pictureReachBytes);
        picture = decodePicture(bytes.bytes, bytes.size);
    } catch (const FileError& error) {
        reportError(input, error.message);
        return statusFindings;
    }
    if (!picture.showable()) {
        std::string why = whyNotShowable(picture);
        if (why.empty()) why = "Load ends the editor with it";
        reportError(input, "no thumbnail: " + why);
        return statusFindings;
    }
    const Thumbnail thumbnail = makeThumbnail(picture, size);
    const std::vector<std::uint8_t> png = encodeIndexedPng(thumbnail.image, thumbnail.transparent);
    // A thumbnail service may create the output itself and read it back through that file, or
    // leave nothing but it writable: the thumbnail goes into the file it was given.
    try {
        if (writeIntoRegularFile(output, png)) return statusDone;
    } catch (const FileError& error) {
        reportError(output, error.message);
        return statusFindings;
    }
    return writeOutput(output, png);
}

} // namespace quildot::pic
