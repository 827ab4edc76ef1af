/*
 * Starts the editor binary in a child process with redirected standard streams, and lets a test
 * steer it while threads move the data. One thread feeds the input pipe; others drain standard
 * output and, on request, standard error, so that the program does not block on a full pipe.
 * waitFor ends the run: it reaps or kills the child, then joins the threads, after which the
 * collected strings can be read without a race. The waitUntil methods poll /proc for the child's
 * state meanwhile.
 */
#include "support/RunningSession.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quildot::testing {

RunningSession::RunningSession(std::string input, const std::filesystem::path& dir,
                               Options options) {
    // A program that ends before it read all we feed it must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int outPipe[2];
    int inPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of the program, while the copies dup2 makes at 0, 1
    // and 2 stay open. A program that inherited the write end of its own input would not see end
    // of file.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (options.captureErrors && ::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    int inputFd = -1;
    if (options.kind == Stdin::File) {
        inputFile_ = dir / ".session-stdin";
        std::ofstream(inputFile_, std::ios::binary)
            .write(input.data(), static_cast<std::streamsize>(input.size()));
        // The child's dup2 shares this open file and its offset, so what the program reads moves
        // the position that remainingInput asks for.
        inputFd = ::open(inputFile_.c_str(), O_RDONLY | O_CLOEXEC);
        inputFd_ = inputFd;
        fileInput_ = input;
    } else {
        if (::pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        inputFd = inPipe[0];
    }
    child_ = ::fork();
    if (child_ == 0) {
        ::setsid();
        ::dup2(inputFd, 0);
        ::dup2(outPipe[1], 1);
        if (errPipe[1] >= 0) ::dup2(errPipe[1], 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); // kept copies announce nothing on the desktop
        // The slow start-up tests slow the editor alone, not the test that watches it.
        if (const char* preload = std::getenv("QUILDOT_EDITOR_PRELOAD")) {
            ::setenv("LD_PRELOAD", preload, 1);
        }
        // Applied after the settings above, so a test can give the program its own
        // DBUS_SESSION_BUS_ADDRESS or LD_PRELOAD.
        for (const auto& [name, value] : options.environment) {
            if (value.empty()) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> argv{const_cast<char*>("quildot")};
        for (const std::string& argument : options.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(QUILDOT_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    if (errPipe[1] >= 0) ::close(errPipe[1]);
    if (options.kind != Stdin::File) {
        ::close(inPipe[0]);
        // The writer closes its own end after the last byte, but the program sees no end of file
        // while this copy is open. waitFor closes it once the child has gone.
        if (options.holdOpen) heldInput_ = ::fcntl(inPipe[1], F_DUPFD_CLOEXEC, 0);
        writer_ =
            std::thread([this, fd = inPipe[1], bytes = std::move(input), repeat = options.repeat] {
                // With repeat 0 the way out is the failed write below: SIGPIPE is ignored, so
                // writing to a pipe without a reader returns -1.
                for (std::size_t round = 0; repeat == 0 || round < repeat; ++round) {
                    std::size_t done = 0;
                    while (done < bytes.size()) {
                        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
                        if (put < 0 && errno == EINTR) continue;
                        if (put <= 0) { // the program ended without reading the rest
                            ::close(fd);
                            return;
                        }
                        done += static_cast<std::size_t>(put);
                    }
                }
                // Set once the last write has succeeded. The bytes may still sit in the pipe, so
                // waitUntilWaitingForInput also checks that the program sleeps.
                fed_ = true;
                ::close(fd);
            });
    }
    reader_ = std::thread([this, fd = outPipe[0]] { collect(fd, output_); });
    if (errPipe[0] >= 0)
        errorReader_ = std::thread([this, fd = errPipe[0]] { collect(fd, errors_); });
}

// Runs on a reader thread until end of file, which comes when the last write end is closed; for
// that the constructor closes the parent's copies after the fork. It takes over fd and closes it.
void RunningSession::collect(int fd, std::string& into) {
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
}

RunningSession::~RunningSession() {
    // With a limit of zero the child is asked once whether it has ended, and killed if not.
    if (!ended_) waitFor(std::chrono::milliseconds(0));
    if (writer_.joinable()) writer_.join();
    if (reader_.joinable()) reader_.join();
    if (errorReader_.joinable()) errorReader_.join();
    if (inputFd_ >= 0) ::close(inputFd_);
    if (!inputFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(inputFile_, ignored);
    }
}

std::string RunningSession::remainingInput() const {
    if (inputFd_ < 0) return {};
    // With 10 bytes of input and the offset at 4, the last 6 bytes are returned.
    const off_t at = ::lseek(inputFd_, 0, SEEK_CUR);
    if (at < 0 || static_cast<std::size_t>(at) > fileInput_.size()) return {};
    return fileInput_.substr(static_cast<std::size_t>(at));
}

void RunningSession::signal(int number) const {
    // Once waitFor has reaped the child, its number may belong to another process.
    if (!ended_) ::kill(child_, number);
}

namespace {

std::string procFile(pid_t pid, const char* name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

// /proc/PID/syscall holds "running" for a thread that runs, and the call's number and arguments
// for one that sleeps in a call.
bool sleepsOnStandardInput(pid_t pid) {
    std::istringstream call(procFile(pid, "syscall"));
    long number = -1;
    std::string firstArgument;
    // The word "running" does not parse as a number, nor does the empty text of a process that is
    // gone.
    if (!(call >> number >> firstArgument)) return false;
    // The first argument of read is the descriptor, in hexadecimal. The polling calls below pass a
    // pointer or a count there, so they are accepted whatever they watch.
    if (number == SYS_read) return firstArgument == "0x0";
    for (const long polling : {
#ifdef SYS_poll
             static_cast<long>(SYS_poll),
#endif
#ifdef SYS_select
             static_cast<long>(SYS_select),
#endif
             static_cast<long>(SYS_ppoll), static_cast<long>(SYS_pselect6)}) {
        if (number == polling) return true;
    }
    return false;
}

bool RunningSession::waitUntilCatching(int signal, std::chrono::milliseconds limit) const {
    // Signal n is bit n - 1 of the mask: SIGTERM, 15, gives 1 << 14, which is 4000 in the
    // hexadecimal SigCgt line.
    const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
    return waitUntil(limit, [&] {
        std::istringstream status(procFile(child_, "status"));
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        }
        return false;
    });
}

bool RunningSession::waitUntilWaitingForInput(std::chrono::milliseconds limit) const {
    // A pipe the writer has filled, and a program asleep reading it, means the pipe is empty: a
    // read with bytes waiting does not sleep.
    return waitUntil(limit,
                     [&] { return (inputFd_ >= 0 || fed_) && sleepsOnStandardInput(child_); });
}

// Call it once: it reaps the child, whose number is free for reuse afterwards. The destructor
// checks ended_ for this reason.
std::optional<int> RunningSession::waitFor(std::chrono::milliseconds limit) {
    int status = 0;
    const bool exited =
        waitUntil(limit, [&] { return ::waitpid(child_, &status, WNOHANG) == child_; });
    if (!exited) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &status, 0);
    }
    ended_ = true;
    if (heldInput_ >= 0) ::close(heldInput_);
    heldInput_ = -1;
    // Joined after the child's end, which closes its ends of the pipes: the readers then reach end
    // of file, and a writer blocked on a full pipe gets an error. Joining while the program still
    // runs could wait past the limit.
    if (reader_.joinable()) reader_.join();
    if (errorReader_.joinable()) errorReader_.join();
    if (writer_.joinable()) writer_.join();
    if (!exited) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace quildot::testing
