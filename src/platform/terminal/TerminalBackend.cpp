#include "platform/terminal/TerminalBackend.h"

#include "platform/InputQueue.h"
#include "platform/PointerTracker.h"
#include "platform/posix/Signals.h"
#include "platform/terminal/CellRenderer.h"
#include "platform/terminal/ColorFormChoice.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/PixelRenderer.h"
#include "platform/terminal/TerminalRestore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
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
using terminal::WritingGuard;

// A terminal that answers nothing must not hold up the start for long.
constexpr std::chrono::milliseconds replyWait{200};
// At the end, answers still on their way are awaited this long after they were asked for: once
// the terminal is given back, they would reach the shell as typed input.
constexpr std::chrono::milliseconds pendingAnswerWait{1000};
// Frames up to this size are sent without a synchronised update around them.
constexpr std::size_t smallFrame = 1024;
// While keys stream in, at most one frame a display refresh.
constexpr std::chrono::microseconds frameInterval{16'667};

// The first questions, asked of every terminal before the modes change, so that the answers
// tell how to give them back. The primary device attributes come last, because every terminal
// answers them: their answer ends the wait, and tells what to ask next.
constexpr std::string_view startQueries =
    "\x1b[?25$p\x1b[?7$p\x1b[?2004$p\x1b[?1036$p\x1b[?1039$p\x1b[?2026$p\x1b[?1070$p" // modes
    "\x1b[?u"                                                                         // kitty keys
    "\x1b[>q"          // the terminal's name
    "\x1b[16t\x1b[14t" // cell and text area pixels
    "\x1b[c";
// A terminal that draws sixel: how many colour registers, how large an image.
constexpr std::string_view sixelQueries = "\x1b[?1;1;0S\x1b[?2;1;0S\x1b[c";
// Otherwise, unless a multiplexer is in between (which takes the string for a title): kitty
// graphics.
constexpr std::string_view kittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
constexpr std::string_view geometryQueries = "\x1b[16t\x1b[14t\x1b[c";
constexpr std::string_view sixelGeometryQueries = "\x1b[16t\x1b[14t\x1b[?2;1;0S\x1b[c";

// Where the terminal has no alternate screen (screen's default), leaving it shows what was drawn
// last: the picture goes first, and the cursor to the top left for the prompt.
constexpr std::string_view clearScreen = "\x1b[0m\x1b[H\x1b[2J";

// Alternate screen, no cursor, no autowrap (the bottom-right cell must never scroll), bracketed
// paste; Alt as an ESC prefix rather than an eighth bit where the terminal knows those modes.
constexpr std::string_view screenModes = "\x1b[?25l\x1b[?7l\x1b[?2004h";
constexpr std::string_view pushKeyboard = "\x1b[>1u";
constexpr std::string_view syncBegin = "\x1b[?2026h";
constexpr std::string_view syncEnd = "\x1b[?2026l";
constexpr std::array<int, 2> altModes{1036, 1039};
constexpr int sharedRegistersMode = 1070; // reset: sixel images share the colour registers

// Inside tmux or screen, which turn an APC string into the pane's title.
bool behindMultiplexer(const TerminalReplies& replies) {
    const char* term = std::getenv("TERM");
    const std::string_view name = term == nullptr ? "" : term;
    return std::getenv("TMUX") != nullptr || name.rfind("screen", 0) == 0 ||
           name.rfind("tmux", 0) == 0 || replies.version.rfind("tmux", 0) == 0;
}

std::string privateMode(int number, bool set) {
    std::string text = "\x1b[?";
    terminal::appendNumber(text, number);
    text += set ? 'h' : 'l';
    return text;
}

class TerminalBackend final : public Backend {
public:
    TerminalBackend(int fd, Console& console) : fd_(fd), console_(console) {}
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

    void reportPointer() override { pointer_ = true; }
    std::optional<KeyPair> take() override;
    std::optional<InputEvent> takeInput() override;
    void wait() override;
    void waitUntil(std::chrono::steady_clock::time_point deadline) override;
    void flush() override;
    void awaitStandardInput() override;
    [[nodiscard]] bool endRequested() const override { return posix::endSignalled() || hungUp_; }

    void beep() override { writeAll("\a"); }

private:
    void enter(bool startUp);
    void ask(std::string_view queries);
    void askFurther();
    void settle();
    void awaitPendingAnswers();
    [[nodiscard]] std::string takeOverModes() const;
    [[nodiscard]] bool takesAltMode(int mode) const;
    void buildRestoreText();
    void awaitReplies(int seen, TimePoint deadline);
    void chooseMode();
    void present();
    void service();
    void readTerminal();
    void takeDecoded();
    [[nodiscard]] PointerTracker::Pixel screenPixelOf(const KeyDecoder::MouseReport& report) const;
    [[nodiscard]] std::string mouseModes(bool set) const;
    void sleep(int otherFd, std::optional<TimePoint> until);
    void writeAll(std::string_view bytes);

    int fd_;
    Console& console_;
    KeyDecoder decoder_;
    const std::uint8_t* framebuffer_ = nullptr;
    const Palette* palette_ = nullptr;
    TerminalReplies capabilities_;
    std::unique_ptr<CellRenderer> cells_;
    std::unique_ptr<PixelRenderer> pixels_;
    bool entered_ = false;
    bool keyboardPushed_ = false;
    bool pointer_ = false;    // the mouse is reported (--pointer)
    bool pixelMouse_ = false; // in pixels of the terminal (mode 1016), not cells
    PointerTracker tracker_;
    InputQueue events_;            // the keys and pointer events decoded, in order
    bool synchronised_ = false;    // frames are wrapped in a synchronised update
    bool sharedRegisters_ = false; // sixel images were made to share the colour registers
    bool dirty_ = false;
    bool hungUp_ = false;
    bool furtherAsked_ = false; // what the first answers leave open was asked
    int batchesAsked_ = 0;      // batches of questions sent, each ending with DA1
    int answersTaken_ = 0;      // DA1 answers whose batch has been acted on
    int furtherBatch_ = 0;      // the batch whose answer completes what the terminal can do
    TimePoint lastAsked_{};
    std::optional<terminal::TerminfoColors> terminfo_; // looked up when first needed
    terminal::ColorForm colorForm_ = terminal::ColorForm::Direct;
    TimePoint lastPresent_{};
    TimePoint lastService_{};
    int columns_ = 0;
    int cellWidth_ = 0; // pixels of a cell, 0 when not known
    int cellHeight_ = 0;
    int rows_ = 0;
    std::string frame_;
};

bool TerminalBackend::open(FramebufferView framebuffer, const Palette& palette) {
    termios saved{};
    if (::tcgetattr(fd_, &saved) != 0) return false;
    framebuffer_ = framebuffer.data();
    palette_ = &palette;
    terminal::keepSettings(fd_, saved);
    terminal::installHandlers();
    enter(true);
    awaitReplies(1, Clock::now() + replyWait);
    if (decoder_.replies().primaryAttributesSeen > 0) {
        askFurther();
        awaitReplies(batchesAsked_, Clock::now() + replyWait);
    }
    settle();
    present();
    return true;
}

void TerminalBackend::ask(std::string_view queries) {
    writeAll(queries);
    ++batchesAsked_;
    lastAsked_ = Clock::now();
}

// What the answers to the first questions leave open: a sixel terminal's limits, or whether a
// terminal that draws no sixel draws kitty graphics. Nothing where the answers settle it.
void TerminalBackend::askFurther() {
    furtherAsked_ = true;
    const TerminalReplies& r = decoder_.replies();
    if (r.sixel()) {
        ask(sixelQueries);
    } else if (r.terminalClass() >= 62 && !behindMultiplexer(r)) {
        ask(kittyQuery);
    }
    furtherBatch_ = batchesAsked_;
}

// Takes the terminal's answers so far for what it can do: the modes that follow from them, the
// colour form, the way of drawing. At start, and again whenever an answer comes later (over a
// slow link the first ones may come after the wait at start), so that the view moves on to
// the best way as soon as it is known.
void TerminalBackend::settle() {
    answersTaken_ = decoder_.replies().primaryAttributesSeen;
    capabilities_ = decoder_.replies();
    synchronised_ = capabilities_.recognises(2026);
    std::string modes = takeOverModes();
    if (capabilities_.kittyKeyboard && !keyboardPushed_) {
        modes += pushKeyboard;
        keyboardPushed_ = true;
    }
    if (!sharedRegisters_ && capabilities_.sixel() &&
        capabilities_.recognises(sharedRegistersMode)) {
        sharedRegisters_ = true;
        modes += privateMode(sharedRegistersMode, false);
    }
    if (pointer_ && !pixelMouse_ && capabilities_.recognises(1016) &&
        (capabilities_.kittyGraphics || capabilities_.sixel())) {
        pixelMouse_ = true;
        modes += "\x1b[?1016h";
    }
    const char* colorTerm = std::getenv("COLORTERM");
    colorForm_ = terminal::chooseColorForm(
        colorTerm == nullptr ? "" : colorTerm, capabilities_.version, [this] {
            if (!terminfo_) {
                const char* term = std::getenv("TERM");
                terminfo_ = terminal::lookUpTerminfo(term == nullptr ? "" : term);
            }
            return *terminfo_;
        });
    buildRestoreText();
    if (!modes.empty()) writeAll(modes);
    chooseMode();
}

// The answers asked for and not yet come, awaited a while after the last question: at the end
// they would be typed into the shell. A terminal that answers nothing costs this only in the
// first second.
void TerminalBackend::awaitPendingAnswers() {
    const TimePoint deadline = lastAsked_ + pendingAnswerWait;
    while (!hungUp_ && decoder_.replies().primaryAttributesSeen < batchesAsked_ &&
           Clock::now() < deadline && !posix::endSignalled()) {
        sleep(-1, deadline);
        readTerminal();
    }
}

// The modes that need the first answers: Alt as an ESC prefix, where the terminal knows it.
std::string TerminalBackend::takeOverModes() const {
    std::string text;
    for (const int mode : altModes) {
        if (takesAltMode(mode)) text += privateMode(mode, true);
    }
    return text;
}

// Only once the terminal has answered: one that has not may yet say it does not know the mode
// (some log every mode they do not know), and one that never answers is left as it is.
bool TerminalBackend::takesAltMode(int mode) const {
    return capabilities_.primaryAttributesSeen > 0 && capabilities_.mayUse(mode);
}

// Raw mode and the screen modes; at start also the first questions about the terminal, asked
// before the modes change so that the answers tell how to give them back.
void TerminalBackend::enter(bool startUp) {
    const termios raw = terminal::rawMode(terminal::keptSettings());
    ::tcsetattr(fd_, TCSANOW, &raw); // TCSANOW: keys typed before the start stay queued
    std::string text = "\x1b[?1049h";
    if (startUp) {
        if (pointer_) text += "\x1b[?1016$p"; // pixels in mouse reports: before the last question
        text += startQueries;
        ++batchesAsked_;
        lastAsked_ = Clock::now();
        terminal::setRestoreText(std::string(clearScreen) +
                                 "\x1b[?1049l\x1b[?25h\x1b[?7h\x1b[?2004l" +
                                 (pointer_ ? mouseModes(false) : std::string()));
        terminal::setInterruptedText("\x1b\\");
    }
    text += screenModes;
    if (pointer_) text += mouseModes(true);
    if (!startUp) {
        text += takeOverModes();
        if (keyboardPushed_) text += pushKeyboard;
        if (sharedRegisters_) text += privateMode(sharedRegistersMode, false);
    }
    terminal::setActive(true);
    entered_ = true;
    writeAll(text);
}

void TerminalBackend::buildRestoreText() {
    const TerminalReplies& r = capabilities_;
    auto restore = [&](int number, bool setByDefault) {
        const int state = r.privateMode(number);
        return privateMode(number, state == 0 ? setByDefault : state == 1);
    };
    std::string text;
    if (r.kittyGraphics) text += PixelRenderer::cleanup(PixelProtocol::Kitty);
    if (keyboardPushed_) text += "\x1b[<u"; // before leaving: each screen has its own stack
    text += clearScreen;
    text += "\x1b[?1049l";
    text += restore(25, true) + restore(7, true) + restore(2004, false);
    for (const int mode : altModes) {
        if (takesAltMode(mode)) text += restore(mode, false);
    }
    if (sharedRegisters_) text += restore(sharedRegistersMode, true);
    if (pointer_) text += mouseModes(false);
    terminal::setRestoreText(text);
    // A crash in the middle of a frame may leave a string open (ST ends it) and the
    // synchronised update too.
    terminal::setInterruptedText(synchronised_ ? std::string("\x1b\\") + std::string(syncEnd)
                                               : std::string("\x1b\\"));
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
    // A terminal larger than a screen can hold is taken as the largest that can be.
    const int columns = std::min<int>(size.ws_col, terminal::largestCellCount);
    const int rows = std::min<int>(size.ws_row, terminal::largestCellCount);
    const bool resized = columns != columns_ || rows != rows_;
    columns_ = columns;
    rows_ = rows;

    const TerminalReplies& now = decoder_.replies();
    int cellWidth = now.cellWidth;
    int cellHeight = now.cellHeight;
    if (cellWidth <= 0 && now.windowWidth > 0) cellWidth = now.windowWidth / columns_;
    if (cellHeight <= 0 && now.windowHeight > 0) cellHeight = now.windowHeight / rows_;
    if (cellWidth <= 0 && size.ws_xpixel > 0) cellWidth = size.ws_xpixel / columns_;
    if (cellHeight <= 0 && size.ws_ypixel > 0) cellHeight = size.ws_ypixel / rows_;
    cellWidth_ = std::min(cellWidth, terminal::largestCellPixels);
    cellHeight_ = std::min(cellHeight, terminal::largestCellPixels);
    cellWidth = cellWidth_;
    cellHeight = cellHeight_;
    // The image is never larger than the terminal's window, where the terminal tells it.
    const auto within = [](int limit, int window) {
        return limit > 0 && window > 0 ? std::min(limit, window) : std::max(limit, window);
    };

    // Until the answers to the further questions are in, a sixel terminal's limits are unknown:
    // characters meanwhile.
    const bool complete = now.primaryAttributesSeen >= furtherBatch_;
    const bool kitty = capabilities_.kittyGraphics;
    const bool sixel = complete && capabilities_.sixel() &&
                       (capabilities_.colorRegisters == 0 || capabilities_.colorRegisters >= 256);
    std::optional<terminal::PixelLayout> layout;
    if (kitty) {
        layout = terminal::fitPicture(columns_, rows_, cellWidth, cellHeight, now.windowWidth,
                                      now.windowHeight);
    } else if (sixel) {
        // The largest image follows the window in some terminals: the latest answer holds.
        layout = terminal::fitPicture(columns_, rows_, cellWidth, cellHeight,
                                      within(now.graphicsWidth, now.windowWidth),
                                      within(now.graphicsHeight, now.windowHeight));
    }
    if (layout) {
        const PixelProtocol protocol = kitty ? PixelProtocol::Kitty : PixelProtocol::Sixel;
        if (!pixels_ || pixels_->protocol() != protocol || pixels_->layout() != *layout) {
            const bool edits = capabilities_.version.find("kitty") != std::string::npos;
            pixels_ = std::make_unique<PixelRenderer>(protocol, *palette_, *layout, edits,
                                                      terminal::SixelTerminal{sharedRegisters_});
        } else if (resized) {
            pixels_->invalidate();
        }
        cells_.reset();
    } else {
        const CellMode mode = columns_ >= 320 && rows_ >= 100  ? CellMode::HalfBlock
                              : columns_ >= 160 && rows_ >= 50 ? CellMode::Braille
                                                               : CellMode::BrailleOverview;
        if (!cells_ || cells_->mode() != mode || cells_->colorForm() != colorForm_) {
            cells_ = std::make_unique<CellRenderer>(mode, *palette_, colorForm_);
        }
        const double aspect =
            cellWidth > 0 && cellHeight > 0 ? static_cast<double>(cellHeight) / cellWidth : 0.0;
        cells_->resize(columns_, rows_, aspect);
        pixels_.reset();
    }
    dirty_ = true;
}

void TerminalBackend::present() {
    if (!entered_ || framebuffer_ == nullptr || !dirty_ || hungUp_) return;
    dirty_ = false;
    frame_.clear();
    const FramebufferView view(framebuffer_, framebufferSize);
    if (pixels_) pixels_->render(view, frame_);
    if (cells_) cells_->render(view, frame_);
    lastPresent_ = Clock::now();
    if (frame_.empty()) return; // nothing changed on screen
    // A small frame goes in one write, which the terminal reads and applies at once; a larger
    // one may be read in parts, so the terminal is asked to show it whole.
    if (synchronised_ && frame_.size() > smallFrame) {
        frame_.insert(0, syncBegin);
        frame_ += syncEnd;
    }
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
    terminal::drainWake();
    if (terminal::takeResumed()) {
        if (terminal::takeSuspended() && entered_) enter(false);
        if (pixels_) pixels_->invalidate();
        if (cells_) cells_->invalidate();
        terminal::markResized(); // the size may have changed while stopped
    }
    if (entered_ && terminal::takeResized()) {
        if (capabilities_.kittyGraphics || capabilities_.sixel()) {
            // Pixel sizes may have changed with the window: ask again, and decide again when
            // the answer comes; meanwhile draw with what is known.
            ask(capabilities_.sixel() ? sixelGeometryQueries : geometryQueries);
        }
        chooseMode();
    }
    readTerminal();
    decoder_.expire(Clock::now());
    if (entered_ && decoder_.replies().primaryAttributesSeen > answersTaken_) {
        // The first answers came after the wait at start: ask what they leave open, now
        // without waiting. Every later answer is taken as it comes.
        if (!furtherAsked_) askFurther();
        settle();
    }
    takeDecoded();
}

void TerminalBackend::sleep(int otherFd, std::optional<TimePoint> until) {
    std::array<pollfd, 3> watched{};
    nfds_t count = 0;
    if (!hungUp_) watched[count++] = {fd_, POLLIN, 0};
    if (terminal::wakeDescriptor() >= 0) watched[count++] = {terminal::wakeDescriptor(), POLLIN, 0};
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
    return events_.takeKey();
}

std::optional<InputEvent> TerminalBackend::takeInput() {
    service();
    if (dirty_ && Clock::now() - lastPresent_ >= frameInterval) present();
    return events_.take();
}

// The decoded keys join the queue; a mouse report becomes a pointer event at the screen pixel
// the picture shows where it points, as the picture is drawn now.
void TerminalBackend::takeDecoded() {
    while (const auto event = decoder_.nextEvent()) {
        if (const auto* pair = std::get_if<KeyPair>(&*event)) {
            events_.push(*pair);
            continue;
        }
        if (!pointer_) continue;
        const auto& report = std::get<KeyDecoder::MouseReport>(*event);
        switch (report.action) {
        case PointerEvent::Action::Press:
            tracker_.press(report.button, screenPixelOf(report), events_, report.shift);
            break;
        case PointerEvent::Action::Move:
            tracker_.move(report.button, screenPixelOf(report), events_);
            break;
        case PointerEvent::Action::Release:
            tracker_.release(report.button, screenPixelOf(report), events_);
            break;
        }
    }
}

PointerTracker::Pixel TerminalBackend::screenPixelOf(const KeyDecoder::MouseReport& report) const {
    const bool sized = cellWidth_ > 0 && cellHeight_ > 0;
    if (pixels_) {
        if (pixelMouse_) return terminal::screenPixelAt(pixels_->layout(), report.x, report.y);
        if (!sized) return std::nullopt;
        // A cell's report: the middle of the cell.
        return terminal::screenPixelAt(pixels_->layout(), report.x * cellWidth_ + cellWidth_ / 2,
                                       report.y * cellHeight_ + cellHeight_ / 2);
    }
    if (cells_) {
        if (!pixelMouse_) return cells_->screenPixelAt(report.x, report.y);
        if (!sized) return std::nullopt;
        return cells_->screenPixelAt(report.x / cellWidth_, report.y / cellHeight_);
    }
    return std::nullopt;
}

// Button presses and releases, moves while a button is held, in the SGR form; in pixels where
// the terminal knows how (1016), which only pixel graphics need.
std::string TerminalBackend::mouseModes(bool set) const {
    if (set) {
        std::string text = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
        if (pixelMouse_) text += "\x1b[?1016h";
        return text;
    }
    return "\x1b[?1016l\x1b[?1006l\x1b[?1002l\x1b[?1000l";
}

void TerminalBackend::wait() {
    for (;;) {
        service();
        if (!events_.empty() || endRequested()) return;
        present();
        sleep(-1, decoder_.deadline());
    }
}

void TerminalBackend::waitUntil(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        service();
        if (!events_.empty() || endRequested() || Clock::now() >= deadline) return;
        present();
        std::optional<TimePoint> until = decoder_.deadline();
        if (!until || deadline < *until) until = deadline;
        sleep(-1, until);
    }
}

void TerminalBackend::flush() {
    service(); // which moves every decoded key into events_
    events_.clear();
}

void TerminalBackend::awaitStandardInput() {
    constexpr int fd = 0;
    // While bytes of standard input wait, the terminal is looked after (its replies, its size,
    // its frames) once a millisecond, not once a key: scripted keys from a file come in millions
    // a second, and each look costs more than the key.
    if (console_.byteReady()) {
        const TimePoint now = Clock::now();
        if (now - lastService_ < std::chrono::milliseconds(1)) return;
        lastService_ = now;
    }
    for (;;) {
        service();
        events_.clear(); // the keys come from standard input; the terminal's are dropped
        if (endRequested()) return;
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, 0) != 0) {
            if (dirty_ && Clock::now() - lastPresent_ >= frameInterval) present();
            return;
        }
        present();
        sleep(fd, decoder_.deadline());
    }
}

void TerminalBackend::close() {
    if (!entered_) return;
    awaitPendingAnswers();
    entered_ = false;
    terminal::restoreTerminal(TCSAFLUSH); // keys typed but not read do not reach the shell
    terminal::removeHandlers();
    cells_.reset();
    pixels_.reset();
}

void TerminalBackend::writeAll(std::string_view bytes) {
    const WritingGuard writing;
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

std::unique_ptr<Backend> openTerminalBackend(Console& console) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::isatty(fd) != 1) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TerminalBackend>(fd, console);
}

} // namespace quildot
