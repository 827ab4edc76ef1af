#pragma once

#include "editor/EditorSession.h"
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
    posix::PosixFileServices fileServices;
    MemoryKeptCopies keptCopies;
    EditorSession session;
    Screen& screen;
    Keyboard& keyboard;
    Editor& editor;

    explicit EditorOnHeadless(KeptCopies* kept = nullptr, EditorOptions options = {})
        : session({backend, console, fileServices, kept != nullptr ? *kept : keptCopies}, options),
          screen(session.screen()), keyboard(session.keyboard()), editor(session.editor()) {
        screen.open();
        editor.buildCursorImage();
        editor.newPicture();
    }
};

} // namespace quildot
