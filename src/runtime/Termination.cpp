/*
 * Throws the exceptions that end a run and builds the report line of a fatal error. The location
 * in it is two four-digit hexadecimal numbers, a hash of the source file's name and the line, so
 * the report shows no path.
 */
#include "runtime/Termination.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace quildot {

namespace {

// The file's own name, so that the location does not depend on where the tree was built.
std::string_view baseName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::uint16_t fileHash(std::string_view name) {
    std::uint32_t hash = 2166136261U; // FNV-1a
    for (const char c : name) {
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619U;
    }
    // Folds the upper half into the lower, so all 32 bits count in the result.
    return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

void appendHex4(std::string& out, std::uint16_t value) {
    std::array<char, 4> digits{};
    // Filled from the last digit, keeping leading zeros: 500 is 0x01F4 and gives "01F4".
    for (int i = 3; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
        value = static_cast<std::uint16_t>(value >> 4);
    }
    out.append(digits.data(), digits.size());
}

} // namespace

void endProgram() {
    throw ProgramEnd{ProgramEnd::Reason::Normal};
}

void breakStop() {
    throw ProgramEnd{ProgramEnd::Reason::Break};
}

std::string locationText(const CallSite& where) {
    std::string text;
    appendHex4(text, fileHash(baseName(where.file_name())));
    text += ':';
    appendHex4(text, static_cast<std::uint16_t>(where.line()));
    return text;
}

std::string reportLine(ErrorCode code, const CallSite& where) {
    std::string line = "\r\n";
    line += messageText(code);
    line += " in ";
    line += "module ";
    line += "QUILDOT ";
    line += " at address ";
    line += locationText(where);
    line += "\r\n";
    return line;
}

} // namespace quildot
