#include "platform/window/Beeper.h"

#include <algorithm>
#if QUILDOT_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace quildot {

namespace {

#if QUILDOT_HAVE_ALSA
// ALSA's library reports what it cannot find (no sound card: a dozen "ALSA lib ..." lines) on
// standard error, where it lands in the user's terminal or the desktop's log. A missing sound
// device only makes the beep silent, which needs no words.
void ignoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                     const char* /*format*/, ...) {}
#endif

constexpr int toneHz = 800;
constexpr int toneMs = 200;
constexpr int rampMs = 5;            // soft edges, so the tone starts and stops without a click
constexpr std::int16_t level = 8191; // a quarter of full scale
constexpr std::uint64_t idleCloseMs = 2000;

std::vector<std::int16_t> squareWave(int rate) {
    const int count = rate * toneMs / 1000;
    const int ramp = std::max(1, rate * rampMs / 1000);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The sign of the wave flips every half period: 2 * 800 times a second.
        const bool high = (static_cast<long>(i) * 2 * toneHz / rate) % 2 == 0;
        const int edge = std::min({i, count - 1 - i, ramp});
        const int value = (high ? level : -level) * edge / ramp;
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(value);
    }
    return samples;
}

} // namespace

Beeper::~Beeper() {
    close();
}

bool Beeper::open() {
    if (device_ != 0) return true;
    if (failed_) return false;
#if QUILDOT_HAVE_ALSA
    snd_lib_error_set_handler(ignoreAlsaError);
#endif
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failed_ = true;
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        failed_ = true;
        return false;
    }
    tone_ = squareWave(have.freq);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Beeper::beep() {
    if (!open()) return;
    SDL_ClearQueuedAudio(device_);
    SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(std::int16_t)));
    idleAt_ = SDL_GetTicks64() + toneMs + idleCloseMs;
}

int Beeper::msUntilIdle() const {
    if (device_ == 0) return -1;
    const std::uint64_t now = SDL_GetTicks64();
    return now >= idleAt_ ? 0 : static_cast<int>(idleAt_ - now);
}

void Beeper::closeIfIdle() {
    if (device_ != 0 && SDL_GetTicks64() >= idleAt_) close();
}

void Beeper::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace quildot
