// Any file content loads without a crash or a read outside the picture grid, and what Load
// leaves in the editor can be saved again.
#include "WorkFolder.h"
#include "editor/EditorSession.h"
#include "editor/MemoryConsole.h"
#include "editor/MemoryKeptCopies.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/posix/ConfinedFileServices.h"
#include "platform/posix/PosixFileServices.h"
#include "runtime/RuntimeError.h"

#include <fstream>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    quildot::fuzzing::enterWorkFolder("quildot-load-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quildot;
    std::ofstream("IN", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    HeadlessBackend backend;
    MemoryConsole console(false, false); // the answers to the prompts are standard input
    console.feed("in\rout\r");
    // IN is read from the folder; OUT stays in memory.
    posix::PosixFileServices disk;
    posix::ConfinedFileServices fileServices(disk, posix::ConfinedFileServices::Writes::InMemory,
                                             {});
    MemoryKeptCopies keptCopies;
    EditorSession session({backend, console, fileServices, keptCopies}, {});
    Editor& editor = session.editor();
    session.screen().open();
    editor.buildCursorImage();
    editor.newPicture();
    try {
        editor.loadPicture();
    } catch (const RuntimeError&) {
        // A file whose record numbers leave 16 bits ends the program here; nothing to save.
        session.files().closeAll();
        return 0;
    }
    editor.savePicture(); // must not raise: the editor holds a picture it can show and save
    return 0;
}
