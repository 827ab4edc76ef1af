#pragma once

namespace quildot {

// Where an operation was called from: the place a fatal error's report line names. Taken as a
// default argument, like std::source_location, but from compiler built-ins that both GCC and
// Clang provide with this standard library.
class CallSite {
public:
    static constexpr CallSite current(const char* file = __builtin_FILE(),
                                      unsigned line = __builtin_LINE()) {
        return CallSite(file, line);
    }

    [[nodiscard]] constexpr const char* file_name() const { return file_; }
    [[nodiscard]] constexpr unsigned line() const { return line_; }

private:
    constexpr CallSite(const char* file, unsigned line) : file_(file), line_(line) {}

    const char* file_;
    unsigned line_;
};

} // namespace quildot
