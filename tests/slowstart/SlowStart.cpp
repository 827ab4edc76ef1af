// Preloaded into the editor by the slow start-up tests: the program starts as on a loaded machine
// or a slow disk, so that a test which would pass only because the editor was quick to get going
// fails here. Each file the program opens costs 5 ms more, and the start itself (the loader's own
// opens, which no preloaded library sees) 350 ms.
#include <chrono>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <thread>

namespace {

constexpr auto perOpen = std::chrono::milliseconds(5);
constexpr auto atStart = std::chrono::milliseconds(350);

[[gnu::constructor]] void slowStart() {
    std::this_thread::sleep_for(atStart);
}

// The mode argument is there only when the flags create a file.
mode_t modeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// The C library's `name` called after the delay, with the mode where the flags need one.
template <typename... Leading>
int openLate(const char* name, int flags, mode_t mode, Leading... leading) {
    std::this_thread::sleep_for(perOpen);
    using Real = int (*)(Leading..., int, ...);
    return reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name))(leading..., flags, mode);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openLate("open", flags, mode, path);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openLate("open64", flags, mode, path);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openLate("openat", flags, mode, folder, path);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openLate("openat64", flags, mode, folder, path);
}

} // extern "C"
