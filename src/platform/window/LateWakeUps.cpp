/*
 * Puts an X error handler before the current one: it swallows BadWindow from X_SendEvent and
 * passes other errors on.
 */
#include "platform/window/LateWakeUps.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace quildot {

namespace {

XErrorHandler previousHandler = nullptr;

int ignoreLateWakeUp(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

} // namespace

void tolerateLateWakeUps() {
    // Installing twice would make the handler its own predecessor, and it would call itself
    // endlessly.
    if (previousHandler != nullptr) return;
    previousHandler = XSetErrorHandler(ignoreLateWakeUp);
}

} // namespace quildot
