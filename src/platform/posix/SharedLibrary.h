#pragma once

namespace quildot::posix {

// A shared library opened by its name when it is first needed, rather than linked: what only
// the terminal view uses is then never loaded for a window or a script, whose start would pay
// for its loading and its resident pages. The library stays open while the program runs.
class SharedLibrary {
public:
    // Opens the library `soname` (such as "libz.so.1"); a library that is not there is not an
    // error: every function asked of it is then null.
    explicit SharedLibrary(const char* soname);
    ~SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The library's function `name`, as the caller's declaration of it (`decltype(::compress2)`);
    // null when the library did not open or has no such function.
    template <typename Function> [[nodiscard]] Function* function(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    [[nodiscard]] void* symbol(const char* name) const;

    void* handle_;
};

} // namespace quildot::posix
