#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

namespace quildot::pixbuf {

// The loader's operations, as the module's two entry points hand them to gdk-pixbuf: whole from
// a FILE, and in pieces (begin, increments, stop). Each refuses a file that gives no picture
// (Load makes it empty or it ends the editor) with a GError of GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
// otherwise the pixbuf is RGBA with 8 bits a sample, one pixel a cell, every pixel opaque.
void fillVtable(GdkPixbufModule* module);

// The format: its name ("quildot"), MIME type, extension and signature.
void fillInfo(GdkPixbufFormat* info);

} // namespace quildot::pixbuf
