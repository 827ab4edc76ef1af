#include "support/ScriptedKeys.h"

namespace quildot::testing {

void ScriptedKeys::type(std::string_view characters) {
    for (const char c : characters) {
        script_.emplace_back(KeyPair{static_cast<std::uint8_t>(c), 0x20});
    }
}

std::optional<KeyPair> ScriptedKeys::take() {
    // Pointer events before the next key pair are dropped, as every display's queue does.
    while (!script_.empty()) {
        const std::optional<InputEvent> next = script_.front();
        script_.pop_front();
        if (!next) return std::nullopt;
        if (const auto* pair = std::get_if<KeyPair>(&*next)) return *pair;
    }
    return std::nullopt;
}

std::optional<InputEvent> ScriptedKeys::takeInput() {
    if (script_.empty()) return std::nullopt;
    const std::optional<InputEvent> next = script_.front();
    script_.pop_front();
    return next;
}

void ScriptedKeys::wait() {
    if (script_.empty()) {
        throw ScriptExhausted{};
    }
    if (!script_.front()) {
        script_.pop_front(); // the pause is over
    }
}

} // namespace quildot::testing
