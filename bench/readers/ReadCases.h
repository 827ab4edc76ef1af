#pragma once
// The 30 x 30 picture the reader benchmarks read, and its plain PNG export, in memory and as
// files in a folder of their own (removed at exit).
#include "pic/Commands.h"
#include "picture/PictureCodec.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quildot::bench {

struct ReadCases {
    std::vector<std::uint8_t> picture;
    std::vector<std::uint8_t> png;
    std::string pictureFile; // named PIC, as the editor names pictures
    std::string pngFile;
};

inline void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline const ReadCases& readCases() {
    static const ReadCases cases = [] {
        CellGrid cells{};
        for (std::size_t y = 0; y < 30; ++y) {
            for (std::size_t x = 0; x < 30; ++x)
                cells[x][y] = static_cast<std::int16_t>((x * 37 + y * 11) % 256);
        }
        ReadCases made;
        made.picture = encodePicture(30, 30, cells);
        made.png = pic::exportPicture(decodePicture(made.picture), {}, pic::ImageFormat::Png);
        std::string folder = (std::filesystem::temp_directory_path() / "quildot-read-XXXXXX");
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        made.pictureFile = folder + "/PIC";
        made.pngFile = folder + "/PIC.png";
        writeFile(made.pictureFile, made.picture);
        writeFile(made.pngFile, made.png);
        static const std::string removed = folder;
        std::atexit([] { std::filesystem::remove_all(removed); });
        return made;
    }();
    return cases;
}

} // namespace quildot::bench
