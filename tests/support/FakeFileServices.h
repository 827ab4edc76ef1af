#pragma once

#include "platform/FileServices.h"
#include "platform/posix/PosixFileServices.h"
#include "runtime/CallSite.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quildot {

// File services on the real file system in which single system calls can be made to answer as a
// failing disk, a locked file or a full directory would. A made-up answer goes through the same
// translation into ErrorCodes as the system's own, so tests see what the program would see.
class FakeFileServices final : public FileServices {
public:
    enum class Call : std::uint8_t { Open, Create, Read, Write, Close, CurrentDirectory };

    // The nth call of that kind from now on (1: the next one) answers errno `answer` without
    // reaching the system.
    void failCall(Call call, int nth, int answer);

    // The nth write from now on stores only its first `bytes` bytes.
    void shortenWrite(int nth, std::size_t bytes);

    // Answered as the working directory in place of the process's own.
    void setCurrentDirectory(std::string directory) { calls_.directory = std::move(directory); }

    // How many calls of that kind were made so far, counting the failed ones.
    [[nodiscard]] int count(Call call) const { return calls_.counts[index(call)]; }

    // How many handles opened through these services are still open.
    [[nodiscard]] std::size_t openHandles() const { return calls_.openDescriptors.size(); }

    OpenResult open(const std::string& path, Access access, const CallSite& where) override {
        return posix_.open(path, access, where);
    }
    void create(const std::string& path, const CallSite& where) override {
        posix_.create(path, where);
    }
    std::size_t readAt(Handle handle, std::uint32_t offset, std::span<std::uint8_t> bytes,
                       const CallSite& where) override {
        return posix_.readAt(handle, offset, bytes, where);
    }
    std::size_t writeAt(Handle handle, std::uint32_t offset, std::span<const std::uint8_t> bytes,
                        const CallSite& where) override {
        return posix_.writeAt(handle, offset, bytes, where);
    }
    void close(Handle handle, const CallSite& where) override { posix_.close(handle, where); }
    std::string currentDirectory(const CallSite& where) override {
        return posix_.currentDirectory(where);
    }
    std::vector<std::string> spellingsIgnoringCase(const std::string& directory,
                                                   const std::string& name) override {
        return posix_.spellingsIgnoringCase(directory, name);
    }

private:
    static constexpr std::size_t index(Call call) { return static_cast<std::size_t>(call); }

    struct Fault {
        Call call;
        int atCount;
        int answer;                  // errno, or 0 for a short write
        std::size_t storedBytes = 0; // for a short write
    };

    class Calls final : public posix::FileSystemCalls {
    public:
        int open(const char* path, int flags, mode_t mode) override;
        ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override;
        ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override;
        int close(int fd) override;
        char* getcwd(char* buffer, std::size_t size) override;

        // The fault planned for this call, which has just been counted.
        std::optional<Fault> next(Call call);

        std::array<int, 6> counts{};
        std::vector<Fault> faults;
        std::set<int> openDescriptors;
        std::optional<std::string> directory;
    };

    Calls calls_;
    posix::PosixFileServices posix_{calls_};
};

} // namespace quildot
