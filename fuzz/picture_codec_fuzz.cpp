// Any bytes decode without a crash, every finding has words, and a picture that Load shows
// encodes to a file that decodes to the same picture with no findings beyond its values.
#include "picture/PictureCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quildot;
    const DecodedPicture picture = decodePicture({data, size});
    for (const PictureFinding& finding : picture.findings) {
        if (describeFinding(finding).empty()) std::abort();
    }
    if (picture.width > cellGridSize || picture.height > cellGridSize) std::abort();
    if (!picture.showable()) return 0;
    const std::vector<std::uint8_t> saved =
        encodePicture(picture.width, picture.height, picture.cells);
    const DecodedPicture again = decodePicture(saved);
    if (again.width != picture.width || again.height != picture.height) std::abort();
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            const auto uy = static_cast<std::size_t>(y);
            if (again.cells[ux][uy] != picture.cells[ux][uy]) std::abort();
        }
    }
    for (const PictureFinding& finding : again.findings) {
        if (finding.kind != FindingKind::ValueOutOfRange &&
            finding.kind != FindingKind::SizeAbove30) {
            std::abort();
        }
    }
    return 0;
}
