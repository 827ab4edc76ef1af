#pragma once

#include "platform/Console.h"

#include <string>

namespace quildot {

// Standard input and output held in memory, for scripted runs in process (tests, benchmarks,
// fuzzing): the bytes fed are standard input, what is written is kept. Whether each side counts
// as a terminal is chosen when it is made.
class MemoryConsole final : public Console {
public:
    explicit MemoryConsole(bool stdinTerminal = true, bool stdoutTerminal = true)
        : stdinTerminal_(stdinTerminal), stdoutTerminal_(stdoutTerminal) {}

    void feed(std::string_view bytes) { input_ += bytes; }
    [[nodiscard]] const std::string& output() const { return output_; }

    [[nodiscard]] bool stdinIsTerminal() const override { return stdinTerminal_; }
    [[nodiscard]] bool stdoutIsTerminal() const override { return stdoutTerminal_; }
    std::optional<std::uint8_t> readByte() override {
        if (next_ >= input_.size()) return std::nullopt;
        return static_cast<std::uint8_t>(input_[next_++]);
    }
    [[nodiscard]] std::size_t bytesReady() const override { return input_.size() - next_; }
    void write(std::string_view bytes) override { output_ += bytes; }
    [[nodiscard]] bool endRequested() const override { return false; }
    void waitKeyRaw() override {}
    void finish() override {}

private:
    bool stdinTerminal_;
    bool stdoutTerminal_;
    std::string input_;
    std::size_t next_ = 0;
    std::string output_;
};

} // namespace quildot
