#pragma once

#include <SDL.h>
#include <cstdint>
#include <thread>

namespace quildot {

// A thread that turns what the window's event wait cannot see into window events: the end
// signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and a descriptor becoming readable (redirected
// standard input). The program's thread then sleeps in SDL's event wait alone and still wakes for
// them.
//
// The end signals stay blocked in every other thread; this one takes them only inside its ppoll,
// so a signal can never slip in between a check and the wait that follows it, and the handler
// runs nothing but its flag and self-pipe. The thread sleeps in ppoll: no CPU while idle.
class EventWaker {
public:
    // The `user.code` of an event pushed for an end signal; a readable descriptor's event
    // carries the generation its watch was given, which is never 0.
    static constexpr Sint32 endSignalled = 0;

    // `eventType` is the registered SDL event type it pushes.
    explicit EventWaker(Uint32 eventType);
    EventWaker(const EventWaker&) = delete;
    EventWaker& operator=(const EventWaker&) = delete;
    ~EventWaker();

    // Pushes one event with `generation` (1 or more) as its code as soon as `fd` is readable
    // (at once if it is now). Replaces the descriptor watched before.
    void watch(int fd, Sint32 generation);

    // Whether the thread is running (it could not be started when pipes ran out).
    [[nodiscard]] bool running() const { return thread_.joinable(); }

private:
    struct Command {
        int fd; // -1: stop watching; -2: end the thread
        Sint32 generation;
    };
    void send(Command command);
    void run();

    Uint32 eventType_;
    int control_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace quildot
