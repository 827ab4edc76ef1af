#include "platform/window/EventWaker.h"

#include "platform/posix/Signals.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quildot {

namespace {

void pushEvent(Uint32 type, Sint32 code) {
    SDL_Event event{};
    event.type = type;
    event.user.code = code;
    SDL_PushEvent(&event);
}

} // namespace

EventWaker::EventWaker(Uint32 eventType) : eventType_(eventType) {
    if (::pipe2(control_, O_CLOEXEC) != 0) {
        control_[0] = control_[1] = -1;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

EventWaker::~EventWaker() {
    if (thread_.joinable()) {
        send({-2, 0});
        thread_.join();
    }
    for (const int fd : control_) {
        if (fd >= 0) ::close(fd);
    }
}

void EventWaker::watch(int fd, Sint32 generation) {
    send({fd, generation});
}

void EventWaker::send(Command command) {
    // A pipe write this small is atomic, and the thread reads commands whole.
    while (::write(control_[1], &command, sizeof command) < 0 && errno == EINTR) {
    }
}

void EventWaker::run() {
    Command watched{-1, 0};
    bool signalSeen = false;
    for (;;) {
        if (!signalSeen && posix::endSignalled()) {
            signalSeen = true;
            pushEvent(eventType_, endSignalled);
        }
        pollfd fds[2] = {{control_[0], POLLIN, 0}, {watched.fd, POLLIN, 0}};
        const int ready = ::ppoll(fds, watched.fd >= 0 ? 2 : 1, nullptr, &posix::waitMask());
        if (ready < 0) continue; // EINTR: an end signal, seen at the top
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            Command command{};
            if (::read(control_[0], &command, sizeof command) != sizeof command) return;
            if (command.fd == -2) return;
            watched = command;
            continue;
        }
        if (watched.fd >= 0 && fds[1].revents != 0) {
            // Readable, at its end (POLLHUP), or not a descriptor at all (POLLNVAL): in every
            // case the reader no longer needs to wait.
            pushEvent(eventType_, watched.generation);
            watched.fd = -1;
        }
    }
}

} // namespace quildot
