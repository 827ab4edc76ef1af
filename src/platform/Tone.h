#pragma once

namespace quildot {

// The short beep.
class Tone {
public:
    virtual ~Tone() = default;

    // Starts a short tone and returns at once. Without a sound device, nothing happens.
    virtual void beep() = 0;
};

// For displays without sound.
class SilentTone final : public Tone {
public:
    void beep() override {}
};

} // namespace quildot
