#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quildot {

// Standard input and output of the process.
class Console {
public:
    virtual ~Console() = default;

    // Whether standard input / output is a terminal, decided once at start.
    [[nodiscard]] virtual bool stdinIsTerminal() const = 0;
    [[nodiscard]] virtual bool stdoutIsTerminal() const = 0;

    // The next byte of standard input, waiting for it if need be. nullopt at the end of input,
    // or when an end of the program was requested meanwhile (endRequested tells which). Consumes
    // exactly the byte it returns, so a later reader of standard input gets the rest.
    virtual std::optional<std::uint8_t> readByte() = 0;

    // How many bytes readByte would answer without waiting: 0 when the next read may wait, the
    // largest number for input whose reads never wait (a regular file). Only readByte takes bytes,
    // so the count holds until that many have been read.
    [[nodiscard]] virtual std::size_t bytesReady() const = 0;
    // True when readByte would answer without waiting.
    [[nodiscard]] bool byteReady() const { return bytesReady() > 0; }

    // Writes bytes to standard output as they are. A closed output drops them.
    virtual void write(std::string_view bytes) = 0;

    // True once a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) arrived.
    [[nodiscard]] virtual bool endRequested() const = 0;

    // Waits for one key typed on the terminal of standard input, without echo, and puts the
    // terminal back as it was. Used by the end sequence when no display reads keys.
    virtual void waitKeyRaw() = 0;

    // Called once at the very end: writes out what is buffered and hands standard input back
    // positioned after the last byte that readByte returned.
    virtual void finish() = 0;
};

} // namespace quildot
