#pragma once

#include "support/Session.h"
#include "support/Waiting.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace quildot::testing {

// Whether the main thread of process `pid` sleeps in a read or a poll of its standard input.
bool sleepsOnStandardInput(pid_t pid);

// The real binary started as runSession starts it (a new session, no window system, in `dir`),
// but watched and steered by the test while it runs: signals, a time limit, the environment.
class RunningSession {
public:
    struct Options {
        Stdin kind = Stdin::Pipe;
        // With Stdin::Pipe: how many times `input` is fed; 0 feeds it for ever (until the
        // program stops reading), as `yes` does.
        std::size_t repeat = 1;
        // Set in the program's environment (an empty value unsets the name).
        std::vector<std::pair<std::string, std::string>> environment;
        // With Stdin::Pipe: the pipe stays open after the input, until the program ends.
        bool holdOpen = false;
        // Standard error goes to errors() rather than to the test's own.
        bool captureErrors = false;
        // The command-line arguments after the program's name.
        std::vector<std::string> arguments{};
    };

    RunningSession(std::string input, const std::filesystem::path& dir, Options options);
    RunningSession(std::string input, const std::filesystem::path& dir)
        : RunningSession(std::move(input), dir, Options{}) {}
    ~RunningSession();
    RunningSession(const RunningSession&) = delete;
    RunningSession& operator=(const RunningSession&) = delete;

    void signal(int number) const;

    // The states of the running program a test waits for, each with a deadline: true once the
    // program is in it, false when `limit` passed first (or the program ended).
    // - Catching `signal`: it has installed its handler for the signal.
    // - Waiting for input: everything fed so far has been read, and the program sleeps in a
    //   read or a poll of its standard input for more.
    bool waitUntilCatching(int signal, std::chrono::milliseconds limit) const;
    bool waitUntilWaitingForInput(std::chrono::milliseconds limit) const;

    // Waits at most `limit` for the program to end: its exit status (-1 for an end by a signal),
    // or nullopt when it was still running and had to be killed.
    std::optional<int> waitFor(std::chrono::milliseconds limit);

    // Everything written to standard output; complete once waitFor returned.
    [[nodiscard]] const std::string& output() const { return output_; }

    // With captureErrors: everything written to standard error; complete once waitFor returned.
    [[nodiscard]] const std::string& errors() const { return errors_; }

    // With Stdin::File, once waitFor returned: what a reader after the program finds left.
    [[nodiscard]] std::string remainingInput() const;

private:
    void collect(int fd, std::string& into);

    pid_t child_ = -1;
    bool ended_ = false;
    std::atomic<bool> fed_{false}; // the writer has put all of the input into the pipe
    std::string output_;
    std::string errors_;
    std::thread writer_;
    std::thread reader_;
    std::thread errorReader_;
    int heldInput_ = -1; // the pipe's end kept open with holdOpen
    std::filesystem::path inputFile_;
    std::string fileInput_;
    int inputFd_ = -1; // with Stdin::File, the file's descriptor, shared with the program
};

} // namespace quildot::testing
