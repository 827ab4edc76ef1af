/*
 * Feeds an editor session from a scripted key queue and reads text back out of its framebuffer.
 * Typed characters queue up, the session takes them, and a wait on an empty queue makes
 * endRequested() true, which is how a run ends.
 */
#include "support/EditorHarness.h"

#include <utility>

namespace quildot::testing {

void ScriptedBackend::type(std::string_view characters) {
    for (const char c : characters)
        keys_.push(KeyPair{static_cast<std::uint8_t>(c), 0x20});
}

void ScriptedBackend::wait() {
    if (keys_.empty()) exhausted_ = true;
}

// The session keeps to the declaration order in the class: keys, console and the file fakes must
// be built before it, and the references after it.
EditorHarness::EditorHarness(bool stdinTerminal, bool stdoutTerminal, EditorOptions options,
                             SessionPlan plan)
    : console(stdinTerminal, stdoutTerminal),
      session({keys, console, fileServices, keptCopies}, options, std::move(plan)),
      screen(session.screen()), keyboard(session.keyboard()), lineInput(session.lineInput()),
      files(session.files()), editor(session.editor()) {}

std::string rowText(const std::array<std::uint8_t, framebufferSize>& pixels, int row) {
    std::string text;
    for (int column = 1; column <= textColumns; ++column) {
        std::array<std::uint8_t, 8> cell{};
        bool plain = true;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Rows and columns count from 1: row 2, column 3 starts at y 8, x 16.
                const auto p = pixels[static_cast<std::size_t>(((row - 1) * 8 + y) * screenWidth +
                                                               (column - 1) * 8 + x)];
                // The leftmost pixel goes to the top bit, 0x80; any colour but 15 or 0 makes the
                // cell '?'.
                if (p == 15)
                    cell[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
                else if (p != 0)
                    plain = false;
            }
        }
        char found = '?';
        if (plain) {
            for (int code = 32; code < 127; ++code) {
                if (fontGlyphs()[static_cast<std::size_t>(code)] == cell) {
                    found = static_cast<char>(code);
                    break;
                }
            }
        }
        text += found;
    }
    return text;
}

} // namespace quildot::testing
