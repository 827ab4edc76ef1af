#pragma once

#include <cstdint>
#include <string_view>

namespace quildot {

// The run-time errors this program can raise; each value is the number users see.
enum class ErrorCode : std::uint8_t {
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    TypeMismatch = 13,
    DeviceTimeout = 24,
    DeviceFault = 25,
    OutOfPaper = 27,
    BadFileNameOrNumber = 52,
    BadFileMode = 54,
    FileAlreadyOpen = 55,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEndOfFile = 62,
    BadRecordNumber = 63,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// The message of a code, or "Unprintable error" for a code without one.
std::string_view messageText(ErrorCode code);

} // namespace quildot
