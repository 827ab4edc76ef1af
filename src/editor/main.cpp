#include "editor/Editor.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/posix/PosixConsole.h"
#include "platform/posix/PosixFileServices.h"
#include "platform/posix/Signals.h"
#include "platform/posix/StandardDescriptors.h"
#include "platform/terminal/TerminalBackend.h"
#include "platform/window/WindowBackend.h"

#include <memory>

using namespace quildot;

namespace {

// The display, in order of preference: a window when the window system answers; the terminal
// view when the process has a controlling terminal; off-screen when the keys come from
// redirected standard input; otherwise none, and opening the screen fails.
std::unique_ptr<Backend> chooseBackend(Console& console) {
    if (auto window = openWindowBackend(console)) return window;
    if (auto terminal = openTerminalBackend(console)) return terminal;
    if (!console.stdinIsTerminal()) return std::make_unique<HeadlessBackend>();
    return std::make_unique<HeadlessBackend>(false);
}

} // namespace

int main() {
    if (!posix::openClosedStandardDescriptors()) return 0;
    posix::installEndSignals();
    posix::PosixConsole console;
    const std::unique_ptr<Backend> backend = chooseBackend(console);
    Screen screen(*backend, *backend, console);
    Keyboard keyboard(*backend, console);
    LineInput lineInput(screen, keyboard);
    posix::PosixFileServices fileServices;
    RecordFileTable files(fileServices);
    Editor editor({screen, keyboard, lineInput, files, console, *backend, *backend});
    return editor.run();
}
