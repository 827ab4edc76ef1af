#include "platform/window/LostConnection.h"

#include <X11/Xlib.h>
#include <atomic>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace quildot {

namespace {

std::function<void()> rescueAction;
std::atomic<bool> rescueSet{false};
std::atomic<bool> ending{false};
pthread_t programThread;
bool installed = false;

// SDL's other threads (and the helper that wakes the event wait) may find the broken connection
// first. The program's own thread watches the same connection in every wait and finds it soon
// after; the picture is only ever changed on that thread, so the rescue runs there, and another
// thread waits for it, ending the program itself only if nothing happened for two seconds.
void waitForTheProgramThread() {
    for (int i = 0; i < 200 && !ending.load(); ++i)
        ::usleep(10'000);
}

int onConnectionLost(::Display* /*display*/) {
    if (pthread_equal(pthread_self(), programThread) == 0) waitForTheProgramThread();
    if (ending.exchange(true)) {
        for (;;)
            ::pause(); // another thread is ending the process
    }
    static constexpr char line[] = "quildot: the connection to the window system is lost\n";
    [[maybe_unused]] const ssize_t written = ::write(2, line, sizeof line - 1);
    if (rescueSet.load(std::memory_order_acquire)) {
        try {
            rescueAction();
        } catch (...) { // nothing more can be done: the process ends all the same
        }
    }
    ::_exit(1);
}

} // namespace

void LostConnection::install() {
    if (installed) return;
    installed = true;
    programThread = pthread_self();
    XSetIOErrorHandler(onConnectionLost);
}

void LostConnection::setRescue(std::function<void()> rescue) {
    rescueSet.store(false, std::memory_order_release);
    rescueAction = std::move(rescue);
    rescueSet.store(true, std::memory_order_release);
}

} // namespace quildot
