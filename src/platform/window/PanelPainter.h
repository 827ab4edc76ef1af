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

// Paints again only what differs between the panel painted for `before` and for `after` (the
// two swatches' frames, the large colour, the buttons and switches that changed), which leaves
// the panel as paintPanel would paint it for `after`.
void paintPanelChange(const PanelLayout& panel, const Palette& palette, const EditorStatus& before,
                      const EditorStatus& after, const FillRect& fill);

// Whether the panel shows a difference between the two: what the editor waits for it does not.
bool panelShowsChange(const EditorStatus& before, const EditorStatus& after);

} // namespace quildot
