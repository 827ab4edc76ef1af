#include "pic/TemporaryFiles.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace quildot::pic {

namespace {

// One slot for each file that may be written at once (export runs at most 1024 jobs). A slot's
// name lives in static storage, so that the signal handler never reads memory a thread frees.
constexpr std::size_t slotCount = 1024;

enum SlotState : int { Free, Filling, Listed };

struct Slot {
    std::atomic<int> state{Free};
    std::array<char, PATH_MAX> name{};
};

std::array<Slot, slotCount> slots;

constexpr std::array endSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};

extern "C" void removeAndEnd(int signal) {
    for (Slot& slot : slots) {
        if (slot.state.load() == Listed) ::unlink(slot.name.data());
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void TemporaryFiles::removeOnEndSignals() {
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : endSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : endSignals) {
        struct sigaction old {};
        // A signal the caller's shell ignores (nohup, a background job's INT) stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int TemporaryFiles::create(const std::string& pattern, std::string& name, std::size_t& slot) {
    if (pattern.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (std::size_t i = 0;; i = (i + 1) % slotCount) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Filling)) {
            slot = i;
            break;
        }
        if (i == slotCount - 1) std::this_thread::yield();
    }
    Slot& mine = slots[slot];
    std::memcpy(mine.name.data(), pattern.c_str(), pattern.size() + 1);
    char* const tail = mine.name.data() + pattern.size() - 6;
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (int i = 0; i < 6; ++i)
            tail[i] = letters[random() % (sizeof letters - 1)];
        // Listed before the file exists: a signal between the two finds no file of that name,
        // or ours. (Only a name that another writer took at this very moment could be hit.)
        mine.state.store(Listed);
        const int fd = ::open(mine.name.data(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = mine.name.data();
            return fd;
        }
        mine.state.store(Filling);
        if (errno != EEXIST) break;
    }
    const int error = errno;
    release(slot);
    errno = error;
    return -1;
}

void TemporaryFiles::release(std::size_t slot) {
    slots[slot].state.store(Free);
}

} // namespace quildot::pic
