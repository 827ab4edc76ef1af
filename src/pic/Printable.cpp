#include "pic/Printable.h"

#include <cstdint>

namespace quildot::pic {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are not valid).
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte(i) & 0x3Fu);
    }
    if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
        return 0;
    }
    return length;
}

// Whether the character at the start of `text` (a valid sequence of `length` bytes) is a
// control character: C0, DEL, or C1 (U+0080...U+009F, C2 80...C2 9F).
bool isControl(std::string_view text, std::size_t length) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (length == 1) return lead < 0x20 || lead == 0x7F;
    return length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[1]) < 0xA0;
}

void appendHex(std::string& out, const char* prefix, std::uint8_t value) {
    out += prefix;
    out += hexDigits[value >> 4];
    out += hexDigits[value & 15];
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = sequenceLength(text);
        if (length == 0) {
            appendHex(out, "\\x", static_cast<std::uint8_t>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        if (isControl(text, length)) {
            const auto c = static_cast<std::uint8_t>(text[length - 1]);
            if (length == 1 && c == '\t') {
                out += "\\t";
            } else if (length == 1 && c == '\n') {
                out += "\\n";
            } else if (length == 1 && c == '\r') {
                out += "\\r";
            } else {
                // A C1 control shows as the code it stands for, whatever bytes carry it.
                appendHex(out, "\\x", c);
            }
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const std::size_t length = sequenceLength(text);
        if (length == 0) {
            out += "\\ufffd";
            text.remove_prefix(1);
            continue;
        }
        if (text[0] == '"' || text[0] == '\\') {
            out += '\\';
            out += text[0];
        } else if (isControl(text, length)) {
            appendHex(out, "\\u00", static_cast<std::uint8_t>(text[length - 1]));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += '"';
}

} // namespace quildot::pic
