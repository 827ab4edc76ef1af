#pragma once

#include "platform/Console.h"

namespace quildot {

// Standard input and output as the desktop's launch leaves them (/dev/null, a log, anything),
// with the window as the console: both count as a terminal, so the keys come from the window and
// every text is drawn in it. Everything else is the real console's.
class DesktopConsole final : public Console {
public:
    explicit DesktopConsole(Console& real) : real_(real) {}

    [[nodiscard]] bool stdinIsTerminal() const override { return true; }
    [[nodiscard]] bool stdoutIsTerminal() const override { return true; }
    std::optional<std::uint8_t> readByte() override { return real_.readByte(); }
    [[nodiscard]] std::size_t bytesReady() const override { return real_.bytesReady(); }
    void write(std::string_view bytes) override { real_.write(bytes); }
    [[nodiscard]] bool endRequested() const override { return real_.endRequested(); }
    void waitKeyRaw() override { real_.waitKeyRaw(); }
    void finish() override { real_.finish(); }

private:
    Console& real_;
};

} // namespace quildot
