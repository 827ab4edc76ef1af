#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quildot::posix {

// The file that a session is recorded into, written as the session goes.
class RecordingFile {
public:
    // Opens `path` for a new recording: a new file, or an existing regular file that is empty or
    // whose first bytes `isRecording` takes for a recording, which is then emptied. Anything else
    // is never replaced, nor is a recording that another session is writing (it holds a lock on
    // it until it closes it): nullptr, and `problem` says why.
    static std::unique_ptr<RecordingFile> open(const std::string& path,
                                               bool (*isRecording)(std::string_view start),
                                               std::string& problem);

    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Writes all of `bytes` at the end of the file; false when the file takes no more (failure()
    // then says why).
    bool write(std::string_view bytes);

    // From now until this file is closed, a crash of the program (a fatal signal: a bad memory
    // access, an abort, ...) and a call of exit() first call `complete(context)` and then write
    // the `*size` bytes at `data`: the lines the recording had not yet written. `complete` may only
    // do what a signal handler may (no allocation, no locks). All stay valid as long as this file.
    void writeOnCrash(const char* data, const std::atomic<std::size_t>* size,
                      void (*complete)(void* context), void* context);

    [[nodiscard]] const std::string& failure() const { return failure_; }

    // Called when the session does not start after all: a file that open() made is removed
    // again, and one that was there stays (empty).
    void discard();

private:
    RecordingFile(int fd, std::string path, bool made)
        : fd_(fd), path_(std::move(path)), made_(made) {}

    int fd_;
    std::string path_;
    bool made_;
    std::string failure_;
};

// What a regular file held when it was read to its end: its size and the CRC-32 of its bytes (that
// of zlib and PNG); or why it could not be: `error` is the errno of the failure (ENOENT: no such
// file; EINVAL: not a regular file), 0 when it was read.
struct FileFingerprint {
    int error = 0;
    std::uint64_t size = 0;
    std::uint32_t checksum = 0;
};
FileFingerprint fingerprintOf(const std::string& path);

// The whole content of the named file into `content`: a regular file or a FIFO (read to its end),
// of at most `limit` bytes. False with `problem` when it cannot be read, is larger, or is
// anything else (a folder, a device, a socket), which is never opened.
bool readWholeFile(const std::string& path, std::size_t limit, std::string& content,
                   std::string& problem);

} // namespace quildot::posix
