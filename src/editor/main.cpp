#include "editor/CommandLine.h"
#include "editor/Editor.h"
#include "platform/DesktopConsole.h"
#include "platform/DisplayTable.h"
#include "platform/posix/PosixConsole.h"
#include "platform/posix/PosixFileServices.h"
#include "platform/posix/PosixKeptCopies.h"
#include "platform/posix/Signals.h"
#include "platform/posix/StandardDescriptors.h"
#include "platform/posix/StartFile.h"
#include "quildot/Version.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace quildot;

namespace {

void writeTo(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    if (!posix::openClosedStandardDescriptors()) return 0;
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = parseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help: writeTo(stdout, usageText()); return 0;
    case CommandLine::Action::Version:
        writeTo(stdout, std::string("quildot ") + versionText + "\n");
        return 0;
    case CommandLine::Action::UsageError:
        writeTo(stderr, "quildot: " + line.problem + "\n" + usageText());
        return 2;
    case CommandLine::Action::Edit: break;
    }

    posix::PosixFileServices fileServices;
    std::string startFile;
    if (!line.file.empty()) {
        // Refused before anything starts, so that a launcher's wrong file never shows a window.
        try {
            startFile = posix::enterFolderOf(line.file, fileServices);
        } catch (const posix::StartFileRefused& refused) {
            writeTo(stderr, std::string("quildot: ") + refused.what() + "\n");
            return 2;
        }
    }

    posix::installEndSignals();
    posix::PosixConsole posixConsole;
    DesktopConsole desktopConsole(posixConsole);
    Console& console = line.desktop ? static_cast<Console&>(desktopConsole) : posixConsole;
    std::unique_ptr<Backend> backend;
    if (line.desktop) {
        // Only the window can be the console; without it there is nobody to show anything to.
        const DisplayEntry* window = findDisplay("window");
        if (window != nullptr) backend = window->open(console);
        if (!backend) {
            writeTo(stderr, window == nullptr
                                ? "quildot: --desktop: this build has no window\n"
                                : "quildot: --desktop: no window system answers here (neither "
                                  "DISPLAY nor WAYLAND_DISPLAY names one that opens)\n");
            return 1;
        }
    } else {
        // The first display of this build that can show the picture here: a window when the
        // window system answers, the terminal view on a controlling terminal, off-screen when the
        // keys come from redirected standard input.
        backend = openFirstDisplay(console);
    }
    Screen screen(*backend, *backend, console);
    Keyboard keyboard(*backend, console);
    LineInput lineInput(screen, keyboard);
    RecordFileTable files(fileServices);
    posix::PosixKeptCopies keptCopies;
    Editor editor({screen, keyboard, lineInput, files, console, *backend, *backend, keptCopies});
    editor.loadAtStart(startFile);
    return editor.run();
}
