#include "platform/web/WebServices.h"

#include "platform/posix/PosixFileServices.h"
#include "platform/web/WebPage.h"

#include <cstdio>

namespace quildot::web {

namespace {

// The page is the terminal: standard input and output are the keyboard and the screen, so the
// editor draws every text. Nothing is ever read from standard input.
class WebConsole final : public Console {
public:
    [[nodiscard]] bool stdinIsTerminal() const override { return true; }
    [[nodiscard]] bool stdoutIsTerminal() const override { return true; }
    std::optional<std::uint8_t> readByte() override { return std::nullopt; }
    [[nodiscard]] std::size_t bytesReady() const override { return 0; }
    void write(std::string_view bytes) override {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    }
    [[nodiscard]] bool endRequested() const override { return false; }
    void waitKeyRaw() override {}
    void finish() override {}
};

// The files of drive C, kept in the browser's storage: every close writes the drive out, so a
// reload of the page finds every picture saved before it. The drive is read before the first
// key reaches the editor, so no operation waits for it.
class WebFileServices final : public FileServices {
public:
    OpenResult open(const std::string& path, Access access, const CallSite& where) override {
        return files_.open(path, access, where);
    }
    void create(const std::string& path, const CallSite& where) override {
        files_.create(path, where);
        quildot_page_sync_files();
    }
    std::size_t readAt(Handle handle, std::uint32_t offset, std::span<std::uint8_t> bytes,
                       const CallSite& where) override {
        return files_.readAt(handle, offset, bytes, where);
    }
    std::size_t writeAt(Handle handle, std::uint32_t offset, std::span<const std::uint8_t> bytes,
                        const CallSite& where) override {
        return files_.writeAt(handle, offset, bytes, where);
    }
    void close(Handle handle, const CallSite& where) override {
        try {
            files_.close(handle, where);
        } catch (...) {
            quildot_page_sync_files();
            throw;
        }
        quildot_page_sync_files();
    }
    std::string currentDirectory(const CallSite& where) override {
        return files_.currentDirectory(where);
    }
    std::vector<std::string> spellingsIgnoringCase(const std::string& directory,
                                                   const std::string& name) override {
        return files_.spellingsIgnoringCase(directory, name);
    }

private:
    posix::PosixFileServices files_;
};

// The copies of pictures thrown away unsaved: the page keeps the newest 100 in the browser's
// storage, in the state folder where the program keeps them on any machine.
class WebKeptCopies final : public KeptCopies {
public:
    void keep(std::span<const std::uint8_t> pictureFile, KeepCause) noexcept override {
        quildot_page_keep_copy(pictureFile.data(), static_cast<int>(pictureFile.size()));
    }
};

} // namespace

Console& console() {
    static WebConsole console;
    return console;
}

FileServices& fileServices() {
    static WebFileServices files;
    return files;
}

KeptCopies& keptCopies() {
    static WebKeptCopies copies;
    return copies;
}

} // namespace quildot::web
