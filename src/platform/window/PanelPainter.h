#pragma once

#include "platform/Display.h"
#include "platform/EditorStatus.h"
#include "platform/PaletteColour.h"
#include "platform/window/WindowLayout.h"

#include <functional>

namespace quildot {

// Paints the panel as filled rectangles, so that it needs nothing of the surface's pixel format:
// the background, the 256 swatches with the current colour framed black and white, the tools
// and switches as buttons with their icons (the chosen tool and the switches that are on lit),
// and the current colour large with its number.
using FillRect = std::function<void(const PanelRect&, Rgb8)>;
void paintPanel(const PanelLayout& panel, const Palette& palette, const EditorStatus& status,
                const FillRect& fill);

} // namespace quildot
