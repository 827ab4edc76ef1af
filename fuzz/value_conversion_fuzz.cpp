// Any line, as typed at a prompt, converts to a 16-bit value or raises Overflow or Type mismatch;
// nothing else may come out of the conversion.
#include "input/ValueConversion.h"
#include "runtime/RuntimeError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool expectedError(quildot::ErrorCode code) {
    return code == quildot::ErrorCode::Overflow || code == quildot::ErrorCode::TypeMismatch;
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line{reinterpret_cast<const char*>(data), size};

    std::size_t position = 0;
    try {
        const std::int16_t value = quildot::convertIntegerItem(line, position);
        static_cast<void>(value);
        if (position > line.size()) {
            std::abort();
        }
        static_cast<void>(quildot::restIsBlank(line, position));
    } catch (const quildot::RuntimeError& error) {
        if (!expectedError(error.code())) {
            std::abort();
        }
    }

    position = 0;
    const std::string item = quildot::convertStringItem(line, position);
    if (position > line.size() || item.size() > line.size()) {
        std::abort();
    }
    static_cast<void>(quildot::restIsBlank(line, position));
    return 0;
}
