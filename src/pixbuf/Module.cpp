// The two symbols gdk-pixbuf looks up in a loader module.
#include "pixbuf/PixbufLoader.h"

#include <gmodule.h>

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    quildot::pixbuf::fillVtable(module);
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    quildot::pixbuf::fillInfo(info);
}

} // extern "C"
