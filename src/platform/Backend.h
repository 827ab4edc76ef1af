#pragma once

#include "platform/Display.h"
#include "platform/KeyQueue.h"
#include "platform/Tone.h"

namespace quildot {

// A display with its keyboard and sound: the window, the terminal view, or the off-screen one.
class Backend : public Display, public KeyQueue, public Tone {};

} // namespace quildot
