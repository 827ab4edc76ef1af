#pragma once

#include "platform/Console.h"

#include <array>
#include <cstddef>
#include <string>

namespace quildot::posix {

// Standard input and output through the POSIX descriptors 0 and 1.
//
// Standard input is read one byte at a time from a pipe or a terminal, so that a program reading
// after us gets every byte we did not use; from a regular file it reads ahead and seeks back at
// the end. Output is collected and written before every read and at the end.
class PosixConsole final : public Console {
public:
    PosixConsole();
    ~PosixConsole() override;
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    [[nodiscard]] bool stdinIsTerminal() const override { return stdinIsTerminal_; }
    [[nodiscard]] bool stdoutIsTerminal() const override { return stdoutIsTerminal_; }
    std::optional<std::uint8_t> readByte() override;
    [[nodiscard]] bool byteReady() const override { return next_ < filled_; }
    void write(std::string_view bytes) override;
    [[nodiscard]] bool endRequested() const override;
    void waitKeyRaw() override;
    void finish() override;

private:
    void flushOutput();
    bool refill();
    bool waitReadable();

    bool stdinIsTerminal_;
    bool stdoutIsTerminal_;
    bool readAhead_;
    bool ended_ = false;
    bool outputBroken_ = false;
    std::array<std::uint8_t, 65536> input_{};
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::string output_;
};

} // namespace quildot::posix
