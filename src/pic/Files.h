#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace quildot::pic {

// A file that could not be read or written: `message` says why, for a person.
struct FileError {
    std::string message;
};

// The whole content of the named file, or of standard input for "-". Throws FileError (for a
// directory: "is a folder, not a file"); a name that is not a regular file (a device, a FIFO,
// a socket) is refused before it is read.
std::vector<std::uint8_t> readFile(const std::string& path);
// The same, for a file of at most `largest` bytes: a longer one (or an input that never ends) is
// refused with "is larger than ..." after reading no more than one byte past it.
std::vector<std::uint8_t> readFile(const std::string& path, std::size_t largest);

// Whether a written file must also survive a crash of the system right after the rename.
enum class Durability : std::uint8_t {
    Synced, // the data reaches the disk before the name points to it: picture files
    Renamed // the rename alone: images made from pictures, which can be made again
};

// Puts `bytes` into the named file so that the file has either its old content or all of the
// new: a temporary file in the same folder is written, synced (when asked) and renamed over the
// name. On any failure, or an end signal, the temporary file is removed, and on a failure
// FileError thrown. A regular file that existed keeps its permissions (without set-user-ID,
// set-group-ID and sticky bits); a new file, or one that replaces a symbolic link, gets the
// usual ones (0666 less the umask). A device, FIFO, socket or folder, or a link to one, is
// refused. "-" writes standard output.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         Durability durability = Durability::Synced);

// Writes `bytes` into the named file itself, truncated first, when the name is an existing
// regular file (not a link): the file keeps its inode, owner and permissions, so that whoever
// created it and holds it open, or may write nothing but it, reads the new content through it.
// False, with nothing touched, when the name is anything else. Throws FileError when the file
// cannot be written; what was written of it is truncated away again.
bool writeIntoRegularFile(const std::string& path, std::span<const std::uint8_t> bytes);

// A file written a piece at a time that appears under its name only whole, as
// writeFileAtomically's does: the pieces go to a hidden temporary beside the name (which an end
// signal removes), renamed over the name by `commit`; gone without a commit, the temporary is
// removed and the name left as it was. For "-" the pieces go to an unnamed temporary file,
// copied to standard output by `commit`. Throws FileError.
class StreamedOutput {
public:
    explicit StreamedOutput(const std::string& path);
    StreamedOutput(const StreamedOutput&) = delete;
    StreamedOutput& operator=(const StreamedOutput&) = delete;
    ~StreamedOutput();

    void write(std::span<const std::uint8_t> bytes);
    // Replaces bytes written before, `offset` bytes from the start.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void commit();

private:
    std::string path_;
    std::string temporary_;
    std::size_t slot_ = 0;
    int fd_ = -1;
};

// The bytes as a new file of that name, complete before the name appears, synced; false (and
// nothing written) when the name exists already. Throws FileError on any other failure.
bool writeNewFileOnly(const std::string& path, std::span<const std::uint8_t> bytes);

// The first `limit` bytes of the named file, or of standard input for "-" (all of a shorter
// one), and the size of the whole. Throws as readFile does.
struct FilePrefix {
    std::vector<std::uint8_t> bytes;
    std::int64_t size = 0;
};
FilePrefix readFilePrefix(const std::string& path, std::size_t limit);

// The named file, or standard input for "-", open for reading; the caller closes it (fclose).
// Throws FileError as readFile does.
std::FILE* openForReading(const std::string& path);

// Writes all of `bytes` to standard output; throws FileError when it cannot.
void writeStandardOutput(std::span<const std::uint8_t> bytes);

// Whether the name is an existing folder.
bool isFolder(const std::string& path);

// Reads the process's umask once, before threads start writing files.
void rememberUmask();

} // namespace quildot::pic
