#pragma once

#include <functional>

namespace quildot {

// What happens when the connection to the X server breaks while the program runs: the server
// crashed or was stopped, a window manager's "kill" (xkill) cut the program off, or the link of
// an `ssh -X` session dropped. Xlib lets no program go on after that: its handler for the broken
// connection may not return, and nothing can be shown, asked or given back any more. So the
// handler installed here runs the program's rescue (which keeps a changed picture, as every
// other end does), writes one line on standard error and ends the process with status 1.
class LostConnection {
public:
    // Called before SDL starts its video driver, once; later calls change nothing.
    static void install();

    // What the handler runs before the process ends: the end sequence without the display.
    // Called once the program has something to keep; it must not touch the window, SDL or Xlib.
    static void setRescue(std::function<void()> rescue);
};

} // namespace quildot
