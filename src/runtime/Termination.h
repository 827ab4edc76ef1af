#pragma once

#include "runtime/CallSite.h"
#include "runtime/ErrorCode.h"

#include <string>

namespace quildot {

// The ways the program ends without an error. Thrown, and caught once in main, which then runs
// the end sequence; nothing below main ends the process.
struct ProgramEnd {
    enum class Reason : std::uint8_t {
        Normal, // Q or q, the end of redirected input, the window closed, a terminating signal
        Break,  // Ctrl+C or the break key at a prompt
    };
    Reason reason;
};

// The normal end: no text, no wait.
[[noreturn]] void endProgram();

// The end after the break key at a prompt: "*Break*" behind the typed text, then the wait.
[[noreturn]] void breakStop();

// "hhhh:hhhh": a stable name for a call site, the same for the same site in every build.
std::string locationText(const CallSite& where);

// The report line of a fatal error: CR LF, the message, " in module QUILDOT  at address ", the
// location, CR LF.
std::string reportLine(ErrorCode code, const CallSite& where);

} // namespace quildot
