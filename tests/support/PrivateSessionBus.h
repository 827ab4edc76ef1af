#pragma once

#include <string>
#include <sys/types.h>

namespace quildot::testing {

// A session bus of the test's own (dbus-daemon), for as long as the object lives.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Whether it runs: false where dbus-daemon is not installed.
    [[nodiscard]] bool running() const { return !address_.empty(); }
    // What DBUS_SESSION_BUS_ADDRESS names it by.
    [[nodiscard]] const std::string& address() const { return address_; }

private:
    pid_t daemon_ = -1;
    std::string address_;
};

} // namespace quildot::testing
