#include "editor/Editor.h"
#include "platform/DisplayTable.h"
#include "platform/posix/PosixConsole.h"
#include "platform/posix/PosixFileServices.h"
#include "platform/posix/PosixKeptCopies.h"
#include "platform/posix/Signals.h"
#include "platform/posix/StandardDescriptors.h"

#include <memory>

using namespace quildot;

int main() {
    if (!posix::openClosedStandardDescriptors()) return 0;
    posix::installEndSignals();
    posix::PosixConsole console;
    // The first display of this build that can show the picture here: a window when the window
    // system answers, the terminal view on a controlling terminal, off-screen when the keys come
    // from redirected standard input.
    const std::unique_ptr<Backend> backend = openFirstDisplay(console);
    Screen screen(*backend, *backend, console);
    Keyboard keyboard(*backend, console);
    LineInput lineInput(screen, keyboard);
    posix::PosixFileServices fileServices;
    RecordFileTable files(fileServices);
    posix::PosixKeptCopies keptCopies;
    Editor editor({screen, keyboard, lineInput, files, console, *backend, *backend, keptCopies});
    return editor.run();
}
