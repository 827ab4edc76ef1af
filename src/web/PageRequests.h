#pragma once

#include <string_view>

namespace quildot::web {

// What the page around the canvas asks of the program, answered with the picture codec and the
// palette-matching rules of quildot-pic while the editor waits for a key:
//   "pixels", NAME: the RGBA pixels of picture file NAME at actual size, for a PNG download
//   (the page encodes it with the browser's own PNG encoder);
//   "import", "NAME\nWIDTH\nHEIGHT": the RGBA pixels the page decoded from a PNG (in the file
//   uploadPixelsPath) become picture file NAME, each pixel mapped to the colour number of
//   exactly its colour.
// Each request is answered with quildot_page_request_done: an empty message, or what went wrong.
void handlePageRequest(int id, std::string_view kind, std::string_view argument);

// Where the page puts the pixels of an upload.
inline constexpr const char* uploadPixelsPath = "/tmp/upload.rgba";

} // namespace quildot::web
