// The browser's entry point: the editor on the page's canvas, its files on drive C in the
// browser's storage. When the program ends the page says so and offers to start it again.
#include "editor/EditorSession.h"
#include "picture/PictureCodec.h"
#include "platform/web/WebBackend.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebServices.h"
#include "web/PageRequests.h"

#include <cstdio>
#include <emscripten.h>
#include <string_view>
#include <vector>

using namespace quildot;

namespace {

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

// The picture's size, width × 256 + height (0 while no editor runs): on a narrow screen the page
// shows the picture's cells large.
extern "C" EMSCRIPTEN_KEEPALIVE int quildot_web_picture_size() {
    if (runningEditor == nullptr) return 0;
    const EditorState& state = runningEditor->state();
    return (state.width & 0xFF) * 256 + (state.height & 0xFF);
}

// The page may start the editor with options of the command line (Module.arguments):
// --pointer and --undo; anything else is left alone.
// May sleep: built to wait for the page in the browser.
int main(int argc, char** argv) {
    EditorOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--pointer") options.pointer = true;
        if (std::string_view(argv[i]) == "--undo") options.undo = true;
    }
    quildot_page_mount_drive();
    Console& console = web::console();
    FileServices& fileServices = web::fileServices();
    KeptCopies& keptCopies = web::keptCopies();
    for (;;) {
        {
            WebBackend backend(web::handlePageRequest);
            EditorSession session({backend, console, fileServices, keptCopies}, options);
            Editor& editor = session.editor();
            runningEditor = &editor;
            session.run();
            runningEditor = nullptr;
        }
        quildot_page_show_ended();
        web::waitForRestart();
    }
}
