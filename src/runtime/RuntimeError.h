#pragma once

#include "runtime/CallSite.h"
#include "runtime/ErrorCode.h"

#include <exception>

namespace quildot {

// The one error type: raised by a failing operation at the point of failure, carrying the call
// site of that operation (the place the report line names).
class RuntimeError : public std::exception {
public:
    explicit RuntimeError(ErrorCode code, CallSite where = CallSite::current())
        : code_(code), where_(where) {}

    [[nodiscard]] ErrorCode code() const { return code_; }
    [[nodiscard]] const CallSite& where() const { return where_; }
    [[nodiscard]] const char* what() const noexcept override { return "quildot run-time error"; }

private:
    ErrorCode code_;
    CallSite where_;
};

} // namespace quildot
