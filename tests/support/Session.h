#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quildot::testing {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string read(const std::string& name) const;
    void write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

enum class Stdin {
    Pipe, // bytes through a pipe: read one at a time
    File, // a regular file: may be read ahead
};

struct SessionResult {
    std::string output;    // every byte written to standard output
    int status = -1;       // the exit status, or -1 when the process did not exit normally
    std::string remaining; // with Stdin::File, what a reader after us finds left in the file
};

// Runs the real binary in `dir`, as a new session without a controlling terminal or a window
// system, with `input` as standard input and standard output captured.
SessionResult runSession(std::string_view input, const std::filesystem::path& dir,
                         Stdin kind = Stdin::Pipe);

// The bytes of the title screen and the side panel that every session starts with.
std::string startBytes();

// A picture file as the format lays it out: 128-byte records, one value at the start of each,
// the last record ending after its value.
std::string pictureFile(std::int16_t width, std::int16_t height,
                        const std::vector<std::int16_t>& cells);

// The recording of a session of these keys on redirected standard input, its texts going to
// redirected standard output, all at time 0; the input ends after them.
std::string scriptedRecording(std::string_view keys);

// Whether `output` ends with the report line of a fatal error with this message.
bool endsWithReport(const std::string& output, const std::string& message);

} // namespace quildot::testing
