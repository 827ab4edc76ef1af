#include "platform/posix/SharedLibrary.h"

#include <dlfcn.h>

namespace quildot::posix {

// Local, so that the library's names never stand in for another's; lazy, so that only the
// functions called are bound.
SharedLibrary::SharedLibrary(const char* soname)
    : handle_(::dlopen(soname, RTLD_LAZY | RTLD_LOCAL)) {}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : ::dlsym(handle_, name);
}

} // namespace quildot::posix
