/*
 * Splits the text between a control sequence's introducer and its final byte into numbers.
 * splitSequence takes one private prefix off the front and the intermediates off the back, then
 * hands the rest to parseParams, which skips bytes that fit nowhere.
 */
#include "platform/terminal/ControlSequence.h"

#include <algorithm>

namespace quildot::terminal {

Params parseParams(std::string_view text) {
    Params params;
    int field = 0;
    int sub = 0;
    long value = -1;
    auto store = [&] {
        if (field < static_cast<int>(params.values.size())) {
            const int v = value > 1'000'000 ? 1'000'000 : static_cast<int>(value);
            if (sub == 0) params.values[static_cast<std::size_t>(field)] = v;
            if (sub == 1 && field == 1) params.eventType = v;
        }
    };
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // Clamping after each digit keeps value from overflowing however many digits come;
            // store() then turns 1'000'001 into 1'000'000.
            if (value > 1'000'000) value = 1'000'001;
        } else if (c == ':') {
            store();
            ++sub;
            value = -1;
        } else if (c == ';') {
            store();
            ++field;
            sub = 0;
            value = -1;
        }
    }
    store();
    params.count = std::min(field + 1, static_cast<int>(params.values.size()));
    // Empty text still ran store() once, for a field 0 that is not there.
    if (text.empty()) params.count = 0;
    return params;
}

ControlSequence splitSequence(std::string_view body, char final) {
    ControlSequence sequence;
    sequence.final = final;
    if (!body.empty() && body.front() >= 0x3C && body.front() <= 0x3F) {
        sequence.prefix = body.front();
        body.remove_prefix(1);
    }
    while (!body.empty() && body.back() >= 0x20 && body.back() <= 0x2F) {
        sequence.intermediate = body.back();
        body.remove_suffix(1);
    }
    sequence.params = parseParams(body);
    return sequence;
}

} // namespace quildot::terminal
