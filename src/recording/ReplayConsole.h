#pragma once

#include "platform/Console.h"
#include "recording/Replay.h"

namespace quildot {

// Standard input and output as the editor sees them with --replay: standard input is a terminal
// or redirected as it was in the recorded session, and when it was redirected its bytes come from
// the recording at their pace. Output goes to the real standard output.
class ReplayConsole final : public Console {
public:
    ReplayConsole(Replay& replay, Console& real) : replay_(replay), real_(real) {}

    [[nodiscard]] bool stdinIsTerminal() const override { return replay_.header().inputTerminal; }
    [[nodiscard]] bool stdoutIsTerminal() const override { return replay_.header().outputTerminal; }
    std::optional<std::uint8_t> readByte() override;
    [[nodiscard]] std::size_t bytesReady() const override { return replay_.byteDue() ? 1 : 0; }
    void write(std::string_view bytes) override { real_.write(bytes); }
    [[nodiscard]] bool endRequested() const override {
        return replay_.over() || real_.endRequested();
    }
    // A wait for a key on the real terminal, where there is one; nobody answers it otherwise.
    void waitKeyRaw() override {
        if (real_.stdinIsTerminal()) real_.waitKeyRaw();
    }
    void finish() override { real_.finish(); }

private:
    Replay& replay_;
    Console& real_;
};

} // namespace quildot
