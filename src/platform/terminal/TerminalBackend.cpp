#include "platform/terminal/TerminalBackend.h"

#include "platform/posix/Signals.h"
#include "platform/terminal/CellRenderer.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/PixelRenderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace quildot {

namespace {

using terminal::CellMode;
using terminal::CellRenderer;
using terminal::Clock;
using terminal::KeyDecoder;
using terminal::PixelProtocol;
using terminal::PixelRenderer;
using terminal::TerminalReplies;
using terminal::TimePoint;

// A terminal that answers nothing must not hold up the start for long.
constexpr std::chrono::milliseconds replyWait{200};
// While keys stream in, at most one frame a display refresh.
constexpr std::chrono::microseconds frameInterval{16'667};

// The batch of questions sent at start; the primary device attributes come last, because every
// terminal answers them: their answer ends the wait.
constexpr std::string_view startQueries =
    "\x1b[?25$p\x1b[?7$p\x1b[?2004$p\x1b[?1036$p\x1b[?1039$p" // modes to give back as found
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"              // kitty graphics
    "\x1b[?u"                                                 // kitty keyboard flags
    "\x1b[>q"                                                 // the terminal's name
    "\x1b[16t\x1b[14t"                                        // cell and text area pixels
    "\x1b[?1;1;0S"                                            // sixel colour registers
    "\x1b[c";
constexpr std::string_view geometryQueries = "\x1b[16t\x1b[14t\x1b[c";

// Alternate screen, no cursor, no autowrap (the bottom-right cell must never scroll), bracketed
// paste, and Alt as an ESC prefix rather than an eighth bit.
constexpr std::string_view enterModes = "\x1b[?25l\x1b[?7l\x1b[?2004h\x1b[?1036h\x1b[?1039h";
constexpr std::string_view pushKeyboard = "\x1b[>1u";
constexpr std::string_view syncBegin = "\x1b[?2026h";
constexpr std::string_view syncEnd = "\x1b[?2026l";

// What puts the terminal back, kept where a signal handler can use it: only plain data, written
// with write(2) and tcsetattr, both async-signal-safe. Two buffers, so that the text can be
// replaced while a handler might read it.
struct RestoreState {
    int fd = -1;
    termios saved{};
    std::array<std::array<char, 512>, 2> text{};
    std::array<volatile std::sig_atomic_t, 2> length{};
    volatile std::sig_atomic_t current = 0;
    volatile std::sig_atomic_t active = 0;
    volatile std::sig_atomic_t suspended = 0;
};
RestoreState restoreState;

volatile std::sig_atomic_t resizedFlag = 0;
volatile std::sig_atomic_t resumedFlag = 0;
int wakePipe[2] = {-1, -1};

void setRestoreText(std::string_view text) {
    const int next = 1 - restoreState.current;
    const std::size_t size = std::min(text.size(), restoreState.text[0].size());
    std::memcpy(restoreState.text[static_cast<std::size_t>(next)].data(), text.data(), size);
    restoreState.length[static_cast<std::size_t>(next)] = static_cast<std::sig_atomic_t>(size);
    restoreState.current = next;
}

void writeRaw(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            return; // the terminal is gone: nothing more to give back
        }
    }
}

// Async-signal-safe: puts the terminal back once, whoever asks first.
void restoreTerminal(int when = TCSANOW) {
    if (restoreState.active == 0) return;
    restoreState.active = 0;
    const auto which = static_cast<std::size_t>(restoreState.current);
    writeRaw(restoreState.fd, restoreState.text[which].data(),
             static_cast<std::size_t>(restoreState.length[which]));
    ::tcsetattr(restoreState.fd, when, &restoreState.saved);
}

void wake() {
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
    }
}

void onResize(int /*signal*/) {
    const int savedErrno = errno;
    resizedFlag = 1;
    wake();
    errno = savedErrno;
}

void onContinue(int /*signal*/) {
    const int savedErrno = errno;
    resumedFlag = 1;
    wake();
    errno = savedErrno;
}

struct sigaction tstpAction {};

// A stop request from outside (Ctrl+Z is the key 26 here): give the terminal back, stop, and on
// continuing ask the program to enter it again.
void onStop(int /*signal*/) {
    const int savedErrno = errno;
    if (restoreState.active != 0) {
        restoreTerminal();
        restoreState.suspended = 1;
    }
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr); // stops here until SIGCONT
    ::sigaction(SIGTSTP, &tstpAction, nullptr);
    resumedFlag = 1;
    wake();
    errno = savedErrno;
}

constexpr std::array<int, 6> crashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
std::array<struct sigaction, 6> previousCrashActions{};
std::array<struct sigaction, 3> previousOtherActions{}; // SIGWINCH, SIGCONT, SIGTSTP

// A crash: give the terminal back, then let the signal do what it did before (a sanitizer's
// report, a core dump). A fault returns to the faulting instruction, which faults again.
void onCrash(int signal, siginfo_t* info, void* /*context*/) {
    restoreTerminal();
    for (std::size_t k = 0; k < crashSignals.size(); ++k) {
        if (crashSignals[k] == signal) ::sigaction(signal, &previousCrashActions[k], nullptr);
    }
    const bool sent = info == nullptr || info->si_code <= 0;
    if (sent || signal == SIGABRT || signal == SIGQUIT) ::raise(signal);
}

void installHandlers() {
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = onResize;
    ::sigaction(SIGWINCH, &action, &previousOtherActions[0]);
    action.sa_handler = onContinue;
    ::sigaction(SIGCONT, &action, &previousOtherActions[1]);
    tstpAction = action;
    tstpAction.sa_handler = onStop;
    ::sigaction(SIGTSTP, &tstpAction, &previousOtherActions[2]);

    struct sigaction crash {};
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_SIGINFO;
    crash.sa_sigaction = onCrash;
    for (std::size_t k = 0; k < crashSignals.size(); ++k) {
        ::sigaction(crashSignals[k], &crash, &previousCrashActions[k]);
    }
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) {
        std::atexit([] { restoreTerminal(); });
        exitHookInstalled = true;
    }
}

void removeHandlers() {
    ::sigaction(SIGWINCH, &previousOtherActions[0], nullptr);
    ::sigaction(SIGCONT, &previousOtherActions[1], nullptr);
    ::sigaction(SIGTSTP, &previousOtherActions[2], nullptr);
    for (std::size_t k = 0; k < crashSignals.size(); ++k) {
        ::sigaction(crashSignals[k], &previousCrashActions[k], nullptr);
    }
}

// Blocks SIGTSTP while a frame is written, so a stop never leaves half a frame to be finished on
// the user's own screen after the terminal was given back.
class StopBlocker {
public:
    StopBlocker() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        ::sigprocmask(SIG_BLOCK, &stop, &previous_);
    }
    ~StopBlocker() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    StopBlocker(const StopBlocker&) = delete;
    StopBlocker& operator=(const StopBlocker&) = delete;

private:
    sigset_t previous_{};
};

termios rawMode(termios mode) {
    mode.c_iflag &= static_cast<tcflag_t>(
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | INPCK));
    mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
    mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    mode.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB));
    mode.c_cflag |= CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

class TerminalBackend final : public Backend {
public:
    explicit TerminalBackend(int fd) : fd_(fd) {}
    ~TerminalBackend() override {
        close();
        ::close(fd_);
    }
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    bool open(FramebufferView framebuffer, const Palette& palette) override;
    void changed() override { dirty_ = true; }
    void close() override;
    [[nodiscard]] bool visible() const override { return true; }

    std::optional<KeyPair> take() override;
    void wait() override;
    void flush() override;
    void awaitStandardInput() override;
    [[nodiscard]] bool endRequested() const override { return posix::endSignalled() || hungUp_; }

    void beep() override { writeAll("\a"); }

private:
    void enter(bool startUp);
    void buildRestoreText();
    void awaitReplies(int seen, TimePoint deadline);
    void chooseMode();
    void present();
    void service();
    void readTerminal();
    void sleep(int otherFd, std::optional<TimePoint> until);
    void writeAll(std::string_view bytes);

    int fd_;
    KeyDecoder decoder_;
    const std::uint8_t* framebuffer_ = nullptr;
    const Palette* palette_ = nullptr;
    TerminalReplies capabilities_;
    std::unique_ptr<CellRenderer> cells_;
    std::unique_ptr<PixelRenderer> pixels_;
    bool entered_ = false;
    bool keyboardPushed_ = false;
    bool dirty_ = false;
    bool hungUp_ = false;
    bool replyPending_ = false;
    int repliesAwaited_ = 0;
    TimePoint replyDeadline_{};
    TimePoint lastPresent_{};
    int columns_ = 0;
    int rows_ = 0;
    std::string frame_;
};

bool TerminalBackend::open(FramebufferView framebuffer, const Palette& palette) {
    termios saved{};
    if (::tcgetattr(fd_, &saved) != 0) return false;
    framebuffer_ = framebuffer.data();
    palette_ = &palette;
    restoreState.fd = fd_;
    restoreState.saved = saved;
    installHandlers();
    enter(true);
    awaitReplies(1, Clock::now() + replyWait);
    capabilities_ = decoder_.replies();
    if (capabilities_.kittyKeyboard) {
        writeAll(pushKeyboard);
        keyboardPushed_ = true;
    }
    buildRestoreText();
    chooseMode();
    dirty_ = true;
    present();
    return true;
}

// Raw mode and the screen modes; at start also the questions about the terminal, asked before
// the modes change so that the answers tell how to give them back.
void TerminalBackend::enter(bool startUp) {
    const termios raw = rawMode(restoreState.saved);
    ::tcsetattr(fd_, TCSANOW, &raw); // TCSANOW: keys typed before the start stay queued
    std::string text = "\x1b[?1049h";
    if (startUp) {
        text += startQueries;
        setRestoreText("\x1b\\\x1b[0m\x1b[?1049l\x1b[?25h\x1b[?7h\x1b[?2004l");
    }
    text += enterModes;
    if (!startUp && keyboardPushed_) text += pushKeyboard;
    restoreState.active = 1;
    entered_ = true;
    StopBlocker noStop;
    writeAll(text);
}

void TerminalBackend::buildRestoreText() {
    const TerminalReplies& r = capabilities_;
    auto mode = [&](int number, bool setByDefault) {
        const int state = r.privateMode(number);
        const bool set = state == 0 ? setByDefault : state == 1;
        std::string text = "\x1b[?";
        terminal::appendNumber(text, number);
        text += set ? 'h' : 'l';
        return text;
    };
    std::string text = "\x1b\\"; // ends a string a crash may have left half-written
    text += syncEnd;
    if (r.kittyGraphics) text += PixelRenderer::cleanup(PixelProtocol::Kitty);
    if (keyboardPushed_) text += "\x1b[<u"; // before leaving: each screen has its own stack
    text += "\x1b[0m\x1b[?1049l";
    text +=
        mode(25, true) + mode(7, true) + mode(2004, false) + mode(1036, false) + mode(1039, false);
    setRestoreText(text);
}

void TerminalBackend::awaitReplies(int seen, TimePoint deadline) {
    while (!hungUp_) {
        readTerminal();
        if (decoder_.replies().primaryAttributesSeen >= seen) return;
        if (Clock::now() >= deadline || posix::endSignalled()) return;
        sleep(-1, deadline);
    }
}

void TerminalBackend::chooseMode() {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    const bool resized = size.ws_col != columns_ || size.ws_row != rows_;
    columns_ = size.ws_col;
    rows_ = size.ws_row;

    const TerminalReplies& now = decoder_.replies();
    const bool kitty = capabilities_.kittyGraphics;
    const bool sixel = capabilities_.sixel() &&
                       (capabilities_.colorRegisters == 0 || capabilities_.colorRegisters >= 256);
    int scale = 0;
    if (kitty || sixel) {
        int cellWidth = now.cellWidth;
        int cellHeight = now.cellHeight;
        if (cellWidth <= 0 && now.windowWidth > 0) cellWidth = now.windowWidth / columns_;
        if (cellHeight <= 0 && now.windowHeight > 0) cellHeight = now.windowHeight / rows_;
        if (cellWidth <= 0 && size.ws_xpixel > 0) cellWidth = size.ws_xpixel / columns_;
        if (cellHeight <= 0 && size.ws_ypixel > 0) cellHeight = size.ws_ypixel / rows_;
        if (cellWidth > 0 && cellHeight > 0) {
            // The last row stays free, so that an image never makes the terminal scroll.
            scale = std::min(columns_ * cellWidth / screenWidth,
                             (rows_ - 1) * cellHeight / screenHeight);
        } else {
            scale = 1; // the size is not known: the picture as it is
        }
    }
    if (scale >= 1) {
        const PixelProtocol protocol = kitty ? PixelProtocol::Kitty : PixelProtocol::Sixel;
        if (!pixels_ || pixels_->protocol() != protocol || pixels_->scale() != scale) {
            const bool edits = capabilities_.version.find("kitty") != std::string::npos;
            pixels_ = std::make_unique<PixelRenderer>(protocol, *palette_, scale, edits);
        } else if (resized) {
            pixels_->invalidate();
        }
        cells_.reset();
    } else {
        const CellMode mode = columns_ >= 320 && rows_ >= 100  ? CellMode::HalfBlock
                              : columns_ >= 160 && rows_ >= 50 ? CellMode::Braille
                                                               : CellMode::BrailleOverview;
        if (!cells_ || cells_->mode() != mode) {
            cells_ = std::make_unique<CellRenderer>(mode, *palette_);
        }
        cells_->resize(columns_, rows_);
        pixels_.reset();
    }
    dirty_ = true;
}

void TerminalBackend::present() {
    if (!entered_ || framebuffer_ == nullptr || !dirty_ || hungUp_) return;
    dirty_ = false;
    frame_.assign(syncBegin);
    const FramebufferView view(framebuffer_, framebufferSize);
    if (pixels_) pixels_->render(view, frame_);
    if (cells_) cells_->render(view, frame_);
    lastPresent_ = Clock::now();
    if (frame_.size() == syncBegin.size()) return; // nothing changed on screen
    frame_ += syncEnd;
    StopBlocker noStop;
    writeAll(frame_);
}

void TerminalBackend::readTerminal() {
    std::array<std::uint8_t, 4096> buffer{};
    while (!hungUp_) {
        pollfd watched{fd_, POLLIN, 0};
        const int ready = ::poll(&watched, 1, 0);
        if (ready <= 0) return;
        if ((watched.revents & POLLIN) == 0) {
            hungUp_ = true;
            return;
        }
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got > 0) {
            decoder_.feed(std::span(buffer.data(), static_cast<std::size_t>(got)), Clock::now());
            if (static_cast<std::size_t>(got) < buffer.size()) return;
        } else if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (errno == EAGAIN) return;
        } else {
            hungUp_ = true; // end of file or EIO: the terminal hung up
            return;
        }
    }
}

// Everything that needs no waiting: a resume or resize, the terminal's bytes, a lone ESC whose
// wait is over, the answers after a resize.
void TerminalBackend::service() {
    if (wakePipe[0] >= 0) {
        std::array<char, 64> drain{};
        while (::read(wakePipe[0], drain.data(), drain.size()) > 0) {
        }
    }
    if (resumedFlag != 0) {
        resumedFlag = 0;
        if (entered_ && restoreState.suspended != 0) {
            restoreState.suspended = 0;
            enter(false);
        }
        if (pixels_) pixels_->invalidate();
        if (cells_) cells_->invalidate();
        resizedFlag = 1; // the size may have changed while stopped
    }
    if (resizedFlag != 0 && entered_) {
        resizedFlag = 0;
        if (capabilities_.kittyGraphics || capabilities_.sixel()) {
            // Pixel sizes may have changed with the window: ask again, and decide again when
            // the answer comes; meanwhile draw with what is known.
            writeAll(geometryQueries);
            repliesAwaited_ = decoder_.replies().primaryAttributesSeen + 1;
            replyPending_ = true;
            replyDeadline_ = Clock::now() + replyWait;
        }
        chooseMode();
    }
    readTerminal();
    const TimePoint now = Clock::now();
    decoder_.expire(now);
    if (replyPending_ &&
        (decoder_.replies().primaryAttributesSeen >= repliesAwaited_ || now >= replyDeadline_)) {
        replyPending_ = false;
        chooseMode();
    }
}

void TerminalBackend::sleep(int otherFd, std::optional<TimePoint> until) {
    std::array<pollfd, 3> watched{};
    nfds_t count = 0;
    if (!hungUp_) watched[count++] = {fd_, POLLIN, 0};
    if (wakePipe[0] >= 0) watched[count++] = {wakePipe[0], POLLIN, 0};
    if (otherFd >= 0) watched[count++] = {otherFd, POLLIN, 0};
    timespec timeout{};
    timespec* limit = nullptr;
    if (until) {
        const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        limit = &timeout;
    }
    ::ppoll(watched.data(), count, limit, &posix::waitMask());
}

std::optional<KeyPair> TerminalBackend::take() {
    service();
    if (dirty_ && Clock::now() - lastPresent_ >= frameInterval) present();
    return decoder_.next();
}

void TerminalBackend::wait() {
    for (;;) {
        service();
        if (decoder_.hasKey() || endRequested()) return;
        present();
        std::optional<TimePoint> until = decoder_.deadline();
        if (replyPending_ && (!until || replyDeadline_ < *until)) until = replyDeadline_;
        sleep(-1, until);
    }
}

void TerminalBackend::flush() {
    service();
    decoder_.clearKeys();
}

void TerminalBackend::awaitStandardInput() {
    constexpr int fd = 0;
    for (;;) {
        service();
        decoder_.clearKeys(); // the keys come from standard input; the terminal's are dropped
        if (endRequested()) return;
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, 0) != 0) {
            if (dirty_ && Clock::now() - lastPresent_ >= frameInterval) present();
            return;
        }
        present();
        sleep(fd, replyPending_ ? std::optional(replyDeadline_) : decoder_.deadline());
    }
}

void TerminalBackend::close() {
    if (!entered_) return;
    entered_ = false;
    {
        StopBlocker noStop;
        restoreTerminal(TCSAFLUSH); // keys typed but not read do not reach the shell
    }
    removeHandlers();
    cells_.reset();
    pixels_.reset();
}

void TerminalBackend::writeAll(std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0 && !hungUp_) {
        const ssize_t put = ::write(fd_, data, size);
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && errno == EAGAIN) {
            pollfd watched{fd_, POLLOUT, 0};
            ::poll(&watched, 1, -1);
        } else {
            hungUp_ = true;
        }
    }
}

} // namespace

std::unique_ptr<Backend> openTerminalBackend(Console& /*console*/) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::isatty(fd) != 1) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TerminalBackend>(fd);
}

} // namespace quildot
