#pragma once

#include "platform/Console.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string>

namespace quildot::posix {

// Standard input and output through the POSIX descriptors 0 and 1.
//
// Standard input is read one byte at a time from a pipe or a terminal, so that a program reading
// after us gets every byte we did not use; from a regular file it reads ahead and seeks back at
// the end. Output is collected and written before every read and at the end.
//
// A read that cannot wait costs one system call a byte: the console asks once how many bytes a
// pipe holds and reads those without asking again. While such bytes remain (and always with a
// regular file, which never makes a read wait) the end signals are let through, so that one
// arriving in the middle of a long script ends the program after the key being handled; before
// any wait they are held back again, and the wait itself lets them through.
class PosixConsole final : public Console {
public:
    PosixConsole();
    ~PosixConsole() override;
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    [[nodiscard]] bool stdinIsTerminal() const override { return stdinIsTerminal_; }
    [[nodiscard]] bool stdoutIsTerminal() const override { return stdoutIsTerminal_; }
    std::optional<std::uint8_t> readByte() override;
    [[nodiscard]] std::size_t bytesReady() const override {
        if (readAhead_ && !ended_) return std::numeric_limits<std::size_t>::max();
        return filled_ - next_ + waiting_;
    }
    void write(std::string_view bytes) override;
    [[nodiscard]] bool endRequested() const override;
    void waitKeyRaw() override;
    void finish() override;

private:
    void flushOutput();
    bool refill();
    std::size_t countWaitingBytes();
    bool learnWaitingBytes();
    bool waitReadable();
    void letEndSignalsThrough(bool through);

    bool stdinIsTerminal_;
    bool stdoutIsTerminal_;
    bool readAhead_;
    bool ended_ = false;
    bool outputBroken_ = false;
    // Only bytes below filled_ are read, each put there by read(2): left unset, the buffer's pages
    // are touched only when a regular file is read ahead, never for keys from a terminal.
    std::array<std::uint8_t, 65536> input_;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::size_t waiting_ = 0; // bytes a pipe is known to hold, each read without waiting
    bool countable_ = true;   // whether standard input tells how many bytes it holds
    bool signalsThrough_ = false;
    std::string output_;
};

} // namespace quildot::posix
