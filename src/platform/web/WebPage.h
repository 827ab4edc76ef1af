#pragma once

#include <cstdint>

// The page's side of the browser display, in web/quildot-library.js (linked with --js-library).
// Everything the program asks of the browser goes through these calls.
extern "C" {
// Shows the canvas, ready for the picture.
void quildot_page_open();
// The 256 palette colours as red, green, blue, alpha bytes, for the canvas and the page's chart.
void quildot_page_set_palette(const std::uint8_t* rgba);
// Puts the 320 x 200 RGBA pixels at `rgba` on the canvas.
void quildot_page_present(const std::uint8_t* rgba);
// The oldest event the page has queued: 0 when none; 1 for a key (its KeyboardEvent.code and
// .key are written into the two buffers and `bits` gets the modifiers, bit 8 set for a key down,
// bit 9 for a repeat); 2 for a request of the page (its kind and argument in the two buffers,
// its number in `bits`).
int quildot_page_next_event(char* first, int firstSize, char* second, int secondSize,
                            std::uint32_t* bits);
// Answers request `id`: `message` is "" on success; `rgba` (width x height pixels) when the
// request asked for a picture's pixels, else nullptr.
void quildot_page_request_done(int id, const char* message, const std::uint8_t* rgba, int width,
                               int height);
// The short beep (silent until the page has had a key: browsers allow sound only then).
void quildot_page_beep();
// Blanks the canvas: the picture is gone.
void quildot_page_close();
// Writes the files of the drive to the browser's storage (IndexedDB), in the background.
void quildot_page_sync_files();
// Shows "QUILDOT has ended" with the button that starts it again.
void quildot_page_show_ended();
}

namespace quildot::web {

// Waits, costing nothing, until the page has an event queued. The frame is on the canvas first.
void waitForPageEvent();
// Waits until the button that starts the program again is pressed.
void waitForRestart();
// Mounts the drive's folder from the browser's storage and makes it the working directory.
void mountDrive();

} // namespace quildot::web
