/*
 * Turns an error code into the text shown to the user by walking a small fixed table. A code the
 * table lacks still gets a text, so a lookup cannot fail.
 */
#include "runtime/ErrorCode.h"

#include <array>
#include <utility>

namespace quildot {

namespace {

using enum ErrorCode;

// The size is written out, so it must grow with the list: one row too many does not compile, and a
// missing row would leave a pair with code 0 and empty text.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 22> messages{{
    {IllegalFunctionCall, "Illegal function call"},
    {Overflow, "Overflow"},
    {OutOfMemory, "Out of memory"},
    {TypeMismatch, "Type mismatch"},
    {DeviceTimeout, "Device timeout"},
    {DeviceFault, "Device fault"},
    {OutOfPaper, "Out of paper"},
    {BadFileNameOrNumber, "Bad file name or number"},
    {BadFileMode, "Bad file mode"},
    {FileAlreadyOpen, "File already open"},
    {DeviceIoError, "Device I/O error"},
    {DiskFull, "Disk full"},
    {InputPastEndOfFile, "Input past end of file"},
    {BadRecordNumber, "Bad record number"},
    {BadFileName, "Bad file name"},
    {TooManyFiles, "Too many files"},
    {DeviceUnavailable, "Device unavailable"},
    {PermissionDenied, "Permission denied"},
    {DiskNotReady, "Disk not ready"},
    {DiskMediaError, "Disk-media error"},
    {PathFileAccessError, "Path/File access error"},
    {PathNotFound, "Path not found"},
}};

} // namespace

std::string_view messageText(ErrorCode code) {
    for (const auto& [known, text] : messages) {
        if (known == code) return text;
    }
    return "Unprintable error";
}

} // namespace quildot
