#pragma once

#include <string_view>

namespace quildot::web {

// What the page around the canvas asks of the program, answered with the picture codec and the
// palette-matching rules of quildot-pic while the editor waits for a key:
//   "colours", NAME: the colour numbers of the cells of picture file NAME, row by row, for an
//   indexed PNG download (the page writes it);
//   "import", "NAME\nWIDTH\nHEIGHT\nnearest|exact": the RGBA pixels the page decoded from a PNG
//   (in the file uploadPixelsPath; with the pixels' indices and the PNG's palette in
//   uploadIndicesPath and uploadPalettePath when it is indexed) become picture file NAME, each
//   pixel mapped to a colour number as quildot-pic's import maps it.
//   "store", NAME: the bytes the page put in uploadFilePath become file NAME, as they are (an
//   upload that is no PNG, a kept copy restored);
//   "rename", "FROM\nTO": file FROM is called TO, in place of any file TO was;
//   "delete", NAME: file NAME is removed.
// Names are plain names of drive C; the page writes to drive C only through these requests.
// Each request is answered with quildot_page_request_done: an empty message, or what went wrong.
void handlePageRequest(int id, std::string_view kind, std::string_view argument);

// Where the page puts the pixels of an upload.
inline constexpr const char* uploadPixelsPath = "/tmp/upload.rgba";
inline constexpr const char* uploadIndicesPath = "/tmp/upload.indices";
inline constexpr const char* uploadPalettePath = "/tmp/upload.palette";
inline constexpr const char* uploadFilePath = "/tmp/upload.file";

} // namespace quildot::web
