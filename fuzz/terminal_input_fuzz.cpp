// Any bytes from the terminal, in any split into reads, decode to key pairs and mouse reports
// that the view can place: every pointer event it makes of them lies on the 320 x 200 screen and
// keeps the order press, moves, release of one button.
#include "platform/InputQueue.h"
#include "platform/PointerTracker.h"
#include "platform/terminal/CellRenderer.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/PixelRenderer.h"
#include "screen/Screen.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

namespace {

using quildot::PointerEvent;
using quildot::terminal::KeyDecoder;

void check(bool holds) {
    if (!holds) std::abort();
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses where the reads split and how the picture is drawn.
    const std::uint8_t choice = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    KeyDecoder decoder;
    const quildot::terminal::TimePoint start{};
    const std::size_t piece = 1 + choice % 7;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        decoder.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), start);
    }
    decoder.expire(start + std::chrono::seconds(1));

    static const quildot::Palette palette{};
    quildot::terminal::CellRenderer cells(quildot::terminal::CellMode::Braille, palette);
    cells.resize(200, 60, 2.0);
    const auto layout = quildot::terminal::fitPicture(200, 60, 10, 20, 0, 0);
    quildot::InputQueue queue;
    quildot::PointerTracker tracker;
    while (const auto event = decoder.nextEvent()) {
        const auto* report = std::get_if<KeyDecoder::MouseReport>(&*event);
        if (report == nullptr) continue;
        check(report->x >= 0 && report->y >= 0);
        const auto pixel = (choice & 0x80) != 0
                               ? quildot::terminal::screenPixelAt(*layout, report->x, report->y)
                               : cells.screenPixelAt(report->x, report->y);
        switch (report->action) {
        case PointerEvent::Action::Press: tracker.press(report->button, pixel, queue); break;
        case PointerEvent::Action::Move: tracker.move(report->button, pixel, queue); break;
        case PointerEvent::Action::Release: tracker.release(report->button, pixel, queue); break;
        }
    }
    tracker.lose(queue);
    bool held = false;
    PointerEvent::Button button = PointerEvent::Button::Primary;
    while (const auto event = queue.take()) {
        const auto& pointer = std::get<PointerEvent>(*event);
        check(pointer.x >= 0 && pointer.x < quildot::screenWidth && pointer.y >= 0 &&
              pointer.y < quildot::screenHeight);
        if (pointer.action == PointerEvent::Action::Press) {
            check(!held);
            held = true;
            button = pointer.button;
        } else {
            check(held && pointer.button == button);
            held = pointer.action != PointerEvent::Action::Release;
        }
    }
    check(!held);
    return 0;
}
