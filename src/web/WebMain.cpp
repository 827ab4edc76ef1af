// The browser's entry point: the editor on the page's canvas, its files on drive C in the
// browser's storage. When the program ends the page says so and offers to start it again.
#include "editor/Editor.h"
#include "picture/PictureCodec.h"
#include "platform/posix/PosixFileServices.h"
#include "platform/web/WebBackend.h"
#include "platform/web/WebPage.h"
#include "web/PageRequests.h"

#include <cstdio>
#include <emscripten.h>
#include <string_view>
#include <vector>

using namespace quildot;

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

// The editor while it runs, for the page's question below.
const Editor* runningEditor = nullptr;
std::vector<std::uint8_t> unsavedFile;

} // namespace

// The page asks this as it may be closed or reloaded (and before it lets a reload go): the bytes
// a Save of the editor's picture would write when it has unsaved changes, else nullptr; their
// count follows. Both run while the program sleeps in its key wait, and only read.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* quildot_web_unsaved_picture() {
    unsavedFile.clear();
    if (runningEditor == nullptr || !runningEditor->unsavedChanges()) return nullptr;
    const EditorState& state = runningEditor->state();
    unsavedFile = encodePicture(state.width, state.height, state.cells);
    return unsavedFile.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE int quildot_web_unsaved_size() {
    return static_cast<int>(unsavedFile.size());
}

// 1 while the editor sleeps waiting for a command: the page may then type one for the person.
extern "C" EMSCRIPTEN_KEEPALIVE int quildot_web_waiting_for_command() {
    return runningEditor != nullptr && runningEditor->waitingForCommand() ? 1 : 0;
}

// The page may start the editor with an option of the command line (Module.arguments):
// --pointer; anything else is left alone (this build has no undo history).
int main(int argc, char** argv) {
    EditorOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--pointer") options.pointer = true;
    }
    quildot_page_mount_drive();
    WebConsole console;
    WebFileServices fileServices;
    WebKeptCopies keptCopies;
    for (;;) {
        {
            WebBackend backend(web::handlePageRequest);
            Screen screen(backend, backend, console);
            Keyboard keyboard(backend, console);
            LineInput lineInput(screen, keyboard);
            RecordFileTable files(fileServices);
            Editor editor(
                {screen, keyboard, lineInput, files, console, backend, backend, keptCopies},
                options);
            runningEditor = &editor;
            editor.run();
            runningEditor = nullptr;
        }
        quildot_page_show_ended();
        web::waitForRestart();
    }
}
