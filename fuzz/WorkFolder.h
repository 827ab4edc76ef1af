#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace quildot::fuzzing {

namespace detail {
inline std::string workFolder;

inline void removeWorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(workFolder, ignored);
}
} // namespace detail

// The folder enterWorkFolder made.
inline const std::string& workFolder() {
    return detail::workFolder;
}

// Makes a folder of its own in the temporary folder for a target that writes files, and makes it
// the working folder; it is removed with what is in it when the fuzzer ends (libFuzzer ends
// with exit, which runs the removal). `name` is the folder's name without the random part.
inline void enterWorkFolder(const std::string& name) {
    detail::workFolder = std::filesystem::temp_directory_path() / (name + "-XXXXXX");
    if (::mkdtemp(detail::workFolder.data()) == nullptr ||
        ::chdir(detail::workFolder.c_str()) != 0) {
        std::abort();
    }
    std::atexit(detail::removeWorkFolder);
}

} // namespace quildot::fuzzing
