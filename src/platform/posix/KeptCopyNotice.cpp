#include "platform/posix/KeptCopyNotice.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quildot::posix {

namespace {

constexpr const char* tool = "quildot-pic";

// Where quildot-pic may be, in the order tried: beside the running program (an installation
// puts both in one folder), then every folder of PATH.
std::vector<std::string> candidates() {
    std::vector<std::string> paths;
    std::string self(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length > 0) {
        self.resize(static_cast<std::size_t>(length));
        paths.push_back(self.substr(0, self.find_last_of('/') + 1) + tool);
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        if (!folder.empty()) paths.push_back(std::string(folder) + "/" + tool);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    }
    return paths;
}

} // namespace

void announceKeptCopy(const std::string& fileName) noexcept {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') return;
    try {
        // Everything the child needs is made before the fork: between fork and exec a process
        // of several threads may only make async-signal-safe calls.
        const std::vector<std::string> paths = candidates();
        std::vector<const char*> programs;
        for (const std::string& candidate : paths)
            programs.push_back(candidate.c_str());
        const char* argv[] = {tool, "kept", "announce", fileName.c_str(), nullptr};
        sigset_t none;
        sigemptyset(&none);

        const pid_t child = ::fork();
        if (child == 0) {
            // The grandchild is nobody's child once this one ends: nothing waits for it, and
            // it leaves no zombie behind.
            if (::fork() != 0) ::_exit(0);
            ::setsid();
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const int quiet = ::open("/dev/null", O_RDWR);
            ::dup2(quiet, 0);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::close_range(3, ~0U, 0);
            for (const char* program : programs)
                ::execve(program, const_cast<char* const*>(argv), environ);
            ::_exit(127);
        }
        if (child > 0) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    } catch (...) { // no memory for the names: the desktop is not told
    }
}

} // namespace quildot::posix
