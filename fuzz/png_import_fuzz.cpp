// Any bytes given to import either are refused with a message or give a picture file that
// loads as a normal picture of at most 30 x 30 cells; the same with --nearest and --scale auto.
#include "pic/Commands.h"
#include "picture/PictureCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quildot;
    for (const bool nearest : {false, true}) {
        pic::ImportOptions options;
        options.nearest = nearest;
        if (nearest) options.scale = 0;
        try {
            const std::vector<std::uint8_t> file = pic::importPng({data, size}, options);
            const DecodedPicture picture = decodePicture(file);
            if (picture.outcome != LoadOutcome::Normal || picture.width > 30 ||
                picture.height > 30) {
                std::abort();
            }
        } catch (const pic::ImportError& error) {
            if (error.message.empty()) std::abort();
        }
    }
    return 0;
}
