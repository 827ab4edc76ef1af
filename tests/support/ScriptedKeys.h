#pragma once

#include "platform/KeyQueue.h"

#include <deque>
#include <exception>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace quildot::testing {

// Thrown by ScriptedKeys::wait when the program waits for a key the script does not have, so a
// test can stop the program in the middle of an edit and look at the screen.
struct ScriptExhausted : std::exception {
    [[nodiscard]] const char* what() const noexcept override { return "key script used up"; }
};

// A key queue fed from a script of key pairs (and pointer events). A pause in the script is a
// moment at which no key is waiting: the next take() answers nullopt once, as a real queue does
// between keystrokes.
class ScriptedKeys final : public KeyQueue {
public:
    void type(KeyPair pair) { script_.emplace_back(pair); }
    void point(const PointerEvent& event) { script_.emplace_back(event); }
    void type(std::initializer_list<KeyPair> pairs) { type(std::span{pairs.begin(), pairs.end()}); }
    void type(std::span<const KeyPair> pairs) {
        script_.insert(script_.end(), pairs.begin(), pairs.end());
    }
    // Each byte as an ordinary key (character code, a scan code that is not 0).
    void type(std::string_view characters);
    void pause() { script_.emplace_back(std::nullopt); }

    std::optional<KeyPair> take() override;
    std::optional<InputEvent> takeInput() override;
    // Returns when a key (or a pause) is next; throws ScriptExhausted when nothing is left.
    void wait() override;
    void flush() override { script_.clear(); }
    void awaitStandardInput() override {}
    [[nodiscard]] bool endRequested() const override { return false; }

    [[nodiscard]] std::size_t left() const { return script_.size(); }

private:
    std::deque<std::optional<InputEvent>> script_;
};

} // namespace quildot::testing
