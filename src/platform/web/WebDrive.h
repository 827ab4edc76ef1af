#pragma once

#include "platform/FileServices.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quildot::web {

// The folder that is drive C, the working directory of the editor, and the folder of the kept
// copies, as the page keeps them in the browser's storage (web/quildot-library.js).
inline constexpr const char* driveFolder = "/pictures";

// A whole file of the page's folders, or nothing when there is none of that name.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path);
// Replaces the file at `path` with `bytes` (the page keeps it in the browser's storage).
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Drive C as record files use it: every file lives in the page, which keeps drive C in the
// browser's storage. An open file is read whole into memory and given back whole at its close,
// so a Save costs the page one write; only the one folder drive C holds files.
class WebFileServices final : public FileServices {
public:
    OpenResult open(const std::string& path, Access access, const CallSite& where) override;
    void create(const std::string& path, const CallSite& where) override;
    std::size_t readAt(Handle handle, std::uint32_t offset, std::span<std::uint8_t> bytes,
                       const CallSite& where) override;
    std::size_t writeAt(Handle handle, std::uint32_t offset, std::span<const std::uint8_t> bytes,
                        const CallSite& where) override;
    void close(Handle handle, const CallSite& where) override;
    std::string currentDirectory(const CallSite& where) override;
    std::vector<std::string> spellingsIgnoringCase(const std::string& directory,
                                                   const std::string& name) override;

private:
    struct OpenFile {
        std::string path;
        std::vector<std::uint8_t> bytes;
        bool written = false;
    };
    OpenFile& file(Handle handle, const CallSite& where);

    std::map<Handle, OpenFile> open_;
    Handle next_ = 1;
};

} // namespace quildot::web
