/*
 * Forks a dbus-daemon that prints its address into a pipe, and keeps that address once a whole
 * line has arrived. The destructor ends the daemon and reaps it.
 */
#include "support/PrivateSessionBus.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quildot::testing {

PrivateSessionBus::PrivateSessionBus() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    daemon_ = ::fork();
    if (daemon_ == 0) {
        ::close(pipeFds[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        const std::string into = "--print-address=" + std::to_string(pipeFds[1]);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", into.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string address;
    char buffer[512];
    pollfd watch{pipeFds[0], POLLIN, 0};
    // Each poll waits up to 10 seconds. Without a newline by then, or at end of file after a
    // failed execlp, address_ stays empty and running() is false.
    while (address.find('\n') == std::string::npos && ::poll(&watch, 1, 10000) > 0) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        address.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    if (address.find('\n') != std::string::npos) address_ = address.substr(0, address.find('\n'));
}

PrivateSessionBus::~PrivateSessionBus() {
    // After a failed pipe or fork daemon_ is -1, and kill(-1) would signal every process it may.
    if (daemon_ <= 0) return;
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
}

} // namespace quildot::testing
