#pragma once

namespace quildot {

// Called before SDL starts its video driver, so that SDL keeps this handler as the one it
// found and puts it back when it closes its connections to the X server. SDL wakes its own
// event wait by sending an event to the window over a second connection, and every event that
// arrives during a wait (the close button's among them) sends one. The server may take such a
// wake-up after the window's destruction on the main connection; Xlib's default answer to the
// BadWindow that follows would end the process with status 1 while it closes normally. A late
// wake-up is harmless: exactly that error is ignored, every other one goes to the handler that
// was there before.
void tolerateLateWakeUps();

} // namespace quildot
