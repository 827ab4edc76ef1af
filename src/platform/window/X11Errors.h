#pragma once

namespace quildot {

// Called once before SDL starts its X11 video driver. SDL 2.26 wakes its own event wait by
// sending an event to the program's window over a second connection to the X server; when the
// window closes right after a key, the server can take that event after the window is gone and
// answers BadWindow. The answer is harmless, but Xlib's default error handler would end the
// program with status 1 and a message on standard error. From here on that one error is
// ignored; every other X error goes to the handler that was in place before.
void tolerateLateWakeups();

} // namespace quildot
