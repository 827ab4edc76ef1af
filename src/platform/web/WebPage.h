#pragma once

#include <cstdint>

// The page's side of the browser display, in web/quildot-library.js (linked with --js-library).
// Everything the program asks of the browser goes through these calls.
extern "C" {
// Starts reading drive C from the browser's storage (IndexedDB). The page hands the program no
// event before drive C is read and its folder is the working directory, and every file
// operation follows a key or a request: no file operation waits for the storage, and the title
// does not either.
void quildot_page_mount_drive();
// Shows the canvas, ready for the picture.
void quildot_page_open();
// The 256 palette colours as red, green, blue, alpha bytes, for the canvas and the page's chart.
void quildot_page_set_palette(const std::uint8_t* rgba);
// Puts the 320 x 200 RGBA pixels at `rgba` on the canvas.
void quildot_page_present(const std::uint8_t* rgba);
// The oldest event the page has queued: 0 when none; 1 for a key (its KeyboardEvent.code and
// .key are written into the two buffers and `bits` gets the modifiers, bit 8 set for a key down,
// bit 9 for a repeat); 2 for a request of the page (its kind and argument in the two buffers,
// its number in `bits`); 3 for a pointer event on the canvas in screen pixels (QuildotWeb.pointer:
// `bits` holds the action 1 press, 2 move, 3 release in bits 0-2, Shift at the press in bit 3,
// the button 1 primary, 2 secondary, 3 middle in bits 4-7, x in bits 8-19, y in bits 20-31); 4
// for a choice of the page's tool bar (QuildotWeb.choose: the PanelChoice's kind in bits 0-3, its
// value in bits 8-15).
int quildot_page_next_event(char* first, int firstSize, char* second, int secondSize,
                            std::uint32_t* bits);
// Answers request `id`: `message` is "" on success; `colours` (width x height colour numbers,
// row by row) when the request asked for a picture's cells, else nullptr.
void quildot_page_request_done(int id, const char* message, const std::uint8_t* colours, int width,
                               int height);
// What the editor says of itself (EditorStatus): the colour, the Tool, the two switches (0 or 1)
// and what it waits for (EditorStatus::Waiting).
void quildot_page_show_status(int colour, int tool, int pixelPerfect, int filledRectangle,
                              int waiting);
// The short beep (silent until the page has had a key: browsers allow sound only then).
void quildot_page_beep();
// Blanks the canvas: the picture is gone.
void quildot_page_close();
// The files of the page's folders (drive C, the kept copies, and /tmp for what the page hands
// the program), each held whole by the page: the size of the file at `path`, -1 when there is
// none, -2 when its folder is none of the page's.
int quildot_page_file_size(const char* path);
// Copies the whole file at `path` to `bytes`.
void quildot_page_file_read(const char* path, std::uint8_t* bytes);
// Makes the `size` bytes at `bytes` the file at `path`; a file of drive C or a kept copy goes to
// the browser's storage (IndexedDB) at once, in the background.
void quildot_page_file_write(const char* path, const std::uint8_t* bytes, int size);
// Removes the file at `path`, from the browser's storage too.
void quildot_page_file_remove(const char* path);
// The names of the folder `directory` that equal `name` when the letters a to z are compared
// without their case, one a line, into `found` (`size` bytes): `name` alone when it is one.
void quildot_page_file_spellings(const char* directory, const char* name, char* found, int size);
// Keeps the `size` bytes at `pictureFile` as the newest copy of a picture thrown away unsaved;
// `cause` is what threw it away, a KeepCause (src/platform/KeptCopies.h).
void quildot_page_keep_copy(const std::uint8_t* pictureFile, int size, int cause);
// Shows "QUILDOT has ended" with the button that starts it again.
void quildot_page_show_ended();
}

namespace quildot::web {

// The two places where the program sleeps.
// Waits, costing nothing, until the page has an event queued. The frame is on the canvas first.
void waitForPageEvent();
// Waits until the button that starts the program again is pressed.
void waitForRestart();

} // namespace quildot::web
