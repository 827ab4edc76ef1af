#include "platform/web/WebServices.h"

#include "platform/web/WebDrive.h"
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

// The copies of pictures thrown away unsaved: the page keeps the newest 100 in the browser's
// storage, in the state folder where the program keeps them on any machine.
class WebKeptCopies final : public KeptCopies {
public:
    void keep(std::span<const std::uint8_t> pictureFile, KeepCause cause) noexcept override {
        quildot_page_keep_copy(pictureFile.data(), static_cast<int>(pictureFile.size()),
                               static_cast<int>(cause));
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
