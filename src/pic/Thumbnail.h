#pragma once

#include "pic/PngCodec.h"
#include "picture/PictureCodec.h"

#include <string>

namespace quildot::pic {

// The largest side a thumbnail may be asked for.
inline constexpr int maxThumbnailSize = 4096;

// A thumbnail of a picture that Load shows (showable()), for a side of at most `size` pixels.
struct Thumbnail {
    IndexedImage image;
    int transparent = -1; // the colour number of the transparent margin, or -1 for none
};

// The picture at the largest whole-number scale that fits `size` x `size` (every cell a square of
// pixels), in the middle of a square of that side whose margin is transparent. The margin takes
// a colour number the picture does not show; a picture that shows all 256 colours gets no margin
// (the image is then the scaled picture alone, at most `size` each way). A picture wider or
// taller than `size` shows every nth cell, n the smallest whole number that fits.
Thumbnail makeThumbnail(const DecodedPicture& picture, int size);

// `thumbnail -s SIZE INPUT OUTPUT`: writes the PNG thumbnail of the picture file INPUT to OUTPUT
// (whole or not at all). A file that Load would make empty or that ends the editor is refused,
// with info's finding, and nothing is written. Returns the exit status.
int runThumbnail(int size, const std::string& input, const std::string& output);

} // namespace quildot::pic
