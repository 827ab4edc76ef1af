#pragma once

#include "editor/Editor.h"
#include "editor/MemoryConsole.h"
#include "editor/MemoryKeptCopies.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/posix/PosixFileServices.h"

namespace quildot {

// The whole editor on the off-screen display, started up as far as the first canvas, for
// benchmarks that drive its commands directly. Its kept copies stay in memory unless others are
// given.
struct EditorOnHeadless {
    HeadlessBackend backend;
    MemoryConsole console{false, false};
    Screen screen{backend, backend, console};
    Keyboard keyboard{backend, console};
    LineInput lineInput{screen, keyboard};
    posix::PosixFileServices fileServices;
    RecordFileTable files{fileServices};
    MemoryKeptCopies keptCopies;
    Editor editor;

    explicit EditorOnHeadless(KeptCopies* kept = nullptr, EditorOptions options = {})
        : editor{{screen, keyboard, lineInput, files, console, backend, backend,
                  kept != nullptr ? *kept : keptCopies},
                 options} {
        screen.open();
        editor.buildCursorImage();
        editor.newPicture();
    }
};

} // namespace quildot
